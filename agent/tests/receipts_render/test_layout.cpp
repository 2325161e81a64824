// Whole renders: the block layouts, the vertical rhythm, codes, pictures,
// limits against hostile documents, and one golden receipt.

#include "test_layout.h"
#include "qiro_test_paths.h"
#include "receipts/png_encoder.h"
#include "receipts/receipt_compiler.h"
#include "receipts/receipt_limits.h"
#include "receipts/sample_payloads.h"
#include "test_support.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <thread>

using namespace qiro::agent::receipts;
using namespace render_test;

namespace {

// A file that cannot be opened gives an empty list rather than a failure, so the golden test would
// report it as a size mismatch.
std::vector<ReceiptBlock> blocks_in_file(const QString &name) {
    QFile file(qiro_test_paths::testDataDir() + QStringLiteral("/") + name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return read_block_list(Json::parse(file.readAll().toStdString()));
}

// A 40 x 20 logo: transparent (stored colour black) with an opaque black
// 10 x 10 square in the middle.
QByteArray transparent_logo() {
    // The black stored under zero alpha is deliberate: a decoder that dropped alpha would print
    // 800 black pixels instead of 100.
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 0, 0));
    for (int y = 5; y < 15; ++y)
        for (int x = 15; x < 25; ++x)
            image.setPixelColor(x, y, QColor(0, 0, 0, 255));
    return png_of(image);
}

// Either source may be absent, so tests can ask for the store, the inline data, both or neither.
// Left alignment keeps the logo at known columns.
ReceiptBlock image_block(std::optional<std::string> asset_id, std::optional<std::string> base64) {
    ReceiptBlock::Image image;
    image.asset_id = std::move(asset_id);
    image.base64_png = std::move(base64);
    image.align = Alignment::Left;
    return image;
}

// Looks at the grey canvas and the packed bits separately, where white is 255 in the one and 0 in
// the other.
bool all_white(const RasterizedReceipt &r) {
    return std::all_of(r.canvas.pixels.begin(), r.canvas.pixels.end(), [](auto p) { return p == 255; }) &&
           std::all_of(r.packed.begin(), r.packed.end(), [](auto b) { return b == 0; });
}

// Rows with a full-width line between x0 and x1.
std::vector<std::uint32_t> full_rows(const ReceiptCanvas &c, std::uint32_t x0, std::uint32_t x1) {
    // Text leaves gaps between its letters, so a row inked without a break is taken as a drawn
    // line. Tests count lines by the size of this list, and a line two rows thick would count
    // twice.
    std::vector<std::uint32_t> rows;
    for (std::uint32_t y = 0; y < c.height; ++y)
        if (row_inked(c, y, x0, x1)) rows.push_back(y);
    return rows;
}

} // namespace

void LayoutTest::goldenPersianReceipt() {
    const RasterizedReceipt r = render(blocks_in_file("golden/persian_receipt.json"), 384);
    const QString golden_path = qiro_test_paths::testDataDir() + QStringLiteral("/golden/persian_receipt.png");
    // With the variable set, the golden file is overwritten first and the test then goes on to
    // compare against what it has just written.
    if (qEnvironmentVariableIsSet("QIRO_UPDATE_GOLDEN")) {
        QFile out(golden_path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(encode_png(r));
    }
    // Saved before the checks, so that the picture is there to look at when one of them fails. Its
    // path goes into the failure message.
    const QString actual = save_for_inspection(r.canvas, "persian_receipt_actual");
    QImage golden(golden_path);
    QVERIFY2(!golden.isNull(), qPrintable(golden_path));
    golden = golden.convertToFormat(QImage::Format_Grayscale8);
    QCOMPARE(std::uint32_t(golden.width()), r.width);
    QCOMPARE(std::uint32_t(golden.height()), r.height);
    // Counts pixels more than 64 grey levels apart. One in 200 may differ: at a width of 384, a
    // receipt of 1000 rows has room for 1920 such pixels.
    std::size_t differing = 0;
    for (std::uint32_t y = 0; y < r.height; ++y) {
        const uchar *row = golden.constScanLine(static_cast<int>(y));
        for (std::uint32_t x = 0; x < r.width; ++x)
            if (std::abs(int(row[x]) - int(r.canvas.at(x, y))) > 64) ++differing;
    }
    // A different FreeType or Qt may move a few antialiased edges; a
    // shaping or direction fault changes far more.
    const std::size_t allowed = r.width * r.height / 200;
    QVERIFY2(
        differing <= allowed,
        qPrintable(QString("%1 pixels differ (allowed %2); actual image: %3").arg(differing).arg(allowed).arg(actual)));
    QCOMPARE(r.cut, std::optional<CutMode>(CutMode::Partial));
}

void LayoutTest::emptyDocumentAndZeroWidth() {
    const RasterizedReceipt empty = render({}, 576);
    // Six rows are the top and bottom margins of three each, which other tests here add to their
    // heights. A row of 576 pixels packs into 72 bytes.
    QCOMPARE(empty.height, 6u);
    QCOMPARE(empty.width, 576u);
    QCOMPARE(empty.packed.size(), std::size_t(72 * 6));
    QVERIFY(all_white(empty));
    QVERIFY(!empty.cut);

    const auto text =
        blocks_from(R"([{"Text": {"text": "کباب کوبیده با برنج", "font_size": 20, "align": "Right", "bold": false}}])");
    const RasterizedReceipt none = render(text, 0);
    QCOMPARE(none.width, 0u);
    // The height is kept although there are no columns, so both the canvas and the packed data are
    // empty while height is not 0.
    QVERIFY(none.canvas.pixels.empty());
    QVERIFY(none.packed.empty());
    QCOMPARE(none.height, render(text, 100).height); // laid out in the minimum width of 100
}

// Each row pairs a value outside the range with the bound it should act as: scale 0.5 to 2.5,
// spacing -6 to 50. The other setting stays neutral, so a difference points to one clamp.
void LayoutTest::scaleAndSpacingAreClamped_data() {
    QTest::addColumn<float>("scale");
    QTest::addColumn<float>("sameAs");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("sameSpacing");
    QTest::newRow("scale above") << 3.0f << 2.5f << 0 << 0;
    QTest::newRow("scale below") << 0.2f << 0.5f << 0 << 0;
    QTest::newRow("spacing below") << 1.0f << 1.0f << -20 << -6;
    QTest::newRow("spacing above") << 1.0f << 1.0f << 80 << 50;
}

void LayoutTest::scaleAndSpacingAreClamped() {
    QFETCH(float, scale);
    QFETCH(float, sameAs);
    QFETCH(int, spacing);
    QFETCH(int, sameSpacing);
    // Text, rule and key-value pair together, so that the clamped values reach blocks that take
    // their height in different ways.
    const auto blocks = blocks_from(R"([{"Text": {"text": "سلام", "font_size": 20, "align": "Left", "bold": false}},
                                        {"Divider": {"style": "Solid"}},
                                        {"KeyValue": {"key": "جمع", "value": "۱۰", "bold": false}}])");
    const auto a = render(blocks, 384, 0, 0, scale, spacing);
    const auto b = render(blocks, 384, 0, 0, sameAs, sameSpacing);
    QCOMPARE(a.height, b.height);
    QVERIFY(a.canvas.pixels == b.canvas.pixels);
    // Leaving both settings out must mean a scale of 1 and a spacing of 0, down to the last pixel.
    const auto absent = render(blocks, 384);
    const auto defaults = render(blocks, 384, 0, 0, 1.0f, 0);
    QVERIFY(absent.canvas.pixels == defaults.canvas.pixels);
}

