#pragma once

#include "features/venues/domain/branch_menu.h"
#include "shared/components/location_services.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace qiro::common {
class Clock;
}

namespace qiro::app {

class DeviceLocationService;
class EntityMetricSource;
class InteractionTracker;
class IsOfflineState;
class Router;
class SpeedDialOptionsNotifier;
class VendorContextController;
class VenueAppearanceState;
class VenuesFeature;
namespace catalog {
class CatalogModule;
}

// What the venue and branch screens use of the app.
struct VenuePageContext {
    VenuesFeature &venues;
    VendorContextController &vendorContext;
    common::Clock &clock;
    InteractionTracker *tracker = nullptr;
    std::function<Router *()> router;
    // The map's tile source (a setting).
    GavrelTileLayer tiles;
    // The catalog: the menus a branch can serve (the branch menu screens).
    catalog::CatalogModule *catalog = nullptr;
    // Opens the catalog's menu form for a new menu; completes with its
    // payload (JSON text), or none when dismissed.
    std::function<QCoro::Task<std::optional<QVariant>>(QWidget *context)> openNewMenuForm;
    // Where the statistics tabs read their figures; none shows no figures.
    EntityMetricSource *metrics = nullptr;
    // Opens a venue's domain and payment gateway set-up; none until it exists.
    std::function<QCoro::Task<void>(QWidget *context, QString venueId, QString venueName)> openDomainGateway;
    // Place search and reverse lookups, and the provinces list (none: the
    // forms fill nothing from a picked point and offer a short sample list).
    GavrelGeocodingService *geocoder = nullptr;
    IranLocationsProvider *locations = nullptr;
    // The device's position for the map pickers (none: no my-location button).
    DeviceLocationService *deviceLocation = nullptr;
    // Staged picture uploads (the venue's cover, logo and fallback food picture).
    std::function<QCoro::Task<QString>(QByteArray bytes, std::function<void(double)> progress)> uploadImage;
    // The venues' menu looks and the app's link launcher (none: no appearance screens).
    VenueAppearanceState *appearance = nullptr;
    // The branch's table groups, for the menus that serve some of them (none:
    // the branch menu form offers no groups).
    std::function<QCoro::Task<QList<BranchTableGroupChoice>>(QString branchId)> tableGroups;
    // The shell's speed dial the list pages register their add action with; none: no dial.
    SpeedDialOptionsNotifier *speedDial = nullptr;
    // Whether the cloud is out of reach (none: always reachable).
    IsOfflineState *offline = nullptr;
};

} // namespace qiro::app
