// The receipt compiler: its sources of blocks, the built-in layouts and
// their payload rules, the samples and presets, template escaping, and the
// refusal of oversize payloads. Every sample is also rendered.

#include "receipts/font_system.h"
#include "receipts/layout_builtin.h"
#include "receipts/preset_samples.h"
#include "receipts/receipt_compiler.h"
#include "receipts/receipt_rasterizer.h"
#include "receipts/sample_payloads.h"

#include <QGuiApplication>
#include <QtTest>

using namespace qiro::agent::receipts;

namespace {

Json J(const std::string &text) { return Json::parse(text); }
QString Q(const std::string &s) { return QString::fromStdString(s); }

const char *kKinds[] = {
    "kitchen_ticket",         "bar_ticket", "customer_receipt", "classic_boxed_receipt", "takeaway_grid_receipt",
    "modern_barcode_receipt", "test_print", "dynamic_blocks",   "some_other_kind"};

std::vector<ReceiptBlock> layout(const QString &which, const Json &payload) {
    std::vector<ReceiptBlock> out;
    if (which == "kitchen")
        layout_kitchen_ticket(out, payload);
    else if (which == "classic")
        layout_classic_receipt(out, payload);
    else if (which == "takeaway")
        layout_takeaway_grid_receipt(out, payload);
    else
        layout_modern_barcode_receipt(out, payload);
    return out;
}

template <class F>
void walk(const std::vector<ReceiptBlock> &blocks, F &&f) {
    for (const auto &b : blocks) {
        f(b);
        if (const auto *box = b.get_if<ReceiptBlock::FramedBox>()) walk(box->blocks, f);
    }
}

// Reads one value out of a layout's blocks for the table of payload rules.
QString probe(const std::vector<ReceiptBlock> &blocks, const QString &what) {
    const QString none = "<none>";
    if (what.startsWith("header.")) {
        QString out = none;
        walk(blocks, [&](const ReceiptBlock &b) {
            const auto *h = b.get_if<ReceiptBlock::CompactHeader>();
            if (!h || out != none) return;
            if (what == "header.order") out = Q(h->order_number);
            if (what == "header.venue") out = Q(h->venue_name);
            if (what == "header.date") out = Q(h->date);
            if (what == "header.time") out = Q(h->time);
            if (what == "header.branch") out = h->branch_name ? Q(*h->branch_name) : "<absent>";
        });
        return out;
    }
    if (what.startsWith("pair")) {
        // pairN.side: the N-th TwoColumnKeyValue of the first (header) box.
        const int n = what.mid(4, 1).toInt();
        const auto *box = blocks.empty() ? nullptr : blocks[0].get_if<ReceiptBlock::FramedBox>();
        if (!box) return none;
        int seen = 0;
        for (const auto &b : box->blocks) {
            const auto *p = b.get_if<ReceiptBlock::TwoColumnKeyValue>();
            if (!p || ++seen != n) continue;
            if (what.endsWith(".right")) return Q(p->right_key + "=" + p->right_value);
            return Q(p->left_key + "=" + p->left_value);
        }
        return none;
    }
    if (what == "rows") {
        QStringList rows;
        walk(blocks, [&](const ReceiptBlock &b) {
            if (const auto *g = b.get_if<ReceiptBlock::GridTable>())
                for (const auto &r : g->rows) {
                    QStringList cells;
                    for (const auto &c : r)
                        cells << Q(c);
                    rows << cells.join(",");
                }
        });
        return rows.join("|");
    }
    if (what.startsWith("kv:")) {
        QString out = none;
        walk(blocks, [&](const ReceiptBlock &b) {
            if (const auto *kv = b.get_if<ReceiptBlock::KeyValue>(); kv && out == none && Q(kv->key) == what.mid(3))
                out = Q(kv->value);
        });
        return out;
    }
    if (what.startsWith("text:")) {
        QString out = none;
        walk(blocks, [&](const ReceiptBlock &b) {
            if (const auto *t = b.get_if<ReceiptBlock::Text>(); t && out == none && Q(t->text).startsWith(what.mid(5)))
                out = Q(t->text);
        });
        return out;
    }
    if (what == "barcode") {
        QString out = none;
        walk(blocks, [&](const ReceiptBlock &b) {
            if (const auto *bc = b.get_if<ReceiptBlock::Barcode>()) out = Q(bc->content);
        });
        return out;
    }
    if (what == "footer") return Q(blocks.back().get_if<ReceiptBlock::Text>()->text);
    if (what == "customer") {
        // The dashed box's lines, flattened.
        for (const auto &b : blocks) {
            const auto *box = b.get_if<ReceiptBlock::FramedBox>();
            if (!box || box->border_style != DividerStyle::Dashed) continue;
            QStringList lines;
            for (const auto &c : box->blocks) {
                if (const auto *kv = c.get_if<ReceiptBlock::KeyValue>()) lines << Q(kv->key + kv->value);
                if (const auto *t = c.get_if<ReceiptBlock::Text>()) lines << Q(t->text);
                if (const auto *p = c.get_if<ReceiptBlock::TwoColumnKeyValue>())
                    lines << Q(p->right_key + p->right_value + "/" + p->left_key + p->left_value);
            }
            return lines.join("|");
        }
        return none;
    }
    if (what == "kinds") {
        QStringList kinds;
        for (const auto &b : blocks)
            kinds << Q(std::string(b.kind_name()));
        return kinds.join(",");
    }
    return "bad probe";
}

std::string nested_array(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

} // namespace

class ReceiptCompilerTest : public QObject {
    Q_OBJECT

private slots:
    void payloadRules_data();
    void payloadRules();
    void blockSources_data();
    void blockSources();
    void genericLayout();
    void templates();
    void templateValuesAreEscaped();
    void oversizeAndMalformedPayloads();
    void samplesAndPresets();
    void everySampleCompilesAndRenders();
};

void ReceiptCompilerTest::payloadRules_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("expected");
    auto row = [](const char *name, const char *l, const char *payload, const char *what, const char *expected) {
        QTest::newRow(name) << QString(l) << QString(payload) << QString(what) << QString(expected);
    };
    // Kitchen ticket.
    row("k no venue: title in header", "kitchen", R"({})", "header.venue", "سفارش آشپزخانه");
    row("k no venue: no title line", "kitchen", R"({"title":"T"})", "text:T", "<none>");
    row("k blank venue", "kitchen", R"({"venue_name":"  ","store_name":"S"})", "header.venue", "سفارش آشپزخانه");
    row("k venue", "kitchen", R"({"store_name":"S","title":"T"})", "header.venue", "S");
    row("k venue: title line", "kitchen", R"({"store_name":"S","title":"T"})", "text:T", "T");
    row("k no table", "kitchen", R"({})", "pair1.right", "محل سرو:=سالن");
    row("k table dash", "kitchen", R"({"table":"-"})", "pair1.right", "محل سرو:=سالن");
    row("k table blank", "kitchen", R"({"table":"  "})", "pair1.right", "محل سرو:=سالن");
    row("k table", "kitchen", R"({"table":"T12"})", "pair1.right", "محل سرو:=T۱۲");
    row("k delivery", "kitchen", R"({"fulfillment_type":"delivery"})", "pair1.left", "نوع تحویل:=ارسال با پیک");
    row("k order source", "kitchen", R"({"order_source":"web app"})", "pair1.left", "نوع تحویل:=web app");
    row("k label null stops", "kitchen",
        R"({"fulfillment_label":null,"fulfillment_type":"delivery","order_source":"app"})", "pair1.left",
        "نوع تحویل:=app");
    row("k default service", "kitchen", R"({})", "pair1.left", "نوع تحویل:=سالن (حضوری)");
    row("k empty items grid", "kitchen", R"({"items":[]})", "rows", "");
    row("k empty items count", "kitchen", R"({"items":[]})", "kv:جمع کل اقلام سفارش:", "۰ عدد");
    row("k rows with modifiers", "kitchen",
        R"({"items":[{"name":"a","quantity":2},{"name":"b","qty":3,"modifiers":[{"name":"x"},{"name":"y","qty":2}]}]})",
        "rows", "۱,a,۲|۲,b\n  + x\n  + y ×۲,۳");
    row("k count", "kitchen",
        R"({"items":[{"name":"a","quantity":2},{"name":"b","qty":3,"modifiers":[{"name":"x"},{"name":"y","qty":2}]}]})",
        "kv:جمع کل اقلام سفارش:", "۵ عدد");
    row("k quantity text", "kitchen", R"({"items":[{"name":"a","quantity":"3"}]})", "rows", "۱,a,۳");
    row("k quantity bad text", "kitchen", R"({"items":[{"name":"a","quantity":"3x"}]})", "rows", "۱,a,۱");
    row("k negative quantity", "kitchen", R"({"items":[{"name":"a","quantity":-2},{"quantity":3}]})",
        "kv:جمع کل اقلام سفارش:", "۱ عدد");
    row("k item note", "kitchen", R"({"items":[{"name":"a","note":" spicy "},5]})", "rows", "۱,a\n  • spicy,۱|۲,-,۱");
    row("k blank item note", "kitchen", R"({"items":[{"name":"a","item_note":"  ","note":"x"}]})", "rows", "۱,a,۱");
    row("k brand default", "kitchen", R"({"footer_brand":"منو دیجیتال قیرو"})", "footer",
        "qiro.app | منو دیجیتال قیرو");
    row("k brand own", "kitchen", R"({"footer_brand":"Cafe X"})", "footer", "Cafe X");
    row("k time with date", "kitchen", R"({"time":"2024-05-01 20:08:33"})", "header.date", "۲۰۲۴-۰۵-۰۱");
    row("k time with date: time", "kitchen", R"({"time":"2024-05-01 20:08:33"})", "header.time", "۲۰:۰۸");
    row("k time alone", "kitchen", R"({"time":"20:08:33"})", "header.date", "زمان ثبت");
    row("k time alone: time", "kitchen", R"({"time":"20:08:33"})", "header.time", "۲۰:۰۸");
    row("k no time", "kitchen", R"({})", "header.time", "");
    row("k order 0 -> tracking", "kitchen", R"({"order_number":0,"tracking_code":"ABCDEFGH1234"})", "header.order",
        "ABCDEFGH");
    row("k order text 0 -> default", "kitchen", R"({"order_number":"0"})", "header.order", "-");
    row("k order fraction", "kitchen", R"({"order_number":12.5,"order_id":7})", "header.order", "-");
    row("k empty tracking", "kitchen", R"({"tracking_code":""})", "header.order", "");
    row("k negative order", "kitchen", R"({"order":-5})", "header.order", "-۵");
    row("k huge order", "kitchen", R"({"order_id":18446744073709551615})", "header.order", "۱۸۴۴۶۷۴۴۰۷۳۷۰۹۵۵۱۶۱۵");
    row("k tracking cut in a character", "kitchen", R"({"client_order_id":"abcdefgسلام"})", "header.order", "abcdefg");
    row("k branch", "kitchen", R"({"branch":"مرکزی"})", "header.branch", "شعبه مرکزی");
    row("k branch prefixed", "kitchen", R"({"branch_name":"شعبه ۲","branch":"x"})", "header.branch", "شعبه ۲");
    row("k branch not text", "kitchen", R"({"branch_name":3,"branch":"x"})", "header.branch", "<absent>");
    row("k customer box without note", "kitchen",
        R"({"customer":" Ali ","phone":"0912","zone":"Z","address":" A ","note":"N"})", "customer",
        "نام مشتری:Ali/شماره تماس:۰۹۱۲|محدوده تحویل:Z|آدرس تحویل: A");
    row("k note box", "kitchen", R"({"notes":"N1","note":"N2"})", "text:•", "• یادداشت سفارش: N2");
    row("k no customer box", "kitchen", R"({"customer_name":"  "})", "customer", "<none>");
    row("k non-object payload", "kitchen", R"([1,2])", "kinds", "FramedBox,GridTable,FramedBox,Text");

