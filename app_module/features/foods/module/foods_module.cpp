/*
 * Builds what the food and dietary tag pages work through and maps routes to those pages.
 * install() creates the module with its backend, metrics and sections; installRoutes() then keeps
 * the shell and registers the page builders. Each page gets a new FoodsPageDeps from pageDeps()
 * when its route is matched, and is wrapped by guardedPage. showFoodForm() opens the same form
 * outside a route with the same kind of dependencies. Those dependencies hold raw pointers into
 * this module and the app services, so both must outlive the pages.
 */
#include "features/foods/module/foods_module.h"

#include <QPointer>

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_online_notifier.h"
#include "features/auth/state/lookups_state.h"
#include "features/catalog/module/catalog_feature_module.h"
#include "features/catalog/state/catalog_module.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/foods/data/catalog_foods_backend.h"
#include "features/foods/data/food_sections_backend.h"
#include "features/foods/presentation/food_detail_page.h"
#include "features/foods/presentation/food_form_page.h"
#include "features/foods/presentation/food_image_gallery_picker.h"
#include "features/foods/presentation/foods_loading_pages.h"
#include "features/foods/presentation/foods_pages.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/scaffold/required_context_guard.h"
#include "shared/components/search_select.h"

namespace qiro::app {

// Leaves backend_, metrics_ and sections_ null until install() fills them. The three arguments are
// kept as references and must outlive the module.
FoodsModule::FoodsModule(AppServices &app, catalog::CatalogFeatureModule &catalog, VenuesFeature &venues)
    : app_(app), catalog_(catalog), venues_(venues) {}

namespace {

// The venue select lists the venues of the request scope when there are any,
// else those of the grouped branches; the branches screen lists every venue's branches.
QCoro::Task<FoodVenueLists> loadFoodVenues(VenuesFeature &feature) {
    FoodVenueLists out;
    auto &grouped = feature.groupedBranches();
    // A load that failed earlier is tried again before its result is awaited. These two awaits
    // have no try around them, so what they throw ends the whole load, unlike a failure of the
    // venue list below.
    if (grouped.state().hasError()) co_await grouped.refresh();
    const QList<Venue> all = co_await grouped.future();
    for (const Venue &v : all) {
        FoodVenueChoice venue{v.id, v.name, {}};
        for (const Branch &b : v.branches)
            venue.branches.push_back({b.id, b.name, v.id});
        out.withBranches.push_back(venue);
    }
    QList<Venue> scoped;
    try {
        // The await assigns only on success, so after a failure scoped is still empty and the
        // fallback below takes over.
        scoped = co_await feature.venuesList().future();
    } catch (const common::WaitAbandoned &) {
        // This handler must stay ahead of the catch-all. Otherwise an abandoned wait would be
        // taken for a failed list, and the coroutine would carry on with the fallback.
        throw;
    } catch (...) {
        // The grouped list names the venues too.
    }
    for (const Venue &v : scoped)
        out.selectable.push_back({v.id, v.name, {}});
    // If the scope gives no venues but the grouped list holds A and B, the select offers A and B.
    // Selectable entries carry an empty branch list in both cases; the branches are found only in
    // withBranches.
    if (out.selectable.isEmpty())
        for (const FoodVenueChoice &v : out.withBranches)
            out.selectable.push_back({v.id, v.name, {}});
    co_return out;
}

QCoro::Task<void> refreshVenueList(VenuesFeature &feature) { co_await feature.venuesList().refresh(); }

} // namespace

// The picker is created without a parent, so the caller must place it in a widget tree or delete
// it.
QWidget *FoodsModule::newImageGallery() { return new FoodImageGalleryPicker; }

void FoodsModule::showImageGallery(QWidget *gallery, std::vector<FoodGalleryItem> items, int currentIndex,
                                   int primaryIndex, std::function<void(int)> onCurrentIndexChanged,
                                   std::function<void(int)> onSetPrimary, std::function<void(int)> onDelete,
                                   std::function<void()> onAdd, QString emptyTitle) {
    // A null pointer or a widget of another class makes the cast null, and the call then does
    // nothing. Only a widget from newImageGallery() is meant here.
    auto *picker = qobject_cast<FoodImageGalleryPicker *>(gallery);
    if (!picker) return;
    FoodImageGalleryPicker::Params params;
    params.items = std::move(items);
    params.currentIndex = currentIndex;
    params.primaryIndex = primaryIndex;
    params.onCurrentIndexChanged = std::move(onCurrentIndexChanged);
    params.onSetPrimary = std::move(onSetPrimary);
    params.onDelete = std::move(onDelete);
    params.onAdd = std::move(onAdd);
    params.emptyTitle = std::move(emptyTitle);
    picker->setParams(std::move(params));
}

std::unique_ptr<FoodsModule> FoodsModule::install(AppServices &app, catalog::CatalogFeatureModule &catalog,
                                                  inventory::InventoryRepository &inventory, VenuesFeature &venues) {
    // The constructor is private, which std::make_unique could not reach, so the object is created
    // with new inside this member.
    std::unique_ptr<FoodsModule> m(new FoodsModule(app, catalog, venues));
    FoundationProviders &cloud = app.cloud();
    m->backend_ = std::make_unique<CatalogFoodsBackend>(catalog.catalog(), cloud.cachedApiClient(), cloud.apiClient(),
                                                        venues.repository());
    m->metrics_ = std::make_unique<RankingsRepository>(cloud.apiClient());
    // The sections use the API client of the same catalog object the backend is built on, so both
    // work against one catalog.
    m->sections_ = std::make_unique<CloudFoodSections>(catalog.catalog().api(), cloud.cachedApiClient(),
                                                       cloud.apiClient(), inventory);
    return m;
}

FoodsModule::~FoodsModule() {
    // The header only forward-declares these types, and unique_ptr needs the full type to delete
    // its object, so the destructor is defined here. The explicit resets also fix the order:
    // metrics, sections, then backend, all while the module's other members still exist.
    metrics_.reset();
    sections_.reset();
    backend_.reset();
}

FoodsBackend &FoodsModule::backend() const { return *backend_; }

QCoro::Task<std::optional<QVariant>> FoodsModule::showFoodForm(QWidget *context, QString foodId) {
    // The local copy keeps the shell alive while the sheet is open. It is null until
    // installRoutes() has run, which pageDeps() accepts by passing no header services.
    const std::shared_ptr<ShellHooks> shell = shell_;
    FoodsPageDeps deps = pageDeps(shell, QString());
    const std::optional<QString> food = foodId;
    // Written as the foods list writes it, over every food; a failure is told over the opener.
    deps.saveFood = foodsListSave(deps, context, QStringLiteral("all"), food);
    // deps is moved only now, after foodsListSave has read it; moving it earlier would hand that
    // call an emptied object.
    co_return co_await FoodFormPage::show(context, std::move(deps), food, std::nullopt, 0);
}

FoodsPageDeps FoodsModule::pageDeps(const std::shared_ptr<ShellHooks> &shell, const QString &location) {
    AppServices &app = app_;
    // These values are matched by position, so their order must follow the field order of
    // FoodsPageDeps.
    FoodsPageDeps d{*backend_,
                    app.vendorContext(),
                    app.imagePicker(),
                    &app.interactionTracker(),
                    shell && shell->headerServices ? shell->headerServices() : nullptr,
                    location,
                    &app.undoDeleteManager(),
                    &app.reorderDragState()};
    // One object fills both fields, since CloudFoodSections implements the sections interface and
    // the recipe assistant interface.
    d.sections = sections_.get();
    d.recipeAssistant = sections_.get();
    d.clock = &app.clock();
    d.timerClock = &app.clock();
    // The banner, the enhancer and the modifier group choices are copied as they are now. A setter
    // called later affects pages built afterwards, not those already open.
    d.listBanner = listBanner_;
    d.enhanceImage = imageEnhancer_;
    d.speedDial = &app.speedDialOptions();
    d.openCatalogImport = [catalog = &catalog_](QWidget *host) { return catalog->openCatalogImport(host); };
    d.modifierGroupChoices = modifierGroupChoices_;
    // The lookup runs each time a page calls it, so venue changes are seen without building the
    // dependencies again.
    d.venues = [feature = &venues_] { return loadFoodVenues(*feature); };
    d.refreshVenues = [feature = &venues_] { return refreshVenueList(*feature); };
    d.metrics = metrics_.get();
    d.offline = &app.cloud().isOffline();
    d.fab = &app.fabVisibility();
    // app is itself a reference, so the capture refers to the AppServices object and stays valid
    // after this function returns.
    d.branches = [&app] {
        QList<FoodBranchChoice> out;
        // The load is started but not awaited. Until the lookup has a value the list comes back
        // empty, so an empty list does not prove that there are no branches.
        app.branchesLookup().ensureLoaded();
        if (const auto *value = app.branchesLookup().state().valueOrNull())
            for (const BranchLookupItem &b : *value)
                out.push_back({b.id, b.name, b.venueId.value_or(QString())});
        return out;
    };
    d.openCategoryForm = [catalog = &catalog_](QWidget *host) { return catalog->openNewCategoryForm(host); };
    d.quickCreateCategory = [catalog = &catalog_](QWidget *host, std::optional<QString> search,
                                                  std::optional<QString> venue) {
        return catalog->openCategoryQuickCreate(host, std::move(search), std::move(venue));
    };
    return d;
}

void FoodsModule::installRoutes(AppRouteTable &routes) {
    const std::shared_ptr<ShellHooks> shell = routes.shell();
    // Kept for showFoodForm(), which has no route table to ask for the shell.
    shell_ = shell;
    // The closure holds this, so the module must still exist whenever a route is matched.
    const auto deps = [this, shell](const RouteMatch &match) { return pageDeps(shell, match.location); };
    // Each page waits for the sign-in and the venues behind its stand-in.
    const auto guarded = [shell, &app = app_](QWidget *child, QWidget *loading) -> QWidget * {
        return guardedPage({.child = child, .loading = loading, .name = QStringLiteral("foodsRouteGuard")},
                           shell->requiredContext ? shell->requiredContext() : nullptr, &app.interactionTracker());
    };
    // The food form over the foods list; "?categoryId=" names the list the form was opened from.
    const auto form = [deps, guarded](int screen) {
        // Returns a page builder for one screen of the form: 0 for the new and edit routes, 1 for
        // the formula route.
        return [deps, guarded, screen](const RouteMatch &m) -> QWidget * {
            auto *page = new FoodsListPage(deps(m));
            const QString category = m.query.queryItemValue(QStringLiteral("categoryId"));
            // Only screen 0 follows the category: /foods/new?categoryId=c7 selects c7 in the list
            // beneath, while the formula route ignores the parameter.
            if (screen == 0 && !category.isEmpty()) page->selectCategory(category);
            const QString id = m.params.value(QStringLiteral("id"));
            // /foods/new has no id parameter, so food stays empty and the form opens for a new
            // food.
            const std::optional<QString> food = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
            // The form opens on the page's first show, by which time the page may already be
            // deleted. QPointer turns null in that case, and the callback then does nothing.
            QPointer<FoodsListPage> self(page);
            runOnFirstShow(page, [self, food, screen] {
                if (self) common::spawn(self->openFoodForm(food, screen), QStringLiteral("food form route"));
            });
            QWidget *loading =
                food ? foodsRouteLoadingPage(QStringLiteral("foodEditLoadingPage"), QStringLiteral("ویرایش"),
                                             foodsDetailSkeleton(FoodsDetailLoading::foodForm))
                     : nullptr;
            return guarded(page, loading);
        };
    };
    routes.setShellPage(QStringLiteral("/foods"), [deps, guarded](const RouteMatch &m) {
        return guarded(new FoodsListPage(deps(m)), foodsLoadingPage());
    });
    routes.setShellPage(QStringLiteral("/foods/new"), form(0));
    routes.setShellPage(QStringLiteral("/foods/:id/edit"), form(0));
    routes.setShellPage(QStringLiteral("/foods/:id/formula"), form(1));
    routes.setShellPage(QStringLiteral("/foods/:id"), [deps, guarded](const RouteMatch &m) {
        const QString category = m.query.queryItemValue(QStringLiteral("categoryId"));
        // A missing or empty categoryId is passed as no category, so the page never receives an
        // empty id.
        auto *page = new FoodDetailPage(deps(m), m.params.value(QStringLiteral("id")),
                                        category.isEmpty() ? std::nullopt : std::optional<QString>(category));
        return guarded(page,
                       foodsRouteLoadingPage(QStringLiteral("foodDetailLoadingPage"), QStringLiteral("جزئیات غذا"),
                                             foodsDetailSkeleton(FoodsDetailLoading::cover)));
    });
    routes.setShellPage(QStringLiteral("/dietary-tags"), [deps, guarded](const RouteMatch &m) {
        return guarded(new DietaryTagsListPage(deps(m)), dietaryTagsLoadingPage());
    });
    // The tag form over the tags list, as the list opens it.
    const auto tagForm = [deps, guarded](const RouteMatch &m) -> QWidget * {
        auto *page = new DietaryTagsListPage(deps(m));
        const QString id = m.params.value(QStringLiteral("id"));
        // The new route carries no id, which makes tag empty and opens a blank form;
        // /dietary-tags/5 opens the form for tag "5". One builder can therefore serve both routes.
        const std::optional<QString> tag = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        QPointer<DietaryTagsListPage> self(page);
        runOnFirstShow(page, [self, tag] {
            if (self) common::spawn(self->openTagForm(tag), QStringLiteral("tag form route"));
        });
        QWidget *loading =
            tag ? foodsRouteLoadingPage(QStringLiteral("dietaryTagEditLoadingPage"), QStringLiteral("ویرایش"),
                                        foodsDetailSkeleton(FoodsDetailLoading::fields))
                : nullptr;
        return guarded(page, loading);
    };
    routes.setShellPage(QStringLiteral("/dietary-tags/new"), tagForm);
    routes.setShellPage(QStringLiteral("/dietary-tags/:id"), tagForm);
}

} // namespace qiro::app
