// The block model's JSON reader and writer, its size limits, and the small
// pure helpers: text functions, Code 128, order status.

#include "receipts/code128.h"
#include "receipts/order_status.h"
#include "receipts/receipt_block.h"
#include "receipts/receipt_text.h"

#include <QtTest>
#include <limits>

using namespace qiro::agent::receipts;

namespace {

Json J(const char *text) { return Json::parse(text); }
QString Q(const std::string &s) { return QString::fromStdString(s); }

enum class Outcome { Reads, Refused, OverLimit };

Outcome read_outcome(const Json &value) {
    try {
        ReceiptBlock::from_json(value);
        return Outcome::Reads;
    } catch (const BlockDecodeError &) {
        return Outcome::Refused;
    } catch (const ReceiptLimitError &) {
        return Outcome::OverLimit;
    }
}

std::string nested_boxes(int depth) {
    std::string inner = R"({"Feed":{"dots":1}})";
    for (int i = 0; i < depth; ++i)
        inner = R"({"FramedBox":{"border_style":"Solid","padding_dots":2,"blocks":[)" + inner + "]}}";
    return inner;
}

} // namespace

Q_DECLARE_METATYPE(Outcome)

class ReceiptBlockTest : public QObject {
    Q_OBJECT

private slots:
    void readsBlocks_data();
    void readsBlocks();
    void readValues();
    void writesEveryMemberAndRoundTrips();
    void lenientList();
    void strictList();
    void documentLimits();

    void shortTimeAndDates_data();
    void shortTimeAndDates();
    void money_data();
    void money();
    void modifiers();
    void currency_data();
    void currency();
    void sanitizeAssetId_data();
    void sanitizeAssetId();
    void code128();
    void orderStatus_data();
    void orderStatus();
};

