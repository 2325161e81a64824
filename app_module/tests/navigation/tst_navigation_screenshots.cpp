/*
 * Renders the app's navigation widgets (headers, scaffold, title bar, bottom bar, sidebar, speed
 * dial) to image files, for each data row of theme and width. Each step hands a lambda to
 * shootComponent, which supplies a root and a box layout, or to shootThemedWindow, which supplies
 * a bare window to place things in by hand; the returned path must then name an existing file. The
 * first group of shots shows settled states. After that a FakeAnimationSettings is installed for
 * the rest of the run of the test function, and most later shots pause a named animation at a
 * chosen millisecond. State comes from stub navigation, context and window manager objects, so no
 * real session is needed.
 */
#include <QHBoxLayout>
#include <QVariantAnimation>
#include <QtTest>

#include "../components/screenshot_util.h"
#include "common/fonts/fonts.h"
#include "core/platform/window/window_manager.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/header/qiro_header_layout.h"
#include "shared/components/navigation/app_floating_sidebar.h"
#include "shared/components/navigation/navigation_context.h"
#include "shared/components/navigation/qiro_bottom_navigation.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/components/scaffold/page_sections.h"
#include "shared/components/scaffold/required_context_guard.h"
#include "shared/components/title_bar/desktop_title_bar.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/responsive/app_animation_settings.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/themed_label.h"

using namespace qiro::app;

namespace {

// Returns a row without a parent, so the caller has to place it in something that takes ownership.
// The flag handed to each chip is true for the first label only: four labels give true, false,
// false, false. An empty list gives a row holding just the stretch.
QWidget *chipRow(const QStringList &labels) {
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    bool first = true;
    for (const QString &t : labels) {
        auto *chip = new AppSelectableChip(t, first, row);
        // A fixed policy keeps each chip at its size hint; otherwise the layout could widen or
        // squeeze chips as the shot width changes.
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        l->addWidget(chip);
        first = false;
    }
    // The stretch takes the leftover width, which keeps the chips together at the leading edge
    // instead of spread across the row.
    l->addStretch(1);
    return row;
}

// The card is created without a parent and is owned by whichever layout's widget receives it. Both
// labels go through contentLayout(), so they sit inside the card's own 16/12 margins.
QWidget *card(const QString &title, const QString &body) {
    auto *c = new AppCard(nullptr, QMargins(16, 12, 16, 12));
    c->contentLayout()->addWidget(new ThemedLabel(title, AppTypography::font(15, 700), roles::onSurface));
    auto *b = new ThemedLabel(body, AppTypography::font(13), roles::onSurfaceVariant);
    // Wrapping lets a long body grow downwards at narrow widths instead of forcing the card wider
    // than the shot.
    b->setWordWrap(true);
    c->contentLayout()->addWidget(b);
    return c;
}

// Builds the fullest header of the set: top bar, search field, chips and summary. The callbacks
// are empty because nothing in the shot presses or types. Each Params object is moved into its
// widget, so every field must be set before that move and none read after it.
AppPageHeader *searchHeader() {
    AppPageHeader::Params p;
    p.topBar.title = QStringLiteral("غذاها");
    p.topBar.leadingType = AppPageHeaderLeadingType::menu;
    p.topBar.onMenu = [] {};
    p.topBar.location = QStringLiteral("/foods");
    AppPageHeaderSearchBar::Params s;
    s.hintText = QStringLiteral("جستجوی غذا...");
    s.onChanged = [](const QString &) {};
    s.showFilterButton = true;
    s.onFilterPressed = [] {};
    // The active flag and the count of 2 are set together so that the filter button is drawn in
    // its active state.
    s.isFilterActive = true;
    s.activeFilterCount = 2;
    p.searchBar = new AppPageHeaderSearchBar(std::move(s));
    p.chips = new AppPageHeaderChips(chipRow(
        {QStringLiteral("همه"), QStringLiteral("پیش غذا"), QStringLiteral("غذای اصلی"), QStringLiteral("نوشیدنی")}));
    p.summary = new AppPageHeaderSummary(
        new ThemedLabel(QStringLiteral("۲۴ غذا، ۳ ناموجود"), AppTypography::figures(13, 500), roles::onSurfaceVariant));
    return new AppPageHeader(std::move(p));
}

// A whole window (overlays included) with what `open` put on it, once its
// animations ran in real time.
WindowShot navShot(int height, int settleMs = 450) {
    // Designated initializers must follow the declaration order of WindowShot's fields, so a new
    // entry has to go in its matching place. With column off, the callbacks receive only the
    // window and position their widgets themselves. The default 450 ms leaves time for opening
    // motion to finish; shots that have already paused their motion can pass a shorter wait, such
    // as 50.
    return {.height = height,
            .column = false,
            .shown = WindowShot::Shown::exposed,
            .settle = WindowShot::Settle::realTime,
            .settleMs = settleMs,
            .popRoutes = false};
}

} // namespace

