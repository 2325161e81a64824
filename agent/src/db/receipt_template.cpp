#include "db/receipt_template.h"

#include "db/agent_error.h"
#include "db/stored_time.h"
#include "domain/json_values.h"
#include "domain/uuid_text.h"

#include <array>

namespace qiro::agent {

namespace json = common::json;
using json::Json;
using json::JsonError;

namespace {

// Members of an object or an array, in the record's member order; nullptr
// for a key the object lacks.
template <std::size_t N>
std::array<const Json *, N> members(const Json &value, const char *record, const std::array<const char *, N> &keys) {
    std::array<const Json *, N> out{};
    if (value.is_object()) {
        for (std::size_t i = 0; i < N; ++i)
            out[i] = json::findMember(value, keys[i]);
        return out;
    }
    if (value.is_array()) {
        if (value.size() != N) {
            std::string names;
            for (const char *k : keys)
                names += std::string(names.empty() ? "" : ", ") + k;
            throw JsonError("invalid length " + std::to_string(value.size()) + ", expected struct " + record +
                            " with " + std::to_string(N) + " elements (" + names + ")");
        }
        for (std::size_t i = 0; i < N; ++i)
            out[i] = &value.at(i);
        return out;
    }
    refuseStruct(value, record);
}

} // namespace

// ---- ServerReceiptTemplate ----

ServerReceiptTemplate ServerReceiptTemplate::fromJson(const Json &value) {
    static constexpr std::array<const char *, 8> keys = {"id",         "vendor_id",      "name",          "kind",
                                                         "is_default", "schema_version", "template_json", "updated_at"};
    const auto m = members(value, "ServerReceiptTemplate", keys);
    ServerReceiptTemplate t;
    t.id = requiredFieldAs<QString>(m[0], keys[0]);
    t.vendor_id = optionalTextField(m[1], keys[1]);
    t.name = requiredFieldAs<QString>(m[2], keys[2]);
    t.kind = requiredFieldAs<QString>(m[3], keys[3]);
    t.is_default = requiredFieldAs<bool>(m[4], keys[4]);
    t.schema_version = requiredFieldAs<qint32>(m[5], keys[5]);
    t.template_json = requiredField(m[6], keys[6]);
    t.updated_at = optionalTextField(m[7], keys[7]);
    return t;
}

std::vector<ServerReceiptTemplate> ServerReceiptTemplate::listFromJson(const Json &array) {
    requireSequence(array);
    std::vector<ServerReceiptTemplate> out;
    out.reserve(array.size());
    for (const Json &element : array)
        out.push_back(fromJson(element));
    return out;
}

Json ServerReceiptTemplate::toJson() const {
    Json out = Json::object();
    out["id"] = id.toStdString();
    out["vendor_id"] = vendor_id ? Json(vendor_id->toStdString()) : Json(nullptr);
    out["name"] = name.toStdString();
    out["kind"] = kind.toStdString();
    out["is_default"] = is_default;
    out["schema_version"] = schema_version;
    out["template_json"] = template_json;
    out["updated_at"] = updated_at ? Json(updated_at->toStdString()) : Json(nullptr);
    return out;
}

// ---- rows and records ----

ReceiptTemplate ReceiptTemplate::fromRow(const common::sqlite::Statement &row) {
    ReceiptTemplate t;
    t.id = row.get<QString>("id");
    t.vendor_id = row.get<std::optional<QString>>("vendor_id");
    t.name = row.get<QString>("name");
    t.kind = row.get<QString>("kind");
    t.is_default = row.get<std::int64_t>("is_default");
    t.schema_version = row.get<std::int64_t>("schema_version");
    t.template_json = row.get<QString>("template_json");
    t.updated_at = row.get<QString>("updated_at");
    return t;
}

ReceiptTemplateRecord ReceiptTemplateRecord::fromRow(const ReceiptTemplate &row) {
    ReceiptTemplateRecord r;
    r.id = storedRowId(row.id, QStringLiteral("Invalid template UUID in DB: "));
    if (row.vendor_id) r.vendor_id = parseUuid(*row.vendor_id);
    r.name = row.name;
    r.kind = row.kind;
    r.is_default = row.is_default != 0;
    r.schema_version = static_cast<qint32>(static_cast<std::uint32_t>(row.schema_version & 0xffffffff));
    try {
        r.template_json = json::parseStrict(row.template_json.toStdString());
    } catch (const JsonError &) {
        r.template_json = nullptr;
    }
    r.updated_at = row.updated_at;
    return r;
}

// ---- window records ----

SaveCustomTemplateInput SaveCustomTemplateInput::fromJson(const Json &value) {
    static constexpr std::array<const char *, 6> keys = {"id",         "name",          "kind", "template_json",
                                                         "is_default", "schema_version"};
    const auto m = members(value, "SaveCustomTemplateInput", keys);
    SaveCustomTemplateInput in;
    in.id = optionalTextField(m[0], keys[0]);
    in.name = requiredFieldAs<QString>(m[1], keys[1]);
    in.kind = requiredFieldAs<QString>(m[2], keys[2]);
    in.template_json = requiredField(m[3], keys[3]);
    in.is_default = requiredFieldAs<bool>(m[4], keys[4]);
    in.schema_version = optionalFieldAs<qint32>(m[5], keys[5]);
    return in;
}

SavedTemplateResult SavedTemplateResult::fromRecord(const ReceiptTemplateRecord &record) {
    SavedTemplateResult r;
    r.id = uuidText(record.id);
    r.name = record.name;
    r.kind = record.kind;
    r.is_default = record.is_default;
    r.template_json = record.template_json;
    r.updated_at = record.updated_at;
    return r;
}

Json SavedTemplateResult::toJson() const {
    Json out = Json::object();
    out["id"] = id.toStdString();
    out["name"] = name.toStdString();
    out["kind"] = kind.toStdString();
    out["is_default"] = is_default;
    out["template_json"] = template_json;
    out["updated_at"] = updated_at.toStdString();
    return out;
}

Json BuiltinPreset::toJson() const {
    Json out = Json::object();
    out["kind"] = kind.toStdString();
    out["display_name"] = display_name.toStdString();
    out["description"] = description.toStdString();
    out["template_json"] = template_json;
    return out;
}

} // namespace qiro::agent
