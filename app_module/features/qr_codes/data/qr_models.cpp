/*
 * Turns QR codes, presets and their designs from the cloud's JSON into plain values and back, and
 * derives from them what the app shows and encodes. Reading nests: a code reads its preset and its
 * own config, a config reads design, card frame and print layout, and a design reads gradient, eye
 * colours and logo. Each reader starts from a default-built value, so the defaults live in the
 * header's initializers and nowhere else. A refused number throws out through the whole chain, so
 * no half-read code is returned. Writing follows the same nesting.
 */
#include "features/qr_codes/data/qr_models.h"
#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"
#include "common/json/lenient_time.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::qr {

namespace {

// A number field of another kind fails the whole read, so a broken design is
// reported rather than guessed.
constexpr lenient::Refuse kRefuse = lenient::refuseAsJsonError;

// UTF-16 to UTF-8, the form in which every text goes into the JSON; the Persian names and card
// texts pass through unchanged.
std::string qrStd(const QString &t) { return t.toStdString(); }

// An unset value leaves its key out instead of writing null. A set but empty text is still
// written, so the two stay distinct.
void putOpt(Json &j, const char *key, const std::optional<QString> &v) {
    if (v) j[key] = qrStd(*v);
}

} // namespace

// No slash at the end: landingLink() appends "/qr/" to it and also uses it alone.
QString qrPublicWebBase() { return QStringLiteral("https://menu.qiro.ir"); }

// Works in two passes: the first drops characters, the second joins blanks. In this order a
// dropped sign between two blanks leaves one run, so "a ( b" gives "a_b" and not "a__b". A name
// with nothing to keep gives an empty text.
QString qrSafeFileName(const QString &name) {
    // Only ASCII letters and digits, "_", "-", blanks and the Arabic block
    // survive (so path signs and a zero-width non-joiner go); blanks become "_".
    QString kept;
    for (const QChar ch : name) {
        // One UTF-16 unit at a time: a character outside the basic plane, such as an emoji, comes
        // as two surrogates, and both fall outside the ranges below and go. The Arabic block holds
        // the Persian digits too, so "۵" stays.
        const char16_t c = ch.unicode();
        const bool ascii = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (ascii || c == u'_' || c == u'-' || ch.isSpace() || (c >= 0x0600 && c <= 0x06FF)) kept += ch;
    }
    QString out;
    bool blank = false;
    // A blank is only remembered here and written as "_" when a further character follows, which
    // makes one sign of a whole run. Trimming first keeps a "_" from standing at the start. A "-"
    // is an ordinary character: "a - b" gives "a_-_b".
    for (const QChar ch : kept.trimmed()) {
        if (ch.isSpace()) {
            blank = true;
            continue;
        }
        if (blank) out += u'_';
        blank = false;
        out += ch;
    }
    return out;
}

// Brings the short forms to eight digits, then reads one number and cuts it into channels. "#F80"
// becomes "FFFF8800": alpha 255, red 255, green 136, blue 0. "80FF0000" already carries its alpha,
// 128.
QColor parseHexColor(const QString &text, const QColor &defaultColor) {
    if (text.isEmpty()) return defaultColor;
    QString t = text;
    t.remove(u'#');
    t = t.trimmed();
    // Six and three digits have no alpha, so "FF" goes in front; without it the top byte would be
    // 0 and the colour fully transparent.
    if (t.size() == 6)
        t.prepend(QStringLiteral("FF"));
    else if (t.size() == 3)
        t = QStringLiteral("FF") + t[0] + t[0] + t[1] + t[1] + t[2] + t[2];
    bool ok = false;
    // The check also fails for a lone "#", which is empty by now, and for a number beyond 64 bits;
    // both give the default.
    const qulonglong v = t.toULongLong(&ok, 16);
    if (!ok) return defaultColor;
    // Only the low 32 bits count: alpha, red, green, blue.
    return QColor::fromRgb(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF), int((v >> 24) & 0xFF));
}

// A default-built gradient has an empty list, so its two ends stand in. One that came through
// fromJson() has at least two entries and is returned as it is.
QStringList QrGradientConfig::effectiveColors() const {
    if (!colors.isEmpty()) return colors;
    return {startColor, endColor};
}