void ReceiptBlockTest::readsBlocks_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<Outcome>("outcome");
    auto row = [](const char *name, const char *json, Outcome o) { QTest::newRow(name) << QString(json) << o; };
    const auto R = Outcome::Reads, F = Outcome::Refused, L = Outcome::OverLimit;

    row("feed", R"({"Feed":{"dots":20}})", R);
    row("feed 0", R"({"Feed":{"dots":0}})", R);
    row("feed extra member", R"({"Feed":{"dots":10,"comment":"x"}})", R);
    row("feed fraction", R"({"Feed":{"dots":20.5}})", F);
    row("feed 12.0", R"({"Feed":{"dots":12.0}})", F);
    row("feed 1e3", R"({"Feed":{"dots":1e3}})", F);
    row("feed negative", R"({"Feed":{"dots":-1}})", F);
    row("feed above u32", R"({"Feed":{"dots":4294967296}})", F);
    row("feed text", R"({"Feed":{"dots":"10"}})", F);
    row("feed empty", R"({"Feed":{}})", F);
    row("feed null", R"({"Feed":{"dots":null}})", F);
    row("text", R"({"Text":{"text":"x","font_size":12,"align":"Center","bold":false}})", R);
    row("text fraction size", R"({"Text":{"text":"x","font_size":12.5,"align":"Center","bold":false}})", R);
    row("text size as text", R"({"Text":{"text":"x","font_size":"12","align":"Center","bold":false}})", F);
    row("text lower-case align", R"({"Text":{"text":"x","font_size":12,"align":"center","bold":false}})", F);
    row("text align object", R"({"Text":{"text":"x","font_size":12,"align":{"Right":null},"bold":false}})", R);
    row("text align object value", R"({"Text":{"text":"x","font_size":12,"align":{"Right":1},"bold":false}})", F);
    row("text without bold", R"({"Text":{"text":"x","font_size":12,"align":"Center"}})", F);
    row("text bold as 1", R"({"Text":{"text":"x","font_size":12,"align":"Center","bold":1}})", F);
    row("text number text", R"({"Text":{"text":5,"font_size":12,"align":"Center","bold":false}})", F);
    row("two members", R"({"Text":{"text":"x","font_size":12,"align":"Center","bold":false},"Feed":{"dots":1}})", F);
    row("kind alone", R"("Cut")", F);
    row("cut", R"({"Cut":{"mode":"Partial"}})", R);
    row("cut members null", R"({"Cut":null})", F);
    row("lower-case kind", R"({"cut":{"mode":"Partial"}})", F);
    row("empty object", R"({})", F);
    row("array", R"([])", F);
    row("number", R"(5)", F);
    row("kv without size", R"({"KeyValue":{"key":"k","value":"v","bold":true}})", R);
    row("kv null size", R"({"KeyValue":{"key":"k","value":"v","bold":true,"font_size":null}})", R);
    row("image align only", R"({"Image":{"align":"Left"}})", R);
    row("items empty", R"({"ItemsTable":{"items":[]}})", R);
    row("items missing", R"({"ItemsTable":{"font_size":12}})", F);
    row("item quantity number", R"({"ItemsTable":{"items":[{"name":"a","quantity":2,"total_price":"1"}]}})", F);
    row("item 5-array", R"({"ItemsTable":{"items":[["a","2",null,"10",null]]}})", R);
    row("item 4-array", R"({"ItemsTable":{"items":[["a","2",null,"10"]]}})", F);
    row("headers 3-array", R"({"ItemsTable":{"headers":["n","q","t"],"items":[]}})", R);
    row("grid",
        R"({"GridTable":{"columns":[{"title":"a","width_pct":0.5,"align":"Left"}],"rows":[["x","y","z"]],"has_cell_borders":false}})",
        R);
    row("grid number cell", R"({"GridTable":{"columns":[],"rows":[[1,2]],"has_cell_borders":false}})", F);
    row("box nested", nested_boxes(2).c_str(), R);
    row("box with type/content inside",
        R"({"FramedBox":{"border_style":"Solid","padding_dots":2,"blocks":[{"type":"Feed","content":{"dots":1}}]}})",
        F);
    row("divider object", R"({"Divider":{"style":{"Double":null}}})", R);
    row("qr", R"({"QrCode":{"content":"x","size_px":200,"align":"Center"}})", R);
    row("barcode", R"({"Barcode":{"content":"x","height_dots":50,"show_text":true,"align":"Center"}})", R);
    // Sizes a payload could use to exhaust memory are bounded.
    row("feed too long", R"({"Feed":{"dots":2401}})", L);
    row("barcode too tall", R"({"Barcode":{"content":"x","height_dots":100000,"show_text":true,"align":"Center"}})", L);
    row("qr too big", R"({"QrCode":{"content":"x","size_px":4294967295,"align":"Center"}})", L);
    row("image too wide", R"({"Image":{"align":"Left","width_px":100000}})", L);
    row("image too tall", R"({"Image":{"align":"Left","height_px":100000}})", L);
    row("padding too big", R"({"FramedBox":{"border_style":"Solid","padding_dots":100000,"blocks":[]}})", L);
    row("line height huge", R"({"Text":{"text":"x","font_size":12,"align":"Center","bold":false,"line_height":1e6}})",
        L);
    // Beyond a 32-bit float's range is no number a block can hold.
    row("text size beyond float", R"({"Text":{"text":"x","font_size":1e39,"align":"Center","bold":false}})", F);
    row("text size below float", R"({"Text":{"text":"x","font_size":-1e39,"align":"Center","bold":false}})", F);
    row("text size largest float", R"({"Text":{"text":"x","font_size":3.4028235e38,"align":"Center","bold":false}})",
        R);
    row("line height beyond float",
        R"({"Text":{"text":"x","font_size":12,"align":"Center","bold":false,"line_height":1e39}})", F);
    row("kv size beyond float", R"({"KeyValue":{"key":"k","value":"v","bold":true,"font_size":1e300}})", F);
    row("two columns size beyond float",
        R"({"TwoColumnKeyValue":{"right_key":"a","right_value":"b","left_key":"c","left_value":"d","bold":false,"font_size":1e39}})",
        F);
    row("items size beyond float", R"({"ItemsTable":{"items":[],"font_size":1e39}})", F);
    row("grid size beyond float", R"({"GridTable":{"columns":[],"rows":[],"font_size":1e39,"has_cell_borders":false}})",
        F);
    row("grid width beyond float",
        R"({"GridTable":{"columns":[{"title":"a","width_pct":1e39,"align":"Left"}],"rows":[],"has_cell_borders":false}})",
        F);
    row("grid width beyond float in array",
        R"({"GridTable":{"columns":[["a",-1e39,"Left"]],"rows":[],"has_cell_borders":false}})", F);
    row("boxes too deep", nested_boxes(kMaxFramedBoxDepth + 1).c_str(), L);
    row("boxes at the limit", nested_boxes(kMaxFramedBoxDepth).c_str(), R);
}

