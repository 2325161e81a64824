#pragma once

#include <functional>

namespace qiro::app {

class AppRouteTable;
class AppServices;

// The signed-in shell: its route, whose pages it lays out in the table's order
// (below), the hubs and their redirects, the account status pages, a
// placeholder for every page no feature gives yet, the page of an unknown
// path, and what it lends the features' pages (header services, the guards'
// venue and branch source). The hub tiles and the side bar's entries are the
// shell's own ordered tables (features/shell); a feature's tile or entry is
// there already and leads to the page the feature gives for its path.
class ShellModule {
public:
    struct Options {
        // The width of the window the router shows in (the wide layout starts at 900).
        std::function<int()> windowWidth;
        // Whether the shell shows its desktop side bar.
        std::function<bool()> hasDesktopSidebar;
        // Asks the application to close (the shell's exit question).
        std::function<void()> closeApplication;
    };

    // Installs last: its pages outside the shell follow the features' (the
    // sign-in pages, the onboarding), and it takes what the features lent it
    // (the header's switch, the place-order sheet).
    static void installRoutes(AppRouteTable &routes, AppServices &app, Options options);
};

} // namespace qiro::app
