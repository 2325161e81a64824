#include "app/composition_root.h"
#include "features/assistant/state/ai_chat_notifier.h"

#include "app/lan_hub_parts.h"

#include "features/catalog/presentation/branch_menu_tree.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QTimer>

#include "app/api_usage_sender.h"
#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/database/app_database.h"
#include "core/locale/locale_controller.h"
#include "core/networking/api_cache_service.h"
#include "core/networking/api_client.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/error_logger.h"
#include "core/networking/network_online_notifier.h"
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
#include "features/auth/data/local_account_data.h"
#include "features/auth/module/auth_module.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/desktop/module/desktop_module.h"
#include "features/lan/coordinator/hub_sync_worker_link.h"
#include "features/orders/data/orders_models.h"
#include "features/printers/data/print_models.h"
#include "features/settings/dev_tools/developer_tool_cards.h"
#include "features/settings/dev_tools/developer_tools.h"
#include "features/tables/data/table_models.h"
#include "features/tables/data/tables_repository.h"
#include "features/tutorial/state/tutorial_controller.h"
#include "features/venues/presentation/branch_venue_switch.h"
#include "features/venues/state/venues_feature.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/header/qiro_header_config.h"
#include "shared/components/media/modal_content_presenter.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/navigation/tutorial_target.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/url_utils.h"

namespace qiro::app {

namespace {
// What became of a seating change the cloud could not apply.
QString seatingDroppedTitle(const QString &action) {
    if (action == u"start_session") return QStringLiteral("شروع میز به سرور نرسید و از صف ارسال برداشته شد");
    if (action == u"release_table") return QStringLiteral("آزادسازی میز به سرور نرسید و از صف ارسال برداشته شد");
    return QStringLiteral("تغییر میز به سرور نرسید و از صف ارسال برداشته شد");
}
// The branch's table groups as the branch menu form offers them, with the
// branch menus each serves. Read fresh from the cloud when it answers: the
// tables list may come from this station's hub store or a cache, which a menu
// assignment saved a moment ago has not reached yet.
QCoro::Task<QList<BranchTableGroupChoice>> branchTableGroups(tables::TableGroupsRepository &groups, ApiClient *api,
                                                             const IsOfflineState *offline, QString branchId) {
    std::vector<tables::TableGroupModel> found;
    bool answered = false;
    if (api && !(offline && offline->value())) {
        try {
            // Path and query as locals: GCC cannot build a literal's array inside a coroutine's await.
            const QString path = QStringLiteral("/v1/vendor/table-groups");
            const Json query = Json{{"branch_id", branchId.toStdString()}};
            const ApiResponse<> answer = co_await api->get(path, query);
            Json list = answer.data;
            if (list.is_object() && list.contains("data")) list = list["data"];
            if (list.is_array()) {
                answered = true;
                for (const Json &item : list)
                    if (item.is_object()) found.push_back(tables::TableGroupModel::fromJson(item));
            }
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
            // The stored list stands in.
        }
    }
    if (!answered) {
        const std::optional<QString> branch = branchId;
        found = co_await groups.list(branch, QString());
    }
    QList<BranchTableGroupChoice> out;
    for (const auto &g : found) {
        if (!branchId.isEmpty() && !g.branchId.isEmpty() && g.branchId != branchId) continue;
        QStringList menus;
        for (const auto &m : g.branchMenus)
            if (!m.id.isEmpty()) menus << m.id;
        out.append({g.id, g.name, menus});
    }
    co_return out;
}
} // namespace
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
      boundHooks_(std::make_shared<AuthHooks>()),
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
    // A stored record that its own reader refuses comes back from its columns.
    appDatabase_->setPayloadChecks({
        .order = [](const common::json::Json &j) { (void)orders::Order::fromJson(j); },
        .table = [](const common::json::Json &j) { (void)tables::TableModel::fromJson(j); },
        .tableGroup = [](const common::json::Json &j) { (void)tables::TableGroupModel::fromJson(j); },
        .printer = [](const common::json::Json &j) { (void)printers::PrintAgentPrinterModel::fromJson(j); },
        .printRule = [](const common::json::Json &j) { (void)printers::PrintRoutingRuleModel::fromJson(j); },
    });

