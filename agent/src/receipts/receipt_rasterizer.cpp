/*
 * Lays receipt blocks out from top to bottom and paints the result into a grey canvas and its
 * packed 1-bit rows. Both rasterize_receipt overloads end in rasterize, which runs render_blocks
 * once for the whole document; each layout function records draw operations and moves the cursor
 * y, and no pixel is touched yet. Only when the final height is known and checked does
 * draw_and_pack replay the operations, band by band. A framed box calls render_blocks again with a
 * LayoutState of its own, but the operation list and the RenderBudget are shared, so order of
 * drawing and limits hold across nesting.
 */
#include "receipts/receipt_rasterizer.h"

#include "receipts/code128.h"
#include "receipts/kv_layout.h"
#include "receipts/qr_code.h"
#include "receipts/raster_math.h"
#include "receipts/receipt_limits.h"
#include "receipts/table_layout.h"
#include "receipts/text_shaper.h"

#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <variant>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qiro::agent::receipts {
namespace {

// Left edge of something width dots wide inside the content box. With W 576 and width 200, 376
// dots are free: centred starts at x0 + 188, right-aligned at x0 + 376. Something wider than W has
// no free space and starts at x0 whatever its alignment.
std::uint32_t aligned_left(std::uint32_t x0, std::uint32_t W, std::uint32_t width, Alignment align) {
    const std::uint32_t free = sub_or_zero(W, width);
    switch (align) {
    case Alignment::Left: return x0;
    case Alignment::Center: return add_sat(x0, free / 2);
    case Alignment::Right: return add_sat(x0, free);
    }
    // Reached only by a value that none of the cases names; it is treated as left-aligned.
    return x0;
}

// Rounds to the nearest tenth of a metre: 800 dots make a decimetre, and adding 400 first rounds
// halves up. 16000 dots give 16400 / 800 = 20, printed as "2.0 m".
std::string metres(std::uint64_t dots) {
    const std::uint64_t decimetres = (dots + kDotsPerMillimetre * 50) / (kDotsPerMillimetre * 100);
    return std::to_string(decimetres / 10) + "." + std::to_string(decimetres % 10) + " m";
}

// The limit itself passes: 16000 dots are accepted, 16001 throw. Both round to "2.0 m", so the
// messages need the exact dot count beside the metres.
void check_height(std::uint32_t cursor) {
    if (cursor <= kMaxReceiptHeightDots) return;
    const std::string limit = metres(kMaxReceiptHeightDots) + " (" + std::to_string(kMaxReceiptHeightDots) + " dots)";
    // Text that overflows while it is laid out stops there, with no length.
    if (cursor == std::numeric_limits<std::uint32_t>::max())
        throw ReceiptLimitError("The ticket would be longer than " + limit + ", the longest ticket printed");
    throw ReceiptLimitError("The ticket would be at least " + metres(cursor) + " (" + std::to_string(cursor) +
                            " dots) long; the longest ticket printed is " + limit);
}

// The order matters here: limits and geometry first, then layout, then the height check, and only
// then a canvas of that height.
RasterizedReceipt rasterize(const RenderContext &context, const std::vector<ReceiptBlock> &blocks,
                            std::uint32_t printable_width, std::uint32_t margin_left, std::uint32_t margin_right,
                            std::optional<float> font_scale, std::optional<std::int32_t> line_spacing) {
    if (printable_width > kMaxPrintableWidthPx)
        throw ReceiptLimitError("Printable width " + std::to_string(printable_width) + " is above the limit of " +
                                std::to_string(kMaxPrintableWidthPx));
    // LayoutState dereferences the font pointer without looking, so it has to be refused here.
    // This is a mistake of the calling code and not of the document, hence logic_error and not
    // ReceiptLimitError.
    if (!context.fonts) throw std::logic_error("rasterize_receipt needs a font system");

    // Summed in 64 bits, because two large 32-bit margins could wrap round to a small sum and pass
    // the comparison below.
    const std::uint64_t margins = static_cast<std::uint64_t>(margin_left) + margin_right;
    std::uint32_t W = margins >= printable_width ? 0 : printable_width - static_cast<std::uint32_t>(margins);
    // Content keeps at least 100 dots even when the margins eat up the paper: width 576 with
    // margins 300 and 300 gives 0 and then 100. The content box can therefore be wider than the
    // space between the margins.
    W = std::max<std::uint32_t>(W, 100);
    // Scale and spacing are clamped once, here, and layout functions rely on it; nested boxes
    // receive the clamped values. A spacing of -20 becomes -6.
    const float s = clampf(font_scale.value_or(1.0f), 0.5f, 2.5f);
    const std::int32_t o = std::min(std::max(line_spacing.value_or(0), -6), 50);

    DrawOpList ops;
    RenderBudget budget;
    // The cursor starts at row 3 and three more rows are added below the last block, so an empty
    // block list still gives a picture 6 dots high.
    const auto [end, cut] = render_blocks(context, blocks, margin_left, margin_right, W, 3, ops, s, o, budget);
    const std::uint32_t height = add_sat(end, 3);
    check_height(height);

    RasterizedReceipt out;
    // Allocation waits for the height check, which with the width limit above bounds the canvas to
    // 4096 x 16000 grey bytes. Its rows are filled in by draw_and_pack.
    out.canvas = ReceiptCanvas::unpainted(printable_width, height);
    out.packed = draw_and_pack(out.canvas, ops);
    out.width = printable_width;
    out.height = height;
    out.cut = cut;
    return out;
}

} // namespace

