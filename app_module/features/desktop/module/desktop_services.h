#pragma once

#include "common/desktop/method_channel.h"
#include "core/platform/autostart/desktop_autostart_service.h"
#include "core/platform/supervisor/desktop_print_agent_supervisor.h"
#include "core/platform/tray/desktop_tray_service.h"
#include "core/platform/tray/inter_window_hub.h"
#include "core/platform/window/desktop_window.h"
#include "core/platform/window/desktop_window_service.h"

#include <memory>

class QWidget;

namespace qiro::app {

// What a host (the entry, or a test) may put in place of the real desktop parts.
struct DesktopServicesOptions {
    common::MethodChannelEnd *nativeChannel = nullptr; // the runner's channels; null: none answers
    std::unique_ptr<DesktopWindow> window;             // default: over the app's top-level window
    std::unique_ptr<TrayIcon> trayIcon;                // default: the system tray
    SecondaryWindowFactory popupFactory;               // default: the tray pop-up panel
    DesktopTrayService::Options tray;
    DesktopAutostartService::Options autostart;
    DesktopPrintAgentSupervisor::Options supervisor;
    QString windowPlacementFile; // where the window's size and place are kept; empty: not kept
};

// The app's life on the desktop, one of each per process: the main window's
// manager, the tray with its pop-up, the log-on entry and the print agent's
// supervisor, with the channels they talk through.
class DesktopServices {
public:
    DesktopServices(QWidget *window, DesktopServicesOptions options);
    ~DesktopServices();

    common::MethodChannelEnd &nativeChannel() const { return *channel_; }
    DesktopWindow &window() const { return *window_; }
    DesktopWindowManager &windowManager() const { return *windowManager_; }
    InterWindowHub &windows() const { return *windows_; }
    DesktopTrayService &tray() const { return *tray_; }
    DesktopAutostartService &autostart() const { return *autostart_; }
    DesktopPrintAgentSupervisor &printAgentSupervisor() const { return *supervisor_; }

private:
    std::unique_ptr<common::NativeMessenger> ownMessenger_;
    common::MethodChannelEnd *channel_ = nullptr;
    std::unique_ptr<DesktopWindow> window_;
    std::unique_ptr<DesktopWindowManager> windowManager_;
    std::unique_ptr<InterWindowHub> windows_;
    std::unique_ptr<DesktopTrayService> tray_;
    std::unique_ptr<DesktopAutostartService> autostart_;
    std::unique_ptr<DesktopPrintAgentSupervisor> supervisor_;
};

} // namespace qiro::app