    // 4. Usage tracking through the client, as the signed-in account.
    usageSender_ = std::make_unique<ApiUsageSender>(cloud_->apiClient(), [this] { return accountKey(); });
    interactionTracker_ = std::make_unique<InteractionTracker>(*usageSender_, *clock_);
    // Every analytics card and tab reports its first figures as a view.
    EntityMetricView::setAppTracker(
        this, [tracker = interactionTracker_.get()](const QString &id, const QString &type, const QJsonObject &meta) {
            tracker->trackView(id, type, common::json::parseStrict(QJsonDocument(meta).toJson()));
        });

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
    // 8. The session (the one writer of the session, the vendor context, the
    // lookups), the onboarding and the venues; the cloud client and the usage
    // tracker read the session from here on.
    auth_ = AuthModule::install(*this, std::move(options.notify));
    onboarding_ = OnboardingModule::install(*this);
    venues_ = VenuesModule::install(*this);
    bindAuth(auth_->sessionHooks());
    // The branch's LAN hub: scoped to the session, listening while signed in.
    // The parts that keep its orders, tables and print rules join it below,
    // once their services exist (lanHub_->addPart).
    lan::LanServicesOptions lanServices =
        options.lanServices ? std::move(*options.lanServices) : lan::LanServicesOptions{};
    lan::LanHubOptions hubOptions = options.lanHub ? std::move(*options.lanHub) : lan::LanHubOptions::loopbackOnly();
    // A worker station runs no hub of its own.
    if (lan::LanServicesModule::roleOf(lanServices) == lan::LanRole::worker) hubOptions.enabled = false;
    lanHub_ = lan::LanHubModule::install(*this, std::move(hubOptions));
    // Discovery, the worker client and the coordinator of this station's LAN role.
    lanServices_ = lan::LanServicesModule::install(*this, *lanHub_, std::move(lanServices));

    // 9. Notifications and realtime: the session's live parts.
    createRealtime(options);
    // 10. Offline sync: the queue, the cloud and hub transports and the engine.
    // It pushes while a session exists, and the account reset pauses it.
    syncQueue_ = std::make_unique<LocalDbTransport>(*appDatabase_);
    syncReachability_ = std::make_unique<NetworkServiceReachability>(cloud_->networkService());
    cloudSync_ = std::make_unique<CloudSyncTransport>(cloud_->apiClient(), *syncReachability_);
    // The queued order changes reach the hub through this station's one worker client.
    lanWorker_ = std::make_unique<lan::HubSyncWorkerLink>(lanServices_->worker());
    // While this station's own hub runs, it is the hub station: its changes go
    // to the cloud, never to a hub of its own.
    const auto hubRunning = [this] { return lanHub_ && lanHub_->server().isRunning(); };
    hubSync_ = std::make_unique<HubSyncTransport>(lanWorker_.get(), hubRunning);
    syncEngine_ = std::make_unique<SyncEngine>(SyncEngine::Deps{*syncQueue_, *cloudSync_, *hubSync_, *syncReachability_,
                                                                lanWorker_.get(), hubRunning, *clock_});
    syncService_ = std::make_unique<SyncService>(*syncEngine_, *clock_);
    // A pending reset of the local data keeps the queue of the account it belongs to unsent.
    syncService_->setStartupCheck(
        [this] { return !authStorage_->isLocalDataResetPending() && authController().isAuthenticated(); });
    // The cloud's events about a synced order carry its server id: what this
    // device placed or changed under the local id must still be known as its own.
    QObject::connect(syncEngine_.get(), &SyncEngine::orderRenamed, notificationService_.get(),
                     [notifications = notificationService_.get()](const QString &localId, const QString &serverId) {
                         notifications->aliasOrderId(localId, serverId);
                     });
    // A seating change kept here that the cloud could not apply is gone from the queue; the user hears why.
    QObject::connect(syncEngine_.get(), &SyncEngine::seatingChangeDropped, syncService_.get(),
                     [this](const QString &, const QString &action, const QString &reason) {
                         if (window_) toasts_->showError(window_.data(), seatingDroppedTitle(action), reason);
                     });
    auth_->localAccountData().hooks().pauseSync = [this]() -> QCoro::Task<void> {
        co_await syncEngine_->pauseForLocalReset();
    };
    auth_->localAccountData().hooks().resumeSync = [this] { syncEngine_->resumeAfterLocalReset(); };
    authController().watch(syncService_.get(), [this] {
        if (authController().isAuthenticated())
            syncService_->start();
        else
            syncService_->stop();
    });

