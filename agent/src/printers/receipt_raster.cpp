#include "printers/receipt_raster.h"

#include "db/agent_error.h"
#include "printers/escpos_builder.h"
#include "receipts/receipt_limits.h"

namespace qiro::agent {

receipts::RasterizedReceipt rasterizeForPrinter(const std::shared_ptr<receipts::FontContext> &fonts,
                                                const receipts::ReceiptDocument &document) {
    receipts::RenderContext context{fonts, nullptr};
    try {
        return receipts::rasterize_receipt(context, document);
    } catch (const receipts::ReceiptLimitError &e) {
        // Retrying cannot make the receipt smaller: the job's payload is at fault.
        throw AgentError::printer(QStringLiteral("JOB_PAYLOAD_INVALID"),
                                  QStringLiteral("Receipt cannot be rendered: %1").arg(QString::fromUtf8(e.what())));
    }
}

QByteArray escPosTicket(const receipts::RasterizedReceipt &image, bool defaultCut, bool defaultPartial,
                        std::uint8_t feedLines) {
    EscPosBuilder b;
    b.initialize();
    b.rasterImage(image.width, image.height, image.packed.data(), image.packed.size());
    if (image.cut)
        b.feedAndCut(*image.cut == receipts::CutMode::Partial, feedLines);
    else if (defaultCut)
        b.feedAndCut(defaultPartial, feedLines);
    else
        b.feed(feedLines);
    return b.take();
}

} // namespace qiro::agent
