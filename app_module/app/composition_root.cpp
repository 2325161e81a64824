#include "app/composition_root.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QTimer>

#include "app/api_usage_sender.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/database/app_database.h"
#include "core/locale/locale_controller.h"
#include "core/networking/api_cache_service.h"
#include "core/networking/api_client.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/error_logger.h"
#include "core/networking/network_service.h"
#include "core/networking/server_clock.h"
#include "core/notifications/notification_preferences.h"
#include "core/notifications/notification_service.h"
#include "core/platform/database/database_connection.h"
#include "core/platform/device/app_paths.h"
#include "core/platform/networking/http_client.h"
#include "core/platform/notifications/desktop_notifier.h"
#include "core/realtime/hybrid_realtime_service.h"
#include "core/realtime/permissions_sync_coordinator.h"
#include "core/realtime/realtime_coordinator.h"
#include "core/realtime/reverb_web_socket_client.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/state/realtime_clock.h"
#include "core/state/reorder_drag_state_notifier.h"
#include "core/state/speed_dial_flags.h"
#include "core/state/theme_controller.h"
#include "core/storage/auth_storage.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/sync/cloud_sync_transport.h"
#include "core/sync/hub_sync_transport.h"
#include "core/sync/lan_worker_client.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_engine.h"
#include "core/sync/sync_service.h"
#include "core/ui_presentation/modal_host.h"
#include "core/ui_presentation/modal_observer.h"
#include "core/ui_presentation/presentation_queue.h"
#include "core/ui_presentation/router.h"
#include "core/ui_presentation/toast_service.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/data/local_account_data.h"
#include "features/auth/data/lookups_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/splash_completed.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/catalog/presentation/branch_menu_tree.h"
#include "features/catalog/state/catalog_module.h"
#include "features/foods/data/catalog_foods_backend.h"
#include "features/foods/data/food_sections_backend.h"
#include "features/onboarding/data/onboarding_repository.h"
#include "features/orders/data/orders_repository.h"
#include "features/orders/state/orders_filter.h"
#include "features/orders/state/orders_providers.h"
#include "features/printers/domain/order_printing.h"
#include "features/printers/presentation/printer_sheets.h"
#include "features/printers/runtime/agent_discovery.h"
#include "features/printers/runtime/print_deduplicator.h"
#include "features/printers/runtime/print_orchestrator.h"
#include "features/printers/runtime/print_routing_engine.h"
#include "features/printers/runtime/printer_registry_lifecycle.h"
#include "features/printers/state/post_pair_rule_prompt_coordinator.h"
#include "features/printers/state/printers_feature.h"
#include "features/venues/data/geocoding_service.h"
#include "features/venues/data/venues_local_cache.h"
#include "features/venues/presentation/branch_venue_switch.h"
#include "features/venues/state/venue_appearance_state.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/header/qiro_header_config.h"
#include "shared/components/media/modal_content_presenter.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/navigation/tutorial_target.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/utils/url_utils.h"

