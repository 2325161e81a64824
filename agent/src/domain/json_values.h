#pragma once

// Small helpers for writing records as JSON in the agent's forms, and for
// reading them with the error texts the records have always given
// ("missing field `k`", "field `k`: ...").

#include "common/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qiro::agent {

using Json = common::json::Json;

inline Json jsonText(const QString &text) { return Json(text.toStdString()); }

inline Json jsonText(const std::optional<QString> &text) { return text ? Json(text->toStdString()) : Json(nullptr); }

template <class T>
Json jsonOptional(const std::optional<T> &value) {
    return value ? Json(*value) : Json(nullptr);
}

// A 32-bit float in its shortest form that reads back to the same float
// ("72.0", "0.1"); null when not finite.
Json jsonFloat32(float value);
inline Json jsonFloat32(const std::optional<float> &value) { return value ? jsonFloat32(*value) : Json(nullptr); }

// "field `key`", the name a member's type error carries.
std::string fieldLabel(const char *key);
// Throws "invalid type: <type>, expected struct <record>" unless an object.
void requireStruct(const Json &value, const char *record);
// The same throw, for a record read from an object or an array form that
// is given neither.
[[noreturn]] void refuseStruct(const Json &value, const char *record);
// Throws "invalid type: <type>, expected a sequence" unless an array.
void requireSequence(const Json &value);
// A member holding a record: "field `key`: invalid type: <type>, expected
// struct <record>" unless an object.
void requireStructField(const Json &member, const char *key, const char *record);
// The looked-up member; "missing field `key`" when it is absent.
const Json &requiredField(const Json *member, const char *key);
const Json &requiredField(const Json &object, const char *key);
// A member in hand read as T, a type error naming the field ("field `key`: ...").
template <class T>
T fieldAs(const Json &member, const char *key) {
    return common::json::as<T>(member, fieldLabel(key));
}
// A required member read as T: "missing field `key`" when absent, a type
// error naming the field when of another type (null included).
template <class T>
T requiredFieldAs(const Json *member, const char *key) {
    return fieldAs<T>(requiredField(member, key), key);
}
template <class T>
T requiredFieldAs(const Json &object, const char *key) {
    return fieldAs<T>(requiredField(object, key), key);
}
// Absent or null -> nullopt; else read as T, or a type error naming the field.
template <class T>
std::optional<T> optionalFieldAs(const Json *member, const char *key) {
    if (!member || member->is_null()) return std::nullopt;
    return fieldAs<T>(*member, key);
}
template <class T>
std::optional<T> optionalFieldAs(const Json &object, const char *key) {
    return optionalFieldAs<T>(common::json::findMember(object, key), key);
}
inline std::optional<QString> optionalTextField(const Json *member, const char *key) {
    return optionalFieldAs<QString>(member, key);
}
inline std::optional<QString> optionalTextField(const Json &object, const char *key) {
    return optionalFieldAs<QString>(object, key);
}

// A member with a default: absent -> fallback; present, null included, read
// as T (a null is a type error, not the default).
template <class T>
T fieldAsOr(const Json &object, const char *key, T fallback) {
    const Json *member = common::json::findMember(object, key);
    return member ? fieldAs<T>(*member, key) : fallback;
}

// An RFC 3339 date and time (any offset, "Z"), in UTC: a type error naming
// the field, or "field `key`: invalid date and time: <why>".
QDateTime timeField(const Json &member, const char *key);
// "missing field `key`" when absent; null is a type error.
QDateTime requiredTimeField(const Json &object, const char *key);
// Absent or null -> nullopt.
std::optional<QDateTime> optionalTimeField(const Json &object, const char *key);

// Text members of a record that names itself in their errors, for an
// object's members as for an array form's elements:
// "struct <record>: invalid type for \"key\", expected a string".
QString recordTextField(const Json &member, const char *record, const char *key);
// "struct <record>: missing field \"key\"" when absent (nullptr).
QString requiredRecordTextField(const Json *member, const char *record, const char *key);
// Absent (nullptr) or null -> nullopt.
std::optional<QString> optionalRecordTextField(const Json *member, const char *record, const char *key);

inline QString toQString(const std::string &text) { return QString::fromStdString(text); }

} // namespace qiro::agent
