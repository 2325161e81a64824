/*
 * Builds the catalog's state, gives its screens a context over that state and registers the
 * catalog's routes. install makes the CatalogModule and ties it to the venue names and the sync
 * engine. The form openers and the routed pages then start from sheetContext and add the services
 * they need. Routed pages sit inside a guard, and routes that stand for a form show a list first
 * and open the form over it. addMenuTree is a separate step, because it needs hub callbacks from
 * the caller. The app services and the venues feature are borrowed and must outlive the module.
 */
#include "features/catalog/module/catalog_feature_module.h"

#include "common/async/spawn.h"
#include "common/json/json.h"
#include "core/database/app_database.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_service.h"
#include "core/sync/sync_engine.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/auth_controller.h"
#include "features/catalog/presentation/branch_menu_tree.h"
#include "features/catalog/presentation/catalog_page_widgets.h"
#include "features/catalog/presentation/catalog_pages.h"
#include "features/catalog/presentation/catalog_placeholders.h"
#include "features/catalog/presentation/catalog_setup_pages.h"
#include "features/catalog/presentation/category_pages.h"
#include "features/catalog/presentation/icon_packs_list_page.h"
#include "features/catalog/state/catalog_module.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/required_context_guard.h"
#include "shared/components/search_select.h"

#include <QPointer>