namespace qiro::app {
namespace {

std::unique_ptr<PreferencesBackend> defaultPreferencesBackend(const AppPaths &paths) {
    const QString folder = paths.appSupportDirectory().value_or(paths.documentsDirectory().value_or(QDir::homePath()));
    QDir().mkpath(folder);
    return std::make_unique<JsonFilePreferencesBackend>(
        QDir(folder).filePath(JsonFilePreferencesBackend::defaultFileName()));
}

} // namespace

CompositionRoot::CompositionRoot(CompositionRootOptions options)
    : env_(options.env.value_or(AppEnv::fromEnvironment())),
      clock_(options.clock ? options.clock : &common::systemClock()),
      auth_(std::make_shared<AuthHooks>()),
      launcher_(options.agentStarter) {
    // 1. Where things are kept, and the preferences.
    paths_ = options.paths ? std::move(options.paths) : std::make_unique<SystemAppPaths>();
    sharedPreferences_ = std::make_unique<SharedPreferences>(
        options.preferencesBackend ? std::move(options.preferencesBackend) : defaultPreferencesBackend(*paths_));
    preferences_ = std::make_unique<PreferencesStorage>(*sharedPreferences_);

    // 2. The cloud: client, caches, reachability, invalidation.
    cloud_ = std::make_unique<FoundationProviders>(env_, sharedPreferences_.get(), *clock_, lateBoundHooks(),
                                                   std::move(options.http));
    // Media paths the cloud answers with are completed against the cloud this root talks to.
    UrlUtils::setApiBaseUrl(env_.apiBaseUrl);

    // 3. The session's stores and the local database (opened at its first use).
    secureStorage_ = options.secureStorage ? std::move(options.secureStorage) : createPlatformSecureStorage(*paths_);
    authStorage_ = std::make_unique<AuthStorage>(*secureStorage_, sharedPreferences_.get(), *clock_);
    authStorage_->setFailureReporter([](const QString &message, const QString &error) {
        ErrorLogOptions report;
        report.message = message;
        ErrorLogger::logText(error, QStringLiteral("SecureStorageError"), std::nullopt, report);
    });
    database_ = createDatabaseConnection(*paths_);
    appDatabase_ = std::make_unique<AppDatabase>(*database_, clock_);

    // 4. Usage tracking through the client, as the signed-in account.
    usageSender_ = std::make_unique<ApiUsageSender>(cloud_->apiClient(), [this] { return accountKey(); });
    interactionTracker_ = std::make_unique<InteractionTracker>(*usageSender_, *clock_);

    // 5. App-wide view state.
    theme_ = std::make_unique<ThemeController>(*preferences_);
    locale_ = std::make_unique<LocaleController>();
    fabVisibility_ = std::make_unique<FabVisibilityNotifier>();
    reorderDrag_ = std::make_unique<ReorderDragStateNotifier>();
    realtimeClock_ = std::make_unique<RealtimeClock>(*clock_);
    headerCoordinator_ = std::make_unique<QiroHeaderCoordinator>();
    speedDialOptions_ = std::make_unique<SpeedDialOptionsNotifier>();
    speedDialFlags_ = std::make_unique<SpeedDialFlags>(
        *speedDialOptions_, [this] { return speedDialOptions_->hasConfig(); }, *fabVisibility_);
    tutorialKeys_ = std::make_unique<TutorialKeyRegistry>();

    // 6. Presentation: the window's modal host, the observer of the root
    // navigator, the presentation queue, toasts and deletes with undo.
    window_ = options.window;
    modalObserver_ = std::make_unique<UiModalObserver>();
    if (window_) {
        modalHost_ = std::make_unique<ModalHost>(window_, *clock_);
        modalHost_->addObserver(modalObserver_.get());
    }
    presentationQueue_ = std::make_unique<UiPresentationQueue>(
        *modalObserver_, [this]() -> QWidget * { return window_.data(); },
        [this](QWidget *) -> std::optional<QString> { return router_ ? router_->currentPath() : std::nullopt; },
        interactionTracker_.get(), *clock_);
    toasts_ = options.toasts ? std::move(options.toasts) : std::make_unique<HostToastService>();
    undoDelete_ = std::make_unique<UndoDeleteManager>(*toasts_, interactionTracker_.get(), *clock_);
    undoDelete_->setFallbackContext(window_);

    // 7. Device facilities the shared components reach: haptics (nothing on a
    // desktop), the image picker (a file chooser in the window's own modal
    // host) and the camera scanner.
    haptics_ = options.haptics ? std::move(options.haptics) : std::make_unique<DesktopHapticFeedback>();
    imagePicker_ = options.imagePicker ? std::move(options.imagePicker)
                                       : std::make_unique<DesktopImagePicker>(&presentModalContent);
    HapticFeedback::setCurrent(haptics_.get());
    ImagePicker::setCurrent(imagePicker_.get());
    BarcodeScanner::setFactory(std::move(options.scannerFactory));
    // 8. The session: sign-in routes, the local data it owns, the controller
    // (the one writer of the session), the vendor context and the lookups.
    authRepository_ = std::make_unique<AuthRepository>(cloud_->apiClient());
    localAccountData_ = std::make_unique<LocalAccountData>(*appDatabase_);
    auto notify = std::move(options.notify);
    authController_ = std::make_unique<AuthController>(AuthController::Deps{
        env_, *authRepository_, *authStorage_, *preferences_, cloud_->apiCacheService(), cloud_->serverClock(),
        *localAccountData_, *clock_, [] { return false; },
        [notify](const AuthController::Notice &n) {
            const QString kind =
                n.kind == AuthController::NoticeKind::warning ? QStringLiteral("warning") : QStringLiteral("info");
            if (notify)
                notify(kind, n.title, n.message, static_cast<int>(n.duration.count()));
            else
                qInfo().noquote() << "[AuthController]" << kind << n.title;
        }});
    vendorContext_ = std::make_unique<VendorContextController>(*authController_, *preferences_);
    lookupsRepository_ =
        std::make_unique<LookupsRepository>(cloud_->cachedApiClient(), cloud_->networkService(), *preferences_);
    branchesLookup_ = std::make_unique<BranchesLookup>(*lookupsRepository_, *authController_);
    splashCompleted_ = std::make_unique<SplashCompleted>();
    onboardingRepository_ = std::make_unique<OnboardingRepository>(cloud_->apiClient());
    venues_ = std::make_unique<VenuesFeature>(
        cloud_->cachedApiClient(), cloud_->cacheInvalidation(), *undoDelete_, [this]() -> std::optional<QString> {
            const auto &session = authController_->session();
            if (!session) return std::nullopt;
            const auto &ctx = vendorContext_->state();
            const auto &e = session->employee;
            return venueRequestScope(true, session->userId(), session->vendorId(), ctx.sessionBranchId,
                                     e ? e->id : std::nullopt, e ? e->branchId : std::nullopt,
                                     e ? e->assignedBranchIds : QStringList(), e ? e->assignedVenueIds : QStringList());
        });
    venues_->setOnBranchDeleted([this](const QString &branchId) { vendorContext_->clearUnavailableBranch(branchId); });
    localAccountData_->hooks().afterReset = [this] {
        if (venuesLocal_) venuesLocal_->wipe();
        AppCacheInvalidationRef(cloud_->cacheInvalidation()).invalidateAllVendorCaches();
        vendorContext_->invalidate();
    };
    bindSessionHooks();

    // 9. Notifications and realtime: the session's live parts.
    createRealtime(options);
    // 10. Offline sync: the queue, the cloud and hub transports and the engine.
    // It pushes while a session exists, and the account reset pauses it.
    syncQueue_ = std::make_unique<LocalDbTransport>(*appDatabase_);
    syncReachability_ = std::make_unique<NetworkServiceReachability>(cloud_->networkService());
    cloudSync_ = std::make_unique<CloudSyncTransport>(cloud_->apiClient(), *syncReachability_);
    {
        HttpLanWorkerClient::Identity identity;
        const std::shared_ptr<AuthHooks> bound = auth_;
        identity.accessToken = [bound] { return bound->accessToken ? bound->accessToken() : std::nullopt; };
        identity.vendorId = [bound] { return bound->vendorId ? bound->vendorId() : std::nullopt; };
        identity.branchId = [bound] { return bound->branchId ? bound->branchId() : std::nullopt; };
        identity.deviceId = cloud_->deviceId().value_or(QString());
        lanWorker_ = std::make_unique<HttpLanWorkerClient>(std::move(identity));
    }
    hubSync_ = std::make_unique<HubSyncTransport>(lanWorker_.get(), nullptr);
    syncEngine_ = std::make_unique<SyncEngine>(
        SyncEngine::Deps{*syncQueue_, *cloudSync_, *hubSync_, *syncReachability_, lanWorker_.get(), nullptr, *clock_});
    syncService_ = std::make_unique<SyncService>(*syncEngine_, *clock_);
    localAccountData_->hooks().pauseSync = [this]() -> QCoro::Task<void> {
        co_await syncEngine_->pauseForLocalReset();
    };
    localAccountData_->hooks().resumeSync = [this] { syncEngine_->resumeAfterLocalReset(); };
    authController_->watch(syncService_.get(), [this] {
        if (authController_->isAuthenticated())
            syncService_->start();
        else
            syncService_->stop();
    });

    // 11. The catalog, on the cloud, the local tables and the sync queue.
    catalog_ = std::make_unique<catalog::CatalogModule>(catalog::CatalogModule::Deps{
        cloud_->cachedApiClient(), *appDatabase_, syncEngine_.get(), &cloud_->networkService(), preferences_.get(),
        [this]() -> std::optional<QString> {
            const auto &session = authController_->session();
            return session ? session->vendorId() : std::nullopt;
        },
        clock_, undoDelete_.get(), &cloud_->cacheInvalidation()});
    QObject::connect(syncEngine_.get(), &SyncEngine::syncCompleted, &catalog_->state(),
                     [this](const QStringList &entities) { catalog_->state().onSyncCompleted(entities); });

    // 12. Orders over the cloud client and the local database; order events refresh the list.
    ordersApi_ = std::make_unique<orders::OrdersApi>(cloud_->apiClient());
    ordersRepository_ = std::make_unique<orders::OrdersRepository>(*ordersApi_, *appDatabase_);
    ordersList_ = std::make_unique<orders::OrdersListNotifier>(*ordersRepository_, realtimeService_.get());
    placeOrder_ = std::make_unique<orders::PlaceOrderNotifier>(*ordersRepository_, *ordersList_);
    // Placing goes to the cloud, else into the offline queue, which sends it
    // once when the cloud answers; synced orders take their server id and number.
    {
        orders::OrderRouting routing;
        routing.sync = syncEngine_.get();
        routing.cloudReachable = [this] { return syncReachability_->cloudAvailable(); };
        routing.markPlaced = [this](const QString &id, const std::optional<QString> &clientId) {
            if (notificationService_) notificationService_->markLocallyPlacedOrder(id, clientId);
        };
        ordersRepository_->setRouting(std::move(routing));
        syncEngine_->onOrderRenamed = [this](const QString &localId, const QString &serverId,
                                             std::optional<int> number) {
            ordersRepository_->onOrderSynced(localId, serverId, number);
        };
        QObject::connect(syncEngine_.get(), &SyncEngine::syncCompleted, ordersList_.get(),
                         [this](const QStringList &entities) {
                             if (entities.contains(QStringLiteral("order"))) ordersList_->invalidate();
                         });
        placeOrder_->afterPlaced = [this](const orders::Order &order, bool offline) {
            if (!orderPrinting_) return;
            common::spawn([printing = orderPrinting_.get(), order,
                           offline]() -> QCoro::Task<void> { co_await printing->handleOrderPlaced(order, offline); },
                          QStringLiteral("print placed order"));
            if (postPairPrompt_)
                common::spawn([prompt = postPairPrompt_.get(),
                               order]() -> QCoro::Task<void> { co_await prompt->maybePromptForPlacedOrder(order); },
                              QStringLiteral("post-pair rule prompt"));
        };
    }
    ordersFilter_ = std::make_unique<orders::OrdersFilterNotifier>([this] { return clock_->now(); });
    ordersFilter_->followDayEnd(*clock_);

    // An open delete is carried out when the app goes to the background or quits.
    lifecycle_ = std::make_unique<QObject>();
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QObject::connect(gui, &QGuiApplication::applicationStateChanged, lifecycle_.get(),
                         [this](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
                                 undoDelete_->flushAll();
                         });
    }
    if (auto *app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, lifecycle_.get(), [this] { undoDelete_->flushAll(); });
    }

    // 13. The desktop: window manager, tray, log-on entry, print-agent supervisor.
    if (!options.desktop.supervisor.start && options.agentStarter) {
        options.desktop.supervisor.start =
            [starter = options.agentStarter](const QString &program, const QStringList &arguments, const QString &) {
                return starter(program, arguments);
            };
    }
    desktop_ = std::make_unique<DesktopServices>(window_.data(), std::move(options.desktop));

    // 14. What the food and dietary tag pages read and write through.
    // On the catalog module, so both share one cache, one local store and one offline queue.
    foodsBackend_ = std::make_unique<CatalogFoodsBackend>(*catalog_, cloud_->cachedApiClient(), cloud_->apiClient());
    // Out-of-stock windows, inventory and the AI's recipe draft: cloud only, no offline copy.
    foodSections_ = std::make_unique<CloudFoodSections>(cloud_->cachedApiClient(), cloud_->apiClient());

    // 15. The header's venue and branch switch. A new selection reloads what
    // follows it: the venue and branch lists, the catalog, and a shown order list.
    branchVenueSwitch_ = std::make_unique<VendorBranchVenueContext>(*vendorContext_, *branchesLookup_, *venues_);
    QObject::connect(branchVenueSwitch_.get(), &VendorBranchVenueContext::selectionChanged, branchVenueSwitch_.get(),
                     [this](const std::optional<QString> &venueId, const std::optional<QString> &branchId) {
                         venues_->invalidateVenues();
                         catalog_->state().invalidateCatalog();
                         if (ordersList_->loadCount() == 0) return;
                         orders::OrdersQuery query = ordersList_->query();
                         query.venueId = venueId;
                         query.branchId = branchId;
                         ordersList_->setQuery(std::move(query));
                     });

    // 16. A branch's menu tree for the order screens. The hub's copy joins
    // once the worker client can ask the hub for it.
    branchMenuTree_ = std::make_unique<catalog::BranchMenuTreeSource>(
        catalog::BranchMenuTreeSource::Deps{catalog_->api(),
                                            appDatabase_.get(),
                                            preferences_.get(),
                                            [this] { return cloud_->networkService().cloudAvailable(); },
                                            [this]() -> std::optional<QString> {
                                                const auto &session = authController_->session();
                                                return session ? session->vendorId() : std::nullopt;
                                            },
                                            {},
                                            {}});
    // 17. Venues and branches keep a local copy; edits made while the cloud
    // cannot be reached wait in the sync queue, and reload the lists once sent.
    venuesLocal_ = std::make_unique<VenuesLocalCache>(appDatabase_->database(), [this]() -> std::optional<QString> {
        const auto &session = authController_->session();
        return session ? session->vendorId() : std::nullopt;
    });
    auto venueChangesWaiting = [this] {
        QSet<QString> ids;
        for (const auto &row : appDatabase_->getUnsettledMutations()) {
            const QString kind = row.entityType.toLower();
            if (kind == u"branch" || kind == u"venue") ids.insert(localIdOfQueueKey(row.localId));
        }
        return ids;
    };
    venues_->repository().setOffline(
        VenuesRepository::Offline{venuesLocal_.get(), syncEngine_.get(), clock_, venueChangesWaiting});
    // 18. The map screens' place search, reverse lookups and provinces.
    geocoding_ = std::make_unique<HttpGavrelGeocodingService>(
        HttpGavrelGeocodingService::settingsFor(env_.apiBaseUrl, env_.mapServiceKey));
    iranLocations_.reset(makeBundledIranLocationsProvider());
    // 19. The device's position: the platform's source and the two questions the pickers may ask.
    locationPlatform_ =
        options.locationPlatform ? std::move(options.locationPlatform) : std::make_unique<QtLocationPlatform>();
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
    QObject::connect(syncEngine_.get(), &SyncEngine::syncCompleted, venues_.get(), [this](const QStringList &entities) {
        for (const QString &e : entities) {
            const QString kind = e.toLower();
            if (kind != u"branch" && kind != u"venue") continue;
            venues_->repository().settleLocalCopies();
            venues_->forceRefreshVenues();
            venues_->invalidateVenues();
            return;
        }
    });
    // 20. Print agents, printers and routing rules; the account reset clears what they saved.
    printers_ = std::make_unique<printers::PrintersFeature>(printers::PrintersFeature::Deps{
        cloud_->apiClient(), appDatabase_.get(), *sharedPreferences_, preferences_.get(), *secureStorage_,
        *vendorContext_, branchesLookup_.get(), undoDelete_.get(),
        [this]() -> std::optional<QString> {
            const auto &session = authController_->session();
            return session ? session->vendorId() : std::nullopt;
        },
        clock_});
    localAccountData_->hooks().clearPrintAgentData = [this] { printers_->resetAccount(); };

    // 21. Printing: the branch's agents, printers and rules (through the printer
    // registry while a vendor is signed in), agent discovery on the LAN, the
    // duplicate guard, the readiness engine and the orchestrator every print of
    // an order goes through; order status changes reach it from the orders list.
    createPrinting();

    // 22. Venue appearance: the menu looks, and the studio and preview links
    // handed to the system's browser.
    urlLauncher_ = options.urlLauncher ? std::move(options.urlLauncher) : std::make_unique<DesktopUrlLauncher>();
    venueAppearance_ =
        std::make_unique<VenueAppearanceState>(venues_->repository(), cloud_->cacheInvalidation(), *urlLauncher_);
}