QrGradientConfig QrGradientConfig::fromJson(const Json &json) {
    QrGradientConfig g;
    g.enabled = lenient::flagOr(json, "enabled", g.enabled);
    g.type = lenient::textFormOr(json, "type", g.type);
    QStringList kept;
    // Blank entries are dropped before the ends are chosen, so the first and last kept colours are
    // real texts.
    if (const Json *colors = lenient::array(json, "colors"))
        for (const Json &c : *colors) {
            const QString entry = lenient::textFormValue(c).value_or(QString()).trimmed();
            if (!entry.isEmpty()) kept << entry;
        }
    // The list's ends serve only as fallbacks for the two keys. With colors A, B, C and no
    // "start_color" or "end_color", start is A and end is C; an explicit "start_color" still wins
    // for startColor and leaves the list alone.
    g.startColor = lenient::textFormOr(json, "start_color", kept.isEmpty() ? g.startColor : kept.first());
    g.endColor = lenient::textFormOr(json, "end_color", kept.isEmpty() ? g.endColor : kept.last());
    // Brings the list to two colours or more, which is why the ends must be settled first. No
    // colours gives start and end; A alone with "end_color" B gives A, B; A alone without it gives
    // A, A.
    if (kept.isEmpty())
        kept = {g.startColor, g.endColor};
    else if (kept.size() == 1)
        kept << g.endColor;
    g.colors = kept;
    if (const Json *stops = lenient::array(json, "stops")) {
        std::vector<double> list;
        for (const Json &s : *stops) {
            // One bad entry fails the read. Skipping it would move the later stops to other
            // colours: 0, "x", 1 would turn into 0, 1.
            if (!s.is_number()) throw common::json::JsonError("\"stops\" holds a non-number");
            list.push_back(s.get<double>());
        }
        // An empty array makes the stops set but empty, and toJson() writes it back as an empty
        // array; unset stops are left out there.
        g.stops = list;
    }
    g.angle = lenient::truncatedOr<int>(json, "angle", g.angle, kRefuse);
    g.applyToEyes = lenient::flagOr(json, "apply_to_eyes", g.applyToEyes);
    return g;
}

Json QrGradientConfig::toJson() const {
    Json j = Json::object();
    j["enabled"] = enabled;
    j["type"] = qrStd(type);
    // The list decides the ends when it has entries, whatever startColor and endColor hold: a list
    // A, B, C with startColor X is written with A and C. So the written ends always agree with the
    // written list.
    j["start_color"] = qrStd(colors.isEmpty() ? startColor : colors.first());
    j["end_color"] = qrStd(colors.isEmpty() ? endColor : colors.last());
    Json list = Json::array();
    for (const QString &c : colors)
        list.push_back(qrStd(c));
    j["colors"] = list;
    if (stops) j["stops"] = *stops;
    j["angle"] = angle;
    j["apply_to_eyes"] = applyToEyes;
    return j;
}

QrCustomEyeColors QrCustomEyeColors::fromJson(const Json &json) {
    QrCustomEyeColors e;
    e.enabled = lenient::flagOr(json, "enabled", e.enabled);
    e.frameColor = lenient::textFormOr(json, "frame_color", e.frameColor);
    e.ballColor = lenient::textFormOr(json, "ball_color", e.ballColor);
    return e;
}

Json QrCustomEyeColors::toJson() const {
    return Json::object({{"enabled", enabled}, {"frame_color", qrStd(frameColor)}, {"ball_color", qrStd(ballColor)}});
}

// The url stays optional, with no default text, so that toJson() can leave the key out; the other
// fields fall back to their initial values.
QrLogoConfig QrLogoConfig::fromJson(const Json &json) {
    QrLogoConfig l;
    l.enabled = lenient::flagOr(json, "enabled", l.enabled);
    l.url = lenient::textForm(json, "url");
    l.sizeRatio = lenient::numberOr(json, "size_ratio", l.sizeRatio, kRefuse);
    l.backgroundStyle = lenient::textFormOr(json, "background_style", l.backgroundStyle);
    l.backgroundColor = lenient::textFormOr(json, "background_color", l.backgroundColor);
    l.padding = lenient::numberOr(json, "padding", l.padding, kRefuse);
    return l;
}

