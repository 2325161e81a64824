#include "printers/escpos_tcp_backend.h"

#include "db/agent_error.h"
#include "domain/printer_profile.h"
#include "printers/blocking_io.h"
#include "printers/receipt_raster.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace qiro::agent {

namespace {

QString address(const QString &host, quint16 port) { return host + QLatin1Char(':') + QString::number(port); }

void requireTcp(const PrinterConfig &config) {
    if (config.endpoint.type != PrinterEndpoint::Type::EscPosTcp)
        throw AgentError::internal(QStringLiteral("EscPosTcpBackend only supports EscPosTcp endpoints"));
}

// Bytes the socket still holds: not yet sent, or sent and not yet
// acknowledged by the printer. -1 when the system cannot tell.
qint64 unacknowledgedBytes(qintptr fd) {
    int pending = 0;
    if (::ioctl(static_cast<int>(fd), SIOCOUTQ, &pending) != 0) return -1;
    return pending;
}

// A pending error of the connection (a reset by the printer), or 0.
int connectionError(qintptr fd) {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

// Closes with a reset: the system drops what the printer has not taken yet,
// so a ticket given up on can never come out later, when the printer reads
// again (after the job was retried, or failed).
void closeDiscardingUnsent(QTcpSocket &socket) {
    const qintptr fd = socket.socketDescriptor();
    if (fd >= 0) {
        const linger discard{1, 0};
        ::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_LINGER, &discard, sizeof discard);
    }
    socket.abort();
}

// A written ticket is printed only once the printer has taken every byte:
// a printer that accepts the connection and never reads leaves them in our
// socket, and closing then would report a ticket that never came out.
void awaitPrinterTookAll(QTcpSocket &socket, const QString &addr, std::chrono::milliseconds limit) {
    const qintptr fd = socket.socketDescriptor();
    QElapsedTimer timer;
    timer.start();
    int pause = 1;
    for (;;) {
        // A reset drops what was queued: check for it before trusting an
        // empty queue.
        if (const int error = connectionError(fd))
            throw AgentError::internal(QStringLiteral("Failed to write ESC/POS bytes to %1: %2")
                                           .arg(addr, QString::fromLocal8Bit(std::strerror(error))));
        const qint64 pending = unacknowledgedBytes(fd);
        if (pending <= 0) return;
        if (timer.elapsed() >= limit.count())
            throw AgentError::internal(QStringLiteral("Write to printer at %1 timed out").arg(addr));
        QThread::msleep(pause);
        pause = std::min(pause * 2, 20);
    }
}

void writeCopies(QTcpSocket &socket, const QString &addr, const QByteArray &ticket, quint32 copies,
                 std::chrono::milliseconds writeTimeout);

// Runs on a printer I/O thread.
void sendCopies(const QString &host, quint16 port, const QByteArray &ticket, quint32 copies,
                std::chrono::milliseconds connectTimeout, std::chrono::milliseconds writeTimeout) {
    const QString addr = address(host, port);
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(static_cast<int>(connectTimeout.count()))) {
        if (socket.error() == QAbstractSocket::SocketTimeoutError)
            throw AgentError::internal(QStringLiteral("Connection to printer at %1 timed out after %2ms")
                                           .arg(addr)
                                           .arg(connectTimeout.count()));
        throw AgentError::internal(
            QStringLiteral("Failed to connect to printer at %1: %2").arg(addr, socket.errorString()));
    }
    try {
        writeCopies(socket, addr, ticket, copies, writeTimeout);
    } catch (...) {
        closeDiscardingUnsent(socket);
        throw;
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState) socket.waitForDisconnected(1000);
}

void writeCopies(QTcpSocket &socket, const QString &addr, const QByteArray &ticket, quint32 copies,
                 std::chrono::milliseconds writeTimeout) {
    for (quint32 copy = 0; copy < copies; ++copy) {
        QElapsedTimer timer;
        timer.start();
        if (socket.write(ticket) != ticket.size())
            throw AgentError::internal(
                QStringLiteral("Failed to write ESC/POS bytes to %1: %2").arg(addr, socket.errorString()));
        while (socket.bytesToWrite() > 0) {
            const qint64 left = writeTimeout.count() - timer.elapsed();
            if (left <= 0) throw AgentError::internal(QStringLiteral("Write to printer at %1 timed out").arg(addr));
            if (!socket.waitForBytesWritten(static_cast<int>(left))) {
                if (socket.error() == QAbstractSocket::SocketTimeoutError || timer.elapsed() >= writeTimeout.count())
                    throw AgentError::internal(QStringLiteral("Write to printer at %1 timed out").arg(addr));
                throw AgentError::internal(
                    QStringLiteral("Failed to write ESC/POS bytes to %1: %2").arg(addr, socket.errorString()));
            }
        }
    }
    awaitPrinterTookAll(socket, addr, EscPosTcpBackend::drainLimit(writeTimeout, qint64(ticket.size()) * copies));
}

// Runs on a printer I/O thread.
IntakeCheck askStatus(const QString &host, quint16 port, std::chrono::milliseconds connectTimeout,
                      std::chrono::milliseconds answerWait) {
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(static_cast<int>(connectTimeout.count()))) return IntakeCheck::Unreachable;
    static const char request[] = {0x10, 0x04, 0x01}; // DLE EOT 1: printer status
    socket.write(request, sizeof request);
    const bool answered = socket.bytesAvailable() > 0 || socket.waitForReadyRead(static_cast<int>(answerWait.count()));
    closeDiscardingUnsent(socket);
    return answered ? IntakeCheck::Reading : IntakeCheck::NoAnswer;
}

} // namespace

