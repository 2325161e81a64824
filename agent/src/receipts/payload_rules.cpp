#include "receipts/payload_rules.h"

namespace qiro::agent::receipts::rules {

bool is_text(const Json *v) { return v != nullptr && v->is_string(); }

bool is_non_blank_text(const Json *v) { return is_text(v) && !is_blank(v->get_ref<const std::string &>()); }

std::string text_of(const Json *v) { return is_text(v) ? v->get<std::string>() : std::string(); }

std::string trimmed_text(const Json *v) { return is_text(v) ? trim_unicode(v->get_ref<const std::string &>()) : ""; }

std::optional<std::int64_t> integer_of(const Json *v) { return v ? json_integer(*v) : std::nullopt; }

std::optional<std::string> order_reference(const Json &payload, std::initializer_list<std::string_view> primary_keys) {
    std::optional<std::string> primary;
    if (const Json *v = first_present(payload, primary_keys)) {
        if (v->is_string())
            primary = v->get<std::string>();
        else if (v->is_number_integer()) // signed, or unsigned above the signed range
            primary = v->dump();
    }
    if (primary && *primary != "0" && !is_blank(*primary)) return primary;
    const Json *tracking = first_present(payload, {"tracking_code", "client_order_id"});
    if (is_text(tracking)) return utf8_prefix(tracking->get_ref<const std::string &>(), 8);
    return std::nullopt;
}

std::optional<std::string> branch_label(const Json &payload) {
    const Json *v = first_present(payload, {"branch_name", "branch"});
    if (!is_non_blank_text(v)) return std::nullopt;
    const auto &text = v->get_ref<const std::string &>();
    static const std::string prefix = "شعبه";
    if (text.rfind(prefix, 0) == 0) return text;
    return prefix + " " + text;
}

DateTime header_date_time_kitchen(const Json &payload) {
    static const std::string registered = "زمان ثبت";
    const Json *date = present(payload, "date");
    const Json *time = present(payload, "time");
    if (is_text(date) && is_text(time)) return {text_of(date), short_time(text_of(time))};
    if (is_text(time)) {
        const std::string t = text_of(time);
        if (t.find('/') != std::string::npos || t.find('-') != std::string::npos) {
            auto [d, tt] = split_date_time(t);
            return {d, short_time(tt)};
        }
        return {registered, short_time(t)};
    }
    const Json *dt = first_present(payload, {"date_time", "created_at"});
    if (is_text(dt)) {
        auto [d, tt] = split_date_time(text_of(dt));
        return {d, short_time(tt)};
    }
    return {registered, ""};
}

DateTime header_date_time_receipt(const Json &payload) {
    const Json *date = present(payload, "date");
    const Json *time = present(payload, "time");
    if (is_text(date) && is_text(time)) return {text_of(date), short_time(text_of(time))};
    const Json *dt = first_present(payload, {"date_time", "created_at"});
    // No date in the payload: print none rather than a made-up one.
    if (!is_text(dt)) return {"", ""};
    auto [d, tt] = split_date_time(text_of(dt));
    return {d, short_time(tt)};
}

std::string service_type_label(const Json &payload, bool kitchen_fallback) {
    const Json *v = first_present(payload, {"fulfillment_label", "fulfillment_type"});
    if (is_non_blank_text(v)) {
        const auto &t = v->get_ref<const std::string &>();
        if (t == "dine_in") return "سالن (حضوری)";
        if (t == "delivery") return "ارسال با پیک";
        if (t == "takeaway") return "بیرون‌بر";
        return t;
    }
    if (!kitchen_fallback) return "";
    const Json *source = first_present(payload, {"order_source_label", "order_source"});
    if (is_non_blank_text(source)) return text_of(source);
    return "سالن (حضوری)";
}

std::optional<std::string> tracking_text(const Json &payload) {
    const Json *v = first_present(payload, {"tracking_code", "client_order_id"});
    if (!is_text(v)) return std::nullopt;
    return to_persian_digits(v->get_ref<const std::string &>());
}

CustomerDetails customer_details(const Json &payload, NoteOrder note_order) {
    CustomerDetails d;
    d.name = trimmed_text(first_present(payload, {"customer_name", "customer"}));
    d.phone = trimmed_text(first_present(payload, {"customer_phone", "phone"}));
    d.zone = trimmed_text(first_present(payload, {"delivery_zone", "zone"}));
    d.instructions = trimmed_text(first_present(payload, {"delivery_instructions", "instructions"}));
    d.address = trimmed_text(first_present(payload, {"delivery_address", "address"}));
    d.note = note_order == NoteOrder::Kitchen ? trimmed_text(first_present(payload, {"order_note", "note", "notes"}))
                                              : trimmed_text(first_present(payload, {"order_note", "notes", "note"}));
    return d;
}

ReceiptBlock two_column(std::string rk, std::string rv, std::string lk, std::string lv, float size, bool bold) {
    ReceiptBlock::TwoColumnKeyValue b;
    b.right_key = std::move(rk);
    b.right_value = std::move(rv);
    b.left_key = std::move(lk);
    b.left_value = std::move(lv);
    b.bold = bold;
    b.font_size = size;
    b.vertical_divider = true;
    return b;
}

void append_customer_box(std::vector<ReceiptBlock> &out, const CustomerDetails &d, bool include_note) {
    std::vector<ReceiptBlock> box;
    const std::string phone = to_persian_digits(d.phone);
    if (!d.name.empty() && !d.phone.empty())
        box.push_back(two_column("نام مشتری:", d.name, "شماره تماس:", phone, 14, false));
    else if (!d.name.empty())
        box.push_back(key_value("نام مشتری:", d.name, 14, false));
    else if (!d.phone.empty())
        box.push_back(key_value("شماره تماس:", phone, 14, false));

    if (!d.zone.empty() && !d.instructions.empty())
        box.push_back(two_column("محدوده تحویل:", d.zone, "توضیحات:", d.instructions, 14, false));
    else if (!d.zone.empty())
        box.push_back(key_value("محدوده تحویل:", d.zone, 14, false));
    else if (!d.instructions.empty())
        box.push_back(key_value("توضیحات:", d.instructions, 14, false));

    if (!d.address.empty()) box.push_back(text_block("آدرس تحویل: " + d.address, 14, false, Alignment::Right));
    if (include_note && !d.note.empty())
        box.push_back(text_block("یادداشت سفارش: " + d.note, 14, false, Alignment::Right));
    if (!box.empty()) out.push_back(framed(DividerStyle::Dashed, 3, std::move(box)));
}

namespace {

// Kitchen quantities also read texts ("3"); anything unreadable counts 1.
std::int64_t kitchen_quantity(const Json &element) {
    const Json *v = first_present(element, {"quantity", "qty"});
    if (v == nullptr) return 1;
    if (auto i = json_integer(*v)) return *i;
    if (v->is_string()) {
        const auto parsed = read_lenient_integer(*v);
        return parsed.value_or(1);
    }
    return 1;
}

std::int64_t receipt_quantity(const Json &element) {
    if (auto q = integer_of(present(element, "quantity"))) return *q;
    if (auto q = integer_of(present(element, "qty"))) return *q;
    return 1;
}

} // namespace

std::vector<ItemLine> item_lines(const Json &payload, ItemVariant variant) {
    std::vector<ItemLine> lines;
    const Json *items = present(payload, "items");
    if (items == nullptr || !items->is_array()) return lines;
    lines.reserve(items->size());
    std::int64_t position = 0;
    for (const auto &element : *items) {
        ++position;
        ItemLine line;
        const Json *name = present(element, "name");
        line.name = is_text(name) ? text_of(name) : "-";
        const Json *note = first_present(element, {"item_note", "note", "notes"});
        if (is_non_blank_text(note))
            line.note_line =
                std::string("\n") + (variant == ItemVariant::Kitchen ? "  • " : "  * ") + trimmed_text(note);
        line.name_cell = line.name + line.note_line;
        line.position = to_persian_digits(format_int(position));
        if (variant == ItemVariant::Kitchen) {
            line.quantity = kitchen_quantity(element);
        } else {
            line.quantity = receipt_quantity(element);
            line.unit_price = integer_of(present(element, "unit_price")).value_or(0);
            line.line_total = saturating_mul(line.unit_price, line.quantity);
        }
        line.modifiers = collect_item_modifiers(element);
        lines.push_back(std::move(line));
    }
    return lines;
}

Totals totals(const Json &payload, const std::vector<ItemLine> &lines) {
    std::int64_t computed = 0;
    for (const auto &line : lines) {
        computed = saturating_add(computed, line.line_total);
        for (const auto &m : line.modifiers)
            computed = saturating_add(computed, m.total);
    }
    Totals t;
    t.shown_subtotal = integer_of(present(payload, "subtotal")).value_or(computed);
    auto positive = [](std::optional<std::int64_t> v) -> std::optional<std::int64_t> {
        return (v && *v > 0) ? v : std::nullopt;
    };
    t.discount = positive(integer_of(present(payload, "discount")));
    t.tax = positive(integer_of(present(payload, "tax")));
    t.delivery_fee = positive(integer_of(first_present(payload, {"delivery_fee", "shipping_fee"})));
    // Without a given total, the payable follows from the lines printed above
    // it, so the receipt adds up.
    std::int64_t fromLines = t.shown_subtotal;
    if (t.discount) fromLines = saturating_add(fromLines, -*t.discount);
    if (t.tax) fromLines = saturating_add(fromLines, *t.tax);
    if (t.delivery_fee) fromLines = saturating_add(fromLines, *t.delivery_fee);
    t.payable = integer_of(present(payload, "total")).value_or(fromLines);
    t.currency = currency_label(payload);
    return t;
}

std::optional<std::string> payment_status(const Json &payload) {
    const Json *v = first_present(payload, {"payment_status_label", "payment_status"});
    return is_non_blank_text(v) ? std::optional(text_of(v)) : std::nullopt;
}

std::optional<std::string> reference_number(const Json &payload) {
    const Json *v = first_present(payload, {"tracking_code", "reference_number"});
    return is_non_blank_text(v) ? std::optional(text_of(v)) : std::nullopt;
}

std::string footer_brand(const Json &payload, FooterVariant variant) {
    const Json *v = present(payload, "footer_brand");
    const bool given = is_non_blank_text(v);
    const std::string domainPrefix = std::string(kWebDomain) + " | ";
    switch (variant) {
    case FooterVariant::Kitchen:
        if (given && text_of(v) != kBrandText) return text_of(v);
        return domainPrefix + std::string(kBrandText);
    case FooterVariant::Domain: return domainPrefix + (given ? text_of(v) : std::string(kBrandText));
    case FooterVariant::Plain: break;
    }
    return given ? text_of(v) : std::string(kBrandText);
}

std::string quantity_cell(std::int64_t quantity) { return to_persian_digits(format_int(quantity)); }
std::string money_cell(std::int64_t amount) { return format_money(amount, ""); }
std::string modifier_money_cell(std::int64_t amount) { return amount == 0 ? "" : format_money(amount, ""); }
std::string modifier_name_cell(const ItemModifier &modifier) { return "  + " + modifier.name; }

ReceiptBlock text_block(std::string text, float font_size, bool bold, Alignment align,
                        std::optional<float> line_height) {
    ReceiptBlock::Text b;
    b.text = std::move(text);
    b.font_size = font_size;
    b.bold = bold;
    b.align = align;
    b.line_height = line_height;
    return b;
}

ReceiptBlock key_value(std::string key, std::string value, float font_size, bool bold) {
    ReceiptBlock::KeyValue b;
    b.key = std::move(key);
    b.value = std::move(value);
    b.font_size = font_size;
    b.bold = bold;
    return b;
}

ReceiptBlock framed(DividerStyle style, std::uint32_t padding, std::vector<ReceiptBlock> blocks) {
    ReceiptBlock::FramedBox b;
    b.border_style = style;
    b.padding_dots = padding;
    b.blocks = std::move(blocks);
    return b;
}

ReceiptBlock divider(DividerStyle style) { return ReceiptBlock::Divider{style}; }

GridColumn column(std::string title, float width_pct, Alignment align) {
    return GridColumn{std::move(title), width_pct, align};
}

ReceiptBlock compact_header(std::string order_label, const std::string &order_number, std::string venue,
                            const Json &payload, const DateTime &when) {
    ReceiptBlock::CompactHeader compact;
    compact.order_label = std::move(order_label);
    compact.order_number = to_persian_digits(order_number);
    compact.venue_name = std::move(venue);
    compact.branch_name = branch_label(payload);
    compact.date = to_persian_digits(when.date);
    compact.time = to_persian_digits(when.time);
    compact.show_vertical_dividers = true;
    return compact;
}

void append_service_tracking(std::vector<ReceiptBlock> &out, std::string service_key, const std::string &service,
                             const std::optional<std::string> &tracking) {
    const bool hasTracking = tracking && !tracking->empty();
    if (service.empty() && !hasTracking) return;
    out.push_back(two_column(service.empty() ? std::string() : std::move(service_key), service,
                             hasTracking ? "پیگیری:" : "", hasTracking ? *tracking : std::string(), 14, false));
}

ReceiptBlock priced_item_grid(const std::vector<ItemLine> &lines, std::vector<GridColumn> columns) {
    ReceiptBlock::GridTable grid;
    grid.font_size = 15;
    grid.has_cell_borders = true;
    grid.columns = std::move(columns);
    for (const auto &line : lines) {
        grid.rows.push_back({line.position, line.name_cell, quantity_cell(line.quantity), money_cell(line.unit_price),
                             money_cell(line.line_total)});
        for (const auto &m : line.modifiers)
            grid.rows.push_back({"", modifier_name_cell(m), quantity_cell(m.quantity),
                                 modifier_money_cell(m.unit_price), modifier_money_cell(m.total)});
    }
    return grid;
}

ReceiptBlock totals_box(const Json &payload, const Totals &t, const TotalsBoxStyle &style) {
    std::vector<ReceiptBlock> sums;
    sums.push_back(
        key_value(style.subtotal_label, format_money(t.shown_subtotal, t.currency), style.subtotal_size, false));
    if (t.discount) sums.push_back(key_value("تخفیف:", format_money(*t.discount, t.currency), 15, false));
    if (t.tax) sums.push_back(key_value("مالیات و عوارض:", format_money(*t.tax, t.currency), 15, false));
    if (t.delivery_fee)
        sums.push_back(key_value(style.delivery_label, format_money(*t.delivery_fee, t.currency), 15, false));
    sums.push_back(key_value("مبلغ قابل پرداخت:", format_money(t.payable, t.currency), style.payable_size, true));
    if (auto status = payment_status(payload))
        sums.push_back(key_value("وضعیت پرداخت:", *status, style.status_size, true));
    if (auto ref = reference_number(payload))
        sums.push_back(key_value("کد پیگیری:", to_persian_digits(*ref), 14, false));
    return framed(DividerStyle::Solid, 4, std::move(sums));
}

} // namespace qiro::agent::receipts::rules
