// qiro_print_agent: takes print jobs over local HTTP and from the cloud and
// prints them. The services join this start sequence as they land.

#include <QApplication>
#include <QCommandLineParser>
#include <QStandardPaths>

#include "common/log/log.h"
#include "common/process/termination_signals.h"

int main(int argc, char** argv) {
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

  qiro::common::log::Options logOptions;
  logOptions.target = QStringLiteral("qiro_print_agent");
  logOptions.fileFolder =
      QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/logs");
  qiro::common::log::install(logOptions);

  qiro::common::watchTerminationSignals(&app, [](int signal) {
    qInfo("[qiro_print_agent] signal %d: stopping", signal);
    QApplication::quit();
  });

  qInfo("[qiro_print_agent] started, version %s", QIRO_VERSION);
  const int rc = QApplication::exec();
  qInfo("[qiro_print_agent] stopped");
  return rc;
}