    // 11. The catalog, on the cloud, the local tables and the sync queue.
    catalog_ = catalog::CatalogFeatureModule::install(*this, venues_->feature());
    // 12. Orders over the cloud client and the local database; order events refresh the list.
    // The place-order screen reads a branch's menu through the catalog's
    // source: the cloud, the hub, the cached tree, this PC's catalog.
    orders_ = orders::OrdersModule::install(*this, [catalog = catalog_.get()](QString branchId) {
        return catalog->menuTree().fetchBranchMenuTree(std::move(branchId));
    });
    // A worker station places its orders through its hub first.
    lanServices_->attachOrders(orders_->repository());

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
    if (!options.desktop.supervisor.clock) options.desktop.supervisor.clock = clock_;
    // A real window comes back where the user left it.
    if (options.desktop.windowPlacementFile.isEmpty() && !options.desktop.window)
        if (const auto support = paths_->appSupportDirectory())
            options.desktop.windowPlacementFile = *support + QStringLiteral("/window-placement.json");
    desktop_ = DesktopModule::install(window_.data(), std::move(options.desktop), options.agentStarter);

    // 14. The inventory, and what the food and dietary tag pages read and write
    // through (the food form's recipe reads ingredients through the inventory).
    inventory_ = inventory::InventoryModule::install(*this, venues_->feature());
    foods_ = FoodsModule::install(*this, *catalog_, inventory_->repository(), venues_->feature());
    // 14b. The bundles; their banner stands on the foods list.
    bundles_ = BundlesModule::install(*this, *catalog_);
    foods_->setListBanner(bundles_->goldenBannerFactory());
    // The modifier library, its state and the port its item formulas reach inventory through.
    modifiers_ = ModifiersModule::install(*this);
    modifiers_->useInventory(&inventory_->modifierInventory());
    foods_->setModifierGroupChoices(modifiers_->groupChoices());
    // 15. The header's venue and branch switch; what follows it reloads on a new selection.
    venues_->addBranchSwitch(*catalog_, orders_->list());
    // 16. A branch's menu tree for the order screens.
    lan::HubWorkerClient *lanLink = &lanServices_->worker();
    catalog_->addMenuTree([lanLink] { return lanLink->isConnected(); },
                          [lanLink](QString branchId) { return lanLink->fetchMenuTree(std::move(branchId)); });
    // 17-19. The venues' local copy, the map services and the device's position.
    venues_->addLocalCopy(std::move(options.locationPlatform));
    // 20-21. Print agents, printers and routing rules, and the printing runtime
    // every print of an order goes through.
    printers_ = printers::PrintersModule::install(*this, *orders_);
    // Only the station whose hub runs prints every confirmed order itself.
    printers_->setHubRunning(hubRunning);
    // Tickets name the venue and branch from the venue list when the order and the lookups do not.
    printers_->setVenueNames([list = &venues_->feature().venuesList()]() {
        std::optional<std::vector<printers::TicketVenue>> out;
        if (const auto *venues = list->valueOrNull()) {
            out.emplace();
            for (const Venue &v : *venues) {
                printers::TicketVenue venue{v.id, v.name, {}};
                for (const Branch &b : v.branches)
                    venue.branches.push_back({b.id, b.name, b.venueId, b.venueName});
                out->push_back(std::move(venue));
            }
        }
        return out;
    });
    // A worker station prints through its hub.
    lanServices_->attachPrinting(printers_->orchestrator(), &printers_->agentSource());
    printers::LocalPrintAgent localAgent;
    localAgent.showWindow = [this] {
        return desktop_->printAgentSupervisor().showAgentWindow(preferences_->customPrintAgentExePath());
    };
    localAgent.pairingCode = [this]() -> QCoro::Task<printers::LocalAgentPairingCode> {
        DesktopPrintAgentSupervisor &supervisor = desktop_->printAgentSupervisor();
        const std::optional<QString> customPath = preferences_->customPrintAgentExePath();
        co_await supervisor.ensureRunning(customPath);
        const DesktopPrintAgentSupervisor::PairingCodeAnswer answer = co_await supervisor.requestPairingCode();
        co_return printers::LocalAgentPairingCode{answer.answered, answer.paired, answer.code};
    };
    printers_->setLocalAgent(std::move(localAgent));
    // The hub's orders, seatings and print rules, now that the orders, the
    // sync engine and the printing runtime exist.
    lanHubParts_ = std::make_unique<LanHubParts>(*this, *lanHub_);
    // Tables, sections and QR codes, through the hub's table store and the worker link.
    tables_ = tables::TablesModule::install(*this, lanHubParts_->tables(), lanHub_->server());
    catalog_->useTableGroups(tables_->groups());
    qrCodes_ = qr::QrCodesModule::install(*this, *tables_);
    lanServices_->attachTables(*tables_);
    venues_->useTableGroups(
        [repo = &tables_->groups(), api = &cloud_->apiClient(), offline = &cloud_->isOffline()](QString branchId) {
            return branchTableGroups(*repo, api, offline, std::move(branchId));
        });
    // Waiter mode: the floor, seating and orders at the table, on the tables and orders above.
    waiter_ = waiter::WaiterModule::install(
        *this, *tables_, *orders_,
        [catalog = catalog_.get()](QString branchId) {
            return catalog->menuTree().fetchBranchMenuTree(std::move(branchId));
        },
        &venues_->deviceLocation().platform());
    // The branch sheet's cards give the distance the waiter's floor measured to each branch.
    venues_->branchSwitch().setDistanceSource(
        [floor = &waiter_->floor()](const QString &branchId) { return floor->distanceText(branchId); });
    // A worker's hub lost or found again: the floor's banner follows, and the floor is read from the hub.
    QObject::connect(&lanServices_->worker(), &lan::HubWorkerClient::stateChanged, &waiter_->floor(),
                     [floor = &waiter_->floor()] { floor->hubChanged(); });
    // TV menu displays; the hidden items read a branch's menu tree through the catalog.
    displays_ = displays::DisplaysModule::install(*this, *catalog_);
    // Staff and the activity log, over the cloud.
    staff_ = staff::StaffModule::install(*this);
    promotions_ = promotions::PromotionsModule::install(*this);
    activityLog_ = activity::ActivityLogModule::install(*this);
    // The assistant: its chat, the floating button and the photo enhance sheet.
    assistant_ = assistant::AssistantModule::install(*this, *foods_);
    // The splash's warm-up reads the chat once, before the assistant is first opened.
    auth_->setPrewarmProviders([chat = &assistant_->chat()] { static_cast<void>(chat->messages().size()); });
    // The settings area: profile, notifications, sessions, business profile and the desktop group.
    settings_ = settings::SettingsModule::install(
        *this,
        settings::SettingsModule::Deps{*notificationPreferences_, desktop_.get(), &venues_->feature().venuesList()});
    // Delivery: couriers and the zones' branch links, over the venues' zones.
    delivery_ = delivery::DeliveryModule::install(*this, *venues_);
    // Today's figures over the cloud and the orders held here.
    dashboard_ = dashboard::DashboardModule::install(*this, *orders_, *catalog_);
    // Support tickets, and the guided tutorial (switched off; its progress and reset work).
    support_ = support::SupportModule::install(*this);
    tutorial_ = tutorial::TutorialModule::install(*this, options.tutorialsEnabled);
    // The settings page's support row shows the desk's unread messages.
    settings_->setSupport(&support_->state());
    // The settings page's "reset tutorial" row.
    settings_->setTutorialReset([tutorial = tutorial_.get()] { return tutorial->resetAllTutorials(); });
    // The dashboard's developers' card queues a tutorial and resets it first.
    dashboard_->setSimulationTutorial(
        {&tutorial_->host(), [tutorial = tutorial_.get()](QStringList ids) { return tutorial->resetTutorials(ids); },
         [tutorial = tutorial_.get()](const Json &config) {
             return tutorial->controller().start(tutorial::TutorialConfig::fromJson(config));
         }});
    // 22. Venue appearance: the menu looks, and the studio and preview links
    // handed to the system's browser.
    urlLauncher_ = options.urlLauncher ? std::move(options.urlLauncher) : std::make_unique<DesktopUrlLauncher>();
    venues_->addAppearance();
    // 23. The app's own update over the window.
    AppUpdateOptions updateOptions = options.appUpdate.value_or(AppUpdateOptions{});
    if (updateOptions.dataDir.isEmpty())
        updateOptions.dataDir =
            paths_->appSupportDirectory().value_or(QDir::tempPath()) + QStringLiteral("/app-update");
    if (!updateOptions.window) updateOptions.window = window_;
    appUpdate_ = AppUpdateModule::install(*this, std::move(updateOptions));
    appUpdate_->start(); // checks only with a root key
    // The settings page's developer cards drive the update controller (development runs only).
    settings_->setAppUpdate(&appUpdate_->notifier(), appUpdate_->overlay());
    // The settings page's update rows, over the same state machine and overlay.
    settings_->setUpdateHooks(settings::SettingsUpdateHooks{
        .notifier = &appUpdate_->notifier(),
        .openUpdateSheet =
            [update = appUpdate_.get()] {
                if (UpdateOverlayHost *overlay = update->overlay()) overlay->showSheet();
            },
        .askBetaOptIn = [update = appUpdate_.get()]() -> QCoro::Task<bool> {
            UpdateOverlayHost *overlay = update->overlay();
            if (!overlay) co_return false;
            const bool confirmed = co_await overlay->askBetaOptIn();
            co_return confirmed;
        },
    });
    // The splash waits while a breaking release holds the app; its developer
    // sheet opens the same previews as the settings page's update card.
    settings::DeveloperTools *tools = &settings_->developerTools();
    AppUpdateNotifier *notifier = &appUpdate_->notifier();
    auth_->setSplashUpdate(SplashUpdateHooks{
        .blocksApp = [notifier] { return notifier->state().shouldBlockApp(); },
        .previewOptional = [tools] { settings::previewOptionalUpdate(*tools); },
        .previewMandatory = [tools](QWidget *context) { settings::previewMandatoryUpdate(*tools, context); },
        .reset = [tools] { tools->resetState(); },
    });
}

