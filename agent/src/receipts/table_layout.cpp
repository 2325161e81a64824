#include "receipts/table_layout.h"

#include "receipts/raster_math.h"
#include "receipts/receipt_text.h"

#include <algorithm>
#include <cmath>

namespace qiro::agent::receipts {

std::uint32_t layout_item_row(LayoutState &state, std::uint32_t y, std::uint32_t x, std::uint32_t W,
                              std::string_view name, std::string_view quantity, std::string_view total,
                              const std::optional<std::string> &note, float size, float line, bool bold) {
    // Right to left: name 55 %, quantity 15 %, total the rest.
    const float wf = static_cast<float>(W);
    const float nw = std::floor(0.55f * wf);
    const float qw = std::floor(0.15f * wf);
    const float rw = wf - nw - qw;

    TextPicture name_text = state.shape(name, size, line, nw, bold, u32(nw), Alignment::Right);
    const std::uint32_t name_x = add_sat(x, u32(qw + rw));
    TextPicture quantity_text = state.shape(quantity, size, line, qw, bold, u32(qw), Alignment::Center);
    const std::uint32_t quantity_x = add_sat(x, u32(rw));
    // The total keeps 12 pixels free at the box's left edge.
    const std::uint32_t tw = std::max<std::uint32_t>(sub_or_zero(u32(rw), 12), 10);
    TextPicture total_text = state.shape(total, size, line, static_cast<float>(tw), bold, tw, Alignment::Left);
    const std::uint32_t total_x = add_sat(x, 12);

    const std::uint32_t h = std::max({name_text.height, quantity_text.height, total_text.height});
    std::uint32_t row_height = h;
    std::optional<TextPicture> note_text;
    const std::uint32_t note_y = add_sat(y, h);
    if (note) {
        const float ns = std::max(size * 0.85f, 14.0f);
        const float nl = ns * 1.3f;
        note_text = state.shape(*note, ns, nl, nw, false, u32(nw), Alignment::Right);
        row_height = add_sat(h, static_cast<std::uint64_t>(note_text->height) + 2);
    }

    RowSpan rows = text_rows(name_text, y);
    rows |= text_rows(quantity_text, y);
    rows |= text_rows(total_text, y);
    if (note_text) rows |= text_rows(*note_text, note_y);
    state.record(make_draw_op(
        [=, name_text = std::move(name_text), note_text = std::move(note_text),
         quantity_text = std::move(quantity_text), total_text = std::move(total_text)](ReceiptCanvas &c) {
            blend_coverage(c, name_text, name_x, y);
            if (note_text) blend_coverage(c, *note_text, name_x, note_y);
            blend_coverage(c, quantity_text, quantity_x, y);
            blend_coverage(c, total_text, total_x, y);
        },
        rows));
    return row_height;
}

void layout_items_table(LayoutState &state, const ReceiptBlock::ItemsTable &block) {
    const float size = clampf(block.font_size.value_or(18.0f) * state.s, 8.0f, 72.0f);
    const float line = size * 1.35f + state.of();
    if (block.headers) {
        const TableHeaders &hd = *block.headers;
        const std::uint32_t h = layout_item_row(state, state.y, state.x0, state.W, hd.name, hd.quantity, hd.total_price,
                                                std::nullopt, size, line, true);
        const std::int64_t t = std::max<std::int64_t>(static_cast<std::int64_t>(h) + state.o + 3, 1);
        const std::uint32_t rule_y = add_sat(state.y, static_cast<std::uint64_t>(t));
        const std::uint32_t x0 = state.x0;
        const std::uint32_t r = state.r;
        state.record(make_draw_op([=](ReceiptCanvas &c) { draw_rule(c, x0, r, rule_y, DividerStyle::Solid); }));
        state.y = advance(rule_y, static_cast<std::int64_t>(std::max(state.o, -2)) + 3, INT64_MIN);
    }
    for (const ReceiptItemRow &item : block.items) {
        const std::uint32_t h = layout_item_row(state, state.y, state.x0, state.W, item.name, item.quantity,
                                                item.total_price, item.note, size, line, false);
        state.y = advance(state.y, static_cast<std::int64_t>(h) + state.o + 3, 1);
    }
}

bool is_continuation_row(const std::vector<std::string> &row) {
    if (row.empty()) return false;
    if (row.front().empty()) return true;
    const std::string trimmed = trim_unicode(row.front());
    return !trimmed.empty() && trimmed.front() == '+';
}

void layout_grid_table(LayoutState &state, const ReceiptBlock::GridTable &block) {
    const float size = clampf(block.font_size.value_or(16.0f) * state.s, 8.0f, 72.0f);
    const float line = size * 1.35f + state.of();
    const std::uint32_t y = state.y;
    if (block.columns.empty()) {
        state.y = advance(y, static_cast<std::int64_t>(state.o) + 4, 1);
        return;
    }

    const std::uint32_t W = state.W;
    const std::uint32_t x0 = state.x0;
    const std::size_t n = block.columns.size();
    std::vector<std::uint32_t> widths(n, 0);
    std::vector<std::uint32_t> starts(n, 0);
    std::uint64_t used = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        widths[i] = u32(std::floor(block.columns[i].width_pct * static_cast<float>(W)));
        used += widths[i];
    }
    widths[n - 1] = used >= W ? 0 : W - static_cast<std::uint32_t>(used);
    // Tickets read right to left: the first column stands at the right edge
    // and each next one to its left. Columns past the left edge start on it.
    std::uint32_t right_edge = add_sat(x0, W);
    for (std::size_t i = 0; i < n; ++i) {
        starts[i] = std::max(x0, sub_or_zero(right_edge, widths[i]));
        right_edge = starts[i];
    }