    // Classic boxed receipt.
    row("c blank venue_name", "classic", R"({"venue_name":" ","store_name":"S"})", "header.venue", "S");
    row("c blank store_name stops", "classic", R"({"store_name":" ","restaurant_name":"R"})", "header.venue",
        "رستوران");
    row("c no order number: no invented one", "classic", R"({})", "header.order", "-");
    row("c no date: none invented", "classic", R"({})", "header.date", "");
    row("c no date: no time", "classic", R"({})", "header.time", "");
    row("c date alone ignored", "classic", R"({"date":"x","date_time":"1403/01/02 - 10:20:30"})", "header.date",
        "۱۴۰۳/۰۱/۰۲");
    row("c date_time time", "classic", R"({"date":"x","created_at":"2024-01-02T03:04:05Z"})", "header.time", "۰۳:۰۴");
    row("c date and time", "classic", R"({"date":"1403/1/1","time":"9:5:1"})", "header.time", "۹:۵");
    row("c tracking in header", "classic", R"({"tracking_code":"TRK123456789"})", "pair2.left", "پیگیری:=TRK۱۲۳۴۵۶۷۸۹");
    row("c tracking without service", "classic", R"({"tracking_code":"TRK123456789"})", "pair2.right", "=");
    row("c tracking as order number", "classic", R"({"tracking_code":"TRK123456789"})", "header.order", "TRK۱۲۳۴۵");
    row("c tracking in totals", "classic", R"({"tracking_code":"TRK123456789"})", "kv:کد پیگیری:", "TRK۱۲۳۴۵۶۷۸۹");
    row("c no second pair", "classic", R"({})", "pair2.left", "<none>");
    row("c service type", "classic", R"({"fulfillment_label":"takeaway"})", "pair2.right",
        "نوع سفارش:=بیرون‌بر");
    row("c blank payment status", "classic", R"({"payment_status":"   "})", "kv:وضعیت پرداخت:", "<none>");
    row("c payment status", "classic", R"({"payment_status_label":" paid "})", "kv:وضعیت پرداخت:", " paid ");
    row("c cashier spaces", "classic", R"({"cashier":"  "})", "pair1.left", "صندوق:=  ");
    row("c cashier default", "classic", R"({})", "pair1.left", "صندوق:=صندوقدار");
    row("c table default", "classic", R"({})", "pair1.right", "محل سرو:=سالن");
    row("c item rows", "classic",
        R"({"items":[{"name":"a","quantity":2,"unit_price":1000,"note":"n","modifiers":[{"name":"m","price":500},{"name":"z"}]}]})",
        "rows", "۱,a\n  * n,۲,۱٬۰۰۰,۲٬۰۰۰|,  + m,۱,۵۰۰,۵۰۰|,  + z,۱,,");
    row("c quantity text not read", "classic", R"({"items":[{"name":"a","quantity":"3","qty":2}]})", "rows",
        "۱,a,۲,۰,۰");
    row("c computed payable", "classic",
        R"({"items":[{"quantity":2,"unit_price":1000,"modifiers":[{"name":"m","price":500}]}],"discount":100,"tax":0,"delivery_fee":300})",
        "kv:مبلغ قابل پرداخت:", "۲٬۷۰۰ ریال");
    row("c payable from the printed lines", "classic",
        R"({"subtotal":500000,"discount":50000,"tax":45000,"delivery_fee":20000})",
        "kv:مبلغ قابل پرداخت:", "۵۱۵٬۰۰۰ ریال");
    row("c zero and negative amounts print no line and count nothing", "classic",
        R"({"subtotal":1000,"discount":-50,"tax":0,"shipping_fee":-3})", "kv:مبلغ قابل پرداخت:", "۱٬۰۰۰ ریال");
    row("c given total wins", "classic", R"({"subtotal":1000,"discount":100,"total":950})",
        "kv:مبلغ قابل پرداخت:", "۹۵۰ ریال");
    row("c discount row", "classic", R"({"discount":100,"currency":"IRT"})", "kv:تخفیف:", "۱۰۰ تومان");
    row("c no tax row", "classic", R"({"tax":0})", "kv:مالیات و عوارض:", "<none>");
    row("c shipping fee", "classic", R"({"shipping_fee":300})", "kv:هزینه ارسال:", "۳۰۰ ریال");
    row("c fee first present", "classic", R"({"delivery_fee":"300","shipping_fee":300})", "kv:هزینه ارسال:", "<none>");
    row("c subtotal given", "classic", R"({"subtotal":5000,"total":4000})", "kv:جمع کل اقلام:", "۵٬۰۰۰ ریال");
    row("c total fraction", "classic", R"({"items":[{"unit_price":7}],"total":4000.5})",
        "kv:مبلغ قابل پرداخت:", "۷ ریال");
    row("c negative quantity", "classic", R"({"items":[{"quantity":-2,"unit_price":1000}]})",
        "kv:جمع کل اقلام:", "-۲٬۰۰۰ ریال");
    row("c customer with note", "classic", R"({"customer_name":"A","instructions":"I","notes":"N1","note":"N2"})",
        "customer", "نام مشتری:A|توضیحات:I|یادداشت سفارش: N1");
    row("c verse box on every receipt", "classic", R"({})", "text:کیفیت",
        "کیفیت ما، نشانه سال‌ها تجربه ماست");
    row("c footer", "classic", R"({"footer_brand":"X"})", "footer", "qiro.app | X");