// The text is shaped first and charged afterwards, since the inked area is known only then. The
// budget is a reference shared with all nested boxes, so many small texts add up to the same limit
// as one huge one.
TextPicture LayoutState::shape(std::string_view text, float size, float line, float layout_width, bool bold,
                               std::uint32_t clip_width, Alignment align) {
    TextPicture shaped;
    shaped.glyphs = shape_glyphs(*context.fonts, text, size, line, layout_width, bold, clip_width,
                                 align == Alignment::Right, align == Alignment::Center);
    shaped.height = shaped.glyphs->height;
    budget.coverage_pixels += shaped.glyphs->inked;
    if (budget.coverage_pixels > kMaxRenderCoveragePixels)
        throw ReceiptLimitError("Receipt holds more text than one render may draw");
    return shaped;
}

// Measuring records nothing to draw, so it is not charged to the coverage budget.
float LayoutState::measure(std::string_view text, float size, bool bold) {
    return measure_text(*context.fonts, text, size, bold);
}

namespace {

// Rows start on byte boundaries: width 576 takes 72 bytes, width 580 takes 73. The zero fill is
// needed, because pack_rows only sets bits in the last partial byte of a row and never clears
// them.
std::vector<std::uint8_t> packed_rows_for(const ReceiptCanvas &canvas) {
    const std::size_t bytes_per_row = (static_cast<std::size_t>(canvas.width) + 7) / 8;
    std::vector<std::uint8_t> packed;
    try {
        packed.assign(bytes_per_row * canvas.height, 0);
    } catch (const std::bad_alloc &) {
        // Running out of memory here is reported like any other size limit, so callers have one
        // error type to handle for a picture that is too big.
        throw ReceiptLimitError("Packed receipt image cannot be allocated");
    }
    return packed;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QIRO_PACK_AVX2 1
// Thirty-two pixels at a time where the processor has AVX2 (the build
// assumes only SSE2): each group of eight turned round (pixel 0 last), so
// that gathering their top bits (set on light pixels) puts pixel 0 in each
// byte's top bit. Returns the bytes packed.
__attribute__((target("avx2"))) std::uint32_t pack_row_avx2(const std::uint8_t *row, std::uint8_t *out,
                                                            std::uint32_t whole) {
    // The shuffle works within each 128-bit half separately, so the same sixteen indices appear
    // twice.
    const __m256i turned = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1,
                                            0, 15, 14, 13, 12, 11, 10, 9, 8);
    std::uint32_t b = 0;
    // b counts packed bytes, four to a pass. Up to three whole bytes can be left over, and the
    // returned b tells pack_rows where to go on.
    for (; b + 4 <= whole; b += 4) {
        const __m256i pixels =
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + static_cast<std::size_t>(b) * 8));
        // The mask has a 1 for each grey value of 128 or more; inverting it gives 1 for a dot, the
        // same threshold as the per-pixel loop in pack_rows.
        const auto dark = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_shuffle_epi8(pixels, turned)));
        std::memcpy(out + b, &dark, 4); // first group in the first byte
    }
    return b;
}

