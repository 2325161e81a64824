#pragma once

// Helpers shared by the tests that shape text and render receipts.

#include "receipts/receipt_rasterizer.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <string>
#include <vector>

namespace render_test {

using namespace qiro::agent::receipts;

RenderContext context(std::shared_ptr<const AssetStore> assets = nullptr);

RasterizedReceipt render(const std::vector<ReceiptBlock> &blocks, std::uint32_t width = 576,
                         std::uint32_t margin_left = 0, std::uint32_t margin_right = 0,
                         std::optional<float> font_scale = {}, std::optional<std::int32_t> spacing = {});

// Blocks from their JSON text (canonical one-member form), strictly.
std::vector<ReceiptBlock> blocks_from(const char *json_array);

// Symbols zbar finds in a grey picture ("QR-Code:text", "CODE-128:text").
std::vector<std::string> scan_codes(const ReceiptCanvas &canvas);

std::size_t ink_in(const ReceiptCanvas &canvas, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                   std::uint32_t y1); // pixels below 128 in [x0,x1) x [y0,y1)
bool column_inked(const ReceiptCanvas &canvas, std::uint32_t x, std::uint32_t y0, std::uint32_t y1);
bool row_inked(const ReceiptCanvas &canvas, std::uint32_t y, std::uint32_t x0, std::uint32_t x1);

// The image as PNG file bytes, the way an uploaded logo arrives.
QByteArray png_of(const QImage &image);

// Writes the canvas as PNG under the build folder and returns the path.
QString save_for_inspection(const ReceiptCanvas &canvas, const QString &name);

} // namespace render_test
