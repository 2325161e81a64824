#pragma once

// Small helpers for writing records as JSON in the agent's forms, and for
// reading them with the error texts the records have always given
// ("missing field `k`", "field `k`: ...").

#include "common/json/json.h"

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
// The looked-up member; "missing field `key`" when it is absent.
const Json &requiredField(const Json *member, const char *key);
const Json &requiredField(const Json &object, const char *key);
// Absent or null -> nullopt; else a string, or a type error naming the field.
std::optional<QString> optionalTextField(const Json *member, const char *key);
std::optional<QString> optionalTextField(const Json &object, const char *key);

inline QString toQString(const std::string &text) { return QString::fromStdString(text); }

} // namespace qiro::agent
