/*
 * Paints receipts onto a grey canvas where 255 is paper and 0 is ink. Text is blended and darkens
 * what is below it, rules and frames write plain ink, and bars, modules and images overwrite, so
 * the order of drawing matters. The canvas can be painted in horizontal bands: the loops over many
 * rows clip themselves to band_top and band_end, and apply_draw_ops can skip operations whose rows
 * miss the band. Coordinates are unsigned 32-bit values, and much of the arithmetic is widened to
 * 64 bits so that a sum past the edge is clipped instead of wrapping back onto the image.
 */
#include "receipts/raster_canvas.h"

#include <algorithm>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qiro::agent::receipts {

ReceiptCanvas::ReceiptCanvas(std::uint32_t w, std::uint32_t h) : width(w), height(h), band_end(h) {
    try {
        // Starts as blank paper, with the band reaching down to the full height. The product is
        // widened before multiplying so a tall image does not overflow 32 bits.
        pixels.assign(static_cast<std::size_t>(w) * h, 255);
    } catch (const std::bad_alloc &) {
        throw ReceiptLimitError("Receipt image of " + std::to_string(w) + " x " + std::to_string(h) +
                                " pixels cannot be allocated");
    }
}

// Reserves the memory without writing it, which saves filling a large image with white. The pixels
// vector still has size zero here, so it must be given its rows before anything draws by index.
ReceiptCanvas ReceiptCanvas::unpainted(std::uint32_t w, std::uint32_t h) {
    ReceiptCanvas canvas;
    canvas.width = w;
    canvas.height = h;
    try {
        canvas.pixels.reserve(static_cast<std::size_t>(w) * h);
    } catch (const std::bad_alloc &) {
        throw ReceiptLimitError("Receipt image of " + std::to_string(w) + " x " + std::to_string(h) +
                                " pixels cannot be allocated");
    }
    return canvas;
}

void blend_coverage(ReceiptCanvas &canvas, const ShapedText &text, std::uint32_t x, std::uint32_t y) {
    for (const CoveragePixel &px : text.pixels) {
        // Unsigned wrap-around: a pixel left of column 0 becomes a huge column.
        const std::uint32_t cx = x + static_cast<std::uint32_t>(px.x);
        const std::uint32_t cy = y + static_cast<std::uint32_t>(px.y);
        if (!canvas.inside(cx, cy)) continue;
        std::uint8_t &p = canvas.pixels[static_cast<std::size_t>(cy) * canvas.width + cx];
        // Scales the existing grey by the share the glyph leaves uncovered: coverage 128 over
        // paper 255 gives 127, and coverage 255 gives 0. Overlapping glyphs therefore darken each
        // other and never lighten.
        p = static_cast<std::uint8_t>((255u - px.coverage) * p / 255u);
    }
}

namespace {

// Calls f(x, y, coverage) for every pixel of the text, in order, with x and
// y relative to the text's origin.
template <class F>
void for_each_text_pixel(const TextGlyphs &text, F &&f) {
    constexpr std::int64_t y_max = std::numeric_limits<std::int32_t>::max();
    const std::int64_t clip = text.clip_width;
    for (const PlacedGlyph &g : text.glyphs) {
        const GlyphImage &image = *g.image;
        // Limits the image columns to those landing in text columns 0 up to the clip. With g.x =
        // -3, a width of 10 and a clip of 5, c0 is 3 and c1 is 8, which are text columns 0 to 4.
        const std::int64_t c0 = std::clamp<std::int64_t>(-g.x, 0, image.width);
        const std::int64_t c1 = std::clamp<std::int64_t>(clip - g.x, 0, image.width);
        if (c0 >= c1) continue;
        for (std::uint32_t r = 0; r < image.height; ++r) {
            const std::int64_t y = g.y + r;
            if (y < 0 || y > y_max) continue;
            const std::uint8_t *row = image.coverage.data() + static_cast<std::size_t>(r) * image.stride;
            for (std::int64_t c = c0; c < c1; ++c)
                if (row[c] != 0) f(static_cast<std::int32_t>(g.x + c), static_cast<std::int32_t>(y), row[c]);
        }
    }
}

// t / 255 written as shifts (exact for t up to 255 * 255).
inline std::uint8_t blend_pixel(std::uint8_t paper, std::uint8_t coverage) {
    // The largest product is 65025, and 65025 + 1 + 254 = 65280 still fits in 16 bits and shifts
    // down to 255. The vector code relies on the same bound.
    const auto t = static_cast<std::uint16_t>((255u - coverage) * paper);
    return static_cast<std::uint8_t>((t + 1u + (t >> 8)) >> 8);
}

void blend_row(std::uint8_t *out, const std::uint8_t *in, std::size_t count) {
    for (std::size_t c = 0; c < count; ++c)
        out[c] = blend_pixel(out[c], in[c]);
}

// count is a whole number of blocks.
void blend_row_blocks(std::uint8_t *out, const std::uint8_t *in, std::size_t count) {
#if defined(__SSE2__)
    // The loop below steps by a literal 16, the width of one SSE2 register, so the block size must
    // match it.
    static_assert(kGlyphRowBlock == 16);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i one = _mm_set1_epi16(1);
    const auto blend_half = [one](__m128i t) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, one), _mm_srli_epi16(t, 8)), 8);
    };
    for (std::size_t c = 0; c < count; c += 16) {
        const __m128i coverage = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + c));
        const __m128i paper = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out + c));
        const __m128i clear = _mm_xor_si128(coverage, ones); // 255 - coverage
        // Bytes are widened to 16 bits in two halves of eight. Keeping only the low half of each
        // product loses nothing, as 255 * 255 is below 65536. After the shift each value is at
        // most 255, so the packing never saturates.
        const __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(clear, zero), _mm_unpacklo_epi8(paper, zero));
        const __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(clear, zero), _mm_unpackhi_epi8(paper, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + c), _mm_packus_epi16(blend_half(lo), blend_half(hi)));
    }
