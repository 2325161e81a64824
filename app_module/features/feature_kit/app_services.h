#pragma once

namespace qiro::common {
class Clock;
}

namespace qiro::app {

struct AppEnv;
class AppDatabase;
class AuthController;
class AuthRepository;
class AuthStorage;
class BranchesLookup;
class CloudReachability;
class FabVisibilityNotifier;
class FoundationProviders;
class ImagePicker;
class InteractionTracker;
class LocalAccountData;
class LookupsRepository;
class NotificationService;
class NotificationSoundService;
class PreferencesStorage;
class QiroHeaderCoordinator;
class RealtimeService;
class ReorderDragStateNotifier;
class Router;
class SecureStorage;
class SharedPreferences;
class SpeedDialFlags;
class SpeedDialOptionsNotifier;
class SplashCompleted;
class SyncEngine;
class SyncService;
class ThemeController;
class ToastService;
class TutorialKeyRegistry;
class UiPresentationQueue;
class UndoDeleteManager;
class RealtimeClock;
class UrlLauncher;
class VendorContextController;

// The shared services a feature module is built from, as the composition
// root offers them. A module reads what it needs while it installs; a service
// created after the module is read when it is used (the router exists only
// once the route table is installed, and may be null before).
class AppServices {
public:
    virtual ~AppServices() = default;

    virtual const AppEnv &env() const = 0;
    virtual common::Clock &clock() const = 0;
    virtual SharedPreferences &sharedPreferences() const = 0;
    virtual PreferencesStorage &preferences() const = 0;
    // The cloud client, its caches, reachability and cache invalidation.
    virtual FoundationProviders &cloud() const = 0;
    virtual SecureStorage &secureStorage() const = 0;
    virtual AuthStorage &authStorage() const = 0;
    virtual AppDatabase &appDatabase() const = 0;
    virtual InteractionTracker &interactionTracker() const = 0;

    // App-wide view state.
    virtual ThemeController &themeController() const = 0;
    virtual FabVisibilityNotifier &fabVisibility() const = 0;
    virtual ReorderDragStateNotifier &reorderDragState() const = 0;
    // The local time for elapsed and remaining times, ticking while anyone listens.
    virtual RealtimeClock &realtimeClock() const = 0;
    virtual QiroHeaderCoordinator &headerCoordinator() const = 0;
    virtual SpeedDialOptionsNotifier &speedDialOptions() const = 0;
    virtual SpeedDialFlags &speedDialFlags() const = 0;
    virtual TutorialKeyRegistry &tutorialKeys() const = 0;

    // Presentation and device facilities.
    virtual UiPresentationQueue &presentationQueue() const = 0;
    virtual ToastService &toastService() const = 0;
    virtual UndoDeleteManager &undoDeleteManager() const = 0;
    virtual Router *router() const = 0;
    virtual ImagePicker &imagePicker() const = 0;
    virtual UrlLauncher &urlLauncher() const = 0;

    // The offline queue, its engine and the cloud's reachability as the engine sees it.
    virtual SyncEngine &syncEngine() const = 0;
    virtual SyncService &syncService() const = 0;
    virtual CloudReachability &syncReachability() const = 0;

    // Notifications and the app's one realtime service.
    virtual NotificationService &notificationService() const = 0;
    // A chime of its own for the settings' sound test, apart from the service's.
    virtual NotificationSoundService &notificationSoundService() const = 0;
    virtual RealtimeService &realtimeService() const = 0;

    // The session: what every feature reads of the signed-in account.
    virtual AuthRepository &authRepository() const = 0;
    virtual LocalAccountData &localAccountData() const = 0;
    virtual AuthController &authController() const = 0;
    virtual VendorContextController &vendorContext() const = 0;
    virtual LookupsRepository &lookupsRepository() const = 0;
    virtual BranchesLookup &branchesLookup() const = 0;
    virtual SplashCompleted &splashCompleted() const = 0;
};

} // namespace qiro::app