void CompositionRoot::createPrinting() {
    auto signedInVendor = [this]() -> std::optional<QString> {
        const auto &session = authController_->session();
        return session ? session->vendorId() : std::nullopt;
    };
    printDeduplicator_ = std::make_unique<printers::PrintDeduplicator>(clock_);
    printAgentProbe_ = std::make_unique<printers::LanProbeDiscovery>();
    printDiscovery_ = std::make_shared<printers::MdnsDiscoveryService>();
    const printers::QiroPrintAgentClient agentClient;
    printReadiness_ = std::make_unique<printers::PrintRoutingEngine>(
        agentClient, printDiscovery_, true, printAgentProbe_.get(), printAgentSource(), signedInVendor, clock_);
    auto vendorName = [this](const orders::Order &) -> std::optional<QString> {
        const auto &session = authController_->session();
        if (!session || !session->vendor || !session->vendor->name || session->vendor->name->isEmpty())
            return std::nullopt;
        return session->vendor->name;
    };
    // No LAN hub runs in this build yet: this device is no print station and hands nothing to a hub.
    auto orchestrator = std::make_unique<printers::PrintOrchestrator>(
        printers::PrintOrchestrator::Deps{.client = agentClient,
                                          .source = printAgentSource(),
                                          .deduplicator = *printDeduplicator_,
                                          .hub = nullptr,
                                          .mdns = printDiscovery_,
                                          .lanDiscovery = printAgentProbe_.get(),
                                          .desktopPlatform = true,
                                          .storeName = vendorName,
                                          .vendorId = signedInVendor,
                                          .isPrintStationOrHub = [] { return false; },
                                          .tracker = interactionTracker_.get(),
                                          .readiness = printReadiness_.get()});
    printOrchestrator_ = orchestrator.get();
    orderPrinting_ = std::move(orchestrator);
    ordersList_->setOrderPrinting(orderPrinting_.get());

    printers::PrinterRegistryLifecycle::Deps lifecycle{
        printAgentSource(),
        [this] {
            printers::PrinterRegistryLifecycle::Scope scope;
            const auto &session = authController_->session();
            if (session) {
                scope.userId = session->userId();
                scope.vendorId = session->vendorId();
            }
            scope.fixedBranchId = vendorContext_->state().sessionBranchId;
            scope.generation = authController_->generation();
            return scope;
        },
        [this] { return cloud_->networkService().cloudAvailable(); },
        [this]() -> QCoro::Task<std::optional<QStringList>> {
            try {
                const auto branches = co_await lookupsRepository_->fetchBranchesFromServer();
                QStringList ids;
                for (const auto &b : branches)
                    ids << b.id;
                co_return ids;
            } catch (const std::exception &) {
                co_return std::nullopt;
            }
        },
        [this](const QString &vendorId, const QString &branchId) {
            printAgentSource().registry()->invalidateBranch(vendorId, branchId);
            printAgentSource().clearLocalAgentIp(branchId);
            printers::PrintAgentEndpointResolver::invalidateVerifiedEndpoint(branchId);
        },
        *clock_};
    printerLifecycle_ = std::make_unique<printers::PrinterRegistryLifecycle>(std::move(lifecycle));

    // After a pairing, the branch's next order that no rule covers brings up the route setup sheet, once.
    printers::PostPairRulePromptCoordinator::Deps prompt{
        .repository = printAgentSource(),
        .evaluateOrder = [this](orders::Order order) { return orderPrinting_->evaluateOrder(std::move(order)); },
        .canManagePrintRules = [this] { return printers_->canManagePrinters(); },
        .queueSheet = {},
        .signedInVendor = signedInVendor,
        .tracker = interactionTracker_.get(),
        .clock = *clock_};
    if (presentationQueue_)
        prompt.queueSheet = [this](QString id, QString branchId, orders::Order order) {
            printers::PrintRouteOrder bound{
                std::move(order), orderPrinting_.get(),
                [](const QString &branch) { printers::PrintAgentEndpointResolver::invalidateVerifiedEndpoint(branch); },
                [this] {
                    if (router_) router_->go(QStringLiteral("/printers"));
                }};
            std::function<QWidget *()> builder = [this, branchId, bound]() -> QWidget * {
                return new printers::PrintRouteSetupSheet(*printers_, branchId, bound);
            };
            // The sheet frame of the app (it closes itself), shown when the queue's turn comes.
            UiPresentationTask task;
            task.id = id;
            task.priority = UiPresentationPriority::high;
            task.description = QStringLiteral("Post-pair automatic print routing rule initialization sheet");
            task.show = [builder](QWidget *context) -> QCoro::Task<QVariant> {
                const std::function<QWidget *()> build = builder;
                const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, build);
                co_return result.value_or(QVariant());
            };
            common::spawn(
                [queue = presentationQueue_.get(), task]() -> QCoro::Task<void> {
                    UiPresentationTask queued = task;
                    co_await queue->enqueue(std::move(queued));
                },
                QStringLiteral("post-pair route setup sheet"));
        };
    postPairPrompt_ = std::make_unique<printers::PostPairRulePromptCoordinator>(std::move(prompt));
    authController_->watch(printerLifecycle_.get(), [this] { printerLifecycle_->rebuild(); });
    QObject::connect(&cloud_->networkService(), &NetworkService::connectivityChanged, printerLifecycle_.get(),
                     [this](bool) { printerLifecycle_->rebuild(); });
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(gui, &QGuiApplication::applicationStateChanged, printerLifecycle_.get(),
                         [this](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive) printerLifecycle_->onResumed();
                         });
}