    // Takeaway grid receipt.
    row("t restaurant_name not read", "takeaway", R"({"restaurant_name":"R"})", "header.venue", "بیرون‌بر");
    row("t order number", "takeaway", R"({"order_number":5})", "header.order", "۵");
    row("t ticket null decides", "takeaway", R"({"ticket_number":null,"order_number":5})", "header.order", "-");
    row("t no date", "takeaway", R"({})", "header.date", "");
    row("t header only compact", "takeaway", R"({})", "kinds", "FramedBox,GridTable,FramedBox,Text");
    row("t service pair", "takeaway", R"({"fulfillment_type":"dine_in"})", "pair1.right", "نوع تحویل:=سالن (حضوری)");
    row("t payable", "takeaway", R"({"items":[{"qty":3,"unit_price":10}]})", "kv:مبلغ قابل پرداخت:", "۳۰ ریال");

    // Modern barcode receipt.
    row("m no order code line", "modern", R"({})", "text:شماره سفارش", "<none>");
    row("m no invented barcode", "modern", R"({})", "barcode", "<none>");
    row("m no invented payment", "modern", R"({})", "text:پرداخت", "<none>");
    row("m order code", "modern", R"({"order_code":"57-9"})", "text:شماره سفارش", "شماره سفارش: ۵۷-۹");
    row("m barcode keeps digits", "modern", R"({"order_code":"57-9"})", "barcode", "57-9");
    row("m persian code unchanged", "modern", R"({"order_code":"۵۷"})", "barcode", "۵۷");
    row("m payment status empty text", "modern", R"({"payment_status":""})", "kinds",
        "Text,Text,Divider,GridTable,KeyValue,KeyValue,FramedBox,Text");
    row("m empty date line", "modern", R"({"date_time":""})", "kinds",
        "Text,Text,Divider,GridTable,KeyValue,KeyValue,FramedBox,Text");
    row("m date number", "modern", R"({"date_time":5})", "kinds",
        "Text,Divider,GridTable,KeyValue,KeyValue,FramedBox,Text");
    row("m date digits", "modern", R"({"date_time":"1403/1/2"})", "text:۱۴۰۳", "۱۴۰۳/۱/۲");
    row("m venue default", "modern", R"({"restaurant_name":" "})", "text:فروش", "فروشگاه");
    row("m customer", "modern", R"({"customer":"  ","customer_phone":" 0912 ","zone":"Z"})", "customer",
        "شماره تماس: ۰۹۱۲ |محدوده تحویل:Z");
    row("m quantity column", "modern",
        R"({"items":[{"name":"a","quantity":2,"unit_price":5,"modifiers":[{"name":"m"}]}]})", "rows",
        "a,۵,۲,۱۰|  + m,,۱,");
    row("m tax label", "modern", R"({"tax":9})", "kv:مالیات:", "۹ ریال");
    row("m payable from the printed lines", "modern",
        R"({"items":[{"quantity":2,"unit_price":100}],"discount":50,"tax":9,"delivery_fee":30})",
        "kv:قابل پرداخت:", "۱۸۹ ریال");
    row("m footer", "modern", R"({})", "footer", "منو دیجیتال قیرو");
}

