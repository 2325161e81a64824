#pragma once

// The grey canvas of one render and the primitives every draw operation is
// made of. Nothing here can fail or write outside the canvas: coordinates
// are unsigned, and an origin plus a negative offset wraps to a huge value
// that the inside test skips.

#include "receipts/grey_image.h"
#include "receipts/receipt_block.h"
#include "receipts/shaped_text.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace qiro::agent::receipts {

// 255 is paper white, 0 full ink. Created once, white, never resized.
struct ReceiptCanvas {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels; // width * height, row after row
    // The rows the primitives write, [band_top, band_end): all of them, or
    // the band a render draws while its rows stay in the processor's cache.
    std::uint32_t band_top = 0;
    std::uint32_t band_end = 0;

    // Throws ReceiptLimitError when the pixels cannot be allocated.
    ReceiptCanvas(std::uint32_t width, std::uint32_t height);
    ReceiptCanvas() = default;
    // Room for the pixels but none of them yet, and no band: drawing band by
    // band paints each band white just before it draws there, while its rows
    // are in the cache. Throws as the constructor does.
    static ReceiptCanvas unpainted(std::uint32_t width, std::uint32_t height);

    bool in_band(std::uint32_t y) const { return y >= band_top && y < band_end; }
    bool inside(std::uint32_t x, std::uint32_t y) const { return x < width && in_band(y); }
    std::uint8_t at(std::uint32_t x, std::uint32_t y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

void blend_coverage(ReceiptCanvas &canvas, const ShapedText &text, std::uint32_t x, std::uint32_t y);
// The same pixels in the same order, read from the glyph images.
void blend_coverage(ReceiptCanvas &canvas, const TextGlyphs &text, std::uint32_t x, std::uint32_t y);
inline void blend_coverage(ReceiptCanvas &canvas, const TextPicture &text, std::uint32_t x, std::uint32_t y) {
    if (text.glyphs) blend_coverage(canvas, *text.glyphs, x, y);
}
void ink_pixel(ReceiptCanvas &canvas, std::uint32_t x, std::uint32_t y);
void draw_hrun(ReceiptCanvas &canvas, std::uint32_t x, std::uint32_t length, std::uint32_t y);
// From column x0 up to (not including) width - right_inset.
void draw_rule(ReceiptCanvas &canvas, std::uint32_t x0, std::uint32_t right_inset, std::uint32_t y, DividerStyle style);
// Rows y0..y1, both included.
void draw_vrun(ReceiptCanvas &canvas, std::uint32_t x, std::uint32_t y0, std::uint32_t y1);
// Edges are pulled onto the canvas rather than cut off; Dashed and Dotted
// draw solid, Double adds an outline 2 pixels inside.
void draw_frame(ReceiptCanvas &canvas, std::uint32_t top, std::uint32_t bottom, std::uint32_t left, std::uint32_t right,
                DividerStyle style);
// One byte a module, 1 dark and 0 light; light modules paint white.
void draw_bars(ReceiptCanvas &canvas, const std::vector<std::uint8_t> &modules, std::uint32_t module_width,
               std::uint32_t x0, std::uint32_t bar_height, std::uint32_t y0);
void draw_modules(ReceiptCanvas &canvas, const std::vector<std::uint8_t> &modules, std::uint32_t modules_per_row,
                  std::uint32_t module_size, std::uint32_t x0, std::uint32_t y0);
void replace_image(ReceiptCanvas &canvas, const GreyImage &image, std::uint32_t x, std::uint32_t y);

// Rows [top, bottom) a draw operation may write; every row unless known.
struct RowSpan {
    std::uint32_t top = 0;
    std::uint32_t bottom = std::numeric_limits<std::uint32_t>::max();

    RowSpan &operator|=(const RowSpan &other) {
        top = std::min(top, other.top);
        bottom = std::max(bottom, other.bottom);
        return *this;
    }
    bool meets(std::uint32_t from, std::uint32_t to) const { return top < to && bottom > from; }
};

// The rows a text blended at row y may ink.
RowSpan text_rows(const TextPicture &text, std::uint32_t y);

// A deferred paint step recorded during layout. It owns what it draws and is
// applied band by band after the canvas exists, where its rows meet a band,
// writing only that band's rows.
class DrawOp {
public:
    virtual ~DrawOp() = default;
    virtual void apply(ReceiptCanvas &canvas) = 0;
    RowSpan rows;
};

using DrawOpList = std::vector<std::unique_ptr<DrawOp>>;

template <class F>
class FunctionDrawOp final : public DrawOp {
public:
    explicit FunctionDrawOp(F fn) : fn_(std::move(fn)) {}
    void apply(ReceiptCanvas &canvas) override { fn_(canvas); }

private:
    F fn_;
};

// make_draw_op([text = std::move(t), x, y](ReceiptCanvas& c) { blend_coverage(c, text, x, y); })
template <class F>
std::unique_ptr<DrawOp> make_draw_op(F fn, RowSpan rows = {}) {
    auto op = std::make_unique<FunctionDrawOp<F>>(std::move(fn));
    op->rows = rows;
    return op;
}

// Applies every operation in order to the canvas's band, freeing none.
void apply_draw_ops(ReceiptCanvas &canvas, const DrawOpList &ops);
// Applies every operation in order, freeing each right after it ran.
void apply_draw_ops(ReceiptCanvas &canvas, DrawOpList &ops);

} // namespace qiro::agent::receipts
