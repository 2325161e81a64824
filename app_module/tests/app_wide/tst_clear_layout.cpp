#include "shared/utils/clear_layout.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace qiro::app;

Q_DECLARE_METATYPE(qiro::app::ClearedWidgets)

// A page body: a label, a row (a nested layout) with a button, and a spacer.
struct Body {
    QWidget page;
    QVBoxLayout *layout = new QVBoxLayout(&page);
    QPointer<QLabel> label = new QLabel(QStringLiteral("old"));
    QPointer<QPushButton> button = new QPushButton(QStringLiteral("row"));
    Body() {
        label->setObjectName(QStringLiteral("title"));
        layout->addWidget(label);
        auto *row = new QHBoxLayout;
        row->addWidget(button);
        layout->addLayout(row);
        layout->addStretch(1);
        page.show();
    }
};

class TestClearLayout : public QObject {
    Q_OBJECT
private slots:
    void emptiesNestedLayoutsAndHidesAtOnce_data() {
        QTest::addColumn<ClearedWidgets>("mode");
        QTest::newRow("hidden") << ClearedWidgets::hidden;
        QTest::newRow("detached") << ClearedWidgets::detached;
    }
    void emptiesNestedLayoutsAndHidesAtOnce() {
        QFETCH(ClearedWidgets, mode);
        Body b;
        QVERIFY(QTest::qWaitForWindowExposed(&b.page));
        clearLayout(b.layout, mode);
        QCOMPARE(b.layout->count(), 0);
        // Out of sight before the deferred delete runs, the nested row's too.
        QVERIFY(b.label && b.label->isHidden());
        QVERIFY(b.button && b.button->isHidden());
        // Detached: a lookup by name no longer meets the old copy.
        QCOMPARE(b.page.findChild<QLabel *>(QStringLiteral("title")) == nullptr, mode == ClearedWidgets::detached);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!b.label);
        QVERIFY(!b.button);
        QVERIFY(b.page.findChildren<QWidget *>().isEmpty());
    }

    // A button that rebuilds the body it sits in is not deleted under its own click.
    void rebuildFromAWidgetOfTheLayout() {
        Body b;
        QVERIFY(QTest::qWaitForWindowExposed(&b.page));
        int rebuilt = 0;
        connect(b.button, &QPushButton::clicked, &b.page, [&] {
            clearLayoutOf(&b.page);
            b.layout->addWidget(new QLabel(QStringLiteral("new")));
            ++rebuilt;
        });
        QTest::mouseClick(b.button, Qt::LeftButton);
        QCOMPARE(rebuilt, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!b.button);
        const auto labels = b.page.findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), QStringLiteral("new"));
    }

    void nothingToClear() {
        clearLayout(nullptr);
        clearLayoutOf(nullptr);
        QWidget bare;
        clearLayoutOf(&bare);
    }
};

QTEST_MAIN(TestClearLayout)
#include "tst_clear_layout.moc"
