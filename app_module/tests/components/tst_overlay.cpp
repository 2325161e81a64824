/*
 * Tests the card options overlay at two levels. The placement, height and scroll rules are plain
 * functions checked with worked numbers. The rest opens overlays in real windows: startTask starts
 * the opener without blocking, the overlay is found as the content of the window's top
 * QiroModalRoute, and a click, a signal or a pop closes it, after which the task holds the choice
 * or none. The window is shown and exposed before an overlay is opened on it, as positions and
 * clicks depend on a real layout.
 */
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include "shared/components/entity_cards.h"
#include "shared/widgets/app_icon_button.h"

#include "animation_clock.h"
#include "core/theme/app_theme.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/qiro_modal_route.h"
#include "test_async.h"

using namespace qiro::app;

class TestOverlay : public QObject {
    Q_OBJECT
private slots:
    void expectedHeight_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("destructive");
        QTest::addColumn<qreal>("height");
        QTest::newRow("none") << 0 << false << 0.0;
        // Up to three options, the values fit 16 plus 48 for each: 16 + 48 = 64 here and 16 + 3 *
        // 48 = 160 in the next row.
        QTest::newRow("one") << 1 << true << 64.0;
        QTest::newRow("three") << 3 << true << 160.0;
        // From four options on, the values fit 16 plus 46 for each started pair of plain options,
        // and 52 more for a delete. Four plain give 16 + 2 * 46 = 108, five plain 16 + 3 * 46 =
        // 154, and five with a delete 16 + 2 * 46 + 52 = 160.
        QTest::newRow("four plain") << 4 << false << 108.0;
        QTest::newRow("five plain") << 5 << false << 154.0;
        QTest::newRow("five with delete") << 5 << true << 160.0;
    }
    void expectedHeight() {
        QFETCH(int, n);
        QFETCH(bool, destructive);
        QFETCH(qreal, height);
        QCOMPARE(CardOptionsPlacement::expectedMenuHeight(n, destructive), height);
    }

    void placement_data() {
        QTest::addColumn<QRectF>("card");
        QTest::addColumn<bool>("above");
        QTest::addColumn<qreal>("maxHeight");
        QTest::addColumn<qreal>("menuTop");
        // The menu starts 8 under the card: 100 + 100 + 8 = 208. The limit stays at 384 although
        // 800 - 80 - 208 = 512 is free.
        QTest::newRow("room below") << QRectF(16, 100, 300, 100) << false << 384.0 << 208.0;
        // Below the card there is 800 - 80 - 700 = 20, too little for the expected 160, so the
        // menu goes above and its top is 600 - 8 - 160 = 432.
        QTest::newRow("near bottom") << QRectF(16, 600, 300, 100) << true << 384.0 << 432.0;
        // Above has 50 - 12 = 38 and below 720 - 700 = 20, so neither holds 160 and the larger
        // side is taken. The height does not shrink under 120, which puts the top at 50 - 8 - 120
        // = -78, outside the window.
        QTest::newRow("tight both, more above") << QRectF(16, 50, 300, 650) << true << 120.0 << -78.0;
        // The mirror case: 8 above against 60 below. The menu keeps its 120 and starts at 660 + 8
        // = 668, running past the bottom inset.
        QTest::newRow("tight both, more below") << QRectF(16, 20, 300, 640) << false << 120.0 << 668.0;
        // The space under the card is 720 - 560 = 160, equal to the expected height, and that
        // counts as fitting. The gap of 8 then comes off the limit, which leaves 152.
        QTest::newRow("fits below exactly") << QRectF(16, 400, 300, 160) << false << 152.0 << 568.0;
    }
    void placement() {
        QFETCH(QRectF, card);
        QFETCH(bool, above);
        QFETCH(qreal, maxHeight);
        QFETCH(qreal, menuTop);
        // Three options with a delete make the expected height 160 in all rows, so the card alone
        // decides the outcome. The 12 and 80 are the top limit and the bottom inset.
        const auto p = CardOptionsPlacement::compute(800, card, false, 12, 80, 3, true);
        QCOMPARE(p.above, above);
        QCOMPARE(p.maxMenuHeight, maxHeight);
        QCOMPARE(p.menuRect.top(), menuTop);
        QCOMPARE(p.menuRect.left(), card.left());
        QCOMPARE(p.menuRect.width(), card.width());
    }

    void chooseAndDismiss() {
        QWidget win;
        win.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&win, AppTheme::light());
        win.resize(800, 800);
        auto *card = new QWidget(&win);
        // The card ends at 720 in a window 800 high, which leaves too little room beneath it and
        // forces the menu above.
        card->setGeometry(16, 600, 400, 120);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        const QList<QiroOverlayOption> options{
            {QStringLiteral("edit"), AppIcon::edit, QStringLiteral("ویرایش"), false},
            {QStringLiteral("delete"), AppIcon::deleteOutline, QStringLiteral("حذف دسته"), true}};
        auto chosen = startTask(QiroCardOptionsOverlay::show(card, options));
        // Read with no event loop run in between, so show() has to open its route before it first
        // suspends.
        QiroModalRoute *route = QiroModalRoute::top(&win);
        auto *overlay = qobject_cast<QiroCardOptionsOverlay *>(route->content());
        QVERIFY(overlay);
        QVERIFY(overlay->placement().above);
        QTest::mouseClick(overlay->tiles().at(1), Qt::LeftButton);
        QTRY_VERIFY(chosen->done);
        // The first arrow reaches what the task returned and value() the option inside it. That
        // inner part is what a dismissal leaves empty.
        QCOMPARE(chosen->value->value().toString(), QStringLiteral("delete"));
        // A tap on the dimmed area closes with no choice.
        auto dismissed = startTask(QiroCardOptionsOverlay::show(card, options));
        route = QiroModalRoute::top(&win);
        // The menu takes the left edge of the card, which is at 16, so a click at x = 5 misses
        // both.
        QTest::mouseClick(route->content(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(dismissed->done);
        QVERIFY(!dismissed->value->has_value());
    }

    // The menu fades in while it scales over 300 ms, and closing runs the same
    // fade backwards in the same time rather than leaving it standing until
    // the route is gone.
    void menuFadesInAndOut() {
        AnimationTestClock clock;
        QWidget win;
        AppTheme::apply(&win, AppTheme::light());
        win.resize(800, 800);
        auto *card = new QWidget(&win);
        card->setGeometry(16, 100, 400, 120);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        const QList<QiroOverlayOption> options{
            {QStringLiteral("edit"), AppIcon::edit, QStringLiteral("ویرایش"), false},
            {QStringLiteral("delete"), AppIcon::deleteOutline, QStringLiteral("حذف دسته"), true}};
        auto chosen = startTask(QiroCardOptionsOverlay::show(card, options));
        // A QPointer turns null when the route is deleted. That lets the test tell a route still
        // fading out from one that is gone, where a raw pointer would dangle.
        QPointer<QiroModalRoute> route = QiroModalRoute::top(&win);
        auto *overlay = qobject_cast<QiroCardOptionsOverlay *>(route->content());
        QVERIFY(overlay);
        // Captures the overlay variable by reference, so the lambda reads the second overlay once
        // the variable is reassigned below. A menu without an opacity effect counts as fully
        // opaque.
        const auto opacity = [&overlay] {
            auto *fx = qobject_cast<QGraphicsOpacityEffect *>(overlay->menu()->graphicsEffect());
            return fx ? fx->opacity() : 1.0;
        };
        QVERIFY(opacity() < 0.1);
        clock.settle(150);
        const qreal half = opacity();
        // The range is wide because the exact value halfway depends on the curve and on the frame
        // steps.
        QVERIFY(half > 0.3 && half < 0.7);
        // Closed half-way in: it fades back from where it stands, taking the
        // same share of the 300 ms.
        route->pop();
        // Opened for 150 ms, the menu needs about 150 ms to fade out. After 64 ms it must still be
        // on its way, and the further 200 ms take it past the end.
        clock.settle(64);
        QVERIFY(route);
        QVERIFY(opacity() > 0.0 && opacity() < half);
        clock.settle(200);
        QTRY_VERIFY(chosen->done);
        QVERIFY(!route);
        // A full opening ends at full opacity.
        auto again = startTask(QiroCardOptionsOverlay::show(card, options));
        route = QiroModalRoute::top(&win);
        overlay = qobject_cast<QiroCardOptionsOverlay *>(route->content());
        clock.settle(350);
        QCOMPARE(opacity(), 1.0);
        // Closing lets the task finish while the window it refers to still exists.
        route->pop();
        clock.settle(400);
        QTRY_VERIFY(again->done);
    }

    // Four options and a delete need a little more than the estimate: the box
    // takes what its options need, so none is cut and nothing scrolls. The
    // line above the delete takes the divider colour of the window's theme.
    void menuFitsItsOptions() {
        QWidget win;
        AppTheme::apply(&win, AppTheme::dark());
        win.resize(800, 800);
        auto *card = new QWidget(&win);
        card->setGeometry(16, 100, 400, 120);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        auto task = startTask(QiroCardOptionsOverlay::show(card, CardOptionSets::menu()));
        QiroModalRoute *route = QiroModalRoute::top(&win);
        auto *overlay = qobject_cast<QiroCardOptionsOverlay *>(route->content());
        QVERIFY(overlay);
        auto *area = overlay->menu()->findChild<QScrollArea *>();
        QVERIFY(area);
        // The size hint of the scrolled widget is the full height of the options, so equality
        // means that nothing is cut. The retry gives the layout time to settle.
        QTRY_COMPARE(overlay->menu()->height(), area->widget()->sizeHint().height());
        QVERIFY(!area->verticalScrollBar()->isVisible());
        // A hidden scroll bar could still have a range. A maximum of 0 shows that there is nothing
        // to scroll.
        QCOMPARE(area->verticalScrollBar()->maximum(), 0);
        auto *line = overlay->findChild<QWidget *>(QStringLiteral("option_menu_divider"));
        QVERIFY(line);
        const QImage shot = line->grab().toImage();
        // Samples the middle of the line's top pixel row, away from its ends. rgb() reports both
        // colours as opaque, so alpha plays no part.
        QCOMPARE(shot.pixelColor(shot.width() / 2, 0).rgb(), AppTheme::dark().dividerColor.rgb());
        route->pop();
        QTRY_VERIFY(task->done);
    }

    void scrollDelta_data() {
        QTest::addColumn<qreal>("top");
        QTest::addColumn<qreal>("bottom");
        QTest::addColumn<qreal>("menu");
        QTest::addColumn<qreal>("delta");
        // Viewport 800 high, top limit 12, bottom inset 80 (narrow window).
        QTest::newRow("visible, room below") << 100.0 << 220.0 << 160.0 << 0.0;
        // A negative delta moves the content down: 4 - 12 = -8 brings the card's top to the limit.
        QTest::newRow("under the header") << 4.0 << 124.0 << 160.0 << -8.0;
        // The card may reach down to 800 - 80 = 720, so 770 - 720 = 50 has to be scrolled.
        QTest::newRow("cut at the bottom") << 650.0 << 770.0 << 160.0 << 50.0;
        // Below there is 720 - 620 = 100, short of the 160 wanted, but above there is 500 - 12 =
        // 488, so the card stays put.
        QTest::newRow("room above suffices") << 500.0 << 620.0 << 160.0 << 0.0;
        // Tight on both sides: the side with more room gives way.
        QTest::newRow("make room below") << 60.0 << 600.0 << 160.0 << 40.0;
        // Above there is 100 - 12 = 88, so 160 needs 72 more. The card can move down by just 720 -
        // 660 = 60 before its bottom leaves the visible part, so the scroll stops there. In the
        // row before, 160 - (720 - 600) = 40 is reached in full.
        QTest::newRow("make room above") << 100.0 << 660.0 << 160.0 << -60.0;
    }
    void scrollDelta() {
        QFETCH(qreal, top);
        QFETCH(qreal, bottom);
        QFETCH(qreal, menu);
        QFETCH(qreal, delta);
        QCOMPARE(cardVisibilityScrollDelta(top, bottom, 800, 12, 80, menu), delta);
    }

    void optionSets() {
        // The trailing underscore that keeps delete_ clear of the C++ keyword must not appear in
        // the text.
        QCOMPARE(toString(FoodCardOption::delete_), QStringLiteral("FoodCardOption.delete"));
        QCOMPARE(toString(MenuCardOption::branchAssignments), QStringLiteral("MenuCardOption.branchAssignments"));
        const auto food = CardOptionSets::food();
        QCOMPARE(food.size(), 3);
        QCOMPARE(food.at(1).label, QStringLiteral("فرمول ساخت"));
        QVERIFY(food.last().isDestructive && !food.first().isDestructive);
        // The option carries its enum value as an int, which is how a choice can be turned back
        // into a FoodCardOption.
        QCOMPARE(food.last().value.toInt(), int(FoodCardOption::delete_));
        const auto menu = CardOptionSets::menu();
        QCOMPARE(menu.size(), 4);
        QCOMPARE(CardOptionsPlacement::expectedMenuHeight(int(menu.size()), true), 160.0);
        // The flag selects the opposite action: true offers to deactivate the tag and false to
        // activate it.
        QCOMPARE(CardOptionSets::dietaryTag(true).at(1).label, QStringLiteral("غیرفعال‌سازی"));
        QCOMPARE(CardOptionSets::dietaryTag(false).at(1).label, QStringLiteral("فعال‌سازی"));
        QCOMPARE(CardOptionSets::ingredient().at(1).label, QStringLiteral("آمار و فرمول‌ها"));
        QCOMPARE(CardOptionSets::category().at(1).label, QStringLiteral("حذف دسته"));
    }

    // The opener scrolls a card cut off at the bottom into place, opens with a
    // copy of the card, and reports the choice (or none from the copy's button).
    void foodOpenerScrollsThenReports() {
        QWidget win;
        win.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&win, AppTheme::light());
        win.resize(600, 800);
        auto *area = new QScrollArea(&win);
        area->setGeometry(win.rect());
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        auto *content = new QWidget;
        auto *l = new QVBoxLayout(content);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        l->addSpacing(700);
        FoodCardData data;
        data.name = QStringLiteral("پیتزا");
        data.priceText = QStringLiteral("120000");
        auto *card = new FoodCard(data, true, 0, true);
        card->setFixedHeight(180);
        l->addWidget(card);
        // Space under the card gives the scroll bar its range: 700 + 180 + 1200 = 2080 of content
        // in 800 of height, far more than the scroll needs.
        l->addSpacing(1200);
        area->setWidget(content);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        auto chosen = startTask(showFoodCardOptionsOverlay(&win, card, data, 0));
        // Bottom 880 in an 800 viewport with an 80 inset: scrolled by 160.
        QTRY_VERIFY(QiroModalRoute::top(&win) != nullptr);
        QCOMPARE(area->verticalScrollBar()->value(), 700 + 180 - (800 - 80));
        auto *overlay = qobject_cast<QiroCardOptionsOverlay *>(QiroModalRoute::top(&win)->content());
        QVERIFY(overlay);
        QCOMPARE(overlay->tiles().size(), 3);
        QTest::mouseClick(overlay->tiles().at(1), Qt::LeftButton);
        QTRY_VERIFY(chosen->done);
        // The opener returns the typed option instead of the generic value that show() gives. Tile
        // 1 is the second entry of the food set.
        QVERIFY(*chosen->value == FoodCardOption::formula);

        auto dismissed = startTask(showFoodCardOptionsOverlay(&win, card, data, 0));
        QTRY_VERIFY(QiroModalRoute::top(&win) != nullptr);
        overlay = qobject_cast<QiroCardOptionsOverlay *>(QiroModalRoute::top(&win)->content());
        // The original card lives in the scroll area, not under the overlay, so a FoodCard found
        // here has to be the copy.
        auto *copy = overlay->findChild<FoodCard *>();
        QVERIFY(copy && copy != card);
        QVERIFY(copy->optionsButton());
        // Emits the signal directly, so the result does not depend on where the button lies.
        emit copy->optionsTapped();
        QTRY_VERIFY(dismissed->done);
        QVERIFY(!dismissed->value->has_value());
    }

    void goneCardOpensNothing() {
        QWidget win;
        win.resize(400, 400);
        auto *card = new QWidget(&win);
        card->setGeometry(0, 0, 100, 100);
        // A child hidden explicitly stays hidden when its window is shown, so the opener meets a
        // card that is not on screen.
        card->hide();
        win.show();
        MenuCardData m;
        auto r = startTask(showMenuCardOptionsOverlay(&win, card, m));
        // The task must finish by itself with no choice: no route opens that could be clicked or
        // popped.
        QTRY_VERIFY(r->done);
        QVERIFY(!r->value->has_value());
        QVERIFY(QiroModalRoute::top(&win) == nullptr);
    }

    void headerScopeInset() {
        QWidget page;
        QWidget *inner = new QWidget(&page);
        QVERIFY(!headerScopeTopInset(inner));
        // The inset is a dynamic property set on the page, not on the inner widget, so the lookup
        // has to climb to the parent. Before it is set, the result is empty rather than 0.
        page.setProperty("contentTopInset", 96.0);
        QCOMPARE(headerScopeTopInset(inner).value_or(0), 96.0);
    }
};

QTEST_MAIN(TestOverlay)
#include "tst_overlay.moc"
