/*
 * Converts displays and their settings between JSON and the typed structs, and works out what
 * changed between two configurations. Tables of key and type drive most of it: readDisplayFields
 * picks and checks the listed keys, diffDisplayFields compares them, and the settings structs keep
 * the result as a JSON object. DigitalDisplay parses its DisplayConfiguration, which parses style,
 * theme and background in turn. Unlisted keys of the style and of the settings object are set
 * aside in extras and written back first, so that the interpreted keys go on top. Wrong types
 * found by the checks here end as a JsonError.
 */
#include "features/displays/data/display_models.h"
#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"

#include <QTimeZone>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::displays {

using common::json::JsonError;

namespace {

using K = DisplayFieldKind;

// This table decides which keys are interpreted: reading, comparing, writing and the split into
// extraStyle all loop over it. A key added here moves from extraStyle into values and from then on
// has its type checked.
const std::vector<DisplayFieldSpec> kStyleFields{
    {"show_page_indicator", K::flag},
    {"show_vendor_info_box", K::flag},
    {"show_food_showcase", K::flag},
    {"show_category_icons", K::flag},
    {"grayscale_category_icons", K::flag},
    {"show_sharp_category_border", K::flag},
    {"food_showcase_side", K::text},
    {"icon_set", K::text},
    {"category_title_horizontal_alignment", K::text},
    {"category_list_vertical_position", K::text},
    {"column_capacity", K::integer},
    {"visible_slots", K::integer},
    {"page_transition_speed", K::text},
    {"rail_speed", K::text},
    {"auto_tour", K::flag},
    {"tour_dwell_ms", K::integer},
    {"manual_pause_ms", K::integer},
};
const std::vector<DisplayFieldSpec> kShowboxFields{{"mode", K::text}, {"image_url", K::text}, {"video_url", K::text}};
const std::vector<DisplayFieldSpec> kPriceLeaderFields{
    {"style", K::text},   {"color", K::text},       {"opacity", K::real}, {"thickness", K::real},
    {"spacing", K::real}, {"dash_length", K::real}, {"edge_gap", K::real}};
const std::vector<DisplayFieldSpec> kThemeFields{
    {"font_scale", K::real}, {"show_images", K::flag}, {"show_descriptions", K::flag}, {"show_dietary_tags", K::flag}};
const std::vector<DisplayFieldSpec> kBackgroundFields{
    {"type", K::text},    {"asset_name", K::text},      {"image_url", K::text},   {"video_url", K::text},
    {"opacity", K::real}, {"overlay_opacity", K::real}, {"blur_radius", K::real}, {"resize_mode", K::text}};

// For example, wrongType("mode", "a text") throws with the message: type error: "mode" must be a
// text.
[[noreturn]] void wrongType(const char *key, const char *expected) {
    throw JsonError(std::string("type error: \"") + key + "\" must be " + expected);
}

// Given to the lenient readers as their error handler, so that what they report becomes the same
// exception as wrongType's. It must not return, as the readers are used here without a further
// check.
[[noreturn]] void refused(std::string_view key, std::string_view problem) {
    throw JsonError("type error: \"" + std::string(key) + "\" " + std::string(problem));
}

// "is_featured" is accepted when a flag or null and not kept.
void checkFeatured(const Json &j) {
    if (lenient::present(j, "is_featured") && !j["is_featured"].is_boolean()) wrongType("is_featured", "a flag");
}

// Works on its own copy, so the caller's object is unchanged. Null erases the key rather than
// storing a null, and erasing an absent key does nothing; a cleared key therefore looks the same
// as one that was never set.
Json withKey(Json values, const char *key, const Json &value) {
    if (value.is_null())
        values.erase(key);
    else
        values[key] = value;
    return values;
}

} // namespace