printers::PrintAgentRepository &CompositionRoot::printAgentSource() const { return printers_->repository(); }

CompositionRoot::~CompositionRoot() {
    // Reverse order of creation.
    venueAppearance_.reset();
    branchMenuTree_.reset();
    branchVenueSwitch_.reset();
    if (UrlUtils::apiBaseUrl() == env_.apiBaseUrl) UrlUtils::setApiBaseUrl(QString());
    foodSections_.reset();
    foodsBackend_.reset();
    desktop_.reset();
    postPairPrompt_.reset();
    printerLifecycle_.reset();
    if (ordersList_) ordersList_->setOrderPrinting(nullptr);
    printOrchestrator_ = nullptr;
    orderPrinting_.reset();
    if (syncEngine_) syncEngine_->onOrderRenamed = nullptr;
    ordersFilter_.reset();
    printReadiness_.reset();
    printDiscovery_.reset();
    printAgentProbe_.reset();
    printDeduplicator_.reset();
    placeOrder_.reset();
    ordersList_.reset();
    ordersRepository_.reset();
    ordersApi_.reset();
    disposeRealtime();
    BarcodeScanner::setFactory({});
    if (&ImagePicker::current() == imagePicker_.get()) ImagePicker::setCurrent(nullptr);
    if (&HapticFeedback::current() == haptics_.get()) HapticFeedback::setCurrent(nullptr);
    imagePicker_.reset();
    haptics_.reset();
    lifecycle_.reset();
    undoDelete_.reset(); // commits an open delete
    toasts_.reset();
    presentationQueue_.reset();
    if (router_ && modalObserver_) router_->removeObserver(modalObserver_.get());
    router_.reset();
    if (modalHost_) modalHost_->removeObserver(modalObserver_.get());
    modalHost_.reset();
    modalObserver_.reset();
    tutorialKeys_.reset();
    speedDialFlags_.reset();
    if (speedDialOptions_) speedDialOptions_->dispose();
    speedDialOptions_.reset();
    headerCoordinator_.reset();
    *auth_ = AuthHooks{};
    onboardingRepository_.reset();
    catalog_.reset();
    if (syncEngine_) syncEngine_->dispose();
    syncService_.reset();
    syncEngine_.reset();
    hubSync_.reset();
    lanWorker_.reset();
    cloudSync_.reset();
    syncReachability_.reset();
    syncQueue_.reset();
    splashCompleted_.reset();
    venues_.reset(); // after the undo manager, whose last delete may reach the venues
    venuesLocal_.reset();
    deviceLocation_.reset();
    locationPlatform_.reset();
    iranLocations_.reset();
    geocoding_.reset();
    printers_.reset(); // likewise
    branchesLookup_.reset();
    lookupsRepository_.reset();
    vendorContext_.reset();
    authController_.reset();
    localAccountData_.reset();
    authRepository_.reset();
    realtimeClock_.reset();
    reorderDrag_.reset();
    fabVisibility_.reset();
    locale_.reset();
    theme_.reset();
    if (interactionTracker_) interactionTracker_->dispose();
    interactionTracker_.reset();
    usageSender_.reset();
    if (appDatabase_) appDatabase_->close();
    appDatabase_.reset();
    if (database_) database_->close();
    database_.reset();
    authStorage_.reset();
    secureStorage_.reset();
    cloud_.reset(); // closes the client, stops reachability
    preferences_.reset();
    sharedPreferences_.reset();
    paths_.reset();
}

