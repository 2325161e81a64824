#pragma once

// QR codes and their designs in the cloud's JSON: the code with its scope,
// the design (modules, eyes, colours, gradient, logo), the printable card and
// the print layout, and saved presets.

#include "common/json/json.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qiro::app::qr {

using Json = common::json::Json;

// The product's public web address, the base of every landing link.
QString qrPublicWebBase();

// "#RRGGBB", "#RGB" or "#AARRGGBB" ("#" and blanks optional); any other
// length is read as AARRGGBB digits as they stand; text that is no hex gives the default.
QColor parseHexColor(const QString &text, const QColor &defaultColor = QColor(Qt::black));

// A code's name as a file name: letters, digits and "-" kept, every run of
// anything else one "_" between them ("میز ۵ (سالن)!" gives "میز_۵_سالن").
QString qrSafeFileName(const QString &name);

struct QrGradientConfig {
    bool enabled = false;
    QString type = QStringLiteral("linear"); // "linear", "radial", "sweep"
    QString startColor = QStringLiteral("#1E293B");
    QString endColor = QStringLiteral("#0F172A");
    QStringList colors;
    std::optional<std::vector<double>> stops;
    int angle = 45;
    bool applyToEyes = true;

    QStringList effectiveColors() const;
    static QrGradientConfig fromJson(const Json &json);
    Json toJson() const;
};

struct QrCustomEyeColors {
    bool enabled = false;
    QString frameColor = QStringLiteral("#1E293B");
    QString ballColor = QStringLiteral("#1E293B");
    static QrCustomEyeColors fromJson(const Json &json);
    Json toJson() const;
};

struct QrLogoConfig {
    bool enabled = true;
    std::optional<QString> url;
    double sizeRatio = 0.22;
    QString backgroundStyle = QStringLiteral("circle"); // "circle", "rounded_square", "shield", "none"
    QString backgroundColor = QStringLiteral("#FFFFFF");
    double padding = 6;
    static QrLogoConfig fromJson(const Json &json);
    Json toJson() const;
};

struct QrDesignConfig {
    QString dotStyle = QStringLiteral("rounded");
    QString eyeFrameStyle = QStringLiteral("rounded");
    QString eyeBallStyle = QStringLiteral("circle");
    QString fgColor = QStringLiteral("#1E293B");
    QString bgColor = QStringLiteral("#FFFFFF");
    QrGradientConfig gradient;
    QrCustomEyeColors customEyeColors;
    QString errorCorrectionLevel = QStringLiteral("M");
    QrLogoConfig logo;
    static QrDesignConfig fromJson(const Json &json);
    Json toJson() const;
};

struct QrCardFrameConfig {
    QString templateName = QStringLiteral("classic_card");
    QString headerText = QStringLiteral("منوی دیجیتال");
    QString subheaderText = QStringLiteral("برای مشاهده منو و ثبت سفارش اسکن کنید");
    bool showVenueLogo = true;
    bool showVenueName = true;
    bool showBranchName = true;
    bool showTableInfo = true;
    bool showWifiInfo = false;
    QString wifiSsid;
    QString wifiPassword;
    QString frameBgColor = QStringLiteral("#FFFFFF");
    QString frameTextColor = QStringLiteral("#0F172A");
    QString accentColor = QStringLiteral("#2563EB");
    double borderRadius = 16;
    bool showPowerWatermark = true;
    static QrCardFrameConfig fromJson(const Json &json);
    Json toJson() const;
};

struct QrPrintLayoutConfig {
    QString pageSize = QStringLiteral("A4");
    QString gridLayout = QStringLiteral("2x2"); // "single", "2x2", "2x3", "3x4"
    bool includeCutLines = true;
    double cardWidthMm = 90;
    double cardHeightMm = 125;
    static QrPrintLayoutConfig fromJson(const Json &json);
    Json toJson() const;
};

struct QrConfig {
    QrDesignConfig design;
    QrCardFrameConfig cardFrame;
    QrPrintLayoutConfig printLayout;
    static QrConfig fromJson(const Json &json);
    Json toJson() const;
};

struct QrPreset {
    QString id;
    QString name = QStringLiteral("قالب پیش‌فرض");
    std::optional<QString> key;
    std::optional<QString> description;
    std::optional<QString> previewImageUrl;
    bool isSystem = false;
    bool isDefault = false;
    QrConfig config;
    int sortOrder = 0;
    std::optional<QDateTime> createdAt; // in the zone its text gave
    std::optional<QDateTime> updatedAt;
    static QrPreset fromJson(const Json &json);
    Json toJson() const;
};

struct QrCode {
    QString id;
    QString name = QStringLiteral("کد QR");
    std::optional<QString> venueId;
    std::optional<QString> branchId;
    std::optional<QString> branchName;
    std::optional<QString> tableGroupId;
    std::optional<QString> tableGroupName;
    std::optional<QString> tableId;
    std::optional<QString> tableNumber;
    std::optional<QString> tableName;
    std::optional<QString> qrPresetId;
    std::optional<QrPreset> preset;
    std::optional<QrConfig> customConfig;
    QString type = QStringLiteral("branch"); // "venue", "branch", "table_group", "table"
    QString status = QStringLiteral("active");
    QString code;
    std::optional<QString> publicUrl;

    static QrCode fromJson(const Json &json);
    Json toJson() const;
    QString scopeDisplayName() const;
    // The design in force: the code's own, else its preset's, else the default.
    QrConfig effectiveConfig() const;
    // "public_url" when set and not blank, else base + "/qr/" + code, else the base.
    QString landingLink() const;
};

} // namespace qiro::app::qr