void ReceiptCompilerTest::payloadRules() {
    QFETCH(QString, layout);
    QFETCH(QString, payload);
    QFETCH(QString, what);
    QFETCH(QString, expected);
    const auto blocks = ::layout(layout, J(payload.toStdString()));
    QVERIFY(!blocks.empty());
    QVERIFY(!blocks.back().is<ReceiptBlock::Cut>());
    QCOMPARE(probe(blocks, what), expected);
}

void ReceiptCompilerTest::blockSources_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("blocks"); // the document as JSON
    const QString cut = R"({"Cut":{"mode":"Partial"}})";
    const QString error =
        R"({"Text":{"align":"Center","bold":true,"font_size":18.0,"line_height":null,"text":"خطا در پردازش ساختار بلوک‌های پویا"}})";
    QTest::newRow("empty list wins over kind") << "kitchen_ticket"
                                               << R"({"blocks":[]})"
                                               << "[" + cut + "]";
    QTest::newRow("dynamic array payload") << "dynamic_blocks"
                                           << R"([{"Feed":{"dots":10}}])"
                                           << R"([{"Feed":{"dots":10}},)" + cut + "]";
    QTest::newRow("type/content and junk") << "x"
                                           << R"({"blocks":[{"type":"Divider","content":{"style":"Dotted"}},5]})"
                                           << R"([{"Divider":{"style":"Dotted"}},)" + cut + "]";
    QTest::newRow("nothing reads") << "x"
                                   << R"({"blocks":[5,"x"]})"
                                   << "[" + error + "," + cut + "]";
    QTest::newRow("blocks null") << "kitchen_ticket"
                                 << R"({"blocks":null})"
                                 << "[" + error + "," + cut + "]";
    QTest::newRow("dynamic without blocks") << "dynamic_blocks"
                                            << R"({"a":1})"
                                            << "[" + error + "," + cut + "]";
}

