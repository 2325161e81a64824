#pragma once

#include <cstdint>
#include <vector>

namespace qiro::agent::receipts {

// An 8-bit grey picture, one byte a pixel row after row; 0 is black, 255 white.
struct GreyImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;

    bool operator==(const GreyImage &) const = default;
};

} // namespace qiro::agent::receipts
