/*
 * Lays out key and value pairs, two such columns side by side, and a three-cell header. Each
 * layout function shapes its texts first, takes row heights from the finished pictures, then
 * records draw operations and moves state.y past what it placed, so blocks stack in the order of
 * the calls. Nothing is painted here directly: the recorded closures own their pictures and copied
 * coordinates, and paint when they are given a canvas. LayoutState is the only state the functions
 * share.
 */
#include "receipts/kv_layout.h"

#include "receipts/raster_math.h"
#include "receipts/receipt_text.h"

#include <algorithm>
#include <cmath>

namespace qiro::agent::receipts {
namespace {

struct Placed {
    TextPicture text;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
};

// One operation that blends its texts in order.
void record_texts(LayoutState &state, std::vector<Placed> texts) {
    if (texts.empty()) return;
    // The span is gathered before the vector is moved into the closure, and takes in every text,
    // so a value set under its key is covered too.
    RowSpan rows = text_rows(texts.front().text, texts.front().y);
    for (const Placed &t : texts)
        rows |= text_rows(t.text, t.y);
    state.record(make_draw_op(
        [texts = std::move(texts)](ReceiptCanvas &c) {
            for (const Placed &t : texts)
                blend_coverage(c, t.text, t.x, t.y);
        },
        rows));
}

} // namespace

void layout_key_value(LayoutState &state, const ReceiptBlock::KeyValue &block) {
    const float size = clampf(block.font_size.value_or(18.0f) * state.s, 8.0f, 72.0f);
    const float line = size * 1.35f + state.of();
    const float W = static_cast<float>(state.W);
    const bool key_blank = is_blank(block.key);
    const bool value_blank = is_blank(block.value);
    const std::uint32_t y = state.y;

    // A pair with nothing to show takes no room; state.y stays where it was.
    if (key_blank && value_blank) return;
    if (key_blank || value_blank) {
        // A lone text gets the whole width and sits at the right end, whether it is the key or the
        // value.
        const std::string &text = key_blank ? block.value : block.key;
        TextPicture shaped = state.shape(text, size, line, W, block.bold, state.W, Alignment::Right);
        const std::uint32_t h = shaped.height;
        std::vector<Placed> texts;
        texts.push_back({std::move(shaped), state.x0, y});
        record_texts(state, std::move(texts));
        state.y = advance(y, static_cast<std::int64_t>(h) + state.o + 3, 1);
        return;
    }

    const float wk = state.measure(block.key, size, block.bold);
    const float wv = state.measure(block.value, size, block.bold);
    // The 8 is the least gap between the two. In a width of 576, a key of 200 and a value of 100
    // need 308 and share one line.
    const std::uint32_t need = u32(std::ceil(wk + wv + 8.0f));
    if (need <= state.W) {
        TextPicture key = state.shape(block.key, size, line, W, block.bold, state.W, Alignment::Right);
        // Both pictures are placed at state.x0 and stay apart by alignment: the key keeps to the
        // right end of the full width, the value to the left end of what the key leaves, 368 for a
        // key of 200 in 576.
        const float vw = std::max(W - wk - 8.0f, 10.0f);
        TextPicture value = state.shape(block.value, size, line, vw, block.bold, u32(vw), Alignment::Left);
        const std::uint32_t h = std::max(key.height, value.height);
        std::vector<Placed> texts;
        texts.push_back({std::move(key), state.x0, y});
        texts.push_back({std::move(value), state.x0, y});
        record_texts(state, std::move(texts));
        state.y = advance(y, static_cast<std::int64_t>(h) + state.o + 3, 1);
        return;
    }

    // Too wide for one line: the value goes under the key, both right-aligned.
    TextPicture key = state.shape(block.key, size, line, W, block.bold, state.W, Alignment::Right);
    TextPicture value = state.shape(block.value, size, line, W, block.bold, state.W, Alignment::Right);
    const std::uint32_t hk = key.height;
    const std::uint32_t hv = value.height;
    std::vector<Placed> texts;
    texts.push_back({std::move(key), state.x0, y});
    // Two pixels part the rows and three follow the value, which makes the 5 in the step below:
    // with pictures 49 high the value stands 51 under y and the step is 103 plus state.o.
    texts.push_back({std::move(value), state.x0, add_sat(y, static_cast<std::uint64_t>(hk) + 2)});
    record_texts(state, std::move(texts));
    state.y = advance(y, static_cast<std::int64_t>(hk) + hv + state.o + 5, 1);
}

void layout_two_column_key_value(LayoutState &state, const ReceiptBlock::TwoColumnKeyValue &block) {
    const bool divider = block.vertical_divider.value_or(false);
    const std::uint32_t g = divider ? 8 : 6;
    const std::uint32_t W = state.W;
    // With the divider and a width of 576, R and L are both 284, the right column starts 292 from
    // x0 and the divider stands at 288, in the middle of the gap. An odd pixel goes to the left
    // column: 575 gives 283 and 284.
    const std::uint32_t R = sub_or_zero(W, g) / 2;
    const std::uint32_t L = sub_or_zero(W, R + g);
    const std::uint32_t x0 = state.x0;
    const std::uint32_t xr = add_sat(x0, static_cast<std::uint64_t>(L) + g);
    const std::uint32_t xd = add_sat(x0, static_cast<std::uint64_t>(L) + g / 2);
    const std::uint32_t y = state.y;
    const float s = state.s;

    if (block.stacked.value_or(false)) {
        const float ks = clampf(block.font_size.value_or(13.0f) * s, 8.0f, 72.0f);
        const float kl = ks * 1.25f;
        float vs = ks;
        float vl = kl;
        if (block.bold) {
            // A bold value is 1.35 times a given font_size, so 20 gives 27 before scaling; without
            // one the key starts from 13 and the value from 20.25.
            vs = clampf((block.font_size ? *block.font_size * 1.35f : 20.25f) * s, 10.0f, 72.0f);
            vl = vs * 1.25f;
        }
        std::optional<TextPicture> right_key;
        std::optional<TextPicture> left_key;
        if (!block.right_key.empty())
            right_key = state.shape(block.right_key, ks, kl, static_cast<float>(R), false, R, Alignment::Center);
        if (!block.left_key.empty())
            left_key = state.shape(block.left_key, ks, kl, static_cast<float>(L), false, L, Alignment::Center);
        // At least one line high even when both keys are empty, so the rule and the values keep
        // their places.
        std::uint32_t kh = u32(kl);
        if (right_key) kh = std::max(kh, right_key->height);
        if (left_key) kh = std::max(kh, left_key->height);

        std::optional<TextPicture> right_value;
        std::optional<TextPicture> left_value;
        if (!block.right_value.empty())
            right_value =
                state.shape(block.right_value, vs, vl, static_cast<float>(R), block.bold, R, Alignment::Center);
        if (!block.left_value.empty())
            // The left value keeps the key size even when bold enlarges the right one.
            left_value = state.shape(block.left_value, ks, kl, static_cast<float>(L), block.bold, L, Alignment::Center);
        // The key rule falls in the gap between the rows: with kh 20 and vh 30 it is at y + 22,
        // the values at y + 26 and the bottom rule at y + 59.
        const std::uint32_t vy = add_sat(y, static_cast<std::uint64_t>(kh) + 6);
        std::uint32_t vh = u32(vl);
        if (right_value) vh = std::max(vh, right_value->height);
        if (left_value) vh = std::max(vh, left_value->height);
        const std::uint32_t bottom = add_sat(vy, static_cast<std::uint64_t>(vh) + 3);
        const std::uint32_t key_rule = add_sat(y, static_cast<std::uint64_t>(kh) + 2);

        // The heights were read above because the pictures are moved away here; [=] copies the
        // coordinates.
        state.record(
            make_draw_op([=, right_key = std::move(right_key), left_key = std::move(left_key),
                          right_value = std::move(right_value), left_value = std::move(left_value)](ReceiptCanvas &c) {
                if (right_key) blend_coverage(c, *right_key, xr, y);
                if (left_key) blend_coverage(c, *left_key, x0, y);
                draw_hrun(c, xr, R, key_rule);
                draw_hrun(c, x0, L, key_rule);
                if (right_value) blend_coverage(c, *right_value, xr, vy);
                if (left_value) blend_coverage(c, *left_value, x0, vy);
                if (divider) draw_vrun(c, xd, y, bottom);
                draw_hrun(c, x0, W, bottom);
            }));
        state.y = advance(bottom, static_cast<std::int64_t>(state.o) + 3, INT64_MIN);
        return;
    }

    const float ss = clampf(block.font_size.value_or(15.0f) * s, 8.0f, 72.0f);
    const float sl = ss * 1.3f + state.of();
    // The strings are references into block, so a Column serves only during this call and must not
    // be captured by a recorded closure.
    struct Column {
        const std::string &key;
        const std::string &value;
        std::uint32_t width;
        std::uint32_t left;
        bool key_blank;
        bool value_blank;
    };
    // Room on both sides of the divider: a short value at the right column's
    // left end otherwise reads as part of the left column's key ("۲|نوع تحویل:").
    const std::uint32_t pad = divider ? 10 : 0;
    // The pad comes off the side facing the divider: at width 576 the right column begins 302 from
    // x0, the left one ends at 274, and the divider at 288 has 14 pixels on either side.
    Column columns[2] = {
        {block.right_key, block.right_value, sub_or_zero(R, pad), add_sat(xr, pad), is_blank(block.right_key),
         is_blank(block.right_value)},
        {block.left_key, block.left_value, sub_or_zero(L, pad), x0, is_blank(block.left_key),
         is_blank(block.left_value)},
    };
    bool overflow = false;
    for (const Column &col : columns) {
        // A lone key or value shares its line with nothing, so it cannot force the two-row form.
        if (col.key_blank || col.value_blank) continue;
        const float wk = state.measure(col.key, ss, block.bold);
        const float wv = state.measure(col.value, ss, block.bold);
        // One pair too wide puts both columns on two rows, so that their keys stay level. An exact
        // fit is still a fit: texts of 270 together plus the gap of 4 stay on one line in a column
        // of 274.
        if (u32(std::ceil(wk + wv + 4.0f)) > col.width) overflow = true;
    }

    // Both columns start at y, so the tallest picture sets the height; with both columns blank it
    // stays 0.
    std::uint32_t h = 0;
    if (!overflow) {
        for (const Column &col : columns) {
            const float c = static_cast<float>(col.width);
            std::vector<Placed> texts;
            if (!col.key_blank) {
                TextPicture key = state.shape(col.key, ss, sl, c, block.bold, col.width, Alignment::Right);
                h = std::max(h, key.height);
                texts.push_back({std::move(key), col.left, y});
                if (!col.value_blank) {
                    const float wk = state.measure(col.key, ss, block.bold);
                    // The value takes what the key leaves at the left end, as in layout_key_value
                    // but with a gap of 4.
                    const float vw = std::max(c - wk - 4.0f, 10.0f);
                    TextPicture value = state.shape(col.value, ss, sl, vw, block.bold, u32(vw), Alignment::Left);
                    h = std::max(h, value.height);
                    texts.push_back({std::move(value), col.left, y});
                }
            } else if (!col.value_blank) {
                // A lone value keeps the left end here, where it would stand beside a key; in the
                // two-row form it goes to the right end.
                TextPicture value = state.shape(col.value, ss, sl, c, block.bold, col.width, Alignment::Left);
                h = std::max(h, value.height);
                texts.push_back({std::move(value), col.left, y});
            }
            if (!texts.empty()) record_texts(state, std::move(texts));
        }
    } else {
        // Two lines: keys (or a lone value) on the first row, values of full pairs below.
        std::optional<TextPicture> key_row[2];
        std::optional<TextPicture> value_row[2];
        std::uint32_t kh = u32(sl);
        for (int i = 0; i < 2; ++i) {
            const Column &col = columns[i];
            const float c = static_cast<float>(col.width);
            if (!col.key_blank)
                key_row[i] = state.shape(col.key, ss, sl, c, block.bold, col.width, Alignment::Right);
            else if (!col.value_blank)
                key_row[i] = state.shape(col.value, ss, sl, c, block.bold, col.width, Alignment::Right);
            if (key_row[i]) kh = std::max(kh, key_row[i]->height);
        }
        std::uint32_t vh = 0;
        bool any_value = false;
        for (int i = 0; i < 2; ++i) {
            const Column &col = columns[i];
            if (col.key_blank || col.value_blank) continue;
            value_row[i] =
                state.shape(col.value, ss, sl, static_cast<float>(col.width), block.bold, col.width, Alignment::Right);
            any_value = true;
            vh = std::max(vh, value_row[i]->height);
        }
        if (any_value) vh = std::max(vh, u32(sl));
        // Both values start below the taller key, so a key that wraps in one column pushes down
        // the other's value too. With kh 40 and vh 20 the values stand at y + 41 and h becomes 61.
        const std::uint32_t value_y = add_sat(y, static_cast<std::uint64_t>(kh) + 1);
        for (int i = 0; i < 2; ++i) {
            if (key_row[i])
                record_texts(state, [&] {
                    // Filled by push_back because an initializer list would copy the picture
                    // instead of moving it.
                    std::vector<Placed> t;
                    t.push_back({std::move(*key_row[i]), columns[i].left, y});
                    return t;
                }());
            if (value_row[i])
                record_texts(state, [&] {
                    std::vector<Placed> t;
                    t.push_back({std::move(*value_row[i]), columns[i].left, value_y});
                    return t;
                }());
        }
        h = kh + vh + 1;
    }
    if (divider) {
        // Recorded after the texts because its length depends on h, which either form above sets.
        const std::uint32_t last = add_sat(y, static_cast<std::uint64_t>(h) + 1);
        state.record(make_draw_op([=](ReceiptCanvas &c) { draw_vrun(c, xd, y, last); }));
    }
    state.y = advance(y, static_cast<std::int64_t>(h) + state.o + 2, 1);
}

namespace {

// The text with a zero-width space after every character, so that lines may
// break anywhere in it (an id has no spaces of its own).
std::string breakable_anywhere(const std::string &text) {
    // Goes through UTF-16 units: "A7F" becomes A, space, 7, space, F, with none after the last.
    const QString chars = QString::fromStdString(text);
    QString out;
    out.reserve(chars.size() * 2);
    for (qsizetype i = 0; i < chars.size(); ++i) {
        out += chars[i];
        // The halves of a surrogate pair stay together; a space between them would destroy the
        // character on the way back to UTF-8.
        const bool pair = chars[i].isHighSurrogate() && i + 1 < chars.size();
        if (pair) out += chars[++i];
        if (i + 1 < chars.size()) out += QChar(0x200B);
    }
    return out.toStdString();
}

} // namespace

void layout_compact_header(LayoutState &state, const ReceiptBlock::CompactHeader &block) {
    const bool dividers = block.show_vertical_dividers.value_or(true);
    const std::uint32_t gap = dividers ? 8 : 4;
    const std::uint32_t W = state.W;
    // At width 576 with dividers K is 155 and M is 250: 155 + 8 + 250 + 8 + 155 = 576, so what the
    // floor takes from the side cells goes to the middle one. M is worked out signed, so a width
    // too small for the gaps gives 0 instead of wrapping round.
    const std::uint32_t K = u32(std::floor(0.27f * static_cast<float>(W)));
    const std::uint32_t M =
        static_cast<std::uint32_t>(std::max<std::int64_t>(static_cast<std::int64_t>(W) - 2ll * K - 2ll * gap, 0));
    const std::uint32_t x0 = state.x0;
    const std::uint32_t xR = add_sat(x0, static_cast<std::uint64_t>(K) + gap + M + gap);
    const std::uint32_t xM = add_sat(x0, static_cast<std::uint64_t>(K) + gap);
    const std::uint32_t y = state.y;
    const float s = state.s;

    auto centred = [&](const std::string &text, float size, float line_factor, bool bold, std::uint32_t cell) {
        return state.shape(text, size, size * line_factor, static_cast<float>(cell), bold, cell, Alignment::Center);
    };
    TextPicture order_label = centred(block.order_label, clampf(12.5f * s, 8.0f, 72.0f), 1.25f, false, K);
    // A reference with no order number (an id) is wider than a number: on a
    // narrow roll it is set smaller, down to two thirds of its size, and what
    // still does not fit wraps onto more lines; it is never cut.
    const float full_size = clampf(18.0f * s, 10.0f, 72.0f);
    // With state.s at 2 the full size is 36 and the least 24. A full size of 10 would go down to
    // 6, and there the floor of 8 takes over.
    const float least_size = std::max(8.0f, std::floor(full_size * 2.0f / 3.0f));
    const float number_room = static_cast<float>(K);
    float number_size = full_size;
    std::string number_text = block.order_number;
    if (const float wide = state.measure(number_text, number_size, true); wide > number_room) {
        // Takes the width to grow in step with the size: a text 200 wide at size 36 in a room of
        // 155 gives 27.9, so 27. One 400 wide would need 13 and is held at 24.
        number_size = std::max(least_size, std::floor(number_size * number_room / wide));
        // Measured widths need not follow the size exactly, so up to four single steps correct the
        // estimate.
        for (int tries = 0;
             tries < 4 && number_size > least_size && state.measure(number_text, number_size, true) > number_room;
             ++tries)
            number_size = std::max(least_size, number_size - 1.0f);
        // Break points go in only when the text is still too wide, so a number that fits is shaped
        // unchanged.
        if (state.measure(number_text, number_size, true) > number_room) number_text = breakable_anywhere(number_text);
    }
    TextPicture order_number = centred(number_text, number_size, 1.25f, true, K);
    TextPicture venue = centred(block.venue_name, clampf(18.0f * s, 9.0f, 72.0f), 1.25f, true, M);
    std::optional<TextPicture> branch;
    // A blank branch counts as absent, as a blank time does below, and adds neither a line nor its
    // gap to the cell's height.
    if (block.branch_name && !is_blank(*block.branch_name))
        branch = centred(trim_unicode(*block.branch_name), clampf(13.0f * s, 8.0f, 72.0f), 1.2f, false, M);
    TextPicture date = centred(block.date, clampf(12.0f * s, 8.0f, 72.0f), 1.25f, false, K);
    std::optional<TextPicture> time;
    if (!is_blank(block.time))
        time = centred(trim_unicode(block.time), clampf(12.0f * s, 8.0f, 72.0f), 1.25f, false, K);

    // Each cell's sum uses the same gap as its second text's position below, 2 on the right and 1
    // elsewhere; the two have to change together. The tallest cell sets H.
    const std::uint64_t right_h = static_cast<std::uint64_t>(order_label.height) + 2 + order_number.height;
    const std::uint64_t middle_h = venue.height + (branch ? 1ull + branch->height : 0ull);
    const std::uint64_t left_h = date.height + (time ? 1ull + time->height : 0ull);
    const std::uint32_t H = add_sat(0, std::max({right_h, middle_h, left_h}));

    const std::uint32_t number_y = add_sat(y, static_cast<std::uint64_t>(order_label.height) + 2);
    const std::uint32_t branch_y = add_sat(y, static_cast<std::uint64_t>(venue.height) + 1);
    const std::uint32_t time_y = add_sat(y, static_cast<std::uint64_t>(date.height) + 1);
    const std::uint32_t closing = add_sat(y, static_cast<std::uint64_t>(H) + 3);
    // Each divider stands in the middle of its gap, at 159 and 417 from x0 for a width of 576.
    const std::uint32_t first_divider = add_sat(x0, static_cast<std::uint64_t>(K) + gap / 2);
    const std::uint32_t second_divider = sub_or_zero(xR, gap) + gap / 2;

    // The positions had to be worked out first, as they depend on the heights of pictures that are
    // moved away here.
    state.record(make_draw_op([=, order_label = std::move(order_label), order_number = std::move(order_number),
                               venue = std::move(venue), branch = std::move(branch), date = std::move(date),
                               time = std::move(time)](ReceiptCanvas &c) {
        blend_coverage(c, order_label, xR, y);
        blend_coverage(c, order_number, xR, number_y);
        blend_coverage(c, venue, xM, y);
        if (branch) blend_coverage(c, *branch, xM, branch_y);
        blend_coverage(c, date, x0, y);
        if (time) blend_coverage(c, *time, x0, time_y);
        if (dividers) {
            draw_vrun(c, first_divider, y, closing);
            draw_vrun(c, second_divider, y, closing);
        }
        draw_hrun(c, x0, W, closing);
    }));
    // The closing rule lies 3 below the tallest cell, and another 3 plus state.o follow it, which
    // makes up the 6.
    state.y = advance(y, static_cast<std::int64_t>(H) + state.o + 6, INT64_MIN);
}

} // namespace qiro::agent::receipts