void ReceiptCompilerTest::blockSources() {
    QFETCH(QString, kind);
    QFETCH(QString, payload);
    QFETCH(QString, blocks);
    const auto doc = compile_receipt(kind.toStdString(), J(payload.toStdString()), 576, 8, 8);
    QCOMPARE(Q(blocks_to_json(doc.blocks).dump()), Q(J(blocks.toStdString()).dump()));
    QCOMPARE(doc.printable_width_px, 576u);
    QCOMPARE(doc.margin_left_px, 8u);
    QVERIFY(!doc.font_scale && !doc.line_spacing_px);
}

void ReceiptCompilerTest::genericLayout() {
    const auto doc =
        compile_receipt("Kitchen_Ticket", J(R"({"b":1.5,"a":{"x":true},"c":null,"d":2.0,"e":"t","f":[1]})"), 576, 0, 0);
    QCOMPARE(doc.blocks.size(), std::size_t(9));
    QCOMPARE(doc.blocks[0].get_if<ReceiptBlock::Text>()->text, std::string("نوع سند: Kitchen_Ticket"));
    QVERIFY(doc.blocks[1].is<ReceiptBlock::Divider>());
    QStringList rows;
    for (std::size_t i = 2; i < 8; ++i) {
        const auto *kv = doc.blocks[i].get_if<ReceiptBlock::KeyValue>();
        QCOMPARE(kv->font_size, std::optional<float>(17.0f));
        rows << Q(kv->key + " " + kv->value);
    }
    QCOMPARE(rows.join("|"), QString(R"(a: {"x":true}|b: 1.5|c: null|d: 2.0|e: t|f: [1])"));
    // A payload that is not an object gives the title and the divider only.
    QCOMPARE(compile_receipt("x", J("[1]"), 576, 0, 0).blocks.size(), std::size_t(3));
}

