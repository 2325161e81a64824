// Canvas primitives, 1-bit packing and PNG encoding: no fonts involved.

#include "receipts/png_encoder.h"
#include "receipts/raster_canvas.h"
#include "receipts/receipt_rasterizer.h"

#include <QImage>
#include <QtTest>

#include <png.h>

using namespace qiro::agent::receipts;

namespace {

// Only an exact 0 shows as '#'; a grey of 1 reads '.', just like paper. The range is half open, so
// from 0 to 20 gives 20 characters.
std::string row_pattern(const ReceiptCanvas &c, std::uint32_t y, std::uint32_t from, std::uint32_t to) {
    std::string s;
    for (std::uint32_t x = from; x < to; ++x)
        s += c.at(x, y) == 0 ? '#' : '.';
    return s;
}

// Bytes pass through uint8_t first because char may be signed: a byte of 0x89 would otherwise
// widen to 0xFFFFFF89 and flood the higher bytes of the OR.
std::uint32_t be32(const QByteArray &b, qsizetype at) {
    return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3]));
}

// Bitwise CRC-32 as PNG defines it, kept apart from the encoder's table.
std::uint32_t reference_crc(const char *data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint8_t>(data[i]);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in for a 1 bit and left out for a 0 bit without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// Every byte through libpng, an independent reader.
std::vector<std::uint8_t> decode_with_libpng(const QByteArray &png, std::uint32_t &w, std::uint32_t &h) {
    // On either failure below the result is an empty vector and w and h keep the caller's values,
    // so a caller sees the failure as a pixel mismatch.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.constData(), static_cast<size_t>(png.size()))) return {};
    // Has to follow the begin call, which fills in the file's own format. Asking for grey here
    // makes libpng deliver one byte per pixel, and PNG_IMAGE_SIZE on the next line is worked out
    // from this setting.
    image.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without padding, so the result can be compared directly
    // with the width * height vector given to the encoder.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    w = image.width;
    h = image.height;
    return pixels;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills the table for its namesake, which then runs once per row.
class CanvasPngTest : public QObject {
    Q_OBJECT

private slots:
    // Expected values follow before * (255 - coverage) / 255, cut down to a whole number. 128 on
    // 128 gives 128 * 127 / 255 = 63.75, hence 63, and 1 on 1 gives 254 / 255, hence 0. Rounding
    // to nearest would fail both rows.
    void blendTable_data() {
        QTest::addColumn<int>("coverage");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("full") << 255 << 200 << 0;
        QTest::newRow("254 on white") << 254 << 255 << 1;
        QTest::newRow("128 on white") << 128 << 255 << 127;
        QTest::newRow("128 on 128") << 128 << 128 << 63;
        QTest::newRow("1 on white") << 1 << 255 << 254;
        QTest::newRow("1 on 1") << 1 << 1 << 0;
        QTest::newRow("127 on white") << 127 << 255 << 128;
    }
    void blendTable() {
        QFETCH(int, coverage);
        QFETCH(int, before);
        QFETCH(int, after);
        // Two pixels wide so that the ink goes to the second one, while the first must stay 255. A
        // wrong offset would show there.
        ReceiptCanvas c(2, 1);
        c.pixels[1] = static_cast<std::uint8_t>(before);
        ShapedText t;
        t.pixels.push_back({1, 0, static_cast<std::uint8_t>(coverage)});
        blend_coverage(c, t, 0, 0);
        QCOMPARE(int(c.at(1, 0)), after);
        QCOMPARE(int(c.at(0, 0)), 255);
    }

    void blendSkipsPixelsOffTheCanvas() {
        ReceiptCanvas c(4, 4);
        ShapedText t;
        // Some of these would land inside the buffer if just the computed index were checked:
        // (4,0) is index 4, which is pixel (0,1), and (-5,2) is index 2 * 4 - 5 = 3, which is
        // pixel (3,0). So x and y must each be tested against the canvas.
        t.pixels = {{-1, 0, 255}, {0, -1, 255}, {4, 0, 255}, {0, 4, 255}, {-5, 2, 255}};
        blend_coverage(c, t, 0, 0);
        for (auto p : c.pixels)
            QCOMPARE(int(p), 255);  // nothing wrapped onto the far side
        // Bounds apply after the origin is added. With the shift, (0,-1) becomes (1,0) and lands
        // inside too, while (4,0), (0,4) and (-5,2) become (5,1), (1,5) and (-4,3) and stay
        // outside.
        blend_coverage(c, t, 1, 1); // (-1,0)+(1,1) = (0,1) lands inside
        QCOMPARE(int(c.at(0, 1)), 0);
        QCOMPARE(int(c.at(1, 0)), 0);
    }

    // The pattern's phase is counted from canvas column 0, not from x0. Dashes cover columns 0-5,
    // 12-17 and so on, so a rule from 3 begins with a half dash of three pixels; dots sit on
    // multiples of 3, so a rule from 1 has its first dot at 3.
    void rulePatterns_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("x0");
        QTest::addColumn<QString>("row");
        QTest::newRow("solid") << int(DividerStyle::Solid) << 2 << "..##################";
        QTest::newRow("dashed from 3") << int(DividerStyle::Dashed) << 3 << "...###......######..";
        QTest::newRow("dotted from 1") << int(DividerStyle::Dotted) << 1 << "...#..#..#..#..#..#.";
    }
    void rulePatterns() {
        QFETCH(int, style);
        QFETCH(int, x0);
        QFETCH(QString, row);
        ReceiptCanvas c(20, 3);
        draw_rule(c, static_cast<std::uint32_t>(x0), 0, 1, static_cast<DividerStyle>(style));
        QCOMPARE(QString::fromStdString(row_pattern(c, 1, 0, 20)), row);
        // The rule was asked for on row 1, so row 0 must have kept its paper.
        QCOMPARE(QString::fromStdString(row_pattern(c, 0, 0, 20)), QString(20, '.'));
    }

    void ruleEdges() {
        ReceiptCanvas c(10, 8);
        // Leaves row 1 blank, as the first check below confirms. With an inset of 3 on the second
        // call, the line ends before column 10 - 3 = 7.
        draw_rule(c, 0, 10, 1, DividerStyle::Solid); // inset swallows the canvas
        draw_rule(c, 0, 3, 2, DividerStyle::Solid);
        QCOMPARE(QString::fromStdString(row_pattern(c, 1, 0, 10)), QString(".........."));
        QCOMPARE(QString::fromStdString(row_pattern(c, 2, 0, 10)), QString("#######..."));

        // The second line of a double rule lies three rows below the first. On a canvas of 8 rows,
        // 4 + 3 = 7 still fits, while 5 + 3 = 8 does not.
        ReceiptCanvas d(6, 8);
        draw_rule(d, 0, 0, 4, DividerStyle::Double); // second row is the last row: both drawn
        QCOMPARE(QString::fromStdString(row_pattern(d, 7, 0, 6)), QString("######"));
        ReceiptCanvas e(6, 8);
        draw_rule(e, 0, 0, 5, DividerStyle::Double); // second row beyond: first only
        QCOMPARE(QString::fromStdString(row_pattern(e, 5, 0, 6)), QString("######"));
        // The remaining rows are checked as well, since a second line clamped to row 7 or wrapped
        // to the top would otherwise go unnoticed.
        for (std::uint32_t y : {0u, 1u, 2u, 3u, 4u, 6u, 7u})
            QCOMPARE(QString::fromStdString(row_pattern(e, y, 0, 6)), QString("......"));
    }

    void framePulledOntoCanvasAndDashedDrawnSolid() {
        ReceiptCanvas c(8, 6);
        // Arguments run top, bottom, left, right. Bottom 100 is pulled to row 5 and right 100 to
        // column 7, the last ones of an 8 x 6 canvas. A dashed top edge would leave gaps at
        // columns 6 and 7, where row 1 expects ink.
        draw_frame(c, 1, 100, 2, 100, DividerStyle::Dashed);
        QCOMPARE(QString::fromStdString(row_pattern(c, 1, 0, 8)), QString("..######"));
        QCOMPARE(QString::fromStdString(row_pattern(c, 5, 0, 8)), QString("..######"));
        QCOMPARE(QString::fromStdString(row_pattern(c, 3, 0, 8)), QString("..#....#"));
    }

    void doubleFrame() {
        ReceiptCanvas c(9, 9);
        // The inner frame sits two pixels inside the outer one, at 2 and 6. Its horizontal lines
        // run on to the outer sides, which is why row 2 is solid from 0 to 8 rather than showing
        // gaps at 1 and 7.
        draw_frame(c, 0, 8, 0, 8, DividerStyle::Double);
        QCOMPARE(QString::fromStdString(row_pattern(c, 0, 0, 9)), QString("#########"));
        QCOMPARE(QString::fromStdString(row_pattern(c, 1, 0, 9)), QString("#.#...#.#"));
        QCOMPARE(QString::fromStdString(row_pattern(c, 2, 0, 9)), QString("#########"));
        QCOMPARE(QString::fromStdString(row_pattern(c, 4, 0, 9)), QString("#.#...#.#"));
    }

    void barsAndModulesPaintLightWhite() {
        ReceiptCanvas c(12, 6);
        // Starting from black makes light modules visible: on white paper a routine that skipped
        // them would pass unnoticed.
        std::fill(c.pixels.begin(), c.pixels.end(), std::uint8_t{0});
        // Modules are 2 pixels wide from x = 1: dark on 1-2, light on 3-4, dark on 5-6. The bars
        // are two rows high from row 1, so row 3 keeps its black.
        draw_bars(c, {1, 0, 1}, 2, 1, 2, 1);
        QCOMPARE(QString::fromStdString(row_pattern(c, 1, 0, 12)), QString("###..#######"));
        QCOMPARE(QString::fromStdString(row_pattern(c, 3, 0, 12)), QString("############"));
        // A 2 x 2 code with modules of 2 pixels, its corner at (6,2). Row 2 belongs to the first
        // line of modules (light, dark) and row 4 to the second (dark, light).
        draw_modules(c, {0, 1, 1, 0}, 2, 2, 6, 2);
        QCOMPARE(QString::fromStdString(row_pattern(c, 2, 6, 10)), QString("..##"));
        QCOMPARE(QString::fromStdString(row_pattern(c, 4, 6, 10)), QString("##.."));
        QCOMPARE(int(c.at(6, 2)), 255);
    }

    void imageCutAtRightEdge() {
        ReceiptCanvas c(4, 3);
        GreyImage img{3, 2, {10, 20, 30, 40, 50, 60}};
        // At x = 2 the third image column would fall on canvas column 4. Copied without a cut, the
        // value 30 would go to index 1 * 4 + 4 = 8, which is pixel (0,2).
        replace_image(c, img, 2, 1);
        QCOMPARE(int(c.at(2, 1)), 10);
        QCOMPARE(int(c.at(3, 1)), 20);
        QCOMPARE(int(c.at(0, 2)), 255); // nothing wrapped onto the next row
        QCOMPARE(int(c.at(3, 2)), 50);
    }

    void emptyCanvasTakesNothing() {
        // Width 0 but height 5: a row number of 0 looks valid, so each primitive must also cope
        // with having no columns at all.
        ReceiptCanvas c(0, 5);
        ShapedText t;
        t.pixels = {{0, 0, 255}};
        blend_coverage(c, t, 0, 0);
        draw_rule(c, 0, 0, 0, DividerStyle::Solid);
        draw_frame(c, 0, 4, 0, 10, DividerStyle::Double);
        draw_vrun(c, 0, 0, 4);
        draw_bars(c, {1, 1}, 1, 0, 3, 0);
        QVERIFY(c.pixels.empty());
        QVERIFY(pack_canvas(c).empty());
    }

    // The table fixes the packed form: eight pixels to a byte, leftmost in the highest bit, each
    // row rounded up to whole bytes, and a dot for values below 128. Widths differ so that ink
    // falls in blocks of 32, blocks of 16 and the leftover bytes.
    void packing_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("inkX");
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("row");
        // Lengths are given explicitly because these literals contain zero bytes, at which
        // QByteArray would otherwise stop.
        QTest::newRow("x=8 of 9 is MSB of byte 2") << 9 << 8 << 0 << QByteArray("\x00\x80", 2);
        QTest::newRow("127 is a dot") << 8 << 0 << 127 << QByteArray("\x80", 1);
        QTest::newRow("128 is no dot") << 8 << 0 << 128 << QByteArray("\x00", 1);
        QTest::newRow("last of 16") << 16 << 15 << 0 << QByteArray("\x00\x01", 2);
        QTest::newRow("x=17 of 25, byte after the blocks of 16") << 25 << 17 << 0 << QByteArray("\x00\x00\x40\x00", 4);
        QTest::newRow("x=31 of 37, end of a block") << 37 << 31 << 100 << QByteArray("\x00\x00\x00\x01\x00", 5);
        // 37 pixels need 5 bytes. Column 36 is bit 4 of the last byte counted from the top, 0x80
        // >> 4 = 0x08.
        QTest::newRow("x=36 of 37, after the blocks") << 37 << 36 << 0 << QByteArray("\x00\x00\x00\x00\x08", 5);
        QTest::newRow("x=0 of 32, first of a block of 32") << 32 << 0 << 0 << QByteArray("\x80\x00\x00\x00", 4);
        QTest::newRow("x=33 of 48, a block of 16 after one of 32")
            << 48 << 33 << 0 << QByteArray("\x00\x00\x00\x00\x40\x00", 6);
    }
    void packing() {
        QFETCH(int, width);
        QFETCH(int, inkX);
        QFETCH(int, value);
        QFETCH(QByteArray, row);
        ReceiptCanvas c(static_cast<std::uint32_t>(width), 2);
        // Ink goes into the second row alone, so the first row's bytes must be zero and the second
        // must start on a fresh byte even when the width is no multiple of 8.
        c.pixels[static_cast<std::size_t>(width + inkX)] = static_cast<std::uint8_t>(value); // row 1
        const auto packed = pack_canvas(c);
        QCOMPARE(packed.size(), static_cast<std::size_t>(row.size()) * 2);
        for (qsizetype i = 0; i < row.size(); ++i) {
            QCOMPARE(int(packed[static_cast<std::size_t>(i)]), 0);
            QCOMPARE(int(packed[static_cast<std::size_t>(row.size() + i)]), int(static_cast<std::uint8_t>(row[i])));
        }
    }

    void pngStructure() {
        std::vector<std::uint8_t> pixels(37 * 5, 255);
        // Pixel 40 is row 1, column 3, as 40 - 37 = 3.
        pixels[40] = 0;
        const QByteArray png = encode_grey_png(37, 5, pixels);
        QCOMPARE(png.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
        QStringList chunks;
        // Walks the chunks after the 8-byte signature. Each is a 4-byte length, a 4-byte type, the
        // data and a 4-byte CRC.
        qsizetype at = 8;
        while (at < png.size()) {
            const std::uint32_t len = be32(png, at);
            const QByteArray type = png.mid(at + 4, 4);
            chunks << QString::fromLatin1(type);
            const std::uint32_t crc = be32(png, at + 8 + len);
            // The CRC covers type and data but not the length field, hence the start at + 4 and
            // the size len + 4.
            QCOMPARE(reference_crc(png.constData() + at + 4, len + 4), crc);
            if (type == "IHDR") {
                QCOMPARE(len, 13u);
                QCOMPARE(be32(png, at + 8), 37u);
                QCOMPARE(be32(png, at + 12), 5u);
                // Depth 8, colour type 0 (grey), then compression, filter and interlace methods,
                // all 0.
                QCOMPARE(png.mid(at + 16, 5), QByteArray("\x08\x00\x00\x00\x00", 5));
            }
            at += 12 + len;
        }
        // Landing exactly on the end rules out trailing bytes and a last chunk that claims more
        // than it has.
        QCOMPARE(at, png.size());
        QCOMPARE(chunks, (QStringList{"IHDR", "IDAT", "IEND"}));
    }

    void pngRoundTrip() {
        // Every grey level, odd width, rows that favour different filters.
        const std::uint32_t w = 301, h = 40;
        std::vector<std::uint8_t> pixels(w * h);
        // Rows take turns: a ramp in steps of 7 that wraps at 256, a plain ramp along x, and one
        // flat value. The plain ramp covers 0 to 255 because the width of 301 exceeds 256.
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                pixels[y * w + x] =
                    static_cast<std::uint8_t>(y % 3 == 0 ? (x * 7 + y) : (y % 3 == 1 ? x : 255 - y * 3));
        const QByteArray png = encode_grey_png(w, h, pixels);

        std::uint32_t dw = 0, dh = 0;
        // Must come before the two size checks, since this call is what fills dw and dh.
        QCOMPARE(decode_with_libpng(png, dw, dh), pixels);
        QCOMPARE(dw, w);
        QCOMPARE(dh, h);

        QImage image = QImage::fromData(png, "PNG");
        QCOMPARE(image.format(), QImage::Format_Grayscale8);
        // Compared line by line because QImage aligns its scan lines to 4 bytes: 301 pixels take
        // 304 bytes there.
        for (std::uint32_t y = 0; y < h; ++y)
            QVERIFY(std::memcmp(image.constScanLine(static_cast<int>(y)), pixels.data() + y * w, w) == 0);
    }

    void pngOfMostlyWhiteReceiptIsSmall() {
        const std::uint32_t w = 576, h = 1000;
        std::vector<std::uint8_t> pixels(w * h, 255);
        // Ten black lines of 500 pixels, on rows 100, 197 and so on up to 973. The bound below is
        // 576 * 1000 / 50 = 11520 bytes, against 576000 raw.
        for (std::uint32_t y = 100; y < h; y += 97)
            std::fill_n(pixels.begin() + y * w + 10, 500, std::uint8_t{0});
        const QByteArray png = encode_grey_png(w, h, pixels);
        QVERIFY2(png.size() < static_cast<qsizetype>(w * h / 50), qPrintable(QString::number(png.size())));
    }

    void pngRefusesEmptyOrMismatchedCanvas() {
        QVERIFY_THROWS_EXCEPTION(PngEncodeError, encode_grey_png(0, 5, {}));
        QVERIFY_THROWS_EXCEPTION(PngEncodeError, encode_grey_png(5, 0, {}));
        // Three values for a canvas of four pixels: the size must match width * height, not merely
        // be non-empty.
        QVERIFY_THROWS_EXCEPTION(PngEncodeError, encode_grey_png(2, 2, {1, 2, 3}));
        RasterizedReceipt empty;
        QVERIFY_THROWS_EXCEPTION(PngEncodeError, encode_png(empty));
    }
};

// No GUI application is needed, as QImage works without one. The .moc file is included below
// because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(CanvasPngTest)
#include "test_canvas_png.moc"
