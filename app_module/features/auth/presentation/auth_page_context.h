#pragma once

#include <functional>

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

// What the sign-in pages use of the app's services.
struct AuthPageContext {
    AuthRepository &repository;
    AuthController &auth;
    ThemeController &theme;
    SplashCompleted &splash;
    common::Clock &clock;
    InteractionTracker *tracker = nullptr;
    std::function<Router *()> router;
};

} // namespace qiro::app