void ReceiptCompilerTest::templates() {
    const Json textTemplate = R"([{"Text":{"text":"{{ title }}","font_size":12,"align":"Center","bold":false}}])";
    auto doc = compile_receipt("kitchen_ticket", J(R"({"title":"x"})"), 576, 0, 0, &textTemplate);
    QCOMPARE(doc.blocks.size(), std::size_t(2));
    QCOMPARE(doc.blocks[0].get_if<ReceiptBlock::Text>()->text, std::string("x"));
    QCOMPARE(doc.blocks[1], ReceiptBlock(ReceiptBlock::Cut{CutMode::Partial}));

    // A block array whose strings hold expressions, with a loop over the items.
    const Json arrayTemplate = J(R"([
        {"Text":{"text":"{{ store_name | default('-') }} #{{ order_number }}","font_size":20,"align":"Center","bold":true}},
        {"type":"Feed","content":{"dots":4}}
    ])");
    doc = compile_receipt("customer_receipt", J(R"({"store_name":"S","order_number":7})"), 576, 0, 0, &arrayTemplate);
    QCOMPARE(doc.blocks.size(), std::size_t(3));
    QCOMPARE(doc.blocks[0].get_if<ReceiptBlock::Text>()->text, std::string("S #7"));

    const Json loopTemplate = Json(std::string(
        R"([{% for it in items %}{"KeyValue":{"key":"{{ it.name }}","value":"{{ it.qty }}","bold":false}}{% if not loop.last %},{% endif %}{% endfor %}])"));
    doc = compile_receipt("x", J(R"({"items":[{"name":"a","qty":1},{"name":"b","qty":2}]})"), 576, 0, 0, &loopTemplate);
    QCOMPARE(doc.blocks.size(), std::size_t(3));
    QCOMPARE(doc.blocks[1].get_if<ReceiptBlock::KeyValue>()->value, std::string("2"));

    // An unclosed statement: the array's own blocks, unrendered.
    const Json broken = J(R"([{"Text":{"text":"{% if x %}","font_size":12,"align":"Left","bold":false}}])");
    doc = compile_receipt("kitchen_ticket", J("{}"), 576, 0, 0, &broken);
    QCOMPARE(doc.blocks.size(), std::size_t(2));
    QCOMPARE(doc.blocks[0].get_if<ReceiptBlock::Text>()->text, std::string("{% if x %}"));
    // ... and when one of them does not read, the template is ignored and the kind decides.
    const Json brokenBad =
        J(R"([{"Text":{"text":"{% if x %}","font_size":12,"align":"Left","bold":false}}, {"Feed":{}}])");
    doc = compile_receipt("modern_barcode_receipt", J("{}"), 576, 0, 0, &brokenBad);
    QVERIFY(doc.blocks.size() > 5);
    QCOMPARE(doc.blocks[0].get_if<ReceiptBlock::Text>()->text, std::string("فروشگاه"));

    // Renders to something that is not an array of blocks: ignored.
    const Json notArray = Json(std::string(R"({"Feed":{"dots":1}})"));
    doc = compile_receipt("x", J("{}"), 576, 0, 0, &notArray);
    QCOMPARE(doc.blocks[0].get_if<ReceiptBlock::Text>()->text, std::string("نوع سند: x"));

    std::vector<ReceiptBlock> out;
    QVERIFY(!render_template_blocks(out, Json(std::string("[1, 2]")), J("{}")));
    QVERIFY(out.empty());
}