void ReceiptBlockTest::readsBlocks() {
    QFETCH(QString, json);
    QFETCH(Outcome, outcome);
    QCOMPARE(read_outcome(Json::parse(json.toStdString())), outcome);
}

void ReceiptBlockTest::readValues() {
    const auto text = ReceiptBlock::from_json(
        J(R"({"Text":{"text":" a ","font_size":14,"align":"Right","bold":true,"line_height":null}})"));
    const auto *t = text.get_if<ReceiptBlock::Text>();
    QVERIFY(t);
    QCOMPARE(t->text, std::string(" a "));
    QCOMPARE(t->font_size, 14.0f);
    QCOMPARE(t->align, Alignment::Right);
    QVERIFY(t->bold);
    QVERIFY(!t->line_height);

    const auto items =
        ReceiptBlock::from_json(J(R"({"ItemsTable":{"items":[["a","2",null,"10","n"]],"font_size":null}})"));
    const auto *it = items.get_if<ReceiptBlock::ItemsTable>();
    QVERIFY(it && it->items.size() == 1);
    QCOMPARE(it->items[0].name, std::string("a"));
    QVERIFY(!it->items[0].unit_price);
    QCOMPARE(it->items[0].note, std::optional<std::string>("n"));
    QVERIFY(!it->font_size && !it->headers);

    // Refusals name what was wrong.
    try {
        ReceiptBlock::from_json(J(R"({"Text":{"text":"x","font_size":12,"align":"Center"}})"));
        QFAIL("read");
    } catch (const BlockDecodeError &e) {
        QVERIFY2(std::string(e.what()).find("bold") != std::string::npos, e.what());
    }
    try {
        ReceiptBlock::from_json(J(R"({"KeyValue":{"key":"k","value":"v","bold":true,"font_size":1e39}})"));
        QFAIL("read");
    } catch (const BlockDecodeError &e) {
        QVERIFY2(std::string(e.what()).find("font_size") != std::string::npos, e.what());
        QVERIFY2(std::string(e.what()).find("1e+39") != std::string::npos, e.what());
    }
    try {
        ReceiptBlock::from_json(J(R"({"Feed":{"dots":99999}})"));
        QFAIL("read");
    } catch (const ReceiptLimitError &e) {
        QVERIFY2(std::string(e.what()).find("dots") != std::string::npos, e.what());
        QVERIFY2(std::string(e.what()).find("2400") != std::string::npos, e.what());
    }
}

void ReceiptBlockTest::writesEveryMemberAndRoundTrips() {
    ReceiptBlock::KeyValue kv{"k", "v", false, std::nullopt};
    QCOMPARE(ReceiptBlock(kv).to_json().dump(),
             std::string(R"({"KeyValue":{"bold":false,"font_size":null,"key":"k","value":"v"}})"));
    QCOMPARE(ReceiptBlock::from_json(ReceiptBlock(kv).to_json()), ReceiptBlock(kv));

    ReceiptBlock::GridTable grid;
    grid.columns = {GridColumn{"a", 0.37f, Alignment::Right}};
    grid.rows = {{"x"}};
    grid.has_cell_borders = true;
    // 32-bit floats are written in the shortest form that reads back.
    QVERIFY(ReceiptBlock(grid).to_json().dump().find(R"("width_pct":0.37)") != std::string::npos);

    ReceiptBlock::FramedBox box;
    box.border_style = DividerStyle::Dotted;
    box.padding_dots = 3;
    box.blocks = {ReceiptBlock::Feed{4}, ReceiptBlock::Cut{CutMode::Full}};
    std::vector<ReceiptBlock> all = {
        ReceiptBlock::Text{"t", 12.5f, Alignment::Center, true, 20.0f},
        ReceiptBlock::Divider{DividerStyle::Double},
        kv,
        ReceiptBlock::TwoColumnKeyValue{"rk", "rv", "lk", "lv", true, 13.0f, true, std::nullopt},
        ReceiptBlock::CompactHeader{"l", "1", "v", "b", "d", "t", false},
        ReceiptBlock::ItemsTable{
            TableHeaders{"n", "q", "t"}, {ReceiptItemRow{"a", "1", "2", "3", std::nullopt}}, 18.0f},
        grid,
        box,
        ReceiptBlock::Barcode{"AB", 50, true, Alignment::Left},
        ReceiptBlock::Image{"id", std::nullopt, 100u, std::nullopt, Alignment::Right},
        ReceiptBlock::QrCode{"q", 120, Alignment::Center},
        ReceiptBlock::Feed{7},
        ReceiptBlock::Cut{CutMode::Partial},
    };
    QCOMPARE(all.size(), receipt_block_kind_names().size());
    const Json written = blocks_to_json(all);
    for (std::size_t i = 0; i < all.size(); ++i)
        QCOMPARE(written[i].begin().key(), std::string(receipt_block_kind_names()[i]));
    QCOMPARE(read_block_list(written), all);

    // The extreme finite floats come back as they were written.
    constexpr float largest = std::numeric_limits<float>::max();
    const std::vector<ReceiptBlock> extremes = {
        ReceiptBlock::KeyValue{"k", "v", false, largest},
        ReceiptBlock::KeyValue{"k", "v", false, -largest},
        ReceiptBlock::KeyValue{"k", "v", false, std::numeric_limits<float>::denorm_min()},
        ReceiptBlock::GridTable{{GridColumn{"a", -largest, Alignment::Left}}, {}, largest, false},
    };
    QCOMPARE(read_block_list(Json::parse(blocks_to_json(extremes).dump())), extremes);
}

