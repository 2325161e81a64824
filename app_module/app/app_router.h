#pragma once

#include "core/ui_presentation/router.h"

#include <functional>
#include <memory>

namespace qiro::app {

class CompositionRoot;

struct AppRouterOptions {
    // The width of the window the router shows in (the wide layout starts at 900).
    std::function<int()> windowWidth;
    // Whether the shell shows its desktop side bar.
    std::function<bool()> hasDesktopSidebar;
    // Asks the application to close (the shell's exit question).
    std::function<void()> closeApplication;
};

// The app's route table: each feature's module adds its pages (the public
// pages, the account pages, the shell's pages), then the global guard and the
// refresh triggers. Pages of features not built yet show as placeholder pages.
std::unique_ptr<Router> createAppRouter(CompositionRoot &root, AppRouterOptions options);

} // namespace qiro::app
