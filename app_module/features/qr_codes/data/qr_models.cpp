#include "features/qr_codes/data/qr_models.h"
#include "common/json/lenient.h"

#include <cmath>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::qr {

namespace {

const Json &qrEmptyObject() {
    static const Json empty = Json::object();
    return empty;
}

const Json &qrField(const Json &j, const char *key) {
    static const Json none;
    if (!j.is_object()) return none;
    const auto it = j.find(key);
    return it == j.end() ? none : *it;
}

std::string qrStd(const QString &t) { return t.toStdString(); }

const Json &qrObject(const Json &j, const char *key) {
    const Json &v = qrField(j, key);
    return v.is_object() ? v : qrEmptyObject();
}

void putOpt(Json &j, const char *key, const std::optional<QString> &v) {
    if (v) j[key] = qrStd(*v);
}

} // namespace

QString qrPublicWebBase() { return QStringLiteral("https://menu.qiro.ir"); }

QString qrSafeFileName(const QString &name) {
    QString out;
    bool gap = false;
    for (const QChar ch : name.trimmed()) {
        if (ch.isLetterOrNumber() || ch == u'-') {
            if (gap && !out.isEmpty()) out += u'_';
            gap = false;
            out += ch;
        } else {
            gap = true;
        }
    }
    return out;
}

QColor parseHexColor(const QString &text, const QColor &defaultColor) {
    QString t = text;
    t.remove(u'#');
    t = t.trimmed();
    bool ok = false;
    if (t.size() == 3) t = QString(t[0]) + t[0] + t[1] + t[1] + t[2] + t[2];
    if (t.size() == 6) {
        const uint v = t.toUInt(&ok, 16);
        if (ok) return QColor::fromRgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, 255);
    } else if (t.size() == 8) {
        const uint v = t.toUInt(&ok, 16);
        if (ok) return QColor::fromRgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, (v >> 24) & 0xFF);
    }
    return defaultColor;
}

QStringList QrGradientConfig::effectiveColors() const {
    if (!colors.isEmpty()) return colors;
    return {startColor, endColor};
}

QrGradientConfig QrGradientConfig::fromJson(const Json &json) {
    QrGradientConfig g;
    g.enabled = lenient::flagOr(json, "enabled", g.enabled);
    g.type = lenient::idOr(json, "type", g.type);
    g.startColor = lenient::idOr(json, "start_color", g.startColor);
    g.endColor = lenient::idOr(json, "end_color", g.endColor);
    const Json &colors = qrField(json, "colors");
    if (colors.is_array())
        for (const Json &c : colors)
            if (c.is_string()) g.colors << QString::fromStdString(c.get<std::string>());
    const Json &stops = qrField(json, "stops");
    if (stops.is_array()) {
        std::vector<double> list;
        for (const Json &s : stops)
            if (s.is_number()) list.push_back(s.get<double>());
        g.stops = list;
    }
    g.angle = lenient::integerOr<int>(json, "angle", g.angle, lenient::NumericText::accepted);
    g.applyToEyes = lenient::flagOr(json, "apply_to_eyes", g.applyToEyes);
    return g;
}

Json QrGradientConfig::toJson() const {
    Json j = Json::object();
    j["enabled"] = enabled;
    j["type"] = qrStd(type);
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
    e.frameColor = lenient::idOr(json, "frame_color", e.frameColor);
    e.ballColor = lenient::idOr(json, "ball_color", e.ballColor);
    return e;
}

Json QrCustomEyeColors::toJson() const {
    return Json::object({{"enabled", enabled}, {"frame_color", qrStd(frameColor)}, {"ball_color", qrStd(ballColor)}});
}

