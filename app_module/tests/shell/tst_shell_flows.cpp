#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QtTest>

#include <QCoroTask>

#include "harness/app_window_harness.h"

#include "core/realtime/realtime_service.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/modal_area.h"
#include "core/ui_presentation/modal_host.h"
#include "core/ui_presentation/router.h"
#include "core/ui_presentation/toast_service.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/forgot_password_page.h"
#include "features/auth/presentation/reset_password_page.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/splash_completed.h"
#include "features/lan/hub/lan_hub_server.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/settings/dev_tools/developer_tools.h"
#include "features/settings/module/settings_module.h"
#include "features/shell/domain/sidebar_navigation_item.h"
#include "features/shell/presentation/hub_pages.h"
#include "features/shell/presentation/hub_swipe_container.h"
#include "features/shell/presentation/protected_shell.h"
#include "features/shell/presentation/side_navigation.h"
#include "features/tutorial/module/tutorial_module.h"
#include "features/tutorial/state/tutorial_controller.h"
#include "main/root_view.h"
#include "shared/components/app_back_button.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/header/app_page_header.h"
#include "shared/components/header/qiro_header_config.h"
#include "shared/components/navigation/app_floating_sidebar.h"
#include "shared/components/navigation/qiro_bottom_navigation.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/required_context_guard.h"
#include "shared/widgets/app_button.h"

using namespace qiro::app;
using namespace std::chrono_literals;
using qiro::common::FakeClock;
using qiro::common::waitFor;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;

namespace {

// The real composition root and root view against the stand-in cloud, with
// the owner of the sample café signed in.
// The LAN hub the root chooses, the fake clock's own time and the platform's
// direction, as these tests were written for. Phones are shot 844 high, wider
// windows 800.
struct Harness : apptest::PageHarness {
    int closeRequests = 0;

    explicit Harness(int width, bool tutorials = false)
        : apptest::PageHarness(Options{.width = width,
                                       .lanHub = true,
                                       .clockAtNow = false,
                                       .rightToLeft = false,
                                       .adjust =
                                           [tutorials](CompositionRootOptions &r) {
                                               if (tutorials) r.tutorialsEnabled = [] { return true; };
                                           },
                                       .shots = {.prefix = QStringLiteral("shell"), .narrowHeight = 844}}) {
        // The exit question's "خروج" closes the window; count instead.
        QObject::connect(qApp, &QApplication::lastWindowClosed, view, [this] { ++closeRequests; });
    }
    ProtectedShell *shell() { return ProtectedShell::active(); }

    void signIn() {
        QVERIFY(QTest::qWaitFor([&] { return !root().authController().isLoading(); }, 5000));
        root().splashCompleted().markCompleted();
        signInWithCode();
        QVERIFY(QTest::qWaitFor([&] { return router().currentPath() == QStringLiteral("/dashboard"); }, 10000));
        QVERIFY(shell());
    }

    bool waitPath(const QString &path, int ms = 5000) {
        return QTest::qWaitFor([&] { return router().currentPath() == path; }, ms);
    }
    // Waits until no hub return or switch runs and the layers are at rest.
    bool settle() {
        return QTest::qWaitFor(
            [&] {
                ProtectedShell *s = shell();
                return s && !s->isTransitionRunning() && (s->nestedValue() == 0 || s->nestedValue() == 1) &&
                       (!s->hubs() || !s->hubs()->isSettling());
            },
            5000);
    }
};

using apptest::shootNamed;

SidebarRow *rowOf(ProtectedShell *shell, const QString &key) {
    return shell->sideNavigation() ? shell->sideNavigation()->row(key) : nullptr;
}

AppShortcutCard *tile(ProtectedShell *shell, const QString &objectName) {
    for (auto *card : shell->findChildren<AppShortcutCard *>(objectName)) {
        if (card->isVisible()) return card;
    }
    return nullptr;
}

} // namespace

