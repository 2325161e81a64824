#pragma once

#include "features/venues/data/delivery_zone_api.h"

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace qiro::app {

class VenuesFeature;

// Delivery zone writes of a branch and of the vendor. Each drops the venue
// caches after the cloud stored it, so the zone lists load again.
class DeliveryZoneMutations {
public:
    static constexpr const char *kBranchZone = "delivery_zone";
    static constexpr const char *kVendorZone = "vendor_delivery_zone";

    explicit DeliveryZoneMutations(VenuesFeature &feature) : f_(feature) {}

    QCoro::Task<void> createDeliveryZone(QString branchId, common::json::Json data);
    QCoro::Task<void> updateDeliveryZone(QString branchId, QString zoneId, common::json::Json data);
    QCoro::Task<DeliveryZone> createVendorDeliveryZone(common::json::Json data);
    QCoro::Task<DeliveryZone> updateVendorDeliveryZone(QString zoneId, common::json::Json data);
    // Return at once: the zone leaves the lists now, the undo notice offers
    // it back, and the delete reaches the cloud when the notice ends.
    void deleteDeliveryZoneWithUndo(QWidget *context, const QString &branchId, const QString &zoneId,
                                    const QString &name);
    void deleteVendorDeliveryZoneWithUndo(QWidget *context, const QString &zoneId, const QString &name);

private:
    VenuesFeature &f_;
};

} // namespace qiro::app