Json QrLogoConfig::toJson() const {
    Json j = Json::object({{"enabled", enabled}});
    if (url) j["url"] = qrStd(*url);
    j["size_ratio"] = sizeRatio;
    j["background_style"] = qrStd(backgroundStyle);
    j["background_color"] = qrStd(backgroundColor);
    j["padding"] = padding;
    return j;
}

QrDesignConfig QrDesignConfig::fromJson(const Json &json) {
    QrDesignConfig d;
    d.dotStyle = lenient::textFormOr(json, "dot_style", d.dotStyle);
    d.eyeFrameStyle = lenient::textFormOr(json, "eye_frame_style", d.eyeFrameStyle);
    d.eyeBallStyle = lenient::textFormOr(json, "eye_ball_style", d.eyeBallStyle);
    d.fgColor = lenient::textFormOr(json, "fg_color", d.fgColor);
    d.bgColor = lenient::textFormOr(json, "bg_color", d.bgColor);
    // Without a "gradient" object the default one stays, its colour list empty. Written out and
    // read again, that list comes back holding the start and end colours.
    if (const Json *gradient = lenient::object(json, "gradient")) d.gradient = QrGradientConfig::fromJson(*gradient);
    if (const Json *eyes = lenient::object(json, "custom_eye_colors"))
        d.customEyeColors = QrCustomEyeColors::fromJson(*eyes);
    d.errorCorrectionLevel = lenient::textFormOr(json, "error_correction_level", d.errorCorrectionLevel);
    if (const Json *logo = lenient::object(json, "logo")) d.logo = QrLogoConfig::fromJson(*logo);
    return d;
}

// Writes every key, defaults included. A design read from a partial JSON is therefore complete
// once written, and later changes to the header's defaults no longer reach it.
Json QrDesignConfig::toJson() const {
    return Json::object({{"dot_style", qrStd(dotStyle)},
                         {"eye_frame_style", qrStd(eyeFrameStyle)},
                         {"eye_ball_style", qrStd(eyeBallStyle)},
                         {"fg_color", qrStd(fgColor)},
                         {"bg_color", qrStd(bgColor)},
                         {"gradient", gradient.toJson()},
                         {"custom_eye_colors", customEyeColors.toJson()},
                         {"error_correction_level", qrStd(errorCorrectionLevel)},
                         {"logo", logo.toJson()}});
}

// A key that is missing keeps the card's default, Persian header texts included. Only the radius
// is a number, so only it can make this read fail.
QrCardFrameConfig QrCardFrameConfig::fromJson(const Json &json) {
    QrCardFrameConfig f;
    f.templateName = lenient::textFormOr(json, "template", f.templateName);
    f.headerText = lenient::textFormOr(json, "header_text", f.headerText);
    f.subheaderText = lenient::textFormOr(json, "subheader_text", f.subheaderText);
    f.showVenueLogo = lenient::flagOr(json, "show_venue_logo", f.showVenueLogo);
    f.showVenueName = lenient::flagOr(json, "show_venue_name", f.showVenueName);
    f.showBranchName = lenient::flagOr(json, "show_branch_name", f.showBranchName);
    f.showTableInfo = lenient::flagOr(json, "show_table_info", f.showTableInfo);
    f.showWifiInfo = lenient::flagOr(json, "show_wifi_info", f.showWifiInfo);
    f.wifiSsid = lenient::textFormOr(json, "wifi_ssid", f.wifiSsid);
    f.wifiPassword = lenient::textFormOr(json, "wifi_password", f.wifiPassword);
    f.frameBgColor = lenient::textFormOr(json, "frame_bg_color", f.frameBgColor);
    f.frameTextColor = lenient::textFormOr(json, "frame_text_color", f.frameTextColor);
    f.accentColor = lenient::textFormOr(json, "accent_color", f.accentColor);
    f.borderRadius = lenient::numberOr(json, "border_radius", f.borderRadius, kRefuse);
    f.showPowerWatermark = lenient::flagOr(json, "show_power_watermark", f.showPowerWatermark);
    return f;
}