AuthHooks CompositionRoot::lateBoundHooks() {
    // Each hook forwards to what the session side bound last (nothing before).
    const std::shared_ptr<AuthHooks> bound = auth_;
    AuthHooks hooks;
    hooks.accessToken = [bound] { return bound->accessToken ? bound->accessToken() : std::nullopt; };
    hooks.vendorId = [bound] { return bound->vendorId ? bound->vendorId() : std::nullopt; };
    hooks.branchId = [bound] { return bound->branchId ? bound->branchId() : std::nullopt; };
    hooks.userId = [bound] { return bound->userId ? bound->userId() : std::nullopt; };
    hooks.hasSession = [bound] { return bound->hasSession ? bound->hasSession() : false; };
    hooks.isAccessTokenExpiringSoon = [bound] {
        return bound->isAccessTokenExpiringSoon ? bound->isAccessTokenExpiringSoon() : false;
    };
    hooks.isAuthLoading = [bound] { return bound->isAuthLoading ? bound->isAuthLoading() : false; };
    hooks.handleUnauthorized = [bound]() -> QCoro::Task<void> {
        const auto hook = bound->handleUnauthorized;
        if (hook) co_await hook();
    };
    hooks.handleRefreshToken = [bound]() -> QCoro::Task<bool> {
        const auto hook = bound->handleRefreshToken;
        if (!hook) co_return false;
        const bool refreshed = co_await hook();
        co_return refreshed;
    };
    hooks.refreshSessionSilently = [bound]() -> QCoro::Task<bool> {
        const auto hook = bound->refreshSessionSilently;
        if (!hook) co_return false;
        const bool refreshed = co_await hook();
        co_return refreshed;
    };
    hooks.setBreakingUpdateFromPayload = [bound](std::optional<common::json::Json> payload) {
        if (bound->setBreakingUpdateFromPayload) bound->setBreakingUpdateFromPayload(std::move(payload));
    };
    return hooks;
}