// Keys outside the table are ignored, and the first wrong type throws, so there is no partial
// result. An empty object comes back when none of the listed keys is set.
Json readDisplayFields(const Json &source, const std::vector<DisplayFieldSpec> &specs) {
    Json out = Json::object();
    for (const DisplayFieldSpec &f : specs) {
        if (!lenient::present(source, f.key)) continue;
        const Json &v = source[f.key];
        switch (f.kind) {
        case K::flag:
            if (!v.is_boolean()) wrongType(f.key, "a flag");
            break;
        case K::text:
            if (!v.is_string()) wrongType(f.key, "a text");
            break;
        case K::integer:
            // The JSON type counts, not the value: 5 is accepted, 5.0 is refused.
            if (!v.is_number_integer()) wrongType(f.key, "an integer");
            break;
        case K::real:
            if (!v.is_number()) wrongType(f.key, "a number");
            break;
        }
        // Reals are stored as doubles however they were written, so an opacity sent as 1 is kept
        // as 1.0; the other kinds are copied as they are.
        out[f.key] = f.kind == K::real ? Json(v.get<double>()) : v;
    }
    return out;
}

// An absent key is treated as null on both sides. With a = {"opacity": 0.5} and b = {}, the result
// is {"opacity": null}; a key missing from both gives nothing.
Json diffDisplayFields(const Json &a, const Json &b, const std::vector<DisplayFieldSpec> &specs) {
    Json out = Json::object();
    for (const DisplayFieldSpec &f : specs) {
        // The contains check has to come first, because operator[] on a const object must not be
        // used with a missing key.
        const Json va = a.contains(f.key) ? a[f.key] : Json();
        const Json vb = b.contains(f.key) ? b[f.key] : Json();
        // Two numbers are compared as doubles, so an integer 1 and a real 1.0 count as equal and
        // do not show up as a change.
        const bool same = (va.is_number() && vb.is_number()) ? va.get<double>() == vb.get<double>() : va == vb;
        if (!same) out[f.key] = vb;
    }
    return out;
}

DisplayShowboxSettings DisplayShowboxSettings::fromJson(const Json &j) {
    DisplayShowboxSettings s;
    Json v = readDisplayFields(j, kShowboxFields);
    // Without a mode the result gets "food", the same value a default-constructed object has, so
    // reading {} equals the default. The copy loop cannot overwrite it, as v holds no "mode" in
    // this branch.
    if (!v.contains("mode")) {
        Json withMode = Json::object({{"mode", "food"}});
        for (auto &[k, x] : v.items())
            withMode[k] = x;
        v = withMode;
    }
    s.values = v;
    return s;
}
Json DisplayShowboxSettings::diff(const DisplayShowboxSettings &o) const {
    return diffDisplayFields(values, o.values, kShowboxFields);
}

// No defaults are filled in, so {} gives empty values. The owner keeps the whole struct in an
// optional, which makes "present but empty" different from "absent".
DisplayPriceLeaderSettings DisplayPriceLeaderSettings::fromJson(const Json &j) {
    return {readDisplayFields(j, kPriceLeaderFields)};
}
Json DisplayPriceLeaderSettings::diff(const DisplayPriceLeaderSettings &o) const {
    return diffDisplayFields(values, o.values, kPriceLeaderFields);
}

DisplaySettings DisplaySettings::fromSettingsObject(const Json &settings) {
    // Two shapes are accepted: {"style": {...}}, or the style keys directly in the settings
    // object. If "style" is missing or not an object, the settings object itself is read as the
    // style.
    const bool nested = settings.contains("style") && settings["style"].is_object();
    const Json style = nested ? settings["style"] : settings;
    DisplaySettings s;
    Json values = readDisplayFields(style, kStyleFields);
    // "palette" is looked at only when "palette_name" gives nothing, and is stored under the new
    // key. So {"palette": "x"} is written back as {"palette_name": "x"}.
    if (auto palette = lenient::text(style, "palette_name", refused))
        values["palette_name"] = palette->toStdString();
    else if (auto old = lenient::text(style, "palette", refused))
        values["palette_name"] = old->toStdString();
    if (auto mode = lenient::text(style, "mode", refused)) values["mode"] = mode->toStdString();
    s.values = values;
    // A showbox that is not an object leaves the default in place, and likewise a price leader
    // stays unset; neither throws. A wrong type inside either object does throw.
    if (style.contains("showbox") && style["showbox"].is_object())
        s.showbox = DisplayShowboxSettings::fromJson(style["showbox"]);
    if (style.contains("price_leader") && style["price_leader"].is_object())
        s.priceLeader = DisplayPriceLeaderSettings::fromJson(style["price_leader"]);
    Json extra = Json::object();
    // Whatever was not read above is kept untouched. Both palette keys count as known here;
    // otherwise the replaced "palette" would be written back beside "palette_name".
    for (auto it = style.begin(); it != style.end(); ++it) {
        const std::string &k = it.key();
        bool known = k == "showbox" || k == "price_leader" || k == "palette_name" || k == "palette" || k == "mode";
        for (const DisplayFieldSpec &f : kStyleFields)
            known = known || k == f.key;
        if (!known) extra[k] = it.value();
    }
    s.extraStyle = extra;
    return s;
}

