#include "testkit/printer/printer_simulator.h"

#include "testkit/printer/escpos_decoder.h"
#include "testkit/printer/paper_roll.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWaitCondition>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <utility>
#include <vector>

namespace qiro::testkit {

namespace {

using Kind = EscPosCommand::Kind;

constexpr int kStallBufferBytes = 4096;
// The smallest receive buffer the system allows, set on the listening socket
// so the window the printer offers is small from the handshake on.
constexpr int kNeverReadBufferBytes = 1;
constexpr int kNormalBacklog = 50;
constexpr int kMaxFillers = 8;

void resetAndClose(qintptr fd) {
    const linger hard{1, 0};
    ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(int(fd));
}

} // namespace

struct PrinterSimulator::Shared {
    mutable QMutex mutex;
    QWaitCondition changed;

    QList<PrinterConnection> connections;
    PaperRoll paper;
    qint64 totalBytes = 0;
    quint16 port = 0;

    Mode mode = Mode::Normal;
    qint64 afterBytes = 0;
    Condition condition = Condition::Ready;
    std::optional<quint8> statusOverride;
};

// Lives on the simulator's thread; owns the listening socket and every link.
class PrinterSimulator::Engine : public QTcpServer {
public:
    Engine(PrinterSimulator *owner, Shared *shared) : owner_(owner), shared_(shared) {}

    bool start(quint16 preferredPort) {
        if ((preferredPort == 0 || !listen(QHostAddress::LocalHost, preferredPort)) &&
            !listen(QHostAddress::LocalHost, 0)) {
            qWarning("PrinterSimulator: cannot listen: %s", qPrintable(errorString()));
            return false;
        }
        QMutexLocker lock(&shared_->mutex);
        shared_->port = serverPort();
        return true;
    }

    void applyMode(Mode mode, qint64 afterBytes) {
        {
            QMutexLocker lock(&shared_->mutex);
            shared_->mode = mode;
            shared_->afterBytes = afterBytes;
        }
        if (mode == Mode::Blackhole) {
            if (fillers_.empty()) enterBlackhole();
            return;
        }
        if (!fillers_.empty()) leaveBlackhole();
        if (mode == Mode::Refuse)
            close();
        else if (!isListening())
            relisten(kNormalBacklog);
        const bool deaf = mode == Mode::NeverRead || mode == Mode::Pause;
        if (deaf && isListening()) {
            const int bytes = kNeverReadBufferBytes;
            ::setsockopt(int(socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
            smallReceiveBuffer_ = true;
        } else if (!deaf && smallReceiveBuffer_) {
            // A fresh listening socket: the system's own buffer sizing again.
            smallReceiveBuffer_ = false;
            if (isListening()) relisten(kNormalBacklog);
        }
    }

    // Runs on this thread so no connection can slip in between dropping and clearing.
    void dropAll() {
        while (!links_.empty())
            finish(links_.begin()->second.get(), false, false);
        closeDeaf();
        {
            QMutexLocker lock(&shared_->mutex);
            shared_->connections.clear();
            shared_->paper.clear();
            shared_->totalBytes = 0;
            shared_->condition = Condition::Ready;
            shared_->statusOverride.reset();
        }
        applyMode(Mode::Normal, 0);
    }

protected:
    void incomingConnection(qintptr fd) override {
        Mode mode;
        qint64 after;
        int index;
        {
            QMutexLocker lock(&shared_->mutex);
            mode = shared_->mode;
            after = shared_->afterBytes;
            index = int(shared_->connections.size());
            PrinterConnection record;
            record.index = index;
            record.openedAt = QDateTime::currentDateTimeUtc();
            shared_->connections << record;
            shared_->changed.wakeAll();
        }
        post([o = owner_, index] { emit o->connectionOpened(index); });

        if (mode == Mode::Reset) {
            resetAndClose(fd);
            markClosed(index, false);
            return;
        }
        if (mode == Mode::NeverRead) {
            // Not even a socket object reads it into a buffer of its own.
            deaf_.push_back({int(fd), index});
            return;
        }
        if (mode == Mode::Pause) {
            paused_.push_back({int(fd), index});
            return;
        }
        adopt(fd, index, mode, after);
    }

public:
    void resume() {
        std::vector<std::pair<int, int>> paused;
        paused.swap(paused_);
        applyMode(Mode::Normal, 0);
        for (const auto &[fd, index] : paused)
            adopt(fd, index, Mode::Normal, 0);
    }

private:
    void adopt(qintptr fd, int index, Mode mode, qint64 after) {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            qWarning("PrinterSimulator: cannot adopt a connection: %s", qPrintable(socket->errorString()));
            delete socket;
            ::close(int(fd));
            markClosed(index, false);
            return;
        }
        auto link = std::make_unique<Link>();
        link->socket = socket;
        link->index = index;
        link->mode = (mode == Mode::Stall || mode == Mode::CloseEarly) ? mode : Mode::Normal;
        link->afterBytes = after;
        Link *raw = link.get();
        links_.emplace(socket, std::move(link));

        if (raw->mode == Mode::Stall) {
            // Keep what the printer holds small, so the sender backs up soon.
            socket->setReadBufferSize(kStallBufferBytes);
            socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kStallBufferBytes);
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (Link *l = find(socket)) readFrom(l);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (Link *l = find(socket)) finish(l, true, true);
        });
        if (raw->mode == Mode::CloseEarly && after <= 0)
            finish(raw, false, false);
        else if (socket->bytesAvailable() > 0)
            readFrom(raw);
    }

private:
    struct Link {
        QTcpSocket *socket = nullptr;
        int index = 0;
        Mode mode = Mode::Normal;
        qint64 afterBytes = 0;
        qint64 consumed = 0;
        EscPosDecoder decoder;
    };

