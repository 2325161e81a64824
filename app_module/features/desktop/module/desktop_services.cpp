/*
 * Wires the desktop parts together, taking each replacement from the options or building the
 * default. The order follows the references: channel and window first, then the window manager,
 * the hub, and the tray that uses window and hub.
 */
#include "features/desktop/module/desktop_services.h"

#include "features/desktop/presentation/desktop_tray_popup_window.h"

#include <QWidget>

namespace qiro::app {

DesktopServices::DesktopServices(QWidget *window, DesktopServicesOptions options) {
    if (options.nativeChannel) {
        channel_ = options.nativeChannel;
    } else {
        // No runner: the app's end talks to nobody, and calls say so.
        ownMessenger_ = std::make_unique<common::NativeMessenger>();
        channel_ = &ownMessenger_->app();
    }
    window_ = options.window ? std::move(options.window)
                             : std::make_unique<QtDesktopWindow>(window ? window->window() : nullptr);
    windowManager_ = std::make_unique<IoDesktopWindowManager>(*window_, channel_, options.windowPlacementFile);
    windows_ = std::make_unique<InterWindowHub>();
    auto trayIcon = options.trayIcon ? std::move(options.trayIcon) : std::make_unique<QtTrayIcon>();
    // The default factory keeps to the hub made above, so the hub has to exist by now.
    auto popupFactory = options.popupFactory ? std::move(options.popupFactory) : trayPopupWindowFactory(*windows_);
    tray_ = std::make_unique<DesktopTrayService>(*window_, std::move(trayIcon), *windows_, std::move(popupFactory),
                                                 std::move(options.tray));
    autostart_ = std::make_unique<DesktopAutostartService>(std::move(options.autostart));
    supervisor_ = std::make_unique<DesktopPrintAgentSupervisor>(std::move(options.supervisor));
}

DesktopServices::~DesktopServices() {
    // Taken down in reverse order of creation, so the tray goes before the hub and window it was
    // given. The channel's own messenger outlasts them, as a member destroyed after this body.
    supervisor_.reset();
    autostart_.reset();
    tray_.reset(); // closes the pop-up window
    windows_.reset();
    windowManager_.reset();
    window_.reset();
}

} // namespace qiro::app
