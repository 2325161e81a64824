#pragma once

// Layouts of the tabular blocks: ItemsTable (name, quantity and total in
// fixed columns, right to left) and GridTable (declared columns in a frame,
// the first at the right).

#include "receipts/receipt_rasterizer.h"

#include <optional>
#include <string_view>

namespace qiro::agent::receipts {

// Records one item row at (x, y) in width W and returns its height.
std::uint32_t layout_item_row(LayoutState &state, std::uint32_t y, std::uint32_t x, std::uint32_t W,
                              std::string_view name, std::string_view quantity, std::string_view total,
                              const std::optional<std::string> &note, float size, float line, bool bold);

void layout_items_table(LayoutState &state, const ReceiptBlock::ItemsTable &block);
void layout_grid_table(LayoutState &state, const ReceiptBlock::GridTable &block);

// A body row that continues the row above it: its first cell is empty or
// starts with "+" after leading white space.
bool is_continuation_row(const std::vector<std::string> &row);

} // namespace qiro::agent::receipts