// Heights include the margins, 3 + 3 = 6, so a result of 6 means the block took no room. That is
// the expected outcome for a cut, a feed of 0, a barcode whose letters cannot be encoded and a
// picture that is absent or unreadable.
void LayoutTest::verticalRhythm_data() {
    QTest::addColumn<QString>("blocks");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("height");
    QTest::newRow("divider") << R"([{"Divider": {"style": "Solid"}}])" << 0 << 10;
    // Tighter spacing takes 2 rows from the 4 a solid divider uses, not 6: the spacing does not
    // come straight off the height.
    QTest::newRow("divider, tightest spacing") << R"([{"Divider": {"style": "Solid"}}])" << -6 << 8;
    QTest::newRow("double divider") << R"([{"Divider": {"style": "Double"}}])" << 0 << 14;
    QTest::newRow("feed 0") << R"([{"Feed": {"dots": 0}}])" << 0 << 6;
    QTest::newRow("feed 10") << R"([{"Feed": {"dots": 10}}])" << 0 << 16;
    QTest::newRow("cut") << R"([{"Cut": {"mode": "Full"}}])" << 0 << 6;
    QTest::newRow("barcode with persian letter")
        << R"([{"Barcode": {"content": "سفارش", "height_dots": 60, "show_text": true, "align": "Center"}}])" << 0 << 6;
    // Ten pixels cannot hold 21 modules, yet the block takes 50 rows. The requested size gives way
    // to a code with whole pixels per module.
    QTest::newRow("qr of 21 modules, size 10")
        << R"([{"QrCode": {"content": "x", "size_px": 10, "align": "Left"}}])" << 0 << 56;
    QTest::newRow("image without picture") << R"([{"Image": {"align": "Left"}}])" << 0 << 6;
    QTest::newRow("bad base64") << R"([{"Image": {"base64_png": "iVBORw0KGgo", "align": "Left"}}])" << 0 << 6;
    QTest::newRow("empty box") << R"([{"FramedBox": {"border_style": "Solid", "padding_dots": 0, "blocks": []}}])" << 0
                               << 15;
}

void LayoutTest::verticalRhythm() {
    QFETCH(QString, blocks);
    QFETCH(int, spacing);
    QFETCH(int, height);
    const auto r = render(blocks_from(blocks.toUtf8().constData()), 200, 0, 0, {}, spacing);
    QCOMPARE(int(r.height), height);
}

void LayoutTest::dividerDrawsTwoRowsBelowTheCursor() {
    // Insets of 7 and 11 in a width of 100 leave columns 7 to 88. The line is on row 5, two below
    // the top margin of 3. Columns 6 and 89 are the first ones outside it.
    const auto r = render(blocks_from(R"([{"Divider": {"style": "Solid"}}])"), 100, 7, 11);
    QCOMPARE(full_rows(r.canvas, 7, 88), std::vector<std::uint32_t>{5});
    QCOMPARE(int(r.canvas.at(6, 5)), 255);
    QCOMPARE(int(r.canvas.at(89, 5)), 255);
}

void LayoutTest::lastCutWins() {
    const auto r =
        render(blocks_from(R"([{"Cut": {"mode": "Full"}}, {"Feed": {"dots": 4}}, {"Cut": {"mode": "Partial"}}])"));
    QCOMPARE(r.cut, std::optional<CutMode>(CutMode::Partial));
    // A cut inside a box counts like one outside. The box comes after the outer cut, so its mode
    // is the one that remains.
    const auto boxed = render(blocks_from(R"([{"Cut": {"mode": "Partial"}},
        {"FramedBox": {"border_style": "Solid", "padding_dots": 2, "blocks": [{"Cut": {"mode": "Full"}}]}}])"));
    QCOMPARE(boxed.cut, std::optional<CutMode>(CutMode::Full));
    QVERIFY(!render(blocks_from(R"([{"Feed": {"dots": 4}}])")).cut);
}

