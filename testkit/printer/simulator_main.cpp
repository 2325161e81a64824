// qiro_printer_simulator: a network receipt printer on 127.0.0.1 for trying
// the app on one machine. It listens on a free port (printed), decodes the
// ESC/POS it receives and writes each cut ticket as a PNG into a folder.

#include "common/process/termination_signals.h"
#include "testkit/printer/printer_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// A simulator started again on the same folder goes on after the tickets
// already there instead of writing over them.
int lastTicketNumber(const QString &folder) {
    static const QRegularExpression name(QStringLiteral("^ticket-(\\d+)\\.png$"));
    int last = 0;
    for (const QString &file : QDir(folder).entryList({QStringLiteral("ticket-*.png")}, QDir::Files)) {
        const QRegularExpressionMatch m = name.match(file);
        if (m.hasMatch()) last = std::max(last, m.captured(1).toInt());
    }
    return last;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qiro_printer_simulator"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A simulated ESC/POS network printer on 127.0.0.1 that saves each ticket as a PNG."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("tickets-dir"),
                      QStringLiteral("Folder the tickets are written into (default: a new temporary folder)."),
                      QStringLiteral("DIR")});
    parser.addOption(
        {QStringLiteral("port-file"), QStringLiteral("Also write the port to this file."), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("port"),
                      QStringLiteral("Port on 127.0.0.1 to try first (0 or taken: any free port)."),
                      QStringLiteral("N"), QStringLiteral("0")});
    parser.process(app);
    bool portOk = false;
    const uint preferredPort = parser.value(QStringLiteral("port")).toUInt(&portOk);
    if (!portOk || preferredPort > 65535) {
        std::fprintf(stderr, "invalid --port\n");
        return 2;
    }

    std::unique_ptr<QTemporaryDir> temporary;
    QString folder = parser.value(QStringLiteral("tickets-dir"));
    if (folder.isEmpty()) {
        temporary = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qiro-tickets-XXXXXX"));
        temporary->setAutoRemove(false); // the tickets stay for the user to look at
        folder = temporary->path();
    }
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }
    folder = QDir(folder).absolutePath();

    qiro::testkit::PrinterSimulator printer(nullptr, static_cast<quint16>(preferredPort));
    if (printer.port() == 0) {
        std::fprintf(stderr, "the printer simulator could not listen on 127.0.0.1\n");
        return 1;
    }
    const int before = lastTicketNumber(folder);
    QObject::connect(
        &printer, &qiro::testkit::PrinterSimulator::ticketCut, &app, [&printer, folder, before](int index) {
            const QList<QImage> tickets = printer.tickets();
            if (index < 0 || index >= tickets.size()) return;
            const int number = before + index + 1;
            const QString path = QStringLiteral("%1/ticket-%2.png").arg(folder).arg(number, 3, 10, QLatin1Char('0'));
            if (tickets.at(index).save(path))
                std::printf("[PrinterSimulator] ticket %d printed: %s\n", number, qPrintable(path));
            else
                std::fprintf(stderr, "[PrinterSimulator] cannot write %s\n", qPrintable(path));
            std::fflush(stdout);
        });
    std::printf("[PrinterSimulator] an ESC/POS network printer listens on 127.0.0.1:%u\n", printer.port());
    std::printf("[PrinterSimulator] add it in the print agent's window as a network printer (host 127.0.0.1, port %u);"
                " its tickets are written to %s\n",
                printer.port(), qPrintable(folder));
    std::fflush(stdout);
    if (parser.isSet(QStringLiteral("port-file"))) {
        QFile f(parser.value(QStringLiteral("port-file")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(QByteArray::number(printer.port()) + '\n');
    }
    qiro::common::watchTerminationSignals(&app, [](int) { QCoreApplication::quit(); });
    return QCoreApplication::exec();
}