// The processor is asked once and the answer kept; initialising a function-local static is
// thread-safe.
bool has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Rows [y0, y1) of the canvas into their places in packed.
void pack_rows(const ReceiptCanvas &canvas, std::uint32_t y0, std::uint32_t y1, std::vector<std::uint8_t> &packed) {
    const std::size_t bytes_per_row = (static_cast<std::size_t>(canvas.width) + 7) / 8;
    // Eight pixels to a byte, without a branch per pixel: the inner loop is
    // the hot spot of a render.
    const std::uint32_t whole = canvas.width / 8;
#if defined(QIRO_PACK_AVX2)
    const bool avx2 = has_avx2();
#endif
    // The loops below share b, each going on where the one before stopped, and must agree bit for
    // bit. For width 588, whole is 73: AVX2 packs bytes 0 to 71, SSE2 needs two bytes and finds
    // one, the eight-pixel loop packs byte 72, and the last loop takes pixels 584 to 587.
    for (std::uint32_t y = y0; y < y1; ++y) {
        const std::uint8_t *row = canvas.pixels.data() + static_cast<std::size_t>(y) * canvas.width;
        std::uint8_t *out = packed.data() + bytes_per_row * y;
        std::uint32_t b = 0;
#if defined(QIRO_PACK_AVX2)
        if (avx2) b = pack_row_avx2(row, out, whole);
#endif
#if defined(__SSE2__)
        // Sixteen pixels at a time: each half of eight turned round (pixel
        // 0 last), so that gathering their top bits (set on light pixels)
        // puts pixel 0 in each byte's top bit.
        for (; b + 2 <= whole; b += 2) {
            __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + static_cast<std::size_t>(b) * 8));
            // SSE2 has no general byte shuffle, so the turn takes two steps. First the four 16-bit
            // words of each half change places: bytes 0 1 2 3 4 5 6 7 become 6 7 4 5 2 3 0 1.
            sixteen =
                _mm_shufflehi_epi16(_mm_shufflelo_epi16(sixteen, _MM_SHUFFLE(0, 1, 2, 3)), _MM_SHUFFLE(0, 1, 2, 3));
            // Then the two bytes of each word are swapped, which gives 7 6 5 4 3 2 1 0.
            sixteen = _mm_or_si128(_mm_slli_epi16(sixteen, 8), _mm_srli_epi16(sixteen, 8));
            const auto dark = static_cast<std::uint16_t>(~_mm_movemask_epi8(sixteen));
            std::memcpy(out + b, &dark, 2); // first half in the first byte
        }
#endif
        for (; b < whole; ++b) {
            // Pixel k (byte k, little-endian) is dark when its top bit is
            // clear; the multiplication gathers the eight flags into the top
            // byte, pixel 0 first, with no carries between them.
            static_assert(std::endian::native == std::endian::little);
            std::uint64_t eight = 0;
            std::memcpy(&eight, row + static_cast<std::size_t>(b) * 8, 8);
            // Leaves 1 or 0 in the lowest bit of each byte. If only pixel 0 is dark the value is
            // 1, and the product's top byte is 0x80; if only pixel 7 is dark it is 1 shifted left
            // by 56, and the top byte is 0x01.
            const std::uint64_t dark = (~eight & 0x8080808080808080ull) >> 7;
            out[b] = static_cast<std::uint8_t>((dark * 0x8040201008040201ull) >> 56);
        }
        // Up to seven pixels remain when the width is not a multiple of 8. They fill the last byte
        // from its top bit down, and the unused low bits stay 0, that is, without dots.
        for (std::uint32_t x = whole * 8; x < canvas.width; ++x)
            if (row[x] < 128) out[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
}

} // namespace

