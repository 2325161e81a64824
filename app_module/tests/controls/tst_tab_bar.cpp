/*
 * Checks the sliding tab bar: where its indicator rests and glides, how wide its segments are, and
 * which taps are reported. Most tests fill a Params, hand it to Host and read geometry and
 * animations from the live bar. Host plays the page: it records a reported value and sets it back
 * as the selection, and that moves the indicator. The last test covers the side slide between tab
 * contents as plain numbers, without a widget.
 */
#include <QApplication>
#include <QVariantAnimation>
#include <QtTest>

#include "common/fonts/fonts.h"
#include "core/platform/haptics/haptic_feedback.h"
#include "core/theme/app_theme.h"
#include "shared/components/tabs/app_sliding_tab_bar.h"

using namespace qiro::app;

namespace {
QList<AppTabItem> items(int n, bool icons = false) {
    const QStringList labels = {QStringLiteral("اطلاعات"), QStringLiteral("منوها"), QStringLiteral("میزها"),
                                QStringLiteral("گزارش")};
    QList<AppTabItem> out;
    // An item's value is its index, so values stay unique even past four items, where the labels
    // start to repeat.
    for (int i = 0; i < n; ++i)
        out.append(AppTabItem{i, labels[i % labels.size()], icons ? AppIcon::menuBook : AppIcon::none, nullptr});
    return out;
}

// The bar is a child of w and is deleted with it. The callback captures this, so a Host must stay
// where it was built and not be copied or moved.
struct Host {
    QWidget w;
    AppSlidingTabBar *bar;
    QList<QVariant> changes;
    Host(AppSlidingTabBar::Params p, int width) {
        w.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&w, AppTheme::light());
        // Set before p is moved into the bar. The callback uses the bar pointer, which is assigned
        // only when the constructor returns, so it may not fire during construction.
        p.onChanged = [this](const QVariant &v) {
            changes << v;
            bar->setSelectedValue(v); // the page sets the selection back
        };
        bar = new AppSlidingTabBar(std::move(p), &w);
        // No layout is in use: the test gives the width, and the bar keeps its own height.
        bar->setGeometry(0, 0, width, bar->height());
        w.resize(width, 120);
        w.show();
    }
};
} // namespace

