#pragma once

#include "features/app_update/module/app_update_module.h"
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "core/config/app_env.h"
#include "core/networking/foundation_providers.h"
#include "core/notifications/notification_sound_service.h"
#include "core/platform/camera/barcode_scanner.h"
#include "core/platform/device/app_paths.h"
#include "core/platform/haptics/haptic_feedback.h"
#include "core/platform/location/device_location_service.h"
#include "core/platform/media/image_picker.h"
#include "core/platform/networking/http_client.h"
#include "core/platform/notifications/desktop_notifier.h"
#include "core/platform/url_launcher/url_launcher.h"
#include "core/services/print_agent_launcher.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/ui_presentation/toast_service.h"
#include "features/activity_log/module/activity_log_module.h"
#include "features/assistant/module/assistant_module.h"
#include "features/auth/module/auth_module.h"
#include "features/bundles/module/bundles_module.h"
#include "features/catalog/module/catalog_feature_module.h"
#include "features/dashboard/module/dashboard_module.h"
#include "features/delivery/module/delivery_module.h"
#include "features/desktop/module/desktop_services.h"
#include "features/displays/module/displays_module.h"
#include "features/feature_kit/app_services.h"
#include "features/foods/module/foods_module.h"
#include "features/inventory/module/inventory_module.h"
#include "features/lan/coordinator/lan_services_module.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/modifiers/module/modifiers_module.h"
#include "features/onboarding/module/onboarding_module.h"
#include "features/orders/module/orders_module.h"
#include "features/printers/module/printers_module.h"
#include "features/promotions/module/promotions_module.h"
#include "features/qr_codes/module/qr_codes_module.h"
#include "features/settings/module/settings_module.h"
#include "features/staff/module/staff_module.h"
#include "features/support/module/support_module.h"
#include "features/tables/module/tables_module.h"
#include "features/tutorial/module/tutorial_module.h"
#include "features/venues/module/venues_module.h"
#include "features/waiter/module/waiter_module.h"
#include "shared/components/location_services.h"

namespace qiro::common {
class Clock;
}

namespace qiro::app::orders {
class OrdersRepository;
class OrdersListNotifier;
class PlaceOrderNotifier;
class OrdersFilterNotifier;
} // namespace qiro::app::orders

namespace qiro::app::printers {
class OrderPrinting;
class PrintersFeature;
class PrintOrchestrator;
class PrintAgentRepository;
class PostPairRulePromptCoordinator;
class PrintRoutingEngine;
class LanProbeDiscovery;
class PrinterRegistryLifecycle;
} // namespace qiro::app::printers

