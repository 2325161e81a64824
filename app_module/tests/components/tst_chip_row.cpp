/*
 * Checks that a ChipRow in a right-to-left page scrolls instead of squeezing its chips, and that
 * it keeps the current chip in view. Both tests give the row its geometry by hand, show the page
 * and wait until it is exposed before they measure, since sizes and scroll ranges settle only
 * then. The results are read from outside, through the horizontal scroll bar and the chips'
 * positions in the viewport.
 */
#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/chip_row.h"

using namespace qiro::app;

namespace {

// Sends the event straight to the widget, so it has been handled when the call returns. Only the
// angle delta is set, and it is vertical: any sideways movement must come from the row itself.
void wheel(QWidget *w, int dy) {
    const QPointF at = QPointF(w->rect().center());
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestChipRow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    // Chips that outgrow the width keep their whole labels and the row
    // scrolls sideways under the wheel; chips that fit leave the wheel to the page.
    void scrollsRatherThanSqueezes_data() {
        QTest::addColumn<int>("chips");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("outgrows the width") << 12 << true;
        QTest::newRow("fits") << 2 << false;
    }
    void scrollsRatherThanSqueezes() {
        QFETCH(int, chips);
        QFETCH(bool, scrolls);
        QWidget page;
        page.setLayoutDirection(Qt::RightToLeft);
        auto *row = new ChipRow(QStringLiteral("row"), 16, &page);
        QList<QPushButton *> added;
        for (int i = 0; i < chips; ++i) {
            auto *chip = new QPushButton(QStringLiteral("دسته‌بندی شماره %1").arg(i));
            row->addChip(chip);
            added << chip;
        }
        row->setGeometry(0, 0, 400, ChipRow::kHeight);
        page.resize(400, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QApplication::processEvents();
        QCOMPARE(row->height(), ChipRow::kHeight);
        QCOMPARE(row->chips().size(), chips);
        for (QPushButton *chip : added)
            QVERIFY2(chip->width() >= chip->sizeHint().width(), qPrintable(chip->text()));
        QScrollBar *bar = row->horizontalScrollBar();
        QCOMPARE(bar->maximum() > 0, scrolls);
        const int before = bar->value();
        wheel(row->viewport(), -120);
        QCOMPARE(bar->value() != before, scrolls);

        row->clearChips();
        // Plain event processing can leave deferred deletions pending, so they are forced here and
        // any chip queued for deletion is gone before the test ends.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(row->chips().isEmpty());
    }

    // The selected chip at the row's far end is shown whole when the row
    // first appears and again after it is narrowed, never left cut at the edge.
    void keepsTheCurrentChipInView() {
        QWidget page;
        page.setLayoutDirection(Qt::RightToLeft);
        auto *row = new ChipRow(QStringLiteral("row"), 0, &page);
        QPushButton *last = nullptr;
        for (int i = 0; i < 8; ++i)
            row->addChip(last = new QPushButton(QStringLiteral("خوراک شام %1").arg(i)));
        row->setCurrentChip(last);
        row->setGeometry(0, 0, 400, ChipRow::kHeight);
        page.resize(400, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const auto shownWhole = [&] {
            // The chip's rectangle in viewport coordinates; contains() fails if even one pixel
            // column is cut off.
            const QRect inView(last->mapTo(row->viewport(), QPoint(0, 0)), last->size());
            return row->viewport()->rect().contains(inView);
        };
        QTRY_VERIFY(shownWhole());
        // Narrowing from 400 to 300 can push the chip out of view again, so the row has to react
        // to a resize too.
        row->setGeometry(0, 0, 300, ChipRow::kHeight);
        QTRY_VERIFY(shownWhole());
    }
};

QTEST_MAIN(TestChipRow)
#include "tst_chip_row.moc"
