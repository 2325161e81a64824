#include "receipts/layout_builtin.h"
#include "receipts/payload_rules.h"

namespace qiro::agent::receipts {

using namespace rules;

void layout_takeaway_grid_receipt(std::vector<ReceiptBlock>& out, const Json& payload) {
    std::string venue = "بیرونبر";
    if (const Json* v = present(payload, "venue_name"); is_non_blank_text(v)) {
        venue = text_of(v);
    } else if (const Json* s = present(payload, "store_name"); is_non_blank_text(s)) {
        venue = text_of(s);
    }
    // Without a ticket number print a dash, never a made-up number.
    const std::string ticket = order_reference(payload, {"ticket_number", "order_number"}).value_or("-");
    const DateTime when = header_date_time_receipt(payload);
    const std::string service = service_type_label(payload, false);
    const std::optional<std::string> tracking = tracking_text(payload);

    // 1. Header box.
    std::vector<ReceiptBlock> header;
    ReceiptBlock::CompactHeader compact;
    compact.order_label = "شماره فیش";
    compact.order_number = to_persian_digits(ticket);
    compact.venue_name = venue;
    compact.branch_name = branch_label(payload);
    compact.date = to_persian_digits(when.date);
    compact.time = to_persian_digits(when.time);
    compact.show_vertical_dividers = true;
    header.push_back(std::move(compact));
    if (!service.empty() || (tracking && !tracking->empty())) {
        ReceiptBlock::TwoColumnKeyValue pair;
        if (!service.empty()) {
            pair.right_key = "نوع تحویل:";
            pair.right_value = service;
        }
        if (tracking && !tracking->empty()) {
            pair.left_key = "پیگیری:";
            pair.left_value = *tracking;
        }
        pair.font_size = 14;
        pair.bold = false;
        pair.vertical_divider = true;
        header.push_back(std::move(pair));
    }
    out.push_back(framed(DividerStyle::Solid, 4, std::move(header)));

    // 2. Customer box with the note.
    append_customer_box(out, customer_details(payload, NoteOrder::Receipt), true);

    // 3. Item grid.
    const auto lines = item_lines(payload, ItemVariant::Receipt);
    ReceiptBlock::GridTable grid;
    grid.font_size = 15;
    grid.has_cell_borders = true;
    grid.columns = {column("#", 0.07f, Alignment::Center), column("نام غذا", 0.37f, Alignment::Right),
                    column("تعداد", 0.12f, Alignment::Center), column("قیمت", 0.22f, Alignment::Center),
                    column("جمع", 0.22f, Alignment::Center)};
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
    sums.push_back(key_value("جمع غذاها:", format_money(t.shown_subtotal, t.currency), 17, false));
    if (t.discount) sums.push_back(key_value("تخفیف:", format_money(*t.discount, t.currency), 15, false));
    if (t.tax) sums.push_back(key_value("مالیات و عوارض:", format_money(*t.tax, t.currency), 15, false));
    if (t.delivery_fee) sums.push_back(key_value("هزینه ارسال پیک:", format_money(*t.delivery_fee, t.currency), 15, false));
    sums.push_back(key_value("مبلغ قابل پرداخت:", format_money(t.payable, t.currency), 21, true));
    if (auto status = payment_status(payload)) sums.push_back(key_value("وضعیت پرداخت:", *status, 16, true));
    if (auto ref = reference_number(payload)) sums.push_back(key_value("کد پیگیری:", to_persian_digits(*ref), 14, false));
    out.push_back(framed(DividerStyle::Solid, 4, std::move(sums)));

    // 5. Footer.
    out.push_back(text_block(footer_brand(payload, FooterVariant::Domain), 13, false, Alignment::Left));
}

}  // namespace qiro::agent::receipts
