/*
 * Reads loosely typed payload values and turns them into the strings and integers that receipts
 * show. The functions keep no state between calls; missing or unusable input mostly gives an empty
 * string, a null pointer, nullopt or a default. Text passes through decode_utf8 wherever whole
 * characters matter, and trim_unicode is the common cleaning step for dates, times and modifier
 * names. Modifier prices go through the lenient integer reader and saturating arithmetic, so an
 * absurd number cannot overflow.
 */
#include "receipts/receipt_text.h"

#include "common/json/json.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qiro::agent::receipts {
namespace {

// Decodes one UTF-8 sequence at text[i]; an invalid byte decodes as itself
// with length 1 and a value no test accepts.
char32_t decode_utf8(std::string_view text, std::size_t i, std::size_t &len) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    // cont checks the bounds as well as the byte, and at does not: at(k) may be used only after
    // cont(k) was true.
    auto cont = [&](std::size_t k) {
        return i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    };
    auto at = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[i + k]) & 0x3F); };
    if (b0 < 0x80) {
        len = 1;
        return b0;
    }
    // Lead bytes 0xC0 and 0xC1 could only start overlong forms of ASCII characters, so they are
    // refused.
    if ((b0 & 0xE0) == 0xC0 && b0 >= 0xC2 && cont(1)) {
        len = 2;
        return (static_cast<char32_t>(b0 & 0x1F) << 6) | at(1);
    }
    if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        const char32_t c = (static_cast<char32_t>(b0 & 0x0F) << 12) | (at(1) << 6) | at(2);
        // Refuses overlong forms and surrogates. The code then falls through to the invalid case,
        // since such a lead byte cannot match the four-byte test.
        if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
            len = 3;
            return c;
        }
    }
    if ((b0 & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
        const char32_t c = (static_cast<char32_t>(b0 & 0x07) << 18) | (at(1) << 12) | (at(2) << 6) | at(3);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            len = 4;
            return c;
        }
    }
    // The length of 1 guarantees that every caller's loop moves on, and decoding resumes at the
    // very next byte.
    len = 1;
    return 0xFFFFFFFF;
}

std::string_view before(std::string_view s, std::size_t pos) { return s.substr(0, pos); }

} // namespace

// A key whose value is JSON null still counts as present. The pointer refers into payload and is
// good only as long as payload is neither changed nor destroyed.
const Json *present(const Json &payload, std::string_view key) {
    if (!payload.is_object()) return nullptr;
    const auto it = payload.find(key);
    return it == payload.end() ? nullptr : &*it;
}

// The order of keys is their priority. The first one found wins even if its value has an unusable
// type; later keys are not tried then.
const Json *first_present(const Json &payload, std::initializer_list<std::string_view> keys) {
    for (const auto key : keys)
        if (const Json *v = present(payload, key)) return v;
    return nullptr;
}

// A sum overflows only when both operands have the same sign, so the sign of b alone tells which
// end to stop at.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

// An overflowing product has no zero operand, so differing signs mean the true result is negative.
std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        return ((a < 0) != (b < 0)) ? std::numeric_limits<std::int64_t>::min()
                                    : std::numeric_limits<std::int64_t>::max();
    return r;
}

// Zero-width characters such as U+200B are not in this set, so trimming leaves them in place.
bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trim_unicode(std::string_view text) {
    std::size_t start = 0;
    std::size_t end = 0;
    bool found = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 1;
        const char32_t c = decode_utf8(text, i, len);
        if (!is_unicode_white_space(c)) {
            if (!found) start = i;
            found = true;
            // Moves past each non-white character, so after one pass it marks the end of the last
            // one. White space inside the text stays, and invalid bytes count as text and are
            // kept.
            end = i + len;
        }
        i += len;
    }
    return found ? std::string(text.substr(start, end - start)) : std::string();
}

bool is_blank(std::string_view text) { return trim_unicode(text).empty(); }

// Cuts only between characters, so the result can be shorter than max_bytes: a two-byte character
// with a limit of 1 gives an empty string.
std::string utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t len = 1;
        decode_utf8(text, i, len);
        if (i + len > max_bytes) break;
        i += len;
    }
    return std::string(text.substr(0, i));
}