void CompositionRoot::bindAuth(AuthHooks hooks) { *auth_ = std::move(hooks); }

void CompositionRoot::bindSessionHooks() {
    AuthController *auth = authController_.get();
    VendorContextController *context = vendorContext_.get();
    const auto sessionText = [auth](auto field) {
        return [auth, field]() -> std::optional<QString> {
            const auto &s = auth->session();
            return s ? field(*s) : std::nullopt;
        };
    };
    AuthHooks hooks;
    hooks.accessToken = sessionText([](const AuthSession &s) { return s.accessToken; });
    hooks.vendorId = sessionText([](const AuthSession &s) { return s.vendorId(); });
    hooks.userId = sessionText([](const AuthSession &s) { return s.userId(); });
    hooks.branchId = [context] { return context->state().selectedBranchId; };
    hooks.hasSession = [auth] { return auth->session().has_value(); };
    hooks.isAccessTokenExpiringSoon = [auth] { return auth->isAccessTokenExpiringSoon(); };
    hooks.isAuthLoading = [auth] { return auth->isLoading(); };
    hooks.handleUnauthorized = [auth]() -> QCoro::Task<void> { co_await auth->handleUnauthorized(); };
    hooks.handleRefreshToken = [auth]() -> QCoro::Task<bool> {
        const bool ok = co_await auth->handleRefreshToken();
        co_return ok;
    };
    hooks.refreshSessionSilently = [auth]() -> QCoro::Task<bool> {
        const bool changed = co_await auth->refreshSession(true);
        co_return changed;
    };
    bindAuth(std::move(hooks));
}