#else
    blend_row(out, in, count);
#endif
}

} // namespace

// Gives the same pixels as the ShapedText overload but works glyph by glyph, clipping each image
// to a rectangle once and then blending whole rows.
void blend_coverage(ReceiptCanvas &canvas, const TextGlyphs &text, std::uint32_t x, std::uint32_t y) {
    constexpr std::int64_t y_max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t wrap = std::int64_t{1} << 32;
    const std::int64_t clip = text.clip_width;
    const std::size_t n = text.glyphs.size();
    for (std::size_t i = 0; i < n; ++i) {
        const PlacedGlyph &g = text.glyphs[i];
        const PlacedGlyph &image = g; // the image's size and pixels, kept beside its place
        // The glyph images are spread over the heap: the pixels of the next
        // two are asked for while this one blends.
        if (i + 1 < n) __builtin_prefetch(text.glyphs[i + 1].coverage);
        if (i + 2 < n) __builtin_prefetch(text.glyphs[i + 2].coverage);
        // Columns inside the text's clip and, when nothing wraps around, the
        // canvas: there a row blends without a test per pixel.
        const std::int64_t c0 = std::clamp<std::int64_t>(-g.x, 0, image.width);
        const std::int64_t c1 = std::clamp<std::int64_t>(clip - g.x, 0, image.width);
        if (c0 >= c1) continue;
        const std::int64_t left = std::int64_t{x} + g.x; // canvas column of the image's column 0
        // Tests that no canvas column or row reaches 2^32, in which case the 64-bit positions
        // equal the wrapped 32-bit ones and the rectangle clipping holds.
        const bool plain = left + c1 <= wrap && std::int64_t{y} + g.y + image.height <= wrap;
        if (!plain) {
            // Slow path for positions that may wrap: the glyph is passed on as a text of its own
            // and each pixel is added in 32 bits and tested. With x = 0xFFFFFFFE, text column 2
            // lands on canvas column 0.
            for_each_text_pixel(TextGlyphs{text.height, text.clip_width, 0, {g}},
                                [&canvas, x, y](std::int32_t px, std::int32_t py, std::uint8_t coverage) {
                                    const std::uint32_t cx = x + static_cast<std::uint32_t>(px);
                                    const std::uint32_t cy = y + static_cast<std::uint32_t>(py);
                                    if (!canvas.inside(cx, cy)) return;
                                    std::uint8_t &p = canvas.pixels[static_cast<std::size_t>(cy) * canvas.width + cx];
                                    p = static_cast<std::uint8_t>((255u - coverage) * p / 255u);
                                });
            continue;
        }
        const std::int64_t ca = c0;
        // Only the right edge needs a cut. Since c0 is at least -g.x, the first canvas column,
        // left + ca, is never below x.
        const std::int64_t cb = std::min<std::int64_t>(c1, std::int64_t{canvas.width} - left);
        if (ca >= cb) continue;
        const auto count = static_cast<std::size_t>(cb - ca);
        // Whole blocks reach past the last column only where the image's
        // rows are zero (no coverage leaves a pixel as it is) and the canvas
        // row goes on.
        const std::size_t blocks = (count + kGlyphRowBlock - 1) / kGlyphRowBlock * kGlyphRowBlock;
        // A 20-column image with ca = 0 rounds up to 32, which needs a stride of at least 32 and
        // 32 canvas columns from the start. If the clip or canvas edge had cut the image, the
        // columns after cb could hold real coverage and would be drawn, hence the test on cb.
        const bool whole_blocks = cb == image.width && static_cast<std::uint64_t>(ca) + blocks <= image.stride &&
                                  static_cast<std::uint64_t>(left + ca) + blocks <= canvas.width;
        // Image rows at or below the text's origin and inside the band.
        const std::int64_t base = std::int64_t{y} + g.y; // canvas row of image row 0
        // With y = 100 and g.y = -4 the base is 96, so rows 0 to 3 lie above the text's origin and
        // r0 is at least 4. A band starting at 110 raises it to 14. When the glyph misses the
        // band, r0 is not below r1 and nothing is drawn.
        const std::int64_t r0 = std::max({std::int64_t{0}, -g.y, std::int64_t{canvas.band_top} - base});
        const std::int64_t r1 = std::min({std::int64_t{image.height}, y_max - g.y + 1,
                                          std::int64_t{std::min(canvas.band_end, canvas.height)} - base});
        for (std::int64_t r = r0; r < r1; ++r) {
            const std::int64_t cy = base + r;
            const std::uint8_t *in =
                image.coverage + static_cast<std::size_t>(r) * image.stride + static_cast<std::size_t>(ca);
            std::uint8_t *out = canvas.pixels.data() + static_cast<std::size_t>(cy) * canvas.width +
                                static_cast<std::size_t>(left + ca);
            if (whole_blocks) {
                blend_row_blocks(out, in, blocks);
            } else {
                // Cut by the clip or the canvas edge: whole blocks as far as
                // they go, then pixel by pixel.
                const std::size_t head = count / kGlyphRowBlock * kGlyphRowBlock;
                blend_row_blocks(out, in, head);
                blend_row(out + head, in + head, count - head);
            }
        }
    }
}

