#pragma once

// Turns a job (kind, payload, optional stored template) into a
// ReceiptDocument: a rendered template, the payload's own block list, a
// built-in layout by kind, or the generic listing of the payload.

#include "receipts/receipt_block.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qiro::agent::receipts {

// Malformed input never fails: it yields a document that says so or shows
// less, always ending with a partial cut. Sizes beyond receipt_limits.h
// (width, margins, block sizes and counts, nesting, a payload nested deeper
// than kMaxPayloadDepth) throw ReceiptLimitError instead.
// template_json: the stored template's template_json, or nullptr.
ReceiptDocument compile_receipt(std::string_view kind, const Json &payload, std::uint32_t printable_width_px,
                                std::uint32_t margin_left_px, std::uint32_t margin_right_px,
                                const Json *template_json = nullptr);

// Appends the blocks a template renders to; false (and nothing appended)
// when the template gives no block.
bool render_template_blocks(std::vector<ReceiptBlock> &out, const Json &template_json, const Json &payload);

void compile_generic_receipt(std::vector<ReceiptBlock> &out, std::string_view kind, const Json &payload);
void compile_test_print(std::vector<ReceiptBlock> &out, const Json &payload);

inline constexpr std::size_t kMaxPayloadDepth = 128;
// True when the value nests arrays/objects deeper than max_depth.
bool json_nesting_exceeds(const Json &value, std::size_t max_depth);

} // namespace qiro::agent::receipts
