#pragma once

// Layouts of the blocks that pair labels with values: KeyValue,
// TwoColumnKeyValue and the three-cell CompactHeader.

#include "receipts/receipt_rasterizer.h"

namespace qiro::agent::receipts {

void layout_key_value(LayoutState &state, const ReceiptBlock::KeyValue &block);
void layout_two_column_key_value(LayoutState &state, const ReceiptBlock::TwoColumnKeyValue &block);
void layout_compact_header(LayoutState &state, const ReceiptBlock::CompactHeader &block);

} // namespace qiro::agent::receipts
