#pragma once

// A paired TV menu display and its configuration, as the cloud and the TV
// program share them. The settings objects keep every key as it came (keys
// this app does not interpret travel back unchanged); the named accessors
// read the ones the pages use.

#include "common/json/json.h"
#include "common/json/lenient.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace qiro::app::displays {

using Json = common::json::Json;

enum class DisplayFieldKind { flag, text, integer, real };
struct DisplayFieldSpec {
    const char *key;
    DisplayFieldKind kind;
};

// The keys of `specs` read from `source` (absent and null skipped); a value of
// another type throws JsonError.
Json readDisplayFields(const Json &source, const std::vector<DisplayFieldSpec> &specs);
// The keys whose value in `b` differs from `a`, with `b`'s value (null when cleared).
Json diffDisplayFields(const Json &a, const Json &b, const std::vector<DisplayFieldSpec> &specs);

struct DisplayShowboxSettings {
    Json values = Json::object({{"mode", "food"}});
    static DisplayShowboxSettings fromJson(const Json &j);
    Json toJson() const { return values; }
    Json diff(const DisplayShowboxSettings &other) const;
    bool operator==(const DisplayShowboxSettings &o) const { return values == o.values; }
};

struct DisplayPriceLeaderSettings {
    Json values = Json::object();
    static DisplayPriceLeaderSettings fromJson(const Json &j);
    Json toJson() const { return values; }
    Json diff(const DisplayPriceLeaderSettings &other) const;
    bool operator==(const DisplayPriceLeaderSettings &o) const { return values == o.values; }
};

// The TV style ("settings"."style", or a flat settings object).
struct DisplaySettings {
    Json values = Json::object(); // the 17 style keys, "palette_name" and "mode" that are set
    DisplayShowboxSettings showbox;
    std::optional<DisplayPriceLeaderSettings> priceLeader;
    Json extraStyle = Json::object();

    static DisplaySettings fromSettingsObject(const Json &settings);
    Json toJson() const; // {"style": ...}
    Json diff(const DisplaySettings &other) const;
    bool operator==(const DisplaySettings &o) const {
        return values == o.values && showbox == o.showbox && priceLeader == o.priceLeader && extraStyle == o.extraStyle;
    }

    std::optional<bool> flag(const char *key) const { return common::json::lenient::flag(values, key); }
    std::optional<QString> text(const char *key) const { return common::json::lenient::text(values, key); }
    std::optional<qint64> integer(const char *key) const { return common::json::lenient::integer(values, key); }
    // Sets or (none) clears one style key.
    DisplaySettings with(const char *key, const Json &value) const;
};

struct DisplayThemeSettings {
    Json values = Json::object();
    static DisplayThemeSettings fromJson(const Json &j);
    Json toJson() const { return values; }
    Json diff(const DisplayThemeSettings &other) const;
    bool operator==(const DisplayThemeSettings &o) const { return values == o.values; }
    std::optional<double> fontScale() const { return common::json::lenient::number(values, "font_scale"); }
    std::optional<bool> flag(const char *key) const { return common::json::lenient::flag(values, key); }
    DisplayThemeSettings with(const char *key, const Json &value) const;
};

struct DisplayBackgroundSettings {
    Json values = Json::object({{"type", "none"}});
    static DisplayBackgroundSettings fromJson(const Json &j);
    Json toJson() const { return values; }
    Json diff(const DisplayBackgroundSettings &other) const;
    bool operator==(const DisplayBackgroundSettings &o) const { return values == o.values; }
    QString type() const { return common::json::lenient::text(values, "type").value_or(QStringLiteral("none")); }
    std::optional<QString> assetName() const { return common::json::lenient::text(values, "asset_name"); }
    std::optional<QString> imageUrl() const { return common::json::lenient::text(values, "image_url"); }
    std::optional<double> overlayOpacity() const { return common::json::lenient::number(values, "overlay_opacity"); }
    std::optional<double> blurRadius() const { return common::json::lenient::number(values, "blur_radius"); }
    DisplayBackgroundSettings with(const char *key, const Json &value) const;
};

struct DisplayConfiguration {
    std::optional<QString> branchId;
    QString menuMode = QStringLiteral("automatic");
    QString theme = QStringLiteral("qiro_dark");
    QString layout = QStringLiteral("classic_showcase");
    QString language = QStringLiteral("fa");
    QString timezone = QStringLiteral("Asia/Tehran");
    qint64 refreshIntervalSeconds = 120;
    bool showPrices = true;
    bool showUnavailableItems = false;
    DisplaySettings settings;
    DisplayThemeSettings themeSettings;
    std::optional<DisplayBackgroundSettings> background; // none: the template's own
    Json extraSettings = Json::object();

    static DisplayConfiguration fromJson(const Json &j);
    static DisplayConfiguration defaults() { return {}; }
    Json toJson() const;
    // What changed from this (saved) to `current`, as the appearance route takes it.
    Json diff(const DisplayConfiguration &current) const;
    bool operator==(const DisplayConfiguration &) const = default;
};

struct DisplayCategoryOverride {
    QString categoryId;
    bool isHidden = false;
    std::optional<qint64> sortOrder;
    static DisplayCategoryOverride fromJson(const Json &j);
};

struct DisplayFoodOverride {
    QString foodId;
    bool isHidden = false;
    std::optional<qint64> sortOrder;
    static DisplayFoodOverride fromJson(const Json &j);
};

struct DisplayBranchMenuSummary {
    QString id;
    QString name;
    bool isActive = true;
    static DisplayBranchMenuSummary fromJson(const Json &j);
};

struct DisplayAvailableBranch {
    QString id;
    QString name;
};

struct DisplaySetupRequirements {
    std::vector<DisplayAvailableBranch> availableBranches;
    std::vector<DisplayBranchMenuSummary> availableBranchMenus;
    QStringList requiredSteps, optionalSteps;
    static DisplaySetupRequirements fromJson(const Json &j);
};

struct DigitalDisplay {
    QString id;
    QString vendorId;
    std::optional<QString> venueId, branchId;
    QString name = QStringLiteral("نمایشگر بدون نام");
    QString deviceIdentifier;
    std::optional<QString> pairingIdentifier;
    QString pairingStatus = QStringLiteral("pending");
    QString setupStatus = QStringLiteral("incomplete");
    QString connectionStatus = QStringLiteral("offline");
    bool isActive = true;
    std::optional<QString> pairedAt, lastPingAt, lastAppliedCacheKey, lastAppliedAt;
    std::optional<DisplayConfiguration> configuration;
    std::vector<DisplayBranchMenuSummary> selectedMenus;
    std::vector<DisplayCategoryOverride> categoryOverrides;
    std::vector<DisplayFoodOverride> foodOverrides;
    std::optional<QString> createdAt, updatedAt;

    static DigitalDisplay fromJson(const Json &j);
    Json toJson() const;
    DisplayConfiguration configurationOrDefault() const {
        return configuration ? *configuration : DisplayConfiguration::defaults();
    }
    bool isOnline(const QDateTime &now) const;
    // "online", "offline" or "disabled": what every status on screen follows.
    QString effectiveConnectionStatus(const QDateTime &now) const;
};

} // namespace qiro::app::displays
