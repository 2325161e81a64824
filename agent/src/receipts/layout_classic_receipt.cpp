#include "receipts/layout_builtin.h"
#include "receipts/payload_rules.h"

namespace qiro::agent::receipts {

using namespace rules;

void layout_classic_receipt(std::vector<ReceiptBlock> &out, const Json &payload) {
    std::string venue = "رستوران";
    if (const Json *v = present(payload, "venue_name"); is_non_blank_text(v)) {
        venue = text_of(v);
    } else if (const Json *s = first_present(payload, {"store_name", "restaurant_name"}); is_non_blank_text(s)) {
        venue = text_of(s);
    }
    // Without an order number print a dash, never a made-up number.
    const std::string orderNumber = order_reference(payload, {"order_number", "order_id"}).value_or("-");
    const Json *cashierValue = present(payload, "cashier");
    const std::string cashier = is_text(cashierValue) ? text_of(cashierValue) : "صندوقدار";
    const DateTime when = header_date_time_receipt(payload);
    const Json *tableValue = present(payload, "table");
    const std::string table = is_text(tableValue) ? text_of(tableValue) : "سالن";
    const std::string service = service_type_label(payload, false);
    const std::optional<std::string> tracking = tracking_text(payload);

    // 1. Header box.
    std::vector<ReceiptBlock> header;
    header.push_back(compact_header("شماره فاکتور", orderNumber, venue, payload, when));
    header.push_back(text_block("فاکتور فروش / صورتحساب", 14, true, Alignment::Center));
    header.push_back(divider(DividerStyle::Solid));
    header.push_back(two_column("محل سرو:", to_persian_digits(table), "صندوق:", cashier, 14, false));
    append_service_tracking(header, "نوع سفارش:", service, tracking);
    out.push_back(framed(DividerStyle::Solid, 4, std::move(header)));

    // 2. Customer box with the note.
    append_customer_box(out, customer_details(payload, NoteOrder::Receipt), true);

    // 3. Item grid.
    const auto lines = item_lines(payload, ItemVariant::Receipt);
    out.push_back(priced_item_grid(
        lines, {column("#", 0.08f, Alignment::Center), column("شرح کالا / عنوان", 0.36f, Alignment::Right),
                column("تعداد", 0.12f, Alignment::Center), column("قیمت", 0.22f, Alignment::Center),
                column("قیمت کل", 0.22f, Alignment::Center)}));

    // 4. Totals box.
    out.push_back(totals_box(payload, totals(payload, lines),
                             {.subtotal_label = "جمع کل اقلام:",
                              .subtotal_size = 16,
                              .delivery_label = "هزینه ارسال:",
                              .payable_size = 20,
                              .status_size = 15}));

    // 5. Verse box, 6. footer.
    out.push_back(framed(
        DividerStyle::Dashed, 4,
        {text_block("امروز را با حافظ بگذرانید", 15, true, Alignment::Center),
         text_block("ساقیا برخیز و درده جام را / خاک بر سر کن غم ایام را", 14, false, Alignment::Center, 20.0f),
         text_block("کیفیت ما، نشانه سال‌ها تجربه ماست", 13, false, Alignment::Center)}));
    out.push_back(text_block(footer_brand(payload, FooterVariant::Domain), 13, false, Alignment::Left));
}

} // namespace qiro::agent::receipts
