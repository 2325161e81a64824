// Qiro: the program the user starts. One instance per user session; it hosts
// the app module's window and loads the module from its "data" folder.

#include <QApplication>
#include <QLibrary>
#include <QMainWindow>

#include "common/process/termination_signals.h"
#include "qiro/app_entry.h"
#include "single_instance.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Qiro"));
    QApplication::setOrganizationName(QStringLiteral("Qiro"));

    qiro::runner::SingleInstance instance;
    if (!instance.claimOrHandOver(QApplication::arguments().mid(1))) {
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

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Qiro"));
    window.setObjectName(QStringLiteral("qiroHostWindow"));
    window.resize(1280, 800);
    QiroAppHost host{kQiroAppAbiVersion, &window};
    if (const int rc = entry(&host, argc, argv); rc != 0) {
        qCritical("[Runner] the app module failed to start (%d)", rc);
        return 1;
    }

    QObject::connect(&instance, &qiro::runner::SingleInstance::showRequested, &window, [&window](const QStringList &) {
        qInfo("[Runner] show requested by a second start");
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    qiro::common::watchTerminationSignals(&app, [](int) { QApplication::quit(); });
    window.show();
    qInfo("[Runner] window shown");
    const int rc = QApplication::exec();
    qInfo("[Runner] stopped");
    return rc;
}
