#include "printers/escpos_builder.h"

namespace qiro::agent {

EscPosBuilder &EscPosBuilder::initialize() {
    m_bytes.append("\x1b\x40", 2);
    return *this;
}

EscPosBuilder &EscPosBuilder::text(const QByteArray &utf8) {
    m_bytes.append(utf8);
    return *this;
}

EscPosBuilder &EscPosBuilder::lineFeed() {
    m_bytes.append('\n');
    return *this;
}

EscPosBuilder &EscPosBuilder::feed(std::uint8_t lines) {
    m_bytes.append(QByteArray(lines, '\n'));
    return *this;
}

EscPosBuilder &EscPosBuilder::feedAndCut(bool partial, std::uint8_t feedLines) {
    feed(feedLines);
    if (partial)
        m_bytes.append("\x1d\x56\x42\x00", 4);
    else
        m_bytes.append("\x1d\x56\x00", 3);
    return *this;
}

EscPosBuilder &EscPosBuilder::rasterImage(std::uint32_t width, std::uint32_t height, const QByteArray &data) {
    return rasterImage(width, height, reinterpret_cast<const std::uint8_t *>(data.constData()),
                       static_cast<std::size_t>(data.size()));
}

EscPosBuilder &EscPosBuilder::rasterImage(std::uint32_t width, std::uint32_t height, const std::uint8_t *data,
                                          std::size_t size) {
    const std::size_t bytesPerRow = width / 8 + (width % 8 ? 1 : 0);
    if (height == 0 || bytesPerRow == 0 || bytesPerRow > 0xffff) return *this;
    if (size < bytesPerRow * height) return *this; // never read past the data
    std::size_t rows = height;
    while (rows > 0) {
        const std::uint8_t *row = data + (rows - 1) * bytesPerRow;
        bool blank = true;
        for (std::size_t i = 0; i < bytesPerRow; ++i) {
            if (row[i] != 0) {
                blank = false;
                break;
            }
        }
        if (!blank) break;
        --rows;
    }
    std::size_t done = 0;
    while (done < rows) {
        const std::size_t band = std::min<std::size_t>(255, rows - done);
        const char header[8] = {0x1d,
                                0x76,
                                0x30,
                                0x00,
                                static_cast<char>(bytesPerRow & 0xff),
                                static_cast<char>((bytesPerRow >> 8) & 0xff),
                                static_cast<char>(band),
                                0x00};
        m_bytes.append(header, 8);
        m_bytes.append(reinterpret_cast<const char *>(data + done * bytesPerRow),
                       static_cast<qsizetype>(band * bytesPerRow));
        done += band;
    }
    return *this;
}

} // namespace qiro::agent