class TestTabBar : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    void indicatorSlidesInReadingOrder() {
        ScopedFakeHaptics haptics;
        AppSlidingTabBar::Params p;
        p.items = items(3);
        p.selectedValue = 0;
        Host h(std::move(p), 300);
        // First tab at the reading start: the right end in right-to-left.
        QCOMPARE(h.bar->indicatorAlignment(), 1.0);
        QVERIFY(h.bar->indicatorRect().right() > 290);
        // Segments are addressed by index and not by screen position; in right-to-left, index 2 is
        // the leftmost.
        QTest::mouseClick(h.bar, Qt::LeftButton, {}, h.bar->segmentRect(2).center().toPoint());
        QCOMPARE(h.changes, QList<QVariant>{2});
        QCOMPARE(h.bar->indicatorAnimation()->duration(), 250);
        QCOMPARE(h.bar->indicatorAnimation()->easingCurve().type(), QEasingCurve::OutCubic);
        // Alignment runs from 1 at the right end to -1 at the left, so going from the first tab to
        // the last crosses the whole range.
        QTRY_COMPARE(h.bar->indicatorAlignment(), -1.0);
        QVERIFY(h.bar->indicatorRect().left() < 10);
        QCOMPARE(haptics.fake.calls, QStringList{QStringLiteral("selectionClick")});
        // The selected tab again: reported, but no haptic.
        QTest::mouseClick(h.bar, Qt::LeftButton, {}, h.bar->segmentRect(2).center().toPoint());
        QCOMPARE(h.changes.size(), 2);
        QCOMPARE(haptics.fake.calls.size(), 1);
    }

    void unmatchedValueSelectsFirst() {
        AppSlidingTabBar::Params p;
        p.items = items(3);
        // The items hold 0 to 2, so 42 matches none and the selection falls back to index 0.
        p.selectedValue = 42;
        Host h(std::move(p), 300);
        QCOMPARE(h.bar->selectedIndex(), 0);
    }

    void widthRules_data() {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("barWidth");
        QTest::addColumn<int>("segment");
        // Four segments of 56 make 224, and 8 more give the bar's 232. The rest of the 400 stays
        // free instead of stretching the segments.
        QTest::newRow("400 fits compact") << 400 << 232 << 56;
        // 232 does not fit into 200, so the segments share what is left: (200 - 8) / 4 = 48.
        QTest::newRow("200 shares the width") << 200 << 200 << 48;
    }
    void widthRules() {
        QFETCH(int, given);
        QFETCH(int, barWidth);
        QFETCH(int, segment);
        AppSlidingTabBar::Params p;
        p.items = items(4, true);
        p.iconOnly = true;
        p.showSelectedLabel = true;
        Host h(std::move(p), given);
        QCOMPARE(qRound(h.bar->barRect().width()), barWidth);
        QCOMPARE(qRound(h.bar->segmentRect(0).width()), segment);
        QCOMPARE(qRound(h.bar->barRect().center().x()), given / 2); // centred
    }

    // Empty items are valid input: the bar asks for no size and has a null rectangle.
    void emptyItemsTakeNoSpace() {
        AppSlidingTabBar bar(AppSlidingTabBar::Params{});
        QCOMPARE(bar.sizeHint(), QSize(0, 0));
        QVERIFY(bar.barRect().isNull());
    }

    void selectedLabelSwaps() {
        AppSlidingTabBar::Params p;
        p.items = items(3, true);
        p.iconOnly = true;
        p.showSelectedLabel = true;
        p.selectedValue = 0;
        Host h(std::move(p), 390);
        // Set from code and not by a tap; the label swap has to animate all the same.
        h.bar->setSelectedValue(1);
        QCOMPARE(h.bar->labelSwapAnimation()->duration(), 200);
        QCOMPARE(h.bar->labelSwapAnimation()->state(), QAbstractAnimation::Running);
        QTRY_COMPARE(h.bar->labelSwapAnimation()->state(), QAbstractAnimation::Stopped);
    }

    void attachedHeaderForm() {
        // The bar is created without a parent here, so the unique_ptr owns it.
        std::unique_ptr<AppSlidingTabBar> bar(AppSlidingTabBar::attachedHeader(items(2), 1, {}));
        QCOMPARE(bar->params().height, 38);
        QCOMPARE(bar->params().padding, 2);
        QVERIFY(!bar->params().iconOnly);
        QCOMPARE(bar->height(), 38);
    }

    void sideSlideDirections_data() {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<int>("enterFrom"); // +1 from the right, -1 from the left
        // The side flips with the direction of travel and with the layout direction. Changing one
        // of them turns +1 into -1, as the two rows below show.
        QTest::newRow("forward rtl: from the right") << true << true << 1;
        QTest::newRow("back rtl: from the left") << false << true << -1;
        QTest::newRow("forward ltr: from the left") << true << false << -1;
    }
    void sideSlideDirections() {
        QFETCH(bool, forward);
        QFETCH(bool, rtl);
        QFETCH(int, enterFrom);
        const auto slide = AppTabTransitions::contiguousSideSlide(forward, rtl);
        // For forward in right-to-left the incoming page goes from 1.08 to 0, while the outgoing
        // one ends at -1.08.
        QCOMPARE(slide.incomingShift(0), enterFrom * 1.08);
        QCOMPARE(slide.incomingShift(1), 0.0);
        QCOMPARE(slide.outgoingShift(1), -enterFrom * 1.08);
        // Both move the same way at once.
        QVERIFY(slide.incomingShift(0.5) * enterFrom > 0 && slide.outgoingShift(0.5) * enterFrom < 0);
    }
};

QTEST_MAIN(TestTabBar)
#include "tst_tab_bar.moc"