void ReceiptCompilerTest::templateValuesAreEscaped() {
    // A customer name that tries to close the string and add its own block.
    const Json payload = {{"customer_name", R"(Ali"}},{"Feed":{"dots":2000}},{"Text":{"text":"x)"},
                          {"note", "line1\nline2 \\ end"}};
    const Json arrayTemplate =
        J(R"([{"Text":{"text":"{{ customer_name }}","font_size":12,"align":"Right","bold":false}},
                                     {"Text":{"text":"{{ note }}","font_size":12,"align":"Right","bold":false}}])");
    auto doc = compile_receipt("x", payload, 576, 0, 0, &arrayTemplate);
    QCOMPARE(doc.blocks.size(), std::size_t(3));
    QCOMPARE(doc.blocks[0].get_if<ReceiptBlock::Text>()->text, payload["customer_name"].get<std::string>());
    QCOMPARE(doc.blocks[1].get_if<ReceiptBlock::Text>()->text, payload["note"].get<std::string>());

    // The same through a template text; tojson stays raw JSON.
    const Json textTemplate =
        Json(std::string(R"([{"Text":{"text":"{{ customer_name }}","font_size":12,"align":"Right","bold":false}},)"
                         R"({"Text":{"text":{{ note | tojson }},"font_size":12,"align":"Right","bold":false}}])"));
    doc = compile_receipt("x", payload, 576, 0, 0, &textTemplate);
    QCOMPARE(doc.blocks.size(), std::size_t(3));
    QCOMPARE(doc.blocks[0].get_if<ReceiptBlock::Text>()->text, payload["customer_name"].get<std::string>());
    QCOMPARE(doc.blocks[1].get_if<ReceiptBlock::Text>()->text, payload["note"].get<std::string>());

    // A value placed outside a string cannot add structure with quotes either.
    const Json numberTemplate = Json(std::string(R"([{"Feed":{"dots":{{ dots }}}}])"));
    doc = compile_receipt("x", J(R"({"dots":"1}},{\"Cut\":{\"mode\":\"Full\"}}, {\"Feed\":{\"dots\":2"})"), 576, 0, 0,
                          &numberTemplate);
    QCOMPARE(doc.blocks[0].get_if<ReceiptBlock::Text>()->text, std::string("نوع سند: x"));
    doc = compile_receipt("x", J(R"({"dots":12})"), 576, 0, 0, &numberTemplate);
    QCOMPARE(doc.blocks[0], ReceiptBlock(ReceiptBlock::Feed{12}));
}

void ReceiptCompilerTest::oversizeAndMalformedPayloads() {
    QVERIFY_THROWS_EXCEPTION(ReceiptLimitError, compile_receipt("x", J("{}"), 100000, 0, 0));
    QVERIFY_THROWS_EXCEPTION(ReceiptLimitError, compile_receipt("x", J("{}"), 576, 5000, 0));
    QVERIFY_THROWS_EXCEPTION(ReceiptLimitError,
                             compile_receipt("x", J(R"({"blocks":[{"Feed":{"dots":1000000}}]})"), 576, 0, 0));
    QVERIFY_THROWS_EXCEPTION(
        ReceiptLimitError,
        compile_receipt(
            "x", J(R"({"blocks":[{"Barcode":{"content":"a","height_dots":99999,"show_text":false,"align":"Left"}}]})"),
            576, 0, 0));
    // Nested far beyond what any payload needs: refused before anything recurses.
    QVERIFY_THROWS_EXCEPTION(ReceiptLimitError,
                             compile_receipt("kitchen_ticket", Json{{"x", J(nested_array(100000))}}, 576, 0, 0));
    const Json deepTemplate = J(nested_array(100000));
    QVERIFY_THROWS_EXCEPTION(ReceiptLimitError, compile_receipt("x", J("{}"), 576, 0, 0, &deepTemplate));
    // A template rendering a deep structure is ignored like any bad template.
    const Json deepRender = Json(std::string("{% for i in range(50000) %}[{% endfor %}"));
    QCOMPARE(compile_receipt("x", J("{}"), 576, 0, 0, &deepRender).blocks.size(), std::size_t(3));
    // Too many items for one table, too many members for the generic listing.
    Json items = Json::array();
    for (std::size_t i = 0; i <= kMaxTableRows; ++i)
        items.push_back({{"name", "a"}, {"quantity", 1}});
    QVERIFY_THROWS_EXCEPTION(ReceiptLimitError,
                             compile_receipt("classic_boxed_receipt", Json{{"items", items}}, 576, 0, 0));
    Json wide = Json::object();
    for (std::size_t i = 0; i <= kMaxBlocksPerDocument; ++i)
        wide["k" + std::to_string(i)] = 1;
    QVERIFY_THROWS_EXCEPTION(ReceiptLimitError, compile_receipt("x", wide, 576, 0, 0));

    // Ill-typed payloads fall back quietly.
    for (const char *kind : kKinds) {
        for (const char *payload :
             {"null", "5", R"("text")", R"([1,{}])", R"({"items":5,"order_number":[],"table":{},"time":7})",
              R"({"items":[null,"x",{"name":5,"quantity":"q","unit_price":"1","modifiers":[5,null,{}]}]})"}) {
            const auto doc = compile_receipt(kind, J(payload), 576, 0, 0);
            QVERIFY(!doc.blocks.empty());
            QCOMPARE(doc.blocks.back(), ReceiptBlock(ReceiptBlock::Cut{CutMode::Partial}));
        }
    }
}