// Drops the seconds: "12:34:56" has colons at 2 and 5, so two characters after the first colon are
// kept and the result is "12:34". Text without a colon comes back trimmed; nothing is padded or
// checked to be a number.
std::string short_time(std::string_view text) {
    const std::string t = trim_unicode(text);
    if (t.empty()) return {};
    const auto first = t.find(':');
    if (first == std::string::npos) return t;
    const auto second = t.find(':', first + 1);
    const std::string_view rest = std::string_view(t).substr(first + 1);
    const std::string_view minutes = second == std::string::npos ? rest : rest.substr(0, second - first - 1);
    return trim_unicode(std::string_view(t).substr(0, first)) + ":" + trim_unicode(minutes);
}

std::pair<std::string, std::string> split_date_time(std::string_view text) {
    const std::string t = trim_unicode(text);
    if (t.empty()) return {"", ""};
    const std::string_view v = t;
    // This must be tried before the single space, which would otherwise split "2024/05/01 - 12:30"
    // at its first space and leave the dash in the time.
    if (const auto pos = v.find(" - "); pos != std::string_view::npos)
        return {trim_unicode(before(v, pos)), short_time(v.substr(pos + 3))};
    if (const auto pos = v.find('T'); pos != std::string_view::npos) {
        std::string_view after = v.substr(pos + 1);
        // Drops fractions of a second: "2024-05-01T12:30:45.123" gives "2024-05-01" and "12:30".
        if (const auto dot = after.find('.'); dot != std::string_view::npos) after = after.substr(0, dot);
        return {trim_unicode(before(v, pos)), short_time(after)};
    }
    if (const auto pos = v.find(' '); pos != std::string_view::npos)
        return {trim_unicode(before(v, pos)), short_time(v.substr(pos + 1))};
    // With no separator, a colon marks the text as a time alone; anything else is taken as a date
    // alone.
    if (v.find(':') != std::string_view::npos) return {"", short_time(v)};
    return {t, ""};
}

std::string format_int(std::int64_t value) { return std::to_string(value); }

