#pragma once

// How the built-in layouts read an order payload: the rules they share for
// the order reference, branch, dates, service type, customer, items, totals
// and footer, plus small builders for the blocks they emit.

#include "receipts/receipt_block.h"
#include "receipts/receipt_text.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qiro::agent::receipts::rules {

// The product's public web domain printed in receipt footers.
inline constexpr std::string_view kWebDomain = "qiro.app";
inline constexpr std::string_view kBrandText = "منو دیجیتال قیرو";

bool is_text(const Json *v);
bool is_non_blank_text(const Json *v);
// The string's text, or "" for anything else.
std::string text_of(const Json *v);
std::string trimmed_text(const Json *v);
std::optional<std::int64_t> integer_of(const Json *v);

// Order number, ticket number: first present of primary keys, else the
// tracking code cut to 8 bytes. nullopt when the layout has nothing real to
// print.
std::optional<std::string> order_reference(const Json &payload, std::initializer_list<std::string_view> primary_keys);

// "شعبه ..." from "branch_name" / "branch", or nullopt.
std::optional<std::string> branch_label(const Json &payload);

struct DateTime {
    std::string date;
    std::string time;
};
DateTime header_date_time_kitchen(const Json &payload);
// Receipt variant; without a date in the payload both parts are empty.
DateTime header_date_time_receipt(const Json &payload);

// The label for fulfillment_label / fulfillment_type; the kitchen falls back
// to the order source and then to dine-in, receipts to "".
std::string service_type_label(const Json &payload, bool kitchen_fallback);

// The tracking code in Persian digits when it is a text.
std::optional<std::string> tracking_text(const Json &payload);

struct CustomerDetails {
    std::string name, phone, zone, instructions, address, note;
};
enum class NoteOrder { Kitchen, Receipt };
CustomerDetails customer_details(const Json &payload, NoteOrder note_order);
// Appends the dashed customer box when it has content.
void append_customer_box(std::vector<ReceiptBlock> &out, const CustomerDetails &details, bool include_note);

enum class ItemVariant { Kitchen, Receipt };
struct ItemLine {
    std::string name_cell; // the name, then the note's line when there is one
    std::string name;
    std::string note_line; // "\n" and the bulleted note, or empty
    std::string position;  // Persian digits
    std::int64_t quantity = 1;
    std::int64_t unit_price = 0;
    std::int64_t line_total = 0;
    std::vector<ItemModifier> modifiers;
};
std::vector<ItemLine> item_lines(const Json &payload, ItemVariant variant);

struct Totals {
    std::int64_t shown_subtotal = 0;
    std::int64_t payable = 0;
    std::optional<std::int64_t> discount;
    std::optional<std::int64_t> tax;
    std::optional<std::int64_t> delivery_fee;
    std::string currency;
};
Totals totals(const Json &payload, const std::vector<ItemLine> &lines);

// Payment status ("payment_status_label" / "payment_status") and reference
// ("tracking_code" / "reference_number") when they are non-blank texts.
std::optional<std::string> payment_status(const Json &payload);
std::optional<std::string> reference_number(const Json &payload);

enum class FooterVariant { Kitchen, Domain, Plain };
std::string footer_brand(const Json &payload, FooterVariant variant);

// Persian-digit quantity cell, money cell without a label ("" for 0 where
// the layout hides zero modifier prices).
std::string quantity_cell(std::int64_t quantity);
std::string money_cell(std::int64_t amount);
std::string modifier_money_cell(std::int64_t amount);
std::string modifier_name_cell(const ItemModifier &modifier);

// The header box's first row: order label and number, venue, branch, date
// and time.
ReceiptBlock compact_header(std::string order_label, const std::string &order_number, std::string venue,
                            const Json &payload, const DateTime &when);
// Service type beside the tracking text, each side only when it is there;
// nothing when both are missing.
void append_service_tracking(std::vector<ReceiptBlock> &out, std::string service_key, const std::string &service,
                             const std::optional<std::string> &tracking);
// The receipt item grid: position, name, quantity, unit price, line total,
// each modifier on its own row below its item.
ReceiptBlock priced_item_grid(const std::vector<ItemLine> &lines, std::vector<GridColumn> columns);

// Where the receipt layouts' totals boxes differ.
struct TotalsBoxStyle {
    std::string subtotal_label;
    float subtotal_size = 0;
    std::string delivery_label;
    float payable_size = 0;
    float status_size = 0;
};
// Subtotal, discount, tax, delivery, payable, payment status and reference
// in a solid box; the optional ones only when present.
ReceiptBlock totals_box(const Json &payload, const Totals &t, const TotalsBoxStyle &style);

// Block builders.
ReceiptBlock two_column(std::string right_key, std::string right_value, std::string left_key, std::string left_value,
                        float font_size, bool bold);
ReceiptBlock text_block(std::string text, float font_size, bool bold, Alignment align,
                        std::optional<float> line_height = std::nullopt);
ReceiptBlock key_value(std::string key, std::string value, float font_size, bool bold);
ReceiptBlock framed(DividerStyle style, std::uint32_t padding, std::vector<ReceiptBlock> blocks);
ReceiptBlock divider(DividerStyle style);
GridColumn column(std::string title, float width_pct, Alignment align);

} // namespace qiro::agent::receipts::rules