// The wifi texts are written whatever showWifiInfo says, so switching the block off and on again
// does not lose them.
Json QrCardFrameConfig::toJson() const {
    return Json::object({{"template", qrStd(templateName)},
                         {"header_text", qrStd(headerText)},
                         {"subheader_text", qrStd(subheaderText)},
                         {"show_venue_logo", showVenueLogo},
                         {"show_venue_name", showVenueName},
                         {"show_branch_name", showBranchName},
                         {"show_table_info", showTableInfo},
                         {"show_wifi_info", showWifiInfo},
                         {"wifi_ssid", qrStd(wifiSsid)},
                         {"wifi_password", qrStd(wifiPassword)},
                         {"frame_bg_color", qrStd(frameBgColor)},
                         {"frame_text_color", qrStd(frameTextColor)},
                         {"accent_color", qrStd(accentColor)},
                         {"border_radius", borderRadius},
                         {"show_power_watermark", showPowerWatermark}});
}

// Both card sizes are in millimetres and are refused when of another kind, which fails the whole
// config around them.
QrPrintLayoutConfig QrPrintLayoutConfig::fromJson(const Json &json) {
    QrPrintLayoutConfig p;
    p.pageSize = lenient::textFormOr(json, "page_size", p.pageSize);
    p.gridLayout = lenient::textFormOr(json, "grid_layout", p.gridLayout);
    p.includeCutLines = lenient::flagOr(json, "include_cut_lines", p.includeCutLines);
    p.cardWidthMm = lenient::numberOr(json, "card_width_mm", p.cardWidthMm, kRefuse);
    p.cardHeightMm = lenient::numberOr(json, "card_height_mm", p.cardHeightMm, kRefuse);
    return p;
}

Json QrPrintLayoutConfig::toJson() const {
    return Json::object({{"page_size", qrStd(pageSize)},
                         {"grid_layout", qrStd(gridLayout)},
                         {"include_cut_lines", includeCutLines},
                         {"card_width_mm", cardWidthMm},
                         {"card_height_mm", cardHeightMm}});
}

// Each section falls back on its own: a config with only "design" gets the default card frame and
// print layout. Keys that no section reads are not kept, so they are gone after toJson().
QrConfig QrConfig::fromJson(const Json &json) {
    QrConfig c;
    c.design = QrDesignConfig::fromJson(lenient::objectOr(json, "design"));
    c.cardFrame = QrCardFrameConfig::fromJson(lenient::objectOr(json, "card_frame"));
    c.printLayout = QrPrintLayoutConfig::fromJson(lenient::objectOr(json, "print_layout"));
    return c;
}

Json QrConfig::toJson() const {
    return Json::object(
        {{"design", design.toJson()}, {"card_frame", cardFrame.toJson()}, {"print_layout", printLayout.toJson()}});
}

// Anything but an object gives a default preset, known by its empty id, and does not throw. Inside
// an object a refused number still throws.
QrPreset QrPreset::fromJson(const Json &json) {
    QrPreset p;
    if (!json.is_object()) return p;
    p.id = lenient::textFormOr(json, "id", p.id);
    p.name = lenient::textFormOr(json, "name", p.name);
    p.key = lenient::textForm(json, "key");
    p.description = lenient::textForm(json, "description");
    p.previewImageUrl = lenient::textForm(json, "preview_image_url");
    p.isSystem = lenient::isTrue(json, "is_system");
    p.isDefault = lenient::isTrue(json, "is_default");
    p.config = QrConfig::fromJson(lenient::objectOr(json, "config"));
    p.sortOrder = lenient::truncatedOr<int>(json, "sort_order", 0, kRefuse);
    p.createdAt = lenient::dateTime(json, "created_at");
    p.updatedAt = lenient::dateTime(json, "updated_at");
    return p;
}

// The two times are read but not written, so a preset that goes through toJson() and fromJson()
// comes back without them.
Json QrPreset::toJson() const {
    Json j = Json::object({{"id", qrStd(id)}, {"name", qrStd(name)}});
    putOpt(j, "key", key);
    putOpt(j, "description", description);
    putOpt(j, "preview_image_url", previewImageUrl);
    j["is_system"] = isSystem;
    j["is_default"] = isDefault;
    j["config"] = config.toJson();
    j["sort_order"] = sortOrder;
    return j;
}

