#pragma once

// Strict JSON reading and canonical writing on top of nlohmann::ordered_json.
// Member order is kept, 3 and 3.0 stay distinct, u64 values survive.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace qiro::common::json {

using Json = nlohmann::ordered_json;

class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kMaxDepth = 128;

// Parses one JSON value. Throws JsonError on syntax errors, duplicate keys,
// trailing text, non-finite numbers and nesting deeper than kMaxDepth.
Json parseStrict(std::string_view text);
Json parseStrict(const QByteArray &text);
inline Json parseStrict(const char *text) { return parseStrict(std::string_view(text)); }
inline Json parseStrict(const std::string &text) { return parseStrict(std::string_view(text)); }

// Compact text, member order kept, non-ASCII written as UTF-8, floats keep
// their fraction ("3.0").
std::string dumpOrdered(const Json &value);
// Same, but object keys sorted by their UTF-8 bytes at every level.
std::string dumpSorted(const Json &value);
// Same, sorting `value` itself on the way: for a value about to be dropped.
std::string dumpSorted(Json &&value);
// Indented text for files people read.
std::string dumpPretty(const Json &value, int indent = 2);

// Name of a JSON type for messages: "null", "boolean", "integer", "number",
// "string", "array", "object".
std::string typeName(const Json &value);

// ---- numbers from outside ----
// One checked conversion for every number that comes from outside the program
// (cloud answers, realtime events, LAN datagrams, stored rows, headers): a
// plain cast of 1e19 or NaN to an integer is undefined behaviour.

// Any nlohmann document type (Json, or nlohmann::json in the receipt code).
template <class J>
concept NlohmannDocument = nlohmann::detail::is_basic_json<J>::value;
template <class I>
concept WholeNumber = std::is_integral_v<I> && !std::is_same_v<I, bool>;

// How a float is taken where an integer is wanted.
enum class Fraction {
    reject,   // 2.5 is no integer: no value
    truncate, // toward zero: 2.9 -> 2, -2.9 -> -2
    round,    // to nearest, halves away from zero: 2.5 -> 3, -2.5 -> -3
};

// `value` as T when it is a finite number that T holds; nullopt otherwise:
// another JSON type, out of T's range, NaN, infinity, or a fraction under
// Fraction::reject. Integers are compared exactly (all of u64 and i64);
// a float meant for an integral T goes through `fraction` first, then the
// range check. A float holds what rounds to a finite float: the largest
// float's shortest text ("3.4028235e+38") reads back a little above it and
// still gives it. T: integral types (not bool) and floating types.
template <class T, NlohmannDocument BasicJson>
std::optional<T> checkedNumber(const BasicJson &value, Fraction fraction = Fraction::reject);
// The same for a number already read as a double (from text, Qt, SQLite).
template <class T>
std::optional<T> checkedNumber(double value, Fraction fraction = Fraction::reject);
// The same for an integer of another width or sign.
template <class T, WholeNumber I>
std::optional<T> checkedNumber(I value);

// Converts one value to T strictly (no float -> integer, no number -> string).
// `what` names the value in the error, e.g. "key \"count\"" or "$.items[2]".
// T: bool, integral types (range checked), floating types, std::string,
// QString, Json.
template <class T>
T as(const Json &value, std::string_view what);

// Member lookup. `obj` must be an object, else JsonError.
const Json *findMember(const Json &obj, std::string_view key);
// Throws JsonError "missing key \"k\"" when absent.
const Json &requireMember(const Json &obj, std::string_view key);
// Present and not null -> converted strictly; absent or null -> nullopt;
// wrong type -> JsonError naming the key.
template <class T>
std::optional<T> optionalMember(const Json &obj, std::string_view key);
// Absent or null -> fallback; wrong type -> JsonError naming the key.
template <class T>
T valueOr(const Json &obj, std::string_view key, T fallback);
// Required and typed: missing or wrong type -> JsonError naming the key.
template <class T>
T requireAs(const Json &obj, std::string_view key);

// ---- implementation ----

namespace detail {
[[noreturn]] void throwTypeError(const Json &value, std::string_view what, std::string_view expected);
[[noreturn]] void throwRangeError(const Json &value, std::string_view what);
std::string keyLabel(std::string_view key);
} // namespace detail