Json DisplaySettings::toJson() const {
    // Starting from the extras lets the interpreted keys win if a name occurs in both. Unset style
    // keys are left out rather than written as null; the showbox is written even when it holds
    // just its default.
    Json style = extraStyle;
    for (const DisplayFieldSpec &f : kStyleFields)
        if (values.contains(f.key)) style[f.key] = values[f.key];
    style["showbox"] = showbox.toJson();
    if (priceLeader) style["price_leader"] = priceLeader->toJson();
    if (values.contains("palette_name")) style["palette_name"] = values["palette_name"];
    if (values.contains("mode")) style["mode"] = values["mode"];
    return Json::object({{"style", style}});
}

// Style keys are reported one by one, but the showbox and the price leader are sent whole as soon
// as one of their keys differs. If only the leader's opacity goes from 0.5 to 0.8, its style,
// colour and other set keys are in the result too.
Json DisplaySettings::diff(const DisplaySettings &b) const {
    Json out = diffDisplayFields(values, b.values, kStyleFields);
    // A removed price leader is reported as null, which tells it apart from an unchanged one,
    // whose key is absent.
    if (priceLeader && !b.priceLeader) {
        out["price_leader"] = nullptr;
    } else if (b.priceLeader) {
        const DisplayPriceLeaderSettings base = priceLeader.value_or(DisplayPriceLeaderSettings{});
        // The first test is needed for a leader that is new but empty: its diff against the empty
        // base finds nothing, yet it has to be reported.
        if (!priceLeader || !base.diff(*b.priceLeader).empty()) out["price_leader"] = b.priceLeader->toJson();
    }
    if (!showbox.diff(b.showbox).empty()) out["showbox"] = b.showbox.toJson();
    return out;
}

// Changes values only; showbox, priceLeader and extraStyle are carried over as they are. toJson
// writes just the table's keys, "palette_name" and "mode" from values, so another key set here
// would not reach the output.
DisplaySettings DisplaySettings::with(const char *key, const Json &value) const {
    DisplaySettings s = *this;
    s.values = withKey(values, key, value);
    return s;
}

DisplayThemeSettings DisplayThemeSettings::fromJson(const Json &j) { return {readDisplayFields(j, kThemeFields)}; }
Json DisplayThemeSettings::diff(const DisplayThemeSettings &o) const {
    return diffDisplayFields(values, o.values, kThemeFields);
}
DisplayThemeSettings DisplayThemeSettings::with(const char *key, const Json &value) const {
    return {withKey(values, key, value)};
}

DisplayBackgroundSettings DisplayBackgroundSettings::fromJson(const Json &j) {
    Json v = readDisplayFields(j, kBackgroundFields);
    // The type is filled in as "none" when absent, matching the default member value, so a
    // background read from {} equals a default one.
    if (!v.contains("type")) {
        Json typed = Json::object({{"type", "none"}});
        for (auto &[k, x] : v.items())
            typed[k] = x;
        v = typed;
    }
    return {v};
}
Json DisplayBackgroundSettings::diff(const DisplayBackgroundSettings &o) const {
    return diffDisplayFields(values, o.values, kBackgroundFields);
}
DisplayBackgroundSettings DisplayBackgroundSettings::with(const char *key, const Json &value) const {
    return {withKey(values, key, value)};
}

