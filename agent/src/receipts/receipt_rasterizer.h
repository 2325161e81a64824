#pragma once

// Turns a list of receipt blocks into the picture a printer prints: layout
// records deferred draw operations while a cursor moves down the page, then
// the canvas is created at its final height, painted, and packed into 1-bit
// rows (a dot wherever the grey value is below 128).

#include "receipts/font_system.h"
#include "receipts/image_asset_store.h"
#include "receipts/raster_canvas.h"
#include "receipts/receipt_block.h"
#include "receipts/shaped_text.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace qiro::agent::receipts {

struct RasterRequest {
    std::vector<ReceiptBlock> blocks;
    std::uint32_t printable_width_px = 0;
    std::uint32_t margin_left_px = 0;
    std::uint32_t margin_right_px = 0;
    std::optional<float> font_scale;
    std::optional<std::int32_t> line_spacing_px;
};

struct RenderContext {
    std::shared_ptr<FontContext> fonts;
    // Without a store an Image block's asset_id is not consulted.
    std::shared_ptr<const AssetStore> assets;
};

struct RasterizedReceipt {
    std::vector<std::uint8_t> packed; // ceil(width / 8) bytes a row, MSB leftmost, 1 = dot
    ReceiptCanvas canvas;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<CutMode> cut; // the last Cut block in reading order, boxes included
};

// Bounds a render keeps besides the canvas size, against hostile documents.
struct RenderBudget {
    std::size_t coverage_pixels = 0;
    int box_depth = 0;
};

// Coverage pixels of all texts of one render together.
inline constexpr std::size_t kMaxRenderCoveragePixels = 32u * 1024 * 1024;

// What render_blocks and every block layout work on.
struct LayoutState {
    const RenderContext &context;
    std::uint32_t x0 = 0; // content box's left edge
    std::uint32_t r = 0;  // right inset: rules end at canvas width - r
    std::uint32_t W = 0;  // content width
    float s = 1.0f;       // clamped font scale
    std::int32_t o = 0;   // clamped line spacing
    std::uint32_t y = 0;  // cursor: top of the next block
    DrawOpList &ops;
    std::optional<CutMode> cut;
    RenderBudget &budget;

    // shape_glyphs on the context's fonts, counted against the render's budget.
    TextPicture shape(std::string_view text, float size, float line, float layout_width, bool bold,
                      std::uint32_t clip_width, Alignment align);
    float measure(std::string_view text, float size, bool bold);
    void record(std::unique_ptr<DrawOp> op) { ops.push_back(std::move(op)); }
    float of() const { return static_cast<float>(o); }
};

// Never reports a block it cannot draw (left out, no cursor move). Throws
// ReceiptLimitError when the picture would exceed the size limits of
// receipt_limits.h (height, width, box nesting, amount of text).
RasterizedReceipt rasterize_receipt(const RenderContext &context, const RasterRequest &request);
// The same for a compiled document with its printer geometry.
RasterizedReceipt rasterize_receipt(const RenderContext &context, const ReceiptDocument &document);

// Lays out blocks from cursor y; returns the end cursor and the last cut seen.
std::pair<std::uint32_t, std::optional<CutMode>>
render_blocks(const RenderContext &context, const std::vector<ReceiptBlock> &blocks, std::uint32_t x0, std::uint32_t r,
              std::uint32_t W, std::uint32_t y, DrawOpList &ops, float s, std::int32_t o, RenderBudget &budget);

// The 1-bit rows of a canvas.
std::vector<std::uint8_t> pack_canvas(const ReceiptCanvas &canvas);

// Bytes of canvas drawn and packed at a time.
inline constexpr std::uint32_t kDrawBandBytes = 48 * 1024;
// Applies the operations to the canvas (white, or unpainted) and packs it,
// band by band; the operations are freed at the end.
std::vector<std::uint8_t> draw_and_pack(ReceiptCanvas &canvas, DrawOpList &ops);

// Layouts of the simple kinds; the others live in kv_layout.h and table_layout.h.
void layout_text(LayoutState &state, const ReceiptBlock::Text &block);
void layout_divider(LayoutState &state, const ReceiptBlock::Divider &block);
void layout_framed_box(LayoutState &state, const ReceiptBlock::FramedBox &block);
void layout_barcode(LayoutState &state, const ReceiptBlock::Barcode &block);
void layout_qr_code(LayoutState &state, const ReceiptBlock::QrCode &block);
void layout_image(LayoutState &state, const ReceiptBlock::Image &block);

// Strict standard Base64 ("=" padding required, no white space).
std::optional<QByteArray> decode_base64_strict(std::string_view text);

} // namespace qiro::agent::receipts