bool isConnectFailure(const QString &errorText) {
    return errorText.contains(QLatin1String("Failed to connect to printer at ")) ||
           (errorText.contains(QLatin1String("Connection to printer at ")) &&
            errorText.contains(QLatin1String(" timed out after ")));
}

bool isWriteFailure(const QString &errorText) {
    return errorText.contains(QLatin1String("Failed to write ESC/POS bytes to ")) ||
           (errorText.contains(QLatin1String("Write to printer at ")) &&
            errorText.contains(QLatin1String(" timed out")));
}

QCoro::Task<PrinterProbeResult> probeTcpPrinter(QString host, quint16 port, std::chrono::milliseconds connectTimeout) {
    auto blockingWork0 = [host, port, connectTimeout]() {
        QElapsedTimer timer;
        timer.start();
        QTcpSocket socket;
        socket.connectToHost(host, port);
        PrinterProbeResult result;
        if (socket.waitForConnected(static_cast<int>(connectTimeout.count()))) {
            const qint64 ms = timer.elapsed();
            socket.abort();
            result.is_reachable = true;
            result.latency_ms = static_cast<quint32>(ms);
        } else if (socket.error() == QAbstractSocket::SocketTimeoutError) {
            result.error = QStringLiteral("Connection timed out after %1ms").arg(connectTimeout.count());
        } else {
            result.error = QStringLiteral("Connection refused / error: %1").arg(socket.errorString());
        }
        return result;
    };
    co_return co_await runBlocking(std::move(blockingWork0), connectTimeout + std::chrono::milliseconds(2000));
}

std::chrono::milliseconds EscPosTcpBackend::drainLimit(std::chrono::milliseconds writeTimeout, qint64 bytes) {
    return writeTimeout + std::chrono::milliseconds(bytes * 1000 / kSlowestPrinterBytesPerSecond);
}

EscPosTcpBackend::EscPosTcpBackend(std::chrono::milliseconds connectTimeout, std::chrono::milliseconds writeTimeout)
    : m_connectTimeout(connectTimeout), m_writeTimeout(writeTimeout) {}

QCoro::Task<PrinterStatus> EscPosTcpBackend::probe(const PrinterConfig &config) {
    requireTcp(config);
    const PrinterProbeResult r = co_await probeTcpPrinter(config.endpoint.host, config.endpoint.port, m_connectTimeout);
    co_return r.is_reachable ? PrinterStatus::Online : PrinterStatus::Offline;
}

QCoro::Task<IntakeCheck> EscPosTcpBackend::checkIntake(const PrinterConfig &config) {
    requireTcp(config);
    const QString host = config.endpoint.host;
    const quint16 port = config.endpoint.port;
    const auto connectTimeout = m_connectTimeout;
    const auto answerWait = std::min(kStatusAnswerWait, std::max(m_writeTimeout, std::chrono::milliseconds(100)));
    auto blockingWork0 = [=]() { return askStatus(host, port, connectTimeout, answerWait); };
    co_return co_await runBlocking(std::move(blockingWork0),
                                   connectTimeout + answerWait + std::chrono::milliseconds(2000));
}

QByteArray EscPosTcpBackend::receiptTicket(const PrinterEndpoint &endpoint, const receipts::ReceiptDocument &document) {
    const PrinterProfile profile =
        findPrinterProfile(endpoint.profile_id.isEmpty() ? std::nullopt : std::optional<QString>(endpoint.profile_id));
    const auto image = rasterizeForPrinter(receipts::build_font_system(), document);
    return escPosTicket(image, profile.supports_cut, profile.supports_partial_cut, profile.feed_before_cut);
}

QCoro::Task<SubmitResult> EscPosTcpBackend::submit(const PrinterConfig &config, const PrintDocument &document,
                                                   quint32 copies) {
    requireTcp(config);
    if (isPdfDocument(document)) {
        // A raw ESC/POS printer cannot print a PDF; printing a notice and
        // reporting success would lose the document.
        throw AgentError::config(QStringLiteral("PDF documents cannot be printed on a raw ESC/POS printer (%1)")
                                     .arg(address(config.endpoint.host, config.endpoint.port)));
    }
    const quint32 count = effectiveCopies(copies);
    const QString host = config.endpoint.host;
    const quint16 port = config.endpoint.port;
    const auto connectTimeout = m_connectTimeout;
    const auto writeTimeout = m_writeTimeout;
    // Rasterizing is the costly part of a ticket: it runs beside the
    // sending, off the event thread. The fonts are built here (once) where
    // the application lives.
    (void)receipts::build_font_system();
    const PrinterEndpoint endpoint = config.endpoint;
    const receipts::ReceiptDocument receipt = std::get<receipts::ReceiptDocument>(document);
    auto blockingWork0 = [endpoint, receipt]() { return receiptTicket(endpoint, receipt); };
    const QByteArray ticket = co_await runBlocking(std::move(blockingWork0));
    auto blockingWork1 = [=]() { sendCopies(host, port, ticket, count, connectTimeout, writeTimeout); };
    const std::chrono::milliseconds bound = connectTimeout + writeTimeout * count +
                                            drainLimit(writeTimeout, qint64(ticket.size()) * count) +
                                            std::chrono::milliseconds(5000);
    co_await runBlocking(std::move(blockingWork1), bound);
    SubmitResult result;
    result.backend = name();
    result.target = QStringLiteral("ESC/POS TCP (%1:%2)").arg(host).arg(port);
    result.submitted_at = QDateTime::currentDateTimeUtc();
    result.confirmed = false;
    co_return result;
}

} // namespace qiro::agent