DisplayConfiguration DisplayConfiguration::fromJson(const Json &j) {
    DisplayConfiguration c;
    const Json settings = lenient::objectOr(j, "settings");
    const std::optional<QString> theme = lenient::text(j, "theme", refused);
    // A missing theme and the name "default" both become "qiro_dark". The conditional covers the
    // whole "or" expression, so *theme is read only when a theme is there. toJson then writes the
    // resolved name, not "default".
    c.theme = !theme || *theme == QLatin1String("default") ? QStringLiteral("qiro_dark") : *theme;
    c.branchId = lenient::text(j, "branch_id", refused);
    // For these text fields the member's own initial value is the fallback, so the defaults live
    // in the header. The refresh interval and the two flags below repeat theirs as literals, which
    // must be kept equal to the header's.
    c.menuMode = lenient::text(j, "menu_mode", refused).value_or(c.menuMode);
    c.layout = lenient::text(j, "layout", refused).value_or(c.layout);
    c.language = lenient::text(j, "language", refused).value_or(c.language);
    c.timezone = lenient::text(j, "timezone", refused).value_or(c.timezone);
    c.refreshIntervalSeconds = lenient::integer<qint64>(j, "refresh_interval_seconds", refused).value_or(120);
    c.showPrices = lenient::flagOr(j, "show_prices", true, refused);
    c.showUnavailableItems = lenient::flagOr(j, "show_unavailable_items", false, refused);
    c.settings = DisplaySettings::fromSettingsObject(settings);
    c.themeSettings = DisplayThemeSettings::fromJson(lenient::objectOr(settings, "theme"));
    c.background = DisplayBackgroundSettings::fromJson(lenient::objectOr(settings, "background"));
    Json extra = Json::object();
    // These three keys have structs of their own; the rest of the settings object is carried along
    // for toJson.
    for (auto it = settings.begin(); it != settings.end(); ++it)
        if (it.key() != "style" && it.key() != "theme" && it.key() != "background") extra[it.key()] = it.value();
    c.extraSettings = extra;
    return c;
}

Json DisplayConfiguration::toJson() const {
    Json out = Json::object();
    // The branch is left out when unset, unlike the fields after it, which are written in every
    // case.
    if (branchId) out["branch_id"] = branchId->toStdString();
    out["menu_mode"] = menuMode.toStdString();
    out["theme"] = theme.toStdString();
    out["layout"] = layout.toStdString();
    out["language"] = language.toStdString();
    out["timezone"] = timezone.toStdString();
    out["refresh_interval_seconds"] = refreshIntervalSeconds;
    out["show_prices"] = showPrices;
    out["show_unavailable_items"] = showUnavailableItems;
    Json s = extraSettings;
    // DisplaySettings::toJson wraps its result in a "style" object, so the inner value is taken
    // out here to avoid nesting it twice.
    s["style"] = settings.toJson()["style"];
    s["theme"] = themeSettings.toJson();
    if (background) s["background"] = background->toJson();
    out["settings"] = s;
    return out;
}

// Holds only what changed, with the values of b. If just the font scale goes from 1.0 to 1.2, the
// result is {"settings": {"theme": {"font_scale": 1.2}}}. branchId and menuMode are not compared,
// so an empty result does not prove the two equal; operator== does compare them.
Json DisplayConfiguration::diff(const DisplayConfiguration &b) const {
    Json out = Json::object();
    if (layout != b.layout) out["layout"] = b.layout.toStdString();
    if (theme != b.theme) out["theme"] = b.theme.toStdString();
    if (showPrices != b.showPrices) out["show_prices"] = b.showPrices;
    if (showUnavailableItems != b.showUnavailableItems) out["show_unavailable_items"] = b.showUnavailableItems;
    if (language != b.language) out["language"] = b.language.toStdString();
    if (timezone != b.timezone) out["timezone"] = b.timezone.toStdString();
    if (refreshIntervalSeconds != b.refreshIntervalSeconds) out["refresh_interval_seconds"] = b.refreshIntervalSeconds;
    Json s = Json::object();
    if (Json style = settings.diff(b.settings); !style.empty()) s["style"] = style;
    if (Json t = themeSettings.diff(b.themeSettings); !t.empty()) s["theme"] = t;
    // Null means the background was removed. Otherwise a new or changed one is sent whole, not key
    // by key.
    if (background && !b.background)
        s["background"] = nullptr;
    else if (b.background && (!background || !background->diff(*b.background).empty()))
        s["background"] = b.background->toJson();
    if (!s.empty()) out["settings"] = s;
    return out;
}

