/*
 * Wires the bundles feature into the app: it creates the feature's objects, ties the list to the
 * app-wide cache invalidation and registers the pages. Installing comes first, and the routes and
 * the banner factory then draw on the objects and services it set up. Each matched route gathers
 * its dependencies anew and wraps the list page in a guard, and the form routes open the form on
 * top of that same list. Pages and route handlers hold plain references and pointers into the
 * module, so it has to outlive them.
 */
#include "features/bundles/module/bundles_module.h"

#include <QPointer>

#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/networking/api_client.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_online_notifier.h"
#include "core/networking/resumable_uploader.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_typography.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/lookups_state.h"
#include "features/bundles/presentation/bundles_pages.h"
#include "features/catalog/module/catalog_feature_module.h"
#include "features/catalog/state/catalog_module.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/foods/module/foods_module.h"
#include "features/foods/state/food_form_state.h"
#include "shared/components/entity_cards.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/scaffold/required_context_guard.h"
#include "shared/widgets/themed_label.h"

#include <QVBoxLayout>

namespace qiro::app {

namespace {
// Registering and unregistering must use the same key, or the hook would stay behind after the
// module is gone.
const QString kBundlesProvider = QStringLiteral("bundlesListProvider");

// What the route shows while the sign-in and the venues load.
QWidget *bundlesLoadingPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("bundlesLoadingPage"));
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, 0);
    col->setSpacing(AppSpacing::sm);
    col->addWidget(new ThemedLabel(QStringLiteral("بسته‌ها"), AppTypography::font(20, 800), roles::onSurface));
    // Four placeholder cards, given 0, 0.1, 0.2 and 0.3 in turn.
    for (int i = 0; i < 4; ++i)
        col->addWidget(BundleCard::skeleton(i * 0.1));
    // The stretch takes the spare height, so the cards stay at the top instead of spreading out.
    col->addStretch(1);
    return page;
}
} // namespace

// Only references are kept, so the app services and the catalog module must both outlive this
// object; the destructor still uses the services.
BundlesModule::BundlesModule(AppServices &app, catalog::CatalogFeatureModule &catalog) : app_(app), catalog_(catalog) {}

// Creates the parts in order of dependence: the API first, then the filter, then the list that
// needs both, and last the mutations, which need the API, the list and the details.
std::unique_ptr<BundlesModule> BundlesModule::install(AppServices &app, catalog::CatalogFeatureModule &catalog) {
    std::unique_ptr<BundlesModule> m(new BundlesModule(app, catalog));
    FoundationProviders &cloud = app.cloud();
    m->api_ = std::make_unique<BundlesApi>(cloud.cachedApiClient());
    m->filter_ = std::make_unique<BundleFilterNotifier>();
    m->list_ = std::make_unique<BundlesListNotifier>(*m->api_, *m->filter_);
    m->details_ = std::make_unique<BundleDetails>(*m->api_);
    // After a mutation names an id, this callback drops the stored details of that bundle. It
    // holds a plain pointer, so the details must be destroyed after the mutations.
    m->mutations_ = std::make_unique<BundleMutations>(
        *m->api_, *m->list_, &app.undoDeleteManager(),
        [details = m->details_.get()](const QString &id) { details->invalidate(id); });
    m->metrics_ = std::make_unique<RankingsRepository>(cloud.apiClient());
    // The catalog's invalidation rebuilds the list too.
    QPointer<BundlesListNotifier> list(m->list_.get());
    // The hook holds a guarded pointer, which turns null when the list is destroyed, so a late
    // call does nothing. The second hook is left empty.
    cloud.cacheInvalidation().registerProvider(kBundlesProvider,
                                               CacheInvalidationRegistry::ProviderHooks{[list] {
                                                                                            if (list)
                                                                                                list->invalidate();
                                                                                        },
                                                                                        {}});
    return m;
}

// Unregisters first, so that no invalidation reaches a half-destroyed module. The parts then go in
// the reverse order of their creation; the explicit resets keep that order whatever the order of
// the member declarations.
BundlesModule::~BundlesModule() {
    app_.cloud().cacheInvalidation().unregisterProvider(kBundlesProvider);
    metrics_.reset();
    mutations_.reset();
    details_.reset();
    list_.reset();
    filter_.reset();
    api_.reset();
}

// The returned factory captures the app services and not the module, so it depends only on the
// services staying alive. The router is looked up at each navigation, and without one the tap does
// nothing.
std::function<QWidget *()> BundlesModule::goldenBannerFactory() {
    AppServices *app = &app_;
    return [app]() -> QWidget * {
        return new BundleGoldenBannerCard(app->vendorContext(), &app->interactionTracker(), [app](const QString &path) {
            if (Router *router = app->router()) router->go(path);
        });
    };
}