// Expands placed glyphs into a flat list of covered pixels, using the same clipping as the
// wrapping path. The inked count serves just to size the reservation; the list grows if it is too
// low.
ShapedText pixels_of(const TextGlyphs &text) {
    ShapedText out;
    out.height = text.height;
    out.pixels.reserve(text.inked);
    for_each_text_pixel(text, [&out](std::int32_t px, std::int32_t py, std::uint8_t coverage) {
        out.pixels.push_back(CoveragePixel{px, py, coverage});
    });
    return out;
}

void ink_pixel(ReceiptCanvas &canvas, std::uint32_t x, std::uint32_t y) {
    if (canvas.inside(x, y)) canvas.pixels[static_cast<std::size_t>(y) * canvas.width + x] = 0;
}

void draw_hrun(ReceiptCanvas &canvas, std::uint32_t x, std::uint32_t length, std::uint32_t y) {
    // The starting pixel decides for the whole run: if it is outside, nothing is drawn, even if
    // later columns would be fine. A run that starts inside is cut at the right edge.
    if (length == 0 || !canvas.inside(x, y)) return;
    // Without this test x + length could wrap to a small number and put end before x, giving
    // std::fill a reversed range.
    if (static_cast<std::uint64_t>(x) + length > 0xFFFFFFFFull) return;
    const std::uint32_t end = std::min(canvas.width, x + length);
    auto row = canvas.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * canvas.width);
    std::fill(row + x, row + end, std::uint8_t{0});
}

void draw_rule(ReceiptCanvas &canvas, std::uint32_t x0, std::uint32_t right_inset, std::uint32_t y,
               DividerStyle style) {
    // The inset is measured from the right edge: 576 columns with an inset of 10 end before column
    // 566. An inset as wide as the canvas gives 0, which the next test turns into no rule.
    const std::uint32_t end = right_inset >= canvas.width ? 0 : canvas.width - right_inset;
    if (x0 >= end || y >= canvas.height) return;
    switch (style) {
    case DividerStyle::Solid: draw_hrun(canvas, x0, end - x0, y); break;
    case DividerStyle::Dashed:
        if (!canvas.in_band(y)) break;
        // Phase fixed to canvas column 0 so stacked rules line up.
        for (std::uint32_t x = x0; x < end; ++x)
            if ((x / 6) % 2 == 0) ink_pixel(canvas, x, y);
        break;
    case DividerStyle::Dotted:
        if (!canvas.in_band(y)) break;
        for (std::uint32_t x = x0; x < end; ++x)
            if (x % 3 == 0) ink_pixel(canvas, x, y);
        break;
    case DividerStyle::Double:
        draw_hrun(canvas, x0, end - x0, y);
        // The second line sits three rows lower, leaving two blank rows between. The guard stops y
        // + 3 from wrapping to the top of the canvas.
        if (y <= 0xFFFFFFFFu - 3) draw_hrun(canvas, x0, end - x0, y + 3);
        break;
    }
}