QString CompositionRoot::accountKey() const {
    const auto user = auth_->userId ? auth_->userId() : std::nullopt;
    const auto vendor = auth_->vendorId ? auth_->vendorId() : std::nullopt;
    if (!user || user->isEmpty()) return {};
    return *user + u'@' + vendor.value_or(QString()) + u'@' + env_.apiBaseUrl;
}

Router &CompositionRoot::installRouter(std::unique_ptr<Router> router) {
    if (router_) router_->removeObserver(modalObserver_.get());
    router_ = std::move(router);
    router_->addObserver(modalObserver_.get());
    // The header follows the visible page: after the page is shown, and only
    // when the path really changed.
    QObject::connect(router_.get(), &Router::locationChanged, router_.get(), [this](const QString &location) {
        QTimer::singleShot(0, router_.get(), [this, location] {
            const QString path = QiroHeaderRegistry::pathOf(location);
            if (path.isEmpty() || headerCoordinator_->currentRoutePath() == path) return;
            headerCoordinator_->setRoutePath(location);
        });
    });
    return *router_;
}

QCoro::Task<bool> CompositionRoot::startPrintAgentIfEnabled() {
    if (!preferences_->autoStartPrintAgentEnabled()) {
        qInfo().noquote() << "[CompositionRoot] print agent start is turned off";
        co_return false;
    }
    const std::optional<QString> customPath = preferences_->customPrintAgentExePath();
    co_return co_await desktop_->printAgentSupervisor().ensureRunning(customPath);
}

} // namespace qiro::app