void LayoutTest::framedBoxNeverNarrowerThan40() {
    // Padding 30 in a width of 100: the inner grid spans 40 pixels from x = 32.
    const auto r = render(blocks_from(R"([{"FramedBox": {"border_style": "Dashed", "padding_dots": 30, "blocks": [
        {"GridTable": {"columns": [{"title": "a", "width_pct": 1.0, "align": "Left"}], "rows": [], "has_cell_borders": false}}]}}])"),
                          100);
    // Top margin 3, padding 30 and 4 more rows bring the cursor to the grid inside the box.
    const std::uint32_t grid_top = 3 + 30 + 4;
    QVERIFY(column_inked(r.canvas, 32, grid_top, grid_top + 10));
    QVERIFY(column_inked(r.canvas, 72, grid_top, grid_top + 10));
    // The width left by the padding is 100 - 2 * 32 = 36, which would put the right border at
    // column 68. The minimum of 40 puts it at 72 instead.
    QVERIFY(!column_inked(r.canvas, 68, grid_top, grid_top + 10));
    // The frame: solid although dashed, right edge pulled onto the last column.
    QVERIFY(row_inked(r.canvas, 5, 0, 99));
    QVERIFY(column_inked(r.canvas, 0, 5, r.height - 10));
    QVERIFY(column_inked(r.canvas, 99, 5, r.height - 10));
}

void LayoutTest::barcodeAndQrScanBack() {
    const auto r = render(blocks_from(R"([
        {"Barcode": {"content": "ORDER-127", "height_dots": 80, "show_text": true, "align": "Center"}},
        {"QrCode": {"content": "https://qiro.example/o/127?t=سلام", "size_px": 200, "align": "Right"}}])"));
    // Sorted because the order in which the scanner reports the codes has no meaning here.
    auto codes = scan_codes(r.canvas);
    std::sort(codes.begin(), codes.end());
    QCOMPARE(codes, (std::vector<std::string>{"CODE-128:ORDER-127", "QR-Code:https://qiro.example/o/127?t=سلام"}));
    // 154 modules of 3 pixels, centred: (576 - 462) / 2 = 57; bars start at the cursor.
    QCOMPARE(int(r.canvas.at(57 + 30 - 1, 3)), 255); // quiet zone
    // The quiet zone is 10 modules of 3 pixels, so the first bar is at 57 + 30 = 87. ORDER-127
    // takes 11 symbols of 11 modules with start and check symbol, 13 for the stop and 20 of quiet
    // zone: 154. Four pixels each would need 616, more than the paper.
    QCOMPARE(int(r.canvas.at(57 + 30, 3)), 0);       // first bar of the start symbol
    // Row 2 is still margin; the bars begin on row 3.
    QCOMPARE(int(r.canvas.at(57 + 30, 2)), 255);
}

void LayoutTest::barcodeWiderThanTheBoxStartsAtItsLeftEdge() {
    // 18 characters: 253 modules in a width of 100 -> one pixel each, from x0.
    const auto r = render(
        blocks_from(
            R"([{"Barcode": {"content": "ABCDEFGHIJKLMNOPQR", "height_dots": 20, "show_text": false, "align": "Right"}}])"),
        100);
    // Right alignment would give a start of 100 - 253, far left of the paper. Starting at 0 keeps
    // the quiet zone on columns 0 to 9 and the first bar on column 10, while the far end is cut
    // off.
    QCOMPARE(int(r.canvas.at(9, 10)), 255);
    QCOMPARE(int(r.canvas.at(10, 10)), 0);
    // Margin, 20 rows of bars, 2 rows below them and the other margin. With show_text off there is
    // no line of text.
    QCOMPARE(r.height, 3u + 20 + 2 + 3);
}

void LayoutTest::imagesFromStoreOrBase64() {
    const QByteArray logo = transparent_logo();
    const std::string b64 = logo.toBase64().toStdString();

    // Without a store the asset id is not consulted; base64 is used instead.
    QCOMPARE(render({image_block("logo", std::nullopt)}).height, 6u);
    const auto inline_logo = render({image_block("logo", b64)});
    // The logo keeps its 20 rows, and 10 more follow it.
    QCOMPARE(inline_logo.height, 3u + 20 + 10 + 3);

    QTemporaryDir tmp;
    auto store = std::make_shared<AssetStore>(tmp.path());
    store->save_image("logo", logo);
    // Built by hand because the store is handed over in the render context and not in the block.
    RasterRequest request;
    request.blocks = {image_block("logo", std::nullopt)};
    request.printable_width_px = 576;
    const auto stored = rasterize_receipt(context(store), request);
    // Both sources must take the same road from PNG to dots.
    QVERIFY(stored.canvas.pixels == inline_logo.canvas.pixels);

    // Only the visible square prints, not the transparent background.
    QCOMPARE(ink_in(stored.canvas, 0, 0, 576, stored.height), std::size_t(100));
    // The square's rows 5 to 14 move down by the top margin of 3, to 8 to 17. Its columns stay at
    // 15 to 24 with left alignment and no inset.
    QCOMPARE(ink_in(stored.canvas, 15, 8, 25, 18), std::size_t(100));
}

void LayoutTest::imageScaledIntoTheBox() {
    QImage wide(800, 100, QImage::Format_Grayscale8);
    wide.fill(0);
    ReceiptBlock::Image block;
    block.base64_png = png_of(wide).toBase64().toStdString();
    block.align = Alignment::Center;
    const auto r = render({block}, 600, 12, 12); // W = 576
    // 800 x 100 shrunk to a width of 576 gives 72 rows, then 10 rows of space, plus the margins.
    QCOMPARE(r.height, 3u + 72 + 10 + 3);
    // An exact count: solid black has to come through scaling and dithering without one white dot,
    // and with no ink outside the picture.
    QCOMPARE(ink_in(r.canvas, 0, 0, 600, r.height), std::size_t(576 * 72));
    QCOMPARE(int(r.canvas.at(11, 3)), 255);
    QCOMPARE(int(r.canvas.at(12, 3)), 0);
}

