#include "receipts/layout_builtin.h"
#include "receipts/payload_rules.h"

namespace qiro::agent::receipts {

using namespace rules;

void layout_modern_barcode_receipt(std::vector<ReceiptBlock> &out, const Json &payload) {
    const Json *venueValue = first_present(payload, {"venue_name", "store_name", "restaurant_name"});
    const std::string venue = is_non_blank_text(venueValue) ? text_of(venueValue) : "فروشگاه";
    // The order code, the date and the payment status are printed only when
    // the payload has them: a real receipt never shows a made-up code (and
    // its barcode) or a payment marked settled.
    const Json *codeValue = present(payload, "order_code");
    const std::optional<std::string> orderCode = is_text(codeValue) ? std::optional(text_of(codeValue)) : std::nullopt;
    const Json *dateValue = present(payload, "date_time");
    const Json *statusValue = first_present(payload, {"payment_status_label", "payment_status"});

    out.push_back(text_block(venue, 24, true, Alignment::Center));
    if (auto branch = branch_label(payload)) out.push_back(text_block(*branch, 15, false, Alignment::Center));
    if (orderCode)
        out.push_back(text_block("شماره سفارش: " + to_persian_digits(*orderCode), 22, true, Alignment::Center));
    if (is_text(dateValue))
        out.push_back(text_block(to_persian_digits(text_of(dateValue)), 15, false, Alignment::Center));
    if (is_text(statusValue)) out.push_back(text_block(text_of(statusValue), 16, false, Alignment::Center));

    auto nonBlank = [&](std::initializer_list<std::string_view> keys) -> std::optional<std::string> {
        const Json *v = first_present(payload, keys);
        return is_non_blank_text(v) ? std::optional(text_of(v)) : std::nullopt;
    };
    std::vector<ReceiptBlock> customer;
    if (auto name = nonBlank({"customer_name", "customer"}))
        customer.push_back(key_value("نام مشتری:", *name, 15, true));
    if (auto phone = nonBlank({"customer_phone", "phone"}))
        customer.push_back(key_value("شماره تماس:", to_persian_digits(*phone), 15, false));
    if (auto address = nonBlank({"delivery_address", "address"}))
        customer.push_back(key_value("آدرس تحویل:", *address, 14, false));
    if (auto zone = nonBlank({"delivery_zone", "zone"}))
        customer.push_back(key_value("محدوده تحویل:", *zone, 14, false));
    if (!customer.empty()) out.push_back(framed(DividerStyle::Dashed, 4, std::move(customer)));

    out.push_back(divider(DividerStyle::Solid));

    const auto lines = item_lines(payload, ItemVariant::Receipt);
    ReceiptBlock::GridTable grid;
    grid.font_size = 15;
    grid.has_cell_borders = true;
    grid.columns = {column("نام و اطلاعات", 0.4f, Alignment::Right), column("قیمت", 0.25f, Alignment::Left),
                    column("#", 0.1f, Alignment::Center), column("جمع", 0.25f, Alignment::Left)};
    for (const auto &line : lines) {
        grid.rows.push_back(
            {line.name_cell, money_cell(line.unit_price), quantity_cell(line.quantity), money_cell(line.line_total)});
        for (const auto &m : line.modifiers)
            grid.rows.push_back({modifier_name_cell(m), modifier_money_cell(m.unit_price), quantity_cell(m.quantity),
                                 modifier_money_cell(m.total)});
    }
    out.push_back(std::move(grid));

    const Totals t = totals(payload, lines);
    out.push_back(key_value("جمع اقلام:", format_money(t.shown_subtotal, t.currency), 16, false));
    if (t.discount) out.push_back(key_value("تخفیف:", format_money(*t.discount, t.currency), 15, false));
    if (t.tax) out.push_back(key_value("مالیات:", format_money(*t.tax, t.currency), 15, false));
    if (t.delivery_fee) out.push_back(key_value("هزینه ارسال:", format_money(*t.delivery_fee, t.currency), 15, false));
    out.push_back(key_value("قابل پرداخت:", format_money(t.payable, t.currency), 19, true));

    if (orderCode) {
        ReceiptBlock::Barcode barcode;
        barcode.content = *orderCode;
        barcode.height_dots = 54;
        barcode.show_text = true;
        barcode.align = Alignment::Center;
        out.push_back(std::move(barcode));
    }

    out.push_back(framed(DividerStyle::Solid, 4,
                         {text_block("انتقاد شما پیشرفت ماست", 15, true, Alignment::Center),
                          text_block("از خرید و اعتماد شما سپاسگزاریم", 14, false, Alignment::Center)}));
    out.push_back(text_block(footer_brand(payload, FooterVariant::Plain), 13, false, Alignment::Center));
}

} // namespace qiro::agent::receipts