namespace qiro::app {

class ApiClient;
class ApiUsageSender;
class AuthStorage;
class CachedApiClient;
class DatabaseConnection;
class AppDatabase;
class FabVisibilityNotifier;
class InteractionTracker;
class LocaleController;
class ModalHost;
class NetworkService;
class PreferencesStorage;
class RealtimeClock;
class QiroHeaderCoordinator;
class ReorderDragStateNotifier;
class SpeedDialFlags;
class SpeedDialOptionsNotifier;
class TutorialKeyRegistry;
class Router;
class ThemeController;
class UiModalObserver;
class UiPresentationQueue;
class UndoDeleteManager;
class AuthRepository;
class AuthController;
class LocalAccountData;
class VendorContextController;
class LookupsRepository;
class BranchesLookup;
class SplashCompleted;
class NotificationPreferencesNotifier;
class NotificationService;
class ReverbWebSocketClient;
class HybridRealtimeService;
class RealtimeService;
class RealtimeCoordinator;
class PermissionsSyncCoordinator;
class OnboardingRepository;
class LocalDbTransport;
class CloudReachability;
class CloudSyncTransport;
class LanWorkerClient;
class HubSyncTransport;
class LanHubParts;
class SyncEngine;
class SyncService;
class VenuesFeature;
class VenueAppearanceState;
class GavrelGeocodingService;
namespace catalog {
class CatalogModule;
class BranchMenuTreeSource;
} // namespace catalog
class FoodsBackend;
class CloudFoodSections;
class VendorBranchVenueContext;

// What a host (the entry, or a test) may put in place of the real parts.
struct CompositionRootOptions {
    std::optional<AppEnv> env;                              // default: the compiled environment
    common::Clock *clock = nullptr;                         // default: the system clock
    std::unique_ptr<AppPaths> paths;                        // default: the system folders
    std::unique_ptr<PreferencesBackend> preferencesBackend; // default: JSON file in app support
    std::unique_ptr<SecureStorage> secureStorage;           // default: the platform store
    std::unique_ptr<HttpClient> http;                       // default: the system HTTP client
    std::unique_ptr<ToastService> toasts;                   // default: plain toasts in the window
    QWidget *window = nullptr;                              // the root view; null: no modal host
    PrintAgentLauncher::Starter agentStarter;               // default: a detached process
    std::unique_ptr<HapticFeedback> haptics;                // default: none (desktops have no motor)
    std::unique_ptr<ImagePicker> imagePicker;               // default: file chooser in the modal host
    BarcodeScanner::Factory scannerFactory;                 // default: the camera through Qt Multimedia
    DesktopServicesOptions desktop;                         // default: the real window, tray, log-on entry, agent
    std::unique_ptr<DesktopNotifier> desktopNotifier;       // default: the session bus's service, else the log
    NotificationSoundService::Factory chimePlayer;          // default: Qt Multimedia
    // Where the session's notices go (expired session...); default: the log.
    std::function<void(const QString &kind, const QString &title, const QString &message, int durationMs)> notify;
    std::unique_ptr<UrlLauncher> urlLauncher;           // default: the desktop's browser, web links only
    std::function<bool()> tutorialsEnabled;             // default: the build's switch (off)
    std::unique_ptr<LocationPlatform> locationPlatform; // default: Qt Positioning from a configured source, else off
    // This desktop station as its branch's LAN hub. Default: on 127.0.0.1
    // only (tests, benchmarks); the app's entry passes LanHubOptions::fromEnvironment().
    std::optional<lan::LanHubOptions> lanHub;
    // This station's LAN role and discovery. Default: the role from
    // QIRO_LAN_ROLE (hub unless "worker") and no UDP; the app's entry passes
    // LanServicesOptions::fromEnvironment().
    std::optional<lan::LanServicesOptions> lanServices;
    // The app's own update (root key, folders, helper). Default: the built-in
    // key and the per-user folders; the app's entry fills in the install tree.
    std::optional<AppUpdateOptions> appUpdate;
};

// Every shared service of the app, created here in dependency order, owned
// here, and disposed in reverse order. Each feature comes in through its
// module (features/<x>/module), which creates its services from the shared
// ones and adds its pages to the route table; the root installs it in one line.
class CompositionRoot final : public AppServices {
public:
    explicit CompositionRoot(CompositionRootOptions options = {});
    ~CompositionRoot() override;
    CompositionRoot(const CompositionRoot &) = delete;
    CompositionRoot &operator=(const CompositionRoot &) = delete;

    // The session side binds its hooks once it exists; the client reads them at
    // call time, so signing in or out never rebuilds anything.
    void bindAuth(AuthHooks hooks);
    // The route table of the shell; the modal observer watches it from the start.
    Router &installRouter(std::unique_ptr<Router> router);
    // Entry step (not awaited there): unless turned off, makes sure the print
    // agent runs, starting the installed one or the preference's path when
    // it passes the launcher's checks. True when it runs or was started.
    QCoro::Task<bool> startPrintAgentIfEnabled();