// Every row of the canvas must already be in canvas.pixels: pack_rows reads height times width
// bytes without checking the size, and an unpainted canvas does not have them yet.
std::vector<std::uint8_t> pack_canvas(const ReceiptCanvas &canvas) {
    std::vector<std::uint8_t> packed = packed_rows_for(canvas);
    pack_rows(canvas, 0, canvas.height, packed);
    return packed;
}

std::vector<std::uint8_t> draw_and_pack(ReceiptCanvas &canvas, DrawOpList &ops) {
    // Allocated before any drawing, so a failure here leaves both the canvas and the operations as
    // they were.
    std::vector<std::uint8_t> packed = packed_rows_for(canvas);
    // A band of rows is drawn and packed while it is in the processor's
    // cache; drawn whole, the canvas (about 900 KB for a long receipt) had
    // left the cache between its drawing and its packing.
    const std::uint32_t band_rows =
        std::max<std::uint32_t>(1, kDrawBandBytes / std::max<std::uint32_t>(canvas.width, 1));
    // At width 576 a band is 49152 / 576 = 85 rows, so a height of 200 is done as rows 0-84,
    // 85-169 and 170-199. The step is cut to what is left, so top ends exactly on the height.
    for (std::uint32_t top = 0; top < canvas.height; top += std::min(band_rows, canvas.height - top)) {
        // The band must be set before the operations run, as it is how the canvas tells them which
        // rows are being drawn.
        canvas.band_top = top;
        canvas.band_end = top + std::min(band_rows, canvas.height - top);
        const std::size_t painted = static_cast<std::size_t>(canvas.band_end) * canvas.width;
        // Only rows that do not exist yet are added, in white. A canvas that already has its rows
        // keeps what is on them, and the operations draw over it.
        if (canvas.pixels.size() < painted) canvas.pixels.resize(painted, 255);
        // The full list is handed over again for each band, so one operation may run several
        // times. It goes in as const: an operation must not use up what it captured, or the next
        // band would lack it.
        apply_draw_ops(canvas, std::as_const(ops));
        pack_rows(canvas, canvas.band_top, canvas.band_end, packed);
    }
    // Put back to the whole canvas, so that later use of it is not confined to the last band.
    canvas.band_top = 0;
    canvas.band_end = canvas.height;
    ops.clear();
    return packed;
}

RasterizedReceipt rasterize_receipt(const RenderContext &context, const RasterRequest &request) {
    return rasterize(context, request.blocks, request.printable_width_px, request.margin_left_px,
                     request.margin_right_px, request.font_scale, request.line_spacing_px);
}

RasterizedReceipt rasterize_receipt(const RenderContext &context, const ReceiptDocument &document) {
    return rasterize(context, document.blocks, document.printable_width_px, document.margin_left_px,
                     document.margin_right_px, document.font_scale, document.line_spacing_px);
}

