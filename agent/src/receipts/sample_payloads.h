#pragma once

// Fixed sample orders for previews, test prints and preset samples.

#include "receipts/receipt_block.h"

#include <string_view>

namespace qiro::agent::receipts {

// The sample a preview or a test print of this job kind shows.
Json sample_payload_for_kind(std::string_view kind);
// The sample a template preview and the built-in preset samples use.
Json sample_template_payload(std::string_view kind);

} // namespace qiro::agent::receipts
