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
// Indented text for files people read.
std::string dumpPretty(const Json &value, int indent = 2);

// Name of a JSON type for messages: "null", "boolean", "integer", "number",
// "string", "array", "object".
std::string typeName(const Json &value);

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
T as(const Json &value, std::string_view what) {
    if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) detail::throwTypeError(value, what, "boolean");
        return value.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        if (value.is_number_unsigned()) {
            const auto v = value.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) detail::throwRangeError(value, what);
            return static_cast<T>(v);
        }
        if (value.is_number_integer()) {
            const auto v = value.get<std::int64_t>();
            if constexpr (std::is_unsigned_v<T>) {
                if (v < 0) detail::throwRangeError(value, what);
                if (static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                    detail::throwRangeError(value, what);
            } else {
                if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                    v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                    detail::throwRangeError(value, what);
            }
            return static_cast<T>(v);
        }
        detail::throwTypeError(value, what, "integer");
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!value.is_number()) detail::throwTypeError(value, what, "number");
        return value.get<T>();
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