DisplayCategoryOverride DisplayCategoryOverride::fromJson(const Json &j) {
    // Runs before the fields are read, so a wrongly typed "is_featured" rejects the row even
    // though its value is not kept.
    checkFeatured(j);
    return {lenient::requiredText(j, "category_id", refused), lenient::flagOr(j, "is_hidden", false, refused),
            lenient::integer<qint64>(j, "sort_order", refused)};
}

DisplayFoodOverride DisplayFoodOverride::fromJson(const Json &j) {
    checkFeatured(j);
    return {lenient::requiredText(j, "food_id", refused), lenient::flagOr(j, "is_hidden", false, refused),
            lenient::integer<qint64>(j, "sort_order", refused)};
}

DisplayBranchMenuSummary DisplayBranchMenuSummary::fromJson(const Json &j) {
    DisplayBranchMenuSummary m;
    m.id = lenient::requiredText(j, "id", refused);
    std::optional<QString> name;
    // The nested menu's name comes first, then the row's own, then a placeholder. A name that is
    // not a text is passed over instead of refused, so {"menu": {"name": 5}, "name": "A"} gives
    // "A".
    if (j.contains("menu") && j["menu"].is_object() && j["menu"].contains("name") && j["menu"]["name"].is_string())
        name = QString::fromStdString(j["menu"]["name"].get<std::string>());
    if (!name && j.contains("name") && j["name"].is_string())
        name = QString::fromStdString(j["name"].get<std::string>());
    m.name = name.value_or(QStringLiteral("منو بدون نام"));
    m.isActive = lenient::flagOr(j, "is_active", true, refused);
    return m;
}

DisplaySetupRequirements DisplaySetupRequirements::fromJson(const Json &j) {
    DisplaySetupRequirements r;
    // Shared by all four lists, so it lets both objects and texts through; the loops for branches
    // and menus then refuse texts. An absent or null list reads as empty.
    const auto list = [&](const char *key) {
        if (!lenient::present(j, key)) return Json::array();
        if (!j[key].is_array()) wrongType(key, "a list");
        for (const Json &e : j[key])
            if (!e.is_object() && !e.is_string()) wrongType(key, "a list of objects");
        return j[key];
    };
    for (const Json &b : list("available_branches")) {
        if (!b.is_object()) wrongType("available_branches", "a list of objects");
        r.availableBranches.push_back({lenient::requiredText(b, "id", refused),
                                       lenient::text(b, "name", refused).value_or(QStringLiteral("شعبه بدون نام"))});
    }
    for (const Json &m : list("available_branch_menus")) {
        if (!m.is_object()) wrongType("available_branch_menus", "a list of objects");
        r.availableBranchMenus.push_back(DisplayBranchMenuSummary::fromJson(m));
    }
    for (const char *key : {"required_steps", "optional_steps"})
        for (const Json &s : list(key))
            (key[0] == 'r' ? r.requiredSteps : r.optionalSteps) << QString::fromStdString(s.get<std::string>());
    return r;
}

