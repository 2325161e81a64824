#include "app/startup.h"

#include "common/async/lost_task_hook.h"
#include "common/async/spawn.h"
#include "core/device/app_device_info_service.h"
#include "core/networking/error_logger.h"
#include "core/notifications/notification_service.h"
#include "core/theme/app_theme.h"

#include <QDebug>

namespace qiro::app {

LaunchArguments LaunchArguments::parse(const QStringList &arguments) {
    LaunchArguments out;
    if (arguments.isEmpty() || arguments.first() != QLatin1String("multi_window")) return out;
    out.trayPopup = true;
    if (arguments.size() > 1) out.windowId = arguments.at(1).toLongLong();
    if (arguments.size() > 2 && !arguments.at(2).isEmpty()) {
        try {
            auto json = common::json::parseStrict(arguments.at(2).toStdString());
            if (json.is_object()) out.popupArguments = std::move(json);
        } catch (const std::exception &e) {
            qWarning().noquote() << "[Main] pop-up arguments are not JSON:" << e.what();
        }
    }
    return out;
}

QString windowTitleFor(const std::optional<QString> &label) {
    const QString product = QStringLiteral("Qiro Vendor");
    return label && !label->isEmpty() ? product + QStringLiteral(" • ") + *label : product;
}

namespace {

void guarded(const std::function<void()> &step, const char *name, const char *note) {
    if (!step) return;
    try {
        step();
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("[Main] %1 %2: %3")
                                  .arg(QString::fromLatin1(name), QString::fromLatin1(note),
                                       QString::fromUtf8(e.what()));
    } catch (...) {
        qDebug().noquote()
            << QStringLiteral("[Main] %1 %2: unknown error").arg(QString::fromLatin1(name), QString::fromLatin1(note));
    }
}

void installErrorHooks() {
    // Errors of tasks nobody awaited reach the error log; they are handled
    // here, so nothing ends the process.
    common::setLostTaskErrorHook([](std::exception_ptr error, const QString &context) {
        ErrorLogOptions options;
        options.context = common::json::Json::object();
        options.context["task"] = context.toStdString();
        ErrorLogger::log(error, std::nullopt, options);
    });
}

} // namespace

std::unique_ptr<CompositionRoot> runMainStartup(CompositionRootOptions options, StartupPlatform platform,
                                                std::function<void(const QString &)> trace) {
    const auto step = [&trace](const char *name) {
        if (trace) trace(QString::fromLatin1(name));
    };
    AppTheme::prewarm();
    step("themes");
    // 1. The preferences, with every service that reads them.
    auto root = std::make_unique<CompositionRoot>(std::move(options));
    step("preferences");
    // The desktop services stand in for the steps a host does not give.
    DesktopServices &desktop = root->desktop();
    if (!platform.initWindow) platform.initWindow = [&desktop] { desktop.windowManager().initialize(); };
    if (!platform.setTitle) platform.setTitle = [&desktop](const QString &t) { desktop.windowManager().setTitle(t); };
    if (!platform.setupNotifier)
        platform.setupNotifier = [r = root.get()] { r->desktopNotifier().setup(NotificationService::kAppName); };
    if (!platform.initTray) platform.initTray = [&desktop] { desktop.tray().initialize(); };
    if (!platform.initAutostart) platform.initAutostart = [&desktop] { desktop.autostart().initialize(); };
    platform.initWindow();
    step("window");
    platform.setTitle(windowTitleFor(std::nullopt));
    step("title");
    guarded(platform.setupNotifier, "DesktopNotifier", "setup note");
    step("notifier");
    guarded(platform.initTray, "DesktopTrayService", "setup note");
    step("tray");
    guarded(platform.initAutostart, "DesktopAutostartService", "setup note");
    step("autostart");
    // Not awaited: the window comes up while the agent is checked and started.
    common::spawn(
        [r = root.get()]() -> QCoro::Task<void> {
            const bool running = co_await r->startPrintAgentIfEnabled();
            Q_UNUSED(running);
        },
        QStringLiteral("print agent start"));
    step("print agent");
    AppDeviceInfoService::initialize();
    step("device info");
    guarded(platform.initPush, "PushMessagingService", "initialization note");
    step("push");
    ErrorLogger::setFallbackBaseUrl(AppEnv::fromEnvironment().apiBaseUrl);
    step("error log address");
    installErrorHooks();
    step("error hooks");
    return root;
}

} // namespace qiro::app
