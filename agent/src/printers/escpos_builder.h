#pragma once
// Appends ESC/POS commands: GS v 0 raster bands, line feeds and cuts.

#include <QByteArray>

#include <cstdint>

namespace qiro::agent {

class EscPosBuilder {
public:
    // ESC @
    EscPosBuilder &initialize();
    EscPosBuilder &text(const QByteArray &utf8);
    EscPosBuilder &lineFeed();
    EscPosBuilder &feed(std::uint8_t lines);
    EscPosBuilder &feedAndCut(bool partial, std::uint8_t feedLines);
    // Packed 1-bit rows (MSB leftmost). Trailing blank rows are dropped;
    // bands hold at most 255 rows. Data shorter than the image appends
    // nothing.
    EscPosBuilder &rasterImage(std::uint32_t width, std::uint32_t height, const QByteArray &data);
    EscPosBuilder &rasterImage(std::uint32_t width, std::uint32_t height, const std::uint8_t *data, std::size_t size);

    const QByteArray &bytes() const { return m_bytes; }
    QByteArray take() { return std::move(m_bytes); }

private:
    QByteArray m_bytes;
};

} // namespace qiro::agent