void ReceiptBlockTest::lenientList() {
    std::vector<ReceiptBlock> out;
    QCOMPARE(read_block_list_lenient(J(R"(["x", {"type":"Feed","content":{"dots":8}}, {"Divider":{"style":"Dashed"}},
        {"type":5,"content":{}}, {"type":"Feed"}, {"Text":{},"Feed":{}}])"),
                                     out),
             std::size_t(2));
    QCOMPARE(out.size(), std::size_t(2));
    QCOMPARE(out[0], ReceiptBlock(ReceiptBlock::Feed{8}));
    QCOMPARE(out[1], ReceiptBlock(ReceiptBlock::Divider{DividerStyle::Dashed}));
    // A size beyond the limits is an error, not a silently dropped block.
    QVERIFY_THROWS_EXCEPTION(ReceiptLimitError,
                             read_block_list_lenient(J(R"([{"type":"Feed","content":{"dots":999999}}])"), out));
    Json many = Json::array();
    for (std::size_t i = 0; i <= kMaxBlocksPerDocument; ++i)
        many.push_back(J(R"({"Feed":{"dots":1}})"));
    QVERIFY_THROWS_EXCEPTION(ReceiptLimitError, read_block_list_lenient(many, out));
}

void ReceiptBlockTest::strictList() {
    QCOMPARE(read_block_list(J("[]")).size(), std::size_t(0));
    QVERIFY_THROWS_EXCEPTION(BlockDecodeError, read_block_list(J(R"([{"Feed":{"dots":1}}, 5])")));
    QVERIFY_THROWS_EXCEPTION(BlockDecodeError, read_block_list(J(R"({"Feed":{"dots":1}})")));
    // A value nested far deeper than any block is refused without recursing into it.
    std::string deep(200000, '[');
    deep += std::string(200000, ']');
    QVERIFY_THROWS_EXCEPTION(BlockDecodeError, read_block_list(Json::array({Json::parse(deep)})));
}

void ReceiptBlockTest::documentLimits() {
    ReceiptDocument doc;
    doc.printable_width_px = 576;
    check_document_limits(doc);
    doc.printable_width_px = kMaxPrintableWidthPx + 1;
    QVERIFY_THROWS_EXCEPTION(ReceiptLimitError, check_document_limits(doc));
    doc.printable_width_px = 576;
    doc.margin_left_px = kMaxMarginPx + 1;
    QVERIFY_THROWS_EXCEPTION(ReceiptLimitError, check_document_limits(doc));
    doc.margin_left_px = 0;
    ReceiptBlock::GridTable grid;
    grid.rows.resize(kMaxTableRows + 1);
    doc.blocks.push_back(grid);
    QVERIFY_THROWS_EXCEPTION(ReceiptLimitError, check_document_limits(doc));
}