    const AppEnv &env() const override { return env_; }
    common::Clock &clock() const override { return *clock_; }
    AppPaths &paths() const { return *paths_; }
    SharedPreferences &sharedPreferences() const override { return *sharedPreferences_; }
    PreferencesStorage &preferences() const override { return *preferences_; }
    FoundationProviders &cloud() const override { return *cloud_; }
    ApiClient &apiClient() const { return cloud_->apiClient(); }
    CachedApiClient &cachedApiClient() const { return cloud_->cachedApiClient(); }
    NetworkService &networkService() const { return cloud_->networkService(); }
    SecureStorage &secureStorage() const override { return *secureStorage_; }
    AuthStorage &authStorage() const override { return *authStorage_; }
    DatabaseConnection &database() const { return *database_; }
    // The local database over that connection: the offline queue, the catalog
    // cache and the local orders, tables and printers.
    AppDatabase &appDatabase() const override { return *appDatabase_; }
    InteractionTracker &interactionTracker() const override { return *interactionTracker_; }
    ThemeController &themeController() const override { return *theme_; }
    LocaleController &localeController() const { return *locale_; }
    FabVisibilityNotifier &fabVisibility() const override { return *fabVisibility_; }
    ReorderDragStateNotifier &reorderDragState() const override { return *reorderDrag_; }
    RealtimeClock &realtimeClock() const override { return *realtimeClock_; }
    QiroHeaderCoordinator &headerCoordinator() const override { return *headerCoordinator_; }
    SpeedDialOptionsNotifier &speedDialOptions() const override { return *speedDialOptions_; }
    SpeedDialFlags &speedDialFlags() const override { return *speedDialFlags_; }
    TutorialKeyRegistry &tutorialKeys() const override { return *tutorialKeys_; }
    ModalHost *modalHost() const { return modalHost_.get(); }
    UiModalObserver &modalObserver() const { return *modalObserver_; }
    UiPresentationQueue &presentationQueue() const override { return *presentationQueue_; }
    ToastService &toastService() const override { return *toasts_; }
    UndoDeleteManager &undoDeleteManager() const override { return *undoDelete_; }
    Router *router() const override { return router_.get(); }
    const PrintAgentLauncher &printAgentLauncher() const { return launcher_; }
    HapticFeedback &haptics() const { return *haptics_; }
    ImagePicker &imagePicker() const override { return *imagePicker_; }
    DesktopServices &desktop() const { return *desktop_; }
    // Opens web links in the system's browser.
    UrlLauncher &urlLauncher() const override { return *urlLauncher_; }
    NotificationPreferencesNotifier &notificationPreferences() const { return *notificationPreferences_; }
    NotificationService &notificationService() const override { return *notificationService_; }
    NotificationSoundService &notificationSoundService() const override { return *notificationSound_; }
    DesktopNotifier &desktopNotifier() const { return *desktopNotifier_; }
    ReverbWebSocketClient &realtimeClient() const { return *realtimeClient_; }
    // The app's one realtime service; features listen to its eventReceived().
    RealtimeService &realtimeService() const override;
    RealtimeCoordinator &realtimeCoordinator() const { return *realtimeCoordinator_; }
    PermissionsSyncCoordinator &permissionsSync() const { return *permissionsSync_; }
    // The offline queue and its sync engine: running while signed in.
    SyncEngine &syncEngine() const override { return *syncEngine_; }
    SyncService &syncService() const override { return *syncService_; }
    CloudReachability &syncReachability() const override { return *syncReachability_; }
    // The sync's road to the branch's LAN hub: this station's worker client
    // (lanServices().worker()), disconnected unless that client is.
    LanWorkerClient &lanWorkerClient() const { return *lanWorker_; }
    // The branch's LAN hub this station runs while signed in; its parts join through addPart().
    lan::LanHubModule &lanHub() const { return *lanHub_; }
    // Discovery, the worker client and the coordinator of this station's LAN role.
    lan::LanServicesModule &lanServices() const { return *lanServices_; }

    // The features' modules; the route table installs their pages.
    AuthModule &authModule() const { return *auth_; }
    OnboardingModule &onboardingModule() const { return *onboarding_; }
    VenuesModule &venuesModule() const { return *venues_; }
    catalog::CatalogFeatureModule &catalogModule() const { return *catalog_; }
    FoodsModule &foodsModule() const { return *foods_; }
    BundlesModule &bundlesModule() const { return *bundles_; }
    ModifiersModule &modifiersModule() const { return *modifiers_; }
    inventory::InventoryModule &inventoryModule() const { return *inventory_; }
    tables::TablesModule &tablesModule() const { return *tables_; }
    qr::QrCodesModule &qrCodesModule() const { return *qrCodes_; }
    waiter::WaiterModule &waiterModule() const { return *waiter_; }
    displays::DisplaysModule &displaysModule() const { return *displays_; }
    staff::StaffModule &staffModule() const { return *staff_; }
    promotions::PromotionsModule &promotionsModule() const { return *promotions_; }
    activity::ActivityLogModule &activityLogModule() const { return *activityLog_; }
    assistant::AssistantModule &assistantModule() const { return *assistant_; }
    settings::SettingsModule &settingsModule() const { return *settings_; }
    delivery::DeliveryModule &deliveryModule() const { return *delivery_; }
    dashboard::DashboardModule &dashboardModule() const { return *dashboard_; }
    support::SupportModule &supportModule() const { return *support_; }
    // The tutorial; its resetAllTutorials() is what the settings' "reset tutorial" runs.
    tutorial::TutorialModule &tutorialModule() const { return *tutorial_; }
    orders::OrdersModule &ordersModule() const { return *orders_; }
    printers::PrintersModule &printersModule() const { return *printers_; }
    AppUpdateModule &appUpdateModule() const { return *appUpdate_; }

