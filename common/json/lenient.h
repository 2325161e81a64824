#pragma once

// Lenient field readers, for records that take what they can from an answer
// and let the rest default (list rows, events, LAN bodies, the stand-in's
// request bodies). Beside them, json.h's strict readers refuse a wrong type.
//
// The contract, the same for every kind:
// - `obj` that is no object, a missing member and a null member all read as
//   absent; a reader never throws.
// - A member of another kind reads as absent too (no number from a boolean,
//   no text from a number), except where a reader below says otherwise, and
//   except in the refusing forms (a Refuse argument), which throw the
//   record's own error for it.
// - Integers are exact: a JSON float is no integer, 2.9 reads as absent
//   rather than being cut to 2, and 3.0 as absent too (json.h keeps 3 and 3.0
//   apart, and so do these). A value outside the target type's range reads
//   as absent. truncated() is the one reader that takes the whole part.
// - Numbers are finite: NaN and infinities read as absent.
// - Numeric text ("12", " 2.5 ") counts only where the caller says
//   `NumericText::accepted`: some answers send decimals as text, most never do.

#include "common/json/json.h"

#include <QString>

#include <cmath>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace qiro::common::json::lenient {

enum class NumericText {
    refused,  // only JSON numbers
    accepted, // also text holding the number, blanks around it ignored
};

// The member when it is present and not null (`obj` may be any value).
const Json *member(const Json &obj, std::string_view key);
// A member that is present and not null.
inline bool present(const Json &obj, std::string_view key) { return member(obj, key) != nullptr; }

// The member as a value: a null when it is absent (or `obj` is no object), so
// that a nested member reads as one: text(at(row, "branch"), "name").
const Json &at(const Json &obj, std::string_view key);
// The key is there, null or not.
inline bool listed(const Json &obj, std::string_view key) { return obj.is_object() && obj.contains(std::string(key)); }
// The member of `obj`, or where `obj` does not list `key` at all, the member
// of its object `within` (answers that wrap their fields once more, in
// "data"). A null that `obj` lists stays null: it does not fall through.
const Json &atOrWithin(const Json &obj, std::string_view key, std::string_view within);

// Several names for one field (senders that differ, a renamed member): the
// readers below that take `Keys` read the first key whose member is present
// and not null, and only that one; a later key is not read where that member
// is of another kind (it reads as absent, or is refused).
using Keys = std::initializer_list<std::string_view>;
// The first of `keys` present and not null.
std::optional<std::string_view> firstPresentKey(const Json &obj, Keys keys);
inline const Json *member(const Json &obj, Keys keys) {
    const auto key = firstPresentKey(obj, keys);
    return key ? member(obj, *key) : nullptr;
}
const Json &at(const Json &obj, Keys keys);

// A JSON string.
std::optional<QString> text(const Json &obj, std::string_view key);
inline QString textOr(const Json &obj, std::string_view key, const QString &fallback = {}) {
    return text(obj, key).value_or(fallback);
}
// A JSON string as it is, any other value as its compact JSON text (12, 2.5,
// true, {"a":1}): for bodies where peers send ids and codes either way.
std::optional<QString> textForm(const Json &obj, std::string_view key);
inline QString textFormOr(const Json &obj, std::string_view key, const QString &fallback = {}) {
    return textForm(obj, key).value_or(fallback);
}

// Text as it is, an integer as its digits, another finite number as `form`
// writes it (plainDecimals: 2.0 -> "2", 0.25 -> "0.25"), for forms that show
// in a text field whatever the answer sent. Flags, lists and objects: absent.
using NumberForm = QString (*)(double);
QString plainDecimals(double value);
std::optional<QString> textOrNumber(const Json &obj, std::string_view key, NumberForm form = plainDecimals);
inline QString textOrNumberOr(const Json &obj, std::string_view key, const QString &fallback = {},
                              NumberForm form = plainDecimals) {
    return textOrNumber(obj, key, form).value_or(fallback);
}