QrLogoConfig QrLogoConfig::fromJson(const Json &json) {
    QrLogoConfig l;
    l.enabled = lenient::flagOr(json, "enabled", l.enabled);
    l.url = lenient::id(json, "url");
    l.sizeRatio = lenient::numberOr(json, "size_ratio", l.sizeRatio, lenient::NumericText::accepted);
    l.backgroundStyle = lenient::idOr(json, "background_style", l.backgroundStyle);
    l.backgroundColor = lenient::idOr(json, "background_color", l.backgroundColor);
    l.padding = lenient::integerOr<int>(json, "padding", l.padding, lenient::NumericText::accepted);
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
    d.dotStyle = lenient::idOr(json, "dot_style", d.dotStyle);
    d.eyeFrameStyle = lenient::idOr(json, "eye_frame_style", d.eyeFrameStyle);
    d.eyeBallStyle = lenient::idOr(json, "eye_ball_style", d.eyeBallStyle);
    d.fgColor = lenient::idOr(json, "fg_color", d.fgColor);
    d.bgColor = lenient::idOr(json, "bg_color", d.bgColor);
    if (qrField(json, "gradient").is_object()) d.gradient = QrGradientConfig::fromJson(qrObject(json, "gradient"));
    if (qrField(json, "custom_eye_colors").is_object())
        d.customEyeColors = QrCustomEyeColors::fromJson(qrObject(json, "custom_eye_colors"));
    d.errorCorrectionLevel = lenient::idOr(json, "error_correction_level", d.errorCorrectionLevel);
    if (qrField(json, "logo").is_object()) d.logo = QrLogoConfig::fromJson(qrObject(json, "logo"));
    return d;
}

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

QrCardFrameConfig QrCardFrameConfig::fromJson(const Json &json) {
    QrCardFrameConfig f;
    f.templateName = lenient::idOr(json, "template", f.templateName);
    f.headerText = lenient::idOr(json, "header_text", f.headerText);
    f.subheaderText = lenient::idOr(json, "subheader_text", f.subheaderText);
    f.showVenueLogo = lenient::flagOr(json, "show_venue_logo", f.showVenueLogo);
    f.showVenueName = lenient::flagOr(json, "show_venue_name", f.showVenueName);
    f.showBranchName = lenient::flagOr(json, "show_branch_name", f.showBranchName);
    f.showTableInfo = lenient::flagOr(json, "show_table_info", f.showTableInfo);
    f.showWifiInfo = lenient::flagOr(json, "show_wifi_info", f.showWifiInfo);
    f.wifiSsid = lenient::idOr(json, "wifi_ssid", f.wifiSsid);
    f.wifiPassword = lenient::idOr(json, "wifi_password", f.wifiPassword);
    f.frameBgColor = lenient::idOr(json, "frame_bg_color", f.frameBgColor);
    f.frameTextColor = lenient::idOr(json, "frame_text_color", f.frameTextColor);
    f.accentColor = lenient::idOr(json, "accent_color", f.accentColor);
    f.borderRadius = lenient::integerOr<int>(json, "border_radius", f.borderRadius, lenient::NumericText::accepted);
    f.showPowerWatermark = lenient::flagOr(json, "show_power_watermark", f.showPowerWatermark);
    return f;
}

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

QrPrintLayoutConfig QrPrintLayoutConfig::fromJson(const Json &json) {
    QrPrintLayoutConfig p;
    p.pageSize = lenient::idOr(json, "page_size", p.pageSize);
    p.gridLayout = lenient::idOr(json, "grid_layout", p.gridLayout);
    p.includeCutLines = lenient::flagOr(json, "include_cut_lines", p.includeCutLines);
    p.cardWidthMm = lenient::numberOr(json, "card_width_mm", p.cardWidthMm, lenient::NumericText::accepted);
    p.cardHeightMm = lenient::numberOr(json, "card_height_mm", p.cardHeightMm, lenient::NumericText::accepted);
    return p;
}

Json QrPrintLayoutConfig::toJson() const {
    return Json::object({{"page_size", qrStd(pageSize)},
                         {"grid_layout", qrStd(gridLayout)},
                         {"include_cut_lines", includeCutLines},
                         {"card_width_mm", cardWidthMm},
                         {"card_height_mm", cardHeightMm}});
}