    // The session: sign-in routes, local account data, the controller, the vendor context and the lookups.
    AuthRepository &authRepository() const override { return auth_->repository(); }
    LocalAccountData &localAccountData() const override { return auth_->localAccountData(); }
    AuthController &authController() const override { return auth_->controller(); }
    VendorContextController &vendorContext() const override { return auth_->vendorContext(); }
    LookupsRepository &lookupsRepository() const override { return auth_->lookupsRepository(); }
    BranchesLookup &branchesLookup() const override { return auth_->branchesLookup(); }
    SplashCompleted &splashCompleted() const override { return auth_->splashCompleted(); }
    OnboardingRepository &onboardingRepository() const { return onboarding_->repository(); }
    // The catalog: its repository over the cloud, the local tables and the sync queue, its lists and Mutations.
    catalog::CatalogModule &catalog() const { return catalog_->catalog(); }
    // A branch's menu as the order screens read it (cloud, hub, cached copy, local tables).
    catalog::BranchMenuTreeSource &branchMenuTree() const { return catalog_->menuTree(); }
    VenuesFeature &venues() const { return venues_->feature(); }
    // The header's venue and branch switch over the vendor context.
    VendorBranchVenueContext &branchVenueSwitch() const { return venues_->branchSwitch(); }
    // Place search and reverse geocoding (map service, then Nominatim), and Iran's provinces and cities.
    GavrelGeocodingService &geocoding() const { return venues_->geocoding(); }
    IranLocationsProvider &iranLocations() const { return venues_->iranLocations(); }
    // The device's position for the map pickers.
    DeviceLocationService &deviceLocation() const { return venues_->deviceLocation(); }
    // The venues' menu looks and the busy flags of their studio and preview links.
    VenueAppearanceState &venueAppearance() const { return venues_->appearance(); }
    // What the food and dietary tag pages read and write through.
    FoodsBackend &foodsBackend() const { return foods_->backend(); }
    // The food form's out-of-stock windows, ingredients and recipes, and the AI's recipe draft.
    CloudFoodSections &foodSections() const { return foods_->sections(); }
    // Orders: the repository, the list (refreshed by order events) and the place-order action.
    orders::OrdersRepository &ordersRepository() const { return orders_->repository(); }
    orders::OrdersListNotifier &ordersList() const { return orders_->list(); }
    orders::PlaceOrderNotifier &placeOrder() const { return orders_->placeOrder(); }
    // The orders list's filter; lasts while the app runs.
    orders::OrdersFilterNotifier &ordersFilter() const { return orders_->filter(); }
    // Print agents, printers and routing rules of the printer pages.
    printers::PrintersFeature &printers() const { return printers_->feature(); }
    // Prints orders; null while this device has no printing set up.
    printers::OrderPrinting *orderPrinting() const { return printers_ ? printers_->orderPrinting() : nullptr; }
    // Printing: the orchestrator behind orderPrinting(), its sources, the
    // readiness engine and the LAN discovery of print agents.
    printers::PrintOrchestrator *printOrchestrator() const { return printers_->orchestrator(); }
    // The hub's parts that keep its orders, seatings and print rules.
    LanHubParts &lanHubParts() const { return *lanHubParts_; }
    printers::PrintAgentRepository &printAgentSource() const { return printers_->agentSource(); }
    printers::PrintRoutingEngine &printReadiness() const { return printers_->readiness(); }
    printers::LanProbeDiscovery &printAgentProbe() const { return printers_->agentProbe(); }
    printers::PrinterRegistryLifecycle &printerRegistryLifecycle() const { return printers_->registryLifecycle(); }
    // After a pairing, offers the route setup sheet for the branch's next order.
    printers::PostPairRulePromptCoordinator &postPairRulePrompt() const { return printers_->postPairPrompt(); }

private:
    AuthHooks lateBoundHooks();
    void createRealtime(CompositionRootOptions &options);
    void disposeRealtime();
    QString accountKey() const;

