#include "features/venues/data/venue_appearance.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

using common::json::Json;
using common::json::JsonError;

namespace {

[[noreturn]] void notText(std::string_view key, std::string_view problem) {
    throw JsonError("appearance: \"" + std::string(key) + "\" " + std::string(problem));
}

// A record must be an object; null is none either.
constexpr lenient::NoData kRecordRequired = lenient::NoData::refused;

} // namespace

ColorSlotDefinition ColorSlotDefinition::fromJson(const Json &value) {
    const Json &json = lenient::dataObject(value, "colour slot", notText, kRecordRequired);
    ColorSlotDefinition d;
    d.key = lenient::text(json, "key", notText);
    d.cssVar = lenient::text(json, "css_var", notText);
    d.label = lenient::text(json, "label", notText);
    d.defaultColor = lenient::text(json, "default", notText);
    d.darkDefault = lenient::text(json, "dark_default", notText);
    return d;
}

ThemeLayoutSchema ThemeLayoutSchema::fromJson(const Json &value) {
    const Json &json = lenient::dataObject(value, "layout schema", notText, kRecordRequired);
    ThemeLayoutSchema s;
    s.key = lenient::text(json, "key", notText);
    s.label = lenient::text(json, "label", notText);
    s.description = lenient::text(json, "description", notText).value_or(QString());
    s.suitableForSuggestions =
        lenient::optionalTextList(json, "suitable_for_suggestions", notText, {.kinds = lenient::TextKinds::anyValue});
    const Json &slotList = lenient::at(json, "color_slots");
    if (!slotList.is_null()) {
        if (!slotList.is_array()) throw JsonError("layout schema: \"color_slots\" is not a list");
        for (const Json &slot : slotList)
            s.colorSlots << ColorSlotDefinition::fromJson(slot);
    }
    return s;
}

VenueAppearance VenueAppearance::fromJson(const Json &value) {
    const Json &json = lenient::dataObject(value, "appearance", notText, kRecordRequired);
    VenueAppearance a;
    a.id = lenient::text(json, "id", notText).value_or(QString());
    a.vendorId = lenient::text(json, "vendor_id", notText).value_or(QString());
    a.layout = lenient::text(json, "layout", notText).value_or(QStringLiteral("classic"));
    const Json &overrides = lenient::at(json, "color_overrides");
    if (!overrides.is_null()) {
        if (!overrides.is_object()) throw JsonError("appearance: \"color_overrides\" is not an object");
        QMap<QString, QString> map;
        // A null override is none, so the next preset key can name the look.
        for (auto it = overrides.begin(); it != overrides.end(); ++it)
            if (auto text = lenient::textFormValue(it.value())) map.insert(QString::fromStdString(it.key()), *text);
        a.colorOverrides = std::move(map);
    }
    a.createdAt = lenient::text(json, "created_at", notText);
    a.updatedAt = lenient::text(json, "updated_at", notText);
    // Read for their shape only: a wrong type here fails the record too.
    (void)lenient::text(json, "venue_id", notText);
    (void)lenient::optionalTextList(json, "suitable_for", notText, {.kinds = lenient::TextKinds::anyValue});
    if (const Json &schema = lenient::at(json, "schema"); schema.is_object()) (void)ThemeLayoutSchema::fromJson(schema);
    return a;
}

std::optional<QString> VenueAppearance::colorOverride(const QString &key) const {
    if (!colorOverrides) return std::nullopt;
    const auto it = colorOverrides->constFind(key);
    if (it == colorOverrides->cend()) return std::nullopt;
    return *it;
}

QString VenueAppearance::presetLabel() const {
    for (const char *key : {"preset_name", "preset_key"})
        if (const auto v = colorOverride(QString::fromLatin1(key)); v && !v->isEmpty()) return *v;
    return QStringLiteral("پیش‌فرض");
}

QString VenueAppearance::layoutLabel() const {
    QString label = isShowcase() ? QStringLiteral("شوکیس (تصویرمحور)") : QStringLiteral("کلاسیک (فهرستی)");
    const QString preset = presetLabel();
    if (preset != QStringLiteral("پیش‌فرض")) label += QStringLiteral(" (") + preset + QStringLiteral(")");
    return label;
}

ThemeStudioSession ThemeStudioSession::fromJson(const Json &value) {
    const Json &json = lenient::dataObject(value, "theme studio session", notText, kRecordRequired);
    ThemeStudioSession s;
    s.token = lenient::text(json, "token", notText).value_or(QString());
    s.studioUrl = lenient::text(json, "studio_url", notText).value_or(QString());
    s.expiresAt = lenient::text(json, "expires_at", notText).value_or(QString());
    return s;
}

Json ThemeStudioSession::toJson() const {
    Json j = Json::object();
    j["token"] = token.toStdString();
    j["studio_url"] = studioUrl.toStdString();
    j["expires_at"] = expiresAt.toStdString();
    return j;
}

} // namespace qiro::app