QrCode QrCode::fromJson(const Json &json) {
    QrCode c;
    if (!json.is_object()) return c;
    c.id = lenient::textFormOr(json, "id", QString());
    c.name = lenient::textFormOr(json, "name", c.name);
    c.venueId = lenient::textForm(json, "venue_id");
    c.branchId = lenient::textForm(json, "branch_id");
    // The display names come from the nested "branch", "table_group" and "table" objects, not from
    // the ids beside them, so an id can be set while its name is not.
    c.branchName = lenient::textForm(lenient::at(json, "branch"), "name");
    c.tableGroupId = lenient::textForm(json, "table_group_id");
    c.tableGroupName = lenient::textForm(lenient::at(json, "table_group"), "name");
    c.tableId = lenient::textForm(json, "table_id");
    c.tableNumber = lenient::textForm(lenient::at(json, "table"), "table_number");
    c.tableName = lenient::textForm(lenient::at(json, "table"), "name");
    c.qrPresetId = lenient::textForm(json, "qr_preset_id");
    if (const Json *preset = lenient::object(json, "preset")) c.preset = QrPreset::fromJson(*preset);
    // Any value but null is the code's own design; one that is no map reads as the default design.
    if (lenient::present(json, "custom_config"))
        c.customConfig = QrConfig::fromJson(lenient::objectOr(json, "custom_config"));
    const QString type = lenient::textFormOr(json, "type", QString());
    // Narrows the type to the four scopes the rest of the code compares with. "global" becomes
    // "venue" and is written back as "venue"; a missing or unknown type becomes "branch".
    c.type = type == QLatin1String("global") || type == QLatin1String("venue")        ? QStringLiteral("venue")
             : type == QLatin1String("table_group") || type == QLatin1String("table") ? type
                                                                                      : QStringLiteral("branch");
    c.status = lenient::textFormOr(json, "status", c.status);
    c.code = lenient::textFormOr(json, "code", QString());
    c.publicUrl = lenient::textForm(json, "public_url");
    return c;
}

// The nested names and the preset itself are not written; "qr_preset_id" alone stands for the
// preset. A code read back from this has no names to show and no preset design.
Json QrCode::toJson() const {
    Json j = Json::object({{"id", qrStd(id)}, {"name", qrStd(name)}, {"type", qrStd(type)}});
    putOpt(j, "venue_id", venueId);
    putOpt(j, "branch_id", branchId);
    putOpt(j, "table_group_id", tableGroupId);
    putOpt(j, "table_id", tableId);
    putOpt(j, "qr_preset_id", qrPresetId);
    if (customConfig) j["custom_config"] = customConfig->toJson();
    j["status"] = qrStd(status);
    j["code"] = qrStd(code);
    putOpt(j, "public_url", publicUrl);
    return j;
}

// A table shows its number and falls back to its name, then to the Persian word for "unknown":
// number "5" with any name gives "میز 5". The last line is reached only by a type set in code,
// since fromJson() yields just the four above it.
QString QrCode::scopeDisplayName() const {
    const QString unknown = QStringLiteral("نامشخص");
    if (type == QLatin1String("venue")) return QStringLiteral("کل مجموعه");
    if (type == QLatin1String("branch"))
        return QStringLiteral("شعبه (") + branchName.value_or(unknown) + QStringLiteral(")");
    if (type == QLatin1String("table_group"))
        return QStringLiteral("بخش (") + tableGroupName.value_or(unknown) + QStringLiteral(")");
    if (type == QLatin1String("table"))
        return QStringLiteral("میز ") + tableNumber.value_or(tableName.value_or(unknown));
    return QStringLiteral("عمومی");
}

// Picks one config whole and never merges. A custom config that names only "fg_color" takes its
// other values from the defaults, even when the preset sets them.
QrConfig QrCode::effectiveConfig() const {
    if (customConfig) return *customConfig;
    if (preset) return preset->config;
    return QrConfig{};
}

// Unset and blank differ for publicUrl. Unset with code " ab12 " gives the base plus "/qr/ab12";
// set but blank gives the bare base even when there is a code.
QString QrCode::landingLink() const {
    // A link the cloud gave, even an empty one, wins over the code; empty
    // encodes the public web address, as the painter would.
    if (publicUrl) return publicUrl->trimmed().isEmpty() ? qrPublicWebBase() : publicUrl->trimmed();
    if (!code.trimmed().isEmpty()) return qrPublicWebBase() + QStringLiteral("/qr/") + code.trimmed();
    return qrPublicWebBase();
}

} // namespace qiro::app::qr
