#include "app/app_router.h"

#include "features/catalog/presentation/catalog_pages.h"
#include "features/catalog/presentation/catalog_placeholders.h"
#include "features/catalog/presentation/category_pages.h"
#include "features/catalog/presentation/icon_packs_list_page.h"
#include <QTimer>
#include <QUrl>

#include "app/composition_root.h"
#include "app/route_guards.h"
#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_service.h"
#include "core/networking/resumable_uploader.h"
#include "core/state/async_state.h"
#include "features/auth/data/lookups_repository.h"
#include "features/auth/presentation/forgot_password_page.h"
#include "features/auth/presentation/otp_verify_page.h"
#include "features/auth/presentation/reset_password_page.h"
#include "features/auth/presentation/signin_page.h"
#include "features/auth/presentation/splash_page.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/splash_completed.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/foods/data/food_sections_backend.h"
#include "features/foods/presentation/food_detail_page.h"
#include "features/foods/presentation/foods_pages.h"
#include "features/onboarding/presentation/onboarding_page.h"
#include "features/orders/presentation/analytics/orders_analytics_route.h"
#include "features/orders/presentation/orders_list_page.h"
#include "features/orders/presentation/place_order/place_order_page.h"
#include "features/orders/state/orders_filter.h"
#include "features/orders/state/orders_providers.h"
#include "features/printers/presentation/printer_sheets.h"
#include "features/printers/presentation/printers_page.h"
#include "features/printers/runtime/endpoint_resolver.h"
#include "features/shell/presentation/hub_pages.h"
#include "features/shell/presentation/placeholder_pages.h"
#include "features/shell/presentation/protected_shell.h"

#include "features/venues/presentation/branch_detail_page.h"
#include "features/venues/presentation/branch_menu_form_page.h"
#include "features/venues/presentation/branch_menu_timings_page.h"
#include "features/venues/presentation/branch_overrides_page.h"
#include "features/venues/presentation/branch_venue_switch.h"
#include "features/venues/presentation/branches_list_page.h"
#include "features/venues/presentation/venue_appearance_page.h"
#include "features/venues/presentation/venues_list_page.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/qiro_bottom_sheet.h"
#include <memory>
#include <utility>

