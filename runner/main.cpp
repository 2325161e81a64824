// Qiro: the program the user starts. One instance per user session; it hosts
// the app module's window and loads the module from its "data" folder.

#include "common/update/update_journal.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QTimer>

#include "app_host_window.h"
#include "common/desktop/method_channel.h"
#include "common/process/termination_signals.h"
#include "qiro/app_entry.h"
#include "single_instance.h"

namespace {

// Time the app gets for its graceful shutdown before the runner ends anyway.
constexpr int kShutdownGraceMs = 10000;

void logWindowState(const char *what, const QWidget &window) {
    qInfo("[Runner] %s (visible=%d, minimized=%d, on top=%d)", what, window.isVisible() ? 1 : 0,
          window.isMinimized() ? 1 : 0, window.windowFlags().testFlag(Qt::WindowStaysOnTopHint) ? 1 : 0);
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // Started again by the update helper: the new tree runs, so the old one goes.
    if (const QString journal = qEnvironmentVariable("QIRO_UPDATE_JOURNAL"); !journal.isEmpty()) {
        QDir tree(QApplication::applicationDirPath());
        tree.cdUp();
        qiro::common::update::confirmInstalledUpdate(journal, tree.absolutePath());
        qunsetenv("QIRO_UPDATE_JOURNAL");
    }
    QApplication::setApplicationName(QStringLiteral("Qiro"));
    // No display name: the windowing system would append it to every window title,
    // which already starts with the product name. The log-on entry keeps "Qiro Vendor".
    QApplication::setOrganizationName(QStringLiteral("Qiro"));

    const QStringList arguments = QApplication::arguments().mid(1);
    qiro::runner::SingleInstance instance;
    if (!qiro::runner::isSecondaryWindowStart(arguments) && !instance.claimOrHandOver(arguments)) {
        qInfo("[Runner] another instance is running; asked it to show itself");
        return 0;
    }

    const QString libraryPath = QApplication::applicationDirPath() + QStringLiteral("/data/libapp.so");
    QLibrary library(libraryPath);
    auto entry = reinterpret_cast<QiroAppMainFn>(library.resolve(kQiroAppEntrySymbol));
    if (entry == nullptr) {
        qCritical("[Runner] cannot load the app module %s: %s", qPrintable(libraryPath),
                  qPrintable(library.errorString()));
        return 1;
    }

    qiro::common::NativeMessenger messenger;
    qiro::runner::AppHostWindow window(messenger);
    qiro::runner::quitWhenClosed(window);
    QiroAppHost host{kQiroAppAbiVersion, &window, &messenger};
    if (const int rc = entry(&host, argc, argv); rc != 0) {
        qCritical("[Runner] the app module failed to start (%d)", rc);
        return 1;
    }

    QObject::connect(&instance, &qiro::runner::SingleInstance::showRequested, &window, [&window](const QStringList &) {
        qInfo("[Runner] show requested by a second start");
        window.bringToFront();
        logWindowState("window brought to front", window);
    });
    // The end of the session (SIGTERM here): the app shuts down gracefully
    // and ends the loop itself; without its handler the runner ends it.
    qiro::common::watchTerminationSignals(&app, [&window](int) {
        if (!window.requestServicingShutdown()) {
            QApplication::quit();
            return;
        }
        QTimer::singleShot(kShutdownGraceMs, qApp, [] { QApplication::quit(); });
    });
    if (!window.isVisible()) window.show();
    qInfo("[Runner] window shown");
    const int rc = QApplication::exec();
    qInfo("[Runner] stopped");
    return rc;
}
