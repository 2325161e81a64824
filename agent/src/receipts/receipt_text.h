#pragma once

// Small text functions the receipt layouts share: Persian digits, money,
// times, item modifiers, Unicode-aware trimming of UTF-8 text, and the
// look-up of a payload's members.

#include "receipts/receipt_block.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qiro::agent::receipts {

// The value of a key when the payload is an object holding it (null too:
// a null member decides like any other, it does not pass to the next key).
const Json *present(const Json &payload, std::string_view key);
// The first of the keys that is present decides; nullptr when none is.
const Json *first_present(const Json &payload, std::initializer_list<std::string_view> keys);

// One modifier line of an item.
struct ItemModifier {
    std::string name;
    std::int64_t quantity = 1; // at least 1
    std::int64_t unit_price = 0;
    std::int64_t total = 0; // unit_price * quantity, saturated

    bool operator==(const ItemModifier &) const = default;
};

// "14:35:09" -> "14:35"; no colon -> the trimmed text.
std::string short_time(std::string_view text);
// (date, time) from "1403/02/11 - 14:35", ISO "2024-05-01T14:35:09Z", "d t", "t".
std::pair<std::string, std::string> split_date_time(std::string_view text);
// 1250000, "تومان" -> "۱٬۲۵۰٬۰۰۰ تومان".
std::string format_money(std::int64_t amount, std::string_view label);
std::vector<ItemModifier> collect_item_modifiers(const Json &item);
// "تومان" or "ریال" for the payload.
std::string currency_label(const Json &payload);
std::string format_int(std::int64_t value);
// ASCII digits to U+06F0..U+06F9; everything else unchanged.
std::string to_persian_digits(std::string_view text);
// Letters and numbers of any script and "-" stay; every other character
// becomes "_" (one "_" per character, so the length in characters is kept).
std::string sanitize_asset_id(std::string_view id);

// Sums and products that stop at the int64 bounds instead of overflowing.
std::int64_t saturating_add(std::int64_t a, std::int64_t b);
std::int64_t saturating_mul(std::int64_t a, std::int64_t b);

// Unicode White_Space, and Alphabetic or Nd/Nl/No.
bool is_unicode_white_space(char32_t c);
bool is_unicode_alnum(char32_t c);
// Leading and trailing Unicode white space removed (bytes in between kept).
std::string trim_unicode(std::string_view text);
bool is_blank(std::string_view text);
// Cuts a UTF-8 text to at most max_bytes without splitting a character.
std::string utf8_prefix(std::string_view text, std::size_t max_bytes);

// The value of a member read as an integer the way modifiers are: an integer
// (saturated), a number truncated toward zero, or a string "+12"/"-3"/"7".
std::optional<std::int64_t> read_lenient_integer(const Json &value);
// A JSON number that is a whole number within the signed 64-bit range.
std::optional<std::int64_t> json_integer(const Json &value);

} // namespace qiro::agent::receipts
