#pragma once

// The sample blocks each built-in receipt preset shows in the agent window.

#include "receipts/receipt_block.h"

#include <string_view>
#include <vector>

namespace qiro::agent::receipts {

// The built-in layout of the kind over its sample template payload; no
// final cut, no printer settings.
std::vector<ReceiptBlock> compile_builtin_preset_sample(std::string_view kind);

} // namespace qiro::agent::receipts
