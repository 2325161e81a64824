#include "features/venues/module/venues_module.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include "common/async/spawn.h"
#include "core/database/app_database.h"
#include "core/errors/app_error.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_online_notifier.h"
#include "core/networking/resumable_uploader.h"
#include "core/platform/location/device_location_service.h"
#include "core/platform/location/location_platform.h"
#include "core/sync/sync_engine.h"
#include "core/sync/sync_mutation_envelope.h"
#include "features/auth/data/local_account_data.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/catalog/module/catalog_feature_module.h"
#include "features/catalog/state/catalog_module.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/feature_kit/guarded_loading_page.h"
#include "features/orders/state/orders_providers.h"
#include "features/venues/data/geocoding_service.h"
#include "features/venues/data/venues_local_cache.h"
#include "features/venues/presentation/branch_detail_page.h"
#include "features/venues/presentation/branch_menu_form_page.h"
#include "features/venues/presentation/branch_menu_timings_page.h"
#include "features/venues/presentation/branch_overrides_page.h"
#include "features/venues/presentation/branch_venue_switch.h"
#include "features/venues/presentation/branches_list_page.h"
#include "features/venues/presentation/venue_appearance_page.h"
#include "features/venues/presentation/venue_domain_gateway_sheet.h"
#include "features/venues/presentation/venue_page_context.h"
#include "features/venues/presentation/venues_list_page.h"
#include "features/venues/state/venue_appearance_state.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_images.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/map_tile_client.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/scaffold/required_context_guard.h"

