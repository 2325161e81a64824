#pragma once

#include "app/composition_root.h"
#include "common/json/json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace qiro::app {

// The command line: "multi_window", the pop-up window's id and its JSON
// arguments start the tray pop-up; anything else starts the main window.
struct LaunchArguments {
    bool trayPopup = false;
    qint64 windowId = 0;
    common::json::Json popupArguments = common::json::Json::object();
    static LaunchArguments parse(const QStringList &arguments);
};

// The desktop services the start-up brings up, in order. The window steps
// report their own errors; the notifier, tray, log-on launch and push steps
// are guarded: a failure there is logged and start-up goes on.
struct StartupPlatform {
    std::function<void()> initWindow;
    std::function<void(const QString &title)> setTitle;
    std::function<void()> setupNotifier;
    std::function<void()> initTray;
    std::function<void()> initAutostart;
    std::function<void()> initPush;
};

// Runs the main window's start-up up to the root view: preferences (with the
// whole composition root), window, title, notifier, tray, log-on launch, the
// print agent (not awaited), device information, push, the error log's
// fallback address and the error hooks. `trace` receives each step's name.
std::unique_ptr<CompositionRoot> runMainStartup(CompositionRootOptions options, StartupPlatform platform,
                                                std::function<void(const QString &step)> trace = {});

// The title of the window: "Qiro Vendor", plus " • " and the workspace.
QString windowTitleFor(const std::optional<QString> &workspaceLabel);

} // namespace qiro::app