void ReceiptCompilerTest::samplesAndPresets() {
    QCOMPARE(sample_payload_for_kind("customer_receipt"), sample_payload_for_kind("some_kind"));
    QCOMPARE(sample_payload_for_kind("test_print")["title"], Json("سفارش تستی قیرو"));
    QCOMPARE(sample_payload_for_kind("modern_barcode_receipt")["order_code"], Json("57-122"));
    QCOMPARE(sample_template_payload("classic_boxed_receipt"), sample_template_payload("other"));
    QCOMPARE(sample_template_payload("bar_ticket")["title"], Json("سفارش کافی‌شاپ / بار"));
    QCOMPARE(sample_payload_for_kind("kitchen_ticket"), sample_payload_for_kind("kitchen_ticket"));
    // Template samples add up.
    for (const char *kind : {"takeaway_grid_receipt", "modern_barcode_receipt", "other"}) {
        const Json p = sample_template_payload(kind);
        std::int64_t sum = 0;
        for (const auto &it : p["items"])
            sum += it["qty"].get<std::int64_t>() * it["unit_price"].get<std::int64_t>();
        QCOMPARE(p["total"].get<std::int64_t>(), sum);
    }

    // The dynamic sample: five blocks, then the compiler's own cut.
    const auto dyn = compile_receipt("dynamic_blocks", sample_payload_for_kind("dynamic_blocks"), 576, 0, 0);
    QCOMPARE(probe(dyn.blocks, "kinds"), QString("Text,Divider,GridTable,Barcode,Cut,Cut"));

    // Test print without items is the classic sample.
    const auto test = compile_receipt("test_print", J("{}"), 576, 0, 0);
    QCOMPARE(probe(test.blocks, "header.order"), QString("۱۲۸"));
    QCOMPARE(
        probe(compile_receipt("test_print", J(R"({"items":[],"order_number":9})"), 576, 0, 0).blocks, "header.order"),
        QString("۹"));

    for (const char *kind : kKinds) {
        const auto blocks = compile_builtin_preset_sample(kind);
        QVERIFY(!blocks.empty());
        QVERIFY2(!blocks.back().is<ReceiptBlock::Cut>(), kind);
    }
    QCOMPARE(probe(compile_builtin_preset_sample("test_print"), "header.order"), QString("۱۰۴"));
    QCOMPARE(probe(compile_builtin_preset_sample("classic_boxed_receipt"), "header.order"), QString("۱۰۴"));
    QCOMPARE(probe(compile_builtin_preset_sample("bar_ticket"), "header.venue"),
             QString("سفارش کافی‌شاپ / بار"));
    QCOMPARE(Q(compile_builtin_preset_sample("unknown")[0].get_if<ReceiptBlock::Text>()->text),
             QString("نوع سند: unknown"));
}

void ReceiptCompilerTest::everySampleCompilesAndRenders() {
    RenderContext context;
    context.fonts = build_font_system();
    for (const char *kind : kKinds) {
        // The job sample through the compiler, and the preset sample built on
        // the template sample.
        ReceiptDocument preset;
        preset.blocks = compile_builtin_preset_sample(kind);
        preset.blocks.push_back(ReceiptBlock::Cut{CutMode::Partial});
        preset.printable_width_px = 576;
        for (ReceiptDocument doc : {compile_receipt(kind, sample_payload_for_kind(kind), 576, 0, 0), preset}) {
            doc.font_scale = 1.0f;
            const RasterizedReceipt r = rasterize_receipt(context, doc);
            QCOMPARE(r.width, 576u);
            QVERIFY2(r.height > 100, kind);
            QCOMPARE(r.packed.size(), std::size_t(72) * r.height);
            QCOMPARE(r.cut, std::optional<CutMode>(CutMode::Partial));
            std::size_t ink = 0;
            for (const auto byte : r.packed)
                ink += static_cast<std::size_t>(__builtin_popcount(byte));
            QVERIFY2(ink > 1000, kind);
        }
    }
}

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    ReceiptCompilerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_receipt_compiler.moc"
