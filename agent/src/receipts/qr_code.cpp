#include "receipts/qr_code.h"

#include <qrencode.h>

#include <memory>
#include <string>

namespace qiro::agent::receipts {

std::optional<QrMatrix> encode_qr(std::string_view content) {
    // 7089 digits is the most any symbol holds; anything longer cannot fit.
    if (content.size() > 7089) return std::nullopt;
    QRcode *raw = nullptr;
    if (content.find('\0') == std::string_view::npos) {
        const std::string text(content);
        raw = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    } else {
        // encodeString stops at a NUL; keep every byte in one 8-bit segment.
        raw = QRcode_encodeData(static_cast<int>(content.size()),
                                reinterpret_cast<const unsigned char *>(content.data()), 0, QR_ECLEVEL_M);
    }
    if (raw == nullptr) return std::nullopt;
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(raw, &QRcode_free);
    if (code->width <= 0) return std::nullopt;
    QrMatrix matrix;
    matrix.size = static_cast<std::uint32_t>(code->width);
    const std::size_t count = static_cast<std::size_t>(matrix.size) * matrix.size;
    matrix.modules.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        matrix.modules[i] = code->data[i] & 1u; // bit 0: dark
    return matrix;
}

} // namespace qiro::agent::receipts
