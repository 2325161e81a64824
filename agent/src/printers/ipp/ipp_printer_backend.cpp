/*
 * Turns a document into bytes and a MIME type, then sends it as one blocking Print-Job per copy
 * through runBlocking. Receipts are rasterized and PNG-encoded in the coroutine itself, while PDF
 * files are read in blocking work. Failures leave submit as exceptions, whereas the probe reduces
 * them to Offline. The font context is the only member that changes after construction.
 */
#include "printers/ipp/ipp_printer_backend.h"

#include "db/agent_error.h"
#include "printers/blocking_io.h"
#include "printers/receipt_raster.h"
#include "receipts/font_system.h"
#include "receipts/png_encoder.h"

#include <QFile>

namespace qiro::agent {

namespace {
// Keeps a configuration of another type from being read for its URI. Both callers are coroutines,
// so the exception reaches whoever awaits them.
void requireIpp(const PrinterConfig &config) {
    if (config.endpoint.type != PrinterEndpoint::Type::Ipp)
        throw AgentError::internal(QStringLiteral("Invalid endpoint type for IppPrinterBackend"));
}
} // namespace

IppPrinterBackend::IppPrinterBackend(std::shared_ptr<receipts::FontContext> fonts, IppOptions options)
    : m_fonts(std::move(fonts)), m_options(options) {}

// A bad URI, a time-out and a refused request all come out as Offline and the error text is
// dropped; probe_ipp_uri gives the details.
QCoro::Task<PrinterStatus> IppPrinterBackend::probe(const PrinterConfig &config) {
    requireIpp(config);
    const IppProbeResult r = co_await probe_ipp_uri(config.endpoint.uri, m_options);
    co_return r.is_reachable ? PrinterStatus::Online : PrinterStatus::Offline;
}

QCoro::Task<SubmitResult> IppPrinterBackend::submit(const PrinterConfig &config, const PrintDocument &document,
                                                    quint32 copies) {
    requireIpp(config);
    const QString uri = config.endpoint.uri;
    QString reason;
    // Checked before rendering or reading, so a malformed URI costs no work on the document.
    if (!ippHttpUrl(uri, &reason))
        throw AgentError::printer(QStringLiteral("INVALID_IPP_URI"),
                                  QStringLiteral("Invalid IPP URI '%1': %2").arg(uri, reason));

    QByteArray bytes;
    QString format;
    if (const auto *receipt = std::get_if<receipts::ReceiptDocument>(&document)) {
        // Built once and kept for later tickets; PDFs never need it.
        if (!m_fonts) m_fonts = receipts::build_font_system();
        const auto image = rasterizeForPrinter(m_fonts, *receipt);
        try {
            bytes = receipts::encode_png(image);
        } catch (const std::exception &e) {
            throw AgentError::internal(QStringLiteral("PNG conversion error: %1").arg(QString::fromUtf8(e.what())));
        }
        format = QStringLiteral("image/png");
    } else {
        const QString path = std::get<PdfDocument>(document).path;
        auto blockingWork2 = [path]() {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw AgentError::io(QStringLiteral("%1: %2").arg(path, file.errorString()));
            return file.readAll();
        };
        bytes = co_await runBlocking(std::move(blockingWork2));
        format = QStringLiteral("application/pdf");
    }
    if (uri.toUtf8().size() > kMaxIppUriBytes)
        throw AgentError::printer(
            QStringLiteral("IPP_BUILD_ERROR"),
            QStringLiteral("Failed to build IPP print-job: uri value longer than %1 bytes").arg(kMaxIppUriBytes));

    // A count of 0 gives one job, 3 gives three.
    const quint32 count = effectiveCopies(copies);
    const IppOptions options = m_options;
    // Copies go out one after another, each on its own connection. If the second of three fails,
    // the first has already been accepted, yet the caller sees only the exception.
    for (quint32 i = 0; i < count; ++i) {
        int status = 0;
        try {
            auto blockingWork3 = [uri, bytes, format, options]() {
                return ippPrintJobBlocking(uri, bytes, format, options);
            };
            // The limit holds for each copy, not for the whole loop.
            const std::chrono::milliseconds bound =
                options.connectTimeout + options.answerTimeout * 2 + std::chrono::milliseconds(5000);
            status = co_await runBlocking(std::move(blockingWork3), bound);
        } catch (const AgentError &) {
            // Must stay ahead of the general handler, which would otherwise wrap an AgentError
            // again and replace its code.
            throw;
        } catch (const std::exception &e) {
            throw AgentError::printer(
                QStringLiteral("PRINTER_IPP_ERROR"),
                QStringLiteral("IPP submission to '%1' failed: %2").arg(uri, QString::fromUtf8(e.what())));
        }
        if (!ippStatusIsSuccess(status))
            throw AgentError::printer(
                QStringLiteral("PRINTER_IPP_REJECTED"),
                QStringLiteral("IPP printer returned error status: %1").arg(ippStatusName(status)));
    }
    SubmitResult result;
    result.backend = name();
    result.target = QStringLiteral("IPP (%1)").arg(uri);
    result.submitted_at = QDateTime::currentDateTimeUtc();
    // A successful Print-Job status says the printer accepted the job, not that paper came out.
    result.confirmed = false;
    co_return result;
}

} // namespace qiro::agent
