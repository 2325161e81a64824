/*
 * Exercises the bottom navigation bar, the floating sidebar, the speed dial, the page transitions
 * and the tutorial targets by clicking, typing and reading widget state, as a Qt Test executable.
 * Fixtures build a phone-sized window around stub services that record taps, warnings and
 * navigations. Much of the behaviour finishes later, after a hold, a closing animation or a
 * deferred registration, so tests poll with QTRY macros for what should happen and wait a short
 * while to show that something does not. Animation tests pause the animation and set its time by
 * hand, or drive a test clock, so the values they read do not depend on the machine's speed.
 */
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>
#include <QtWidgets>

#include "../components/animation_clock.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/fonts/fonts.h"
#include "core/platform/haptics/haptic_feedback.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/state/reorder_drag_state_notifier.h"
#include "core/state/speed_dial_flags.h"
#include "core/theme/app_theme.h"
#include "core/theme/page_transitions.h"
#include "core/ui_presentation/modal_host.h"
#include "core/ui_presentation/router.h"
#include "shared/components/navigation/app_floating_sidebar.h"
#include "shared/components/navigation/navigation_context.h"
#include "shared/components/navigation/qiro_bottom_navigation.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/navigation/tutorial_target.h"
#include "shared/responsive/app_animation_settings.h"
#include "shared/widgets/keyboard_focus.h"

using namespace qiro::app;

namespace {

// A phone-sized window with the bar at its bottom.
struct NavFixture {
    QWidget window;
    StubNavigationContext nav;
    ReorderDragStateNotifier drag;
    TutorialKeyRegistry tutorials;
    QList<int> taps;
    QiroBottomNavigation *bar;

    // The direction and theme are set before the bar is built. The bar starts on tab 2, the
    // dashboard, and its tap callback appends to `taps`, which the tests read as the record of tab
    // changes reported to the parent.
    explicit NavFixture(int width = 390) {
        window.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&window, AppTheme::light());
        bar = new QiroBottomNavigation(
            {nav, &drag, &tutorials, [] { return true; }}, 2, [this](int i) { taps << i; }, &window);
        window.resize(width, 700);
        // There is no layout in this window: the bar is placed by hand at 700 minus its own
        // height, so resizing the window later would not move it.
        bar->setGeometry(0, 700 - bar->sizeHint().height(), width, bar->sizeHint().height());
        window.show();
        QTest::qWaitForWindowExposed(&window);
    }
    QWidget *tab(int i) { return bar->tabWidget(i); }
};

// Animations on, whatever the desktop says, for the life of the value.
struct MotionOn {
    // The global setting points at this member, so the destructor has to clear it before the
    // member goes. Tests declare the value ahead of their window, which keeps the settings alive
    // until the widgets are gone.
    FakeAnimationSettings settings;
    MotionOn() { AppAnimationSettings::setCurrent(&settings); }
    ~MotionOn() { AppAnimationSettings::setCurrent(nullptr); }
};

// A phone-sized window with a modal host, for the floating sidebar.
struct SidebarWindow {
    QWidget window;
    qiro::common::FakeClock clock;
    // Built from the window and the clock, so it must be declared after both: members are
    // initialised in this order and destroyed in reverse.
    ModalHost host{&window, clock};
    StubNavigationContext nav;
    SidebarWindow() {
        window.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&window, AppTheme::light());
        window.resize(390, 700);
        window.show();
    }
};

// Leaving out `tap` gives an option without an action, enough for tests that look only at
// registration.
SpeedDialOption option(const QString &label, std::function<void()> tap = {}) {
    return SpeedDialOption{NavGlyph::add, label, std::move(tap)};
}

} // namespace