void LayoutTest::keyValueForms() {
    // Spaces and tabs count as nothing. With both sides blank the block takes no room, not even an
    // empty line.
    const auto blank = render(blocks_from(R"([{"KeyValue": {"key": " ", "value": "\t", "bold": false}}])"), 400);
    QCOMPARE(blank.height, 6u);

    // A key alone (the value is blank) is right-aligned.
    const auto key_only =
        render(blocks_from(R"([{"KeyValue": {"key": "جمع کل", "value": "   ", "bold": false}}])"), 400);
    QVERIFY(ink_in(key_only.canvas, 300, 0, 400, key_only.height) > 0);
    // The left part must be bare: a blank value may not leave any mark or push the key off the
    // right edge.
    QCOMPARE(ink_in(key_only.canvas, 0, 0, 250, key_only.height), std::size_t(0));

    const auto one_line = render(blocks_from(R"([{"KeyValue": {"key": "جمع", "value": "۱۰۰", "bold": false}}])"), 400);
    const auto two_lines = render(
        blocks_from(
            R"([{"KeyValue": {"key": "توضیحات سفارش مشتری", "value": "لطفا بدون پیاز و با سس اضافه و نوشابه خنک", "bold": false}}])"),
        400);
    // Key and value together do not fit a width of 400 on one line, so the block has to grow by
    // more than 20 rows.
    QVERIFY(two_lines.height > one_line.height + 20);
    // One line: the key ends at the right edge, the value starts at the left.
    QVERIFY(ink_in(one_line.canvas, 0, 0, 40, one_line.height) > 0);
    // The other end of the same line: the key's last letters stand within 40 pixels of the right
    // edge.
    QVERIFY(ink_in(one_line.canvas, 360, 0, 400, one_line.height) > 0);
}

void LayoutTest::twoColumnGeometry() {
    // W = 501 with the divider: xd = x0 + 251, drawn from the top of the block.
    const auto r = render(blocks_from(R"([{"TwoColumnKeyValue": {"right_key": "میز", "right_value": "۷",
        "left_key": "پرداخت", "left_value": "کارت", "bold": false, "vertical_divider": true}}])"),
                          501);
    QVERIFY(column_inked(r.canvas, 251, 3, r.height - 6));
    QVERIFY(!column_inked(r.canvas, 250, 3, r.height - 6));

    // Stacked: a line under each key, broken at the gap (L = 247, g = 8).
    const auto s = render(blocks_from(R"([{"TwoColumnKeyValue": {"right_key": "میز", "right_value": "۷",
        "left_key": "", "left_value": "کارت", "bold": true, "stacked": true}}])"),
                          501);
    // Searches the left half alone, since the rule under the keys does not run across the whole
    // width. One of the keys is empty, and both halves of the rule must be there all the same.
    const auto rows = full_rows(s.canvas, 0, 247);
    QVERIFY(rows.size() >= 2); // under the keys and the closing line
    const std::uint32_t key_rule = rows.front();
    QVERIFY(row_inked(s.canvas, key_rule, 254, 500));
    // Column 250 lies in the gap and stays white on the rule under the keys, whereas the closing
    // line checked next runs unbroken from 0 to 500.
    QCOMPARE(int(s.canvas.at(250, key_rule)), 255);
    QVERIFY(row_inked(s.canvas, rows.back(), 0, 500));
}

void LayoutTest::compactHeaderGeometry() {
    const char *with = R"([{"CompactHeader": {"order_label": "سفارش", "order_number": "۱۲", "venue_name": "کافه",
        "date": "۱۴۰۳/۰۱/۰۱", "time": "۱۲:۰۰"}}])";
    // The parts fill the width as 155 + 8 + 250 + 8 + 155 = 576. The middle of the first gap is
    // 155 + 4 = 159, that of the second 155 + 8 + 250 + 4 = 417.
    const auto r = render(blocks_from(with), 576);
    // K = 155, M = 250: dividers in the middle of the gaps, at 159 and 417.
    QVERIFY(column_inked(r.canvas, 159, 3, r.height - 9));
    QVERIFY(column_inked(r.canvas, 417, 3, r.height - 9));
    const auto closing = full_rows(r.canvas, 0, 575);
    // One line closes the header, and the first divider must reach down to it without a break.
    QCOMPARE(closing.size(), std::size_t(1));
    QVERIFY(column_inked(r.canvas, 159, 3, closing.front()));

    const auto without = render(blocks_from(R"([{"CompactHeader": {"order_label": "سفارش", "order_number": "۱۲",
        "venue_name": "کافه", "date": "۱۴۰۳/۰۱/۰۱", "time": "۱۲:۰۰", "show_vertical_dividers": false,
        "branch_name": "   "}}])"),
                                576);
    QCOMPARE(full_rows(without.canvas, 0, 575).size(), std::size_t(1));
    // The range takes in 159 and 417 with room on both sides, so a divider that was merely moved
    // would be found as well.
    for (std::uint32_t x = 140; x < 440; ++x)
        QVERIFY(!column_inked(without.canvas, x, 3, without.height - 9));
    QCOMPARE(without.height, r.height); // a blank branch takes no line
}

void LayoutTest::longReferenceWrapsInItsCell() {
    // A whole id on a 58 mm roll: smaller, then on more lines, but all of it
    // inside the number's cell (right of the first divider).
    const auto header = [](const char *number) {
        // Only the order number varies between calls, so a difference in height comes from the
        // number's cell.
        return render(blocks_from((std::string(R"([{"CompactHeader": {"order_label": "سفارش", "order_number": ")") +
                                   number + R"(", "venue_name": "کافه", "date": "۱", "time": "۲"}}])")
                                      .c_str()),
                      384);
    };
    const auto short_one = header("۱۲");
    const auto long_one = header("3F2A9C1B77E44D1A9A550C8E2B1F6D10");
    // The id may not be cut to fit: the extra height shows that it went on to further lines.
    QVERIFY(long_one.height > short_one.height);
    // K = 103: the cell runs from 384 - 103; nothing of the id crosses the divider at 384 - 103 - 4.
    const std::uint32_t divider = 384 - 103 - 4;
    QVERIFY(column_inked(long_one.canvas, divider, 3, long_one.height - 9));
    // The two columns just right of the divider belong to the gap. Ink in them would mean that the
    // id had run out of its cell.
    QCOMPARE(ink_in(long_one.canvas, divider + 1, 3, divider + 3, long_one.height - 9), std::size_t(0));
}

