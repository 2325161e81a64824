#pragma once

#include "shared/components/location_services.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace qiro::common {
class Clock;
}

namespace qiro::app {

class InteractionTracker;
class Router;
class VendorContextController;
class VenuesFeature;

// What the venue and branch screens use of the app.
struct VenuePageContext {
    VenuesFeature &venues;
    VendorContextController &vendorContext;
    common::Clock &clock;
    InteractionTracker *tracker = nullptr;
    std::function<Router *()> router;
    // The map's tile source (a setting).
    GavrelTileLayer tiles;
    // Place search and reverse lookups, and the provinces list (none: the
    // forms fill nothing from a picked point and offer a short sample list).
    GavrelGeocodingService *geocoder = nullptr;
    IranLocationsProvider *locations = nullptr;
    // Staged picture uploads (the venue's cover, logo and fallback food picture).
    std::function<QCoro::Task<QString>(QByteArray bytes, std::function<void(double)> progress)> uploadImage;
};

} // namespace qiro::app
