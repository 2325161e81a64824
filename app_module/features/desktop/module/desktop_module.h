#pragma once

#include "core/services/print_agent_launcher.h"
#include "features/desktop/module/desktop_services.h"

#include <memory>

class QWidget;

namespace qiro::app {

// The desktop: the app's life on the desktop, one of each per process. It
// has no pages; the tray's pop-up is its window.
class DesktopModule {
public:
    // Over `window` (none: no top-level window yet). Unless the options start
    // the print agent their own way, the supervisor starts it with `agentStarter`.
    static std::unique_ptr<DesktopServices> install(QWidget *window, DesktopServicesOptions options,
                                                    const PrintAgentLauncher::Starter &agentStarter);
};

} // namespace qiro::app