namespace qiro::app {

VenuesModule::VenuesModule(AppServices &app) : app_(app) {}

namespace {

// A picture through the cloud's staged upload; its upload id.
QCoro::Task<QString> uploadVenueImage(ApiClient &client, QByteArray bytes, std::function<void(double)> progress) {
    ResumableUploader uploader(client);
    auto report = [progress](double fraction, int, int) {
        if (progress) progress(fraction);
    };
    const std::optional<QString> id = co_await uploader.uploadBytes(std::move(bytes), report);
    if (!id) throw AppError(AppErrorCode::validation, QStringLiteral("فایل تصویر خالی است."));
    co_return *id;
}

} // namespace

namespace {
// The module whose venues food pictures fall back on (one per process; tests may build several).
const VenuesModule *gFallbackOwner = nullptr;
} // namespace

std::unique_ptr<VenuesModule> VenuesModule::install(AppServices &app) {
    std::unique_ptr<VenuesModule> m(new VenuesModule(app));
    AuthController *auth = &app.authController();
    VendorContextController *context = &app.vendorContext();
    m->feature_ = std::make_unique<VenuesFeature>(
        app.cloud().cachedApiClient(), app.cloud().cacheInvalidation(), app.undoDeleteManager(),
        [auth, context]() -> std::optional<QString> {
            const auto &session = auth->session();
            if (!session) return std::nullopt;
            const auto &ctx = context->state();
            const auto &e = session->employee;
            return venueRequestScope(true, session->userId(), session->vendorId(), ctx.sessionBranchId,
                                     e ? e->id : std::nullopt, e ? e->branchId : std::nullopt, e.has_value(),
                                     e ? e->assignedBranchIds : QStringList(), e ? e->assignedVenueIds : QStringList());
        });
    m->feature_->setOnBranchDeleted([context](const QString &branchId) { context->clearUnavailableBranch(branchId); });
    // Food pictures without their own fall back on their venue's picture, read from the loaded venue list
    // (the one kept while it reloads); without a venue, the selected one's.
    AppFoodImage::setVenueFallbackProvider([feature = m->feature_.get(), context](const QString &venueId) {
        const QString id = venueId.isEmpty() ? context->state().selectedVenueId.value_or(QString()) : venueId;
        const QList<Venue> *list = feature->venuesList().valueOrNull();
        return venueFallbackImage(list ? *list : QList<Venue>(), id);
    });
    gFallbackOwner = m.get();
    // Pictures shown before the venues loaded choose again once they are in.
    QObject::connect(&m->feature_->venuesList(), &StateBase::changed, m->feature_.get(),
                     [] { AppFoodImage::venueFallbacksChanged(); });
    QObject::connect(context, &StateBase::changed, m->feature_.get(), [] { AppFoodImage::venueFallbacksChanged(); });
    // The account reset wipes the local copy before the session's caches go.
    auto &afterReset = app.localAccountData().hooks().afterReset;
    afterReset = [module = m.get(), rest = afterReset] {
        if (module->local_) module->local_->wipe();
        if (rest) rest();
    };
    return m;
}

VenuesModule::~VenuesModule() {
    if (gFallbackOwner == this) {
        AppFoodImage::setVenueFallbackProvider({});
        gFallbackOwner = nullptr;
    }
    releaseAppearance();
    releaseBranchSwitch();
    feature_.reset(); // after the undo manager, whose last delete may reach the venues
    local_.reset();
    deviceLocation_.reset();
    locationPlatform_.reset();
    iranLocations_.reset();
    geocoding_.reset();
    rankings_.reset();
}

void VenuesModule::releaseAppearance() { appearance_.reset(); }

void VenuesModule::releaseBranchSwitch() { branchSwitch_.reset(); }

void VenuesModule::addBranchSwitch(catalog::CatalogFeatureModule &catalog, orders::OrdersListNotifier &orders) {
    catalog_ = &catalog;
    branchSwitch_ = std::make_unique<VendorBranchVenueContext>(app_.vendorContext(), app_.branchesLookup(), *feature_);
    QObject::connect(
        branchSwitch_.get(), &VendorBranchVenueContext::selectionChanged, branchSwitch_.get(),
        [this, list = &orders](const std::optional<QString> &venueId, const std::optional<QString> &branchId) {
            feature_->invalidateVenues();
            catalog_->catalog().state().invalidateCatalog();
            if (list->loadCount() == 0) return;
            orders::OrdersQuery query = list->query();
            query.venueId = venueId;
            query.branchId = branchId;
            list->setQuery(std::move(query));
        });
}

void VenuesModule::addLocalCopy(std::unique_ptr<LocationPlatform> platform) {
    AppDatabase &database = app_.appDatabase();
    AuthController *auth = &app_.authController();
    local_ = std::make_unique<VenuesLocalCache>(database.database(), [auth]() -> std::optional<QString> {
        const auto &session = auth->session();
        return session ? session->vendorId() : std::nullopt;
    });
    auto venueChangesWaiting = [db = &database] {
        QSet<QString> ids;
        for (const auto &row : db->getUnsettledMutations()) {
            const QString kind = row.entityType.toLower();
            if (kind == u"branch" || kind == u"venue") ids.insert(localIdOfQueueKey(row.localId));
        }
        return ids;
    };
    feature_->repository().setOffline(
        VenuesRepository::Offline{local_.get(), &app_.syncEngine(), &app_.clock(), venueChangesWaiting});
    rankings_ = std::make_unique<RankingsRepository>(app_.cloud().apiClient());
    // The map screens' place search, reverse lookups and provinces.
    const auto map = HttpGavrelGeocodingService::settingsFor(app_.env().apiBaseUrl, app_.env().mapServiceKey);
    geocoding_ = std::make_unique<HttpGavrelGeocodingService>(map);
    {
        // The base map's tiles carry the map service's key to its own host only.
        MapTileClient::Settings tiles = MapTileClient::shared().settings();
        tiles.apiKey = map.mapServiceKey;
        tiles.keyDomain = map.mapServiceBase.host();
        MapTileClient::shared().configure(tiles);
        tileTemplates_ = HttpGavrelGeocodingService::tileTemplatesFor(app_.env().apiBaseUrl, map);
    }
    iranLocations_.reset(makeBundledIranLocationsProvider());
    // The device's position: the platform's source and the two questions the pickers may ask.
    locationPlatform_ = platform ? std::move(platform) : std::make_unique<QtLocationPlatform>();
    DeviceLocationService::Prompts locationPrompts;
    locationPrompts.enableService = [](QWidget *context) { return AppPermissionPrompts::showGpsPrompt(context); };
    locationPrompts.explainPermission = [](QWidget *context) -> QCoro::Task<bool> {
        const QString confirm = QStringLiteral("اجازه دادن");
        const QString message =
            QStringLiteral("برای پیدا کردن سریعتر موقعیت شما و تنظیم مرکز نقشه، دسترسی به موقعیت مکانی مورد نیاز است.");
        const QString title = QStringLiteral("دسترسی به موقعیت مکانی");
        const QString cancel = QStringLiteral("انصراف");
        co_return co_await AppConfirmDialog::show(context, confirm, message, title, cancel);
    };
    deviceLocation_ = std::make_unique<DeviceLocationService>(*locationPlatform_, std::move(locationPrompts));
    QObject::connect(&app_.syncEngine(), &SyncEngine::syncCompleted, feature_.get(),
                     [this](const QStringList &entities) {
                         for (const QString &e : entities) {
                             const QString kind = e.toLower();
                             if (kind != u"branch" && kind != u"venue") continue;
                             feature_->repository().settleLocalCopies();
                             feature_->forceRefreshVenues();
                             feature_->invalidateVenues();
                             return;
                         }
                     });
}

void VenuesModule::addAppearance() {
    appearance_ = std::make_unique<VenueAppearanceState>(feature_->repository(), app_.cloud().cacheInvalidation(),
                                                         app_.urlLauncher());
}

VenuePageContext VenuesModule::zonePageContext() const { return pageContext(); }

VenuePageContext VenuesModule::pageContext(EntityMetricSource *metrics) const {
    AppServices &app = app_;
    VenuePageContext ctx{*feature_, app.vendorContext(), app.clock(), &app.interactionTracker(),
                         [&app] { return app.router(); }};
    ctx.catalog = &catalog_->catalog();
    ctx.metrics = metrics ? metrics : rankings_.get();
    ctx.openNewMenuForm = [catalog = catalog_](QWidget *host) { return catalog->openNewMenuForm(host); };
    ctx.tiles.urlTemplates = tileTemplates_;
    ctx.geocoder = geocoding_.get();
    ctx.locations = iranLocations_.get();
    ctx.deviceLocation = deviceLocation_.get();
    ctx.uploadImage = [&app](QByteArray bytes, std::function<void(double)> progress) {
        return uploadVenueImage(app.cloud().apiClient(), std::move(bytes), std::move(progress));
    };
    ctx.appearance = appearance_.get();
    ctx.speedDial = &app.speedDialOptions();
    ctx.offline = &app.cloud().isOffline();
    ctx.tableGroups = tableGroups_;
    // The ordering switch sends a venue that is not ready to its set-up sheet.
    ctx.openDomainGateway = [base = ctx](QWidget *host, QString venueId, QString venueName) {
        return VenueDomainGatewaySheet::show(host, base, std::move(venueId), std::move(venueName));
    };
    return ctx;
}

void VenuesModule::installRoutes(AppRouteTable &routes) {
    routes.shell()->venueList = [this] {
        AsyncState<QList<Venue>> *list = &feature().venuesList();
        GuardVenueList v;
        v.state = list;
        v.isLoading = [list] { return list->isLoading() || list->state().isLoading(); };
        v.hasError = [list] { return list->state().hasError(); };
        v.hasItems = [list]() -> std::optional<bool> {
            const QList<Venue> *venues = list->valueOrNull();
            return venues ? std::optional(!venues->isEmpty()) : std::nullopt;
        };
        v.ensureLoaded = [list] { list->ensureLoaded(); };
        v.invalidate = [list] { list->invalidate(); };
        return v;
    };
    routes.shell()->branchSwitch = [this]() -> BranchVenueContext * {
        branchSwitch_->ensureLoaded();
        return &branchSwitch_->selector();
    };

    // The venue pages; the forms' own routes open them over their list, as the list does.
    routes.setShellPage(QStringLiteral("/venues"),
                        [this](const RouteMatch &) { return new VenuesListPage(pageContext()); });
    const auto venueForm = [this](const RouteMatch &m) {
        auto *list = new VenuesListPage(pageContext());
        const std::optional<QString> id = m.params.contains(QStringLiteral("id"))
                                              ? std::optional(m.params.value(QStringLiteral("id")))
                                              : std::nullopt;
        QTimer::singleShot(0, list,
                           [list, id] { common::spawn(list->openVenueForm(id), QStringLiteral("venue route")); });
        return static_cast<QWidget *>(list);
    };
    routes.setShellPage(QStringLiteral("/venues/new"), venueForm);
    routes.setShellPage(QStringLiteral("/venues/:id"), venueForm);
    routes.setShellPage(QStringLiteral("/venues/:id/appearance"), [this](const RouteMatch &m) -> QWidget * {
        return new VenueAppearancePage(pageContext(), m.params.value(QStringLiteral("id")));
    });
    // The list waits for the vendor's venue behind its own placeholder.
    const std::shared_ptr<ShellHooks> shell = routes.shell();
    routes.setShellPage(QStringLiteral("/branches"), [this, shell](const RouteMatch &) -> QWidget * {
        return guardedPage({.child = new BranchesListPage(pageContext()),
                            .loading = new BranchesLoadingPage,
                            .name = QStringLiteral("branchesRouteGuard")},
                           shell->requiredContext ? shell->requiredContext() : nullptr, &app_.interactionTracker());
    });
    // One branch's pages wait for the venue (and the branch, once one is
    // named) like the list; a form opened over the list waits until it shows.
    // Each titled stand-in outlines its page: the detail's cover, a form's fields, a list's rows.
    const auto loadingKindOf = [](const QString &name) {
        if (name == QLatin1String("branchDetailLoadingPage")) return DetailLoadingKind::cover;
        if (name == QLatin1String("branchEditLoadingPage")) return DetailLoadingKind::fields;
        return DetailLoadingKind::rows;
    };
    const auto guarded = [this, shell, loadingKindOf](QWidget *child, bool needsBranch, const QString &loadingTitle,
                                                      const QString &loadingName) -> QWidget * {
        // The timings route waits behind the timings page's own skeleton.
        QWidget *loading =
            loadingTitle.isEmpty() ? nullptr
            : loadingName == QLatin1String("branchMenuTimingsLoadingPage")
                ? guardedLoadingPage(loadingName, loadingTitle, QString(), [] { return branchMenuTimingsSkeleton(); })
                : guardedLoadingPage(loadingName, loadingTitle, QString(), loadingKindOf(loadingName));
        return guardedPage({.child = child,
                            .loading = loading,
                            .name = QStringLiteral("branchRouteGuard"),
                            .requiresBranch = needsBranch},
                           shell->requiredContext ? shell->requiredContext() : nullptr, &app_.interactionTracker());
    };
    const auto branchForm = [this, guarded](const RouteMatch &m) {
        auto *list = new BranchesListPage(pageContext());
        const QString venue = m.params.value(QStringLiteral("venueId"));
        const std::optional<QString> id = m.params.contains(QStringLiteral("branchId"))
                                              ? std::optional(m.params.value(QStringLiteral("branchId")))
                                              : std::nullopt;
        runOnFirstShow(list, [list, venue, id] {
            common::spawn(list->openBranchForm(venue, id), QStringLiteral("branch route"));
        });
        return id ? guarded(list, true, QStringLiteral("ویرایش"), QStringLiteral("branchEditLoadingPage"))
                  : guarded(list, false, QString(), QString());
    };
    routes.setShellPage(QStringLiteral("/branches/new/:venueId"), branchForm);
    routes.setShellPage(QStringLiteral("/branches/:venueId/:branchId/edit"), branchForm);

    // The branch screens open over the branches list, as the list itself opens
    // them; their statistics tab reads the vendor's rankings.
    const auto rankings = std::make_shared<RankingsRepository>(app_.cloud().apiClient());
    const auto overList = [this, rankings, guarded](std::function<QWidget *(const VenuePageContext &)> build,
                                                    bool fullScreen, const QString &loadingTitle = {},
                                                    const QString &loadingName = {}) -> QWidget * {
        auto *list = new BranchesListPage(pageContext(rankings.get()));
        const VenuePageContext ctx = pageContext(rankings.get());
        runOnFirstShow(list, [list, ctx, build, fullScreen] {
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
        return guarded(list, true, loadingTitle, loadingName);
    };
    const auto ids = [](const RouteMatch &m) {
        return std::tuple{m.params.value(QStringLiteral("venueId")), m.params.value(QStringLiteral("branchId")),
                          m.params.value(QStringLiteral("branchMenuId"))};
    };
    routes.setShellPage(QStringLiteral("/branches/:venueId/:branchId"), [overList, ids](const RouteMatch &m) {
        const auto [venue, branch, none] = ids(m);
        return overList(
            [venue, branch](const VenuePageContext &c) { return new BranchDetailPage(c, venue, branch, 0, true); },
            true, QStringLiteral("جزئیات شعبه"), QStringLiteral("branchDetailLoadingPage"));
    });
    routes.setShellPage(QStringLiteral("/branches/:venueId/:branchId/overrides"), [overList](const RouteMatch &) {
        return overList([](const VenuePageContext &c) { return new BranchOverridesPage(c); }, false,
                        QStringLiteral("تنظیمات شعبه"), QStringLiteral("branchOverridesLoadingPage"));
    });
    const auto branchMenuForm = [overList, ids](const RouteMatch &m) {
        const auto [venue, branch, menu] = ids(m);
        const std::optional<QString> id = menu.isEmpty() ? std::nullopt : std::optional(menu);
        return overList(
            [venue, branch, id](const VenuePageContext &c) { return new BranchMenuFormPage(c, venue, branch, id); },
            false);
    };
    routes.setShellPage(QStringLiteral("/branches/:venueId/:branchId/menus/new"), branchMenuForm);
    routes.setShellPage(QStringLiteral("/branches/:venueId/:branchId/menus/:branchMenuId/edit"), branchMenuForm);
    routes.setShellPage(
        QStringLiteral("/branches/:venueId/:branchId/menus/:branchMenuId/timings"),
        [overList, ids](const RouteMatch &m) {
            const auto [venue, branch, menu] = ids(m);
            return overList(
                [venue, branch, menu](const VenuePageContext &c) {
                    return new BranchMenuTimingsPage(c, BranchMenuTimingsPage::Ids{venue, branch, menu, std::nullopt});
                },
                false, QStringLiteral("زمان‌بندی منو"), QStringLiteral("branchMenuTimingsLoadingPage"));
        });
}

} // namespace qiro::app
