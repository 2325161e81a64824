#pragma once

#include "testkit/printer/escpos_command.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QImage>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace qiro::testkit {

// One TCP connection the simulated printer accepted.
struct PrinterConnection {
    int index = 0;
    QDateTime openedAt;        // UTC
    QDateTime closedAt;        // UTC; null while open
    bool closedByPeer = false; // false when the simulator closed or reset it
    QByteArray bytes;          // everything the printer consumed, in order
    QByteArray answered;       // status bytes written back
    QList<EscPosCommand> commands;

    bool isOpen() const { return closedAt.isNull(); }
};

// A network receipt printer on 127.0.0.1 for tests: records what every
// connection sends, decodes ESC/POS into commands and printed tickets, answers
// status requests, and can misbehave on purpose.
//
// The server runs on a thread of its own, so a sender may block on its socket
// on any thread, including the one that owns the simulator. The waitFor*
// helpers keep the caller's event loop turning while they wait.
class PrinterSimulator : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Normal,
        Stall,      // accept, read afterBytes, then stop reading: the sender's writes back up
        CloseEarly, // accept, read afterBytes, then close the connection
        Refuse,     // nothing listens on the port: connecting is refused
        Reset,      // accept and reset the connection at once
        Blackhole,  // connection set-up never completes (a host that does not answer)
        NeverRead,  // accept and never read, with a receive window of a few KB from the start: a
                    // sender's bytes stay unacknowledged in its own socket, however few it writes
        Pause,      // like NeverRead (status requests go unanswered too) until resumeReading(): a
                    // printer out of paper, whose queue comes out once it is back
    };
    Q_ENUM(Mode)

    // What the status answers report.
    enum class Condition { Ready, PaperNearEnd, PaperOut, CoverOpen };
    Q_ENUM(Condition)

    // `preferredPort` is tried first (a tryout keeps its printer's address from
    // one run to the next); any free port when it is 0 or taken.
    explicit PrinterSimulator(QObject *parent = nullptr, quint16 preferredPort = 0);
    ~PrinterSimulator() override;

    QHostAddress address() const { return QHostAddress(QHostAddress::LocalHost); }
    quint16 port() const;

    // Applies to connections accepted from now on; open ones keep their mode.
    void setMode(Mode mode, qint64 afterBytes = 0);
    Mode mode() const;

    void setCondition(Condition condition);
    // When set, every status request is answered with this byte.
    void setStatusOverride(std::optional<quint8> answer);
    // The byte answered to DLE EOT n (realtime) or GS r n (transmit).
    static quint8 statusByte(Condition condition, EscPosCommand::Kind request, int function);

    QList<PrinterConnection> connections() const;
    int connectionCount() const;
    // Commands of all connections, connection by connection.
    QList<EscPosCommand> commands() const;
    qint64 totalBytes() const;

    int cutCount() const;
    QList<QImage> tickets() const;
    QImage uncutPaper() const;
    QImage paper() const; // every ticket and the uncut part, stacked
    QByteArray paperPng() const;
    bool savePng(const QString &path) const;

    bool waitForBytes(qint64 total, int timeoutMs = 5000);
    bool waitForCut(int count, int timeoutMs = 5000);
    bool waitForConnections(int count, int timeoutMs = 5000);
    bool waitForClosed(int count, int timeoutMs = 5000); // count connections closed

    // Ends a Pause: reads every connection taken while paused, in the order
    // they came, to its end (whatever the system still holds for it, also
    // for one the sender has since closed or reset), and reads new ones at
    // once (Normal).
    void resumeReading();

    // Drops open connections and everything recorded; back to Normal and Ready.
    void reset();

signals:
    void connectionOpened(int index);
    void connectionClosed(int index);
    void bytesReceived(int index, qint64 connectionBytes);
    void ticketCut(int ticketIndex);
    void statusRequested(int index, quint8 answer);

private:
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

    struct Shared;
    class Engine;
    std::unique_ptr<Shared> shared_;
    QThread *thread_ = nullptr;
    Engine *engine_ = nullptr;
};

} // namespace qiro::testkit
