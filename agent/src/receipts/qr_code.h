#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qiro::agent::receipts {

// A QR symbol without its quiet zone: size x size modules, row after row,
// 1 dark and 0 light.
struct QrMatrix {
    std::uint32_t size = 0;
    std::vector<std::uint8_t> modules;
};

// Error correction level M; libqrencode picks the smallest version and the
// modes. Nothing when the content does not fit any version.
std::optional<QrMatrix> encode_qr(std::string_view content);

} // namespace qiro::agent::receipts