CompositionRoot::~CompositionRoot() {
    EntityMetricView::clearAppTracker(this);
    // An open delete is committed first, while the features whose repositories
    // its commit calls are all alive; the abandon below ends its request.
    undoDelete_->flushAll();
    // Requests still running end first (WaitAbandoned), while the services and
    // pages that await them are all alive to unwind; the network access would
    // otherwise end them only at the end, under owners already gone.
    cloud_->apiClient().http().inner().abandonPending();
    // The hub stops taking requests before the services its routes reach go.
    lanHub_->release();
    lanServices_->release();
    auth_->releaseSplashUpdate();
    appUpdate_.reset();
    lanHubParts_->release();
    // Reverse order of creation.
    venues_->releaseAppearance();
    catalog_->releaseMenuTree();
    venues_->releaseBranchSwitch();
    if (UrlUtils::apiBaseUrl() == env_.apiBaseUrl) UrlUtils::setApiBaseUrl(QString());
    bundles_.reset();
    foods_.reset();
    dashboard_.reset();
    waiter_.reset();
    displays_.reset();
    assistant_.reset();
    settings_.reset();
    delivery_.reset();
    tutorial_.reset();
    support_.reset();
    activityLog_.reset();
    promotions_.reset();
    staff_.reset();
    qrCodes_.reset();
    tables_.reset();
    modifiers_->useInventory(nullptr); // the inventory's port goes with it
    inventory_.reset();
    desktop_.reset();
    printers_->releaseOrderPrinting();
    orders_->releaseSyncHookAndFilter();
    printers_->releaseAgentDiscovery();
    lanHubParts_.reset();
    orders_.reset();
    disposeRealtime();
    lanServices_.reset();
    lanHub_.reset();
    BarcodeScanner::setFactory({});
    if (&ImagePicker::current() == imagePicker_.get()) ImagePicker::setCurrent(nullptr);
    if (&HapticFeedback::current() == haptics_.get()) HapticFeedback::setCurrent(nullptr);
    imagePicker_.reset();
    haptics_.reset();
    lifecycle_.reset();
    undoDelete_.reset();
    toasts_.reset();
    presentationQueue_.reset();
    if (router_ && modalObserver_) router_->removeObserver(modalObserver_.get());
    UnauthorizedPageView::clearDefaultDashboard(this);
    router_.reset();
    if (modalHost_) modalHost_->removeObserver(modalObserver_.get());
    modalHost_.reset();
    modalObserver_.reset();
    tutorialKeys_.reset();
    speedDialFlags_.reset();
    if (speedDialOptions_) speedDialOptions_->dispose();
    speedDialOptions_.reset();
    headerCoordinator_.reset();
    *boundHooks_ = AuthHooks{};
    onboarding_.reset();
    catalog_.reset();
    if (syncEngine_) syncEngine_->dispose();
    syncService_.reset();
    syncEngine_.reset();
    hubSync_.reset();
    lanWorker_.reset();
    cloudSync_.reset();
    syncReachability_.reset();
    syncQueue_.reset();
    auth_->releaseSplash();
    venues_.reset();    // after the undo manager, whose last delete may reach the venues
    modifiers_.reset(); // likewise
    printers_.reset();  // likewise
    auth_.reset();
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
    const std::shared_ptr<AuthHooks> bound = boundHooks_;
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
    hooks.setBreakingUpdateFromPayload = [this, bound](std::optional<common::json::Json> payload) {
        if (appUpdate_) appUpdate_->notifier().onUpgradeRequired(payload);
        if (bound->setBreakingUpdateFromPayload) bound->setBreakingUpdateFromPayload(std::move(payload));
    };
    return hooks;
}

