// qiro_print_agent: takes print jobs over local HTTP and from the cloud and
// prints them.

#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

#include "commands/command_registry.h"
#include "common/async/spawn.h"
#include "common/json/json.h"
#include "common/log/log.h"
#include "common/text/qt_translations.h"
#include "lib/background_log_sink.h"
#include "lib/env_file.h"
#include "lib/memory_rest.h"
#include "lib/setup_agent.h"
#include "shell/agent_shell.h"
#include "shell/launch_at_logon.h"
#include "shell/single_instance.h"
#include "shell/window_link.h"
#include "ui/agent_window_shell.h"
#include "windows_servicing/servicing_shutdown.h"

#include <functional>
#include <memory>

// libcups (loaded at its first use) brings GnuTLS, whose set-up at load (its
// PKCS#11 modules, about 1 MB resident for good) ran even where no printer is
// ever reached over TLS. CUPS sets GnuTLS up itself before its first
// connection.
extern "C" __attribute__((visibility("default"))) int _gnutls_global_init_skip() { return 1; }

int main(int argc, char **argv) {
    qiro::agent::limitHeapKeeping();
    // Qt's plain Unix event loop: the agent shows no GTK dialog, and the
    // GLib one cost half a MB resident for nothing.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qiro_print_agent"));
    QApplication::setOrganizationName(QStringLiteral("Qiro"));
    QApplication::setApplicationVersion(QStringLiteral(QIRO_VERSION));
    // Closing the window keeps the agent running in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's own words in the window (a field's context menu, the file dialog) in Persian.
    qiro::common::installQtTranslations();
    // Previews and test prints are drawn on Qt's pool: like the printers'
    // pool, it keeps its threads (see printerIoPool), since the font caches
    // keep fonts that end with the thread that made them.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("minimized"),
                      QStringLiteral("Start in the tray (minimised where there is none) without showing the window.")});
    parser.addOption({QStringLiteral("pair"),
                      QStringLiteral("Show the pairing page and start pairing with a Qiro account (also when the "
                                     "agent is already running).")});
    parser.process(app);
    const bool minimized = parser.isSet(QStringLiteral("minimized"));
    const bool pair = parser.isSet(QStringLiteral("pair"));

    // Before anything reads the environment.
    const qiro::agent::EnvFileLoad envFile = qiro::agent::loadEnvFile();

    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    const QString logDir = dataDir + QStringLiteral("/logs");
    qiro::common::log::Options logOptions;
    logOptions.target = QStringLiteral("qiro_print_agent");
    // The terminal and the log file, written off the threads that log (the
    // clients' answers waited for them); what is left is written on the way out.
    logOptions.toStderr = false;
    const auto logSink =
        std::make_shared<qiro::agent::BackgroundLogSink>(std::vector<std::shared_ptr<qiro::common::log::Sink>>{
            std::make_shared<qiro::common::log::StderrSink>(),
            std::make_shared<qiro::common::log::RotatingFileSink>(logDir, logOptions.fileName, logOptions.maxFileBytes,
                                                                  logOptions.keepFiles)});
    logOptions.extraSinks = {logSink};
    qiro::common::log::install(logOptions);
    const auto flushLogs = qScopeGuard([&logSink] { logSink->flush(); });

    // A second start in the same session shows the first one's window, or
    // with --pair has it start pairing.
    qiro::agent::AgentSingleInstance instance(qiro::agent::AgentSingleInstance::serverName(dataDir));
    if (!instance.claimOrHandOver(pair)) {
        qInfo(pair ? "[qiro_print_agent] already running in this session; asked it to start pairing"
                   : "[qiro_print_agent] already running in this session; asked it to show its window");
        return 0;
    }

    // Before the first line a supervisor waits for: a signal that comes during
    // the start-up is delivered through the event loop once it runs, instead of
    // killing the process half-way.
    auto state = std::make_shared<std::shared_ptr<qiro::agent::AppState>>();
    // exit(), not quit(): quit() first asks every shown window to close, and
    // the agent's window refuses (it only hides or minimises), so a stop
    // asked while the window shows would never end the process.
    qiro::agent::installServicingHook(
        &app, [state] { return *state; }, [] { QApplication::exit(0); });

    qInfo("[qiro_print_agent] started, version %s", QIRO_VERSION);
    if (envFile.path)
        qInfo("[qiro_print_agent] environment file %s: %d value(s) applied", qPrintable(*envFile.path),
              int(envFile.applied.size()));
    // The fonts are loaded when first needed (the window, the tray's menu,
    // a ticket): an agent that waits in the background does without them.
    int rc = 0;
    try {
        qiro::agent::SetupOptions options;
        options.dataDir = dataDir;
        options.logDir = logDir;
        *state = qiro::agent::setup_agent(options);
    } catch (const std::exception &error) {
        qCritical("[qiro_print_agent] start-up failed: %s", error.what());
        rc = 1;
    }
    if (rc != 0) {
        qInfo("[qiro_print_agent] stopped");
        return rc;
    }

    qiro::agent::AgentShellOptions shellOptions;
    shellOptions.launchAtLogon = std::make_shared<qiro::agent::XdgAutostart>(QApplication::applicationFilePath());
    auto shell = std::make_unique<qiro::agent::AgentShell>(*state, shellOptions);
    // The window and the tray reach the agent only through the command registry.
    auto window = std::make_unique<qiro::agent::ui::AgentWindowShell>(
        shell->registry(), qiro::agent::ui::AgentWindowShellOptions{.minimized = minimized});
    QObject::connect(window.get(), &qiro::agent::ui::AgentWindowShell::quitRequested, &app, &QApplication::quit);
    qiro::agent::linkShellAndWindow(*shell, *window);
    QObject::connect(&instance, &qiro::agent::AgentSingleInstance::showRequested, shell.get(), [&shell] {
        qInfo("[qiro_print_agent] asked to show the window");
        shell->requestShowWindow();
    });
    QObject::connect(&instance, &qiro::agent::AgentSingleInstance::pairRequested, shell.get(), [&shell] {
        qInfo("[qiro_print_agent] another start asked to start pairing");
        shell->requestPairing();
    });
    QObject::connect(&instance, &qiro::agent::AgentSingleInstance::pairingCodeRequested, shell.get(),
                     [&window](const qiro::common::LocalSingleInstance::Answer &answer) {
                         qInfo("[qiro_print_agent] the app asked for a pairing code");
                         window->startPairingAndTell([answer](const QString &code, bool paired) {
                             qiro::common::json::Json line = qiro::common::json::Json::object();
                             if (!code.isEmpty()) line["pairing_identifier"] = code.toStdString();
                             line["paired"] = paired;
                             answer(QByteArray::fromStdString(line.dump()));
                         });
                     });
    QObject::connect(&instance, &qiro::agent::AgentSingleInstance::installUpdateRequested, &app, [state] {
        qInfo("[qiro_print_agent] an update is being installed: finishing the running jobs");
        const std::function<QCoro::Task<void>()> exitForUpdate = []() -> QCoro::Task<void> {
            QApplication::exit(0);
            co_return;
        };
        qiro::common::spawn(qiro::agent::install_update_safely(*state, exitForUpdate),
                            QStringLiteral("update safe point"));
    });
    // exit(), not quit(): see the servicing hook above.
    QObject::connect(&instance, &qiro::agent::AgentSingleInstance::quitRequested, &app, [] {
        qInfo("[qiro_print_agent] asked to stop by the app");
        QApplication::exit(0);
    });
    if (pair) shell->requestPairing();

    rc = QApplication::exec();
    window.reset();
    // Let the loops see the cancelled token and end before their state goes.
    (*state)->shutdownToken.cancel();
    {
        QEventLoop drain;
        QTimer::singleShot(300, &drain, &QEventLoop::quit);
        drain.exec();
    }
    shell.reset();
    state->reset();
    qInfo("[qiro_print_agent] stopped");
    return rc;
}
