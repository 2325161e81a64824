#pragma once

#include "shared/widgets/app_icons.h"

#include <QList>
#include <QString>

namespace qiro::app {

// The kinds of venue, in the order the lists show them.
enum class VenueType { restaurant, cafe, fastFood, bakeryPastry, juiceIcecream, catering };

struct VenueTypeInfo {
    QString code; // what the cloud receives
    QString label;
    QString description;
    AppIcon icon;
};

const QList<VenueType> &allVenueTypes();
const VenueTypeInfo &venueTypeInfo(VenueType type);

} // namespace qiro::app