namespace qiro::app::catalog {

CatalogFeatureModule::CatalogFeatureModule(AppServices &app, VenuesFeature &venues) : app_(app), venues_(venues) {}

// The constructor only stores its two arguments. The catalog is made here, and the methods that
// open forms or build contexts dereference it, so an instance is usable only once this has run.
std::unique_ptr<CatalogFeatureModule> CatalogFeatureModule::install(AppServices &app, VenuesFeature &venues) {
    std::unique_ptr<CatalogFeatureModule> m(new CatalogFeatureModule(app, venues));
    FoundationProviders &cloud = app.cloud();
    AuthController *auth = &app.authController();
    // One repository for the state and every screen: one without the vendor
    // getter would show another account's kept rows while offline.
    m->catalog_ = std::make_unique<CatalogModule>(CatalogModule::Deps{
        cloud.cachedApiClient(), app.appDatabase(), &app.syncEngine(), &cloud.networkService(), &app.preferences(),
        [auth]() -> std::optional<QString> {
            // Read at each call, so a change of account is seen without rebuilding the repository.
            // No session gives no vendor.
            const auto &session = auth->session();
            return session ? session->vendorId() : std::nullopt;
        },
        &app.clock(), &app.undoDeleteManager(), &cloud.cacheInvalidation()});
    CatalogModule *catalog = m->catalog_.get();
    // The venues list first, else the venues of the grouped branches.
    catalog->foodMutations().setVenueNames([&venues](const QString &venueId) -> std::optional<QString> {
        // A source with no value is passed over. The first venue with the id wins, and an id in
        // neither source gives nullopt.
        for (AsyncState<QList<Venue>> *read : {&venues.venuesList(), &venues.groupedBranches()})
            if (const QList<Venue> *known = read->valueOrNull())
                for (const Venue &v : *known)
                    if (v.id == venueId) return v.name;
        return std::nullopt;
    });
    // The state is the connection's context object: Qt drops the connection when the state is
    // destroyed, so the captured raw pointer is not used after that.
    QObject::connect(&app.syncEngine(), &SyncEngine::syncCompleted, &catalog->state(),
                     [catalog](const QStringList &entities) { catalog->state().onSyncCompleted(entities); });
    return m;
}

// The menu tree was built with what catalog_->api() returned, so it is released while the catalog
// still exists.
CatalogFeatureModule::~CatalogFeatureModule() {
    releaseMenuTree();
    catalog_.reset();
}

// May run before the destructor does; resetting an empty pointer does nothing, so the second call
// has no effect.
void CatalogFeatureModule::releaseMenuTree() { menuTree_.reset(); }

// Needs the catalog in place. Connection and vendor go in as callbacks, so the tree sees their
// state when it asks, not as it was at this call. Calling again replaces the earlier tree.
void CatalogFeatureModule::addMenuTree(std::function<bool()> hubConnected, HubMenuTree hubTree) {
    AuthController *auth = &app_.authController();
    NetworkService *network = &app_.cloud().networkService();
    menuTree_ = std::make_unique<BranchMenuTreeSource>(BranchMenuTreeSource::Deps{
        catalog_->api(), &app_.appDatabase(), &app_.preferences(), [network] { return network->cloudAvailable(); },
        [auth]() -> std::optional<QString> {
            const auto &session = auth->session();
            return session ? session->vendorId() : std::nullopt;
        },
        std::move(hubConnected), std::move(hubTree)});
}

CatalogPageContext CatalogFeatureModule::sheetContext() const {
    AppServices &app = app_;
    // The router is looked up at each navigation, and the request is dropped while there is none.
    // The lambda holds the app services rather than this module, so a copied context does not
    // depend on it for navigation.
    CatalogPageContext c{*catalog_, &app.toastService(), [&app](const QString &to) {
                             if (app.router()) app.router()->go(to);
                         }};
    c.tableGroups = tableGroups_;
    c.invalidation = &app.cloud().cacheInvalidation();
    c.offline = &app.cloud().isOffline();
    return c;
}

// Adds what the larger forms need. Header services, location, drag state, speed dial and branch
// switch are set only for routed pages, in installRoutes.
CatalogPageContext CatalogFeatureModule::fullSheetContext() const {
    CatalogPageContext page = sheetContext();
    page.vendorContext = &app_.vendorContext();
    page.venues = &venues_;
    page.clock = &app_.clock();
    page.imagePicker = &app_.imagePicker();
    page.tracker = &app_.interactionTracker();
    return page;
}

QCoro::Task<bool> CatalogFeatureModule::openSetupWizard(QWidget *host) {
    // As a named local the context lives in the coroutine's frame until the wizard has closed.
    const CatalogPageContext page = fullSheetContext();
    const std::optional<QVariant> result = co_await CatalogSetupWizardPage::show(host, page);
    // Closing without a result counts as nothing created, and the menus are then left as they are.
    const bool created = result && result->toBool();
    if (created) catalog_->state().menus().invalidate();
    co_return created;
}

QCoro::Task<bool> CatalogFeatureModule::openCatalogImport(QWidget *host) {
    const CatalogPageContext page = fullSheetContext();
    const std::optional<QVariant> result = co_await CatalogImportPage::show(host, page);
    const bool committed = result && result->toBool();
    // Only a committed import makes the menus stale. The module must still exist here, since
    // catalog_ is read after the wait.
    if (committed) catalog_->state().menus().invalidate();
    co_return committed;
}

// Hands back the form's own result and invalidates nothing, unlike the wizard and the import.
QCoro::Task<std::optional<QVariant>> CatalogFeatureModule::openNewMenuForm(QWidget *host) {
    const CatalogPageContext page = sheetContext();
    const std::optional<QString> none;
    co_return co_await MenuFormPage::show(host, page, none);
}

QCoro::Task<bool> CatalogFeatureModule::openNewCategoryForm(QWidget *host) {
    // The host can be destroyed while the form is open or the create is running. The pointer then
    // turns null and the toasts are skipped, but the result is still returned.
    QPointer<QWidget> guard(host);
    const CatalogPageContext page = fullSheetContext();
    CatalogModule *catalog = catalog_.get();
    const std::optional<QString> none;
    const std::optional<QVariant> result = co_await CategoryFormPage::show(host, page, none, none);
    if (!result) co_return false;
    // The form answers in two ways: a string is the JSON body of a category still to be created
    // here, while any other value is returned as a bool.
    if (result->typeId() != QMetaType::QString) co_return result->toBool();
    const common::json::Json body = common::json::parseStrict(result->toString().toUtf8());
    try {
        co_await catalog->categoryMutations().createCategory(body);
    } catch (...) {
        // A create kept for the sync says nothing: the category shows once the cloud has it.
        if (guard && !parts::isOfflineQueued(std::current_exception()))
            QiroToast::showError(QStringLiteral("خطا"), guard,
                                 QStringLiteral("خطا در ایجاد دسته‌بندی"));
        // A create queued offline ends here too, so false does not mean that the category will
        // never appear.
        co_return false;
    }
    if (guard)
        QiroToast::showSuccess(guard, QStringLiteral("دسته‌بندی جدید با موفقیت ایجاد شد."),
                               QStringLiteral("ذخیره شد"));
    co_return true;
}

QCoro::Task<std::optional<SearchSelectItem>>
CatalogFeatureModule::openCategoryQuickCreate(QWidget *host, std::optional<QString> search,
                                              std::optional<QString> venue) {
    // Sits between the two contexts above: vendor, venues and tracker are added, but no clock or
    // image picker. `search` and `venue` are taken by value, so they last while the sheet is open.
    CatalogPageContext page = sheetContext();
    page.vendorContext = &app_.vendorContext();
    page.venues = &venues_;
    page.tracker = &app_.interactionTracker();
    co_return co_await CategoryQuickCreateSheet::show(host, page, search, venue);
}

void CatalogFeatureModule::installRoutes(AppRouteTable &routes) {
    const std::shared_ptr<ShellHooks> shell = routes.shell();
    // Runs once per page built, so each page carries the location of its own match. The lambda
    // keeps `this`, so the module must outlive the routes, while the shared pointer keeps the
    // shell hooks alive.
    const auto context = [this, shell](const RouteMatch &m) {
        CatalogPageContext c = sheetContext();
        c.vendorContext = &app_.vendorContext();
        c.venues = &venues_;
        c.headerServices = shell->headerServices();
        c.location = m.location;
        c.clock = &app_.clock();
        c.imagePicker = &app_.imagePicker();
        c.dragState = &app_.reorderDragState();
        c.tracker = &app_.interactionTracker();
        c.speedDial = &app_.speedDialOptions();
        // The hook is looked up when a page asks, so one set after the page was built is still
        // found; until then the answer is null.
        c.branchSwitch = [shell]() -> BranchVenueContext * {
            return shell->branchSwitch ? shell->branchSwitch() : nullptr;
        };
        return c;
    };
    // Each page waits for the sign-in and the venues behind its section's
    // stand-in page; a failed load shows the error with its retry.
    // The icon packs need no venue: their guard never waits.
    const auto add = [this, shell, &routes](const char *route, std::function<QWidget *(const RouteMatch &)> page) {
        const QString path = QString::fromLatin1(route);
        const bool needsVenue = path != QLatin1String("/catalog/icon-packs");
        routes.setShellPage(path, [this, shell, path, page, needsVenue](const RouteMatch &m) -> QWidget * {
            return guardedPage({.child = page(m),
                                .loading = needsVenue ? catalogRouteLoadingPage(path) : new IconPacksLoadingPage,
                                .name = QStringLiteral("catalogRouteGuard"),
                                .requiresVenue = needsVenue},
                               shell->requiredContext(), &app_.interactionTracker());
        });
    };
    add("/menus", [context](const RouteMatch &m) -> QWidget * { return new MenusListPage(context(m)); });
    add("/menus/:id", [context](const RouteMatch &m) -> QWidget * {
        return new MenuDetailPage(context(m), m.params.value(QStringLiteral("id")));
    });
    add("/categories", [context](const RouteMatch &m) -> QWidget * { return new CategoriesListPage(context(m)); });
    add("/categories/new", [context](const RouteMatch &m) -> QWidget * {
        auto *list = new CategoriesListPage(context(m));
        // Waits for the first show because the list has only just been made here and is not yet
        // inside its guard.
        runOnFirstShow(list, [list] { common::spawn(list->addCategory(), QStringLiteral("category route")); });
        return list;
    });
    add("/catalog/import", [context](const RouteMatch &m) -> QWidget * {
        auto *list = new MenusListPage(context(m));
        runOnFirstShow(list, [list] { common::spawn(list->openImport(), QStringLiteral("import route")); });
        return list;
    });
    add("/categories/:id", [context](const RouteMatch &m) -> QWidget * {
        return new CategoryDetailPage(context(m), m.params.value(QStringLiteral("id")));
    });
    add("/catalog/icon-packs",
        [context](const RouteMatch &m) -> QWidget * { return new IconPacksListPage(context(m)); });
    // The forms' own routes open them over their list, as the list does.
    const auto menuForm = [context](const RouteMatch &m) -> QWidget * {
        auto *list = new MenusListPage(context(m));
        // Both menu form routes share this builder. "/menus/new" has no id parameter, so the value
        // is empty and the add form opens; "/menus/:id/edit" fills it and opens that menu.
        const QString id = m.params.value(QStringLiteral("id"));
        runOnFirstShow(list, [list, id] {
            if (id.isEmpty())
                list->addMenu();
            else
                common::spawn(list->editMenu(id), QStringLiteral("menu route"));
        });
        return list;
    };
    add("/menus/new", menuForm);
    add("/menus/:id/edit", menuForm);
    add("/categories/:id/edit", [context](const RouteMatch &m) -> QWidget * {
        auto *list = new CategoriesListPage(context(m));
        const QString id = m.params.value(QStringLiteral("id"));
        // The id is captured by value, since this runs after the builder has returned and the
        // match may be gone.
        runOnFirstShow(list, [list, id] { common::spawn(list->editCategory(id), QStringLiteral("category route")); });
        return list;
    });
}

} // namespace qiro::app::catalog