void ReceiptBlockTest::shortTimeAndDates_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("shortTime");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::newRow("seconds") << " 14:35:09 "
                             << "14:35"
                             << ""
                             << "14:35";
    QTest::newRow("spaced colon") << "9 : 5"
                                  << "9:5"
                                  << "9"
                                  << ":5";
    QTest::newRow("no colon") << " word "
                              << "word"
                              << "word"
                              << "";
    QTest::newRow("lone colon") << ":"
                                << ":"
                                << ""
                                << ":";
    QTest::newRow("spaces") << "   "
                            << ""
                            << ""
                            << "";
    QTest::newRow("jalali pair") << "1403/02/11 - 14:35"
                                 << "1403/02/11 - 14:35"
                                 << "1403/02/11"
                                 << "14:35";
    QTest::newRow("iso") << "2024-05-01T14:35:09.123Z"
                         << "2024-05-01T14:35"
                         << "2024-05-01"
                         << "14:35";
    QTest::newRow("space") << "2024-05-01 14:35:00"
                           << "2024-05-01 14:35"
                           << "2024-05-01"
                           << "14:35";
    QTest::newRow("persian spaces") << "\u00A0۱۴:۳۵\u2003"
                                    << "۱۴:۳۵"
                                    << ""
                                    << "۱۴:۳۵";
}

void ReceiptBlockTest::shortTimeAndDates() {
    QFETCH(QString, input);
    QFETCH(QString, shortTime);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QCOMPARE(Q(short_time(input.toStdString())), shortTime);
    const auto [d, t] = split_date_time(input.toStdString());
    QCOMPARE(Q(d), date);
    QCOMPARE(Q(t), time);
}

void ReceiptBlockTest::money_data() {
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("expected");
    QTest::newRow("million") << qint64(1250000) << "تومان"
                             << "۱٬۲۵۰٬۰۰۰ تومان";
    QTest::newRow("zero") << qint64(0) << ""
                          << "۰";
    QTest::newRow("999") << qint64(999) << ""
                         << "۹۹۹";
    QTest::newRow("1000") << qint64(1000) << ""
                          << "۱٬۰۰۰";
    QTest::newRow("-123") << qint64(-123) << ""
                          << "-۱۲۳";
    QTest::newRow("-1234") << qint64(-1234) << ""
                           << "-۱٬۲۳۴";
    QTest::newRow("-999999") << qint64(-999999) << "ریال"
                             << "-۹۹۹٬۹۹۹ ریال";
    QTest::newRow("min") << std::numeric_limits<qint64>::min() << ""
                         << "-۹٬۲۲۳٬۳۷۲٬۰۳۶٬۸۵۴٬۷۷۵٬۸۰۸";
}

void ReceiptBlockTest::money() {
    QFETCH(qint64, amount);
    QFETCH(QString, label);
    QFETCH(QString, expected);
    QCOMPARE(Q(format_money(amount, label.toStdString())), expected);
    QCOMPARE(format_int(std::numeric_limits<std::int64_t>::min()), std::string("-9223372036854775808"));
    QCOMPARE(Q(to_persian_digits("a1٢9")), QString("a۱٢۹"));
}

void ReceiptBlockTest::modifiers() {
    const auto mods = collect_item_modifiers(J(R"j({"modifiers":[
        {"name":" +پنیر (×2) ","qty":"3","price":15000},
        {"raw_name":5,"name":"skipped"},
        {"name":"   "},
        {"name":"سس (x1)","quantity":0,"price":"-500"},
        {"modifier_name":"++","quantity":-4,"qty":7,"price":"x"},
        {"group_name":"a","quantity":"abc","qty":5,"price_adjustment":2.9},
        {"name":"big","quantity":18446744073709551615,"price":2}
    ]})j"));
    QCOMPARE(mods.size(), std::size_t(5));
    QCOMPARE(mods[0], (ItemModifier{"پنیر", 3, 15000, 45000}));
    QCOMPARE(mods[1], (ItemModifier{"سس", 1, -500, -500}));
    QCOMPARE(mods[2], (ItemModifier{"", 1, 0, 0}));
    QCOMPARE(mods[3], (ItemModifier{"a", 1, 2, 2}));
    QCOMPARE(mods[4].quantity, std::numeric_limits<std::int64_t>::max());
    QCOMPARE(mods[4].total, std::numeric_limits<std::int64_t>::max());
    QVERIFY(collect_item_modifiers(J(R"({"modifiers":{}})")).empty());
    QVERIFY(collect_item_modifiers(J("[1]")).empty());
}