// Works byte by byte without harming other characters, as the bytes of a multi-byte UTF-8
// character are all 0x80 or above. Each digit grows to two bytes, hence the doubled reserve.
std::string to_persian_digits(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char ch : text) {
        if (ch >= '0' && ch <= '9') {
            // U+06F0 + d is 0xDB 0xB0+d in UTF-8.
            out.push_back(static_cast<char>(0xDB));
            out.push_back(static_cast<char>(0xB0 + (ch - '0')));
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

std::string format_money(std::int64_t amount, std::string_view label) {
    // The sign is taken off the text and not the number, because the smallest 64-bit value has no
    // positive counterpart.
    const std::string digits = std::to_string(amount);
    const bool negative = !digits.empty() && digits[0] == '-';
    const std::string_view body = std::string_view(digits).substr(negative ? 1 : 0);
    std::string grouped = negative ? "-" : "";
    for (std::size_t i = 0; i < body.size(); ++i) {
        // A separator goes in wherever a multiple of three digits is left: in 1234567 before the 2
        // (six left) and before the 5 (three left).
        if (i > 0 && (body.size() - i) % 3 == 0) grouped += "\xD9\xAC"; // U+066C
        grouped += body[i];
    }
    std::string out = to_persian_digits(grouped);
    if (!label.empty()) {
        out += ' ';
        out += label;
    }
    return out;
}

// The strict reader: floats and strings give nullopt, and so does an unsigned value above the
// signed maximum, which read_lenient_integer clamps instead.
std::optional<std::int64_t> json_integer(const Json &value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::int64_t> read_lenient_integer(const Json &value) {
    // Unsigned comes first because is_number_integer is true for unsigned values too, and reading
    // a large one as signed would change it.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::numeric_limits<std::int64_t>::max();
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isnan(d)) return std::nullopt;
        // Fractions are cut off, so 2.9 reads as 2 and -2.9 as -2. What does not fit, infinities
        // included, goes to the nearer end of the range.
        if (const auto n = common::json::checkedNumber<std::int64_t>(d, common::json::Fraction::truncate)) return n;
        return d > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    if (value.is_string()) {
        const auto &s = value.get_ref<const std::string &>();
        if (s.empty()) return std::nullopt;
        std::size_t i = 0;
        bool negative = false;
        if (s[0] == '+' || s[0] == '-') {
            negative = s[0] == '-';
            i = 1;
        }
        if (i == s.size()) return std::nullopt;
        // After one optional sign only ASCII digits are accepted; "12.5" and " 7" give nullopt.
        for (std::size_t k = i; k < s.size(); ++k)
            if (s[k] < '0' || s[k] > '9') return std::nullopt;
        // Parse with the sign so the smallest value fits.
        std::string digits = negative ? "-" + s.substr(i) : s.substr(i);
        // from_chars does not accept a leading "+", which is why the sign was taken off above. A
        // string out of range gives nullopt here, unlike a number, which is clamped.
        std::int64_t out = 0;
        const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), out);
        if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

std::vector<ItemModifier> collect_item_modifiers(const Json &item) {
    std::vector<ItemModifier> out;
    if (!item.is_object()) return out;
    const auto mods = item.find("modifiers");
    if (mods == item.end() || !mods->is_array()) return out;
    for (const auto &m : *mods) {
        // An entry that is not an object finds no key here, gets an empty name and is skipped.
        const Json *nameValue =
            first_present(m, {"raw_name", "name", "modifier_name", "modifier_item_name", "group_name"});
        std::string name = (nameValue && nameValue->is_string()) ? trim_unicode(nameValue->get<std::string>()) : "";
        if (name.empty()) continue;
        // Cuts a quantity written into the name, as the quantity is returned in a field of its
        // own: "Cheese (x2)" becomes "Cheese". The last match counts, and everything after it goes
        // too.
        if (const auto pos = name.rfind(" (\xC3\x97"); pos != std::string::npos) { // " (×"
            name = trim_unicode(std::string_view(name).substr(0, pos));
        } else if (const auto pos2 = name.rfind(" (x"); pos2 != std::string::npos) {
            name = trim_unicode(std::string_view(name).substr(0, pos2));
        }
        // Leading plus signs are dropped as well, so "+ Cheese" gives "Cheese".
        std::size_t plus = 0;
        while (plus < name.size() && name[plus] == '+')
            ++plus;
        name = trim_unicode(std::string_view(name).substr(plus));

        // A quantity that is missing, unreadable or below 1 counts as 1. A missing or unreadable
        // price counts as 0, while a negative one is kept.
        std::int64_t quantity = 1;
        if (const Json *q = first_present(m, {"quantity", "qty"})) quantity = read_lenient_integer(*q).value_or(1);
        if (quantity < 1) quantity = 1;
        std::int64_t unit = 0;
        if (const Json *p = first_present(m, {"price", "price_adjustment"}))
            unit = read_lenient_integer(*p).value_or(0);
        // The last value is the price for the whole quantity: 5000 with quantity 2 gives 10000.
        out.push_back({std::move(name), quantity, unit, saturating_mul(unit, quantity)});
    }
    return out;
}

// The label outranks the code: a label containing the word for rial gives rial even when currency
// is "IRT". A label with neither word is ignored, and without a usable code the result is rial.
std::string currency_label(const Json &payload) {
    static const std::string toman = "\xD8\xAA\xD9\x88\xD9\x85\xD8\xA7\xD9\x86"; // تومان
    static const std::string rial = "\xD8\xB1\xDB\x8C\xD8\xA7\xD9\x84";          // ریال
    if (payload.is_object()) {
        if (const auto it = payload.find("currency_label"); it != payload.end() && it->is_string()) {
            const auto &s = it->get_ref<const std::string &>();
            if (s.find(toman) != std::string::npos) return toman;
            if (s.find(rial) != std::string::npos) return rial;
        }
        if (const auto it = payload.find("currency"); it != payload.end() && it->is_string()) {
            const auto &s = it->get_ref<const std::string &>();
            if (s == "IRT" || s == "toman") return toman;
        }
    }
    return rial;
}

// Replaces each character other than letters, digits and "-" by one "_", whatever its length in
// bytes: "a/b.png" becomes "a_b_png". Different ids can therefore give the same result.
std::string sanitize_asset_id(std::string_view id) {
    std::string out;
    out.reserve(id.size());
    for (std::size_t i = 0; i < id.size();) {
        std::size_t len = 1;
        const char32_t c = decode_utf8(id, i, len);
        // The marker for an invalid byte is ruled out before the character test, so each such byte
        // becomes a "_" of its own.
        if (c == U'-' || (c != 0xFFFFFFFF && is_unicode_alnum(c)))
            out.append(id.substr(i, len));
        else
            out.push_back('_');
        i += len;
    }
    return out;
}

} // namespace qiro::agent::receipts
