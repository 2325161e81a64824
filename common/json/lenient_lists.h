#pragma once

// Lenient readers of a member that holds a list, a list of texts or an
// object, beside the single-field readers of lenient.h and under the same
// contract: a document that is no object, a missing member and a null all
// read as absent; a member of another kind reads as absent too, except in the
// refusing forms (a Refuse argument), which call `refuse(key, problem)`:
// "is not a list", "is not an object", "has an element that is not an
// object".

#include "common/json/lenient.h"

#include <QStringList>

#include <optional>
#include <string_view>
#include <vector>

namespace qiro::common::json::lenient {

// ---- objects ----

// The member when it is an object.
const Json *object(const Json &obj, std::string_view key);
// The member, or an empty object when it is absent or of another kind.
Json objectOr(const Json &obj, std::string_view key);
// Refusing forms: absent and null read as absent (an empty object), another
// kind is refused.
const Json *object(const Json &obj, std::string_view key, Refuse refuse);
Json objectOr(const Json &obj, std::string_view key, Refuse refuse);

// Reads one record with T::fromJson.
template <class T>
struct FromJson {
    T operator()(const Json &record) const { return T::fromJson(record); }
};

// The member read as a T by `read` when it is an object; absent otherwise.
template <class T, class Read = FromJson<T>>
std::optional<T> nested(const Json &obj, std::string_view key, Read read = {}) {
    const Json *o = object(obj, key);
    return o ? std::optional<T>(read(*o)) : std::nullopt;
}

// ---- lists ----

// The member when it is a list.
const Json *array(const Json &obj, std::string_view key);
// The number of elements of a list member; 0 when there is none.
inline qsizetype arrayLength(const Json &obj, std::string_view key) {
    const Json *a = array(obj, key);
    return a ? qsizetype(a->size()) : 0;
}
// The member, or an empty list when it is absent or of another kind.
Json arrayOr(const Json &obj, std::string_view key);
// Refusing form: absent and null read as absent, another kind is refused.
const Json *array(const Json &obj, std::string_view key, Refuse refuse);

// What a list does with an element that is no object.
enum class Rows {
    skipBad,   // leaves it out and reads the rest
    refuseBad, // refuses the whole list (needs a Refuse)
};

// The rows of a list member: each object element read by `read` (errors it
// throws pass through), in order. The lenient forms read a member that is no
// list as absent and leave out elements that are no objects; the refusing
// forms refuse a member that is no list and treat the other elements as
// `rows` says. `List` may be std::vector<T> or QList<T>.
template <class T, class List = std::vector<T>, class Read = FromJson<T>>
std::optional<List> optionalListOf(const Json &obj, std::string_view key, Read read = {});
template <class T, class List = std::vector<T>, class Read = FromJson<T>>
List listOf(const Json &obj, std::string_view key, Read read = {}) {
    return optionalListOf<T, List>(obj, key, std::move(read)).value_or(List{});
}
template <class T, class List = std::vector<T>, class Read = FromJson<T>>
std::optional<List> optionalListOf(const Json &obj, std::string_view key, Rows rows, Refuse refuse, Read read = {});
template <class T, class List = std::vector<T>, class Read = FromJson<T>>
List listOf(const Json &obj, std::string_view key, Rows rows, Refuse refuse, Read read = {}) {
    return optionalListOf<T, List>(obj, key, rows, refuse, std::move(read)).value_or(List{});
}
// The same for a value in hand (an answer's data): null is an empty list,
// another kind is refused under the name `what`.
template <class T, class List = std::vector<T>, class Read = FromJson<T>>
List listOfValue(const Json &value, std::string_view what, Rows rows, Refuse refuse, Read read = {});

// ---- an answer's data ----
// An answer carries its record (an object) or its rows (a list) as "data".
// dataObject reads that value once taken out of the answer (an ApiResponse's
// data, an event's data); dataList reads it from the whole answer.

// Whether text holding the JSON of an object counts as the object (realtime
// events send their data so).
enum class Encoded {
    refused,
    accepted, // parsed strictly; text that holds no object is no object
};
// The value when it is an object; absent for null and the other kinds.
std::optional<Json> dataObject(const Json &data, Encoded encoded = Encoded::refused);

// What a null value, an answer with no data, reads as.
enum class NoData {
    empty,   // an empty object: the answer had nothing to say
    refused, // refused like another kind: the answer must carry its record
};
// Refusing form: an object as it is; null as `none` says; another kind calls
// `refuse(what, "is not an object")`. The reference is to `data` itself or,
// for null, to a shared empty object.
const Json &dataObject(const Json &data, std::string_view what, Refuse refuse, NoData none);

// The rows under an answer's "data" for answers that may leave them out: a
// missing or null "data" is an empty list; an answer that is no object, or
// "data" of another kind, reads as absent.
std::optional<Json> dataList(const Json &answer);

// ---- lists of texts ----

// Which elements of a list count as texts; the others are left out.
enum class TextKinds {
    text,           // JSON strings only
    textAndNumbers, // strings, and numbers as their JSON text (7 -> "7")
    anyValue,       // strings, and any other value as its compact JSON text (null -> "null")
};

struct TextRule {
    TextKinds kinds = TextKinds::text;
    bool keepEmpty = true;    // "" is kept as a text
    bool keepRepeats = true;  // a text met again is kept again
    bool nullAsEmpty = false; // a null element reads as "", whatever the kinds
    // An object element reads as its id under this key, else under "id"
    // (text or an integer); left empty, objects count as the kinds say.
    std::string_view objectKey = {};
};

// The texts of a list member, in order. Lenient forms: a member that is no
// list reads as absent; refusing forms refuse it.
std::optional<QStringList> optionalTextList(const Json &obj, std::string_view key, const TextRule &rule = {});
inline QStringList textList(const Json &obj, std::string_view key, const TextRule &rule = {}) {
    return optionalTextList(obj, key, rule).value_or(QStringList{});
}
std::optional<QStringList> optionalTextList(const Json &obj, std::string_view key, Refuse refuse,
                                            const TextRule &rule = {});
inline QStringList textList(const Json &obj, std::string_view key, Refuse refuse, const TextRule &rule = {}) {
    return optionalTextList(obj, key, refuse, rule).value_or(QStringList{});
}

// ---- implementation ----

namespace detail {
inline constexpr std::string_view kNotAList = "is not a list";
inline constexpr std::string_view kBadRow = "has an element that is not an object";
// Calls `refuse`, then refuseAsJsonError should it return.
[[noreturn]] void refuseList(std::string_view key, std::string_view problem, Refuse refuse);

template <class T, class List, class Read>
List rowsOf(const Json &list, std::string_view key, Rows rows, Refuse refuse, Read &read) {
    List out;
    out.reserve(qsizetype(list.size()));
    for (const Json &element : list) {
        if (element.is_object())
            out.push_back(read(element));
        else if (rows == Rows::refuseBad)
            refuseList(key, kBadRow, refuse);
    }
    return out;
}
} // namespace detail

template <class T, class List, class Read>
std::optional<List> optionalListOf(const Json &obj, std::string_view key, Read read) {
    const Json *list = array(obj, key);
    if (!list) return std::nullopt;
    return detail::rowsOf<T, List>(*list, key, Rows::skipBad, nullptr, read);
}

template <class T, class List, class Read>
std::optional<List> optionalListOf(const Json &obj, std::string_view key, Rows rows, Refuse refuse, Read read) {
    const Json *list = array(obj, key, refuse);
    if (!list) return std::nullopt;
    return detail::rowsOf<T, List>(*list, key, rows, refuse, read);
}

template <class T, class List, class Read>
List listOfValue(const Json &value, std::string_view what, Rows rows, Refuse refuse, Read read) {
    if (value.is_null()) return List{};
    if (!value.is_array()) detail::refuseList(what, detail::kNotAList, refuse);
    return detail::rowsOf<T, List>(value, what, rows, refuse, read);
}

} // namespace qiro::common::json::lenient
