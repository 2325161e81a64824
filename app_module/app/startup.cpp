#include "app/startup.h"

#include "common/async/lost_task_hook.h"
#include "common/async/spawn.h"
#include "core/device/app_device_info_service.h"
#include "core/networking/error_logger.h"
#include "core/notifications/notification_service.h"
#include "core/theme/app_theme.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSet>

#include <cstdio>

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

QtMessageHandler gPreviousHandler = nullptr;
thread_local bool tReporting = false;

// What Qt's own layers report going wrong (widgets, layouts, painting, the
// platform): the warnings and worse of its "qt." categories, and those of the
// default category that name a Qt class ("QPainter::begin: ..."). The app's
// own lines (its tasks' failures among them) have their own reports.
bool isFrameworkError(QtMsgType type, const char *category, const QString &message) {
    if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg) return false;
    const QByteArrayView name(category ? category : "default");
    if (name.startsWith("qt.")) return true;
    static const QRegularExpression qtClass(QStringLiteral("^Q[A-Z][A-Za-z0-9]*(::[A-Za-z0-9_]+)?:"));
    return name == "default" && qtClass.match(message).hasMatch();
}

// The console keeps every line as before; a framework error also reaches the
// error log, once per text, so a warning repeated on every paint is not a flood.
void frameworkErrorHook(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
    else
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (tReporting || !isFrameworkError(type, context.category, message)) return;
    static QMutex mutex;
    static QSet<QString> reported;
    {
        QMutexLocker lock(&mutex);
        if (reported.contains(message)) return;
        reported.insert(message);
    }
    ErrorLogOptions options;
    options.message = message;
    options.context = common::json::Json::object();
    options.context["library"] = QString::fromLatin1(context.category ? context.category : "default").toStdString();
    if (context.function)
        options.context["context"] =
            QStringLiteral("%1 (%2:%3)")
                .arg(QString::fromLatin1(context.function), QString::fromLatin1(context.file ? context.file : ""))
                .arg(context.line)
                .toStdString();
    const QString kind = type == QtWarningMsg ? QStringLiteral("QtWarningMsg") : QStringLiteral("QtCriticalMsg");
    // Reported from the event thread, whichever thread wrote the line.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [message, kind, options] {
            const QScopedValueRollback<bool> inside(tReporting, true);
            ErrorLogger::logText(message, kind, std::nullopt, options);
        },
        Qt::QueuedConnection);
}

void installErrorHooks() {
    // Errors of tasks nobody awaited reach the error log; they are handled
    // here, so nothing ends the process.
    common::setLostTaskErrorHook([](std::exception_ptr error, const QString &) { ErrorLogger::log(error); });
    // A second start (tests) keeps the chain it found, never itself.
    const QtMessageHandler previous = qInstallMessageHandler(frameworkErrorHook);
    if (previous != frameworkErrorHook) gPreviousHandler = previous;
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