// Empty text as absent, for fields where "" means "not given".
inline std::optional<QString> nonEmpty(std::optional<QString> text) {
    if (text && text->isEmpty()) return std::nullopt;
    return text;
}

// An id that may come as text or as a whole number: text as it is, an
// integer as its decimal digits ("42"). Floats, booleans and the rest: absent.
std::optional<QString> id(const Json &obj, std::string_view key);
inline QString idOr(const Json &obj, std::string_view key, const QString &fallback = {}) {
    return id(obj, key).value_or(fallback);
}

// A JSON boolean; 1, 0, "true" and the like are not flags.
std::optional<bool> flag(const Json &obj, std::string_view key);
inline bool flagOr(const Json &obj, std::string_view key, bool fallback) { return flag(obj, key).value_or(fallback); }
// True only for the JSON boolean true.
inline bool isTrue(const Json &obj, std::string_view key) { return flagOr(obj, key, false); }

// Which other values a flag reads from, where senders or stored rows write
// flags as digits or words.
enum class FlagForms {
    booleans, // true and false only, as flag() reads
    digits,   // also the integers 1 and 0 and the texts "1" and "0", exactly
    loose,    // also any number (0 is false, the rest true) and the texts "true",
              // "false", "1" and "0", in any case and with blanks around
};
std::optional<bool> flag(const Json &obj, std::string_view key, FlagForms forms);
inline bool flagOr(const Json &obj, std::string_view key, bool fallback, FlagForms forms) {
    return flag(obj, key, forms).value_or(fallback);
}

// A finite number (and numeric text when accepted).
std::optional<double> number(const Json &obj, std::string_view key, NumericText text = NumericText::refused);
inline double numberOr(const Json &obj, std::string_view key, double fallback,
                       NumericText text = NumericText::refused) {
    return number(obj, key, text).value_or(fallback);
}

// A finite number, or text that `read` makes a number of (a feature's own
// reading of typed digits); absent for the rest.
using TextNumber = std::optional<double> (*)(const QString &text);
std::optional<double> number(const Json &obj, std::string_view key, TextNumber read);

// A JSON integer that T holds (and text of one when accepted: "12", " -3 ";
// "3.0" and "2.9" are absent like 3.0 and 2.9).
template <WholeNumber T = qint64>
std::optional<T> integer(const Json &obj, std::string_view key, NumericText text = NumericText::refused);
template <WholeNumber T = qint64>
T integerOr(const Json &obj, std::string_view key, T fallback, NumericText text = NumericText::refused) {
    return integer<T>(obj, key, text).value_or(fallback);
}

// A JSON number with no fraction that T holds: 3 and 3.0 alike, 2.9 absent
// (text when accepted as for integer()), for fields whose senders write
// whole numbers as floats.
template <WholeNumber T = qint64>
std::optional<T> whole(const Json &obj, std::string_view key, NumericText text = NumericText::refused);
template <WholeNumber T = qint64>
T wholeOr(const Json &obj, std::string_view key, T fallback, NumericText text = NumericText::refused) {
    return whole<T>(obj, key, text).value_or(fallback);
}

// The whole part of a JSON number, cut toward zero (2.9 -> 2, -2.9 -> -2;
// text when accepted holds digits only: "12" is 12, "12.5" none), for
// counts whose senders are known to write them as floats and whose readers
// have always taken the whole part. New fields use integer().
template <WholeNumber T = qint64>
std::optional<T> truncated(const Json &obj, std::string_view key, NumericText text = NumericText::refused);
template <WholeNumber T = qint64>
T truncatedOr(const Json &obj, std::string_view key, T fallback, NumericText text = NumericText::refused) {
    return truncated<T>(obj, key, text).value_or(fallback);
}

