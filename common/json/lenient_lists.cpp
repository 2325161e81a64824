/*
 * Reads members that hold objects or lists, and flattens lists into QStringList. Object and array
 * lookups share two helpers that take the kind test as a member function pointer, one quiet and
 * one refusing. For text lists, the array is found first, then textsOf converts each element under
 * the TextRule and filters the result. Lookups that return a pointer refer into the caller's
 * document, while those returning Json by value give a copy.
 */
#include "common/json/lenient_lists.h"

namespace qiro::common::json::lenient {

namespace detail {
// Never returns: if the callback is null or comes back, refuseAsJsonError throws. The refusing
// dataObject relies on this to end without a return.
void refuseList(std::string_view key, std::string_view problem, Refuse refuse) {
    if (refuse) refuse(key, problem);
    refuseAsJsonError(key, problem);
}
} // namespace detail

namespace {

const Json *ofKind(const Json &obj, std::string_view key, bool (Json::*is)() const noexcept) {
    const Json *v = member(obj, key);
    return v && ((*v).*is)() ? v : nullptr;
}

const Json *ofKindOrRefused(const Json &obj, std::string_view key, bool (Json::*is)() const noexcept, Refuse refuse,
                            std::string_view problem) {
    const Json *v = member(obj, key);
    // The wrong kind throws, so a nullptr from this helper means only absent or null.
    if (v && !((*v).*is)()) detail::refuseList(key, problem, refuse);
    return v;
}

std::optional<QString> elementText(const Json &element, const TextRule &rule) {
    // Null is settled first because textFormValue reads it as absent, which would lose the "null"
    // text of anyValue. nullAsEmpty wins over that, and its empty text must still pass keepEmpty
    // in textsOf.
    if (element.is_null()) {
        if (rule.nullAsEmpty) return QString();
        return rule.kinds == TextKinds::anyValue ? std::optional<QString>(QStringLiteral("null")) : std::nullopt;
    }
    // With objectKey "name", {"name":"","id":7} gives "7". An object with neither is dropped even
    // under anyValue, as the switch is not reached.
    if (element.is_object() && !rule.objectKey.empty()) {
        if (auto own = id(element, rule.objectKey); own && !own->isEmpty()) return own;
        return id(element, "id");
    }
    if (element.is_string()) return textFormValue(element);
    switch (rule.kinds) {
    case TextKinds::text: return std::nullopt;
    case TextKinds::textAndNumbers: return element.is_number() ? textFormValue(element) : std::nullopt;
    case TextKinds::anyValue: return textFormValue(element);
    }
    return std::nullopt;
}

QStringList textsOf(const Json &list, const TextRule &rule) {
    QStringList out;
    for (const Json &element : list) {
        const std::optional<QString> text = elementText(element, rule);
        if (!text || (!rule.keepEmpty && text->isEmpty())) continue;
        // Compares the converted texts, so with numbers allowed [1,"1","a"] becomes 1, a: the
        // first occurrence stays and order is kept.
        if (!rule.keepRepeats && out.contains(*text)) continue;
        out << *text;
    }
    return out;
}

} // namespace

const Json *object(const Json &obj, std::string_view key) { return ofKind(obj, key, &Json::is_object); }

Json objectOr(const Json &obj, std::string_view key) {
    const Json *v = object(obj, key);
    // The fallback is {} rather than a default Json, which would be null.
    return v ? *v : Json::object();
}

const Json *object(const Json &obj, std::string_view key, Refuse refuse) {
    return ofKindOrRefused(obj, key, &Json::is_object, refuse, "is not an object");
}

Json objectOr(const Json &obj, std::string_view key, Refuse refuse) {
    const Json *v = object(obj, key, refuse);
    return v ? *v : Json::object();
}

const Json *array(const Json &obj, std::string_view key) { return ofKind(obj, key, &Json::is_array); }

Json arrayOr(const Json &obj, std::string_view key) {
    const Json *v = array(obj, key);
    return v ? *v : Json::array();
}

const Json *array(const Json &obj, std::string_view key, Refuse refuse) {
    return ofKindOrRefused(obj, key, &Json::is_array, refuse, detail::kNotAList);
}

std::optional<Json> dataObject(const Json &data, Encoded encoded) {
    if (data.is_object()) return data;
    if (encoded == Encoded::accepted && data.is_string()) {
        try {
            Json parsed = parseStrict(data.get_ref<const std::string &>());
            // Text such as "[1]" parses but is no object, so it falls through to absent.
            if (parsed.is_object()) return parsed;
        } catch (const std::exception &) {
            // Text that is no JSON is no object either.
        }
    }
    return std::nullopt;
}

const Json &dataObject(const Json &data, std::string_view what, Refuse refuse, NoData none) {
    static const Json empty = Json::object();
    if (data.is_object()) return data;
    // Null passes only under NoData::empty; otherwise it is refused like any other non-object,
    // unlike in the readers by key.
    if (data.is_null() && none == NoData::empty) return empty;
    detail::refuseList(what, "is not an object", refuse);
}

std::optional<Json> dataList(const Json &answer) {
    if (!answer.is_object()) return std::nullopt;
    // A missing or null "data" is an empty list, but {"data":5} gives nullopt, so callers can tell
    // no rows from a malformed answer.
    if (!present(answer, "data")) return Json::array();
    const Json *rows = array(answer, "data");
    return rows ? std::optional<Json>(*rows) : std::nullopt;
}

std::optional<QStringList> optionalTextList(const Json &obj, std::string_view key, const TextRule &rule) {
    const Json *list = array(obj, key);
    // Absent or not a list gives nullopt; an empty list gives an empty QStringList.
    if (!list) return std::nullopt;
    return textsOf(*list, rule);
}

std::optional<QStringList> optionalTextList(const Json &obj, std::string_view key, Refuse refuse,
                                            const TextRule &rule) {
    const Json *list = array(obj, key, refuse);
    if (!list) return std::nullopt;
    return textsOf(*list, rule);
}

} // namespace qiro::common::json::lenient