    std::vector<std::uint32_t> before(n), text_width(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t after = 2;
        switch (block.columns[i].align) {
        case Alignment::Left:
            before[i] = 12;
            after = 2;
            break;
        case Alignment::Center:
            before[i] = 2;
            after = 2;
            break;
        case Alignment::Right:
            before[i] = 2;
            after = 4;
            break;
        }
        text_width[i] = std::max<std::uint32_t>(sub_or_zero(widths[i], before[i] + after), 10);
    }

    auto record_cell = [&state](TextPicture text, std::uint32_t x, std::uint32_t cy) {
        const RowSpan rows = text_rows(text, cy);
        state.record(
            make_draw_op([text = std::move(text), x, cy](ReceiptCanvas &c) { blend_coverage(c, text, x, cy); }, rows));
    };

    std::uint32_t hh = 0;
    const std::uint32_t title_y = add_sat(y, 2);
    for (std::size_t i = 0; i < n; ++i) {
        const GridColumn &col = block.columns[i];
        TextPicture title =
            state.shape(col.title, size, line, static_cast<float>(text_width[i]), true, text_width[i], col.align);
        hh = std::max(hh, title.height);
        record_cell(std::move(title), add_sat(starts[i], before[i]), title_y);
    }

    const std::uint32_t under_titles = add_sat(y, static_cast<std::uint64_t>(hh) + 4);
    std::uint32_t ry = under_titles;
    std::vector<std::uint32_t> separators;
    static const std::string kEmpty;
    for (std::size_t r = 0; r < block.rows.size(); ++r) {
        const std::vector<std::string> &row = block.rows[r];
        std::uint32_t rh = 0;
        const std::uint32_t cell_y = add_sat(ry, 2);
        for (std::size_t i = 0; i < n; ++i) {
            const std::string &cell = i < row.size() ? row[i] : kEmpty;
            TextPicture text = state.shape(cell, size, line, static_cast<float>(text_width[i]), false, text_width[i],
                                           block.columns[i].align);
            rh = std::max(rh, text.height);
            record_cell(std::move(text), add_sat(starts[i], before[i]), cell_y);
        }
        ry = add_sat(ry, static_cast<std::uint64_t>(rh) + 4);
        const bool last = r + 1 == block.rows.size();
        if (last || (block.has_cell_borders && !is_continuation_row(block.rows[r + 1]))) separators.push_back(ry);
    }
    const std::uint32_t bottom = block.rows.empty() ? under_titles : ry;

    std::vector<std::uint32_t> verticals{x0};
    const std::uint32_t x1 = add_sat(x0, W);
    for (std::size_t i = n; i-- > 0;)
        if (starts[i] > x0 && starts[i] < x1) verticals.push_back(starts[i]);
    verticals.push_back(x1);

    std::vector<std::uint32_t> horizontals{y, under_titles};
    for (std::uint32_t sep : separators)
        if (sep < bottom) horizontals.push_back(sep);
    horizontals.push_back(bottom);

    state.record(
        make_draw_op([=, horizontals = std::move(horizontals), verticals = std::move(verticals)](ReceiptCanvas &c) {
            for (std::uint32_t row : horizontals) {
                if (!c.inside(x0, row)) continue;
                const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{x1} + 1, c.width);
                std::fill_n(c.pixels.data() + static_cast<std::size_t>(row) * c.width + x0, end - x0, std::uint8_t{0});
            }
            // Row by row: a column at a time would touch a new cache line
            // for every pixel of a tall table.
            for (std::uint64_t row = std::max(y, c.band_top); row <= bottom && row < c.band_end; ++row) {
                std::uint8_t *line = c.pixels.data() + static_cast<std::size_t>(row) * c.width;
                for (std::uint32_t col : verticals)
                    if (col < c.width) line[col] = 0;
            }
        }));
    state.y = advance(y, static_cast<std::int64_t>(bottom) - y + 4 + state.o, 1);
}

} // namespace qiro::agent::receipts
