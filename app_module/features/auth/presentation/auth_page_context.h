#pragma once

#include <functional>

class QWidget;

namespace qiro::common {
class Clock;
}

namespace qiro::app {

class AuthController;
class AuthRepository;
class InteractionTracker;
class Router;
class SplashCompleted;
class ThemeController;

// What the splash asks of the app's update, handed over once the update
// controller exists (it is made after the session).
struct SplashUpdateHooks {
    std::function<bool()> blocksApp; // a breaking release holds the app on its mandatory screen
    // The developers' previews (development runs only); each leaves a mock
    // state in the controller's memory and nothing stored.
    std::function<void()> previewOptional;
    std::function<void(QWidget *context)> previewMandatory;
    std::function<void()> reset;
};

// What the sign-in pages use of the app's services.
struct AuthPageContext {
    AuthRepository &repository;
    AuthController &auth;
    ThemeController &theme;
    SplashCompleted &splash;
    common::Clock &clock;
    InteractionTracker *tracker = nullptr;
    std::function<Router *()> router;
    const SplashUpdateHooks *splashUpdate = nullptr; // none: nothing blocks, no previews
    bool development = false;                        // the run's environment is "development"
    // Reads the first providers once the splash is up (the assistant's chat).
    std::function<void()> prewarmProviders;
};

} // namespace qiro::app