// The same readings of a value already in hand (a list's element, a nested
// value): null and other kinds read as absent.
std::optional<double> numberValue(const Json &value, NumericText text = NumericText::refused);
std::optional<QString> textFormValue(const Json &value);
template <WholeNumber T = qint64>
std::optional<T> integerValue(const Json &value, NumericText text = NumericText::refused);
template <WholeNumber T = qint64>
std::optional<T> truncatedValue(const Json &value, NumericText text = NumericText::refused);

// ---- refusing forms ----
// For records that must fail on a member of the wrong kind rather than let it
// default. The readings are those above (absent, null and a document that is
// no object still read as absent), but a member that is present and cannot be
// read calls `refuse(key, problem)`, which throws the record's own error.
// `problem` reads after the key: "is not text", "is not a flag", "is not a
// number", "is not a whole number", or "is out of range" for a number of the
// right kind that T cannot hold. A refusal that returns is followed by
// refuseAsJsonError.
using Refuse = void (*)(std::string_view key, std::string_view problem);
// JsonError `key "k" is not text`.
[[noreturn]] void refuseAsJsonError(std::string_view key, std::string_view problem);

std::optional<QString> text(const Json &obj, std::string_view key, Refuse refuse);
inline QString textOr(const Json &obj, std::string_view key, const QString &fallback, Refuse refuse) {
    return text(obj, key, refuse).value_or(fallback);
}
// Text that must be there: missing and null are refused too.
QString requiredText(const Json &obj, std::string_view key, Refuse refuse = refuseAsJsonError);
std::optional<bool> flag(const Json &obj, std::string_view key, Refuse refuse);
inline bool flagOr(const Json &obj, std::string_view key, bool fallback, Refuse refuse) {
    return flag(obj, key, refuse).value_or(fallback);
}
std::optional<double> number(const Json &obj, std::string_view key, Refuse refuse,
                             NumericText text = NumericText::refused);
inline double numberOr(const Json &obj, std::string_view key, double fallback, Refuse refuse,
                       NumericText text = NumericText::refused) {
    return number(obj, key, refuse, text).value_or(fallback);
}
// A float, or a whole number outside T, is refused.
template <WholeNumber T = qint64>
std::optional<T> integer(const Json &obj, std::string_view key, Refuse refuse, NumericText text = NumericText::refused);
template <WholeNumber T = qint64>
T integerOr(const Json &obj, std::string_view key, T fallback, Refuse refuse, NumericText text = NumericText::refused) {
    return integer<T>(obj, key, refuse, text).value_or(fallback);
}
template <WholeNumber T = qint64>
std::optional<T> whole(const Json &obj, std::string_view key, Refuse refuse, NumericText text = NumericText::refused);
template <WholeNumber T = qint64>
T wholeOr(const Json &obj, std::string_view key, T fallback, Refuse refuse, NumericText text = NumericText::refused) {
    return whole<T>(obj, key, refuse, text).value_or(fallback);
}
template <WholeNumber T = qint64>
std::optional<T> truncated(const Json &obj, std::string_view key, Refuse refuse,
                           NumericText text = NumericText::refused);
template <WholeNumber T = qint64>
T truncatedOr(const Json &obj, std::string_view key, T fallback, Refuse refuse,
              NumericText text = NumericText::refused) {
    return truncated<T>(obj, key, refuse, text).value_or(fallback);
}

// The bounds a figure must keep, both ends included. `whole` also asks for
// no fraction, in whichever form the number came: 3.0, and "3.0" where text
// is accepted, are 3; 2.5 is none.
struct Bounds {
    double low;
    double high;
    bool whole = false;
};
// A number read as number() reads it, refused "is not a whole number" when it
// has a fraction that `bounds` does not allow, else "is out of range" when it
// lies outside them.
std::optional<double> number(const Json &obj, std::string_view key, Refuse refuse, Bounds bounds,
                             NumericText text = NumericText::refused);