namespace qiro::app {

namespace {

struct Placeholder {
    const char *path;
    const char *title;
};

// The shell routes of features that later work builds, in the table's order.
const Placeholder kShellRoutes[] = {
    {"/dashboard", "داشبورد"},
    {"/locations", "مکانها"},
    {"/catalog", "منو"},
    {"/orders", "عملیات"},
    {"/orders/list", "سفارشها"},
    {"/delivery-management", "مدیریت ارسال"},
    {"/venues", "مجموعهها"},
    {"/venues/new", "مجموعه جدید"},
    {"/venues/:id", "مجموعه"},
    {"/venues/:id/appearance", "ظاهر مجموعه"},
    {"/qr-codes", "کدهای QR"},
    {"/qr-codes/new", "کد QR جدید"},
    {"/qr-codes/:id", "جزئیات کد QR"},
    {"/tables", "میزها"},
    {"/table-groups", "میزها"},
    {"/branches", "شعبهها"},
    {"/branches/new/:venueId", "شعبه جدید"},
    {"/branches/:venueId/:branchId", "جزئیات شعبه"},
    {"/branches/:venueId/:branchId/edit", "ویرایش"},
    {"/branches/:venueId/:branchId/overrides", "تنظیمات شعبه"},
    {"/branches/:venueId/:branchId/menus/new", "منوی شعبه"},
    {"/branches/:venueId/:branchId/menus/:branchMenuId/edit", "منوی شعبه"},
    {"/branches/:venueId/:branchId/menus/:branchMenuId/timings", "زمانبندی منو"},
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
    {"/catalog/icon-packs", "بستههای آیکون"},
    {"/bundles", "پکیجها"},
    {"/bundles/new", "پکیج جدید"},
    {"/bundles/:id", "ویرایش"},
    {"/bundles/:id/edit", "ویرایش"},
    {"/menus", "منوها"},
    {"/menus/new", "منوی جدید"},
    {"/menus/:id", "جزئیات منو"},
    {"/menus/:id/edit", "ویرایش"},
    {"/categories", "دستهبندیها"},
    {"/categories/new", "دستهبندی جدید"},
    {"/categories/:id", "جزئیات دستهبندی"},
    {"/categories/:id/edit", "ویرایش"},
    {"/dietary-tags", "برچسبهای غذایی"},
    {"/dietary-tags/new", "برچسب جدید"},
    {"/dietary-tags/:id", "ویرایش"},
    {"/modifier-groups", "افزودنیها"},
    {"/modifier-groups/new", "گروه افزودنی جدید"},
    {"/modifier-groups/:id", "جزئیات گروه افزودنی"},
    {"/modifier-groups/:id/edit", "ویرایش"},
    {"/modifier-groups/:id/items/new", "افزودنی جدید"},
    {"/modifier-items/:groupId/:itemId", "جزئیات افزودنی"},
    {"/modifier-items/:groupId/:itemId/edit", "ویرایش"},
    {"/modifier-items/:groupId/:itemId/child-groups/new", "گروه زیرمجموعه"},
    {"/modifier-items/:groupId/:itemId/child-groups/:childGroupId/edit", "ویرایش"},
    {"/promotions", "تخفیفها"},
    {"/ingredients", "مواد اولیه"},
    {"/inventory", "انبار"},
    {"/inventory/analytics", "تحلیل انبار"},
    {"/orders/analytics", "تحلیل سفارشها"},
    {"/inventory/transactions", "تراکنشهای انبار"},
    {"/settings", "تنظیمات"},
    {"/settings/notifications", "اعلانها"},
    {"/profile", "پروفایل"},
    {"/settings/business-profile", "پروفایل کسبوکار"},
    {"/settings/sessions", "نشستهای فعال"},
    {"/settings/lan-devices", "دستگاههای شبکه"},
    {"/employees", "کارکنان"},
    {"/activity-logs", "گزارش فعالیتها"},
    {"/printers", "چاپگرها"},
    {"/support", "پشتیبانی"},
    {"/orders/new", "ثبت سفارش"},
};

AuthPageContext pageContext(CompositionRoot &root) {
    return AuthPageContext{
        root.authRepository(), root.authController(),      root.themeController(),           root.splashCompleted(),
        root.clock(),          &root.interactionTracker(), [&root] { return root.router(); }};
}

// The catalog's quick-create sheet, opened from the food form's categories.
QCoro::Task<std::optional<SearchSelectItem>> openCategoryQuickCreate(CompositionRoot *root, QWidget *host,
                                                                     std::optional<QString> search,
                                                                     std::optional<QString> venue) {
    catalog::CatalogPageContext page{root->catalog(), &root->toastService(), [root](const QString &to) {
                                         if (root->router()) root->router()->go(to);
                                     }};
    page.vendorContext = &root->vendorContext();
    page.venues = &root->venues();
    page.tracker = &root->interactionTracker();
    co_return co_await catalog::CategoryQuickCreateSheet::show(host, page, search, venue);
}

FoodsPageDeps foodsPageDeps(CompositionRoot &root, const RouteMatch &match) {
    FoodsPageDeps deps{root.foodsBackend(),
                       root.vendorContext(),
                       root.imagePicker(),
                       &root.interactionTracker(),
                       ProtectedShell::headerServices(root.router()),
                       match.location,
                       &root.undoDeleteManager(),
                       &root.reorderDragState()};
    deps.sections = &root.foodSections();
    deps.recipeAssistant = &root.foodSections();
    deps.clock = &root.clock();
    deps.branches = [&root] {
        QList<FoodBranchChoice> out;
        root.branchesLookup().ensureLoaded();
        if (const auto *value = root.branchesLookup().state().valueOrNull())
            for (const BranchLookupItem &b : *value)
                out.push_back({b.id, b.name, b.venueId.value_or(QString())});
        return out;
    };
    deps.quickCreateCategory = [root = &root](QWidget *host, std::optional<QString> search,
                                              std::optional<QString> venue) {
        return openCategoryQuickCreate(root, host, std::move(search), std::move(venue));
    };
    return deps;
}

// The food form over the foods list ("/foods/new", "/foods/:id/edit", "/foods/:id/formula").
QWidget *foodFormRoute(CompositionRoot &root, const RouteMatch &m, int screen) {
    auto *page = new FoodsListPage(foodsPageDeps(root, m));
    // "?categoryId=" names the list the form was opened from.
    const QString category = m.query.queryItemValue(QStringLiteral("categoryId"));
    if (screen == 0 && !category.isEmpty()) page->selectCategory(category);
    const QString id = m.params.value(QStringLiteral("id"));
    const std::optional<QString> food = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    QPointer<FoodsListPage> guard(page);
    QTimer::singleShot(0, page, [guard, food, screen] {
        if (guard) common::spawn(guard->openFoodForm(food, screen), QStringLiteral("food form route"));
    });
    return page;
}

QWidget *placeholder(const char *title) {
    return new PlaceholderWorkspacePage(QString::fromUtf8(title), QStringLiteral("این بخش بهزودی فعال میشود."));
}

// Pages inside the shell: their back control asks the shell first.
QWidget *placeholder(CompositionRoot &root, const char *title, const RouteMatch &match) {
    return new PlaceholderWorkspacePage(QString::fromUtf8(title), QStringLiteral("این بخش بهزودی فعال میشود."),
                                        ProtectedShell::headerServices(root.router()), match.location);
}

// Pages whose header carries the venue and branch switch.
QWidget *placeholderWithSwitch(CompositionRoot &root, const char *title, const RouteMatch &match) {
    root.branchVenueSwitch().ensureLoaded();
    return new PlaceholderWorkspacePage(QString::fromUtf8(title), QStringLiteral("این بخش بهزودی فعال میشود."),
                                        ProtectedShell::headerServices(root.router()), match.location, nullptr,
                                        &root.branchVenueSwitch().selector());
}

// The place-order screen over the root's services; `onPlaced` runs after an
// order was placed, `onCancel` when the user left.
orders::PlaceOrderPageDeps placeOrderDeps(CompositionRoot &root) {
    std::vector<orders::DraftBranch> branches;
    if (const auto *list = root.branchesLookup().state().valueOrNull())
        for (const BranchLookupItem &b : *list)
            if (b.isActive) branches.push_back({b.id, b.name, b.venueId, b.venueName});
    std::optional<QString> initial = root.vendorContext().state().selectedBranchId;
    return orders::PlaceOrderPageDeps{
        root.placeOrder(),
        [&root](QString branchId) { return orders::fetchBranchMenuTree(root.apiClient(), std::move(branchId)); },
        [&root](QString branchId) -> QCoro::Task<std::vector<orders::DraftTable>> {
            const std::vector<TableLookupItem> tables = co_await root.lookupsRepository().fetchTables(branchId);
            std::vector<orders::DraftTable> out;
            for (const TableLookupItem &t : tables)
                if (t.isActive)
                    out.push_back(
                        {t.id, t.name, t.capacity ? std::optional<int>(static_cast<int>(*t.capacity)) : std::nullopt});
            co_return out;
        },
        branches,
        initial,
        [&root]() -> QCoro::Task<std::vector<orders::DraftBranch>> {
            const std::vector<BranchLookupItem> list = co_await root.branchesLookup().future();
            std::vector<orders::DraftBranch> out;
            for (const BranchLookupItem &b : list)
                if (b.isActive) out.push_back({b.id, b.name, b.venueId, b.venueName});
            co_return out;
        },
        {},
        {}};
}

// The place-order screen as a sheet over `context`; a placed order reloads the list.
void openPlaceOrderSheet(CompositionRoot &root, QWidget *context) {
    orders::PlaceOrderPageDeps deps = placeOrderDeps(root);
    deps.onPlaced = [&root](const orders::Order &) { root.ordersList().invalidate(); };
    orders::PlaceOrderPage::showAsSheet(context, std::move(deps));
}

// What the shell uses of the composition root.
ShellServices shellServices(CompositionRoot &root, const AppRouterOptions &options) {
    ShellServices s;
    s.router = root.router();
    s.auth = &root.authController();
    s.vendorContext = &root.vendorContext();
    s.branches = &root.branchesLookup();
    s.tracker = &root.interactionTracker();
    s.header = &root.headerCoordinator();
    s.speedDial = &root.speedDialOptions();
    s.speedDialFlags = &root.speedDialFlags();
    s.fabVisibility = &root.fabVisibility();
    s.reorderDrag = &root.reorderDragState();
    s.tutorials = &root.tutorialKeys();
    s.sync = &root.syncService();
    s.closeApplication = options.closeApplication;
    s.branchSwitch = &root.branchVenueSwitch().selector();
    root.branchVenueSwitch().ensureLoaded();
    return s;
}

// A picture through the cloud's staged upload; its upload id.
QCoro::Task<QString> uploadStagedImage(ApiClient &client, QByteArray bytes, std::function<void(double)> progress) {
    ResumableUploader uploader(client);
    auto report = [progress](double fraction, int, int) {
        if (progress) progress(fraction);
    };
    const std::optional<QString> id = co_await uploader.uploadBytes(std::move(bytes), report);
    if (!id) throw AppError(AppErrorCode::validation, QStringLiteral("فایل تصویر خالی است."));
    co_return *id;
}

VenuePageContext venueContext(CompositionRoot &root, EntityMetricSource *metrics = nullptr) {
    VenuePageContext ctx{root.venues(), root.vendorContext(), root.clock(), &root.interactionTracker(),
                         [&root] { return root.router(); }};
    ctx.catalog = &root.catalog();
    ctx.metrics = metrics;
    ctx.openNewMenuForm = [&root](QWidget *host) -> QCoro::Task<std::optional<QVariant>> {
        const catalog::CatalogPageContext page{root.catalog(), &root.toastService(), [&root](const QString &to) {
                                                   if (root.router()) root.router()->go(to);
                                               }};
        const std::optional<QString> none;
        co_return co_await catalog::MenuFormPage::show(host, page, none);
    };
    // The map's tile source is a setting. Without one, a cloud on this machine
    // (the stand-in) serves its own generated tiles; elsewhere no tiles show.
    QString tiles = qEnvironmentVariable("QIRO_MAP_TILE_URL");
    const QUrl base(root.env().apiBaseUrl);
    const bool onThisMachine =
        base.host() == QLatin1String("localhost") || base.host().startsWith(QLatin1String("127."));
    if (tiles.isEmpty() && onThisMachine) tiles = root.env().apiBaseUrl + QStringLiteral("/tiles/{z}/{x}/{y}");
    if (!tiles.isEmpty()) ctx.tiles.urlTemplates = QStringList{tiles};
    ctx.geocoder = &root.geocoding();
    ctx.locations = &root.iranLocations();
    ctx.deviceLocation = &root.deviceLocation();
    ctx.uploadImage = [&root](QByteArray bytes, std::function<void(double)> progress) {
        return uploadStagedImage(root.apiClient(), std::move(bytes), std::move(progress));
    };
    ctx.appearance = &root.venueAppearance();
    return ctx;
}

// A branch screen opened over the branches list, as the list itself opens it.
QWidget *overBranchesList(CompositionRoot &root, EntityMetricSource *metrics,
                          std::function<QWidget *(const VenuePageContext &)> build, bool fullScreen = false) {
    auto *list = new BranchesListPage(venueContext(root, metrics));
    const VenuePageContext ctx = venueContext(root, metrics);
    QTimer::singleShot(0, list, [list, ctx, build, fullScreen] {
        auto run = [](QPointer<BranchesListPage> host, VenuePageContext c,
                      std::function<QWidget *(const VenuePageContext &)> make, bool full) -> QCoro::Task<void> {
            if (!host) co_return;
            const auto builder = [c, make]() -> QWidget * { return make(c); };
            QiroBottomSheetShowOptions options;
            options.isFullScreen = full;
            co_await QiroBottomSheet::show(host, builder, options);
        };
        common::spawn(run(list, ctx, build, fullScreen), QStringLiteral("branch route"));
    });
    return list;
}

// The branch screens under a branch's route; none for other paths.
std::function<QWidget *(const RouteMatch &)> branchPage(CompositionRoot &root, const QString &path,
                                                        std::shared_ptr<EntityMetricSource> metrics) {
    const auto ids = [](const RouteMatch &m) {
        return std::tuple{m.params.value(QStringLiteral("venueId")), m.params.value(QStringLiteral("branchId")),
                          m.params.value(QStringLiteral("branchMenuId"))};
    };
    if (path == QLatin1String("/branches/:venueId/:branchId"))
        return [&root, metrics, ids](const RouteMatch &m) {
            const auto [venue, branch, none] = ids(m);
            return overBranchesList(
                root, metrics.get(),
                [venue, branch](const VenuePageContext &c) { return new BranchDetailPage(c, venue, branch, 0, true); },
                true);
        };
    if (path == QLatin1String("/branches/:venueId/:branchId/overrides"))
        return [&root, metrics](const RouteMatch &) {
            return overBranchesList(root, metrics.get(),
                                    [](const VenuePageContext &c) { return new BranchOverridesPage(c); });
        };
    if (path == QLatin1String("/branches/:venueId/:branchId/menus/new") ||
        path == QLatin1String("/branches/:venueId/:branchId/menus/:branchMenuId/edit"))
        return [&root, metrics, ids](const RouteMatch &m) {
            const auto [venue, branch, menu] = ids(m);
            const std::optional<QString> id = menu.isEmpty() ? std::nullopt : std::optional(menu);
            return overBranchesList(root, metrics.get(), [venue, branch, id](const VenuePageContext &c) {
                return new BranchMenuFormPage(c, venue, branch, id);
            });
        };
    if (path == QLatin1String("/branches/:venueId/:branchId/menus/:branchMenuId/timings"))
        return [&root, metrics, ids](const RouteMatch &m) {
            const auto [venue, branch, menu] = ids(m);
            return overBranchesList(root, metrics.get(), [venue, branch, menu](const VenuePageContext &c) {
                return new BranchMenuTimingsPage(c, BranchMenuTimingsPage::Ids{venue, branch, menu, std::nullopt});
            });
        };
    return {};
}

// The venue pages that replace their placeholders; none for other paths.
std::function<QWidget *(const RouteMatch &)> venuePage(CompositionRoot &root, const QString &path) {
    if (path == QLatin1String("/venues"))
        return [&root](const RouteMatch &) { return new VenuesListPage(venueContext(root)); };
    if (path == QLatin1String("/branches"))
        return [&root](const RouteMatch &) { return new BranchesListPage(venueContext(root)); };
    if (path == QLatin1String("/branches/new/:venueId") || path == QLatin1String("/branches/:venueId/:branchId/edit"))
        return [&root](const RouteMatch &m) {
            // The form opens over the list, as it does from the list itself.
            auto *list = new BranchesListPage(venueContext(root));
            const QString venue = m.params.value(QStringLiteral("venueId"));
            const std::optional<QString> id = m.params.contains(QStringLiteral("branchId"))
                                                  ? std::optional(m.params.value(QStringLiteral("branchId")))
                                                  : std::nullopt;
            QTimer::singleShot(0, list, [list, venue, id] {
                common::spawn(list->openBranchForm(venue, id), QStringLiteral("branch route"));
            });
            return static_cast<QWidget *>(list);
        };
    if (path == QLatin1String("/venues/new") || path == QLatin1String("/venues/:id"))
        return [&root](const RouteMatch &m) {
            // The form opens over the list, as it does from the list itself.
            auto *list = new VenuesListPage(venueContext(root));
            const std::optional<QString> id = m.params.contains(QStringLiteral("id"))
                                                  ? std::optional(m.params.value(QStringLiteral("id")))
                                                  : std::nullopt;
            QTimer::singleShot(0, list,
                               [list, id] { common::spawn(list->openVenueForm(id), QStringLiteral("venue route")); });
            return static_cast<QWidget *>(list);
        };
    if (path == QLatin1String("/venues/:id/appearance"))
        return [&root](const RouteMatch &m) -> QWidget * {
            return new VenueAppearancePage(venueContext(root), m.params.value(QStringLiteral("id")));
        };
    return {};
}

RouteDefinition page(QString path, std::function<QWidget *(const RouteMatch &)> builder, RouteRedirect redirect = {}) {
    RouteDefinition d;
    d.path = std::move(path);
    d.builder = std::move(builder);
    d.redirect = std::move(redirect);
    return d;
}

// Runs `f` on the event loop once `page` is first shown: a form a route
// opens over its list waits while the route's guard shows its stand-in.
void onFirstShow(QWidget *page, std::function<void()> f) {
    class Filter : public QObject {
    public:
        explicit Filter(std::function<void()> run) : run_(std::move(run)) {}
        bool eventFilter(QObject *o, QEvent *e) override {
            if (e->type() == QEvent::Show && run_) {
                QTimer::singleShot(0, o, std::exchange(run_, {}));
                deleteLater();
            }
            return false;
        }

    private:
        std::function<void()> run_;
    };
    auto *filter = new Filter(std::move(f));
    filter->setParent(page);
    page->installEventFilter(filter);
}

// The catalog's own pages in place of their placeholders.
std::function<QWidget *(const RouteMatch &)> catalogPage(CompositionRoot &root, const QString &path) {
    const auto context = [&root](const RouteMatch &m) {
        catalog::CatalogPageContext c{root.catalog(), &root.toastService(), [&root](const QString &to) {
                                          if (root.router()) root.router()->go(to);
                                      }};
        c.vendorContext = &root.vendorContext();
        c.venues = &root.venues();
        c.headerServices = ProtectedShell::headerServices(root.router());
        c.location = m.location;
        c.clock = &root.clock();
        c.imagePicker = &root.imagePicker();
        c.dragState = &root.reorderDragState();
        c.tracker = &root.interactionTracker();
        return c;
    };
    if (path == QLatin1String("/menus"))
        return [context](const RouteMatch &m) -> QWidget * { return new catalog::MenusListPage(context(m)); };
    if (path == QLatin1String("/menus/:id"))
        return [context](const RouteMatch &m) -> QWidget * {
            return new catalog::MenuDetailPage(context(m), m.params.value(QStringLiteral("id")));
        };
    if (path == QLatin1String("/categories"))
        return [context](const RouteMatch &m) -> QWidget * { return new catalog::CategoriesListPage(context(m)); };
    if (path == QLatin1String("/categories/new"))
        return [context](const RouteMatch &m) -> QWidget * {
            auto *list = new catalog::CategoriesListPage(context(m));
            onFirstShow(list, [list] { common::spawn(list->addCategory(), QStringLiteral("category route")); });
            return list;
        };
    if (path == QLatin1String("/catalog/import"))
        return [context](const RouteMatch &m) -> QWidget * {
            auto *list = new catalog::MenusListPage(context(m));
            onFirstShow(list, [list] { common::spawn(list->openImport(), QStringLiteral("import route")); });
            return list;
        };
    if (path == QLatin1String("/categories/:id"))
        return [context](const RouteMatch &m) -> QWidget * {
            return new catalog::CategoryDetailPage(context(m), m.params.value(QStringLiteral("id")));
        };
    if (path == QLatin1String("/catalog/icon-packs"))
        return [context](const RouteMatch &m) -> QWidget * { return new catalog::IconPacksListPage(context(m)); };
    // The forms' own routes open them over their list, as the list does.
    if (path == QLatin1String("/menus/new") || path == QLatin1String("/menus/:id/edit"))
        return [context](const RouteMatch &m) -> QWidget * {
            auto *list = new catalog::MenusListPage(context(m));
            const QString id = m.params.value(QStringLiteral("id"));
            onFirstShow(list, [list, id] {
                if (id.isEmpty())
                    list->addMenu();
                else
                    common::spawn(list->editMenu(id), QStringLiteral("menu route"));
            });
            return list;
        };
    if (path == QLatin1String("/categories/:id/edit"))
        return [context](const RouteMatch &m) -> QWidget * {
            auto *list = new catalog::CategoriesListPage(context(m));
            const QString id = m.params.value(QStringLiteral("id"));
            onFirstShow(list, [list, id] { common::spawn(list->editCategory(id), QStringLiteral("category route")); });
            return list;
        };
    return {};
}

// A catalog route waits for the sign-in and the venues behind its section's
// stand-in page; a failed load shows the error with its retry.
std::function<QWidget *(const RouteMatch &)> guardedCatalogRoute(CompositionRoot &root, AppRouterOptions options,
                                                                 const QString &path,
                                                                 std::function<QWidget *(const RouteMatch &)> page) {
    return [&root, options, path, page](const RouteMatch &m) -> QWidget * {
        auto *source = new ShellRequiredContextSource(shellServices(root, options));
        RequiredContextGuard::Params gp;
        gp.child = page(m);
        gp.requiresVenue = true;
        gp.loading = catalog::catalogRouteLoadingPage(path);
        auto *guard = new RequiredContextGuard(gp, *source, &root.interactionTracker());
        source->setParent(guard);
        guard->setObjectName(QStringLiteral("catalogRouteGuard"));
        return guard;
    };
}

// The orders pages: what they are given by the composition root.
orders::OrdersPageDeps ordersPageDeps(CompositionRoot &root, const RouteMatch &match) {
    orders::OrdersPageDeps deps{root.ordersList(), root.ordersFilter(), root.vendorContext()};
    deps.tracker = &root.interactionTracker();
    deps.printing = [&root] { return root.orderPrinting(); };
    deps.setupPrintRoutes = [&root](QWidget *context, QString branchId, orders::Order order) {
        // Bound to the order: it shows why the order cannot print, and prints it once a preset is saved.
        printers::PrintRouteOrder bound{
            std::move(order), root.orderPrinting(),
            [](const QString &branch) { printers::PrintAgentEndpointResolver::invalidateVerifiedEndpoint(branch); },
            [&root] {
                if (root.router()) root.router()->go(QStringLiteral("/printers"));
            }};
        common::spawn(
            [&root, context, branchId, bound]() -> QCoro::Task<void> {
                QString branch = branchId;
                printers::PrintRouteOrder forOrder = bound;
                co_await printers::PrintRouteSetupSheet::show(context, root.printers(), std::move(branch),
                                                              std::move(forOrder));
            },
            QStringLiteral("print route setup"));
    };
    deps.placeOrder = [&root](QWidget *context) { openPlaceOrderSheet(root, context); };
    deps.now = [&root] { return root.clock().now(); };
    deps.headerServices = ProtectedShell::headerServices(root.router());
    deps.location = match.location;
    return deps;
}

} // namespace

std::unique_ptr<Router> createAppRouter(CompositionRoot &root, AppRouterOptions options) {
    AuthController &auth = root.authController();
    VendorContextController &context = root.vendorContext();
    SplashCompleted &splash = root.splashCompleted();
    const auto wide = [options] {
        const int width = options.windowWidth ? options.windowWidth() : 1280;
        return width >= 900 || (options.hasDesktopSidebar && options.hasDesktopSidebar());
    };
    const auto signout = [&auth] { common::spawn(auth.signout(), QStringLiteral("signout")); };

    QList<RouteDefinition> top;
    // The statistics tab of the branch pages reads the vendor's rankings.
    const auto rankings = std::make_shared<RankingsRepository>(root.apiClient());
    top << page("/", [&root](const RouteMatch &) { return new SplashPage(pageContext(root)); });
    top << page("/signin", [&root](const RouteMatch &m) { return SigninPage::fromState(pageContext(root), m); });
    top << page("/otp-verify", [&root](const RouteMatch &m) { return OtpVerifyPage::fromState(pageContext(root), m); });
    // The forgot page hands the reset page its number and how it was reached
    // beside the URL; the next build of the reset route takes it.
    auto resetExtra = std::make_shared<std::optional<ResetPasswordRouteExtra>>();
    top << page("/forgot-password", [&root, resetExtra](const RouteMatch &m) {
        return ForgotPasswordPage::fromState(pageContext(root), m,
                                             [resetExtra](const ResetPasswordRouteExtra &e) { *resetExtra = e; });
    });
    top << page("/reset-password", [&root, resetExtra](const RouteMatch &m) {
        return ResetPasswordPage::fromState(pageContext(root), m, std::exchange(*resetExtra, std::nullopt));
    });
    top << page("/onboarding", [&root](const RouteMatch &) {
        return new OnboardingPage(OnboardingPageContext{
            root.onboardingRepository(), root.authRepository(), root.authController(), &root.cloud().apiCacheService(),
            &root.cloud().cacheInvalidation(), &root.branchesLookup(), [&root] { return root.router(); }});
    });
    top << page("/account-unavailable", [signout](const RouteMatch &) {
        return new AccountStatusPage(QStringLiteral("حساب کاربری در دسترس نیست"),
                                     QStringLiteral("دسترسی این حساب محدود شده است."), signout);
    });
    top << page("/account-inactive", [signout](const RouteMatch &) {
        return new AccountStatusPage(QStringLiteral("حساب غیرفعال است"),
                                     QStringLiteral("برای فعالسازی حساب با پشتیبانی تماس بگیرید."), signout);
    });
    top << page("/password-change-required", [](const RouteMatch &) {
        return new PlaceholderWorkspacePage(QStringLiteral("تغییر رمز عبور اجباری"),
                                            QStringLiteral("لطفا رمز عبور خود را تغییر دهید."));
    });
    top << page("/waiter/select-branch", [](const RouteMatch &) { return placeholder("انتخاب شعبه"); });
    top << page("/waiter", [](const RouteMatch &) { return placeholder("سفارشگیری"); });

    RouteDefinition shell;
    // Read when a page is built: by then the router is in the composition root.
    auto navigation = std::make_shared<std::unique_ptr<ShellNavigationContext>>();
    const auto hubContext = [&root, options, navigation] {
        const ShellServices services = shellServices(root, options);
        if (!*navigation) *navigation = std::make_unique<ShellNavigationContext>(services);
        return HubPageContext{services, navigation->get(),
                              [](const QWidget *w) { return ProtectedShell::hasDesktopSidebar(w); }};
    };
    shell.shellBuilder = [&root, options](const RouteMatch &) -> ShellView * {
        return new ProtectedShellView(shellServices(root, options));
    };
    for (const auto &p : kShellRoutes) {
        const QString path = QString::fromLatin1(p.path);
        const char *title = p.title;
        RouteRedirect redirect;
        if (path == QLatin1String("/locations") || path == QLatin1String("/catalog")) {
            redirect = [wide](const RouteMatch &) -> std::optional<QString> {
                if (wide()) return QStringLiteral("/dashboard");
                return std::nullopt;
            };
        } else if (path == QLatin1String("/orders")) {
            redirect = [wide](const RouteMatch &m) -> std::optional<QString> {
                if (wide() && m.path == QLatin1String("/orders")) return QStringLiteral("/orders/list");
                return std::nullopt;
            };
        } else if (path == QLatin1String("/table-groups")) {
            redirect = [](const RouteMatch &m) -> std::optional<QString> {
                const QString query = m.query.toString(QUrl::FullyEncoded);
                return query.isEmpty() ? QStringLiteral("/tables") : QStringLiteral("/tables?") + query;
            };
        }
        std::function<QWidget *(const RouteMatch &)> builder = catalogPage(root, path);
        if (builder) builder = guardedCatalogRoute(root, options, path, builder);
        if (!builder && path == QLatin1String("/foods"))
            builder = [&root](const RouteMatch &m) { return new FoodsListPage(foodsPageDeps(root, m)); };
        if (!builder && path == QLatin1String("/foods/new"))
            builder = [&root](const RouteMatch &m) { return foodFormRoute(root, m, 0); };
        if (!builder && path == QLatin1String("/foods/:id/edit"))
            builder = [&root](const RouteMatch &m) { return foodFormRoute(root, m, 0); };
        if (!builder && path == QLatin1String("/foods/:id/formula"))
            builder = [&root](const RouteMatch &m) { return foodFormRoute(root, m, 1); };
        if (!builder && path == QLatin1String("/foods/:id"))
            builder = [&root](const RouteMatch &m) {
                const QString category = m.query.queryItemValue(QStringLiteral("categoryId"));
                return new FoodDetailPage(foodsPageDeps(root, m), m.params.value(QStringLiteral("id")),
                                          category.isEmpty() ? std::nullopt : std::optional<QString>(category));
            };
        if (!builder && path == QLatin1String("/dietary-tags"))
            builder = [&root](const RouteMatch &m) { return new DietaryTagsListPage(foodsPageDeps(root, m)); };
        if (!builder) builder = branchPage(root, path, rankings);
        if (!builder) builder = venuePage(root, path);
        if (!builder && path == QLatin1String("/orders/list"))
            builder = [&root](const RouteMatch &m) { return new orders::OrdersListPage(ordersPageDeps(root, m)); };
        if (!builder && (path == QLatin1String("/dashboard") || path == QLatin1String("/orders/list") ||
                         path == QLatin1String("/tables")))
            builder = [&root, title](const RouteMatch &m) { return placeholderWithSwitch(root, title, m); };
        if (!builder && path == QLatin1String("/orders/analytics")) {
            builder = [&root](const RouteMatch &m) -> QWidget * {
                const QString branch = m.query.queryItemValue(QStringLiteral("branchId"));
                orders::OrdersAnalyticsRouteDeps deps{
                    branch.isEmpty() ? std::nullopt : std::optional<QString>(branch),
                    [&root](QString branchId, QString from, QString to) {
                        return orders::fetchOrdersAnalytics(root.apiClient(), std::move(branchId), std::move(from),
                                                            std::move(to));
                    },
                    [&root](const QString &module) { return root.vendorContext().state().canView(module); },
                    [&root] {
                        std::vector<orders::AnalyticsBranch> out;
                        root.branchesLookup().ensureLoaded();
                        if (const auto *value = root.branchesLookup().state().valueOrNull())
                            for (const BranchLookupItem &b : *value)
                                out.push_back(
                                    {b.id, b.name, b.venueId.value_or(QString()), b.venueName.value_or(QString())});
                        return out;
                    },
                    [&root] { return !root.networkService().cloudAvailable(); },
                    [&root](const QString &to) {
                        if (Router *router = root.router()) router->go(to);
                    },
                    root.interactionTracker(),
                    root.clock()};
                auto notify = std::make_shared<std::function<void()>>();
                QWidget *page = orders::createOrdersAnalyticsPage(std::move(deps), notify.get());
                QObject::connect(&root.branchesLookup(), &AsyncStateBase::changed, page, [notify] {
                    if (*notify) (*notify)();
                });
                return page;
            };
        }
        if (!builder && path == QLatin1String("/orders/new")) {
            builder = [&root](const RouteMatch &) {
                orders::PlaceOrderPageDeps deps = placeOrderDeps(root);
                const auto toList = [&root] {
                    if (Router *router = root.router()) router->go(QStringLiteral("/orders/list"));
                };
                deps.onPlaced = [toList](const orders::Order &) { toList(); };
                deps.onCancel = toList;
                return new orders::PlaceOrderPage(std::move(deps));
            };
        }
        if (!builder && path == QLatin1String("/printers"))
            builder = [&root](const RouteMatch &) -> QWidget * {
                return new printers::PrintersPage(
                    {root.printers(), &root.interactionTracker(), [&root] { return root.router(); }});
            };
        if (!builder) builder = [&root, title](const RouteMatch &m) { return placeholder(root, title, m); };
        if (path == QLatin1String("/catalog")) {
            builder = [hubContext](const RouteMatch &) { return createCatalogHubPage(hubContext()); };
        } else if (path == QLatin1String("/locations")) {
            builder = [hubContext](const RouteMatch &) { return createLocationsHubPage(hubContext()); };
        } else if (path == QLatin1String("/orders")) {
            builder = [hubContext](const RouteMatch &) { return createOperationsHub(hubContext()); };
        }
        shell.routes << page(path, builder, redirect);
    }
    top << shell;
    // The shell's place-order buttons open the orders feature's screen as a sheet.
    setPlaceOrderOpener([&root](QWidget *context) { openPlaceOrderSheet(root, context); });

    RouteGuards guards([&auth, &context, &splash] {
        RouteGuardInputs in;
        in.authLoading = auth.isLoading();
        in.session = auth.session();
        in.splashCompleted = splash.isCompleted();
        in.context = context.state();
        return in;
    });
    auto router = std::make_unique<Router>(top, QStringLiteral("/"),
                                           [guards](const RouteMatch &m) { return guards.redirect(m.location); });
    router->setErrorBuilder(
        [](const QString &location, const QString &) -> QWidget * { return new NoRoutePage(QUrl(location).path()); });
    // Every change of the sign-in state or the splash runs the guards again.
    router->setRefreshListenable(auth);
    router->setRefreshListenable(splash);
    return router;
}

} // namespace qiro::app
