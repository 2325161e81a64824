// qiro_service_day_printer: a network ESC/POS printer for the service-day run.
// Each connection's bytes are decoded as the printer simulator does; every cut
// ticket is written as a PNG with one JSON line (the connection, when it
// opened, when its first byte of print data came, the ticket's place in it).
// --bytes-per-second makes it a slow printer that reads no faster than that.
// SIGUSR1 switches it off (nothing listens, open connections drop), SIGUSR2
// on again at the same port.

#include "testkit/printer/escpos_decoder.h"
#include "testkit/printer/paper_roll.h"
#include "testkit/printer/printer_simulator.h"

#include "common/json/json.h"
#include "common/process/termination_signals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

using qiro::common::json::Json;
using qiro::testkit::EscPosCommand;
using qiro::testkit::EscPosDecoder;
using qiro::testkit::PaperRoll;
using qiro::testkit::PrinterSimulator;

namespace {

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

int signalPipe[2] = {-1, -1};
void onSignal(int sig) {
    const char c = static_cast<char>(sig);
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

class Printer : public QObject {
public:
    Printer(QString name, QString out, qint64 bytesPerSecond)
        : name_(std::move(name)), out_(std::move(out)), rate_(bytesPerSecond) {
        QDir().mkpath(out_);
        log_.setFileName(out_ + u'/' + name_ + QStringLiteral(".jsonl"));
        log_.open(QIODevice::WriteOnly | QIODevice::Append);
        connect(&server_, &QTcpServer::newConnection, this, &Printer::accept);
        tick_.setInterval(50);
        connect(&tick_, &QTimer::timeout, this, &Printer::readSlowly);
        if (rate_ > 0) tick_.start();
    }

    bool on(quint16 port) {
        if (server_.isListening()) return true;
        if (!server_.listen(QHostAddress::LocalHost, port)) return false;
        port_ = server_.serverPort();
        say(Json::object({{"ev", "on"}}));
        return true;
    }

    void off() {
        server_.close();
        for (auto &c : conns_)
            if (c->socket) c->socket->abort();
        say(Json::object({{"ev", "off"}}));
    }

    quint16 port() const { return port_; }

    void finish() {
        for (auto &c : conns_)
            if (c->socket) closed(*c);
    }

private:
    struct Conn {
        int index = 0;
        QPointer<QTcpSocket> socket;
        qint64 opened = 0;
        qint64 firstByte = 0; // of the current ticket
        qint64 bytes = 0;
        int tickets = 0;
        bool done = false;
        EscPosDecoder decoder;
        PaperRoll paper;
    };

    void say(Json line) {
        line["t"] = nowMs();
        line["printer"] = name_.toStdString();
        log_.write(QByteArray::fromStdString(line.dump()) + '\n');
        log_.flush();
    }

    void accept() {
        while (QTcpSocket *s = server_.nextPendingConnection()) {
            auto c = std::make_shared<Conn>();
            c->index = ++count_;
            c->socket = s;
            c->opened = nowMs();
            if (rate_ > 0) s->setReadBufferSize(1024);
            conns_.push_back(c);
            connect(s, &QTcpSocket::readyRead, this, [this, c] {
                if (rate_ <= 0) take(*c, c->socket->readAll());
            });
            connect(s, &QTcpSocket::disconnected, this, [this, c] {
                if (c->socket) take(*c, c->socket->readAll());
                closed(*c);
            });
        }
    }

    void readSlowly() {
        const qint64 budget = std::max<qint64>(1, rate_ / 20);
        for (auto &c : conns_)
            if (c->socket && !c->done) take(*c, c->socket->read(budget));
    }

    void take(Conn &c, const QByteArray &bytes) {
        if (bytes.isEmpty()) return;
        const qint64 at = nowMs();
        c.bytes += bytes.size();
        for (const EscPosCommand &command : c.decoder.feed(bytes)) {
            if (command.kind == EscPosCommand::Kind::RealtimeStatus ||
                command.kind == EscPosCommand::Kind::TransmitStatus) {
                const char answer =
                    char(PrinterSimulator::statusByte(PrinterSimulator::Condition::Ready, command.kind, command.value));
                if (c.socket) c.socket->write(&answer, 1);
                continue;
            }
            if (c.firstByte == 0 && command.kind != EscPosCommand::Kind::Unknown) c.firstByte = at;
            const int before = c.paper.ticketCount();
            c.paper.apply(command);
            if (c.paper.ticketCount() > before) {
                ++c.tickets;
                const QString png = QStringLiteral("%1/%2-%3-%4.png")
                                        .arg(out_, name_)
                                        .arg(c.index, 5, 10, QLatin1Char('0'))
                                        .arg(c.tickets);
                c.paper.tickets().last().save(png);
                say(Json::object({{"ev", "ticket"},
                                  {"conn", c.index},
                                  {"opened", c.opened},
                                  {"first_byte", c.firstByte},
                                  {"cut", at},
                                  {"png", png.toStdString()}}));
                c.firstByte = 0;
            }
        }
    }

    void closed(Conn &c) {
        if (c.done) return;
        c.done = true;
        for (const EscPosCommand &command : c.decoder.finish())
            c.paper.apply(command);
        const bool leftover = !c.paper.uncut().isNull() && c.firstByte != 0;
        say(Json::object({{"ev", "closed"},
                          {"conn", c.index},
                          {"opened", c.opened},
                          {"bytes", c.bytes},
                          {"tickets", c.tickets},
                          {"uncut", leftover}}));
        if (c.socket) c.socket->deleteLater();
        std::erase_if(conns_, [&c](const std::shared_ptr<Conn> &p) { return p.get() == &c; });
    }

    QString name_, out_;
    qint64 rate_ = 0;
    QFile log_;
    QTcpServer server_;
    QTimer tick_;
    quint16 port_ = 0;
    int count_ = 0;
    std::vector<std::shared_ptr<Conn>> conns_;
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("name"), QStringLiteral("printer name"), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("folder for tickets and the log"), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("port on 127.0.0.1"), QStringLiteral("N"), "0"});
    parser.addOption({QStringLiteral("port-file"), QStringLiteral("write the port here"), QStringLiteral("FILE")});
    parser.addOption(
        {QStringLiteral("bytes-per-second"), QStringLiteral("read no faster (0: at once)"), QStringLiteral("N"), "0"});
    parser.process(app);
    Printer printer(parser.value("name"), parser.value("out"), parser.value("bytes-per-second").toLongLong());
    if (!printer.on(quint16(parser.value("port").toUInt()))) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    if (parser.isSet("port-file")) {
        QFile f(parser.value("port-file"));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(QByteArray::number(printer.port()) + '\n');
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return 1;
    std::signal(SIGUSR1, onSignal);
    std::signal(SIGUSR2, onSignal);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&printer] {
        char c = 0;
        if (::read(signalPipe[0], &c, 1) != 1) return;
        if (c == SIGUSR1)
            printer.off();
        else
            printer.on(printer.port());
    });
    qiro::common::watchTerminationSignals(&app, [](int) { QCoreApplication::quit(); });
    const int rc = QCoreApplication::exec();
    printer.finish();
    return rc;
}
