#pragma once

#include "common/json/json.h"
#include "receipts/receipt_block.h"

#include <optional>
#include <string>

namespace qiro::agent::receipts {

// The order status a payload carries ("order_status", "status", then the
// same inside "order"), trimmed and lower-cased; nullopt when the first
// present of those is not a string, or none is present.
std::optional<std::string> extract_order_status(const Json &payload);
std::optional<std::string> extract_order_status(const common::json::Json &payload);

} // namespace qiro::agent::receipts
