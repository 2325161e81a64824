#include "receipts/sample_payloads.h"

namespace qiro::agent::receipts {
namespace {

Json item(const char *name, int quantity, long long unit_price) {
    return Json{{"name", name}, {"quantity", quantity}, {"unit_price", unit_price}};
}

Json qty_item(const char *name, int qty, long long unit_price) {
    return Json{{"name", name}, {"qty", qty}, {"unit_price", unit_price}};
}

Json content_block(const char *type, Json content) { return Json{{"type", type}, {"content", std::move(content)}}; }

Json dynamic_blocks_sample() {
    Json blocks = Json::array();
    blocks.push_back(content_block("Text", Json{{"text", "کافه رستوران نارنج"},
                                                {"font_size", 24},
                                                {"align", "Center"},
                                                {"bold", true},
                                                {"line_height", nullptr}}));
    blocks.push_back(content_block("Divider", Json{{"style", "Double"}}));
    blocks.push_back(content_block(
        "GridTable",
        Json{{"columns", Json::array({Json{{"title", "ردیف"}, {"width_pct", 0.15}, {"align", "Center"}},
                                      Json{{"title", "عنوان کالا"}, {"width_pct", 0.55}, {"align", "Right"}},
                                      Json{{"title", "تعداد"}, {"width_pct", 0.3}, {"align", "Center"}}})},
             {"rows", Json::array({Json::array({"۱", "پیتزا مخصوص", "۲"}), Json::array({"۲", "نوشابه خانواده", "۱"})})},
             {"font_size", 16},
             {"has_cell_borders", true}}));
    blocks.push_back(content_block(
        "Barcode", Json{{"content", "QRO-2048"}, {"height_dots", 50}, {"show_text", true}, {"align", "Center"}}));
    blocks.push_back(content_block("Cut", Json{{"mode", "Partial"}}));
    return Json{{"blocks", std::move(blocks)}};
}

Json kitchen_template_sample(const char *title) {
    return Json{
        {"title", title},
        {"order_number", "104"},
        {"table", "سالن اصلی - میز ۶"},
        {"time", "14:35:10"},
        {"customer_name", "مریم رضایی"},
        {"note", "لطفاً غذاها با هم سرو شود"},
        {"items", Json::array({Json{{"name", "کباب برگ"}, {"qty", 2}, {"note", "گوجه کبابی اضافه"}},
                               Json{{"name", "جوجه کباب"}, {"qty", 1}, {"note", "بدون کره"}},
                               Json{{"name", "دوغ محلی"}, {"qty", 3}, {"note", "خنک"}}})},
    };
}

} // namespace

Json sample_payload_for_kind(std::string_view kind) {
    if (kind == "bar_ticket" || kind == "kitchen_ticket") {
        return Json{
            {"title", "سفارش آشپزخانه"},
            {"order_number", "۴۲"},
            {"table", "میز ۷"},
            {"time", "۱۴:۳۵"},
            {"items", Json::array({Json{{"name", "چلوکباب کوبیده"}, {"quantity", 2}, {"note", "بدون پیاز"}},
                                   Json{{"name", "سالاد شیرازی"}, {"quantity", 1}, {"note", "سس جدا"}}})},
            {"notes", "مشتری عجله دارد"},
        };
    }
    if (kind == "classic_boxed_receipt") {
        return Json{
            {"store_name", "رستوران باغ انار"},
            {"order_number", "۱۲۸"},
            {"cashier", "صندوق ۱"},
            {"table", "سالن اصلی - میز ۵"},
            {"date_time", "۱۴۰۳/۰۶/۰۱ - ۱۴:۳۰"},
            {"items", Json::array({item("چلوکباب سلطانی", 2, 450000), item("زرشک پلو با مرغ", 1, 320000),
                                   item("سالاد فصل", 2, 85000), item("نوشابه", 3, 35000)})},
            {"discount", 50000},
        };
    }
    if (kind == "takeaway_grid_receipt") {
        return Json{
            {"store_name", "ساندویچی برگ سبز"},
            {"ticket_number", "۲۰۷"},
            {"cashier", "صندوق ۲"},
            {"items", Json::array({item("ساندویچ مرغ گریل", 2, 185000), item("سیب زمینی سرخ کرده", 1, 95000),
                                   item("لیموناد", 2, 60000)})},
        };
    }
    if (kind == "modern_barcode_receipt") {
        return Json{
            {"store_name", "کافه آبی"},
            {"order_code", "57-122"},
            {"items", Json::array({item("لاته", 2, 120000), item("کیک شکلاتی", 1, 150000)})},
        };
    }
    if (kind == "dynamic_blocks") return dynamic_blocks_sample();
    return Json{
        {"title", "سفارش تستی قیرو"},
        {"order_number", "1842"},
        {"table", "12"},
        {"time", "14:35"},
        {"cashier", "سارا احمدی"},
        {"items", Json::array({Json{{"name", "پیتزا پپرونی"}, {"quantity", 1}, {"price", 420000}, {"note", "تند"}},
                               Json{{"name", "پاستا آلفردو"}, {"quantity", 2}, {"price", 380000}},
                               Json{{"name", "آب معدنی"}, {"quantity", 2}, {"price", 20000}}})},
        {"subtotal", 1220000},
        {"discount", 120000},
        {"total", 1100000},
        {"qr_code", "https://menu.example.com/o/1842"},
    };
}

Json sample_template_payload(std::string_view kind) {
    if (kind == "bar_ticket") return kitchen_template_sample("سفارش کافی‌شاپ / بار");
    if (kind == "kitchen_ticket") return kitchen_template_sample("سفارش آشپزخانه");
    if (kind == "takeaway_grid_receipt") {
        // 2 x 185000 + 1 x 95000 + 3 x 60000
        return Json{
            {"store_name", "ساندویچی برگ سبز"},
            {"ticket_number", "37"},
            {"customer_name", "علی محمدی"},
            {"customer_phone", "09120000000"},
            {"delivery_address", "خیابان بهار، کوچه یاس، پلاک ۱۲"},
            {"order_note", "سس اضافه بگذارید"},
            {"items", Json::array({qty_item("ساندویچ مرغ گریل", 2, 185000), qty_item("سیب زمینی سرخ کرده", 1, 95000),
                                   qty_item("لیموناد", 3, 60000)})},
            {"subtotal", 645000},
            {"total", 645000},
        };
    }
    if (kind == "modern_barcode_receipt") {
        // 2 x 120000 + 1 x 150000 + 1 x 90000
        return Json{
            {"store_name", "کافه آبی"},
            {"order_code", "57-122"},
            {"customer_name", "نگار کریمی"},
            {"customer_phone", "09350000000"},
            {"items", Json::array({qty_item("لاته", 2, 120000), qty_item("کیک شکلاتی", 1, 150000),
                                   qty_item("اسپرسو", 1, 90000)})},
            {"subtotal", 480000},
            {"total", 480000},
        };
    }
    // 2 x 450000 + 1 x 320000 + 4 x 35000 + 1 x 85000
    return Json{
        {"store_name", "رستوران باغ انار"},
        {"order_number", "104"},
        {"cashier", "صندوق ۱"},
        {"date_time", "۱۴۰۳/۰۶/۰۱ - ۱۴:۳۰"},
        {"table", "سالن اصلی - میز ۵"},
        {"customer_name", "رضا حسینی"},
        {"customer_phone", "09190000000"},
        {"delivery_address", "خیابان نارون، پلاک ۸، واحد ۳"},
        {"order_note", "قاشق و چنگال یکبار مصرف نیاز نیست"},
        {"items", Json::array({qty_item("چلوکباب سلطانی", 2, 450000), qty_item("زرشک پلو با مرغ", 1, 320000),
                               qty_item("نوشابه", 4, 35000), qty_item("سالاد فصل", 1, 85000)})},
        {"total", 1445000},
        {"discount", 50000},
    };
}

} // namespace qiro::agent::receipts