// Both ends are inclusive, unlike the exclusive ends used for columns elsewhere here.
void draw_vrun(ReceiptCanvas &canvas, std::uint32_t x, std::uint32_t y0, std::uint32_t y1) {
    if (y1 < y0 || x >= canvas.width || y0 >= canvas.height) return;
    const std::uint32_t first = std::max(y0, canvas.band_top);
    // The early return has shown that y0 is below the height, so the height is at least 1 and the
    // subtraction cannot wrap.
    const std::uint32_t last = std::min(y1, canvas.height - 1);
    for (std::uint32_t y = first; y <= last && y < canvas.band_end; ++y)
        canvas.pixels[static_cast<std::size_t>(y) * canvas.width + x] = 0;
}

void draw_frame(ReceiptCanvas &canvas, std::uint32_t top, std::uint32_t bottom, std::uint32_t left, std::uint32_t right,
                DividerStyle style) {
    const std::uint32_t max_y = canvas.height == 0 ? 0 : canvas.height - 1;
    const std::uint32_t max_x = canvas.width == 0 ? 0 : canvas.width - 1;
    // Corners beyond the canvas are pulled back to its last row or column, so an oversized frame
    // still shows an edge there.
    const std::uint32_t t = std::min(top, max_y);
    const std::uint32_t b = std::min(bottom, max_y);
    const std::uint32_t l = std::min(left, max_x);
    const std::uint32_t r = std::min(right, max_x);
    const bool doubled = style == DividerStyle::Double;
    // Lets a band that holds none of the horizontal edges skip the loop across the width. A double
    // frame has inner lines two pixels inside the outer ones, and these may fall in a band the
    // outer lines miss.
    const bool rows_in_band = canvas.in_band(t) || canvas.in_band(b) || (doubled && canvas.in_band(t + 2)) ||
                              (doubled && b >= 2 && canvas.in_band(b - 2));
    if (right >= l && rows_in_band) {
        for (std::uint32_t x = l; x <= r; ++x) {
            ink_pixel(canvas, x, t);
            ink_pixel(canvas, x, b);
            if (doubled) {
                if (t + 2 < canvas.height) ink_pixel(canvas, x, t + 2);
                if (b >= 2) ink_pixel(canvas, x, b - 2);
            }
        }
    }
    if (bottom >= t) {
        // The sides are walked just through the rows shared with the band, so a tall frame costs
        // each band its own rows and no more.
        for (std::uint32_t y = std::max(t, canvas.band_top); y <= b && y < canvas.band_end; ++y) {
            ink_pixel(canvas, l, y);
            ink_pixel(canvas, r, y);
            if (doubled) {
                if (l + 2 < canvas.width) ink_pixel(canvas, l + 2, y);
                if (r >= 2) ink_pixel(canvas, r - 2, y);
            }
        }
    }
}

void draw_bars(ReceiptCanvas &canvas, const std::vector<std::uint8_t> &modules, std::uint32_t module_width,
               std::uint32_t x0, std::uint32_t bar_height, std::uint32_t y0) {
    if (modules.empty() || module_width == 0 || bar_height == 0) return;
    for (std::size_t k = 0; k < modules.size(); ++k) {
        // The subtraction relies on modules holding 0 or 1, with 0 wrapping to 255. Light modules
        // are painted as well, so they erase whatever was under the bars.
        const auto value = static_cast<std::uint8_t>(modules[k] - 1); // 1 -> 0 ink, 0 -> 255
        // With x0 = 10 and a module width of 2, module 3 covers columns 16 and 17. The product is
        // taken in 64 bits so that a long code runs off the edge instead of wrapping.
        const std::uint64_t left = x0 + static_cast<std::uint64_t>(k) * module_width;
        for (std::uint32_t i = 0; i < module_width; ++i) {
            const std::uint64_t x = left + i;
            if (x >= canvas.width) break;
            for (std::uint32_t j = 0; j < bar_height; ++j) {
                const std::uint64_t y = static_cast<std::uint64_t>(y0) + j;
                if (y < canvas.band_top) continue;
                if (y >= canvas.height || y >= canvas.band_end) break;
                canvas.pixels[static_cast<std::size_t>(y) * canvas.width + static_cast<std::size_t>(x)] = value;
            }
        }
    }
}