void LayoutTest::gridColumnsAndSeparators() {
    // W = 500 from x0 = 0: columns 35, 185, 60, 110, 110, the first at the right.
    const auto r = render(blocks_from(R"([{"GridTable": {"columns": [
        {"title": "#", "width_pct": 0.07, "align": "Center"}, {"title": "کالا", "width_pct": 0.37, "align": "Right"},
        {"title": "تعداد", "width_pct": 0.12, "align": "Center"}, {"title": "فی", "width_pct": 0.22, "align": "Left"},
        {"title": "جمع", "width_pct": 0.22, "align": "Left"}],
        "rows": [["۱", "کباب", "۲", "۱۰", "۲۰"], ["", "+ سالاد", "", "", ""], ["  + نان", "", "", "", ""], ["۲", "دوغ"]],
        "has_cell_borders": true}}])"),
                          502, 0, 2);
    // Steps back over the bottom margin and the space after the table to its last row.
    const std::uint32_t bottom = r.height - 3 - 4 - 1;
    // Counted from the right, as the first column stands there: 500 - 35 = 465, - 185 = 280, - 60
    // = 220, - 110 = 110, - 110 = 0.
    for (std::uint32_t x : {0u, 110u, 220u, 280u, 465u, 500u})
        QVERIFY2(column_inked(r.canvas, x, 3, bottom), qPrintable(QString::number(x)));
    // 35 and 390 would be column edges if the first column stood at the left: 0, 35, 220, 280,
    // 390, 500. Being bare, they prove the direction, which 220 and 280 could not, as those occur
    // in both orders.
    QVERIFY(!column_inked(r.canvas, 35, 3, bottom));
    QVERIFY(!column_inked(r.canvas, 390, 3, bottom));
    // Top, under the titles, above the fourth row (rows 2 and 3 continue row 1), bottom.
    QCOMPARE(full_rows(r.canvas, 0, 500).size(), std::size_t(4));

    // The last row has no cells at all, and the grid must still be laid out, with three full-width
    // lines in total.
    const auto no_borders =
        render(blocks_from(R"([{"GridTable": {"columns": [{"title": "a", "width_pct": 0.5, "align": "Left"},
        {"title": "b", "width_pct": 0.5, "align": "Left"}], "rows": [["1", "2"], ["3", "4"], []], "has_cell_borders": false}}])"),
               300);
    QCOMPARE(full_rows(no_borders.canvas, 0, 299).size(), std::size_t(3));
}

void LayoutTest::itemsTable() {
    const auto plain = render(
        blocks_from(
            R"([{"ItemsTable": {"font_size": 12, "items": [{"name": "کباب", "quantity": "۲", "total_price": "۱۰۰"}]}}])"),
        500);
    const auto noted = render(
        blocks_from(
            R"([{"ItemsTable": {"font_size": 12, "items": [{"name": "کباب", "quantity": "۲", "total_price": "۱۰۰", "note": ""}]}}])"),
        500);
    // An empty note still takes its line, at no less than 14 pixels: ceil(14 * 1.3) + 2.
    QCOMPARE(noted.height, plain.height + 19 + 2);
    // Name right-aligned in 275 pixels from 225, total left-aligned from 12.
    QCOMPARE(ink_in(plain.canvas, 0, 0, 12, plain.height), std::size_t(0));
    // The total starts at 12, so columns 0 to 11 hold nothing and its digits show up shortly
    // after. The name ends at 225 + 275 = 500.
    QVERIFY(ink_in(plain.canvas, 12, 0, 60, plain.height) > 0);
    QVERIFY(ink_in(plain.canvas, 440, 0, 500, plain.height) > 0);

    const auto headed = render(
        blocks_from(
            R"([{"ItemsTable": {"headers": {"name": "کالا", "quantity": "تعداد", "total_price": "مبلغ"}, "items": []}}])"),
        500);
    // A header prints even when there are no items below it.
    QCOMPARE(full_rows(headed.canvas, 0, 499).size(), std::size_t(1)); // the header rule
    // With neither headers nor items the block takes no room.
    QCOMPARE(render(blocks_from(R"([{"ItemsTable": {"items": []}}])"), 500).height, 6u);
}

void LayoutTest::everySamplePayloadCompilesAndRenders_data() {
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"kitchen_ticket", "bar_ticket", "customer_receipt", "classic_boxed_receipt",
                             "takeaway_grid_receipt", "modern_barcode_receipt", "test_print", "delivery_note"})
        QTest::newRow(kind) << QString(kind);
}

void LayoutTest::everySamplePayloadCompilesAndRenders() {
    QFETCH(QString, kind);
    const std::string k = kind.toStdString();
    ReceiptDocument doc = compile_receipt(k, sample_payload_for_kind(k), 576, 0, 0);
    // An unknown or half-supported kind could otherwise pass as a blank slip; the checks on height
    // and ink below serve the same end.
    QVERIFY(!doc.blocks.empty());
    const RasterizedReceipt r = rasterize_receipt(context(), doc);
    QCOMPARE(r.width, 576u);
    QVERIFY(r.height > 100);
    QVERIFY(ink_in(r.canvas, 0, 0, r.width, r.height) > 1000);
    // The sample documents must each end up with a cut mode, whether it was asked for or added on
    // the way.
    QVERIFY(r.cut.has_value());
    const QByteArray png = encode_png(r);
    QVERIFY(png.startsWith("\x89PNG"));
    save_for_inspection(r.canvas, "sample_" + kind);
    if (kind == "modern_barcode_receipt") {
        bool barcode = false;
        // rfind with position 0 looks at the start of the string alone, so this is a prefix test.
        // The code's content is left open.
        for (const auto &code : scan_codes(r.canvas))
            barcode = barcode || code.rfind("CODE-128:", 0) == 0;
        QVERIFY(barcode);
    }
}

