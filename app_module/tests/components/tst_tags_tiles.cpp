#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

#include "core/theme/app_theme.h"
#include "shared/components/dietary_tag_views.h"

using namespace qiro::app;

class TestTagsTiles : public QObject {
    Q_OBJECT
private slots:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pill"); // empty: none
        QTest::addColumn<QString>("card");
        QTest::newRow("six with hash") << "#FF5722"
                                       << "#ffff5722"
                                       << "#ffff5722";
        QTest::newRow("six bare") << "ff5722"
                                  << "#ffff5722"
                                  << "#ffff5722";
        QTest::newRow("eight") << "80FF5722"
                               << "#80ff5722"
                               << "#80ff5722";
        QTest::newRow("0x prefix") << "0xFF5722"
                                   << ""
                                   << "";
        QTest::newRow("three digits") << "#F00"
                                      << ""
                                      << "";
        QTest::newRow("spaces around") << " #FF5722 "
                                       << "#ffff5722"
                                       << "";
        QTest::newRow("not hex") << "#GGGGGG"
                                 << ""
                                 << "";
        QTest::newRow("blank") << "   "
                               << ""
                               << "";
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(QString, pill);
        QFETCH(QString, card);
        const auto p = DietaryTagColors::parsePillColor(text);
        const auto c = DietaryTagColors::parseCardColor(text);
        QCOMPARE(p ? p->name(QColor::HexArgb) : QString(), pill);
        QCOMPARE(c ? c->name(QColor::HexArgb) : QString(), card);
    }

    void textColours() {
        const ThemeData &t = AppTheme::light();
        QCOMPARE(DietaryTagColors::textOn(QColor(0x5EBB9D), t), QColor(Qt::white));
        QCOMPARE(DietaryTagColors::textOn(QColor(0xFFEB3B), t).alphaF() < 0.9, true); // black 87 %
        QCOMPARE(DietaryTagColors::textOn(QColor(0x1D4ED8), t), QColor(Qt::white));
        const QColor light = DietaryTagColors::unselectedText(QColor(0xFFEB3B), false);
        QVERIFY(qAbs(light.toHsl().lightnessF() - 0.35) < 0.01);
    }

    void lockedShortcutStillReportsTap() {
        QWidget root;
        AppTheme::apply(&root, AppTheme::light());
        auto *tile = new AppShortcutCard(QStringLiteral("سفارشات"), AppIcon::menuBook, {}, false, true, &root);
        tile->resize(160, 130);
        QSignalSpy spy(tile, &AppShortcutCard::tapped);
        QTest::mouseClick(tile, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(tile->cursor().shape(), Qt::ArrowCursor);
    }
};

QTEST_MAIN(TestTagsTiles)
#include "tst_tags_tiles.moc"
