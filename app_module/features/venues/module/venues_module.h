#pragma once

#include "features/venues/domain/branch_menu.h"
#include "shared/components/location_services.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace qiro::app {

class AppRouteTable;
class AppServices;
class DeviceLocationService;
class EntityMetricSource;
class LocationPlatform;
class VendorBranchVenueContext;
class VenueAppearanceState;
class VenuesFeature;
class VenuesLocalCache;
struct VenuePageContext;
namespace catalog {
class CatalogFeatureModule;
}
namespace orders {
class OrdersListNotifier;
}

// The venues and branches: their lists and writes, the header's venue and
// branch switch, the local copy with its offline edits, the map services and
// the venues' menu looks; the venue and branch pages.
class VenuesModule {
public:
    // The lists and writes, scoped to the session.
    static std::unique_ptr<VenuesModule> install(AppServices &app);
    ~VenuesModule();
    VenuesModule(const VenuesModule &) = delete;
    VenuesModule &operator=(const VenuesModule &) = delete;

    // The header's switch. A new selection reloads what follows it: the venue
    // and branch lists, the catalog and a shown order list. The catalog also
    // gives the branch menu screens its menus and its menu form.
    void addBranchSwitch(catalog::CatalogFeatureModule &catalog, orders::OrdersListNotifier &orders);
    // The local copy (edits made while the cloud cannot be reached wait in
    // the sync queue and reload the lists once sent), the map services and
    // the device's position from `platform` (none: Qt Positioning).
    void addLocalCopy(std::unique_ptr<LocationPlatform> platform);
    // The branch's table groups from the tables feature, for the branch menu form.
    using TableGroupsSource = std::function<QCoro::Task<QList<BranchTableGroupChoice>>(QString branchId)>;
    void useTableGroups(TableGroupsSource source) { tableGroups_ = std::move(source); }
    const TableGroupsSource &tableGroups() const { return tableGroups_; }
    // The menu looks, with the studio and preview links the system's browser opens.
    void addAppearance();
    // The venue and branch pages; lends the shell the header's switch.
    void installRoutes(AppRouteTable &routes);

    // Released ahead of the shared services, in this order, before the rest of the module.
    void releaseAppearance();
    void releaseBranchSwitch();

    VenuesFeature &feature() const { return *feature_; }
    // What the zone editor and the branch form need (the delivery pages open them).
    VenuePageContext zonePageContext() const;
    VendorBranchVenueContext &branchSwitch() const { return *branchSwitch_; }
    GavrelGeocodingService &geocoding() const { return *geocoding_; }
    IranLocationsProvider &iranLocations() const { return *iranLocations_; }
    DeviceLocationService &deviceLocation() const { return *deviceLocation_; }
    VenueAppearanceState &appearance() const { return *appearance_; }

private:
    explicit VenuesModule(AppServices &app);
    VenuePageContext pageContext(EntityMetricSource *metrics = nullptr) const;

    AppServices &app_;
    catalog::CatalogFeatureModule *catalog_ = nullptr;
    std::unique_ptr<VenuesFeature> feature_;
    std::unique_ptr<VendorBranchVenueContext> branchSwitch_;
    std::unique_ptr<VenuesLocalCache> local_;
    std::unique_ptr<GavrelGeocodingService> geocoding_;
    QStringList tileTemplates_;
    std::unique_ptr<IranLocationsProvider> iranLocations_;
    std::unique_ptr<LocationPlatform> locationPlatform_;
    std::unique_ptr<DeviceLocationService> deviceLocation_;
    std::unique_ptr<VenueAppearanceState> appearance_;
    TableGroupsSource tableGroups_;
    // The statistics screens' figures (the vendor's rankings).
    std::unique_ptr<EntityMetricSource> rankings_;
};

} // namespace qiro::app
