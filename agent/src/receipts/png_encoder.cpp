/*
 * Builds a complete PNG in memory from a buffer holding one grey byte per pixel. Each row is run
 * through four filters and the one that looks cheapest to compress is kept, with its number
 * written in front of the row. The filtered rows are then compressed as one zlib stream, and that
 * stream is wrapped into chunks that carry their own length and checksum. The chunk order is
 * fixed: signature, IHDR, IDAT, IEND. Input errors and a failed compression are reported by
 * throwing PngEncodeError.
 */
#include "receipts/png_encoder.h"

#include "receipts/receipt_rasterizer.h"

#include <array>
#include <cstdlib>
#include <string>

namespace qiro::agent::receipts {
namespace {

// Each entry is the CRC-32 remainder of one byte value, lowest bit first, which lets crc32 consume
// a byte per step. The table is built on the first call, and C++ guarantees that a static local is
// initialised once even with several threads.
const std::array<std::uint32_t, 256> &crc_table() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Returns the raw register without the final inversion, so a result can be passed back in as crc
// to continue over more data. put_chunk does the closing XOR.
std::uint32_t crc32(const char *data, qsizetype size, std::uint32_t crc = 0xFFFFFFFFu) {
    const auto &table = crc_table();
    for (qsizetype i = 0; i < size; ++i)
        crc = table[(crc ^ static_cast<std::uint8_t>(data[i])) & 0xFFu] ^ (crc >> 8);
    return crc;
}

// PNG stores integers with the highest byte first, so the shifts spell out the order whatever the
// byte order of the machine: 576 becomes 00 00 02 40.
void put_u32(QByteArray &out, std::uint32_t v) {
    out.append(static_cast<char>((v >> 24) & 0xFF));
    out.append(static_cast<char>((v >> 16) & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
    out.append(static_cast<char>(v & 0xFF));
}

void put_chunk(QByteArray &out, const char type[4], const char *data, qsizetype size) {
    put_u32(out, static_cast<std::uint32_t>(size));
    // The length field counts the data alone, while the checksum covers the type and the data.
    // That is why start is taken after the length has been written. The pointer is fetched again
    // for crc32 because the appends may have moved the buffer.
    const qsizetype start = out.size();
    out.append(type, 4);
    if (size > 0) out.append(data, size);
    const std::uint32_t crc = crc32(out.constData() + start, size + 4) ^ 0xFFFFFFFFu;
    put_u32(out, crc);
}

// Picks whichever of left (a), above (b) and above-left (c) is nearest to a + b - c. With a = 10,
// b = 20, c = 15 the estimate is 15, so c wins. Ties must fall to a, then b, then c, since a
// decoder repeats the same choice to undo the filter.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    if (pb <= pc) return static_cast<std::uint8_t>(b);
    return static_cast<std::uint8_t>(c);
}

// Filters one row with a PNG filter type (1 Sub, 2 Up, 3 Average, 4 Paeth)
// and returns the sum of the filtered bytes' magnitudes, read as signed.
std::uint64_t filter_row(int type, const std::uint8_t *cur, const std::uint8_t *prev, std::size_t w,
                         std::uint8_t *out) {
    std::uint64_t score = 0;
    auto put = [&](std::size_t x, int predictor) {
        // The difference wraps modulo 256, which a decoder reverses by adding. A pixel of 3
        // predicted as 5 gives 254, and that counts as 2 in the score.
        const auto v = static_cast<std::uint8_t>(cur[x] - predictor);
        out[x] = v;
        score += static_cast<std::uint64_t>(v < 128 ? v : 256 - v);
    };
    switch (type) {
    case 1:
        put(0, 0);
        for (std::size_t x = 1; x < w; ++x)
            put(x, cur[x - 1]);
        break;
    case 2:
        for (std::size_t x = 0; x < w; ++x)
            put(x, prev[x]);
        break;
    case 3:
        put(0, prev[0] / 2);
        for (std::size_t x = 1; x < w; ++x)
            put(x, (cur[x - 1] + prev[x]) / 2);
        break;
    default:
        put(0, prev[0]); // Paeth with a = c = 0 predicts b
        for (std::size_t x = 1; x < w; ++x)
            put(x, paeth(cur[x - 1], prev[x], prev[x - 1]));
        break;
    }
    return score;
}

// Up, Sub, Average and Paeth are tried on each row; the one whose bytes,
// read as signed, have the smallest sum of magnitudes wins.
void filter_rows(std::uint32_t width, std::uint32_t height, const std::uint8_t *pixels, QByteArray &out) {
    const std::size_t w = width;
    // Every row takes one byte more than its width, for the filter type.
    out.resize(static_cast<qsizetype>((w + 1) * height));
    std::vector<std::uint8_t> candidate(w);
    std::vector<std::uint8_t> best(w);
    // PNG treats the row above the first one as all zeros, so the filters need no special case for
    // y = 0.
    const std::vector<std::uint8_t> zero_row(w, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t *cur = pixels + y * w;
        const std::uint8_t *prev = y == 0 ? zero_row.data() : pixels + (y - 1) * w;
        std::uint64_t best_score = ~0ull;
        int best_type = 2;
        // Up goes first because receipts repeat rows: a row equal to the one above scores 0 and
        // ends the search after one pass. The strict comparison below lets the earlier type win a
        // tie.
        for (int type : {2, 1, 3, 4}) {
            const std::uint64_t score = filter_row(type, cur, prev, w, candidate.data());
            if (score < best_score) {
                best_score = score;
                best_type = type;
                // Swapping keeps the winning row without a copy; the old best becomes scratch
                // space for the next filter. The first score is below the starting maximum, so
                // best is filled for every row.
                best.swap(candidate);
            }
            if (best_score == 0) break; // nothing beats an all-zero row
        }
        char *row = out.data() + static_cast<qsizetype>(y * (w + 1));
        row[0] = static_cast<char>(best_type);
        std::copy(best.begin(), best.end(), reinterpret_cast<std::uint8_t *>(row + 1));
    }
}

// PNG limits a chunk's length to 2^31 - 1 bytes.
constexpr qsizetype kMaxIdatChunk = 2147483647;

} // namespace

QByteArray encode_grey_png(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t> &pixels) {
    if (width == 0 || height == 0)
        throw PngEncodeError("Cannot encode an empty image (" + std::to_string(width) + " x " + std::to_string(height) +
                             ")");
    // filter_rows reads width * height bytes through a bare pointer, so this check is what keeps
    // it inside the buffer. The product is widened first so that it is not cut to 32 bits.
    if (pixels.size() != static_cast<std::size_t>(width) * height)
        throw PngEncodeError("Pixel buffer holds " + std::to_string(pixels.size()) + " bytes, expected " +
                             std::to_string(static_cast<std::size_t>(width) * height));

    QByteArray out;
    out.append("\x89PNG\r\n\x1a\n", 8);

    QByteArray ihdr;
    put_u32(ihdr, width);
    put_u32(ihdr, height);
    ihdr.append(static_cast<char>(8)); // bit depth
    ihdr.append(static_cast<char>(0)); // greyscale
    ihdr.append(static_cast<char>(0)); // deflate
    ihdr.append(static_cast<char>(0)); // adaptive filtering
    ihdr.append(static_cast<char>(0)); // no interlace
    put_chunk(out, "IHDR", ihdr.constData(), ihdr.size());

    QByteArray filtered;
    filter_rows(width, height, pixels.data(), filtered);
    // qCompress writes a 4-byte length, then a zlib stream; level 1 is
    // zlib's fastest, and zlib itself falls back to stored blocks where
    // deflating would grow the data.
    QByteArray compressed = qCompress(filtered, 1);
    // The filtered rows are about as large as the image; dropping them here lowers the peak before
    // the output grows.
    filtered.clear();
    if (compressed.size() <= 4) throw PngEncodeError("Compression of the image data failed");
    // The 4-byte length is Qt's own and not part of the zlib stream, so it must not reach the IDAT
    // data.
    const char *stream = compressed.constData() + 4;
    qsizetype remaining = compressed.size() - 4;
    // A decoder joins consecutive IDAT chunks into one stream, so the cut may fall at any byte.
    while (remaining > 0) {
        const qsizetype n = std::min(remaining, kMaxIdatChunk);
        put_chunk(out, "IDAT", stream, n);
        stream += n;
        remaining -= n;
    }
    put_chunk(out, "IEND", nullptr, 0);
    return out;
}

QByteArray encode_png(const RasterizedReceipt &receipt) {
    return encode_grey_png(receipt.canvas.width, receipt.canvas.height, receipt.canvas.pixels);
}

} // namespace qiro::agent::receipts