// Registers four paths that all show the list page. The handlers capture this module and share
// ownership of the shell hooks, which keeps the hooks alive as long as a handler exists.
void BundlesModule::installRoutes(AppRouteTable &routes) {
    const std::shared_ptr<ShellHooks> shell = routes.shell();
    // Runs once per matched route, so each page gets the current location and header services. The
    // optional services are set one by one after the required references.
    const auto deps = [this, shell](const RouteMatch &match) {
        AppServices &app = app_;
        BundlesPageDeps d{*list_, *filter_, *mutations_, app.vendorContext(), catalog_.catalog().state(), app.clock()};
        d.tracker = &app.interactionTracker();
        d.headerServices = shell->headerServices ? shell->headerServices() : nullptr;
        d.location = match.location;
        d.dragState = &app.reorderDragState();
        d.speedDial = &app.speedDialOptions();
        d.fab = &app.fabVisibility();
        // Derives the venue choices from the branches, since several branches can share a venue.
        // Branches with venues (v1, "North"), (v1, "North"), none and (v2, unnamed) give v1 as
        // "North" and v2 as "v2".
        d.venues = [&app] {
            QList<BundleVenueChoice> out;
            // Asks for the load but does not wait for it. Until the branches are there the result
            // is an empty list, so a caller has to ask again later.
            app.branchesLookup().ensureLoaded();
            if (const auto *value = app.branchesLookup().state().valueOrNull())
                for (const BranchLookupItem &b : *value) {
                    if (!b.venueId || b.venueId->isEmpty()) continue;
                    // The first branch of a venue decides its name; later ones are skipped. The
                    // search is linear over the venues found so far.
                    if (std::any_of(out.begin(), out.end(),
                                    [&](const BundleVenueChoice &v) { return v.id == *b.venueId; }))
                        continue;
                    out.push_back({*b.venueId, b.venueName.value_or(*b.venueId)});
                }
            return out;
        };
        d.navigate = [&app](const QString &path) {
            if (Router *router = app.router()) router->go(path);
        };
        d.offline = &app.cloud().isOffline();
        d.newGallery = [] { return FoodsModule::newImageGallery(); };
        // The gallery is shared with the foods feature and takes its own item type, so the items
        // are copied field by field. Their order is kept, which is what makes currentIndex and
        // mainIndex valid for the new list.
        d.showGallery = [](QWidget *gallery, BundleGalleryParams p) {
            std::vector<FoodGalleryItem> items;
            for (const BundleGalleryItem &g : p.items) {
                FoodGalleryItem f;
                f.mediaId = g.mediaId;
                f.url = g.url;
                f.thumbnailUrl = g.thumbnailUrl;
                f.bytes = g.bytes;
                f.stagedUploadId = g.stagedUploadId;
                f.isUploading = g.uploading;
                f.uploadProgress = g.progress;
                f.localKey = g.localKey;
                items.push_back(std::move(f));
            }
            FoodsModule::showImageGallery(gallery, std::move(items), p.currentIndex, p.mainIndex,
                                          std::move(p.onCurrentIndexChanged), std::move(p.onSetMain),
                                          std::move(p.onRemove), std::move(p.onAdd),
                                          QStringLiteral("افزودن تصاویر پکیج (گالری)"));
        };
        ApiClient *client = &app.cloud().apiClient();
        // A coroutine lambda keeps its captures in the closure and not in the coroutine frame. The
        // client pointer is read before the first suspension, while the parameters, taken by
        // value, live in the frame until the upload ends. Code added after the co_await should not
        // use the capture.
        d.uploadImage = [client](QByteArray bytes, std::function<void(double)> progress) -> QCoro::Task<QString> {
            ResumableUploader uploader(*client);
            // Named, not built inside the co_await: GCC 12 destroys such temporaries twice.
            const ResumableUploader::Progress report = [progress](double fraction, int, int) {
                if (progress) progress(fraction);
            };
            const QByteArray data = std::move(bytes);
            const std::optional<QString> id = co_await uploader.uploadBytes(data, report);
            // No id becomes an exception, so a caller receives either a usable id or an error and
            // never an empty result.
            if (!id) throw AppError(AppErrorCode::validation, QStringLiteral("فایل تصویر خالی است."));
            co_return *id;
        };
        // Still owned by the module; the page only borrows it.
        d.metrics = metrics_.get();
        return d;
    };
    // Each page waits for the sign-in and the venues; the form opens over the list once it shows.
    const auto guarded = [this, shell](QWidget *child) -> QWidget * {
        return guardedPage(
            {.child = child, .loading = bundlesLoadingPage(), .name = QStringLiteral("bundlesRouteGuard")},
            shell->requiredContext(), &app_.interactionTracker());
    };
    // Makes the handler for a form route. For a new bundle the id is ignored, and a missing or
    // empty id also opens the blank form, as openForm then gets no id.
    const auto withForm = [deps, guarded](bool isNew) {
        return [deps, guarded, isNew](const RouteMatch &m) -> QWidget * {
            auto *page = new BundlesListPage(deps(m));
            const QString id = m.params.value(QStringLiteral("id"));
            const std::optional<QString> bundle = isNew || id.isEmpty() ? std::nullopt : std::optional<QString>(id);
            QPointer<BundlesListPage> target(page);
            // The form needs a visible page, so opening it waits for the first show, which the
            // guard may delay. The page can be deleted before that, hence the guarded pointer and
            // the check.
            page->runOnFirstShow([target, bundle] {
                if (target) common::spawn(target->openForm(bundle), QStringLiteral("bundle form route"));
            });
            return guarded(page);
        };
    };
    routes.setShellPage(QStringLiteral("/bundles"),
                        [deps, guarded](const RouteMatch &m) { return guarded(new BundlesListPage(deps(m))); });
    routes.setShellPage(QStringLiteral("/bundles/new"), withForm(true));
    routes.setShellPage(QStringLiteral("/bundles/:id/edit"), withForm(false));
    // A plain bundle address opens the same form as its edit address: /bundles/42 and
    // /bundles/42/edit both pass the id "42".
    routes.setShellPage(QStringLiteral("/bundles/:id"), withForm(false));
}

} // namespace qiro::app
