#include "features/qr_codes/data/qr_models.h"

#include <cmath>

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

std::optional<QString> qrOptText(const Json &j, const char *key) {
    const Json &v = qrField(j, key);
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer()) return QString::number(v.get<qint64>());
    if (v.is_number()) return QString::number(v.get<double>());
    return std::nullopt;
}

QString qrText(const Json &j, const char *key, const QString &fallback) { return qrOptText(j, key).value_or(fallback); }

bool qrFlag(const Json &j, const char *key, bool fallback) {
    const Json &v = qrField(j, key);
    return v.is_boolean() ? v.get<bool>() : fallback;
}

double qrNumber(const Json &j, const char *key, double fallback) {
    const Json &v = qrField(j, key);
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(v.get<std::string>()).toDouble(&ok);
        if (ok) return d;
    }
    return fallback;
}

int qrInt(const Json &j, const char *key, int fallback) {
    return static_cast<int>(std::lround(qrNumber(j, key, fallback)));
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
    g.enabled = qrFlag(json, "enabled", g.enabled);
    g.type = qrText(json, "type", g.type);
    g.startColor = qrText(json, "start_color", g.startColor);
    g.endColor = qrText(json, "end_color", g.endColor);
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
    g.angle = qrInt(json, "angle", g.angle);
    g.applyToEyes = qrFlag(json, "apply_to_eyes", g.applyToEyes);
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
    e.enabled = qrFlag(json, "enabled", e.enabled);
    e.frameColor = qrText(json, "frame_color", e.frameColor);
    e.ballColor = qrText(json, "ball_color", e.ballColor);
    return e;
}

Json QrCustomEyeColors::toJson() const {
    return Json::object({{"enabled", enabled}, {"frame_color", qrStd(frameColor)}, {"ball_color", qrStd(ballColor)}});
}

QrLogoConfig QrLogoConfig::fromJson(const Json &json) {
    QrLogoConfig l;
    l.enabled = qrFlag(json, "enabled", l.enabled);
    l.url = qrOptText(json, "url");
    l.sizeRatio = qrNumber(json, "size_ratio", l.sizeRatio);
    l.backgroundStyle = qrText(json, "background_style", l.backgroundStyle);
    l.backgroundColor = qrText(json, "background_color", l.backgroundColor);
    l.padding = qrInt(json, "padding", l.padding);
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
    d.dotStyle = qrText(json, "dot_style", d.dotStyle);
    d.eyeFrameStyle = qrText(json, "eye_frame_style", d.eyeFrameStyle);
    d.eyeBallStyle = qrText(json, "eye_ball_style", d.eyeBallStyle);
    d.fgColor = qrText(json, "fg_color", d.fgColor);
    d.bgColor = qrText(json, "bg_color", d.bgColor);
    if (qrField(json, "gradient").is_object()) d.gradient = QrGradientConfig::fromJson(qrObject(json, "gradient"));
    if (qrField(json, "custom_eye_colors").is_object())
        d.customEyeColors = QrCustomEyeColors::fromJson(qrObject(json, "custom_eye_colors"));
    d.errorCorrectionLevel = qrText(json, "error_correction_level", d.errorCorrectionLevel);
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
    f.templateName = qrText(json, "template", f.templateName);
    f.headerText = qrText(json, "header_text", f.headerText);
    f.subheaderText = qrText(json, "subheader_text", f.subheaderText);
    f.showVenueLogo = qrFlag(json, "show_venue_logo", f.showVenueLogo);
    f.showVenueName = qrFlag(json, "show_venue_name", f.showVenueName);
    f.showBranchName = qrFlag(json, "show_branch_name", f.showBranchName);
    f.showTableInfo = qrFlag(json, "show_table_info", f.showTableInfo);
    f.showWifiInfo = qrFlag(json, "show_wifi_info", f.showWifiInfo);
    f.wifiSsid = qrText(json, "wifi_ssid", f.wifiSsid);
    f.wifiPassword = qrText(json, "wifi_password", f.wifiPassword);
    f.frameBgColor = qrText(json, "frame_bg_color", f.frameBgColor);
    f.frameTextColor = qrText(json, "frame_text_color", f.frameTextColor);
    f.accentColor = qrText(json, "accent_color", f.accentColor);
    f.borderRadius = qrInt(json, "border_radius", f.borderRadius);
    f.showPowerWatermark = qrFlag(json, "show_power_watermark", f.showPowerWatermark);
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
    p.pageSize = qrText(json, "page_size", p.pageSize);
    p.gridLayout = qrText(json, "grid_layout", p.gridLayout);
    p.includeCutLines = qrFlag(json, "include_cut_lines", p.includeCutLines);
    p.cardWidthMm = qrNumber(json, "card_width_mm", p.cardWidthMm);
    p.cardHeightMm = qrNumber(json, "card_height_mm", p.cardHeightMm);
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
    p.id = qrText(json, "id", p.id);
    p.name = qrText(json, "name", p.name);
    p.key = qrOptText(json, "key");
    p.description = qrOptText(json, "description");
    p.previewImageUrl = qrOptText(json, "preview_image_url");
    p.isSystem = qrField(json, "is_system") == Json(true);
    p.isDefault = qrField(json, "is_default") == Json(true);
    p.config = QrConfig::fromJson(qrObject(json, "config"));
    p.sortOrder = qrInt(json, "sort_order", 0);
    p.createdAt = qrOptText(json, "created_at");
    p.updatedAt = qrOptText(json, "updated_at");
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
    c.id = qrText(json, "id", QString());
    c.name = qrText(json, "name", c.name);
    c.venueId = qrOptText(json, "venue_id");
    c.branchId = qrOptText(json, "branch_id");
    c.branchName = qrOptText(qrObject(json, "branch"), "name");
    c.tableGroupId = qrOptText(json, "table_group_id");
    c.tableGroupName = qrOptText(qrObject(json, "table_group"), "name");
    c.tableId = qrOptText(json, "table_id");
    c.tableNumber = qrOptText(qrObject(json, "table"), "table_number");
    c.tableName = qrOptText(qrObject(json, "table"), "name");
    c.qrPresetId = qrOptText(json, "qr_preset_id");
    if (qrField(json, "preset").is_object()) c.preset = QrPreset::fromJson(qrObject(json, "preset"));
    if (qrField(json, "custom_config").is_object())
        c.customConfig = QrConfig::fromJson(qrObject(json, "custom_config"));
    const QString type = qrText(json, "type", QString());
    c.type = type == QLatin1String("global") || type == QLatin1String("venue")        ? QStringLiteral("venue")
             : type == QLatin1String("table_group") || type == QLatin1String("table") ? type
                                                                                      : QStringLiteral("branch");
    c.status = qrText(json, "status", c.status);
    c.code = qrText(json, "code", QString());
    c.publicUrl = qrOptText(json, "public_url");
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
