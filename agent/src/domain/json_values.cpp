#include "domain/json_values.h"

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

void requireStruct(const Json &value, const char *record) {
    if (!value.is_object())
        throw common::json::JsonError("invalid type: " + common::json::typeName(value) + ", expected struct " + record);
}

const Json &requiredField(const Json *member, const char *key) {
    if (!member) throw common::json::JsonError(std::string("missing field `") + key + "`");
    return *member;
}

const Json &requiredField(const Json &object, const char *key) {
    return requiredField(common::json::findMember(object, key), key);
}

} // namespace qiro::agent