void LayoutTest::hostileDocumentsAreRefused() {
    // Built in code, past what the JSON reader would let through.
    ReceiptBlock::Feed feed{kMaxReceiptHeightDots};
    QVERIFY_THROWS_EXCEPTION(ReceiptLimitError, render({feed}));

    ReceiptBlock nested = ReceiptBlock::Feed{1};
    // Runs from 0 to the limit inclusive, which makes one box more than the allowed depth.
    for (int depth = 0; depth <= kMaxFramedBoxDepth; ++depth)
        nested = ReceiptBlock::FramedBox{DividerStyle::Solid, 0, {nested}};
    QVERIFY_THROWS_EXCEPTION(ReceiptLimitError, render({nested}));

    // No blocks at all, so nothing but the width can be the reason for the refusal.
    QVERIFY_THROWS_EXCEPTION(ReceiptLimitError, render({}, kMaxPrintableWidthPx + 1));

    // The text is a single short word. What breaks the limit is the billion in the last field.
    ReceiptBlock::Text tall{"سلام", 20.0f, Alignment::Left, false, 1.0e9f};
    QVERIFY_THROWS_EXCEPTION(ReceiptLimitError, render({tall}));

    // No single value here is out of range: the height comes from the number of lines that 20000
    // words take at size 72 in a width of 200.
    std::string words;
    for (int i = 0; i < 20000; ++i)
        words += "کباب ";
    ReceiptBlock::Text endless{words, 72.0f, Alignment::Left, false, std::nullopt};
    QVERIFY_THROWS_EXCEPTION(ReceiptLimitError, render({endless}, 200));

    // One pixel wide, hence never shrunk to fit the paper, so its height reaches the layout in
    // full.
    QImage thin(1, static_cast<int>(kMaxReceiptHeightDots) + 10, QImage::Format_Grayscale8);
    thin.fill(0);
    ReceiptBlock::Image image;
    image.base64_png = png_of(thin).toBase64().toStdString();
    QVERIFY_THROWS_EXCEPTION(ReceiptLimitError, render({image}));

    // The same through a job payload: refused with a clear error, not drawn.
    const Json payload = Json::parse(R"({"blocks": [{"Feed": {"dots": 4000000000}}]})");
    // 4000000000 still fits an unsigned 32-bit number, so it is the limit that refuses it and not
    // an overflow in reading. The error already comes from compiling, before anything is laid out.
    QVERIFY_THROWS_EXCEPTION(ReceiptLimitError, compile_receipt("dynamic_blocks", payload, 576, 0, 0));
}

// Item names and notes come from anyone: letters that no installed font
// covers, emoji, unassigned code points and broken UTF-8 go through every
// block that draws text. Each is drawn (a box where no face has the letter),
// never refused and never fatal.
void LayoutTest::lettersWithoutAFontRenderEverywhere_data() {
    // Kept as bytes, not QString, because a QString could not carry the broken UTF-8 of the last
    // rows unchanged.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("syriac") << QByteArray("\u072F");
    QTest::newRow("syriac word in persian") << QByteArray("کباب \u0710\u0718\u072F ویژه");
    QTest::newRow("thaana") << QByteArray("\u0780\u07A6");
    QTest::newRow("devanagari") << QByteArray("\u0915\u093F");
    QTest::newRow("emoji") << QByteArray("\U0001F600\U0001F355");
    QTest::newRow("unassigned") << QByteArray("\u0378\U00050000");
    QTest::newRow("noncharacters") << QByteArray("\uFFFF\uFDD0");
    // The literal is split in two because a hex escape takes in as many hex digits as follow:
    // written in one piece, \x80b would be read as a single escape.
    QTest::newRow("lone surrogates") << QByteArray("a\xED\xA0\x80"
                                                   "b\xED\xBF\xBF");
    // Three kinds of damage: a byte that UTF-8 never uses, a lead byte followed by a bracket, and
    // a three-byte letter that stops after two.
    QTest::newRow("broken utf-8") << QByteArray("\xFF\xC3(\xE2\x82");
}

void LayoutTest::lettersWithoutAFontRenderEverywhere() {
    QFETCH(QByteArray, text);
    const std::string t = text.toStdString();

    const RasterizedReceipt alone = render({ReceiptBlock::Text{t, 24.0f, Alignment::Right, true, std::nullopt}});
    QVERIFY(alone.height > 20);
    // Demands ink and not merely height, since a line left blank would also be tall enough.
    QVERIFY(ink_in(alone.canvas, 0, 0, alone.width, alone.height) > 20);

    ReceiptBlock::ItemsTable items;
    items.headers = TableHeaders{t, t, t};
    // Name, note and the other free texts get the odd letters; the quantity stays a plain 1.
    items.items = {ReceiptItemRow{t, "1", std::nullopt, t, t}};
    ReceiptBlock::GridTable grid;
    grid.columns = {GridColumn{t, 0.5f, Alignment::Left}, GridColumn{t, 0.5f, Alignment::Center}};
    grid.rows = {{t, t}};
    grid.has_cell_borders = true;
    // The barcode is in the list although it may not be able to hold such letters: it must then
    // leave the rest of the receipt printing.
    const std::vector<ReceiptBlock> every = {
        ReceiptBlock::Text{t, 18.0f, Alignment::Left, false, std::nullopt},
        ReceiptBlock::Text{t, 18.0f, Alignment::Center, false, 30.0f},
        ReceiptBlock::KeyValue{t, t, true, std::nullopt},
        ReceiptBlock::TwoColumnKeyValue{t, t, t, t, false, std::nullopt, false, true},
        ReceiptBlock::TwoColumnKeyValue{t, t, t, t, true, std::nullopt, true, std::nullopt},
        ReceiptBlock::CompactHeader{t, t, t, t, t, t, true},
        items,
        grid,
        ReceiptBlock::FramedBox{DividerStyle::Double, 4, {ReceiptBlock::Text{t, 20.0f, Alignment::Left, true, {}}}},
        ReceiptBlock::Barcode{t, 40, true, Alignment::Center},
        ReceiptBlock::QrCode{t, 120, Alignment::Center},
    };
    const RasterizedReceipt r = render(every, 384, 8, 8);
    QVERIFY(r.height > 10 * alone.height);
    QVERIFY(encode_png(r).startsWith("\x89PNG"));
    // The data tag goes into the name, so one row's picture does not overwrite another's.
    save_for_inspection(r.canvas, QStringLiteral("no_font_") + QString::fromLatin1(QTest::currentDataTag()));

    // The same through a job payload and the compiler.
    const Json payload{{"blocks", blocks_to_json(every)}};
    const ReceiptDocument doc = compile_receipt("dynamic_blocks", payload, 384, 8, 8);
    QCOMPARE(doc.blocks.size(), every.size() + 1); // and the closing cut
    // The added cut takes no rows, so the detour through JSON must give the same height as drawing
    // the blocks directly.
    QCOMPARE(rasterize_receipt(context(), doc).height, r.height);
}