    AppEnv env_;
    common::Clock *clock_;
    std::unique_ptr<AppPaths> paths_;
    std::unique_ptr<SharedPreferences> sharedPreferences_;
    std::unique_ptr<PreferencesStorage> preferences_;
    std::shared_ptr<AuthHooks> boundHooks_;
    std::unique_ptr<FoundationProviders> cloud_;
    std::unique_ptr<SecureStorage> secureStorage_;
    std::unique_ptr<AuthStorage> authStorage_;
    std::unique_ptr<DatabaseConnection> database_;
    std::unique_ptr<AppDatabase> appDatabase_;
    std::unique_ptr<ApiUsageSender> usageSender_;
    std::unique_ptr<InteractionTracker> interactionTracker_;
    std::unique_ptr<ThemeController> theme_;
    std::unique_ptr<LocaleController> locale_;
    std::unique_ptr<FabVisibilityNotifier> fabVisibility_;
    std::unique_ptr<ReorderDragStateNotifier> reorderDrag_;
    std::unique_ptr<RealtimeClock> realtimeClock_;
    std::unique_ptr<QiroHeaderCoordinator> headerCoordinator_;
    std::unique_ptr<SpeedDialOptionsNotifier> speedDialOptions_;
    std::unique_ptr<SpeedDialFlags> speedDialFlags_;
    std::unique_ptr<TutorialKeyRegistry> tutorialKeys_;
    QPointer<QWidget> window_;
    std::unique_ptr<ModalHost> modalHost_;
    std::unique_ptr<UiModalObserver> modalObserver_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<UiPresentationQueue> presentationQueue_;
    std::unique_ptr<ToastService> toasts_;
    std::unique_ptr<UndoDeleteManager> undoDelete_;
    std::unique_ptr<AuthModule> auth_;
    std::unique_ptr<OnboardingModule> onboarding_;
    std::unique_ptr<lan::LanHubModule> lanHub_;
    std::unique_ptr<lan::LanServicesModule> lanServices_;
    std::unique_ptr<LocalDbTransport> syncQueue_;
    std::unique_ptr<CloudReachability> syncReachability_;
    std::unique_ptr<CloudSyncTransport> cloudSync_;
    std::unique_ptr<LanWorkerClient> lanWorker_;
    std::unique_ptr<HubSyncTransport> hubSync_;
    std::unique_ptr<SyncEngine> syncEngine_;
    std::unique_ptr<SyncService> syncService_;
    std::unique_ptr<VenuesModule> venues_;
    std::unique_ptr<catalog::CatalogFeatureModule> catalog_;
    std::unique_ptr<QObject> lifecycle_;
    std::unique_ptr<HapticFeedback> haptics_;
    std::unique_ptr<ImagePicker> imagePicker_;
    std::unique_ptr<DesktopNotifier> desktopNotifier_;
    std::unique_ptr<NotificationPreferencesNotifier> notificationPreferences_;
    std::unique_ptr<NotificationService> notificationService_;
    std::unique_ptr<NotificationSoundService> notificationSound_;
    std::unique_ptr<HttpClient> realtimeHttp_;
    std::unique_ptr<ReverbWebSocketClient> realtimeClient_;
    std::unique_ptr<HybridRealtimeService> realtimeService_;
    std::unique_ptr<RealtimeCoordinator> realtimeCoordinator_;
    std::unique_ptr<orders::OrdersModule> orders_;
    std::unique_ptr<PermissionsSyncCoordinator> permissionsSync_;
    PrintAgentLauncher launcher_;
    std::unique_ptr<DesktopServices> desktop_;
    std::unique_ptr<inventory::InventoryModule> inventory_;
    std::unique_ptr<tables::TablesModule> tables_;
    std::unique_ptr<qr::QrCodesModule> qrCodes_;
    std::unique_ptr<waiter::WaiterModule> waiter_;
    std::unique_ptr<displays::DisplaysModule> displays_;
    std::unique_ptr<staff::StaffModule> staff_;
    std::unique_ptr<promotions::PromotionsModule> promotions_;
    std::unique_ptr<activity::ActivityLogModule> activityLog_;
    std::unique_ptr<assistant::AssistantModule> assistant_;
    std::unique_ptr<settings::SettingsModule> settings_;
    std::unique_ptr<delivery::DeliveryModule> delivery_;
    std::unique_ptr<dashboard::DashboardModule> dashboard_;
    std::unique_ptr<support::SupportModule> support_;
    std::unique_ptr<tutorial::TutorialModule> tutorial_;
    std::unique_ptr<FoodsModule> foods_;
    std::unique_ptr<BundlesModule> bundles_;
    std::unique_ptr<ModifiersModule> modifiers_;
    std::unique_ptr<printers::PrintersModule> printers_;
    std::unique_ptr<AppUpdateModule> appUpdate_;
    std::unique_ptr<LanHubParts> lanHubParts_;
    std::unique_ptr<UrlLauncher> urlLauncher_;
};

} // namespace qiro::app
