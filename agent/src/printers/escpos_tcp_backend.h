#pragma once
// Receipt printers reached by raw TCP: ESC/POS raster bytes over a fresh
// connection per probe and per submission.

#include "printers/printer_backend.h"

#include <chrono>

namespace qiro::agent {

// Opens (and closes at once) a TCP connection; an unreachable printer is an
// answer, never an error.
QCoro::Task<PrinterProbeResult> probeTcpPrinter(QString host, quint16 port, std::chrono::milliseconds connectTimeout);

// True for the submission errors that say the connection to the printer
// could not be made at all (nothing was sent).
bool isConnectFailure(const QString &errorText);
// True for the submission errors of a printer that took the connection but
// not the ticket in time (or broke off): part of it may have printed.
bool isWriteFailure(const QString &errorText);

class EscPosTcpBackend final : public PrinterBackend {
public:
    explicit EscPosTcpBackend(std::chrono::milliseconds connectTimeout = std::chrono::milliseconds(3000),
                              std::chrono::milliseconds writeTimeout = std::chrono::milliseconds(5000));

    QString name() const override { return QStringLiteral("escpos_tcp"); }
    QCoro::Task<PrinterStatus> probe(const PrinterConfig &config) override;
    QCoro::Task<SubmitResult> submit(const PrinterConfig &config, const PrintDocument &document,
                                     quint32 copies) override;
    // Sends the real-time status request (DLE EOT 1) and waits briefly for
    // its answer; the connection is then reset, so an unread request never
    // reaches the printer later.
    QCoro::Task<IntakeCheck> checkIntake(const PrinterConfig &config) override;
    static constexpr std::chrono::milliseconds kStatusAnswerWait{1000};

    std::chrono::milliseconds connectTimeout() const { return m_connectTimeout; }
    std::chrono::milliseconds writeTimeout() const { return m_writeTimeout; }

    // How long the printer may take to acknowledge the last of `bytes`
    // written: the write time-out plus the time the slowest printer we
    // expect takes to take in that many bytes.
    static constexpr qint64 kSlowestPrinterBytesPerSecond = 16 * 1024;
    static std::chrono::milliseconds drainLimit(std::chrono::milliseconds writeTimeout, qint64 bytes);

    // The bytes of one copy of a receipt on this endpoint's profile.
    static QByteArray receiptTicket(const PrinterEndpoint &endpoint, const receipts::ReceiptDocument &document);

private:
    std::chrono::milliseconds m_connectTimeout;
    std::chrono::milliseconds m_writeTimeout;
};

} // namespace qiro::agent