void LayoutTest::ticketLengthIsBounded() {
    // A large but real order (120 lines, some with notes and extras) prints.
    Json order = sample_payload_for_kind("classic_boxed_receipt");
    Json items = Json::array();
    // Notes go on each third line and extras on each fifth, which makes 40 notes and 24 extras;
    // both add to the length.
    for (int i = 0; i < 120; ++i) {
        Json item = {{"name", "چلوکباب سلطانی با برنج ایرانی"}, {"quantity", 1 + i % 4}, {"unit_price", 350000}};
        if (i % 3 == 0) item["note"] = "بدون پیاز، نان جدا";
        if (i % 5 == 0) item["modifiers"] = Json::array({Json{{"name", "پنیر اضافه"}, {"price", 15000}}});
        items.push_back(std::move(item));
    }
    order["items"] = std::move(items);
    const RasterizedReceipt large =
        rasterize_receipt(context(), compile_receipt("classic_boxed_receipt", order, 576, 0, 0));
    // Half the limit, so that a big order has ample room and the limit is not merely grazed.
    QVERIFY2(large.height < kMaxReceiptHeightDots / 2, QByteArray::number(large.height).constData());

    // One item name of 100,000 characters would be metres of paper.
    for (const char *kind : {"kitchen_ticket", "classic_boxed_receipt"}) {
        // Two kinds with different layouts, so the bound is shown not to hang on one of them.
        Json runaway = sample_payload_for_kind(kind);
        std::string name;
        for (int i = 0; i < 20000; ++i)
            name += "کباب ";
        runaway["items"] = Json::array({Json{{"name", name}, {"quantity", 1}, {"unit_price", 1000}}});
        try {
            // Both steps are inside the try block, as either compiling or rendering may be the one
            // that refuses.
            rasterize_receipt(context(), compile_receipt(kind, runaway, 576, 0, 0));
            QFAIL("a runaway ticket was rendered");
        } catch (const ReceiptLimitError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains("the longest ticket printed"), e.what());
            // 16000 dots over 2.0 m is 8 dots per millimetre. The text is checked because it has
            // to tell the reader how much paper is allowed, not just that the job failed.
            QVERIFY2(QString::fromUtf8(e.what()).contains("2.0 m (16000 dots)"), e.what());
        }
    }
}

void LayoutTest::sharedFontSystemRendersAlikeOnManyThreads() {
    const auto blocks = blocks_in_file("golden/persian_receipt.json");
    const auto expected = render(blocks, 384);
    // Sized before the threads start, so the vector never reallocates and each thread writes to
    // its own element without a lock.
    std::vector<std::vector<std::uint8_t>> results(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { results[i] = render(blocks, 384).canvas.pixels; });
    // All threads must have finished before the results are read. The checks run afterwards on the
    // main thread, not inside the threads.
    for (auto &t : threads)
        t.join();
    for (const auto &r : results)
        QVERIFY(r == expected.canvas.pixels);
}

// A receipt is drawn and packed band by band; every kind of block, cut by
// many band edges, must come out as drawn on the whole canvas at once.
void LayoutTest::bandsDrawWhatTheWholeCanvasDraws() {
    const std::string t = "چلوکباب سلطانی ۱۲۵٬۰۰۰";
    ReceiptBlock::ItemsTable items;
    items.headers = TableHeaders{"کالا", "تعداد", "مبلغ"};
    for (int i = 0; i < 6; ++i)
        items.items.push_back(ReceiptItemRow{t, "۲", std::nullopt, t, std::string("بدون پیاز")});
    ReceiptBlock::GridTable grid;
    grid.columns = {GridColumn{"نام", 0.6f, Alignment::Right}, GridColumn{"مبلغ", 0.4f, Alignment::Left}};
    for (int i = 0; i < 8; ++i)
        grid.rows.push_back({t, "۴۵۰٬۰۰۰"});
    grid.has_cell_borders = true;
    std::vector<ReceiptBlock> blocks;
    // Three rounds put the same blocks at different heights, so that band edges cut them in
    // different places.
    for (int round = 0; round < 3; ++round) {
        const std::vector<ReceiptBlock> part = {
            ReceiptBlock::CompactHeader{"شماره سفارش", "۱۲۷", "کافه", "شعبه ونک", "۱۴۰۳/۰۲/۱۱", "۱۴:۳۵", true},
            ReceiptBlock::Text{t, 26.0f, Alignment::Center, true, std::nullopt},
            ReceiptBlock::Divider{DividerStyle::Dashed},
            items,
            ReceiptBlock::Divider{DividerStyle::Dotted},
            grid,
            ReceiptBlock::Divider{DividerStyle::Double},
            ReceiptBlock::KeyValue{"جمع کل", "۲٬۷۰۰٬۰۰۰ تومان", true, std::nullopt},
            ReceiptBlock::TwoColumnKeyValue{"پرداخت", "نقد", "میز", "۷", true, std::nullopt, true, std::nullopt},
            ReceiptBlock::TwoColumnKeyValue{"پرداخت", "نقد", "میز", "۷", false, std::nullopt, false, true},
            ReceiptBlock::FramedBox{DividerStyle::Double,
                                    6,
                                    {ReceiptBlock::Text{t, 20.0f, Alignment::Left, true, {}},
                                     ReceiptBlock::FramedBox{DividerStyle::Solid, 2, {ReceiptBlock::Divider{}}}}},
            ReceiptBlock::Barcode{"ORDER-127", 70, true, Alignment::Center},
            ReceiptBlock::QrCode{"https://example.com/r/127", 150, Alignment::Center},
            image_block(std::nullopt, transparent_logo().toBase64().toStdString()),
        };
        blocks.insert(blocks.end(), part.begin(), part.end());
    }
    const RenderContext fonts = context();
    // Lays the blocks out from row 3 in the 560 pixels left by two insets of 8, and adds the
    // bottom margin of 3 to where the cursor ends. A new budget for each call keeps the first
    // layout from using up what the second may spend.
    const auto operations = [&](DrawOpList &ops) {
        RenderBudget budget;
        return render_blocks(fonts, blocks, 8, 8, 560, 3, ops, 1.0f, 0, budget).first + 3;
    };
    DrawOpList at_once_ops;
    const std::uint32_t height = operations(at_once_ops);
    // kDrawBandBytes / 576 is the number of rows in a band, one byte per pixel. Without more than
    // 20 bands the test would hardly touch an edge.
    QVERIFY(height > 20 * (kDrawBandBytes / 576));
    ReceiptCanvas at_once(576, height);
    // The reference: one pass over the whole canvas, with no bands involved.
    apply_draw_ops(at_once, at_once_ops);

    DrawOpList banded_ops;
    // The list is recorded afresh for the banded run, and the equal height shows that both runs
    // start from the same layout.
    QCOMPARE(operations(banded_ops), height);
    // Nothing is to be assumed about the pixels here. Drawing the bands has to supply the white
    // paper as well as the ink, or the comparison of the full canvases fails.
    ReceiptCanvas banded = ReceiptCanvas::unpainted(576, height);
    const std::vector<std::uint8_t> packed = draw_and_pack(banded, banded_ops);
    QVERIFY(banded.pixels == at_once.pixels);
    // Packing happens while the bands are drawn, so it must give the same bytes as packing the
    // finished canvas in one go.
    QVERIFY(packed == pack_canvas(at_once));
    // Afterwards the canvas must again span all its rows; a range left at the last band would
    // limit later drawing to it.
    QCOMPARE(banded.band_top, 0u);
    QCOMPARE(banded.band_end, height);
    // Two blank canvases would be equal too, so the reference must hold real ink.
    QVERIFY(ink_in(at_once, 0, 0, 576, height) > 10000);
}

