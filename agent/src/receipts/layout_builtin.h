#pragma once

// The built-in receipt layouts. Each appends its blocks to out, never fails
// and never appends the final cut (the compiler adds it).

#include "receipts/receipt_block.h"

#include <vector>

namespace qiro::agent::receipts {

void layout_kitchen_ticket(std::vector<ReceiptBlock> &out, const Json &payload);
void layout_classic_receipt(std::vector<ReceiptBlock> &out, const Json &payload);
void layout_takeaway_grid_receipt(std::vector<ReceiptBlock> &out, const Json &payload);
void layout_modern_barcode_receipt(std::vector<ReceiptBlock> &out, const Json &payload);

} // namespace qiro::agent::receipts