// The id, the vendor and the device identifier are read as required; the other fields fall back to
// the member's default or stay unset.
DigitalDisplay DigitalDisplay::fromJson(const Json &j) {
    if (!j.is_object()) throw JsonError("type error: a display must be an object");
    DigitalDisplay d;
    d.id = lenient::requiredText(j, "id", refused);
    d.vendorId = lenient::requiredText(j, "vendor_id", refused);
    d.venueId = lenient::text(j, "venue_id", refused);
    d.branchId = lenient::text(j, "branch_id", refused);
    d.name = lenient::text(j, "name", refused).value_or(d.name);
    d.deviceIdentifier = lenient::requiredText(j, "device_identifier", refused);
    d.pairingIdentifier = lenient::text(j, "pairing_identifier", refused);
    d.pairingStatus = lenient::text(j, "pairing_status", refused).value_or(d.pairingStatus);
    d.setupStatus = lenient::text(j, "setup_status", refused).value_or(d.setupStatus);
    d.connectionStatus = lenient::text(j, "connection_status", refused).value_or(d.connectionStatus);
    d.isActive = lenient::flagOr(j, "is_active", true, refused);
    d.pairedAt = lenient::text(j, "paired_at", refused);
    d.lastPingAt = lenient::text(j, "last_ping_at", refused);
    d.lastAppliedCacheKey = lenient::text(j, "last_applied_cache_key", refused);
    // The second key is a fallback only. The value is held in one member and toJson writes it as
    // "last_applied_cache_key", whichever key it came from.
    if (!d.lastAppliedCacheKey) d.lastAppliedCacheKey = lenient::text(j, "applied_revision", refused);
    d.lastAppliedAt = lenient::text(j, "last_applied_at", refused);
    // A configuration that is missing or not an object stays unset, and configurationOrDefault
    // then supplies the defaults. An object with a wrongly typed field makes the whole display
    // fail to parse.
    if (j.contains("configuration") && j["configuration"].is_object())
        d.configuration = DisplayConfiguration::fromJson(j["configuration"]);
    d.selectedMenus = lenient::listOf<DisplayBranchMenuSummary>(j, "selected_menus", lenient::Rows::skipBad, refused);
    d.categoryOverrides =
        lenient::listOf<DisplayCategoryOverride>(j, "category_overrides", lenient::Rows::skipBad, refused);
    d.foodOverrides = lenient::listOf<DisplayFoodOverride>(j, "food_overrides", lenient::Rows::skipBad, refused);
    d.createdAt = lenient::text(j, "created_at", refused);
    d.updatedAt = lenient::text(j, "updated_at", refused);
    return d;
}

Json DigitalDisplay::toJson() const {
    // Unset optional values are written as an explicit null, so their keys are still present in
    // the output.
    const auto t = [](const std::optional<QString> &v) { return v ? Json(v->toStdString()) : Json(); };
    Json o = Json::object();
    o["id"] = id.toStdString();
    o["vendor_id"] = vendorId.toStdString();
    o["venue_id"] = t(venueId);
    o["branch_id"] = t(branchId);
    o["name"] = name.toStdString();
    o["device_identifier"] = deviceIdentifier.toStdString();
    o["pairing_identifier"] = t(pairingIdentifier);
    o["pairing_status"] = pairingStatus.toStdString();
    o["setup_status"] = setupStatus.toStdString();
    o["connection_status"] = connectionStatus.toStdString();
    o["is_active"] = isActive;
    o["paired_at"] = t(pairedAt);
    o["last_ping_at"] = t(lastPingAt);
    o["last_applied_cache_key"] = t(lastAppliedCacheKey);
    o["last_applied_at"] = t(lastAppliedAt);
    o["configuration"] = configuration ? configuration->toJson() : Json();
    o["created_at"] = t(createdAt);
    o["updated_at"] = t(updatedAt);
    return o;
}

// The stored status is trusted only while the last ping is recent. With no ping, or one that
// cannot be parsed, there is no age to judge by and the stored "online" stands.
bool DigitalDisplay::isOnline(const QDateTime &now) const {
    if (connectionStatus != QLatin1String("online") || !isActive) return false;
    if (!lastPingAt) return true;
    QDateTime ping = QDateTime::fromString(*lastPingAt, Qt::ISODateWithMs);
    if (!ping.isValid()) ping = QDateTime::fromString(*lastPingAt, Qt::ISODate);
    if (!ping.isValid()) return true;
    // Whole seconds are compared, with the fraction cut off: a ping 150.999 s old still counts as
    // online, one 151 s old does not. A ping later than now gives a negative age and also counts
    // as online.
    const qint64 seconds = (now.toUTC().toMSecsSinceEpoch() - ping.toUTC().toMSecsSinceEpoch()) / 1000;
    return seconds <= 150;
}

QString DigitalDisplay::effectiveConnectionStatus(const QDateTime &now) const {
    // Has to be tested before isOnline, which returns false for a disabled display as well and
    // would turn it into "offline". A stored status other than "online" or "disabled" ends as
    // "offline" while the display is active.
    if (connectionStatus == QLatin1String("disabled") || !isActive) return QStringLiteral("disabled");
    return isOnline(now) ? QStringLiteral("online") : QStringLiteral("offline");
}

} // namespace qiro::app::displays