inline double numberOr(const Json &obj, std::string_view key, double fallback, Refuse refuse, Bounds bounds,
                       NumericText text = NumericText::refused) {
    return number(obj, key, refuse, bounds, text).value_or(fallback);
}

// ---- the same over several keys (see Keys) ----
template <class Read>
auto firstOf(const Json &obj, Keys keys, Read read) -> decltype(read(std::string_view{})) {
    if (const auto key = firstPresentKey(obj, keys)) return read(*key);
    return std::nullopt;
}
inline std::optional<QString> text(const Json &obj, Keys keys) {
    return firstOf(obj, keys, [&](std::string_view k) { return text(obj, k); });
}
inline QString textOr(const Json &obj, Keys keys, const QString &fallback = {}) {
    return text(obj, keys).value_or(fallback);
}
inline std::optional<QString> textForm(const Json &obj, Keys keys) {
    return firstOf(obj, keys, [&](std::string_view k) { return textForm(obj, k); });
}
inline QString textFormOr(const Json &obj, Keys keys, const QString &fallback = {}) {
    return textForm(obj, keys).value_or(fallback);
}
inline std::optional<double> number(const Json &obj, Keys keys, NumericText text = NumericText::refused) {
    return firstOf(obj, keys, [&](std::string_view k) { return number(obj, k, text); });
}
inline double numberOr(const Json &obj, Keys keys, double fallback, NumericText text = NumericText::refused) {
    return number(obj, keys, text).value_or(fallback);
}
inline std::optional<QString> text(const Json &obj, Keys keys, Refuse refuse) {
    return firstOf(obj, keys, [&](std::string_view k) { return text(obj, k, refuse); });
}
inline QString textOr(const Json &obj, Keys keys, const QString &fallback, Refuse refuse) {
    return text(obj, keys, refuse).value_or(fallback);
}
inline std::optional<bool> flag(const Json &obj, Keys keys, Refuse refuse) {
    return firstOf(obj, keys, [&](std::string_view k) { return flag(obj, k, refuse); });
}
inline std::optional<double> number(const Json &obj, Keys keys, Refuse refuse,
                                    NumericText text = NumericText::refused) {
    return firstOf(obj, keys, [&](std::string_view k) { return number(obj, k, refuse, text); });
}
inline double numberOr(const Json &obj, Keys keys, double fallback, Refuse refuse,
                       NumericText text = NumericText::refused) {
    return number(obj, keys, refuse, text).value_or(fallback);
}
inline std::optional<double> number(const Json &obj, Keys keys, Refuse refuse, Bounds bounds,
                                    NumericText text = NumericText::refused) {
    return firstOf(obj, keys, [&](std::string_view k) { return number(obj, k, refuse, bounds, text); });
}
inline double numberOr(const Json &obj, Keys keys, double fallback, Refuse refuse, Bounds bounds,
                       NumericText text = NumericText::refused) {
    return number(obj, keys, refuse, bounds, text).value_or(fallback);
}

// ---- implementation ----