// Unlike the guiless variant, this creates a GUI application. The test defined further down still
// runs, since the class with its slots is declared in the header.
QTEST_MAIN(LayoutTest)

namespace {

// A 41-line order of the kind a busy venue prints: the menu's names, each
// line with a word no order had before, and new amounts.
Json order_with_new_words(int serial) {
    static const char *syllables[] = {"با", "مه", "نو", "رس", "گل", "تا", "زی", "پر", "سو", "لا"};
    // Spells a number in syllables, one per decimal digit, the lowest first: 41 gives the syllable
    // at index 1, then the one at index 4. Zero would give an empty word.
    const auto word = [](int k) {
        std::string w;
        for (; k > 0; k /= 10)
            w += syllables[k % 10];
        return w;
    };
    const char *names[] = {"چلوکباب سلطانی", "زرشک پلو با مرغ", "سالاد فصل", "نوشابه", "دوغ محلی"};
    Json payload = sample_payload_for_kind("classic_boxed_receipt");
    Json items = Json::array();
    for (int i = 0; i < 40; ++i) {
        // Serials are 41 apart while i stays below 40, so item words never repeat between orders:
        // serial 1 uses 41 to 80, serial 2 uses 82 to 121. The same serial always yields the same
        // order.
        Json item = {{"name", word(serial * 41 + i) + " " + names[i % 5]},
                     {"quantity", 1 + i % 3},
                     {"unit_price", 35000 + 5000 * i + 1000 * serial}};
        if (i % 7 == 0) item["modifiers"] = Json::array({Json{{"name", "پنیر اضافه"}, {"price", 15000}}});
        items.push_back(std::move(item));
    }
    payload["items"] = std::move(items);
    payload["customer_name"] = word(serial * 41 + 99);
    payload["order_number"] = std::to_string(1000 + serial);
    return payload;
}

} // namespace

// The caches a long-running agent fills (shaped texts, words, glyphs, widths)
// must never change a printed dot: orders whose words come once, twice and
// again, and every sample kind, printed by a warm font system and by a new
// one each time.
void LayoutTest::warmFontSystemPrintsWhatAColdOneDoes() {
    std::vector<std::pair<std::string, Json>> documents;
    // Serials come back at varying distances, so a text is met anew, straight from the cache or
    // after other orders have passed through it.
    for (int serial : {1, 2, 1, 3, 2, 1, 4})
        documents.emplace_back("classic_boxed_receipt", order_with_new_words(serial));
    for (const char *kind : {"classic_boxed_receipt", "kitchen_ticket", "modern_barcode_receipt",
                             "takeaway_grid_receipt", "classic_boxed_receipt"})
        documents.emplace_back(kind, sample_payload_for_kind(kind));
    // One context serves the whole list and carries its caches from each document to the next.
    const RenderContext warm = context();
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const auto &[kind, payload] = documents[i];
        const ReceiptDocument doc = compile_receipt(kind, payload, 576, 0, 0);
        RenderContext cold;
        // Made anew for each document, so the expected print cannot owe anything to earlier ones.
        cold.fonts = std::make_shared<FontContext>();
        const RasterizedReceipt expected = rasterize_receipt(cold, doc);
        // The second pass meets the caches just filled by the first, so both filling and reusing
        // them are compared with the cold print.
        for (int pass = 0; pass < 2; ++pass) {
            const RasterizedReceipt r = rasterize_receipt(warm, doc);
            QCOMPARE(r.height, expected.height);
            // The packed dots are compared first, with the document and pass named on failure. The
            // grey pixels follow, as they can differ without changing a dot.
            QVERIFY2(r.packed == expected.packed, qPrintable(QString("document %1, pass %2").arg(i).arg(pass)));
            QVERIFY(r.canvas.pixels == expected.canvas.pixels);
        }
    }
}
