#include "core/database/catalog_records.h"

namespace qiro::app {

namespace {

QString idText(const common::json::Json &value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_number_unsigned()) return QString::number(value.get<std::uint64_t>());
    if (value.is_number_integer()) return QString::number(value.get<std::int64_t>());
    throw common::json::JsonError("key \"id\" must be text or a whole number");
}

} // namespace

CatalogJsonRecord CatalogJsonRecord::read(const common::json::Json &json) {
    if (!json.is_object()) throw common::json::JsonError("a catalog record must be an object");
    CatalogJsonRecord record;
    record.id = idText(common::json::requireMember(json, "id"));
    record.name = common::json::requireAs<QString>(json, "name");
    record.slug = common::json::optionalMember<QString>(json, "slug");
    record.json = json;
    return record;
}

common::json::Json CatalogJsonRecord::toJson() const {
    common::json::Json out = json.is_object() ? json : common::json::Json::object();
    if (!out.contains("id") || idText(out["id"]) != id) out["id"] = id.toStdString();
    out["name"] = name.toStdString();
    if (slug) out["slug"] = slug->toStdString();
    return out;
}

} // namespace qiro::app
