#pragma once

// Number conventions of the receipt layouts: 32-bit float factors, pixel
// counts truncated toward zero and saturated to the unsigned 32-bit range.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qiro::agent::receipts {

// max(v, lo) then min(., hi), in that order (a NaN becomes lo).
inline float clampf(float v, float lo, float hi) {
    float r = (v > lo) ? v : lo;
    return (r < hi) ? r : hi;
}

// Truncates toward zero; negative values and NaN give 0, too large ones saturate.
inline std::uint32_t u32(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

inline std::uint32_t u32(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 4294967296.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

inline std::int32_t i32(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// Saturating unsigned arithmetic for cursors and edges.
inline std::uint32_t add_sat(std::uint32_t a, std::uint64_t b) {
    const std::uint64_t r = static_cast<std::uint64_t>(a) + b;
    return r > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(r);
}

inline std::uint32_t sub_or_zero(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }

// y + max(delta, floor_value) for signed deltas, saturated.
inline std::uint32_t advance(std::uint32_t y, std::int64_t delta, std::int64_t floor_value) {
    const std::int64_t d = std::max(delta, floor_value);
    const std::int64_t r = static_cast<std::int64_t>(y) + d;
    if (r < 0) return 0;
    if (r > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(r);
}

} // namespace qiro::agent::receipts
