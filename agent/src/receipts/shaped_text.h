#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qiro::agent::receipts {

// One inked pixel of a shaped text, relative to the text's top-left origin.
struct CoveragePixel {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t coverage = 0; // 1..255, never 0

    bool operator==(const CoveragePixel &) const = default;
};

// A text laid out and rasterised once, ready to be blended without the fonts.
struct ShapedText {
    std::uint32_t height = 0;
    std::vector<CoveragePixel> pixels;
};

inline constexpr std::uint32_t kGlyphRowBlock = 16;

// Antialiased 8-bit coverage of one glyph, placed relative to its pen
// position on the baseline.
struct GlyphImage {
    std::int32_t left = 0;
    std::int32_t top = 0; // offset of the first row from the baseline (negative: above)
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t inked = 0; // pixels with coverage above 0
    // Bytes from one row to the next: the width rounded up to whole blocks of
    // kGlyphRowBlock, zero past the width, so rows blend a block at a time.
    std::uint32_t stride = 0;
    std::vector<std::uint8_t> coverage;
};

// A glyph image with the text-relative position of its first pixel, and
// what blending needs of the image beside it: drawing a text then reads
// each image's pixels only, not its header spread over the heap as well.
struct PlacedGlyph {
    std::shared_ptr<const GlyphImage> image;
    std::int64_t x = 0;
    std::int64_t y = 0;
    const std::uint8_t *coverage = nullptr; // image->coverage.data()
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;

    PlacedGlyph() = default;
    PlacedGlyph(std::shared_ptr<const GlyphImage> placed, std::int64_t at_x, std::int64_t at_y)
        : image(std::move(placed)), x(at_x), y(at_y) {
        if (!image) return;
        coverage = image->coverage.data();
        width = image->width;
        height = image->height;
        stride = image->stride;
    }
};

// A shaped text as its glyph images in drawing order. Its pixels are those of
// the images at or right of x = 0, left of clip_width and at or below y = 0:
// the same pixels a ShapedText of the text lists, in the same order.
struct TextGlyphs {
    std::uint32_t height = 0;
    std::uint32_t clip_width = 0;
    std::size_t inked = 0; // pixels drawn
    std::vector<PlacedGlyph> glyphs;
    std::int64_t ink_bottom = 0; // the row below the last one a glyph reaches, 0 at least
};

// What the layouts keep of a shaped text: cheap to copy, shared with the cache.
struct TextPicture {
    std::uint32_t height = 0;
    std::shared_ptr<const TextGlyphs> glyphs;
};

// The pixels of laid-out glyphs, as shape_text lists them.
ShapedText pixels_of(const TextGlyphs &text);

} // namespace qiro::agent::receipts
