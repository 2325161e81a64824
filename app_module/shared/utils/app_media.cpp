/*
 * Converts media records between JSON and AppMedia, calling itself for the variants nested in a
 * record. Reading is strict about shape, while the integer fields go through a lenient parser that
 * also takes numeric text. The file URL is passed through UrlUtils on the way in, so toJson writes
 * that converted URL and not the text first received.
 */
#include "shared/utils/app_media.h"

#include "shared/utils/url_utils.h"

#include <cmath>

namespace qiro::app {

using common::json::Json;
namespace json = common::json;

namespace {

// Never fails on bad content: a missing key, null, another JSON type or unreadable text all give
// nullopt. A number 12.9 is cut to 12 and the text " 640 " gives 640, but the text "12.5" gives
// nullopt.
std::optional<qint64> parseInt(const Json *value) {
    if (!value || value->is_null()) return std::nullopt;
    if (value->is_number()) return json::checkedNumber<qint64>(*value, json::Fraction::truncate);
    if (value->is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(value->get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    return std::nullopt;
}

Json optionalText(const std::optional<QString> &value) { return value ? Json(value->toStdString()) : Json(); }

// An empty optional is written as JSON null, so its key is still present in the output.
Json optionalInt(const std::optional<qint64> &value) { return value ? Json(*value) : Json(); }

} // namespace

AppMedia AppMedia::fromJson(const Json &j) {
    if (!j.is_object()) throw json::JsonError("media record is not an object");
    AppMedia m;
    m.id = json::requireAs<QString>(j, "id");
    m.vendorId = json::optionalMember<QString>(j, "vendor_id");
    m.modelType = json::optionalMember<QString>(j, "model_type");
    m.modelId = json::optionalMember<QString>(j, "model_id");
    m.parentId = json::optionalMember<QString>(j, "parent_id");
    m.type = json::optionalMember<QString>(j, "type");
    m.variant = json::optionalMember<QString>(j, "variant");
    m.fileName = json::optionalMember<QString>(j, "file_name").value_or(QString());
    m.fileUrl = UrlUtils::getFullUrl(json::optionalMember<QString>(j, "file_url").value_or(QString()));
    m.mimeType = json::optionalMember<QString>(j, "mime_type").value_or(QString());
    // The size has no unknown state: an unusable value becomes 0, while width and height stay
    // empty.
    m.fileSizeBytes = parseInt(json::findMember(j, "file_size_bytes")).value_or(0);
    m.width = parseInt(json::findMember(j, "width"));
    m.height = parseInt(json::findMember(j, "height"));
    if (const Json *variants = json::findMember(j, "variants"); variants && !variants->is_null()) {
        if (!variants->is_array()) throw json::JsonError("key \"variants\": expected a list");
        // A bad variant throws out of the recursion and so rejects the whole parent record.
        for (const auto &item : *variants)
            m.variants.push_back(fromJson(item));
    }
    return m;
}

Json AppMedia::toJson() const {
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["vendor_id"] = optionalText(vendorId);
    j["model_type"] = optionalText(modelType);
    j["model_id"] = optionalText(modelId);
    j["parent_id"] = optionalText(parentId);
    j["type"] = optionalText(type);
    j["variant"] = optionalText(variant);
    j["file_name"] = fileName.toStdString();
    j["file_url"] = fileUrl.toStdString();
    j["mime_type"] = mimeType.toStdString();
    j["file_size_bytes"] = fileSizeBytes;
    j["width"] = optionalInt(width);
    j["height"] = optionalInt(height);
    Json list = Json::array();
    for (const auto &v : variants)
        list.push_back(v.toJson());
    j["variants"] = list;
    return j;
}

// Searches direct variants only, in stored order.
QString AppMedia::thumbnailUrl() const {
    for (const auto &v : variants) {
        if (v.variant == QStringLiteral("thumbnail")) return v.fileUrl;
    }
    return fileUrl;
}

} // namespace qiro::app
