// qiro_print_agent: takes print jobs over local HTTP and from the cloud and
// prints them.

#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>

#include "commands/command_registry.h"
#include "common/fonts/fonts.h"
#include "common/log/log.h"
#include "lib/env_file.h"
#include "lib/setup_agent.h"
#include "ui/agent_window_shell.h"
#include "windows_servicing/servicing_shutdown.h"

#include <memory>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qiro_print_agent"));
    QApplication::setOrganizationName(QStringLiteral("Qiro"));
    QApplication::setApplicationVersion(QStringLiteral(QIRO_VERSION));
    // Closing the window keeps the agent running in the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("minimized"), QStringLiteral("Start in the tray without showing the window.")});
    parser.process(app);

    // Before anything reads the environment.
    const qiro::agent::EnvFileLoad envFile = qiro::agent::loadEnvFile();

    qiro::common::log::Options logOptions;
    logOptions.target = QStringLiteral("qiro_print_agent");
    logOptions.fileFolder =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/logs");
    qiro::common::log::install(logOptions);

    // Before the first line a supervisor waits for: a signal that comes during
    // the start-up is delivered through the event loop once it runs, instead of
    // killing the process half-way.
    auto state = std::make_shared<std::shared_ptr<qiro::agent::AppState>>();
    qiro::agent::installServicingHook(
        &app, [state] { return *state; }, [] { QApplication::quit(); });

    qInfo("[qiro_print_agent] started, version %s", QIRO_VERSION);
    if (envFile.path)
        qInfo("[qiro_print_agent] environment file %s: %d value(s) applied", qPrintable(*envFile.path),
              int(envFile.applied.size()));
    qiro::common::fonts::registerFonts();

    int rc = 0;
    try {
        *state = qiro::agent::setup_agent();
    } catch (const std::exception &error) {
        qCritical("[qiro_print_agent] start-up failed: %s", error.what());
        rc = 1;
    }
    if (rc != 0) {
        qInfo("[qiro_print_agent] stopped");
        return rc;
    }

    // The window and the tray reach the agent only through the command registry.
    qiro::agent::CommandRegistry commands;
    auto window = std::make_unique<qiro::agent::ui::AgentWindowShell>(
        commands, qiro::agent::ui::AgentWindowShellOptions{.minimized = parser.isSet(QStringLiteral("minimized"))});
    QObject::connect(window.get(), &qiro::agent::ui::AgentWindowShell::quitRequested, &app, &QApplication::quit);

    rc = QApplication::exec();
    window.reset();
    // Let the loops see the cancelled token and end before their state goes.
    (*state)->shutdownToken.cancel();
    {
        QEventLoop drain;
        QTimer::singleShot(300, &drain, &QEventLoop::quit);
        drain.exec();
    }
    state->reset();
    qInfo("[qiro_print_agent] stopped");
    return rc;
}