// Runs each block through the layout for its kind, in list order. A kind added to the variant
// needs its own branch below: without one it still compiles, but draws nothing and takes no space.
std::pair<std::uint32_t, std::optional<CutMode>>
render_blocks(const RenderContext &context, const std::vector<ReceiptBlock> &blocks, std::uint32_t x0, std::uint32_t r,
              std::uint32_t W, std::uint32_t y, DrawOpList &ops, float s, std::int32_t o, RenderBudget &budget) {
    // This state lives only for this call. A box's contents thus get their own cursor and cut,
    // while ops and budget refer to the caller's.
    LayoutState state{context, x0, r, W, s, o, y, ops, std::nullopt, budget};
    for (const ReceiptBlock &block : blocks) {
        std::visit(
            [&state](const auto &b) {
                using T = std::decay_t<decltype(b)>;
                if constexpr (std::is_same_v<T, ReceiptBlock::Text>)
                    layout_text(state, b);
                else if constexpr (std::is_same_v<T, ReceiptBlock::Divider>)
                    layout_divider(state, b);
                else if constexpr (std::is_same_v<T, ReceiptBlock::KeyValue>)
                    layout_key_value(state, b);
                else if constexpr (std::is_same_v<T, ReceiptBlock::TwoColumnKeyValue>)
                    layout_two_column_key_value(state, b);
                else if constexpr (std::is_same_v<T, ReceiptBlock::CompactHeader>)
                    layout_compact_header(state, b);
                else if constexpr (std::is_same_v<T, ReceiptBlock::ItemsTable>)
                    layout_items_table(state, b);
                else if constexpr (std::is_same_v<T, ReceiptBlock::GridTable>)
                    layout_grid_table(state, b);
                else if constexpr (std::is_same_v<T, ReceiptBlock::FramedBox>)
                    layout_framed_box(state, b);
                else if constexpr (std::is_same_v<T, ReceiptBlock::Barcode>)
                    layout_barcode(state, b);
                else if constexpr (std::is_same_v<T, ReceiptBlock::Image>)
                    layout_image(state, b);
                else if constexpr (std::is_same_v<T, ReceiptBlock::QrCode>)
                    layout_qr_code(state, b);
                else if constexpr (std::is_same_v<T, ReceiptBlock::Feed>)
                    state.y = add_sat(state.y, b.dots);
                else if constexpr (std::is_same_v<T, ReceiptBlock::Cut>)
                    state.cut = b.mode;
            },
            block.value);
        // Checked after every block, so a runaway document stops at the block that crosses the
        // limit, before the following ones are shaped.
        check_height(state.y);
    }
    return {state.y, state.cut};
}

void layout_text(LayoutState &state, const ReceiptBlock::Text &block) {
    // The clamp comes after scaling: a 40 dot font at scale 2.5 would be 100 and becomes 72.
    const float size = clampf(block.font_size * state.s, 8.0f, 72.0f);
    // Without a line height of its own a text gets 1.35 times the clamped size, for instance 27
    // for size 20. An explicit one follows the font scale but not the size clamp.
    float line = block.line_height ? *block.line_height * state.s : size * 1.35f;
    line = line + state.of();
    TextPicture text =
        state.shape(block.text, size, line, static_cast<float>(state.W), block.bold, state.W, block.align);
    // Height and row span are read before the picture is moved into the operation below;
    // afterwards text no longer holds its glyphs.
    const std::uint32_t h = text.height;
    const std::uint32_t x = state.x0;
    const std::uint32_t y = state.y;
    const RowSpan rows = text_rows(text, y);
    state.record(
        make_draw_op([text = std::move(text), x, y](ReceiptCanvas &c) { blend_coverage(c, text, x, y); }, rows));
    // The line spacing counts inside each line and once more after the block. The sum is made in
    // 64 bits and signed, since a negative spacing added to an unsigned height would wrap.
    state.y = advance(y, static_cast<std::int64_t>(h) + state.o + 3, 1);
}

void layout_divider(LayoutState &state, const ReceiptBlock::Divider &block) {
    // Copied into locals because the operation runs after layout, when this LayoutState is gone.
    // Nothing recorded may capture state by reference.
    const std::uint32_t x0 = state.x0;
    const std::uint32_t r = state.r;
    const std::uint32_t row = add_sat(state.y, 2);
    const DividerStyle style = block.style;
    state.record(make_draw_op([=](ReceiptCanvas &c) { draw_rule(c, x0, r, row, style); }));
    // A double rule asks for 4 dots more than the other styles, before the line spacing is added.
    const std::int64_t step = style == DividerStyle::Double ? 8 : 4;
    state.y = advance(state.y, state.o + step, 2);
}