class TestNavigation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qiro::common::fonts::registerFonts(); }

    void tapSelectsAndCallsOnTap() {
        // Records haptic calls by name for as long as it is in scope, so the test can compare the
        // exact sequence.
        ScopedFakeHaptics haptics;
        NavFixture f;
        QCOMPARE(f.bar->selectedIndex(), 2);
        QTest::mouseClick(f.tab(1), Qt::LeftButton);
        QCOMPARE(f.bar->selectedIndex(), 1);
        QCOMPARE(f.taps, QList<int>({1}));
        QTest::mouseClick(f.tab(1), Qt::LeftButton); // the selected tab again
        QCOMPARE(f.taps, QList<int>({1, 1}));
        // Tapping the selected tab again still counts as a tap: it gives a second callback and a
        // second haptic click.
        QCOMPARE(haptics.fake.calls, QStringList({QStringLiteral("selectionClick"), QStringLiteral("selectionClick")}));
        // Right to left: tab 0 stands at the right end.
        QVERIFY(f.tab(0)->mapTo(&f.window, QPoint()).x() > f.tab(3)->mapTo(&f.window, QPoint()).x());
        // The parent's index only moves the highlight when it changed.
        f.bar->setCurrentIndex(2); // unchanged: the bar keeps its own highlight
        // The bar was built with index 2 and the tap moved its own highlight to 1. Passing 2 again
        // is no change from what the parent last gave, so the highlight stays at 1; passing 0 is
        // one, and moves it.
        QCOMPARE(f.bar->selectedIndex(), 1);
        f.bar->setCurrentIndex(0);
        QCOMPARE(f.bar->selectedIndex(), 0);
    }

    // Qt hands the focus on "by Tab" when the focused widget goes away (the
    // side bar giving way to this bar, a closed sheet): only a Tab the user
    // pressed, or a shortcut, counts as keyboard focus and rings a control.
    void keyboardFocusNeedsATabPress_data() {
        // A Tab reason counts only together with a real press. The mouse row shows that a press
        // does not turn another reason into keyboard focus, and the shortcut row that a shortcut
        // needs no press.
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("pressTab");
        QTest::addColumn<bool>("fromKeyboard");
        QTest::newRow("handed on, no press") << int(Qt::TabFocusReason) << false << false;
        QTest::newRow("mouse") << int(Qt::MouseFocusReason) << true << false;
        QTest::newRow("tab pressed") << int(Qt::TabFocusReason) << true << true;
        QTest::newRow("shift+tab pressed") << int(Qt::BacktabFocusReason) << true << true;
        QTest::newRow("shortcut") << int(Qt::ShortcutFocusReason) << false << true;
    }
    void keyboardFocusNeedsATabPress() {
        QFETCH(int, reason);
        QFETCH(bool, pressTab);
        QFETCH(bool, fromKeyboard);
        // Comes before the key click, so that the press can be noticed at all.
        KeyboardFocus::watch();
        QWidget w;
        if (pressTab) QTest::keyClick(&w, Qt::Key_Tab);
        // The event is built by hand and passed to the function without being delivered, so no
        // real focus change plays a part in the answer.
        const QFocusEvent e(QEvent::FocusIn, Qt::FocusReason(reason));
        QCOMPARE(KeyboardFocus::isFromKeyboard(&e), fromKeyboard);
    }

    // The action button rings only when the user tabbed to it: focus given
    // back as a dialog or sheet closes leaves it plain.
    void fabRingsOnlyForKeyboardFocus() {
        QWidget window;
        AppTheme::apply(&window, AppTheme::light());
        window.resize(200, 200);
        // Created before the action button on purpose: Qt's default tab order follows creation, so
        // one Tab from here lands on the button.
        auto *before = new QPushButton(&window);
        auto *fab = new SpeedDialFab(NavGlyph::add, {option(QStringLiteral("افزودن آیتم"), [] {})}, &window);
        fab->move(60, 60);
        window.show();
        // Widgets get real focus only in an active window; without this wait the hasFocus() checks
        // could fail.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::OtherFocusReason);
        // The picture without focus is the reference. Given focus must draw exactly the same
        // pixels, and tabbed focus must draw something different.
        const QImage plain = fab->grab().toImage();
        fab->setFocus(Qt::ActiveWindowFocusReason); // given back as a dialog closes
        QVERIFY(fab->hasFocus());
        QCOMPARE(fab->grab().toImage(), plain);
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(fab->hasFocus());
        QVERIFY(fab->grab().toImage() != plain);
    }

    void keyboardSelectsAndOpensMenu() {
        NavFixture f;
        f.tab(3)->setFocus(Qt::TabFocusReason);
        // Space does the work of a tap, so the callback gets index 3. The Menu key on the same tab
        // opens its shortcut menu instead.
        QTest::keyClick(f.tab(3), Qt::Key_Space);
        QCOMPARE(f.taps, QList<int>({3}));
        QTest::keyClick(f.tab(3), Qt::Key_Menu);
        QCOMPARE(f.bar->openMenuTab(), std::optional(3));
        QTRY_VERIFY(f.bar->shortcutMenu());
        QTest::keyClick(f.bar->shortcutMenu(), Qt::Key_Escape);
        // The menu closes over time, so its end is polled. Once it has gone, no tab may be left
        // marked as open.
        QTRY_VERIFY(!f.bar->shortcutMenu());
        QVERIFY(!f.bar->openMenuTab());
    }

    void lockedTabWarnsAndStays() {
        NavFixture f;
        f.nav.denied = {QStringLiteral("menus")};
        // The stub's fields are plain data. The bar learns about the new permissions from this
        // signal, so changing `denied` alone would not update the lock.
        f.nav.notify();
        QVERIFY(f.bar->isTabLocked(1));
        QVERIFY(!f.bar->isTabLocked(2)); // the dashboard is never locked
        QTest::mouseClick(f.tab(1), Qt::LeftButton);
        // A refused tap leaves three traces to check: the highlight has not moved, the parent was
        // not called, and one warning with the tab's label was given.
        QCOMPARE(f.bar->selectedIndex(), 2);
        QVERIFY(f.taps.isEmpty());
        QCOMPARE(f.nav.warnings, QStringList({NavigationContext::accessWarningText(QStringLiteral("منو"))}));
    }

    void pendingDot() {
        NavFixture f;
        QVERIFY(!f.bar->showsPendingDot());
        f.nav.pending = 3;
        f.nav.notify();
        QVERIFY(f.bar->showsPendingDot());
        // Looks for the real dot widget in tab 0 as well, so the flag and what is drawn cannot
        // drift apart.
        QVERIFY(f.tab(0)->findChild<QWidget *>(QStringLiteral("qiro_bottom_nav_pending_dot")));
        // With both permissions gone tab 0 is locked, and the lock wins although three orders are
        // still pending.
        f.nav.denied = {QStringLiteral("orders"), QStringLiteral("branches")};
        f.nav.notify();
        QVERIFY(!f.bar->showsPendingDot()); // a locked tab never shows it
    }

    void hidesWhileReordering() {
        NavFixture f;
        // The bar has to react within the call, as no events are processed before the checks. It
        // is hidden and also lets mouse events through, and both must be undone when the drag
        // ends.
        f.drag.startDrag();
        QVERIFY(f.bar->isHidden());
        QVERIFY(f.bar->testAttribute(Qt::WA_TransparentForMouseEvents));
        f.drag.endDrag();
        QVERIFY(!f.bar->isHidden());
        QVERIFY(!f.bar->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    // Holding a tab opens its menu; lifting afterwards does not switch tabs.
    void holdOpensMenuAndChoosing() {
        ScopedFakeHaptics haptics;
        NavFixture f;
        f.nav.path = QStringLiteral("/orders/analytics");
        // Both stub values are set before the hold and without notify(): the menu is expected to
        // read them when it opens.
        f.nav.denied = {QStringLiteral("branches")};
        // A press without a release. The polling below keeps the event loop running, which lets
        // the hold time pass.
        QTest::mousePress(f.tab(0), Qt::LeftButton);
        QTRY_COMPARE(f.bar->openMenuTab(), std::optional(0));
        QTest::mouseRelease(f.tab(0), Qt::LeftButton);
        // The release after a hold must not count as a tap. The haptic log agrees: one medium
        // impact and no selection click.
        QVERIFY(f.taps.isEmpty());
        QCOMPARE(haptics.fake.calls, QStringList({QStringLiteral("mediumImpact")}));
        QiroBottomNavShortcutMenu *menu = f.bar->shortcutMenu();
        QVERIFY(menu);
        QCOMPARE(menu->items().size(), 6);
        QVERIFY(menu->items()[1].isLocked);  // inventory needs branches
        QVERIFY(!menu->items()[5].isLocked); // the print service never
        // For /orders/analytics the matching row would be 3, but that row is locked too, so no row
        // is marked as active.
        QCOMPARE(menu->activeRow(), -1);     // the active row is locked here
        // Choosing a locked row closes the menu and warns with that row's label. It does not
        // navigate.
        menu->choose(1);
        QTRY_VERIFY(!f.bar->shortcutMenu());
        QCOMPARE(f.nav.warnings, QStringList({NavigationContext::accessWarningText(QStringLiteral("انبار و موجودی"))}));
        QVERIFY(f.nav.navigations.isEmpty());

        // An open row navigates with a go once the menu has closed.
        f.bar->showShortcutOverlay(1);
        QTRY_VERIFY(f.bar->shortcutMenu());
        f.bar->shortcutMenu()->choose(2);
        QTRY_COMPARE(f.nav.navigations, QStringList({QStringLiteral("/menus")}));
    }

    void dashboardHasNoMenu() {
        NavFixture f;
        // Tab 2 has no shortcuts, so the request is ignored and leaves no half-open state behind.
        f.bar->showShortcutOverlay(2);
        QVERIFY(!f.bar->shortcutMenu());
        QVERIFY(!f.bar->openMenuTab());
    }

    // A tap on a tab while a menu is open closes it first, then switches.
    void tapWhileMenuOpen() {
        NavFixture f;
        f.bar->showShortcutOverlay(1);
        QTRY_VERIFY(f.bar->shortcutMenu());
        QTest::qWait(300); // fully open
        // Moving to another tab keeps the one overlay.
        QPointer<QiroBottomNavShortcutMenu> first = f.bar->shortcutMenu();
        f.bar->showShortcutOverlay(3);
        // The pointer must be the same: the open menu takes over the rows of tab 3 and is not
        // replaced by a second one.
        QCOMPARE(f.bar->shortcutMenu(), first.data());
        QCOMPARE(first->items().first().route, QStringLiteral("/venues"));
        f.bar->handleItemTap(0);
        // Checked straight after the tap, while the menu is still closing. The switch to tab 0
        // comes once the close has finished, which the next line polls for.
        QVERIFY(f.taps.isEmpty());
        QTRY_COMPARE(f.taps, QList<int>({0}));
        QVERIFY(!f.bar->shortcutMenu());
    }

    // A dismiss overtaken by a new open keeps the menu and drops the callback.
    void reopenDuringClose() {
        NavFixture f;
        f.bar->showShortcutOverlay(0);
        QTest::qWait(300); // fully open
        bool called = false;
        // The callback is meant to run when the menu has closed. Opening again before that cancels
        // the close, and the callback must go with it.
        f.bar->dismissOverlay([&] { called = true; });
        f.bar->showShortcutOverlay(0);
        // Gives a callback that was still pending the time to run, so that `called` staying false
        // means something.
        QTest::qWait(400);
        QVERIFY(f.bar->shortcutMenu());
        QVERIFY(!called);
    }

    // A tab's icon group swaps by scaling over 180 ms and its label style
    // follows over the same time; with animations off both jump.
    void tabIconAndLabelChange() {
        MotionOn on;
        NavFixture f;
        const ThemeData &t = AppTheme::light();
        QCOMPARE(f.bar->tabIconScale(1), 1.0);
        QTest::mouseClick(f.tab(1), Qt::LeftButton);
        auto *icon = f.tab(1)->findChild<QVariantAnimation *>(QStringLiteral("qiro_bottom_nav_icon_switch"));
        auto *label = f.tab(1)->findChild<QVariantAnimation *>(QStringLiteral("qiro_bottom_nav_label_style"));
        auto *oldLabel = f.tab(2)->findChild<QVariantAnimation *>(QStringLiteral("qiro_bottom_nav_label_style"));
        QVERIFY(icon && label && oldLabel);
        QCOMPARE(icon->duration(), 180);
        QCOMPARE(label->duration(), 180);
        QCOMPARE(oldLabel->duration(), 180);
        QCOMPARE(icon->state(), QAbstractAnimation::Running);
        // Pausing before setting the time keeps the running animations from moving on, so the
        // halfway values can be read exactly.
        for (QVariantAnimation *a : {icon, label, oldLabel}) {
            a->pause();
            a->setCurrentTime(90);
        }
        // 90 of 180 ms is the halfway point, so the new icon group stands at half its size.
        QVERIFY(qAbs(f.bar->tabIconScale(1) - 0.5) < 0.01);
        // Halfway between 400 and 700 lies 550, and the label is expected to report the whole
        // hundred above it, 600.
        QCOMPARE(f.bar->tabLabelWeight(1), 600);
        const QColor mid = f.bar->tabLabelColor(1);
        // The colour must have left the resting one without having reached white, which shows a
        // blend and not a jump.
        QVERIFY(mid != QColor(Qt::white) && mid != t.colors.onSurfaceVariant);
        for (QVariantAnimation *a : {icon, label, oldLabel})
            a->setCurrentTime(180);
        QCOMPARE(f.bar->tabIconScale(1), 1.0);
        // Compared as rgba() values, because QColor's own equality also looks at how the colour is
        // stored.
        QCOMPARE(f.bar->tabLabelColor(1).rgba(), QColor(Qt::white).rgba());
        QCOMPARE(f.bar->tabLabelWeight(1), 700);
        QCOMPARE(f.bar->tabLabelColor(2).rgba(), t.colors.onSurfaceVariant.rgba());
        QCOMPARE(f.bar->tabLabelWeight(2), 400);

        // Turned off while the bar exists, so the setting has to be honoured at the next tap. The
        // checks follow the click directly: the new tab has its final look at once and tab 1 is
        // back at 400.
        on.settings.setDisabled(true);
        QTest::mouseClick(f.tab(3), Qt::LeftButton);
        QCOMPARE(f.bar->tabIconScale(3), 1.0);
        QCOMPARE(f.bar->tabLabelWeight(3), 700);
        QCOMPARE(f.bar->tabLabelWeight(1), 400);
    }

    // Moving the open menu to another tab fades the old rows out in the first
    // half of 250 ms and the new ones in during the second, while the panel
    // takes the new height.
    void menuRowsCrossFade() {
        MotionOn on;
        NavFixture f;
        f.bar->showShortcutOverlay(1); // seven rows
        QiroBottomNavShortcutMenu *menu = f.bar->shortcutMenu();
        QVERIFY(menu);
        // Kept as the starting height: going from seven rows to five must shrink the panel from
        // here.
        const qreal tall = menu->panelRect().height();
        // The pair is the opacity of the outgoing rows, then of the incoming ones. At rest nothing
        // is going out, hence 0 and 1.
        QCOMPARE(menu->rowOpacities(), std::make_pair(0.0, 1.0));
        f.bar->showShortcutOverlay(3); // five rows
        QVariantAnimation *swap = menu->swapAnimation();
        QCOMPARE(swap->duration(), QiroBottomNavShortcutMenu::kSwapMs);
        QCOMPARE(menu->outgoingItems().first().route, QStringLiteral("/foods"));
        QCOMPARE(menu->items().first().route, QStringLiteral("/venues"));
        swap->pause();
        swap->setCurrentTime(0);
        // At time 0 nothing may jump: the old rows are still whole, the new ones unseen, and the
        // panel has its old height.
        QCOMPARE(menu->rowOpacities(), std::make_pair(1.0, 0.0));
        QCOMPARE(menu->panelRect().height(), tall);
        // 60 ms lies in the first half, which ends at 125: the old rows are fading and the new
        // ones have not begun. At 190 ms the roles are reversed.
        swap->setCurrentTime(60);
        auto [out, in] = menu->rowOpacities();
        QVERIFY(out > 0 && out < 1);
        QCOMPARE(in, 0.0);
        swap->setCurrentTime(190);
        // std::tie writes to the two variables that already exist, since a structured binding can
        // only declare new ones.
        std::tie(out, in) = menu->rowOpacities();
        QCOMPARE(out, 0.0);
        QVERIFY(in > 0 && in < 1);
        const qreal h = menu->panelRect().height();
        QVERIFY(h < tall);
        swap->setCurrentTime(250);
        QCOMPARE(menu->rowOpacities(), std::make_pair(0.0, 1.0));
        // The height at 190 ms was already below the start and still above the end, so the panel
        // shrinks gradually along with the fade.
        QVERIFY(menu->panelRect().height() < h);
        // The old rows have to be dropped at the end, or they would stay around as leftovers of a
        // finished swap.
        QVERIFY(menu->outgoingItems().isEmpty());
        // The rows that take taps are the new ones.
        QCOMPARE(menu->rowRects().size(), 5);
    }

    void activeShortcut_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("row");
        QTest::newRow("exact") << 0 << "/orders/analytics" << 3;
        // /inventory is also a prefix of this path and is row 1. The more specific row 2 has to
        // win.
        QTest::newRow("longest prefix wins") << 0 << "/inventory/analytics" << 2;
        QTest::newRow("detail of orders list") << 0 << "/orders/list/42" << 0;
        QTest::newRow("inventory page") << 0 << "/inventory" << 1;
        QTest::newRow("no location") << 0 << "" << -1;
        // Tab 1 has no row for an orders path, so the answer is -1, meaning that no row is marked.
        QTest::newRow("other hub") << 1 << "/orders/list" << -1;
    }
    void activeShortcut() {
        QFETCH(int, tab);
        QFETCH(QString, path);
        QFETCH(int, row);
        QCOMPARE(QiroBottomNavigation::activeShortcut(QiroBottomNavigation::shortcutsFor(tab), path), row);
    }

    // The centre row gives away the panel's width: the caret at 115 is its middle, so it is 230
    // wide. Its left edge is x minus 115, kept 12 from the window's sides: for x = 380 that gives
    // 400 - 12 - 230 = 158. The caret is x minus left, kept 24 from the panel's ends: 20 - 12 = 8
    // becomes 24, and 380 - 158 = 222 becomes 206.
    void panelGeometry_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("caret");
        QTest::newRow("centre") << 200.0 << 400.0 << 85.0 << 115.0;
        QTest::newRow("near the left edge") << 40.0 << 400.0 << 12.0 << 28.0;
        QTest::newRow("caret never closer than 24") << 20.0 << 400.0 << 12.0 << 24.0;
        QTest::newRow("near the right edge") << 380.0 << 400.0 << 158.0 << 206.0;
        // 230 plus a margin of 12 on both sides does not fit into 240. The left margin is kept,
        // and the caret is still 100 - 12 = 88.
        QTest::newRow("narrow window") << 100.0 << 240.0 << 12.0 << 88.0;
    }
    void panelGeometry() {
        QFETCH(double, x);
        QFETCH(double, width);
        QFETCH(double, left);
        QFETCH(double, caret);
        const auto [l, c] = QiroBottomNavShortcutMenu::panelGeometry(x, width);
        QCOMPARE(l, left);
        QCOMPARE(c, caret);
    }

    // ---- Floating sidebar -------------------------------------------------------------

    void floatingSidebar() {
        SidebarWindow w;
        QWidget &window = w.window;
        StubNavigationContext &nav = w.nav;
        // Stays false while the awaited call is pending, so it turning true marks the moment the
        // sidebar has closed and the task has gone on.
        auto first = std::make_shared<bool>(false);
        qiro::common::spawn(
            [&window, &nav, first]() -> QCoro::Task<void> {
                co_await showOperationSidebar(&window, QStringLiteral("/orders"), nav);
                *first = true;
            },
            QStringLiteral("sidebar"));
        // Needs no polling: the spawned task runs up to its first real wait before spawn()
        // returns, and by then the sidebar is open.
        QVERIFY(isAppFloatingSidebarOpen());
        auto *page = window.findChild<AppFloatingSidebarPage *>();
        QVERIFY(page);
        QCOMPARE(page->entries().size(), 6); // orders to printers
        // A second call while open returns nothing at once.
        bool second = false;
        qiro::common::spawn(
            [&window, &second]() -> QCoro::Task<void> {
                const QList<SidebarItem> defaultItems;
                const QVariant r = co_await showAppFloatingSidebar(&window, defaultItems, QStringLiteral("کاتالوگ"));
                second = !r.isValid();
            },
            QStringLiteral("sidebar 2"));
        // An invalid QVariant is how a refused call answers. The page count that follows shows
        // that no second sidebar was laid over the first.
        QTRY_VERIFY(second);
        QCOMPARE(window.findChildren<AppFloatingSidebarPage *>().size(), 1);
        // Choosing another page closes the sidebar and goes there.
        static_cast<QAbstractButton *>(page->entries()[1])->click();
        QTRY_VERIFY(*first);
        QVERIFY(!isAppFloatingSidebarOpen());
        QCOMPARE(nav.navigations, QStringList({QStringLiteral("/inventory")}));

        // Wide windows have their side navigation: nothing opens.
        window.resize(900, 700);
        // 900 is a wide width, and the window is the one used before, so the refusal comes from
        // the width it has at the time of the call.
        bool wide = false;
        qiro::common::spawn(
            [&window, &wide]() -> QCoro::Task<void> {
                const QList<SidebarItem> defaultItems;
                const QVariant r = co_await showAppFloatingSidebar(&window, defaultItems, QStringLiteral("کاتالوگ"));
                wide = !r.isValid();
            },
            QStringLiteral("sidebar wide"));
        QTRY_VERIFY(wide);
        QVERIFY(!isAppFloatingSidebarOpen());
    }

    // Backdrop, panel and close button fade in together with an ease-out
    // over the 300 ms of the route; at rest the panel paints without effect.
    void floatingSidebarFades() {
        MotionOn on;
        SidebarWindow w;
        // The task is spawned and not awaited here, as it would not finish before the sidebar
        // closes.
        qiro::common::spawn(showOperationSidebar(&w.window, QStringLiteral("/orders"), w.nav),
                            QStringLiteral("sidebar"));
        auto *page = w.window.findChild<AppFloatingSidebarPage *>();
        QVERIFY(page);
        QVariantAnimation *anim = page->animation();
        QCOMPARE(anim->duration(), AppFloatingSidebarPage::kDurationMs);
        // Reads the opacity as it looks on screen: a widget whose effect is missing or switched
        // off paints normally and counts as 1.
        const auto opacity = [](QWidget *w) {
            auto *e = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
            return e && e->isEnabled() ? e->opacity() : 1.0;
        };
        anim->pause();
        anim->setCurrentTime(0);
        QCOMPARE(opacity(page->panel()), 0.0);
        QCOMPARE(opacity(page->closeButton()), 0.0);
        anim->setCurrentTime(150);
        const qreal half = opacity(page->panel());
        // Halfway through 300 ms a linear fade would give exactly 0.5. The close button must show
        // the same value, which proves that both follow one curve.
        QVERIFY(half > 0.5 && half < 1.0); // ease-out runs ahead of linear
        QCOMPARE(opacity(page->closeButton()), half);
        anim->setCurrentTime(300);
        QCOMPARE(opacity(page->panel()), 1.0);
        // Opacity 1 is not enough at rest: the effect itself has to be off, so that the panel
        // paints directly.
        QVERIFY(!page->panel()->graphicsEffect()->isEnabled());
        // Whether a sidebar is open is asked without naming a window, so it is shared by the whole
        // process. Waiting for the close keeps this test from leaving it set for a later one.
        closeAppFloatingSidebar();
        QTRY_VERIFY(!isAppFloatingSidebarOpen());
    }

    // ---- Speed dial -------------------------------------------------------------------

    void registrarsInSuccession() {
        SpeedDialOptionsNotifier notifier;
        auto *first = SpeedDialRegistrar::options(notifier, {option(QStringLiteral("افزودن آیتم"))});
        // Registration does not happen inside the constructor, so it has to be polled for.
        QTRY_VERIFY(notifier.hasConfig());
        auto *second = SpeedDialRegistrar::options(notifier, {option(QStringLiteral("اتصال زیرمجموعه"))},
                                                   QStringLiteral("fab_add_employee"));
        // The newer registrar takes over the ownership although the older one still exists. From
        // here on the older one's end must not clear anything.
        QTRY_COMPARE(notifier.owner(), std::optional(second->token()));
        delete first; // the old page goes after the new one registered
        // Leaves time for a late removal by the deleted registrar to do its damage, if there were
        // one.
        QTest::qWait(20);
        QVERIFY(notifier.hasConfig());
        QCOMPARE(notifier.value()->tutorialKey, std::optional<QString>(QStringLiteral("fab_add_employee")));
        // The owner is gone now and nobody has followed it, so this time the configuration does
        // get cleared, again with a delay.
        delete second;
        QTRY_VERIFY(!notifier.hasConfig());
    }

    // Options that differ only in their actions are not registered again.
    void equalConfigKeepsFirstActions() {
        SpeedDialOptionsNotifier notifier;
        QSignalSpy spy(&notifier, &StateBase::changed);
        int which = 0;
        SpeedDialRegistrar reg(notifier, {{option(QStringLiteral("الف"), [&] { which = 1; })}});
        QTRY_COMPARE(spy.count(), 1);
        // The label is the same and only the action differs. Actions do not count in the
        // comparison, so nothing is published and the first action stays registered, as the 1 in
        // `which` shows below.
        reg.setConfig({{option(QStringLiteral("الف"), [&] { which = 2; })}});
        QTest::qWait(20);
        QCOMPARE(spy.count(), 1);
        notifier.value()->options.first().onTap();
        QCOMPARE(which, 1);
        // Clears the configuration although its registrar is still alive.
        notifier.forceReset();
        QVERIFY(!notifier.hasConfig());
        notifier.dispose();
        // After dispose() a registration is ignored instead of stored, whichever token it comes
        // with.
        notifier.registerConfig(7, {});
        QVERIFY(!notifier.hasConfig());
    }

    // The arguments are the number of options, the index, the progress from 0 to 1, and whether
    // the dial is opening. When closing, the progress runs back down: at 0.9 the option is still
    // whole, at 0.8 it is shrinking and at 0 it is gone.
    void optionPose() {
        // One option: in over the first 55 % (fade 35 %); on closing whole above 0.85.
        QCOMPARE(SpeedDialFab::optionPose(1, 0, 0.55, true).scale, 1.0);
        QCOMPARE(SpeedDialFab::optionPose(1, 0, 0.35, true).opacity, 1.0);
        QVERIFY(SpeedDialFab::optionPose(1, 0, 0.2, true).opacity < 1.0);
        QCOMPARE(SpeedDialFab::optionPose(1, 0, 0.9, false).scale, 1.0);
        QVERIFY(SpeedDialFab::optionPose(1, 0, 0.8, false).scale < 1.0);
        QCOMPARE(SpeedDialFab::optionPose(1, 0, 0.0, false).opacity, 0.0);
        // Three options: the top one arrives last.
        QVERIFY(SpeedDialFab::optionPose(3, 0, 0.3, true).opacity < SpeedDialFab::optionPose(3, 2, 0.3, true).opacity);
    }

    void fabRunsActionAfterClosing() {
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&window, AppTheme::light());
        window.resize(390, 700);
        QStringList ran;
        auto *fab = new SpeedDialFab(
            NavGlyph::add,
            {option(QStringLiteral("ثبت سفارش جدید"), [&] { ran << QStringLiteral("new"); }),
             option(QStringLiteral("بروزرسانی وضعیت سالن"), [&] { ran << QStringLiteral("refresh"); })},
            &window);
        fab->move(16, 600);
        window.show();
        QTest::qWaitForWindowExposed(&window);
        QTest::mouseClick(fab, Qt::LeftButton);
        QVERIFY(fab->isOpen());
        // Escape (the back action) closes without running anything.
        QTest::keyClick(fab->overlay(), Qt::Key_Escape);
        QTRY_VERIFY(!fab->isOpen());
        QVERIFY(ran.isEmpty());

        fab->open();
        // Waits for the dial to be fully open before keys are sent, so that the choice does not
        // fall into the opening animation.
        QTRY_COMPARE(fab->progress(), 1.0);
        // Nothing is highlighted at first, so one Down reaches the first option and Return picks
        // it.
        QTest::keyClick(fab->overlay(), Qt::Key_Down);
        QTest::keyClick(fab->overlay(), Qt::Key_Return);
        // The dial is still closing at this point. The action is held back until it has closed, so
        // whatever it opens does not meet the overlay.
        QVERIFY(ran.isEmpty()); // not before the dial has closed
        QTRY_COMPARE(ran, QStringList({QStringLiteral("new")}));
        QVERIFY(!fab->isOpen());

        // A tap on the backdrop closes without an action.
        fab->open();
        // Near the top of the overlay, far from the button at y = 600 and its options, so that the
        // click hits nothing but backdrop.
        QTest::mouseClick(fab->overlay(), Qt::LeftButton, {}, QPoint(200, 50));
        QTRY_VERIFY(!fab->isOpen());
        // Still the one entry from the keyboard choice, so neither the backdrop click nor the
        // closing ran an action.
        QCOMPARE(ran.size(), 1);
    }

    // The shell's slot follows the registration and the button's visibility.
    void shellSlotShowsRegisteredDial() {
        SpeedDialOptionsNotifier notifier;
        FabVisibilityNotifier visible;
        // Joins two conditions into one flag: a dial has been registered, and the button is meant
        // to be visible. The slot below follows that flag.
        SpeedDialFlags flags(
            notifier, [&] { return notifier.hasConfig(); }, visible);
        TutorialKeyRegistry tutorials;
        SpeedDialSlot slot(
            notifier, flags.isSpeedDialActive, [&] { return flags.isSpeedDialActive.value(); }, &tutorials,
            [] { return true; });
        // Before any page registers, the slot is empty and holds no button at all.
        QVERIFY(!slot.fab());
        auto *page = SpeedDialRegistrar::options(notifier, {option(QStringLiteral("افزودن کارمند"))},
                                                 QStringLiteral("fab_add_employee"));
        QTRY_VERIFY(slot.fab());
        // The tutorial target may be registered a little after the button shows.
        const auto dialInTarget = [&]() -> SpeedDialFab * {
            // Null as long as the target is not registered, which lets the poll below simply try
            // again.
            QWidget *target = tutorials.targetFor(QStringLiteral("fab_add_employee"));
            return target ? target->findChild<SpeedDialFab *>() : nullptr;
        };
        QTRY_COMPARE(dialInTarget(), slot.fab());
        visible.set(false); // a card's options overlay is open
        // The registration is untouched here; the visibility flag alone takes the button away, and
        // setting it again brings it back without a new registration.
        QVERIFY(!slot.fab());
        visible.set(true);
        QVERIFY(slot.fab());
        delete page;
        QTRY_VERIFY(!slot.fab());
    }

    // A page made again (its route rebuilt) registers an equal dial before the
    // old one goes: a tap runs the new page's action, never the deleted one's.
    void successorsEqualDialRunsItsOwnAction() {
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        AppTheme::apply(&window, AppTheme::light());
        window.resize(390, 700);
        SpeedDialOptionsNotifier notifier;
        FabVisibilityNotifier visible;
        SpeedDialFlags flags(
            notifier, [&] { return notifier.hasConfig(); }, visible);
        // No tutorial registry is passed, so this test is about the dial alone.
        auto *slot = new SpeedDialSlot(
            notifier, flags.isSpeedDialActive, [&] { return flags.isSpeedDialActive.value(); }, nullptr,
            [] { return false; }, &window);
        slot->move(16, 600);
        window.show();
        QTest::qWaitForWindowExposed(&window);
        QStringList ran;
        auto *first = SpeedDialRegistrar::options(
            notifier, {option(QStringLiteral("ثبت سفارش"), [&] { ran << QStringLiteral("first"); })});
        QTRY_VERIFY(slot->fab());
        auto *second = SpeedDialRegistrar::options(
            notifier, {option(QStringLiteral("ثبت سفارش"), [&] { ran << QStringLiteral("second"); })});
        // An equal configuration from another registrar does change the owner, unlike setConfig()
        // with an equal one on the same registrar. That is why the second action is the one that
        // runs.
        QTRY_COMPARE(notifier.owner().value_or(0), second->token());
        delete first;
        QTest::qWait(10);
        QVERIFY(slot->fab());
        // Fetched after the change of owner and not before it, so the button used is the one the
        // slot holds now.
        SpeedDialFab *fab = slot->fab();
        fab->open();
        QTRY_COMPARE(fab->progress(), 1.0);
        QTest::keyClick(fab->overlay(), Qt::Key_Down);
        QTest::keyClick(fab->overlay(), Qt::Key_Return);
        QTRY_COMPARE(ran, QStringList({QStringLiteral("second")}));
        delete second;
    }

    // ---- Tutorial targets -------------------------------------------------------------

    // A pushed page is live at once; the transition plays over it from pictures
    // (fade and drop in, the page below fading out within the first 35 %), and the
    // pop plays it back.
    void pushedPagePlaysItsTransitionOverTheLivePage() {
        // Takes over the time of the animations: settle() moves them on by a number of
        // milliseconds, so positions within the transition can be reached exactly.
        AnimationTestClock clock;
        QList<RouteDefinition> routes;
        for (const QString &path : {QStringLiteral("/dashboard"), QStringLiteral("/settings")}) {
            RouteDefinition d;
            d.path = path;
            d.builder = [path](const RouteMatch &) {
                auto *page = new QPushButton(path);
                // The name is the path without its slash, so /settings becomes "settings" and the
                // pages can be found by it below.
                page->setObjectName(path.mid(1));
                return page;
            };
            routes.append(d);
        }
        QWidget window; // made first: it owns the router's view once laid out
        Router router(routes, QStringLiteral("/dashboard"));
        window.setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router.view());
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        router.start();
        QVERIFY(!RouteTransitionCover::playing(router.view())); // the first page simply shows
        // push() is awaited in a task of its own, so the test goes on while that task waits.
        qiro::common::spawn([&router]() -> QCoro::Task<void> { co_await router.push(QStringLiteral("/settings")); },
                            QStringLiteral("push"));
        auto *settings = window.findChild<QPushButton *>(QStringLiteral("settings"));
        QVERIFY(settings && settings->isVisible());
        RouteTransitionCover *cover = RouteTransitionCover::playing(router.view());
        QVERIFY(cover);
        QVERIFY(cover->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(cover->kind(), PageTransitionKind::desktop);
        QCOMPARE(cover->geometry(), router.view()->rect());
        // The cover starts with the old page whole and the new one unseen. The live page
        // underneath is already the new one, and the cover hides that change.
        QCOMPARE(cover->topFrame().opacity, 0.0);
        QCOMPARE(cover->belowFrame().opacity, 1.0);
        // Taps reach the live page meanwhile.
        QSignalSpy clicked(settings, &QPushButton::clicked);
        QTest::mouseClick(settings, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        // 128 of 300 ms is about 0.43. That is past 0.35, so the page below must be gone, while
        // the new page is still fading in and slightly above its place.
        clock.settle(128);
        QVERIFY(cover->progress() > 0.35 && cover->progress() < 0.6);
        QCOMPARE(cover->belowFrame().opacity, 0.0);
        QVERIFY(cover->topFrame().opacity > 0.5 && cover->topFrame().opacity < 1.0);
        QVERIFY(cover->topFrame().offset.y() < 0.0 && cover->topFrame().offset.y() > -0.035);
        QPointer<RouteTransitionCover> gone(cover);
        // Together with the first step this makes 332 ms, 32 past the end of the transition. The
        // cover deletes itself when done, which the QPointer shows by turning null.
        clock.settle(300 - 128 + 32);
        QVERIFY(!gone);
        QVERIFY(router.pop());
        QVERIFY(window.findChild<QPushButton *>(QStringLiteral("dashboard"))->isVisible());
        cover = RouteTransitionCover::playing(router.view());
        QVERIFY(cover && cover->popping());
        // The pop starts where the push ended: the leaving page is whole on top, and the page
        // below is still invisible although it is the live one again.
        QCOMPARE(cover->topFrame().opacity, 1.0);
        QCOMPARE(cover->belowFrame().opacity, 0.0);
        clock.settle(332);
        QVERIFY(!RouteTransitionCover::playing(router.view()));
    }

    void tutorialTargets() {
        TutorialKeyRegistry registry;
        // Captured by reference, so setting it later changes the answer for targets that already
        // exist.
        bool enabled = false;
        auto *off =
            new TutorialTarget(QStringLiteral("bottom_nav_menu"), new QWidget, &registry, [&] { return enabled; });
        // Registration follows construction with a delay, so an empty registry proves something
        // only after a short wait.
        QTest::qWait(10);
        QVERIFY(registry.ids().isEmpty()); // tutorials disabled
        // A change of key registers the target within the call, without the delay and with
        // `enabled` still false.
        off->setTutorialKey(QStringLiteral("catalog_tile_foods"));
        QCOMPARE(registry.targetFor(QStringLiteral("catalog_tile_foods")), off);

        enabled = true;
        auto *older = new TutorialTarget(QStringLiteral("bottom_nav_operations"), new QWidget, &registry,
                                         [&] { return enabled; });
        QTRY_COMPARE(registry.targetFor(QStringLiteral("bottom_nav_operations")), older);
        auto *newer = new TutorialTarget(QStringLiteral("bottom_nav_operations"), new QWidget, &registry,
                                         [&] { return enabled; });
        // Two targets may use one key for a while, for example as one page replaces another. The
        // later one takes the entry.
        QTRY_COMPARE(registry.targetFor(QStringLiteral("bottom_nav_operations")), newer);
        // A target may remove its entry only while the entry still points to itself; otherwise the
        // old one's end would leave the key without a target.
        delete older; // leaves the newer entry
        QCOMPARE(registry.targetFor(QStringLiteral("bottom_nav_operations")), newer);
        delete newer;
        QVERIFY(!registry.targetFor(QStringLiteral("bottom_nav_operations")));

        // Gone before its first frame: never registers.
        delete new TutorialTarget(QStringLiteral("early"), new QWidget, &registry, [] { return true; });
        // Waits past the time when the deleted target would have registered, so that a
        // registration left pending would show up here.
        QTest::qWait(10);
        QVERIFY(!registry.ids().contains(QStringLiteral("early")));
        // Without a registry it only wraps its child.
        TutorialTarget bare(QStringLiteral("x"), new QWidget, nullptr);
        QVERIFY(bare.child());
        // It has no parent to delete it, and it has to go before the registry it points to leaves
        // scope.
        delete off;
    }

    void bottomNavTabsAreTutorialTargets() {
        NavFixture f;
        // The bar wraps its tabs in targets that register after they are built, hence the polling.
        // The number of ids then confirms that the other three tabs are registered too.
        QTRY_VERIFY(f.tutorials.targetFor(QStringLiteral("bottom_nav_dashboard")));
        QCOMPARE(f.tutorials.ids().size(), 4);
    }
};

// Brings its own main(), so these tests form an executable separate from the header tests.
QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
