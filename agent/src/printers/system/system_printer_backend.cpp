#include "printers/system/system_printer_backend.h"

#include "db/agent_error.h"
#include "printers/blocking_io.h"
#include "printers/receipt_raster.h"
#include "receipts/font_system.h"

namespace qiro::agent {

namespace {

// The print system's own calls time out after 30 s; this is the backstop.
constexpr std::chrono::milliseconds kQueueDeadline{120000};

void requireQueue(const PrinterConfig &config) {
    if (config.endpoint.type != PrinterEndpoint::Type::SystemQueue)
        throw AgentError::internal(QStringLiteral("Invalid endpoint type for SystemPrinterBackend"));
}

bool asciiCaseEqual(const QString &a, const QString &b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a[i], y = b[i];
        if (x.unicode() < 128) x = QChar(QLatin1Char(static_cast<char>(std::tolower(x.unicode()))));
        if (y.unicode() < 128) y = QChar(QLatin1Char(static_cast<char>(std::tolower(y.unicode()))));
        if (x != y) return false;
    }
    return true;
}

} // namespace

SystemPrinterBackend::SystemPrinterBackend(std::shared_ptr<receipts::FontContext> fonts,
                                           std::shared_ptr<SystemPrintQueue> queues)
    : m_fonts(std::move(fonts)), m_queues(std::move(queues)) {}

std::optional<SystemQueueInfo> SystemPrinterBackend::findOsQueue(SystemPrintQueue &queues, const QString &name) {
    if (auto exact = queues.lookup(name)) return exact;
    for (const SystemQueueInfo &q : queues.enumerate())
        if (asciiCaseEqual(q.name, name) || asciiCaseEqual(q.system_name, name)) return q;
    return std::nullopt;
}

qint64 SystemPrinterBackend::printRawToQueue(SystemPrintQueue &queues, const QString &name, const QByteArray &bytes,
                                             quint32 copies) {
    std::optional<SystemQueueInfo> q;
    try {
        q = findOsQueue(queues, name);
    } catch (const SystemQueueError &) {
        q.reset();
    }
    if (!q)
        throw AgentError::printer(QStringLiteral("PRINTER_OS_QUEUE_NOT_FOUND"),
                                  QStringLiteral("OS print queue '%1' not found on system").arg(name));
    qint64 last = 0;
    for (quint32 i = 0; i < copies; ++i) {
        try {
            last = queues.printRaw(q->name, bytes);
        } catch (const SystemQueueError &e) {
            throw AgentError::printer(
                QStringLiteral("PRINTER_OS_QUEUE_ERROR"),
                QStringLiteral("Failed to submit to OS queue '%1': %2").arg(name, QString::fromUtf8(e.what())));
        }
    }
    return last;
}

quint32 SystemPrinterBackend::printPdfToQueue(SystemPrintQueue &queues, const QString &name, const QString &path,
                                              quint32 copies) {
    std::vector<SystemQueueInfo> all;
    try {
        all = queues.enumerate();
    } catch (const SystemQueueError &e) {
        throw AgentError::printer(
            QStringLiteral("WINDOWS_PRINTER_ENUM_ERROR"),
            QStringLiteral("Failed to enumerate Windows printers: %1").arg(QString::fromUtf8(e.what())));
    }
    const SystemQueueInfo *found = nullptr;
    for (const auto &q : all) {
        if (asciiCaseEqual(q.name, name)) {
            found = &q;
            break;
        }
    }
    if (!found)
        throw AgentError::printer(QStringLiteral("WINDOWS_PRINTER_NOT_FOUND"),
                                  QStringLiteral("Windows printer queue '%1' not found").arg(name));
    const quint32 n = std::max<quint32>(copies, 1);
    for (quint32 i = 0; i < n; ++i) {
        try {
            queues.printPdf(found->name, path);
        } catch (const SystemQueueError &e) {
            throw AgentError::printer(
                QStringLiteral("WINDOWS_PDF_PRINT_ERROR"),
                QStringLiteral("Failed to print PDF to Windows queue '%1': %2").arg(name, QString::fromUtf8(e.what())));
        }
    }
    return n;
}

QCoro::Task<PrinterStatus> SystemPrinterBackend::probe(const PrinterConfig &config) {
    requireQueue(config);
    auto queues = m_queues;
    const QString name = config.endpoint.queue_name;
    std::optional<SystemQueueInfo> q;
    try {
        auto blockingWork5 = [queues, name]() -> std::optional<SystemQueueInfo> {
            try {
                return findOsQueue(*queues, name);
            } catch (const SystemQueueError &) {
                return std::nullopt; // no print system answers: nothing to print on
            }
        };
        q = co_await runBlocking(std::move(blockingWork5), kQueueDeadline);
    } catch (const AgentError &) {
        throw;
    } catch (const std::exception &e) {
        throw AgentError::internal(QStringLiteral("Task execution error: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!q || q->state == SystemQueueInfo::State::Offline || q->state == SystemQueueInfo::State::Paused)
        co_return PrinterStatus::Offline;
    co_return PrinterStatus::Online;
}

QCoro::Task<SubmitResult> SystemPrinterBackend::submit(const PrinterConfig &config, const PrintDocument &document,
                                                       quint32 copies) {
    requireQueue(config);
    const quint32 count = effectiveCopies(copies);
    const QString name = config.endpoint.queue_name;
    auto queues = m_queues;
    SubmitResult result;
    result.backend = this->name();
    try {
        if (const auto *receipt = std::get_if<receipts::ReceiptDocument>(&document)) {
            if (!m_fonts) m_fonts = receipts::build_font_system();
            const auto image = rasterizeForPrinter(m_fonts, *receipt);
            const QByteArray bytes = escPosTicket(image, true, true, 3);
            auto blockingWork6 = [queues, name, bytes, count]() {
                return printRawToQueue(*queues, name, bytes, count);
            };
            const qint64 id = co_await runBlocking(std::move(blockingWork6), kQueueDeadline);
            result.target = QStringLiteral("OS Spooler (%1)").arg(name);
            result.submission_id = QString::number(id);
        } else {
            const QString path = std::get<PdfDocument>(document).path;
            auto blockingWork7 = [queues, name, path, count]() { return printPdfToQueue(*queues, name, path, count); };
            co_await runBlocking(std::move(blockingWork7), kQueueDeadline);
            result.target = QStringLiteral("Windows PDF Spooler (%1)").arg(name);
        }
    } catch (const AgentError &) {
        throw;
    } catch (const std::exception &e) {
        throw AgentError::internal(QStringLiteral("OS queue thread pool error: %1").arg(QString::fromUtf8(e.what())));
    }
    result.submitted_at = QDateTime::currentDateTimeUtc();
    result.confirmed = false;
    co_return result;
}

} // namespace qiro::agent