    template <class F>
    void post(F &&f) {
        QMetaObject::invokeMethod(owner_, std::forward<F>(f), Qt::QueuedConnection);
    }

    Link *find(QTcpSocket *socket) {
        auto it = links_.find(socket);
        return it == links_.end() ? nullptr : it->second.get();
    }

    // Takes what the link's mode lets the printer read.
    void consume(Link *link) {
        qint64 want = link->socket->bytesAvailable();
        if (link->mode != Mode::Normal) want = qMin(want, link->afterBytes - link->consumed);
        if (want > 0) {
            const QByteArray chunk = link->socket->read(want);
            link->consumed += chunk.size();
            record(link, chunk, link->decoder.feed(chunk));
        }
    }

    void readFrom(Link *link) {
        consume(link);
        if (link->mode == Mode::CloseEarly && link->consumed >= link->afterBytes) finish(link, false, false);
        // A stalled link simply stops reading here; the socket's small buffer fills up.
    }

    // Closes the link and records the end of its connection.
    void finish(Link *link, bool byPeer, bool drain) {
        QTcpSocket *socket = link->socket;
        if (drain) consume(link);
        record(link, {}, link->decoder.finish());
        socket->disconnect(this);
        if (!byPeer) socket->abort();
        socket->deleteLater();
        const int index = link->index;
        links_.erase(socket);
        markClosed(index, byPeer);
    }

    void markClosed(int index, bool byPeer) {
        {
            QMutexLocker lock(&shared_->mutex);
            if (index < shared_->connections.size()) {
                auto &c = shared_->connections[index];
                c.closedAt = QDateTime::currentDateTimeUtc();
                c.closedByPeer = byPeer;
            }
            shared_->changed.wakeAll();
        }
        post([o = owner_, index] { emit o->connectionClosed(index); });
    }

