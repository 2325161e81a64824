#include "receipts/layout_builtin.h"
#include "receipts/payload_rules.h"

namespace qiro::agent::receipts {

using namespace rules;

namespace {

// A header pair of service type and tracking text; empty sides stay empty.
ReceiptBlock service_tracking_pair(const char* serviceKey, const std::string& service,
                                   const std::optional<std::string>& tracking) {
    ReceiptBlock::TwoColumnKeyValue pair;
    if (!service.empty()) {
        pair.right_key = serviceKey;
        pair.right_value = service;
    }
    if (tracking && !tracking->empty()) {
        pair.left_key = "پیگیری:";
        pair.left_value = *tracking;
    }
    pair.font_size = 14;
    pair.bold = false;
    pair.vertical_divider = true;
    return pair;
}

}  // namespace

void layout_classic_receipt(std::vector<ReceiptBlock>& out, const Json& payload) {
    std::string venue = "رستوران";
    if (const Json* v = present(payload, "venue_name"); is_non_blank_text(v)) {
        venue = text_of(v);
    } else if (const Json* s = first_present(payload, {"store_name", "restaurant_name"}); is_non_blank_text(s)) {
        venue = text_of(s);
    }
    // Without an order number print a dash, never a made-up number.
    const std::string orderNumber = order_reference(payload, {"order_number", "order_id"}).value_or("-");
    const Json* cashierValue = present(payload, "cashier");
    const std::string cashier = is_text(cashierValue) ? text_of(cashierValue) : "صندوقدار";
    const DateTime when = header_date_time_receipt(payload);
    const Json* tableValue = present(payload, "table");
    const std::string table = is_text(tableValue) ? text_of(tableValue) : "سالن";
    const std::string service = service_type_label(payload, false);
    const std::optional<std::string> tracking = tracking_text(payload);

    // 1. Header box.
    std::vector<ReceiptBlock> header;
    ReceiptBlock::CompactHeader compact;
    compact.order_label = "شماره فاکتور";
    compact.order_number = to_persian_digits(orderNumber);
    compact.venue_name = venue;
    compact.branch_name = branch_label(payload);
    compact.date = to_persian_digits(when.date);
    compact.time = to_persian_digits(when.time);
    compact.show_vertical_dividers = true;
    header.push_back(std::move(compact));
    header.push_back(text_block("فاکتور فروش / صورتحساب", 14, true, Alignment::Center));
    header.push_back(divider(DividerStyle::Solid));
    ReceiptBlock::TwoColumnKeyValue place;
    place.right_key = "محل سرو:";
    place.right_value = to_persian_digits(table);
    place.left_key = "صندوق:";
    place.left_value = cashier;
    place.font_size = 14;
    place.bold = false;
    place.vertical_divider = true;
    header.push_back(std::move(place));
    if (!service.empty() || (tracking && !tracking->empty()))
        header.push_back(service_tracking_pair("نوع سفارش:", service, tracking));
    out.push_back(framed(DividerStyle::Solid, 4, std::move(header)));

    // 2. Customer box with the note.
    append_customer_box(out, customer_details(payload, NoteOrder::Receipt), true);

    // 3. Item grid.
    const auto lines = item_lines(payload, ItemVariant::Receipt);
    ReceiptBlock::GridTable grid;
    grid.font_size = 15;
    grid.has_cell_borders = true;
    grid.columns = {column("#", 0.08f, Alignment::Center), column("شرح کالا / عنوان", 0.36f, Alignment::Right),
                    column("تعداد", 0.12f, Alignment::Center), column("قیمت", 0.22f, Alignment::Center),
                    column("قیمت کل", 0.22f, Alignment::Center)};
    for (const auto& line : lines) {
        grid.rows.push_back({line.position, line.name_cell, quantity_cell(line.quantity), money_cell(line.unit_price),
                             money_cell(line.line_total)});
        for (const auto& m : line.modifiers)
            grid.rows.push_back({"", modifier_name_cell(m), quantity_cell(m.quantity),
                                 modifier_money_cell(m.unit_price), modifier_money_cell(m.total)});
    }
    out.push_back(std::move(grid));

    // 4. Totals box.
    const Totals t = totals(payload, lines);
    std::vector<ReceiptBlock> sums;
    sums.push_back(key_value("جمع کل اقلام:", format_money(t.shown_subtotal, t.currency), 16, false));
    if (t.discount) sums.push_back(key_value("تخفیف:", format_money(*t.discount, t.currency), 15, false));
    if (t.tax) sums.push_back(key_value("مالیات و عوارض:", format_money(*t.tax, t.currency), 15, false));
    if (t.delivery_fee) sums.push_back(key_value("هزینه ارسال:", format_money(*t.delivery_fee, t.currency), 15, false));
    sums.push_back(key_value("مبلغ قابل پرداخت:", format_money(t.payable, t.currency), 20, true));
    if (auto status = payment_status(payload)) sums.push_back(key_value("وضعیت پرداخت:", *status, 15, true));
    if (auto ref = reference_number(payload)) sums.push_back(key_value("کد پیگیری:", to_persian_digits(*ref), 14, false));
    out.push_back(framed(DividerStyle::Solid, 4, std::move(sums)));

    // 5. Verse box, 6. footer.
    out.push_back(framed(DividerStyle::Dashed, 4,
                         {text_block("امروز را با حافظ بگذرانید", 15, true, Alignment::Center),
                          text_block("ساقیا برخیز و درده جام را / خاک بر سر کن غم ایام را", 14, false,
                                     Alignment::Center, 20.0f),
                          text_block("کیفیت ما، نشانه سالها تجربه ماست", 13, false, Alignment::Center)}));
    out.push_back(text_block(footer_brand(payload, FooterVariant::Domain), 13, false, Alignment::Left));
}

}  // namespace qiro::agent::receipts
