/*
 * Reads single fields out of parsed JSON and hands back an empty optional for whatever cannot be
 * read. The readers look a key up through member(), which folds a non-object, a missing key and a
 * null into one nullptr, so what follows only has to test the kind of value. The refusing
 * overloads run the plain reader first and pass its result to detail::orRefused, where an empty
 * reading of a member that is present becomes a refusal. Pointers and references handed out point
 * into the caller's document or to a static null, so they must not outlive that document.
 */
#include "common/json/lenient.h"

#include <QLocale>

#include <cmath>

namespace qiro::common::json::lenient {

namespace {

// Callers check is_string() first: get_ref throws on a value of another kind.
QString trimmedText(const Json &value) {
    return QString::fromStdString(value.get_ref<const std::string &>()).trimmed();
}

} // namespace

const Json *member(const Json &obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    const auto it = obj.find(std::string(key));
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

const Json &at(const Json &obj, std::string_view key) {
    // Static, so that the reference outlives the call. Being null, it reads as absent when passed
    // to another lookup.
    static const Json none;
    const Json *v = member(obj, key);
    return v ? *v : none;
}

const Json &atOrWithin(const Json &obj, std::string_view key, std::string_view within) {
    // Tests listed(), not member(): with key "a" and within "data", {"a":null,"data":{"a":5}}
    // gives null, while {"data":{"a":5}} gives 5.
    if (listed(obj, key)) return at(obj, key);
    return at(at(obj, within), key);
}

std::optional<std::string_view> firstPresentKey(const Json &obj, Keys keys) {
    // The order of `keys` is the precedence. A null is passed over: {"a":null,"b":2} with keys a,
    // b gives "b". The view returned shares the caller's characters.
    for (const std::string_view key : keys)
        if (member(obj, key)) return key;
    return std::nullopt;
}

const Json &at(const Json &obj, Keys keys) {
    static const Json none;
    const Json *v = member(obj, keys);
    return v ? *v : none;
}

QString plainDecimals(double value) {
    // Shortest, not 'f' -1: Qt reads a negative precision as 6 places ("2.000000").
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

std::optional<QString> textOrNumber(const Json &obj, std::string_view key, NumberForm form) {
    // id() goes first so that an integer keeps its exact digits: 9007199254740993 would be rounded
    // on its way through a double. Only floats are left for `form`.
    if (auto t = id(obj, key)) return t;
    if (auto n = number(obj, key)) return form(*n);
    return std::nullopt;
}

std::optional<double> number(const Json &obj, std::string_view key, TextNumber read) {
    if (auto n = number(obj, key)) return n;
    if (auto t = text(obj, key)) return read(*t);
    return std::nullopt;
}

std::optional<QString> text(const Json &obj, std::string_view key) {
    const Json *v = member(obj, key);
    if (!v || !v->is_string()) return std::nullopt;
    return QString::fromStdString(v->get_ref<const std::string &>());
}

std::optional<QString> textForm(const Json &obj, std::string_view key) {
    const Json *v = member(obj, key);
    return v ? textFormValue(*v) : std::nullopt;
}

std::optional<QString> textFormValue(const Json &value) {
    if (value.is_null()) return std::nullopt;
    // Strings skip dump(), which would put quotes around them and escape their content.
    if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string &>());
    // Replace, not throw, on text that is no UTF-8: a reader never throws.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<QString> id(const Json &obj, std::string_view key) {
    const Json *v = member(obj, key);
    if (!v) return std::nullopt;
    if (v->is_string()) return QString::fromStdString(v->get_ref<const std::string &>());
    if (v->is_number_integer()) return QString::fromStdString(v->dump()); // u64 too (one branch for both)
    return std::nullopt;
}

std::optional<bool> flag(const Json &obj, std::string_view key) {
    const Json *v = member(obj, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<bool> flag(const Json &obj, std::string_view key, FlagForms forms) {
    const Json *v = member(obj, key);
    if (!v) return std::nullopt;
    if (v->is_boolean()) return v->get<bool>();
    switch (forms) {
    case FlagForms::booleans: return std::nullopt;
    case FlagForms::digits:
        if (v->is_number_integer()) {
            const auto n = checkedNumber<int>(*v);
            // Another integer, such as 2, ends as absent here, where the loose form takes it as
            // true.
            if (n == 1 || n == 0) return n == 1;
        } else if (v->is_string()) {
            const std::string &s = v->get_ref<const std::string &>();
            if (s == "1" || s == "0") return s == "1";
        }
        return std::nullopt;
    case FlagForms::loose:
        if (v->is_number()) return v->get<double>() != 0;
        if (v->is_string()) {
            // " TRUE " becomes "true" and reads as true. The text "2" is absent, although the
            // number 2 is true in this form.
            const QString s = trimmedText(*v).toLower();
            if (s == QLatin1String("true") || s == QLatin1String("1")) return true;
            if (s == QLatin1String("false") || s == QLatin1String("0")) return false;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> number(const Json &obj, std::string_view key, NumericText text) {
    const Json *v = member(obj, key);
    return v ? numberValue(*v, text) : std::nullopt;
}

std::optional<double> numberValue(const Json &value, NumericText text) {
    if (value.is_number()) return checkedNumber<double>(value);
    if (text == NumericText::accepted && value.is_string()) return detail::numberInText(value);
    return std::nullopt;
}

// The refusing readers end here when their callback is null or returns. Since this throws, they
// need no return statement after it.
void refuseAsJsonError(std::string_view key, std::string_view problem) {
    throw JsonError(json::detail::keyLabel(key) + " " + std::string(problem));
}

std::optional<QString> text(const Json &obj, std::string_view key, Refuse refuse) {
    return detail::orRefused(obj, key, text(obj, key), refuse, "is not text");
}

QString requiredText(const Json &obj, std::string_view key, Refuse refuse) {
    if (auto t = text(obj, key, refuse)) return *t;
    // A member of the wrong kind was already refused inside text(), so this point means missing or
    // null. An empty string counts as present and is returned above.
    if (refuse) refuse(key, "is not text");
    refuseAsJsonError(key, "is not text");
}

std::optional<bool> flag(const Json &obj, std::string_view key, Refuse refuse) {
    return detail::orRefused(obj, key, flag(obj, key), refuse, "is not a flag");
}

std::optional<double> number(const Json &obj, std::string_view key, Refuse refuse, NumericText text) {
    return detail::orRefused(obj, key, number(obj, key, text), refuse, "is not a number");
}

std::optional<double> number(const Json &obj, std::string_view key, Refuse refuse, Bounds bounds, NumericText text) {
    const auto n = number(obj, key, refuse, text);
    // Empty means absent here, since an unreadable member has already thrown; the bounds are not
    // applied to it.
    if (!n) return n;
    std::string_view problem;
    // The fraction is tested before the range: with bounds 3 to 10 and `whole` set, 2.5 is "is not
    // a whole number", 11 is out of range, and 3.0 and 10 pass.
    if (bounds.whole && std::trunc(*n) != *n)
        problem = "is not a whole number";
    else if (*n < bounds.low || *n > bounds.high)
        problem = detail::kOutOfRange;
    else
        return n;
    if (refuse) refuse(key, problem);
    refuseAsJsonError(key, problem);
}

namespace detail {

std::optional<double> numberInText(const Json &value) {
    if (!value.is_string()) return std::nullopt;
    bool ok = false;
    const double d = trimmedText(value).toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<qint64> signedInText(const Json &value) {
    if (!value.is_string()) return std::nullopt;
    bool ok = false;
    // Fails on "12.5", on empty text and on 9223372036854775808, one past the signed maximum;
    // wholeNumber then tries unsignedInText.
    const qint64 n = trimmedText(value).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

std::optional<quint64> unsignedInText(const Json &value) {
    if (!value.is_string()) return std::nullopt;
    bool ok = false;
    // Covers the upper half that signedInText cannot hold, up to 18446744073709551615; one more
    // clears `ok`.
    const quint64 n = trimmedText(value).toULongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

} // namespace detail

} // namespace qiro::common::json::lenient