void layout_framed_box(LayoutState &state, const ReceiptBlock::FramedBox &block) {
    // box_depth counts the boxes already open around this one, so eight nested boxes pass and the
    // ninth throws.
    if (state.budget.box_depth >= kMaxFramedBoxDepth)
        throw ReceiptLimitError("Framed boxes are nested deeper than " + std::to_string(kMaxFramedBoxDepth));
    const std::uint32_t p = block.padding_dots;
    // Each side loses the padding plus 2 dots for the border. With padding 8 and W 576 that is 20,
    // leaving 556; the contents start at x0 + 10 and y + 12.
    const std::uint64_t narrowing = 2ull * p + 4;
    std::uint32_t inner_w = narrowing >= state.W ? 0 : state.W - static_cast<std::uint32_t>(narrowing);
    // A narrow box still gives its contents 40 dots, even if they are then wider than the frame.
    inner_w = std::max<std::uint32_t>(inner_w, 40);
    const std::uint32_t y = state.y;

    ++state.budget.box_depth;
    const auto [e, inner_cut] =
        render_blocks(state.context, block.blocks, add_sat(state.x0, 2ull + p), add_sat(state.r, 2ull + p), inner_w,
                      add_sat(y, 4ull + p), state.ops, state.s, state.o, state.budget);
    --state.budget.box_depth;
    // A box without a cut must not erase one seen before it, so only an actual inner cut is taken
    // over.
    if (inner_cut) state.cut = inner_cut;

    // The frame can be recorded only now, because its bottom edge depends on where the contents
    // ended.
    const std::uint32_t top = add_sat(y, 2);
    const std::uint32_t bottom = add_sat(e, 2ull + p);
    const std::uint32_t left = state.x0;
    const std::uint32_t right = add_sat(state.x0, state.W);
    const DividerStyle style = block.border_style;
    state.record(make_draw_op([=](ReceiptCanvas &c) { draw_frame(c, top, bottom, left, right, style); }));
    // Spacing below -2 is treated as -2, which leaves a step of at least 1 dot; the next block
    // cannot start on or above the frame's bottom edge.
    state.y = advance(bottom, static_cast<std::int64_t>(std::max(state.o, -2)) + 3, INT64_MIN);
}

void layout_barcode(LayoutState &state, const ReceiptBlock::Barcode &block) {
    std::optional<std::vector<std::uint8_t>> modules = encode_code128(block.content);
    // Content that cannot be encoded leaves no gap: the cursor has not moved and no caption is
    // drawn.
    if (!modules || modules->empty()) return;
    const auto n = static_cast<std::uint32_t>(modules->size());
    // Bars are 1 to 3 dots per module, whole dots only. With W 576, 123 modules would allow 4 and
    // get 3, so 369 dots; 700 modules would get 0 and are drawn at 1, wider than the content box.
    const std::uint32_t m = std::clamp<std::uint32_t>(state.W / n, 1, 3);
    const std::uint32_t bar_width = m * n;
    const std::uint32_t left = aligned_left(state.x0, state.W, bar_width, block.align);
    const std::uint32_t top = state.y;
    const std::uint32_t bar_height = block.height_dots;
    state.record(make_draw_op([modules = std::move(*modules), m, left, bar_height,
                               top](ReceiptCanvas &c) { draw_bars(c, modules, m, left, bar_height, top); },
                              RowSpan{top, add_sat(top, bar_height)}));
    state.y = add_sat(add_sat(top, bar_height), 2);
    if (block.show_text) {
        // A barcode that is already too tall fails here, before its caption is shaped.
        check_height(state.y);
        // Fixed caption size: neither the font scale nor the line spacing applies.
        TextPicture caption =
            state.shape(block.content, 14.0f, 18.0f, static_cast<float>(state.W), false, state.W, Alignment::Center);
        const std::uint32_t x = state.x0;
        const std::uint32_t y = state.y;
        const std::uint32_t h = caption.height;
        const RowSpan rows = text_rows(caption, y);
        state.record(make_draw_op(
            [caption = std::move(caption), x, y](ReceiptCanvas &c) { blend_coverage(c, caption, x, y); }, rows));
        state.y = add_sat(add_sat(y, h), 6);
    }
}

