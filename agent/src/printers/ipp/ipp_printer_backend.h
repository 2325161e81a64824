#pragma once
// Network printers over IPP: receipts as PNG, PDFs as they are, one
// Print-Job per copy.

#include "printers/ipp/ipp_client.h"
#include "printers/printer_backend.h"
#include "receipts/font_system.h"

#include <memory>

namespace qiro::agent {

class IppPrinterBackend final : public PrinterBackend {
public:
    explicit IppPrinterBackend(std::shared_ptr<receipts::FontContext> fonts, IppOptions options = {});

    QString name() const override { return QStringLiteral("ipp"); }
    QCoro::Task<PrinterStatus> probe(const PrinterConfig &config) override;
    QCoro::Task<SubmitResult> submit(const PrinterConfig &config, const PrintDocument &document,
                                     quint32 copies) override;

    // Null until the first ticket when none was given: the process's font
    // system is built then, on the event thread, not at start-up.
    const std::shared_ptr<receipts::FontContext> &fonts() const { return m_fonts; }

private:
    std::shared_ptr<receipts::FontContext> m_fonts;
    IppOptions m_options;
};

} // namespace qiro::agent