void CompositionRoot::bindAuth(AuthHooks hooks) { *boundHooks_ = std::move(hooks); }

QString CompositionRoot::accountKey() const {
    const auto user = boundHooks_->userId ? boundHooks_->userId() : std::nullopt;
    const auto vendor = boundHooks_->vendorId ? boundHooks_->vendorId() : std::nullopt;
    if (!user || user->isEmpty()) return {};
    return *user + u'@' + vendor.value_or(QString()) + u'@' + env_.apiBaseUrl;
}

Router &CompositionRoot::installRouter(std::unique_ptr<Router> router) {
    if (router_) router_->removeObserver(modalObserver_.get());
    router_ = std::move(router);
    router_->addObserver(modalObserver_.get());
    UnauthorizedPageView::setDefaultDashboard(this, [this] {
        if (router_) router_->go(QStringLiteral("/dashboard"));
    });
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
    DesktopPrintAgentSupervisor &supervisor = desktop_->printAgentSupervisor();
    // Checked again while the app runs: an agent that ends, or one that could
    // not start yet, is started again.
    supervisor.keepRunning([this] { return preferences_->autoStartPrintAgentEnabled(); },
                           [this] { return preferences_->customPrintAgentExePath(); });
    co_return co_await supervisor.ensureRunning(customPath);
}

} // namespace qiro::app

