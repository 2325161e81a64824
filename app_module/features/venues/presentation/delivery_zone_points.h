#pragma once

// A zone's corners as the map's points, for the map editor and the form's preview.

#include "features/venues/presentation/delivery_zone_sheets.h"

#include "shared/components/tile_map_view.h"

namespace qiro::app {

inline QList<GeoPoint> geo(const QList<DeliveryZonePoint> &points) {
    QList<GeoPoint> out;
    for (const auto &p : points)
        out << GeoPoint{p.lat, p.lng};
    return out;
}

} // namespace qiro::app