    void record(Link *link, const QByteArray &chunk, const QList<EscPosCommand> &commands) {
        if (chunk.isEmpty() && commands.isEmpty()) return;
        QByteArray answers;
        QList<int> cuts;
        qint64 connectionBytes = 0;
        {
            QMutexLocker lock(&shared_->mutex);
            if (link->index >= shared_->connections.size()) return;
            auto &c = shared_->connections[link->index];
            c.bytes += chunk;
            shared_->totalBytes += chunk.size();
            connectionBytes = c.bytes.size();
            for (const auto &command : commands) {
                c.commands << command;
                if (shared_->paper.apply(command)) cuts << shared_->paper.ticketCount() - 1;
                if (command.kind == Kind::RealtimeStatus || command.kind == Kind::TransmitStatus) {
                    const quint8 answer =
                        shared_->statusOverride.value_or(statusByte(shared_->condition, command.kind, command.value));
                    answers += char(answer);
                }
            }
            c.answered += answers;
            shared_->changed.wakeAll();
        }
        if (!answers.isEmpty()) link->socket->write(answers);
        const int index = link->index;
        if (!chunk.isEmpty())
            post([o = owner_, index, connectionBytes] { emit o->bytesReceived(index, connectionBytes); });
        for (const char a : std::as_const(answers))
            post([o = owner_, index, a] { emit o->statusRequested(index, quint8(a)); });
        for (const int t : std::as_const(cuts))
            post([o = owner_, t] { emit o->ticketCut(t); });
    }

    void closeDeaf() {
        for (auto *held : {&deaf_, &paused_}) {
            for (const auto &[fd, index] : *held) {
                resetAndClose(fd);
                markClosed(index, false);
            }
            held->clear();
        }
    }

    bool relisten(int backlog) {
        close();
        setListenBacklogSize(backlog);
        if (!listen(QHostAddress::LocalHost, shared_->port)) {
            qWarning("PrinterSimulator: cannot listen again on port %u: %s", unsigned(shared_->port),
                     qPrintable(errorString()));
            return false;
        }
        return true;
    }

    // Listen with no room in the accept queue and never accept: once one
    // connection sits in the queue the kernel drops further SYNs, so
    // connecting times out like an unreachable host.
    void enterBlackhole() {
        if (!relisten(0)) return;
        pauseAccepting();
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(shared_->port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < kMaxFillers; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) break;
            ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to);
            pollfd pfd{fd, POLLOUT, 0};
            int error = 0;
            socklen_t len = sizeof error;
            const bool connected =
                ::poll(&pfd, 1, 100) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
            if (!connected) {
                ::close(fd); // the queue is full: this is how every sender will fare
                break;
            }
            fillers_.push_back(fd);
        }
    }

    void leaveBlackhole() {
        close();
        for (const int fd : fillers_)
            ::close(fd);
        fillers_.clear();
        setListenBacklogSize(kNormalBacklog);
    }

public:
    void shutdown() {
        while (!links_.empty())
            finish(links_.begin()->second.get(), false, false);
        closeDeaf();
        if (!fillers_.empty()) leaveBlackhole();
        close();
    }

private:
    PrinterSimulator *owner_;
    Shared *shared_;
    std::map<QTcpSocket *, std::unique_ptr<Link>> links_;
    std::vector<int> fillers_;
    bool smallReceiveBuffer_ = false;
    std::vector<std::pair<int, int>> deaf_;   // descriptor, connection index
    std::vector<std::pair<int, int>> paused_; // the same, read once the pause ends
};

PrinterSimulator::PrinterSimulator(QObject *parent, quint16 preferredPort)
    : QObject(parent), shared_(std::make_unique<Shared>()) {
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("printer-simulator"));
    thread_->start();
    engine_ = new Engine(this, shared_.get());
    engine_->moveToThread(thread_);
    QMetaObject::invokeMethod(
        engine_, [e = engine_, preferredPort] { e->start(preferredPort); }, Qt::BlockingQueuedConnection);
}

PrinterSimulator::~PrinterSimulator() {
    QMetaObject::invokeMethod(
        engine_,
        [e = engine_] {
            e->shutdown();
            delete e;
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete thread_;
}

quint16 PrinterSimulator::port() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->port;
}

void PrinterSimulator::setMode(Mode mode, qint64 afterBytes) {
    QMetaObject::invokeMethod(
        engine_, [e = engine_, mode, afterBytes] { e->applyMode(mode, afterBytes); }, Qt::BlockingQueuedConnection);
}

PrinterSimulator::Mode PrinterSimulator::mode() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->mode;
}

void PrinterSimulator::setCondition(Condition condition) {
    QMutexLocker lock(&shared_->mutex);
    shared_->condition = condition;
}

void PrinterSimulator::setStatusOverride(std::optional<quint8> answer) {
    QMutexLocker lock(&shared_->mutex);
    shared_->statusOverride = answer;
}

