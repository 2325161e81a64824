#pragma once

#include <cstdint>
#include <vector>

namespace qiro::agent::receipts {

// One inked pixel of a shaped text, relative to the text's top-left origin.
struct CoveragePixel {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t coverage = 0; // 1..255, never 0

    bool operator==(const CoveragePixel &) const = default;
};

// A text laid out and rasterised once, ready to be blended without the fonts.
struct ShapedText {
    std::uint32_t height = 0;
    std::vector<CoveragePixel> pixels;
};

} // namespace qiro::agent::receipts
