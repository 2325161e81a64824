#pragma once

#include "common/json/json.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace qiro::app {

// One colour a layout lets the vendor change, as the web studio lists it.
struct ColorSlotDefinition {
    std::optional<QString> key;
    std::optional<QString> cssVar;
    std::optional<QString> label;
    std::optional<QString> defaultColor;
    std::optional<QString> darkDefault;

    static ColorSlotDefinition fromJson(const common::json::Json &json);
};

// What a layout offers; read with the appearance (to check its shape) but not kept.
struct ThemeLayoutSchema {
    std::optional<QString> key;
    std::optional<QString> label;
    QString description;
    std::optional<QStringList> suitableForSuggestions;
    QList<ColorSlotDefinition> colorSlots;

    static ThemeLayoutSchema fromJson(const common::json::Json &json);
};

// The look of a venue's public menu: a layout and the colours the vendor set
// in the web studio. A value of the wrong type fails the whole record.
struct VenueAppearance {
    QString id;
    QString vendorId;
    QString layout = QStringLiteral("classic");
    std::optional<QMap<QString, QString>> colorOverrides;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static VenueAppearance fromJson(const common::json::Json &json);

    // One colour override, when set.
    std::optional<QString> colorOverride(const QString &key) const;
    // "showcase" or "classic" (an empty layout reads as classic).
    bool isShowcase() const { return layout == u"showcase"; }
    // The preset's name, else its key, else "پیش‌فرض".
    QString presetLabel() const;
    // The layout's label, with the preset in parentheses unless it is the default.
    QString layoutLabel() const;
};

// A short-lived link that opens the web theme studio for one venue.
struct ThemeStudioSession {
    QString token;
    QString studioUrl;
    QString expiresAt;

    static ThemeStudioSession fromJson(const common::json::Json &json);
    common::json::Json toJson() const;
};

} // namespace qiro::app
