#pragma once
// Printers installed in the operating system, addressed by queue name:
// receipts go raw as ESC/POS bytes, PDFs through the system's renderer.

#include "printers/printer_backend.h"
#include "printers/system/system_print_queue.h"
#include "receipts/font_system.h"

#include <memory>

namespace qiro::agent {

class SystemPrinterBackend final : public PrinterBackend {
public:
    SystemPrinterBackend(std::shared_ptr<receipts::FontContext> fonts, std::shared_ptr<SystemPrintQueue> queues);

    QString name() const override { return QStringLiteral("system_queue"); }
    QCoro::Task<PrinterStatus> probe(const PrinterConfig &config) override;
    QCoro::Task<SubmitResult> submit(const PrinterConfig &config, const PrintDocument &document,
                                     quint32 copies) override;

    // Exact name first, then name or system name ignoring ASCII case. Blocks.
    static std::optional<SystemQueueInfo> findOsQueue(SystemPrintQueue &queues, const QString &name);
    // Blocks. Answer: the job id of the last copy.
    static qint64 printRawToQueue(SystemPrintQueue &queues, const QString &name, const QByteArray &bytes,
                                  quint32 copies);
    // Blocks. Answer: copies printed.
    static quint32 printPdfToQueue(SystemPrintQueue &queues, const QString &name, const QString &path, quint32 copies);

    // Null until the first ticket when none was given: the process's font
    // system is built then, on the event thread, not at start-up.
    const std::shared_ptr<receipts::FontContext> &fonts() const { return m_fonts; }

private:
    std::shared_ptr<receipts::FontContext> m_fonts;
    std::shared_ptr<SystemPrintQueue> m_queues;
};

} // namespace qiro::agent
