#pragma once

// Text shaping for receipts: every text goes through complex-script shaping
// and bidi reordering (Qt's text layout with HarfBuzz) and comes back as
// ready coverage pixels, so drawing later needs no font access.

#include "receipts/font_system.h"
#include "receipts/receipt_block.h"
#include "receipts/shaped_text.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace qiro::agent::receipts {

// A shaped text taller than this, or one that would list more pixels than
// kMaxShapedPixels, is not rasterised: its height saturates so that the
// render that asked for it is refused.
inline constexpr std::size_t kMaxShapedPixels = 8u * 1024 * 1024;

// Lays out UTF-8 text (untrimmed) in layout_width with font_size and
// line_height in pixels. Lines start at x = 0 whatever their direction;
// right/centre place each line within clip_width (centre wins), and pixels at
// or beyond clip_width, or above the origin, are dropped.
ShapedText shape_text(FontContext &context, std::string_view text, float font_size, float line_height,
                      float layout_width, bool bold, std::uint32_t clip_width, bool right, bool centre);

// The same as its glyph images, shared with the cache (what renders draw).
std::shared_ptr<const TextGlyphs> shape_glyphs(FontContext &context, std::string_view text, float font_size,
                                               float line_height, float layout_width, bool bold,
                                               std::uint32_t clip_width, bool right, bool centre);

// The same laid out by Qt as one whole text, never put together from cached
// words nor cached itself: what composing must match.
ShapedText shape_text_whole(FontContext &context, std::string_view text, float font_size, float line_height,
                            float layout_width, bool bold, std::uint32_t clip_width, bool right, bool centre);

inline ShapedText shape_text(FontContext &context, std::string_view text, float font_size, float line_height,
                             float layout_width, bool bold, std::uint32_t clip_width, Alignment align) {
    return shape_text(context, text, font_size, line_height, layout_width, bold, clip_width, align == Alignment::Right,
                      align == Alignment::Center);
}

// Width of the trimmed text on unbroken lines (the widest line); 0 when
// nothing but white space is given.
float measure_text(FontContext &context, std::string_view text, float font_size, bool bold);

} // namespace qiro::agent::receipts