class ShellFlowTest : public QObject {
    Q_OBJECT

private slots:
    // Every page of the side bar opens from it, in both wide widths.
    void sideBarReachesEveryPage_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("1280") << 1280;
        QTest::newRow("900") << 900;
    }
    void sideBarReachesEveryPage() {
        QFETCH(int, width);
        Harness h(width);
        h.signIn();
        ProtectedShell *shell = h.shell();
        QVERIFY(shell->isDesktopLayout());
        QVERIFY(shell->sideNavigation());
        QVERIFY(!shell->hubs());
        QVERIFY(!shell->bottomNavigation());
        QCOMPARE(shell->sideNavigation()->geometry().right(), width - 1); // the start side, right to left
        QVERIFY(rowOf(shell, QStringLiteral("dashboard"))->isActive());
        for (bool dark : {false, true})
            shootNamed(&h.window, QStringLiteral("sidebar_dashboard"), dark, width);

        for (const auto &group : SidebarNavigationItem::tree()) {
            if (!group.isGroup()) continue;
            if (!shell->sideNavigation()->expandedGroups().contains(group.key)) {
                QTest::mouseClick(rowOf(shell, group.key), Qt::LeftButton);
                QVERIFY(shell->sideNavigation()->expandedGroups().contains(group.key));
            }
            for (const auto &child : group.children) {
                SidebarRow *row = rowOf(shell, child.key);
                QVERIFY2(row, qPrintable(child.key));
                QVERIFY2(!row->isLocked(), qPrintable(child.key)); // the owner may see everything
                QTest::mouseClick(row, Qt::LeftButton);
                QVERIFY2(h.waitPath(*child.path), qPrintable(child.key));
                QVERIFY(rowOf(shell, child.key)->isActive());
                // The active group cannot be closed while its page shows.
                QTest::mouseClick(rowOf(shell, group.key), Qt::LeftButton);
                QVERIFY(shell->sideNavigation()->expandedGroups().contains(group.key));
            }
            shootNamed(&h.window, QStringLiteral("sidebar_") + group.key, false, width);
        }
        shootNamed(&h.window, QStringLiteral("sidebar_account"), true, width);

        // Closing or opening a group leaves the list where the user scrolled it;
        // only a new page brings its entry into view.
        auto *list = shell->sideNavigation()->findChild<QScrollArea *>();
        QVERIFY(list && list->verticalScrollBar()->maximum() > 0);
        list->verticalScrollBar()->setValue(0);
        for (bool closing : {true, false}) {
            QTest::mouseClick(rowOf(shell, QStringLiteral("catalog")), Qt::LeftButton);
            QCOMPARE(shell->sideNavigation()->expandedGroups().contains(QStringLiteral("catalog")), !closing);
            QTest::qWait(500);
            QCOMPARE(list->verticalScrollBar()->value(), 0);
        }

        // Back steps follow the history; hub entries are skipped on wide windows.
        h.router().go(QStringLiteral("/dashboard"));
        h.router().go(QStringLiteral("/foods"));
        h.router().go(QStringLiteral("/orders")); // shows the orders list
        QCOMPARE(h.router().currentPath(), std::optional<QString>("/orders/list"));
        h.router().go(QStringLiteral("/printers"));
        QVERIFY(h.view->handleBack());
        QVERIFY(h.waitPath(QStringLiteral("/orders/list")));
        QVERIFY(h.view->handleBack());
        QVERIFY(h.waitPath(QStringLiteral("/foods")));
        QVERIFY(h.view->handleBack());
        QVERIFY(h.waitPath(QStringLiteral("/dashboard")));

        // The profile card, then sign-out from the side bar.
        QTest::mouseClick(shell->sideNavigation()->userCard(), Qt::LeftButton);
        QVERIFY(h.waitPath(QStringLiteral("/profile")));
        QTest::mouseClick(shell->sideNavigation()->signoutButton(), Qt::LeftButton);
        QVERIFY(h.waitPath(QStringLiteral("/signin")));
        QVERIFY(!h.root().authController().session());
    }

    // Narrow window: hubs with the bottom bar, pages sliding over them.
    void hubsAndBottomBar() {
        Harness h(390);
        h.signIn();
        ProtectedShell *shell = h.shell();
        QVERIFY(!shell->isDesktopLayout());
        QVERIFY(!shell->sideNavigation());
        QVERIFY(shell->hubs());
        QVERIFY(shell->bottomNavigation());
        QCOMPARE(shell->hubs()->currentPage(), 2);
        QVERIFY(!shell->pageLayer()->isVisible());
        shootNamed(&h.window, QStringLiteral("hub_dashboard"), false, 390);

        // A tab moves the pager; the route follows once it settles.
        shell->bottomNavigation()->handleItemTap(1);
        QVERIFY(h.waitPath(QStringLiteral("/catalog")));
        QVERIFY(h.settle());
        QCOMPARE(shell->currentIndex(), 1);
        QCOMPARE(shell->hubs()->currentPage(), 1);
        for (bool dark : {false, true})
            shootNamed(&h.window, QStringLiteral("hub_catalog"), dark, 390);
        // Wider than a phone (still below the side navigation's width) the grid keeps a
        // phone's size: its tiles do not grow far beyond their icon and title.
        h.window.resize(850, 800);
        QVERIFY(QTest::qWaitFor(
            [&] {
                AppShortcutCard *t = tile(shell, QStringLiteral("catalogTile:/foods"));
                return t && t->width() <= 250 && qAbs(t->width() / 1.22 - t->height()) < 3;
            },
            3000));
        shootNamed(&h.window, QStringLiteral("hub_catalog_850"), false, 850);
        h.window.resize(390, 800);

        // A tile opens its page over the hub; back slides it out onto the hub.
        AppShortcutCard *foods = tile(shell, QStringLiteral("catalogTile:/foods"));
        QVERIFY(foods);
        QTest::mouseClick(foods, Qt::LeftButton);
        QVERIFY(h.waitPath(QStringLiteral("/foods")));
        QVERIFY(QTest::qWaitFor([&] { return shell->nestedValue() == 1; }, 5000));
        QVERIFY(QTest::qWaitFor(
            [&] { return h.root().headerCoordinator().currentRoutePath() == QStringLiteral("/foods"); }, 2000));
        for (bool dark : {false, true})
            shootNamed(&h.window, QStringLiteral("page_over_hub"), dark, 390);
        QVERIFY(shell->pageLayer()->isVisible());
        QCOMPARE(shell->pageLayer()->geometry().left(), 0);
        QCOMPARE(shell->currentIndex(), 1);
        // The page's own back control asks the shell: it slides back onto the hub.
        auto *bar = shell->currentPage()->findChild<AppPageHeaderTopBar *>();
        QVERIFY(bar && bar->backButton() && bar->backButton()->isVisible());
        QTest::mouseClick(bar->backButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return shell->isPoppingToHub(); }, 2000));
        QCOMPARE(shell->lastTransitionMs(), ProtectedShell::kPopToHubMs);
        QVERIFY(h.waitPath(QStringLiteral("/catalog")));
        QVERIFY(h.settle());
        QVERIFY(!shell->pageLayer()->isVisible());

        // From a page, another hub's tab switches hubs; its own tab returns.
        h.router().go(QStringLiteral("/menus"));
        QVERIFY(QTest::qWaitFor([&] { return shell->nestedValue() == 1; }, 5000));
        shell->bottomNavigation()->handleItemTap(3);
        QVERIFY(shell->isSwitchingHub());
        QCOMPARE(shell->lastTransitionMs(), ProtectedShell::kSwitchMs);
        QVERIFY(h.waitPath(QStringLiteral("/locations")));
        QVERIFY(h.settle());
        QCOMPARE(shell->hubs()->currentPage(), 3);
        for (bool dark : {false, true})
            shootNamed(&h.window, QStringLiteral("hub_locations"), dark, 390);
        // Two quick taps on different hubs end on the second.
        h.router().go(QStringLiteral("/tables"));
        QVERIFY(QTest::qWaitFor([&] { return shell->nestedValue() == 1; }, 5000));
        shell->bottomNavigation()->handleItemTap(1);
        shell->bottomNavigation()->handleItemTap(2);
        QVERIFY(h.waitPath(QStringLiteral("/dashboard")));
        QVERIFY(h.settle());
        QCOMPARE(shell->currentIndex(), 2);
        QCOMPARE(shell->hubs()->currentPage(), 2);
        // Delivery, opened from the dashboard, lights the operations tab it lives under.
        h.router().go(QStringLiteral("/delivery-management"));
        QVERIFY(QTest::qWaitFor([&] { return shell->nestedValue() == 1; }, 5000));
        QCOMPARE(shell->currentIndex(), 0);
        QCOMPARE(shell->bottomNavigation()->selectedIndex(), 0);
        h.router().go(QStringLiteral("/dashboard"));
        QVERIFY(h.waitPath(QStringLiteral("/dashboard")));
        QVERIFY(h.settle());
        QCOMPARE(shell->currentIndex(), 2);

        // The operations hub waits for the venue and branch, then shows its tiles.
        shell->bottomNavigation()->handleItemTap(0);
        QVERIFY(h.waitPath(QStringLiteral("/orders")));
        QVERIFY(h.settle());
        auto *guard = shell->hubs()->page(0)->findChild<RequiredContextGuard *>();
        if (!guard) guard = qobject_cast<RequiredContextGuard *>(shell->hubs()->page(0));
        QVERIFY(guard);
        QVERIFY(QTest::qWaitFor([&] { return guard->showing() == RequiredContextGuard::Showing::child; }, 5000));
        for (bool dark : {false, true})
            shootNamed(&h.window, QStringLiteral("hub_operations"), dark, 390);
        QTest::mouseClick(tile(shell, QStringLiteral("operationsTile:/printers")), Qt::LeftButton);
        QVERIFY(h.waitPath(QStringLiteral("/printers")));
        QVERIFY(h.view->handleBack());
        QVERIFY2(h.waitPath(QStringLiteral("/orders")),
                 qPrintable(h.router().location() + " " + shell->history().entries().join(",")));
        QVERIFY(h.settle());

        // A swipe to the right (right to left text) moves to the catalog hub.
        HubSwipeContainer *pager = shell->hubs();
        pager->onDragStart(50);
        pager->onDragUpdate(250);
        pager->onDragEnd(0);
        QVERIFY(h.waitPath(QStringLiteral("/catalog")));
        QCOMPARE(shell->currentIndex(), 1);

        // Back on a hub leads to the dashboard; there it asks before leaving.
        QVERIFY(h.view->handleBack());
        QVERIFY(h.waitPath(QStringLiteral("/dashboard")));
        QVERIFY(h.settle());
        QVERIFY(h.view->handleBack());
        QVERIFY(QTest::qWaitFor([&] { return shell->exitPromptOpen(); }, 2000));
        QTest::qWait(400); // the sheet slides in
        shootNamed(&h.window, QStringLiteral("exit_question"), false, 390);
        // A second back closes the question, which counts as staying.
        QVERIFY(h.view->handleBack());
        QVERIFY(QTest::qWaitFor([&] { return !shell->exitPromptOpen(); }, 5000));
        QCOMPARE(h.closeRequests, 0);
        QCOMPARE(h.router().currentPath(), std::optional<QString>("/dashboard"));
    }

    // Each hub starts its intro when the user arrives on it: by its tab from
    // another hub, by its tab from a page, or by its route.
    void hubIntroStartsOnArrival_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("tutorial");
        QTest::newRow("catalog by its tab") << QString() << 1 << QString() << "catalog_hub_intro";
        QTest::newRow("locations by its tab") << QString() << 3 << QString() << "locations_hub_intro";
        QTest::newRow("operations by its tab") << QString() << 0 << QString() << "operations_hub_intro";
        QTest::newRow("locations from a page") << "/menus" << 3 << QString() << "locations_hub_intro";
        QTest::newRow("catalog by its route") << QString() << -1 << "/catalog"
                                              << "catalog_hub_intro";
    }
    void hubIntroStartsOnArrival() {
        QFETCH(QString, from);
        QFETCH(int, tab);
        QFETCH(QString, route);
        QFETCH(QString, tutorial);
        Harness h(390, true);
        h.signIn();
        tutorial::TutorialController &controller = h.root().tutorialModule().controller();
        const auto ticking = [&](const std::function<bool()> &done) {
            return QTest::qWaitFor(
                [&] {
                    h.clock.advance(50ms);
                    return done();
                },
                15000);
        };
        // The dashboard's own intro comes first; skip it.
        QVERIFY(ticking([&] { return controller.isActive(); }));
        QCOMPARE(controller.current().tutorialId, std::optional<QString>(QStringLiteral("dashboard_intro")));
        QCoro::waitFor(controller.skip());
        ProtectedShell *shell = h.shell();
        if (!from.isEmpty()) {
            h.router().go(from);
            QVERIFY(QTest::qWaitFor([&] { return shell->nestedValue() == 1; }, 5000));
        }
        if (tab >= 0)
            shell->bottomNavigation()->handleItemTap(tab);
        else
            h.router().go(route);
        QVERIFY2(ticking([&] { return controller.isActive() && controller.current().tutorialId == tutorial; }),
                 qPrintable(controller.current().tutorialId.value_or(QStringLiteral("none"))));
    }

    // Below 900 the header's settings button leads to the profile, the team,
    // sign-out and the sync state; the operations hub lists the orders the
    // orders list shows, and its sidebar opens from the list's menu.
    void narrowWindowReachesAccountTeamAndOrders() {
        Harness h(390);
        // Today's orders are the stand-in's samples of today.
        h.clock.setNow(QDateTime::currentDateTime());
        h.signIn();
        ProtectedShell *shell = h.shell();
        shell->bottomNavigation()->handleItemTap(0);
        QVERIFY(h.waitPath(QStringLiteral("/orders")));
        QVERIFY(h.settle());
        auto recentCards = [&] {
            QWidget *view = shell->hubs()->page(0)->findChild<QWidget *>(QStringLiteral("operationsRecentOrdersView"));
            return view ? view->findChildren<QWidget *>(QStringLiteral("order_card")).size() : -1;
        };
        QVERIFY2(QTest::qWaitFor([&] { return recentCards() > 0; }, 10000), qPrintable(QString::number(recentCards())));
        QVERIFY(!shell->hubs()->page(0)->findChild<QWidget *>(QStringLiteral("operationsRecentOrders")));
        for (bool dark : {false, true})
            shootNamed(&h.window, QStringLiteral("hub_operations_orders"), dark, 390);
        const int onHub = recentCards();

        // The list of today's orders holds at least as many.
        QTest::mouseClick(shell->hubs()->page(0)->findChild<QWidget *>(QStringLiteral("operationsViewAll")),
                          Qt::LeftButton);
        QVERIFY(h.waitPath(QStringLiteral("/orders/list")));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return shell->currentPage() &&
                       shell->currentPage()->findChildren<QWidget *>(QStringLiteral("order_card")).size() >= onHub;
            },
            10000));
        // Its menu opens the operations section's sidebar, the list marked.
        auto *bar = shell->currentPage()->findChild<AppPageHeaderTopBar *>(QStringLiteral("orders_page_header"));
        QVERIFY(bar && bar->menuButton() && bar->menuButton()->isVisible());
        QTest::mouseClick(bar->menuButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([] { return isAppFloatingSidebarOpen(); }, 3000));
        auto *sidebar = h.window.findChild<AppFloatingSidebarPage *>();
        QVERIFY(sidebar);
        QTest::qWait(AppFloatingSidebarPage::kDurationMs + 60);
        for (bool dark : {false, true})
            shootNamed(&h.window, QStringLiteral("operations_sidebar"), dark, 390);
        closeAppFloatingSidebar();
        QVERIFY(QTest::qWaitFor([] { return !isAppFloatingSidebarOpen(); }, 3000));

        // The settings button of the header: profile, team, sign-out and sync.
        QVERIFY(bar->settingsButton() && bar->settingsButton()->isVisible());
        QTest::mouseClick(bar->settingsButton(), Qt::LeftButton);
        QVERIFY(h.waitPath(QStringLiteral("/settings")));
        // The page lays itself out again as it takes its width: the body shown.
        QWidget *page = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                page = apptest::findShown(h.window, QStringLiteral("settingsBody"));
                return page && apptest::findShown(*page, QStringLiteral("settingsSyncStatus"));
            },
            5000));
        QStringList texts;
        for (QLabel *l : page->findChildren<QLabel *>())
            texts << l->text();
        for (const QString &wanted : {QStringLiteral("کارمندان"), QStringLiteral("خروج از حساب")})
            QVERIFY2(texts.contains(wanted), qPrintable(texts.join(" | ")));
        for (bool dark : {false, true})
            shootNamed(&h.window, QStringLiteral("settings_narrow"), dark, 390);
        // Wide, the side bar carries the sync state and the settings page does not.
        h.window.resize(1280, 800);
        QVERIFY(QTest::qWaitFor(
            [&] {
                QWidget *body = apptest::findShown(h.window, QStringLiteral("settingsBody"));
                return body && !apptest::findShown(*body, QStringLiteral("settingsSyncStatus"));
            },
            5000));
    }

    // Each page of the locations and operations sections opens its section's
    // floating sidebar from its header's menu on a narrow window, and its
    // entries lead to the other pages; wide, the menu is gone.
    void sectionPagesOpenTheirSidebar_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("leadsTo");
        const QString locations = QStringLiteral("مدیریت شعب، QR و نمایشگرها");
        const QString operations = QStringLiteral("عملیات");
        QTest::newRow("venues") << "/venues" << locations << QStringLiteral("شعبه‌ها") << "/branches";
        QTest::newRow("branches") << "/branches" << locations << QStringLiteral("مجموعه‌ها") << "/venues";
        QTest::newRow("tables") << "/tables" << locations << QStringLiteral("مدیریت کدهای QR") << "/qr-codes";
        QTest::newRow("qr codes") << "/qr-codes" << locations << QStringLiteral("نمایشگرهای دیجیتال") << "/displays";
        QTest::newRow("printers") << "/printers" << operations << QStringLiteral("سفارش‌ها") << "/orders/list";
        QTest::newRow("inventory") << "/inventory" << operations << QStringLiteral("سرویس چاپ") << "/printers";
        QTest::newRow("delivery") << "/delivery-management" << operations << QStringLiteral("سرویس چاپ") << "/printers";
    }
    void sectionPagesOpenTheirSidebar() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QFETCH(QString, entry);
        QFETCH(QString, leadsTo);
        Harness h(390);
        h.signIn();
        h.router().go(path);
        QVERIFY(h.waitPath(path));
        QVERIFY(h.settle());
        const auto shownMenu = [&]() -> QWidget * {
            QWidget *page = h.shell() ? h.shell()->currentPage() : nullptr;
            if (!page) return nullptr;
            for (const char *name : {"floating_sidebar_button", "app_page_header_menu"})
                for (QWidget *w : page->findChildren<QWidget *>(QString::fromLatin1(name)))
                    if (w->isVisible()) return w;
            return nullptr;
        };
        QWidget *menu = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (menu = shownMenu()) != nullptr; }, 10000));
        const QString shot = QString(path).remove(0, 1).replace(QLatin1Char('/'), QLatin1Char('_'));
        for (bool dark : {false, true})
            shootNamed(&h.window, shot + QStringLiteral("_header"), dark, 390);
        AppTheme::apply(&h.window, AppTheme::light());
        h.window.resize(390, 844);
        // A page may have drawn its header again meanwhile.
        QVERIFY(QTest::qWaitFor([&] { return (menu = shownMenu()) != nullptr; }, 3000));
        QTest::mouseClick(menu, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([] { return isAppFloatingSidebarOpen(); }, 3000));
        auto *sidebar = h.window.findChild<AppFloatingSidebarPage *>();
        QVERIFY(sidebar);
        auto *heading = sidebar->findChild<QLabel *>(QStringLiteral("app_floating_sidebar_title"));
        QVERIFY(heading);
        QCOMPARE(heading->text(), title);
        QTest::qWait(AppFloatingSidebarPage::kDurationMs + 60);
        QWidget *target = nullptr;
        for (QWidget *e : sidebar->entries())
            if (e->accessibleName() == entry) target = e;
        QVERIFY2(target, qPrintable(entry));
        QTest::mouseClick(target, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([] { return !isAppFloatingSidebarOpen(); }, 3000));
        QVERIFY(h.waitPath(leadsTo, 10000));
        // Wide, the shell's side navigation lists the section: no menu.
        h.router().go(path);
        QVERIFY(h.waitPath(path));
        QVERIFY(h.settle());
        for (bool dark : {false, true})
            shootNamed(&h.window, shot + QStringLiteral("_header"), dark, 1280);
        QVERIFY(QTest::qWaitFor([&] { return !shownMenu(); }, 3000));
    }

    // A page's speed dial shows in the shell's corner, except on settings pages.
    void speedDialSlot() {
        Harness h(1280);
        h.signIn();
        ProtectedShell *shell = h.shell();
        SpeedDialOptionsNotifier &dial = h.root().speedDialOptions();
        const auto token = SpeedDialOptionsNotifier::newToken();
        dial.registerConfig(token, SpeedDialConfig{{SpeedDialOption{NavGlyph::add, QStringLiteral("غذای جدید"), {}}},
                                                   NavGlyph::add,
                                                   std::nullopt});
        QVariantAnimation *slide = shell->speedDialSlide();
        QVERIFY(QTest::qWaitFor([&] { return shell->speedDial()->isVisible(); }, 2000));
        // It slides in from past the right edge.
        QCOMPARE(slide->duration(), 320);
        QCOMPARE(slide->easingCurve().type(), QEasingCurve::OutBack);
        QCOMPARE(slide->startValue().toReal(), qreal(ProtectedShell::kSpeedDialHiddenOffset));
        QVERIFY(QTest::qWaitFor([&] { return slide->state() == QAbstractAnimation::Stopped; }, 3000));
        const QRect r = shell->speedDial()->geometry();
        const QRect page = shell->pageLayer()->geometry();
        QCOMPARE(page.right() + 1 - r.right() - 1, 24);
        QCOMPARE(page.bottom() + 1 - r.bottom() - 1, 24);
        QCOMPARE(shell->computeBottomClearanceAboveSafeArea(true), 64.0 + 36);
        // The assistant's button stands just before the dial, on the same line.
        if (QWidget *assistant = shell->assistantButton(); assistant && assistant->isVisible()) {
            const QRect a = assistant->geometry();
            QCOMPARE(page.right() + 1 - a.right() - 1, 100);
            QCOMPARE(a.bottom(), r.bottom());
        }
        shootNamed(&h.window, QStringLiteral("speed_dial"), false, 1280);
        // On a settings page it slides out past the edge and takes no clicks on the way.
        h.router().go(QStringLiteral("/settings/sessions"));
        QCOMPARE(slide->state(), QAbstractAnimation::Running);
        QCOMPARE(slide->duration(), 300);
        QCOMPARE(slide->easingCurve().type(), QEasingCurve::InOutCubic);
        QVERIFY(shell->speedDial()->testAttribute(Qt::WA_TransparentForMouseEvents));
        slide->pause();
        slide->setCurrentTime(150);
        QVERIFY(shell->speedDialOffset() < 24 && shell->speedDialOffset() > ProtectedShell::kSpeedDialHiddenOffset);
        for (bool dark : {false, true})
            shootNamed(&h.window, QStringLiteral("speed_dial_sliding"), dark, 1280);
        slide->resume();
        QVERIFY(QTest::qWaitFor([&] { return !shell->speedDial()->isVisible(); }, 3000));
        QCOMPARE(shell->speedDialOffset(), qreal(ProtectedShell::kSpeedDialHiddenOffset));
        // Back on a hub the page's registration is dropped.
        h.router().go(QStringLiteral("/dashboard"));
        QVERIFY(QTest::qWaitFor([&] { return !dial.hasConfig(); }, 2000));
    }

    // The assistant's button eases aside for a speed dial and back into the corner.
    void assistantEasesBesideTheSpeedDial_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("beside");
        QTest::addColumn<int>("corner");
        QTest::newRow("wide") << 1280 << 100 << 24;
        QTest::newRow("narrow") << 390 << 92 << 16;
    }
    void assistantEasesBesideTheSpeedDial() {
        QFETCH(int, width);
        QFETCH(int, beside);
        QFETCH(int, corner);
        Harness h(width);
        h.signIn();
        ProtectedShell *shell = h.shell();
        QVERIFY(h.settle());
        QWidget *assistant = shell->assistantButton();
        QVERIFY(assistant && assistant->isVisible());
        // Wide, the page ends at the side bar (start side); narrow, at the window's edge.
        const auto fromEdge = [&] {
            const QRect page = width >= 900 ? shell->pageLayer()->geometry() : shell->rect();
            return page.right() - assistant->geometry().right();
        };
        QCOMPARE(fromEdge(), corner);
        QVariantAnimation *slide = shell->assistantSlide();
        const auto token = SpeedDialOptionsNotifier::newToken();
        h.root().speedDialOptions().registerConfig(
            token, SpeedDialConfig{
                       {SpeedDialOption{NavGlyph::add, QStringLiteral("غذای جدید"), {}}}, NavGlyph::add, std::nullopt});
        QTRY_COMPARE(slide->endValue().toReal(), qreal(beside));
        QCOMPARE(slide->startValue().toReal(), qreal(corner));
        QCOMPARE(slide->duration(), 320);
        QCOMPARE(slide->easingCurve().type(), QEasingCurve::OutBack);
        // Early on it stands between the corner and the dial (later the curve overshoots).
        slide->pause();
        slide->setCurrentTime(40);
        QVERIFY(fromEdge() > corner && fromEdge() < beside);
        slide->resume();
        QTRY_COMPARE(slide->state(), QAbstractAnimation::Stopped);
        QCOMPARE(fromEdge(), beside);
        // The dial goes on a settings page: back to the corner, without the overshoot.
        h.router().go(QStringLiteral("/settings/sessions"));
        QTRY_COMPARE(slide->endValue().toReal(), qreal(corner));
        QCOMPARE(slide->startValue().toReal(), qreal(beside));
        QCOMPARE(slide->duration(), 300);
        QCOMPARE(slide->easingCurve().type(), QEasingCurve::InOutCubic);
        QTRY_COMPARE(slide->state(), QAbstractAnimation::Stopped);
        QCOMPARE(fromEdge(), corner);
        // The floating buttons put aside: it slides out past the edge, taking no clicks, then hides.
        FabVisibilityNotifier &fab = h.root().fabVisibility();
        fab.set(false);
        QTRY_COMPARE(slide->endValue().toReal(), qreal(ProtectedShell::kAssistantHiddenOffset));
        QCOMPARE(slide->duration(), 300);
        QVERIFY(assistant->isVisible());
        QVERIFY(assistant->testAttribute(Qt::WA_TransparentForMouseEvents));
        // On its way out it is cut off at the page's edge.
        slide->pause();
        slide->setCurrentTime(120);
        QVERIFY(!assistant->mask().isEmpty());
        shootNamed(&h.window, QStringLiteral("assistant_leaving"), false, width);
        slide->resume();
        QTRY_VERIFY(!assistant->isVisible());
        QCOMPARE(slide->state(), QAbstractAnimation::Stopped);
        fab.set(true);
        QTRY_COMPARE(slide->endValue().toReal(), qreal(corner));
        QCOMPARE(slide->startValue().toReal(), qreal(ProtectedShell::kAssistantHiddenOffset));
        QVERIFY(assistant->isVisible());
        QVERIFY(!assistant->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTRY_COMPARE(slide->state(), QAbstractAnimation::Stopped);
        QCOMPARE(fromEdge(), corner);
    }

    // System back outside the signed-in frame: the auth pages lead to sign-in
    // (also a reset page reached from the forgot page), the sign-in page
    // leaves the step to the system.
    void systemBackWithoutShell_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("viaForgotPage");
        QTest::addColumn<QString>("landsOn"); // empty: left to the system
        QTest::newRow("code page") << "/otp-verify?phone_number=09120000000" << false << "/signin";
        QTest::newRow("forgot page") << "/forgot-password" << false << "/signin";
        QTest::newRow("reset page by URL") << "/reset-password" << false << "/signin";
        QTest::newRow("reset page from forgot") << "/forgot-password" << true << "/signin";
        QTest::newRow("sign-in page") << "/signin" << false << QString();
    }
    void systemBackWithoutShell() {
        QFETCH(QString, path);
        QFETCH(bool, viaForgotPage);
        QFETCH(QString, landsOn);
        Harness h(1280);
        QVERIFY(QTest::qWaitFor([&] { return !h.root().authController().isLoading(); }, 5000));
        h.root().splashCompleted().markCompleted();
        h.router().go(path);
        if (viaForgotPage) {
            auto *forgot = qobject_cast<ForgotPasswordPage *>(h.router().topRoute()->widget());
            QVERIFY(forgot);
            QTest::mouseClick(forgot->haveCodeButton(), Qt::LeftButton);
            auto *reset = qobject_cast<ResetPasswordPage *>(h.router().topRoute()->widget());
            QVERIFY(reset);
            QCOMPARE(reset->source(), ResetPasswordEntrySource::existingCode);
        }
        const auto before = h.router().currentPath();
        QCOMPARE(h.view->handleBack(), !landsOn.isEmpty());
        QCOMPARE(h.router().currentPath(), landsOn.isEmpty() ? before : std::optional<QString>(landsOn));
    }

    // The session's end stops the station's hub and the realtime socket
    // before it leaves, and leaves once however often it is asked.
    void shutdownStopsTheHubAndTheRealtime() {
        Harness h(1280);
        h.signIn();
        lan::LanHubServer &hub = h.root().lanHub().server();
        RealtimeService &realtime = h.root().realtimeService();
        QTRY_VERIFY_WITH_TIMEOUT(hub.isRunning(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(realtime.isConnected(), 10000);
        int exits = 0;
        bool hubRanAtExit = true, connectedAtExit = true;
        h.view->setExitFunction([&](int) {
            ++exits;
            hubRanAtExit = hub.isRunning();
            connectedAtExit = realtime.isConnected();
        });
        waitFor(h.view->handleBeforeDesktopUpdateExit());
        waitFor(h.view->handleBeforeDesktopUpdateExit());
        QCOMPARE(exits, 1);
        QVERIFY(!hubRanAtExit);
        QVERIFY(!connectedAtExit);
    }

    // The undo bar stands at the bottom start corner, above the shell's
    // clearance (the bottom bar on a narrow window), 16 or 24 from the sides
    // and beside the desktop side bar; messages stand 12 below the top. Both
    // the app's own toasts and the host's follow the one rule.
    void toastKeepsBottomClearance_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("startGap"); // the side bar's edge (the left one here, left to right)
        QTest::addColumn<int>("endGap");
        QTest::newRow("narrow") << 390 << 16 << 16;
        QTest::newRow("wide, beside the side bar") << 1280 << 24 + 280 << 24;
    }
    void toastKeepsBottomClearance() {
        QFETCH(int, width);
        QFETCH(int, startGap);
        QFETCH(int, endGap);
        Harness h(width);
        h.signIn();
        ProtectedShell *shell = h.shell();
        QVERIFY(h.settle());
        const bool wide = width >= ProtectedShell::kWide;
        QCOMPARE(shell->isDesktopLayout(), wide);
        const double clearance = ProtectedShell::bottomToastClearance(wide, 0);
        QCOMPARE(clearance, shell->computeBottomClearanceAboveSafeArea(wide));
        const int areaTop = modalAreaOf(&h.window).top();

        QiroToastItem *undo = QiroToast::showUndo(h.view, QStringLiteral("غذا حذف شد"), {}, {}, {});
        QiroToast::showMinimal(QStringLiteral("پیش‌نویس ذخیره شد"), h.view);
        QVERIFY(undo);
        QiroToastItem *minimal = nullptr;
        for (QiroToastItem *t : QiroToast::visibleToasts(&h.window))
            if (t->kind() == ToastKind::minimal) minimal = t;
        QVERIFY(minimal);
        // Once the bar has slid in.
        QTRY_COMPARE(h.window.height() - undo->geometry().bottom() - 1, int(std::ceil(clearance)));
        QCOMPARE(undo->geometry().left(), startGap);
        QVERIFY2(h.window.width() - undo->geometry().right() - 1 >= endGap,
                 qPrintable(QString::number(h.window.width() - undo->geometry().right() - 1)));
        QCOMPARE(minimal->geometry().top(), areaTop + 12);
        if (!wide) {
            QVERIFY(shell->bottomNavigation() && shell->bottomNavigation()->isVisible());
            const int barTop = shell->bottomNavigation()->mapTo(&h.window, QPoint(0, 0)).y();
            QVERIFY2(
                undo->geometry().bottom() < barTop,
                qPrintable(
                    QStringLiteral("toast ends at %1, bar starts at %2").arg(undo->geometry().bottom()).arg(barTop)));
        }
        for (bool dark : {false, true})
            shootNamed(&h.window, QStringLiteral("toast_clearance"), dark, width);

        // The host's own toasts (the service a root without the app's toasts uses).
        h.root().toastService().showUndo(h.view, QStringLiteral("غذا حذف شد"), {});
        h.root().toastService().showMinimal(h.view, QStringLiteral("پیش‌نویس ذخیره شد"));
        QList<ToastHandle *> toasts = h.root().modalHost()->toasts();
        QCOMPARE(toasts.size(), 2);
        const QRect corner = toasts.at(0)->view()->geometry(), top = toasts.at(1)->view()->geometry();
        QCOMPARE(h.window.height() - corner.bottom() - 1, int(std::ceil(clearance)));
        QCOMPARE(corner.left(), startGap);
        QCOMPARE(top.top(), areaTop + 12);
        QCOMPARE(top.center().x(), QRect(0, 0, h.window.width(), 1).center().x());
    }

    // A ready update docks its bar under the narrow window's bottom bar: the
    // floating buttons and the toasts move up by its height, off both bars.
    void updateBarLiftsTheFloatingButtons() {
        Harness h(390);
        h.signIn();
        ProtectedShell *shell = h.shell();
        QVERIFY(h.settle());
        const double before = ProtectedShell::bottomToastClearance(false, 0);
        h.root().settingsModule().developerTools().setMockReadyToInstallUpdate();
        QWidget *dock = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                dock = h.window.findChild<QWidget *>(QStringLiteral("telegram_update_cta_mobile"));
                return dock && dock->isVisible() && dock->height() > 0;
            },
            5000));
        QTRY_COMPARE(ProtectedShell::bottomToastClearance(false, 0), before + dock->height());
        QWidget *assistant = shell->assistantButton();
        QVERIFY(assistant && assistant->isVisible());
        // The buttons ease up to their new place rather than jump.
        QVariantAnimation *lift = shell->floatingLift();
        QTRY_COMPARE(lift->endValue().toReal(), qreal(92 + dock->height() + 12));
        QCOMPARE(lift->startValue().toReal(), qreal(92 + 12));
        QCOMPARE(lift->duration(), 300);
        QCOMPARE(lift->easingCurve().type(), QEasingCurve::InOutCubic);
        QTRY_COMPARE(shell->shownFloatingBottom(), 92 + dock->height() + 12);
        const int barTop = shell->bottomNavigation()->mapTo(&h.window, QPoint(0, 0)).y();
        QTRY_VERIFY(assistant->mapTo(&h.window, QPoint(0, assistant->height())).y() <= barTop);
        shootNamed(&h.window, QStringLiteral("update_dock"), false, 390);
    }

    // Growing past 900 swaps the hubs for the side bar and leaves the hub page.
    void layoutFollowsTheWidth() {
        Harness h(390);
        h.signIn();
        ProtectedShell *shell = h.shell();
        h.router().go(QStringLiteral("/catalog"));
        QVERIFY(h.settle());
        h.window.resize(1280, 800);
        QVERIFY(QTest::qWaitFor([&] { return shell->sideNavigation() != nullptr; }, 5000));
        QVERIFY(h.waitPath(QStringLiteral("/dashboard")));
        QVERIFY(!shell->hubs());
        QVERIFY(ProtectedShell::hasDesktopSidebar(shell->currentPage()));
        // A toast keeps above the assistant's button (52 high) as well as the corner.
        QCOMPARE(ProtectedShell::bottomToastClearance(true, 0), 52.0 + 24 + 12);
        h.router().go(QStringLiteral("/settings"));
        QVERIFY(rowOf(shell, QStringLiteral("settings"))->isActive());
        h.window.resize(390, 844);
        QVERIFY(QTest::qWaitFor([&] { return shell->hubs() != nullptr; }, 5000));
        QCOMPARE(ProtectedShell::bottomToastClearance(false, 0), 92.0 + 12 + 52 + 12);
        // Settings opened from the dashboard highlight it; back returns there.
        QCOMPARE(shell->currentIndex(), 2);
        QVERIFY(h.view->handleBack());
        QVERIFY(h.waitPath(QStringLiteral("/dashboard")));
    }
};

QTEST_MAIN(ShellFlowTest)
#include "tst_shell_flows.moc"