void draw_modules(ReceiptCanvas &canvas, const std::vector<std::uint8_t> &modules, std::uint32_t modules_per_row,
                  std::uint32_t module_size, std::uint32_t x0, std::uint32_t y0) {
    if (modules.empty() || module_size == 0) return;
    // Treating zero modules per row as one avoids a division by zero below.
    const std::uint32_t n = std::max<std::uint32_t>(modules_per_row, 1);
    for (std::size_t k = 0; k < modules.size(); ++k) {
        const std::uint8_t value = modules[k] ? 0 : 255;
        // The modules are stored row after row. With 5 per row and a size of 3, module 7 is column
        // 2 of row 1, so it starts 6 pixels right of x0 and 3 below y0.
        const std::uint64_t left = x0 + static_cast<std::uint64_t>(k % n) * module_size;
        const std::uint64_t top = y0 + static_cast<std::uint64_t>(k / n) * module_size;
        for (std::uint32_t j = 0; j < module_size; ++j) {
            const std::uint64_t y = top + j;
            if (y < canvas.band_top) continue;
            if (y >= canvas.height || y >= canvas.band_end) break;
            for (std::uint32_t i = 0; i < module_size; ++i) {
                const std::uint64_t x = left + i;
                if (x >= canvas.width) break;
                canvas.pixels[static_cast<std::size_t>(y) * canvas.width + static_cast<std::size_t>(x)] = value;
            }
        }
    }
}

void replace_image(ReceiptCanvas &canvas, const GreyImage &image, std::uint32_t x, std::uint32_t y) {
    // A buffer shorter than its stated size draws nothing, because the copy below would read past
    // its end.
    if (image.pixels.size() < static_cast<std::size_t>(image.width) * image.height) return;
    for (std::uint32_t row = 0; row < image.height; ++row) {
        const std::uint64_t cy = static_cast<std::uint64_t>(y) + row;
        if (cy < canvas.band_top) continue;
        if (cy >= canvas.height || cy >= canvas.band_end) break;
        if (x >= canvas.width) break;
        // The test just above keeps x below the width, so this subtraction cannot wrap. Columns
        // past the right edge are dropped.
        const std::uint32_t count = std::min<std::uint64_t>(image.width, canvas.width - x);
        const auto *src = image.pixels.data() + static_cast<std::size_t>(row) * image.width;
        auto *dst = canvas.pixels.data() + static_cast<std::size_t>(cy) * canvas.width + x;
        std::copy(src, src + count, dst);
    }
}

// Gives the rows a text may ink, for the band test in apply_draw_ops. A text at y = 50 with an
// ink_bottom of 30 spans 50 to 80; one without glyphs starts and ends at y.
RowSpan text_rows(const TextPicture &text, std::uint32_t y) {
    if (!text.glyphs) return RowSpan{y, y};
    const std::int64_t bottom = text.glyphs->ink_bottom;
    // Past the last row a text wraps around: let it meet every band.
    if (std::int64_t{y} + bottom >= std::numeric_limits<std::uint32_t>::max()) return RowSpan{};
    return RowSpan{y, static_cast<std::uint32_t>(y + bottom)};
}

// Leaves the list untouched, so the same operations can be replayed for one band after another.
// They run in list order, which decides what ends up on top.
void apply_draw_ops(ReceiptCanvas &canvas, const DrawOpList &ops) {
    for (const auto &op : ops)
        if (op->rows.meets(canvas.band_top, canvas.band_end)) op->apply(canvas);
}

// Uses up the list: every operation is applied with no row test, then its pointer is reset, so
// what it owns can be freed before the next one runs. Overload resolution picks this version for
// any non-const list, so a caller that wants to replay the operations must pass a const one.
void apply_draw_ops(ReceiptCanvas &canvas, DrawOpList &ops) {
    for (auto &op : ops) {
        op->apply(canvas);
        op.reset();
    }
    ops.clear();
}

} // namespace qiro::agent::receipts