namespace detail {
// Text holding a number, read in the C locale with blanks around it ignored.
// Absent for other text, NaN and infinities.
std::optional<double> numberInText(const Json &value);
// Text holding an integer, read exactly over all of i64 and u64.
std::optional<qint64> signedInText(const Json &value);
std::optional<quint64> unsignedInText(const Json &value);

// Under Fraction::reject a float is no whole number at all.
template <WholeNumber T>
std::optional<T> wholeNumber(const Json &value, NumericText text, Fraction fraction) {
    if (value.is_number_float() && fraction == Fraction::reject) return std::nullopt;
    if (value.is_number()) return checkedNumber<T>(value, fraction);
    if (text == NumericText::accepted && value.is_string()) {
        // Text holds a whole number as digits only: "12.5" is none, also where 12.5 is cut.
        if (const auto n = signedInText(value)) return checkedNumber<T>(*n);
        if (const auto n = unsignedInText(value)) return checkedNumber<T>(*n);
    }
    return std::nullopt;
}
// `reading` of a member, or the refusal when the member is there but unread.
template <class T>
std::optional<T> orRefused(const Json &obj, std::string_view key, std::optional<T> reading, Refuse refuse,
                           std::string_view problem) {
    if (!reading && member(obj, key)) {
        if (refuse) refuse(key, problem);
        refuseAsJsonError(key, problem);
    }
    return reading;
}
inline constexpr std::string_view kOutOfRange = "is out of range";
// Why a present member gave no whole number: one that no 64-bit type holds
// either is of the wrong kind, the rest are out of T's range.
template <class Read>
std::string_view wholeProblem(const Json &value, Read read, std::string_view wrongKind) {
    return read.template operator()<qint64>(value) || read.template operator()<quint64>(value) ? kOutOfRange
                                                                                               : wrongKind;
}
} // namespace detail

template <WholeNumber T>
std::optional<T> integerValue(const Json &value, NumericText text) {
    return detail::wholeNumber<T>(value, text, Fraction::reject);
}

template <WholeNumber T>
std::optional<T> truncatedValue(const Json &value, NumericText text) {
    return detail::wholeNumber<T>(value, text, Fraction::truncate);
}

template <WholeNumber T>
std::optional<T> integer(const Json &obj, std::string_view key, NumericText text) {
    const Json *v = member(obj, key);
    return v ? integerValue<T>(*v, text) : std::nullopt;
}

template <WholeNumber T>
std::optional<T> whole(const Json &obj, std::string_view key, NumericText text) {
    const Json *v = member(obj, key);
    if (!v) return std::nullopt;
    if (v->is_number_float()) return checkedNumber<T>(*v, Fraction::reject); // 3.0 is 3, 2.9 none
    return integerValue<T>(*v, text);
}

template <WholeNumber T>
std::optional<T> truncated(const Json &obj, std::string_view key, NumericText text) {
    const Json *v = member(obj, key);
    return v ? truncatedValue<T>(*v, text) : std::nullopt;
}

template <WholeNumber T>
std::optional<T> integer(const Json &obj, std::string_view key, Refuse refuse, NumericText text) {
    const auto reading = integer<T>(obj, key, text);
    const Json *v = reading ? nullptr : member(obj, key);
    if (!v) return reading;
    const auto wide = [text]<class W>(const Json &value) { return integerValue<W>(value, text).has_value(); };
    return detail::orRefused(obj, key, reading, refuse, detail::wholeProblem(*v, wide, "is not a whole number"));
}

template <WholeNumber T>
std::optional<T> whole(const Json &obj, std::string_view key, Refuse refuse, NumericText text) {
    const auto reading = whole<T>(obj, key, text);
    const Json *v = reading ? nullptr : member(obj, key);
    if (!v) return reading;
    // A whole float past every 64-bit type (1e30) is out of range too.
    const bool wholeFloat = v->is_number_float() && std::trunc(v->get<double>()) == v->get<double>();
    const auto wide = [text, wholeFloat]<class W>(const Json &value) {
        return wholeFloat || integerValue<W>(value, text).has_value();
    };
    return detail::orRefused(obj, key, reading, refuse, detail::wholeProblem(*v, wide, "is not a whole number"));
}

template <WholeNumber T>
std::optional<T> truncated(const Json &obj, std::string_view key, Refuse refuse, NumericText text) {
    const auto reading = truncated<T>(obj, key, text);
    const Json *v = reading ? nullptr : member(obj, key);
    if (!v) return reading;
    const auto wide = [text]<class W>(const Json &value) {
        return value.is_number() || integerValue<W>(value, text).has_value();
    };
    return detail::orRefused(obj, key, reading, refuse, detail::wholeProblem(*v, wide, "is not a number"));
}

} // namespace qiro::common::json::lenient