quint8 PrinterSimulator::statusByte(Condition condition, EscPosCommand::Kind request, int function) {
    const bool paperOut = condition == Condition::PaperOut;
    const bool nearEnd = condition == Condition::PaperNearEnd || paperOut;
    const bool coverOpen = condition == Condition::CoverOpen;
    if (request == Kind::TransmitStatus) {
        // GS r 1: paper sensors (bits 0-1 near end, bits 2-3 paper end); GS r 2: drawer, closed.
        if (function != 1) return 0x00;
        return quint8((nearEnd ? 0x03 : 0) | (paperOut ? 0x0C : 0));
    }
    // DLE EOT n: bits 1 and 4 are always set.
    quint8 status = 0x12;
    switch (function) {
    case 1: // printer: bit 3 offline
        if (paperOut || coverOpen) status |= 0x08;
        break;
    case 2: // offline cause: bit 2 cover open, bit 5 stopped for paper end
        if (coverOpen) status |= 0x04;
        if (paperOut) status |= 0x20;
        break;
    case 4: // roll sensor: bits 2-3 near end, bits 5-6 paper end
        if (nearEnd) status |= 0x0C;
        if (paperOut) status |= 0x60;
        break;
    default: // 3, error cause: none
        break;
    }
    return status;
}

QList<PrinterConnection> PrinterSimulator::connections() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->connections;
}

int PrinterSimulator::connectionCount() const {
    QMutexLocker lock(&shared_->mutex);
    return int(shared_->connections.size());
}

QList<EscPosCommand> PrinterSimulator::commands() const {
    QMutexLocker lock(&shared_->mutex);
    QList<EscPosCommand> out;
    for (const auto &c : shared_->connections)
        out += c.commands;
    return out;
}

qint64 PrinterSimulator::totalBytes() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->totalBytes;
}

int PrinterSimulator::cutCount() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->paper.ticketCount();
}

QList<QImage> PrinterSimulator::tickets() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->paper.tickets();
}

QImage PrinterSimulator::uncutPaper() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->paper.uncut();
}

QImage PrinterSimulator::paper() const {
    QMutexLocker lock(&shared_->mutex);
    return shared_->paper.whole();
}

QByteArray PrinterSimulator::paperPng() const {
    const QImage image = paper();
    if (image.isNull()) return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

bool PrinterSimulator::savePng(const QString &path) const {
    const QImage image = paper();
    return !image.isNull() && image.save(path, "PNG");
}

bool PrinterSimulator::waitForBytes(qint64 total, int timeoutMs) {
    return waitUntil([&] { return shared_->totalBytes >= total; }, timeoutMs);
}

bool PrinterSimulator::waitForCut(int count, int timeoutMs) {
    return waitUntil([&] { return shared_->paper.ticketCount() >= count; }, timeoutMs);
}

bool PrinterSimulator::waitForConnections(int count, int timeoutMs) {
    return waitUntil([&] { return shared_->connections.size() >= count; }, timeoutMs);
}

bool PrinterSimulator::waitForClosed(int count, int timeoutMs) {
    return waitUntil(
        [&] {
            return std::count_if(shared_->connections.cbegin(), shared_->connections.cend(),
                                 [](const PrinterConnection &c) { return !c.isOpen(); }) >= count;
        },
        timeoutMs);
}

void PrinterSimulator::resumeReading() {
    QMetaObject::invokeMethod(
        engine_, [e = engine_] { e->resume(); }, Qt::BlockingQueuedConnection);
}

void PrinterSimulator::reset() {
    QMetaObject::invokeMethod(
        engine_, [e = engine_] { e->dropAll(); }, Qt::BlockingQueuedConnection);
}

// The condition is checked under the lock; between checks the caller's own
// events run, so a sender on the same thread keeps writing.
bool PrinterSimulator::waitUntil(const std::function<bool()> &condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        {
            QMutexLocker lock(&shared_->mutex);
            if (condition()) return true;
            if (deadline.hasExpired()) return false;
            shared_->changed.wait(&shared_->mutex, QDeadlineTimer(qMin<qint64>(deadline.remainingTime(), 5)));
            if (condition()) return true;
        }
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace qiro::testkit
