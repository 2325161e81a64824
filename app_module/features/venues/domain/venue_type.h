#pragma once

#include "common/json/json.h"
#include "shared/widgets/app_icons.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qiro::app {

// The kinds of venue, in the order they are offered. A venue has one or more.
enum class VenueType { restaurant, cafe, fastFood, bakeryPastry, juiceIcecream, catering };

namespace venue_type {

const QList<VenueType> &all();
QString code(VenueType t);        // the wire form, "fast_food"
QString label(VenueType t);       // "فستفود"
QString description(VenueType t); // the line under the label where kinds are chosen
AppIcon icon(VenueType t);
QString placeholderFile(VenueType t); // "sweets_bakery.webp" for bakeries
// "assets/images/venue_placeholders/<light|dark>/<file>"
QString placeholderAssetPath(VenueType t, bool isDark);

// Unknown, empty or missing codes read as restaurant (case matters).
VenueType fromCode(const std::optional<QString> &code);
// A list of codes (duplicates dropped, first kept) or one code; never empty.
QList<VenueType> fromCodes(const common::json::Json &value);
QStringList toCodes(const QList<VenueType> &types);

} // namespace venue_type
} // namespace qiro::app
