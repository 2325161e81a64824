#pragma once
// Rasterizes a receipt for a backend, turning the renderer's size-limit
// refusal into a permanent job error.

#include "receipts/font_system.h"
#include "receipts/receipt_block.h"
#include "receipts/receipt_rasterizer.h"

#include <memory>

namespace qiro::agent {

receipts::RasterizedReceipt rasterizeForPrinter(const std::shared_ptr<receipts::FontContext> &fonts,
                                                const receipts::ReceiptDocument &document);

// ESC @, the image, and the ending the document or the caller asks for.
QByteArray escPosTicket(const receipts::RasterizedReceipt &image, bool defaultCut, bool defaultPartial,
                        std::uint8_t feedLines);

} // namespace qiro::agent
