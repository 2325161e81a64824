/*
 * Registers the signed-in shell in the route table: a few pages outside it, then one route that
 * holds the pages of the ordered table. For a path in the table a feature's page comes first and a
 * placeholder second, while the three hubs are built here whatever a feature gave. Most builders
 * run long after installation, so they hold the options and the hooks by value or shared pointer
 * and the app by reference; the app must outlive the routes. The services are gathered anew
 * whenever a page is built, so hooks filled in later still count.
 */
#include "features/shell/module/shell_module.h"

#include <QUrl>
#include <QVBoxLayout>

#include "common/async/spawn.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/auth_controller.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/shell/presentation/hub_pages.h"
#include "features/shell/presentation/placeholder_pages.h"
#include "features/shell/presentation/protected_shell.h"
#include "features/shell/presentation/shell_services.h"

namespace qiro::app {

namespace {

// Both pointers refer to string literals, which live as long as the program, so builders may keep
// them. The path is read as Latin-1 and must stay plain ASCII; the title is read as UTF-8.
struct Placeholder {
    const char *path;
    const char *title;
};

// The shell's pages, in the table's order (the first pattern that matches
// wins: "/venues/new" before "/venues/:id"). A page no feature gives yet
// shows as a placeholder with its title.
const Placeholder kShellPages[] = {
    {"/dashboard", "داشبورد"},
    {"/locations", "مکان‌ها"},
    {"/catalog", "منو"},
    {"/orders", "عملیات"},
    {"/orders/list", "سفارش‌ها"},
    {"/delivery-management", "مدیریت ارسال"},
    {"/venues", "مجموعه‌ها"},
    {"/venues/new", "مجموعه جدید"},
    {"/venues/:id", "مجموعه"},
    {"/venues/:id/appearance", "ظاهر مجموعه"},
    {"/qr-codes", "کدهای QR"},
    {"/qr-codes/new", "کد QR جدید"},
    {"/qr-codes/:id", "جزئیات کد QR"},
    {"/qr-codes/:id/design", "طراحی QR"},
    {"/tables", "میزها"},
    {"/table-groups", "میزها"},
    {"/branches", "شعبه‌ها"},
    {"/branches/new/:venueId", "شعبه جدید"},
    {"/branches/:venueId/:branchId", "جزئیات شعبه"},
    {"/branches/:venueId/:branchId/edit", "ویرایش"},
    {"/branches/:venueId/:branchId/overrides", "تنظیمات شعبه"},
    {"/branches/:venueId/:branchId/menus/new", "منوی شعبه"},
    {"/branches/:venueId/:branchId/menus/:branchMenuId/edit", "منوی شعبه"},
    {"/branches/:venueId/:branchId/menus/:branchMenuId/timings", "زمان‌بندی منو"},
    {"/displays", "نمایشگرها"},
    {"/displays/pair", "اتصال نمایشگر"},
    {"/displays/:id", "جزئیات نمایشگر"},
    {"/displays/:id/setup", "تنظیم نمایشگر"},
    {"/foods", "غذاها"},
    {"/foods/new", "غذای جدید"},
    {"/foods/:id", "جزئیات غذا"},
    {"/foods/:id/edit", "ویرایش"},
    {"/foods/:id/formula", "ویرایش"},
    {"/catalog/import", "ورود منو"},
    {"/catalog/icon-packs", "بسته‌های آیکون"},
    {"/bundles", "پکیج‌ها"},
    {"/bundles/new", "پکیج جدید"},
    {"/bundles/:id", "ویرایش"},
    {"/bundles/:id/edit", "ویرایش"},
    {"/menus", "منوها"},
    {"/menus/new", "منوی جدید"},
    {"/menus/:id", "جزئیات منو"},
    {"/menus/:id/edit", "ویرایش"},
    {"/categories", "دسته‌بندی‌ها"},
    {"/categories/new", "دسته‌بندی جدید"},
    {"/categories/:id", "جزئیات دسته‌بندی"},
    {"/categories/:id/edit", "ویرایش"},
    {"/dietary-tags", "برچسب‌های غذایی"},
    {"/dietary-tags/new", "برچسب جدید"},
    {"/dietary-tags/:id", "ویرایش"},
    {"/modifier-groups", "افزودنی‌ها"},
    {"/modifier-groups/new", "گروه افزودنی جدید"},
    {"/modifier-groups/:id", "جزئیات گروه افزودنی"},
    {"/modifier-groups/:id/edit", "ویرایش"},
    {"/modifier-groups/:id/items/new", "افزودنی جدید"},
    {"/modifier-items/:groupId/:itemId", "جزئیات افزودنی"},
    {"/modifier-items/:groupId/:itemId/edit", "ویرایش"},
    {"/modifier-items/:groupId/:itemId/child-groups/new", "گروه زیرمجموعه"},
    {"/modifier-items/:groupId/:itemId/child-groups/:childGroupId/edit", "ویرایش"},
    {"/promotions", "تخفیف‌ها"},
    {"/ingredients", "مواد اولیه"},
    {"/inventory", "انبار"},
    {"/inventory/analytics", "تحلیل انبار"},
    {"/orders/analytics", "تحلیل سفارش‌ها"},
    {"/inventory/transactions", "تراکنش‌های انبار"},
    {"/settings", "تنظیمات"},
    {"/settings/notifications", "اعلان‌ها"},
    {"/profile", "پروفایل"},
    {"/settings/business-profile", "پروفایل کسب‌وکار"},
    {"/settings/sessions", "نشست‌های فعال"},
    {"/settings/lan-devices", "شبکه محلی"},
    {"/employees", "کارکنان"},
    {"/activity-logs", "گزارش فعالیت‌ها"},
    {"/printers", "چاپگرها"},
    {"/support", "پشتیبانی"},
    {"/orders/new", "ثبت سفارش"},
};

const QString kSoon = QStringLiteral("این بخش به‌زودی فعال می‌شود.");

// What the shell uses of the app.
ShellServices shellServicesOf(AppServices &app, const ShellModule::Options &options, const ShellHooks &hooks) {
    // Some hooks are called right here and their result is stored; others are handed on as
    // functions for the pages to call. A hook that is not set gives null or an empty function, so
    // the users of these services have to test them.
    ShellServices s;
    s.router = app.router();
    s.auth = &app.authController();
    s.vendorContext = &app.vendorContext();
    s.branches = &app.branchesLookup();
    s.tracker = &app.interactionTracker();
    s.header = &app.headerCoordinator();
    s.speedDial = &app.speedDialOptions();
    s.speedDialFlags = &app.speedDialFlags();
    s.fabVisibility = &app.fabVisibility();
    s.reorderDrag = &app.reorderDragState();
    s.tutorials = &app.tutorialKeys();
    s.sync = &app.syncService();
    s.closeApplication = options.closeApplication;
    s.branchSwitch = hooks.branchSwitch ? hooks.branchSwitch() : nullptr;
    // Without the hook the member keeps its default value.
    if (hooks.venueList) s.venueList = hooks.venueList();
    s.pendingOrders = hooks.pendingOrders ? hooks.pendingOrders() : nullptr;
    s.recentOrders = hooks.recentOrders;
    s.assistantButton = hooks.assistantButton;
    s.dashboardPage = hooks.dashboardHubPage;
    s.emptyCatalogMode = hooks.emptyCatalogMode;
    s.watchEmptyCatalog = hooks.watchEmptyCatalog;
    s.updateCta = hooks.updateCta;
    return s;
}

QWidget *placeholderPage(const char *title) { return new PlaceholderWorkspacePage(QString::fromUtf8(title), kSoon); }

} // namespace

void ShellModule::installRoutes(AppRouteTable &routes, AppServices &app, Options options) {
    const std::shared_ptr<ShellHooks> hooks = routes.shell();
    ShellHooks *lent = hooks.get(); // the hooks own these functions: no reference back to themselves
    lent->headerServices = [&app] { return ProtectedShell::headerServices(app.router(), &app.themeController()); };
    // Each call makes a new source from the services as they stand at that moment.
    lent->requiredContext = [&app, options, lent]() -> RequiredContextSource * {
        return new ShellRequiredContextSource(shellServicesOf(app, options, *lent));
    };

    const auto signout = [&app] { common::spawn(app.authController().signout(), QStringLiteral("signout")); };
    routes.addPage(QStringLiteral("/account-unavailable"), [signout](const RouteMatch &) {
        return new AccountStatusPage(QStringLiteral("حساب کاربری در دسترس نیست"),
                                     QStringLiteral("دسترسی این حساب محدود شده است."), signout);
    });
    routes.addPage(QStringLiteral("/account-inactive"), [signout](const RouteMatch &) {
        return new AccountStatusPage(
            QStringLiteral("حساب غیرفعال است"),
            QStringLiteral("برای فعال‌سازی حساب با پشتیبانی تماس بگیرید."),
            signout);
    });
    routes.addPage(QStringLiteral("/password-change-required"), [](const RouteMatch &) {
        return new PlaceholderWorkspacePage(QStringLiteral("تغییر رمز عبور اجباری"),
                                            QStringLiteral("لطفا رمز عبور خود را تغییر دهید."));
    });
    // Waiter mode gives these itself once installed.
    if (!routes.hasPage(QStringLiteral("/waiter/select-branch")))
        routes.addPage(QStringLiteral("/waiter/select-branch"),
                       [](const RouteMatch &) { return placeholderPage("انتخاب شعبه"); });
    // As with the branch page above, a path that is already registered is left alone. This works
    // only because the features install first.
    if (!routes.hasPage(QStringLiteral("/waiter")))
        routes.addPage(QStringLiteral("/waiter"), [](const RouteMatch &) { return placeholderPage("سفارشگیری"); });

    // The bound is inclusive: 900 is wide, 899 is not unless the desktop side bar shows. Without a
    // width function 1280 stands in, so the layout counts as wide. The options are copied because
    // the redirects run after this function has returned.
    const auto wide = [options] {
        const int width = options.windowWidth ? options.windowWidth() : 1280;
        return width >= 900 || (options.hasDesktopSidebar && options.hasDesktopSidebar());
    };
    // Read when a page is built: by then the router is in the composition root.
    auto navigation = std::make_shared<std::unique_ptr<ShellNavigationContext>>();
    // All copies of this lambda share one navigation context through the shared holder; a bare
    // unique_ptr capture would make the lambda impossible to copy into a std::function. The first
    // hub built creates the context with the services of that moment, later hubs reuse it, while
    // the services in the returned value are fresh each time. The hubs get a raw pointer, so the
    // context has to live as long as they do; the route builders keep the holder alive.
    const auto hubContext = [&app, options, hooks, navigation] {
        const ShellServices services = shellServicesOf(app, options, *hooks);
        if (!*navigation) *navigation = std::make_unique<ShellNavigationContext>(services);
        return HubPageContext{services, navigation->get(),
                              [](const QWidget *w) { return ProtectedShell::hasDesktopSidebar(w); }};
    };
    // Pages inside the shell: their back control asks the shell first.
    const auto placeholder = [hooks](const char *title) {
        // m.location is the location this page was opened with, handed over together with the
        // header services so that its header can work out where back leads.
        return [hooks, title](const RouteMatch &m) -> QWidget * {
            return new PlaceholderWorkspacePage(QString::fromUtf8(title), kSoon, hooks->headerServices(), m.location);
        };
    };
    // Pages whose header carries the venue and branch switch.
    const auto placeholderWithSwitch = [hooks](const char *title) {
        return [hooks, title](const RouteMatch &m) -> QWidget * {
            // Asked for when the page is built, not at installation; null when no feature lent a
            // switch.
            BranchVenueContext *branchSwitch = hooks->branchSwitch ? hooks->branchSwitch() : nullptr;
            return new PlaceholderWorkspacePage(QString::fromUtf8(title), kSoon, hooks->headerServices(), m.location,
                                                nullptr, branchSwitch);
        };
    };

    RouteDefinition shell;
    shell.shellBuilder = [&app, options, hooks](const RouteMatch &) -> ShellView * {
        return new ProtectedShellView(shellServicesOf(app, options, *hooks));
    };
    // Collects the table's paths so that the loop after this one adds only what the table lacks.
    QStringList laidOut;
    for (const auto &p : kShellPages) {
        const QString path = QString::fromLatin1(p.path);
        laidOut << path;
        RouteRedirect redirect;
        // The hubs belong to the narrow layout. At a width of 1280 "/catalog" leads to
        // "/dashboard"; at 600 the empty result lets the hub open. The width is measured on each
        // navigation, not once.
        if (path == QLatin1String("/locations") || path == QLatin1String("/catalog")) {
            redirect = [wide](const RouteMatch &) -> std::optional<QString> {
                if (wide()) return QStringLiteral("/dashboard");
                return std::nullopt;
            };
        } else if (path == QLatin1String("/orders")) {
            // The operations hub's wide counterpart is the order list. The exact path test keeps a
            // deeper path such as "/orders/analytics" from being sent to the list too.
            redirect = [wide](const RouteMatch &m) -> std::optional<QString> {
                if (wide() && m.path == QLatin1String("/orders")) return QStringLiteral("/orders/list");
                return std::nullopt;
            };
        } else if (path == QLatin1String("/table-groups")) {
            // An alias at any width. The query goes along, so "/table-groups?venue=3" becomes
            // "/tables?venue=3"; the fully encoded form keeps an escaped "&" inside a value from
            // splitting it in two.
            redirect = [](const RouteMatch &m) -> std::optional<QString> {
                const QString query = m.query.toString(QUrl::FullyEncoded);
                return query.isEmpty() ? QStringLiteral("/tables") : QStringLiteral("/tables?") + query;
            };
        }
        // The choice falls in steps: the feature's page, then for three paths a placeholder with
        // the venue and branch switch, then the plain placeholder. After these steps the builder
        // is set for every path.
        AppRouteTable::PageBuilder builder = routes.shellPage(path);
        if (!builder && (path == QLatin1String("/dashboard") || path == QLatin1String("/orders/list") ||
                         path == QLatin1String("/tables")))
            builder = placeholderWithSwitch(p.title);
        if (!builder) builder = placeholder(p.title);
        // The table is asked again because the builder is filled by now and no longer tells a
        // feature's page from a placeholder.
        if (path == QLatin1String("/dashboard") && !routes.shellPage(path)) {
            // Until the dashboard is built, its placeholder carries waiter mode's launch card.
            builder = [hooks, inner = builder](const RouteMatch &m) -> QWidget * {
                // inner is a copy taken before the builder is replaced, so this calls the
                // placeholder and not itself.
                QWidget *page = inner(m);
                // The hook is tested when the page opens. Position 1 puts the card right after the
                // layout's first item; a page without a vertical box layout is returned without
                // the card.
                if (hooks->waiterLaunchCard)
                    if (auto *column = qobject_cast<QVBoxLayout *>(page->layout()))
                        column->insertWidget(1, hooks->waiterLaunchCard(page));
                return page;
            };
        }
        // Comes last on purpose: for these three paths it replaces whatever builder was chosen
        // above, also one from a feature. The redirect set earlier stays in force and keeps the
        // hubs out of the wide layout.
        if (path == QLatin1String("/catalog")) {
            builder = [hubContext](const RouteMatch &) { return createCatalogHubPage(hubContext()); };
        } else if (path == QLatin1String("/locations")) {
            builder = [hubContext](const RouteMatch &) { return createLocationsHubPage(hubContext()); };
        } else if (path == QLatin1String("/orders")) {
            builder = [hubContext](const RouteMatch &) { return createOperationsHub(hubContext()); };
        }
        shell.routes << routePage(path, builder, redirect);
    }
    // A page a feature gives beyond the table follows it, in the order given.
    for (const QString &path : routes.shellPaths()) {
        // Because the first match wins, an extra path can be shadowed by the table:
        // "/foods/archive" would be caught by "/foods/:id" before its own route is reached. Such a
        // path needs a row in the table, ahead of the pattern.
        if (!laidOut.contains(path)) shell.routes << routePage(path, routes.shellPage(path));
    }
    // The route is moved away here, so its pages must be complete by this line.
    routes.addRoute(std::move(shell));
    // The hubs' and the side bar's place-order buttons open the orders' screen as a sheet.
    setPlaceOrderOpener(hooks->placeOrder);
    // Only the path is shown: "/nowhere?x=1" is reported as "/nowhere".
    routes.setErrorBuilder(
        [](const QString &location, const QString &) -> QWidget * { return new NoRoutePage(QUrl(location).path()); });
}

} // namespace qiro::app
