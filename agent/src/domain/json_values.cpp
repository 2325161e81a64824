#include "domain/json_values.h"

#include "common/time/rfc3339.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qiro::agent {

Json jsonFloat32(float value) {
    if (!std::isfinite(value)) return Json(nullptr);
    // The double nearest to the float's shortest decimal form prints as that
    // form, so the writer shows "0.1" rather than 0.10000000149011612.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    *result.ptr = '\0';
    return Json(std::strtod(buffer, nullptr));
}

std::string fieldLabel(const char *key) { return std::string("field `") + key + "`"; }

namespace {
std::string structTypeError(const Json &value, const char *record) {
    return "invalid type: " + common::json::typeName(value) + ", expected struct " + record;
}
} // namespace

void requireStruct(const Json &value, const char *record) {
    if (!value.is_object()) refuseStruct(value, record);
}

void refuseStruct(const Json &value, const char *record) {
    throw common::json::JsonError(structTypeError(value, record));
}

void requireSequence(const Json &value) {
    if (!value.is_array())
        throw common::json::JsonError("invalid type: " + common::json::typeName(value) + ", expected a sequence");
}

void requireStructField(const Json &member, const char *key, const char *record) {
    if (!member.is_object()) throw common::json::JsonError(fieldLabel(key) + ": " + structTypeError(member, record));
}

const Json &requiredField(const Json *member, const char *key) {
    if (!member) throw common::json::JsonError(std::string("missing field `") + key + "`");
    return *member;
}

const Json &requiredField(const Json &object, const char *key) {
    return requiredField(common::json::findMember(object, key), key);
}

QDateTime timeField(const Json &member, const char *key) {
    const QString text = fieldAs<QString>(member, key);
    try {
        return common::time::parseRfc3339(text);
    } catch (const common::time::TimeParseError &e) {
        throw common::json::JsonError(fieldLabel(key) + ": invalid date and time: " + e.what());
    }
}

QDateTime requiredTimeField(const Json &object, const char *key) { return timeField(requiredField(object, key), key); }

std::optional<QDateTime> optionalTimeField(const Json &object, const char *key) {
    const Json *member = common::json::findMember(object, key);
    if (!member || member->is_null()) return std::nullopt;
    return timeField(*member, key);
}

QString recordTextField(const Json &member, const char *record, const char *key) {
    if (!member.is_string())
        throw common::json::JsonError(std::string("struct ") + record + ": invalid type for \"" + key +
                                      "\", expected a string");
    return QString::fromStdString(member.get_ref<const std::string &>());
}

QString requiredRecordTextField(const Json *member, const char *record, const char *key) {
    if (!member) throw common::json::JsonError(std::string("struct ") + record + ": missing field \"" + key + "\"");
    return recordTextField(*member, record, key);
}

std::optional<QString> optionalRecordTextField(const Json *member, const char *record, const char *key) {
    if (!member || member->is_null()) return std::nullopt;
    return recordTextField(*member, record, key);
}

} // namespace qiro::agent
