#pragma once

// PNG previews of a rendered receipt: the grey canvas, antialiasing kept.
// The file holds the signature, IHDR (8-bit greyscale), IDAT and IEND, and
// nothing else.

#include <QByteArray>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace qiro::agent::receipts {

struct RasterizedReceipt;

class PngEncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws PngEncodeError for an empty canvas or a pixel buffer of the wrong size.
QByteArray encode_png(const RasterizedReceipt &receipt);
QByteArray encode_grey_png(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t> &pixels);

} // namespace qiro::agent::receipts
