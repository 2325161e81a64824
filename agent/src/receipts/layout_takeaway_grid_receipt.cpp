#include "receipts/layout_builtin.h"
#include "receipts/payload_rules.h"

namespace qiro::agent::receipts {

using namespace rules;

void layout_takeaway_grid_receipt(std::vector<ReceiptBlock> &out, const Json &payload) {
    std::string venue = "بیرون‌بر";
    if (const Json *v = present(payload, "venue_name"); is_non_blank_text(v)) {
        venue = text_of(v);
    } else if (const Json *s = present(payload, "store_name"); is_non_blank_text(s)) {
        venue = text_of(s);
    }
    // Without a ticket number print a dash, never a made-up number.
    const std::string ticket = order_reference(payload, {"ticket_number", "order_number"}).value_or("-");
    const DateTime when = header_date_time_receipt(payload);
    const std::string service = service_type_label(payload, false);
    const std::optional<std::string> tracking = tracking_text(payload);

    // 1. Header box.
    std::vector<ReceiptBlock> header;
    header.push_back(compact_header("شماره فیش", ticket, venue, payload, when));
    append_service_tracking(header, "نوع تحویل:", service, tracking);
    out.push_back(framed(DividerStyle::Solid, 4, std::move(header)));

    // 2. Customer box with the note.
    append_customer_box(out, customer_details(payload, NoteOrder::Receipt), true);

    // 3. Item grid.
    const auto lines = item_lines(payload, ItemVariant::Receipt);
    out.push_back(
        priced_item_grid(lines, {column("#", 0.07f, Alignment::Center), column("نام غذا", 0.37f, Alignment::Right),
                                 column("تعداد", 0.12f, Alignment::Center), column("قیمت", 0.22f, Alignment::Center),
                                 column("جمع", 0.22f, Alignment::Center)}));

    // 4. Totals box.
    out.push_back(totals_box(payload, totals(payload, lines),
                             {.subtotal_label = "جمع غذاها:",
                              .subtotal_size = 17,
                              .delivery_label = "هزینه ارسال پیک:",
                              .payable_size = 21,
                              .status_size = 16}));

    // 5. Footer.
    out.push_back(text_block(footer_brand(payload, FooterVariant::Domain), 13, false, Alignment::Left));
}

} // namespace qiro::agent::receipts
