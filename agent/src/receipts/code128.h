#pragma once

// Code 128 (code set B only) for Barcode blocks.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qiro::agent::receipts {

// The symbol values of a content: 104 (Start B), one per character, the
// check value, 106 (Stop). nullopt for an empty text or a character outside
// printable ASCII (U+0020..U+007E).
std::optional<std::vector<int>> code128_symbol_values(std::string_view content);

// Modules left to right, 1 a bar and 0 a space, with 10 quiet modules on
// each side: 11 * n + 55 modules for n characters. nullopt as above.
std::optional<std::vector<std::uint8_t>> encode_code128(std::string_view content);

} // namespace qiro::agent::receipts