namespace qiro::app {

RealtimeService &CompositionRoot::realtimeService() const { return *realtimeService_; }

void CompositionRoot::createRealtime(CompositionRootOptions &options) {
    AuthController *auth = &authController();
    VendorContextController *context = &vendorContext();
    VenuesFeature *venues = &this->venues();
    FoundationProviders *cloud = cloud_.get();
    desktopNotifier_ = options.desktopNotifier ? std::move(options.desktopNotifier) : createPlatformDesktopNotifier();
    notificationPreferences_ = std::make_unique<NotificationPreferencesNotifier>(*preferences_, *clock_);
    NotificationPreferencesNotifier *prefs = notificationPreferences_.get();
    notificationSound_ = std::make_unique<NotificationSoundService>(options.chimePlayer);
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
                         else if (p.type == NotificationType::catalogImportCompleted ||
                                  p.type == NotificationType::catalogImportFailed)
                             target = QStringLiteral("/catalog/import");
                         if (target.isEmpty() || !router_) return;
                         QPointer<Router> router(router_.get());
                         common::spawn(
                             [router, target]() -> QCoro::Task<void> {
                                 if (router) co_await router->push(target);
                             },
                             QStringLiteral("notification tap"));
                     });

    // A session that becomes signed in, or renews its access token, registers
    // this device's push token with its branch (the desktop has no token, so
    // nothing is sent); a change that keeps the token (a profile) does not.
    authController().watch(notificationService_.get(), [auth, notices = notificationService_.get(), clock = clock_,
                                                        last = std::make_shared<std::optional<QString>>()] {
        if (!auth->isAuthenticated()) {
            last->reset();
            return;
        }
        const AuthSession &session = *auth->session();
        if (session.isAccessTokenExpiringSoon(clock->now().toUTC())) return;
        const QString token = session.accessToken.value_or(QString());
        if (*last == token) return;
        *last = token;
        notices->initializeTokenSync(session.branchId);
    });

    realtimeHttp_ = createHttpClient(*clock_);
    realtimeClient_ = std::make_unique<ReverbWebSocketClient>(ReverbWebSocketClient::Deps{
        env_, notificationService_.get(),
        [auth]() -> std::optional<QString> { return auth->session() ? auth->session()->accessToken : std::nullopt; },
        *clock_, *realtimeHttp_, env_.realtimeAppKey});
    // The hub's event stream joins the cloud's; the LAN worker joins once this device can work through a hub.
    realtimeService_ = std::make_unique<HybridRealtimeService>(
        HybridRealtimeService::Deps{*realtimeClient_, lanHub_->eventSource(), lanServices_->eventSource(),
                                    notificationService_.get(), lan::LanHubModule::notificationMapper(), *clock_});

    realtimeCoordinator_ = std::make_unique<RealtimeCoordinator>(
        RealtimeCoordinator::Deps{*realtimeService_, cloud_->cacheInvalidation(),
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
                                  // An employee's venues bring their branches into the scope once
                                  // the venue data is loaded: every venue, else the first page.
                                  [venues](const QStringList &venueIds) {
                                      venues->allVenuesScope().ensureLoaded();
                                      const QList<Venue> *list = venues->allVenuesScope().valueOrNull();
                                      if (!list) list = venues->venuesList().valueOrNull();
                                      QStringList branches;
                                      if (!list) return branches;
                                      for (const Venue &venue : *list)
                                          if (venueIds.contains(venue.id))
                                              for (const Branch &branch : venue.branches)
                                                  branches << branch.id;
                                      return branches;
                                  },
                                  [auth](bool silent) {
                                      QPointer<AuthController> guard(auth);
                                      common::spawn(
                                          [guard, silent]() -> QCoro::Task<void> {
                                              if (guard) co_await guard->refreshSession(silent);
                                          },
                                          QStringLiteral("[RealtimeCoordinator] permission refresh"));
                                  },
                                  QList<StateBase *>{&venues->allVenuesScope(), &venues->venuesList()}});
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
    if (notificationSound_) notificationSound_->dispose();
    notificationService_.reset();
    notificationPreferences_.reset();
    desktopNotifier_.reset();
}

} // namespace qiro::app