namespace qiro::app {

RealtimeService &CompositionRoot::realtimeService() const { return *realtimeService_; }

void CompositionRoot::createRealtime(CompositionRootOptions &options) {
    AuthController *auth = authController_.get();
    VendorContextController *context = vendorContext_.get();
    FoundationProviders *cloud = cloud_.get();
    desktopNotifier_ = options.desktopNotifier ? std::move(options.desktopNotifier) : createPlatformDesktopNotifier();
    notificationPreferences_ = std::make_unique<NotificationPreferencesNotifier>(*preferences_, *clock_);
    NotificationPreferencesNotifier *prefs = notificationPreferences_.get();
    notificationService_ = std::make_unique<NotificationService>(NotificationService::Deps{
        *clock_, *desktopNotifier_,
        [auth]() -> std::optional<QString> { return auth->session() ? auth->session()->userId() : std::nullopt; },
        [auth]() -> std::optional<QString> {
            const auto &s = auth->session();
            return s && s->employee ? s->employee->id : std::nullopt;
        },
        [cloud] { return cloud->deviceId(); },
        [prefs]() -> std::optional<NotificationPreferences> { return prefs->value(); },
        [this] {
            if (!window_) return;
            QWidget *top = window_->window();
            top->show();
            top->raise();
            top->activateWindow();
        },
        std::move(options.chimePlayer), haptics_.get()});
    // A clicked notice opens what it is about.
    QObject::connect(notificationService_.get(), &NotificationService::notificationTapped, notificationService_.get(),
                     [this](const NotificationPayload &p) {
                         QString target;
                         if (p.actionUrl && !p.actionUrl->isEmpty())
                             target = *p.actionUrl;
                         else if (p.type == NotificationType::newOrder || p.type == NotificationType::orderCancelled ||
                                  p.type == NotificationType::orderStatusChanged ||
                                  p.type == NotificationType::orderPaymentRecorded)
                             target = QStringLiteral("/orders");
                         else if (p.type == NotificationType::tableSessionUpdated)
                             target = QStringLiteral("/waiter");
                         if (target.isEmpty() || !router_) return;
                         QPointer<Router> router(router_.get());
                         common::spawn(
                             [router, target]() -> QCoro::Task<void> {
                                 if (router) co_await router->push(target);
                             },
                             QStringLiteral("notification tap"));
                     });

    realtimeHttp_ = createHttpClient(*clock_);
    realtimeClient_ = std::make_unique<ReverbWebSocketClient>(ReverbWebSocketClient::Deps{
        env_, notificationService_.get(),
        [auth]() -> std::optional<QString> { return auth->session() ? auth->session()->accessToken : std::nullopt; },
        *clock_, *realtimeHttp_, env_.realtimeAppKey});
    // The LAN worker and hub join here once this device can take part in a branch LAN.
    realtimeService_ = std::make_unique<HybridRealtimeService>(
        HybridRealtimeService::Deps{*realtimeClient_, nullptr, nullptr, notificationService_.get(), {}, *clock_});

    realtimeCoordinator_ = std::make_unique<RealtimeCoordinator>(
        RealtimeCoordinator::Deps{*realtimeService_,
                                  cloud_->cacheInvalidation(),
                                  [auth, context]() -> std::optional<RealtimeSessionScope> {
                                      const auto &s = auth->session();
                                      if (!s) return std::nullopt;
                                      RealtimeSessionScope scope;
                                      scope.accessToken = s->accessToken;
                                      scope.vendorId = s->vendorId();
                                      scope.userId = s->userId();
                                      // A session bound to a branch keeps it; otherwise the branch the
                                      // person chose in the vendor context.
                                      scope.branchId = s->branchId ? s->branchId : context->state().selectedBranchId;
                                      if (s->employee) {
                                          scope.employeeId = s->employee->id;
                                          scope.assignedBranchIds = s->employee->assignedBranchIds;
                                          scope.assignedVenueIds = s->employee->assignedVenueIds;
                                      }
                                      if (s->realtimeConfig) {
                                          scope.appKey = s->realtimeConfig->appKey;
                                          scope.host = s->realtimeConfig->host;
                                          if (s->realtimeConfig->port)
                                              scope.port = static_cast<int>(*s->realtimeConfig->port);
                                          scope.scheme = s->realtimeConfig->scheme;
                                      }
                                      return scope;
                                  },
                                  QList<StateBase *>{auth, context},
                                  {},
                                  [auth](bool silent) {
                                      QPointer<AuthController> guard(auth);
                                      common::spawn(
                                          [guard, silent]() -> QCoro::Task<void> {
                                              if (guard) co_await guard->refreshSession(silent);
                                          },
                                          QStringLiteral("[RealtimeCoordinator] permission refresh"));
                                  }});
    // A permission change refreshes the session; the vendor context follows it.
    permissionsSync_ = std::make_unique<PermissionsSyncCoordinator>(
        PermissionsSyncCoordinator::Deps{*clock_, *auth, [auth] { return auth->isAuthenticated(); },
                                         [auth]() -> QCoro::Task<bool> {
                                             const bool changed = co_await auth->refreshSession(true);
                                             co_return changed;
                                         }});
}

void CompositionRoot::disposeRealtime() {
    if (permissionsSync_) permissionsSync_->dispose();
    permissionsSync_.reset();
    realtimeCoordinator_.reset();
    if (realtimeService_) realtimeService_->dispose();
    realtimeService_.reset();
    realtimeClient_.reset();
    if (realtimeHttp_) realtimeHttp_->close();
    realtimeHttp_.reset();
    if (notificationService_) notificationService_->dispose();
    notificationService_.reset();
    notificationPreferences_.reset();
    desktopNotifier_.reset();
}

} // namespace qiro::app