QrConfig QrConfig::fromJson(const Json &json) {
    QrConfig c;
    c.design = QrDesignConfig::fromJson(qrObject(json, "design"));
    c.cardFrame = QrCardFrameConfig::fromJson(qrObject(json, "card_frame"));
    c.printLayout = QrPrintLayoutConfig::fromJson(qrObject(json, "print_layout"));
    return c;
}

Json QrConfig::toJson() const {
    return Json::object(
        {{"design", design.toJson()}, {"card_frame", cardFrame.toJson()}, {"print_layout", printLayout.toJson()}});
}

QrPreset QrPreset::fromJson(const Json &json) {
    QrPreset p;
    if (!json.is_object()) return p;
    p.id = lenient::idOr(json, "id", p.id);
    p.name = lenient::idOr(json, "name", p.name);
    p.key = lenient::id(json, "key");
    p.description = lenient::id(json, "description");
    p.previewImageUrl = lenient::id(json, "preview_image_url");
    p.isSystem = qrField(json, "is_system") == Json(true);
    p.isDefault = qrField(json, "is_default") == Json(true);
    p.config = QrConfig::fromJson(qrObject(json, "config"));
    p.sortOrder = lenient::integerOr<int>(json, "sort_order", 0, lenient::NumericText::accepted);
    p.createdAt = lenient::id(json, "created_at");
    p.updatedAt = lenient::id(json, "updated_at");
    return p;
}

Json QrPreset::toJson() const {
    Json j = Json::object({{"id", qrStd(id)}, {"name", qrStd(name)}});
    putOpt(j, "key", key);
    putOpt(j, "description", description);
    j["is_system"] = isSystem;
    j["is_default"] = isDefault;
    j["config"] = config.toJson();
    j["sort_order"] = sortOrder;
    return j;
}

QrCode QrCode::fromJson(const Json &json) {
    QrCode c;
    if (!json.is_object()) return c;
    c.id = lenient::idOr(json, "id", QString());
    c.name = lenient::idOr(json, "name", c.name);
    c.venueId = lenient::id(json, "venue_id");
    c.branchId = lenient::id(json, "branch_id");
    c.branchName = lenient::id(qrObject(json, "branch"), "name");
    c.tableGroupId = lenient::id(json, "table_group_id");
    c.tableGroupName = lenient::id(qrObject(json, "table_group"), "name");
    c.tableId = lenient::id(json, "table_id");
    c.tableNumber = lenient::id(qrObject(json, "table"), "table_number");
    c.tableName = lenient::id(qrObject(json, "table"), "name");
    c.qrPresetId = lenient::id(json, "qr_preset_id");
    if (qrField(json, "preset").is_object()) c.preset = QrPreset::fromJson(qrObject(json, "preset"));
    // Any value but null is the code's own design; one that is no map reads as the default design.
    if (!qrField(json, "custom_config").is_null()) c.customConfig = QrConfig::fromJson(qrObject(json, "custom_config"));
    const QString type = lenient::idOr(json, "type", QString());
    c.type = type == QLatin1String("global") || type == QLatin1String("venue")        ? QStringLiteral("venue")
             : type == QLatin1String("table_group") || type == QLatin1String("table") ? type
                                                                                      : QStringLiteral("branch");
    c.status = lenient::idOr(json, "status", c.status);
    c.code = lenient::idOr(json, "code", QString());
    c.publicUrl = lenient::id(json, "public_url");
    return c;
}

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

QrConfig QrCode::effectiveConfig() const {
    if (customConfig) return *customConfig;
    if (preset) return preset->config;
    return QrConfig{};
}

QString QrCode::landingLink() const {
    // A blank link counts as unset.
    if (publicUrl && !publicUrl->trimmed().isEmpty()) return publicUrl->trimmed();
    if (!code.trimmed().isEmpty()) return qrPublicWebBase() + QStringLiteral("/qr/") + code.trimmed();
    return qrPublicWebBase();
}

} // namespace qiro::app::qr