void ReceiptBlockTest::currency_data() {
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("label");
    QTest::newRow("label rial wins") << R"({"currency_label":"به ریال","currency":"IRT"})"
                                     << "ریال";
    QTest::newRow("label toman") << R"({"currency_label":"هزار تومان"})"
                                 << "تومان";
    QTest::newRow("IRT") << R"({"currency_label":"?","currency":"IRT"})"
                         << "تومان";
    QTest::newRow("toman") << R"({"currency":"toman"})"
                           << "تومان";
    QTest::newRow("Toman") << R"({"currency":"Toman"})"
                           << "ریال";
    QTest::newRow("none") << R"([])"
                          << "ریال";
}

void ReceiptBlockTest::currency() {
    QFETCH(QString, payload);
    QFETCH(QString, label);
    QCOMPARE(Q(currency_label(Json::parse(payload.toStdString()))), label);
}

void ReceiptBlockTest::sanitizeAssetId_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("stem");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("ascii") << "logo-v2.png"
                           << "logo-v2_png";
    QTest::newRow("path") << "../etc/passwd"
                          << "___etc_passwd";
    QTest::newRow("persian") << "لوگو ۱"
                             << "لوگو_۱";
    QTest::newRow("mark stays") << "بَ_x"
                                << "بَ_x"; // a fatha is Alphabetic
    QTest::newRow("emoji") << "a😀b"
                           << "a_b";
}

void ReceiptBlockTest::sanitizeAssetId() {
    QFETCH(QString, id);
    QFETCH(QString, stem);
    QCOMPARE(Q(sanitize_asset_id(id.toStdString())), stem);
}

void ReceiptBlockTest::code128() {
    QCOMPARE(*code128_symbol_values("1842"), (std::vector<int>{104, 17, 24, 20, 18, 95, 106}));
    QCOMPARE(encode_code128("1842")->size(), std::size_t(99));
    QCOMPARE(*code128_symbol_values("A"), (std::vector<int>{104, 33, 34, 106}));
    const auto a = *encode_code128("A");
    QCOMPARE(a.size(), std::size_t(66));
    std::string bits;
    for (auto m : a)
        bits += char('0' + m);
    // Quiet zone, Start B (211214), "A" (111323), check 34 (131123), stop (2331112), quiet zone.
    QCOMPARE(bits, std::string("0000000000") + "11010010000" + "10100011000" + "10001011000" + "1100011101011" +
                       "0000000000");
    QCOMPARE(encode_code128(" ")->size(), std::size_t(66));
    QCOMPARE((*code128_symbol_values(" "))[1], 0);
    QVERIFY(!encode_code128(""));
    QVERIFY(!encode_code128("a\tb"));
    QVERIFY(!encode_code128("۱۲۳"));
    QVERIFY(!encode_code128("caf\xC3\xA9"));
}

void ReceiptBlockTest::orderStatus_data() {
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("status"); // "<none>" for absent
    QTest::newRow("order_status wins") << R"({"order_status":"APPROVED","status":"pending"})"
                                       << "approved";
    QTest::newRow("first present null") << R"({"order_status":null,"status":"confirmed"})"
                                        << "<none>";
    QTest::newRow("number") << R"({"order_status":3})"
                            << "<none>";
    QTest::newRow("nested") << R"({"order":{"status":"Confirmed"}})"
                            << "confirmed";
    QTest::newRow("nested null first") << R"({"order":{"order_status":null,"status":"confirmed"}})"
                                       << "<none>";
    QTest::newRow("order is text") << R"({"order":"confirmed"})"
                                   << "<none>";
    QTest::newRow("not an object") << R"(["confirmed"])"
                                   << "<none>";
    QTest::newRow("trimmed") << "{\"status\":\"  Pending\\n\"}"
                             << "pending";
    QTest::newRow("unicode space") << "{\"status\":\"\u00A0Confirmed \"}"
                                   << "confirmed";
    QTest::newRow("blank") << R"({"status":"   "})"
                           << "";
    QTest::newRow("unicode case") << R"({"status":"ÉTAT"})"
                                  << "état";
}

void ReceiptBlockTest::orderStatus() {
    QFETCH(QString, payload);
    QFETCH(QString, status);
    const auto got = extract_order_status(Json::parse(payload.toStdString()));
    QCOMPARE(got ? Q(*got) : QString("<none>"), status);
}

QTEST_APPLESS_MAIN(ReceiptBlockTest)
#include "test_receipt_block.moc"