void layout_qr_code(LayoutState &state, const ReceiptBlock::QrCode &block) {
    std::optional<QrMatrix> qr = encode_qr(block.content);
    if (!qr || qr->size == 0) return;
    const std::uint32_t n = qr->size;
    // Modules are whole dots, so the code usually comes out smaller than asked: 200 dots for 29
    // modules gives 6 each, 174 in all.
    std::uint32_t m = std::min(block.size_px, state.W) / n;
    // Two dots is the smallest module drawn, which can make the code larger than both size_px and
    // W: 177 modules in 300 dots would get 1 and take 354 with 2.
    if (m < 3) m = 2;
    const std::uint32_t side = m * n;
    const std::uint32_t left = aligned_left(state.x0, state.W, side, block.align);
    const std::uint32_t top = state.y;
    state.record(make_draw_op([modules = std::move(qr->modules), n, m, left,
                               top](ReceiptCanvas &c) { draw_modules(c, modules, n, m, left, top); },
                              RowSpan{top, add_sat(top, side)}));
    state.y = add_sat(add_sat(top, side), 8);
}

std::optional<QByteArray> decode_base64_strict(std::string_view text) {
    // Checked before the scan, so i + 2 below is compared with a length of at least 4.
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alphabet =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            if (i + 2 < text.size()) return std::nullopt; // only in the last two places
            ++padding;
        } else if (!alphabet || padding > 0) {
            // Besides foreign characters this refuses anything but "=" after the first "=", as in
            // "ab=c".
            return std::nullopt;
        }
    }
    // The decoder reports errors too, so what passes the scan but does not decode still ends as
    // nullopt.
    auto result = QByteArray::fromBase64Encoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                                 QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok) return std::nullopt;
    // The move is explicit because a member of a local is not moved on return by itself.
    return std::move(result.decoded);
}

void layout_image(LayoutState &state, const ReceiptBlock::Image &block) {
    std::optional<GreyImage> picture;
    // The stored asset goes first; the embedded PNG is the fallback when there is no store, no id
    // or no picture under that id. If neither gives a picture with a size, the block takes no
    // space.
    if (state.context.assets && block.asset_id) picture = state.context.assets->load_image(*block.asset_id);
    if (!picture && block.base64_png) {
        if (auto bytes = decode_base64_strict(*block.base64_png)) picture = decode_png_grey(*bytes);
    }
    if (!picture || picture->width == 0 || picture->height == 0) return;

    // A requested width is capped to the content box, and so is the picture's natural width when
    // none is requested.
    const std::uint32_t w = std::min(block.width_px.value_or(picture->width), state.W);
    const std::uint32_t target_height = print_image_size(picture->width, picture->height, w, block.height_px).second;
    // Refuse before resampling a picture that could never fit on the receipt.
    check_height(add_sat(state.y, target_height));
    GreyImage prepared = prepare_print_image(*picture, w, block.height_px);
    // Frees the source picture at once; only the resampled one is kept until the drawing.
    picture.reset();
    // Aligned by the width the resampled picture really has, not by the requested w.
    const std::uint32_t left = aligned_left(state.x0, state.W, prepared.width, block.align);
    const std::uint32_t top = state.y;
    const std::uint32_t h = prepared.height;
    state.record(make_draw_op(
        [prepared = std::move(prepared), left, top](ReceiptCanvas &c) { replace_image(c, prepared, left, top); },
        RowSpan{top, add_sat(top, h)}));
    state.y = add_sat(add_sat(top, h), 10);
}

} // namespace qiro::agent::receipts