template <class T>
concept CheckedNumberTarget =
    (std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_same_v<T, float> || std::is_same_v<T, double>;

template <class T, WholeNumber I>
std::optional<T> checkedNumber(I value) {
    static_assert(CheckedNumberTarget<T>, "checkedNumber: T must be an integral (not bool) or floating type");
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(value); // every 64-bit integer fits a float's range
    } else {
        if (!std::in_range<T>(value)) return std::nullopt;
        return static_cast<T>(value);
    }
}

template <class T>
std::optional<T> checkedNumber(double value, Fraction fraction) {
    static_assert(CheckedNumberTarget<T>, "checkedNumber: T must be an integral (not bool) or floating type");
    if (!std::isfinite(value)) return std::nullopt;
    if constexpr (std::is_same_v<T, float>) {
        // Halfway between the largest float and 2^128: below it a double
        // rounds to a finite float, from it on to an infinity.
        constexpr double kRoundsToLargest = 0x1.ffffffp127;
        constexpr float kLargest = std::numeric_limits<float>::max();
        if (!(std::fabs(value) < kRoundsToLargest)) return std::nullopt;
        if (std::fabs(value) > static_cast<double>(kLargest)) return value > 0 ? kLargest : -kLargest;
        return static_cast<float>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(value);
    } else {
        double whole = value;
        switch (fraction) {
        case Fraction::reject:
            if (std::trunc(value) != value) return std::nullopt;
            break;
        case Fraction::truncate: whole = std::trunc(value); break;
        case Fraction::round: whole = std::round(value); break;
        }
        // T holds [min, 2^digits): both bounds are exact doubles, so the
        // comparison is exact even where max itself is not (2^63 - 1).
        const double upper = std::ldexp(1.0, std::numeric_limits<T>::digits);
        const double lower = std::is_signed_v<T> ? -upper : 0.0;
        if (!(whole >= lower && whole < upper)) return std::nullopt;
        return static_cast<T>(whole);
    }
}

template <class T, NlohmannDocument BasicJson>
std::optional<T> checkedNumber(const BasicJson &value, Fraction fraction) {
    static_assert(CheckedNumberTarget<T>, "checkedNumber: T must be an integral (not bool) or floating type");
    // is_number_integer() is true for unsigned values too: ask about unsigned first.
    if (value.is_number_unsigned()) return checkedNumber<T>(value.template get<std::uint64_t>());
    if (value.is_number_integer()) return checkedNumber<T>(value.template get<std::int64_t>());
    if (value.is_number_float()) return checkedNumber<T>(value.template get<double>(), fraction);
    return std::nullopt;
}

template <class T>
T as(const Json &value, std::string_view what) {
    if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) detail::throwTypeError(value, what, "boolean");
        return value.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        if (!value.is_number_integer()) detail::throwTypeError(value, what, "integer");
        if (const auto v = checkedNumber<T>(value)) return *v;
        detail::throwRangeError(value, what);
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!value.is_number()) detail::throwTypeError(value, what, "number");
        if (const auto v = checkedNumber<T>(value)) return *v;
        detail::throwRangeError(value, what);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) detail::throwTypeError(value, what, "string");
        return value.get_ref<const std::string &>();
    } else if constexpr (std::is_same_v<T, QString>) {
        if (!value.is_string()) detail::throwTypeError(value, what, "string");
        return QString::fromStdString(value.get_ref<const std::string &>());
    } else {
        static_assert(sizeof(T) == 0, "unsupported type for json::as");
    }
}

template <class T>
std::optional<T> optionalMember(const Json &obj, std::string_view key) {
    const Json *member = findMember(obj, key);
    if (!member || member->is_null()) return std::nullopt;
    return as<T>(*member, detail::keyLabel(key));
}

template <class T>
T valueOr(const Json &obj, std::string_view key, T fallback) {
    if (auto v = optionalMember<T>(obj, key)) return std::move(*v);
    return fallback;
}

// valueOr(obj, "k", "text") yields std::string.
inline std::string valueOr(const Json &obj, std::string_view key, const char *fallback) {
    return valueOr<std::string>(obj, key, std::string(fallback));
}

template <class T>
T requireAs(const Json &obj, std::string_view key) {
    return as<T>(requireMember(obj, key), detail::keyLabel(key));
}

} // namespace qiro::common::json