// Qt Test finds the private slots by name: initTestCase runs once first, then shots_data fills the
// table, then shots runs once per row.
class TestNavigationScreenshots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Done before the first widget exists, so that text is measured and drawn with the
        // registered fonts from the first shot on.
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    // The rows must provide a bool column "dark" and an int column "width", because QFETCH looks
    // them up by exactly those names and types.
    void shots_data() { addScreenshotRows(); }
    // QVERIFY returns from the function on failure, so one failed shot skips the remaining shots
    // of that row, while the next row still runs. The checks cover only the existence of the file;
    // pixels are not compared, so a changed look has to be noticed by viewing the images.
    void shots() {
        QFETCH(bool, dark);
        QFETCH(int, width);

        QVERIFY(QFile::exists(shootComponent(QStringLiteral("nav_header"), dark, width, [](QWidget *, QVBoxLayout *l) {
            // Zero margins let the headers reach the window edges, as they would on a page.
            l->setContentsMargins(0, 0, 0, 0);
            AppPageHeader::Params hub;
            hub.topBar.title = QStringLiteral("داشبورد");
            hub.topBar.leadingType = AppPageHeaderLeadingType::none;
            l->addWidget(new AppPageHeader(std::move(hub)));
            l->addWidget(searchHeader());
            AppPageHeader::Params settings;
            settings.topBar.title = QStringLiteral("تنظیمات");
            settings.topBar.leadingType = AppPageHeaderLeadingType::back;
            settings.topBar.showThemeToggle = true;
            settings.topBar.showSettingsAction = false;
            l->addWidget(new AppPageHeader(std::move(settings)));
        })));

        QVERIFY(QFile::exists(shootComponent(
            QStringLiteral("nav_header_layout"), dark, width,
            [](QWidget *, QVBoxLayout *l) {
                l->setContentsMargins(0, 0, 0, 0);
                QiroHeaderLayout::Params p;
                // The config lookup and routePath use the same path, so the header that is drawn
                // belongs to the route it is told it is on.
                p.config = QiroHeaderRegistry::getDefaultConfigForPath(QStringLiteral("/orders/list"));
                p.routePath = QStringLiteral("/orders/list");
                // The builder makes a new body on each call and ignores both arguments. It must
                // not return a shared widget, since the caller takes over what it gets.
                p.bodyBuilder = [](QWidget *, double) {
                    auto *body = new QWidget;
                    auto *bl = new QVBoxLayout(body);
                    bl->setContentsMargins(16, 0, 16, 0);
                    bl->addWidget(
                        card(QStringLiteral("در حال بارگیری سفارش‌ها"),
                             QStringLiteral(
                                 "این صفحه تا رسیدن داده‌ها سرصفحه خود را نشان "
                                 "می‌دهد.")));
                    // Keeps the card at its natural height at the top of the body.
                    bl->addStretch(1);
                    return body;
                };
                l->addWidget(new QiroHeaderLayout(std::move(p)), 1);
            },
            320)));

        QVERIFY(QFile::exists(shootComponent(
            QStringLiteral("nav_scaffold"), dark, width,
            [](QWidget *root, QVBoxLayout *l) {
                l->setContentsMargins(0, 0, 0, 0);
                auto *content = new QWidget;
                auto *cl = new QVBoxLayout(content);
                cl->setContentsMargins(16, 0, 16, 0);
                cl->addWidget(new AppSectionHeader(QStringLiteral("غذاهای پرفروش"), QStringLiteral("هفت روز گذشته")));
                // The Persian locale turns the index into Persian digits, so i = 2 gives the title
                // "غذای ۲".
                for (int i = 1; i <= 3; ++i)
                    cl->addWidget(card(QStringLiteral("غذای ") + QLocale(QLocale::Persian).toString(i),
                                       QStringLiteral("توضیح کوتاه غذا")));
                cl->addWidget(new AppFormSpacing(16));
                AppPageHeader::Params hp;
                hp.topBar.title = QStringLiteral("غذاها");
                hp.topBar.leadingType = AppPageHeaderLeadingType::back;
                AppScrollablePageScaffold::Params p;
                p.header = new SliverAppPageHeader(std::move(hp));
                p.child = content;
                p.floatingActionButton = new SpeedDialFab(NavGlyph::add, {});
                p.reserveBottomNavigation = true;
                // Stretch 1 gives the scaffold all of the height left in the column, so its
                // scrolling area and floating button have room.
                l->addWidget(new AppScrollablePageScaffold(std::move(p), root), 1);
            },
            560)));

        QVERIFY(QFile::exists(shootComponent(
            QStringLiteral("nav_offline"), dark, width,
            [](QWidget *, QVBoxLayout *l) { l->addWidget(new AppOfflineIndicator([] {})); }, 360)));

        // Two cases share one body. The first has no venue items and no branch error; the second
        // has venue items and a failing branch list, so the guard gets past the venue and stops at
        // the branch. Capturing the bound names directly in the lambda needs C++20.
        for (const auto &[name, venueItems, branchError] :
             {std::tuple{"nav_guard_venue", false, false}, std::tuple{"nav_guard_error", true, true}}) {
            QVERIFY(QFile::exists(shootComponent(
                QString::fromLatin1(name), dark, width,
                [venueItems, branchError](QWidget *root, QVBoxLayout *l) {
                    l->setContentsMargins(0, 0, 0, 0);
                    // The guard receives this source by reference, so it is parented to root to
                    // live on after the lambda returns; a local object would be gone by the time
                    // the image is taken. The flags are set before the guard is constructed, so it
                    // sees the final state at once.
                    auto *src = new StubRequiredContextSource(root);
                    src->venueList.hasItems = venueItems;
                    src->branchList.hasError = branchError;
                    src->branchList.hasItems = false;
                    l->addWidget(new RequiredContextGuard({new QWidget, true, true}, *src, nullptr, root), 1);
                },
                520)));
        }

        QVERIFY(QFile::exists(shootComponent(
            QStringLiteral("nav_unauthorized"), dark, width,
            [](QWidget *, QVBoxLayout *l) { l->addWidget(new UnauthorizedPageView(QStringLiteral("میزها"))); }, 420)));

        QVERIFY(QFile::exists(
            shootComponent(QStringLiteral("nav_title_bar"), dark, width, [](QWidget *root, QVBoxLayout *l) {
                l->setContentsMargins(0, 0, 0, 0);
                // Parented to root for the same reason: the title bars refer to it after this
                // lambda ends. The first and third bars share it, while the second needs its own
                // because its state differs.
                auto *wm = new FakeWindowManager(root);
                l->addWidget(new DesktopTitleBar(*wm, QStringLiteral("Qiro Vendor"),
                                                 QStringLiteral("کافه لمیز - شعبه ونک"),
                                                 DesktopTitleBar::Platform::linuxDesktop, root));
                auto *wm2 = new FakeWindowManager(root);
                // Set before the bar is constructed, so the bar starts out maximized without
                // needing a change notification.
                wm2->maximizedState = true;
                auto *hovered = new DesktopTitleBar(*wm2, QStringLiteral("Qiro Vendor"), QString(),
                                                    DesktopTitleBar::Platform::linuxDesktop, root);
                // Hover is delivered as the native window message would be, with the button's name
                // in a map, so the shot does not depend on where the real pointer is.
                hovered->handleNativeWindowCall(QStringLiteral("onHoverChanged"),
                                                {{QStringLiteral("button"), QStringLiteral("close")}});
                l->addWidget(hovered);
                l->addWidget(new DesktopTitleBar(*wm, QStringLiteral("Qiro Vendor"), QStringLiteral("شعبه مرکزی"),
                                                 DesktopTitleBar::Platform::macDesktop, root));
            })));

        QVERIFY(QFile::exists(
            shootThemedWindow(QStringLiteral("nav_bottom_navigation"), dark, width, navShot(260), {}, [](QWidget *w) {
                auto *nav = new StubNavigationContext(w);
                // The stub is filled in before the bar is built from it, so the pending count and
                // the denied entry are already there at construction.
                nav->pending = 4;
                nav->denied = {QStringLiteral("menus")};
                auto *bar = new QiroBottomNavigation(
                    {*nav}, 2, [](int) {}, w);
                // No layout manages this window, so the bar is docked by hand: full width, with
                // its top at window height minus hint height. In a window 260 high, a hint of 80
                // would put the top at 180.
                bar->setGeometry(0, w->height() - bar->sizeHint().height(), w->width(), bar->sizeHint().height());
                bar->show();
            })));

        QVERIFY(QFile::exists(
            shootThemedWindow(QStringLiteral("nav_shortcut_menu"), dark, width, navShot(640), {}, [](QWidget *w) {
                auto *nav = new StubNavigationContext(w);
                nav->path = QStringLiteral("/orders/analytics");
                nav->denied = {QStringLiteral("orders")};
                auto *bar = new QiroBottomNavigation(
                    {*nav}, 0, [](int) {}, w);
                bar->setGeometry(0, w->height() - bar->sizeHint().height(), w->width(), bar->sizeHint().height());
                bar->show();
                // Delivers the pending show and layout events first, so the overlay opens against
                // a bar that already has its final geometry.
                QCoreApplication::processEvents();
                bar->showShortcutOverlay(0);
            })));

        QVERIFY(QFile::exists(
            shootThemedWindow(QStringLiteral("nav_sidebar"), dark, width, navShot(640), {}, [](QWidget *w) {
                auto *nav = new StubNavigationContext(w);
                auto *page = new AppFloatingSidebarPage(
                    operationSidebarItems(QStringLiteral("/orders/analytics"), *nav), QStringLiteral("عملیات"), w);
                // The page fills the window once; there is no layout to resize it later.
                page->setGeometry(w->rect());
                page->show();
            })));

        // Motion frozen halfway: the tab switch, the menu moving to another
        // tab, the sidebar fading in, the title bar's colours after a switch.
        FakeAnimationSettings motion;
        // setCurrent receives the address of a local object, so it must be cleared before this
        // function ends. Shots placed above this line run without these settings.
        AppAnimationSettings::setCurrent(&motion);
        // A guard is used because a failing QVERIFY returns early and would skip a reset written
        // at the end. It is declared after motion and therefore runs before motion is destroyed,
        // so the pointer never outlives its object. It resets to nullptr, not to an earlier value.
        auto restore = qScopeGuard([] { AppAnimationSettings::setCurrent(nullptr); });
        // Holds every animation of that object name below owner at ms. Pausing comes first so the
        // clock cannot move the value on while the shot settles. It must be called after the
        // action that starts the motion. A name that matches nothing is silently ignored: the test
        // still passes, but the image shows an unfrozen frame.
        const auto freeze = [](QObject *owner, const QString &name, int ms) {
            for (auto *a : owner->findChildren<QVariantAnimation *>(name)) {
                a->pause();
                a->setCurrentTime(ms);
            }
        };
        QVERIFY(QFile::exists(shootThemedWindow(
            QStringLiteral("nav_bottom_navigation_switch"), dark, width, navShot(260, 50), {}, [freeze](QWidget *w) {
                auto *nav = new StubNavigationContext(w);
                auto *bar = new QiroBottomNavigation(
                    {*nav}, 2, [](int) {}, w);
                bar->setGeometry(0, w->height() - bar->sizeHint().height(), w->width(), bar->sizeHint().height());
                bar->show();
                QCoreApplication::processEvents();
                // The bar starts at index 2, so tapping 1 starts a real switch. The icon and label
                // animations are both held at 90 ms so that they show the same moment.
                bar->handleItemTap(1);
                freeze(bar, QStringLiteral("qiro_bottom_nav_icon_switch"), 90);
                freeze(bar, QStringLiteral("qiro_bottom_nav_label_style"), 90);
            })));

        QVERIFY(QFile::exists(shootThemedWindow(
            QStringLiteral("nav_shortcut_menu_swap"), dark, width, navShot(640), {}, [freeze](QWidget *w) {
                auto *nav = new StubNavigationContext(w);
                auto *bar = new QiroBottomNavigation(
                    {*nav}, 0, [](int) {}, w);
                bar->setGeometry(0, w->height() - bar->sizeHint().height(), w->width(), bar->sizeHint().height());
                bar->show();
                QCoreApplication::processEvents();
                bar->showShortcutOverlay(1);
                // The wait runs the event loop in real time, so the menu for tab 1 gets to open
                // before the next call moves it to tab 3. Without it, the swap would begin from a
                // menu that had barely appeared.
                QTest::qWait(300);
                bar->showShortcutOverlay(3);
                // The search starts at the menu rather than the bar, and only after the second
                // call, which is what starts the swap.
                freeze(bar->shortcutMenu(), QStringLiteral("qiro_bottom_nav_menu_swap"), 190);
            })));

        QVERIFY(QFile::exists(
            shootThemedWindow(QStringLiteral("nav_sidebar_fade"), dark, width, navShot(640, 50), {}, [](QWidget *w) {
                auto *nav = new StubNavigationContext(w);
                auto *page = new AppFloatingSidebarPage(operationSidebarItems(QStringLiteral("/orders/list"), *nav),
                                                        QStringLiteral("عملیات"), w);
                page->setGeometry(w->rect());
                page->show();
                // The page exposes its animation directly, so no lookup by name is needed. Showing
                // the page comes first; the fade is then held at 120 ms.
                page->animation()->pause();
                page->animation()->setCurrentTime(120);
            })));

        QVERIFY(QFile::exists(shootComponent(
            QStringLiteral("nav_title_bar_switch"), dark, width, [freeze, dark](QWidget *root, QVBoxLayout *l) {
                l->setContentsMargins(0, 0, 0, 0);
                auto *wm = new FakeWindowManager(root);
                auto *bar = new DesktopTitleBar(*wm, QStringLiteral("Qiro Vendor"), QStringLiteral("شعبه ونک"),
                                                DesktopTitleBar::Platform::linuxDesktop, root);
                l->addWidget(bar);
                // The root is shown early so that the bar is visible and its first events are
                // handled before the theme changes.
                root->show();
                QCoreApplication::processEvents();
                // Halfway from the other theme to this one, the close button half lit.
                AppTheme::apply(root, dark ? AppTheme::light() : AppTheme::dark());
                // Runs the first change forward so that the other theme's colours become the
                // starting point. In a dark row, light is applied and advanced to kSurfaceMs, then
                // dark is applied and held at 100 ms, giving a mix of the two. Without this detour
                // the second apply would have no colour difference to animate.
                freeze(bar, QStringLiteral("desktop_title_bar_surface"), DesktopTitleBar::kSurfaceMs);
                AppTheme::apply(root, dark ? AppTheme::dark() : AppTheme::light());
                freeze(bar, QStringLiteral("desktop_title_bar_surface"), 100);
                bar->handleNativeWindowCall(QStringLiteral("onHoverChanged"),
                                            {{QStringLiteral("button"), QStringLiteral("close")}});
                // The hover motion is started by the call just above, so it can only be frozen
                // here, after the colours are already held.
                freeze(bar, QStringLiteral("desktop_title_bar_button_hover"), 50);
            })));

        QVERIFY(QFile::exists(
            shootThemedWindow(QStringLiteral("nav_speed_dial"), dark, width, navShot(640), {}, [](QWidget *w) {
                auto *fab = new SpeedDialFab(NavGlyph::add,
                                             {{NavGlyph::add, QStringLiteral("افزودن آیتم"), {}},
                                              {NavGlyph::layers, QStringLiteral("اتصال زیرمجموعه"), {}, true}},
                                             w);
                fab->move(w->width() - 16 - 64, w->height() - 16 - 64); // the end corner in this right-to-left window
                fab->show();
                // Opened after it is shown; the default settle time of navShot then lets the
                // opening motion play out before the image is taken.
                fab->open();
            })));
    }
};

// Supplies main() with an application object and runs the class. Because the Q_OBJECT class is
// defined in a .cpp file, its generated moc code has to be included below it, where the class
// definition is visible.
QTEST_MAIN(TestNavigationScreenshots)
#include "tst_navigation_screenshots.moc"
