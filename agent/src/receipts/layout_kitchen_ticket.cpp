#include "receipts/layout_builtin.h"
#include "receipts/payload_rules.h"

namespace qiro::agent::receipts {

using namespace rules;

void layout_kitchen_ticket(std::vector<ReceiptBlock> &out, const Json &payload) {
    const Json *titleValue = present(payload, "title");
    const std::string title = is_text(titleValue) ? text_of(titleValue) : "سفارش آشپزخانه";
    const Json *venueValue = first_present(payload, {"venue_name", "store_name", "restaurant_name"});
    const std::optional<std::string> venue =
        is_non_blank_text(venueValue) ? std::optional(text_of(venueValue)) : std::nullopt;
    const std::string orderNumber =
        order_reference(payload, {"order_number", "order", "order_id", "ticket_number"}).value_or("-");
    const Json *tableValue = present(payload, "table");
    const std::string table = is_text(tableValue) ? text_of(tableValue) : "-";
    const std::string place = (table == "-" || is_blank(table)) ? "سالن" : to_persian_digits(table);
    const DateTime when = header_date_time_kitchen(payload);

    // 1. Header box.
    std::vector<ReceiptBlock> header;
    header.push_back(compact_header("شماره سفارش", orderNumber, venue.value_or(title), payload, when));
    if (venue) {
        header.push_back(text_block(title, 15, true, Alignment::Center));
        header.push_back(divider(DividerStyle::Solid));
    }
    header.push_back(two_column("محل سرو:", place, "نوع تحویل:", service_type_label(payload, true), 15, true));
    out.push_back(framed(DividerStyle::Solid, 4, std::move(header)));

    // 2. Customer box, 3. note box.
    const CustomerDetails customer = customer_details(payload, NoteOrder::Kitchen);
    append_customer_box(out, customer, false);
    if (!customer.note.empty())
        out.push_back(framed(DividerStyle::Solid, 4,
                             {text_block("• یادداشت سفارش: " + customer.note, 16, true, Alignment::Right)}));

    // 4. Item grid.
    ReceiptBlock::GridTable grid;
    grid.font_size = 18;
    grid.has_cell_borders = true;
    grid.columns = {column("#", 0.1f, Alignment::Center), column("شرح غذا و سفارش", 0.76f, Alignment::Right),
                    column("تعداد", 0.14f, Alignment::Center)};
    std::int64_t count = 0;
    for (const auto &line : item_lines(payload, ItemVariant::Kitchen)) {
        // A modifier is printed under its dish, in the dish's own cell: a row
        // of its own with a quantity reads as a second dish.
        std::string cell = line.name;
        for (const auto &m : line.modifiers) {
            cell += "\n" + modifier_name_cell(m);
            if (m.quantity != 1) cell += " ×" + quantity_cell(m.quantity);
        }
        cell += line.note_line;
        grid.rows.push_back({line.position, std::move(cell), quantity_cell(line.quantity)});
        count = saturating_add(count, line.quantity);
    }
    out.push_back(std::move(grid));

    // 5. Count box, 6. footer.
    out.push_back(framed(DividerStyle::Solid, 4,
                         {key_value("جمع کل اقلام سفارش:", to_persian_digits(format_int(count)) + " عدد", 18, true)}));
    out.push_back(text_block(footer_brand(payload, FooterVariant::Kitchen), 12, false, Alignment::Left));
}

} // namespace qiro::agent::receipts
