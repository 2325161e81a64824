#pragma once

#include "common/json/json.h"
#include "features/venues/domain/branch_menu.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace qiro::app {

class CachedApiClient;

struct DeliveryZonePoint {
    double lat = 0;
    double lng = 0;

    // "lat" else "latitude", "lng" else "longitude"; a missing coordinate is 0.
    static DeliveryZonePoint fromJson(const common::json::Json &json);
    common::json::Json toJson() const;
};

// A delivery area with its fee: a branch's own, or the vendor's shared one.
struct DeliveryZone {
    QString id;
    std::optional<QString> deliveryZoneId; // the shared zone behind a branch's zone
    std::optional<QString> vendorId;
    QString name;
    std::optional<QString> province;
    std::optional<QString> city;
    double deliveryFee = 0;
    std::optional<double> minOrderAmount;
    QList<DeliveryZonePoint> polygon;
    // The cloud's count when it gives one, else the number of links.
    int assignedBranchesCount = 0;
    QList<BranchZoneAssignment> branchAssignments;
    bool isActive = true;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static DeliveryZone fromJson(const common::json::Json &json);
    common::json::Json toJson() const;
    // The first link that names the branch, active or not.
    std::optional<BranchZoneAssignment> assignmentFor(const QString &branchId) const;
};

// The delivery zone routes of a branch and of the vendor.
class DeliveryZoneApi {
public:
    explicit DeliveryZoneApi(CachedApiClient &client) : client_(client) {}
    QCoro::Task<QList<DeliveryZone>> getDeliveryZones(QString branchId);
    QCoro::Task<DeliveryZone> createDeliveryZone(QString branchId, common::json::Json body);
    QCoro::Task<DeliveryZone> updateDeliveryZone(QString branchId, QString zoneId, common::json::Json body);
    // Every zone of the vendor, with its branch links.
    QCoro::Task<QList<DeliveryZone>> getVendorDeliveryZones();
    // The vendor's zones around the map's visible area.
    QCoro::Task<QList<DeliveryZone>> getVendorDeliveryZonesIn(double south, double west, double north, double east);
    QCoro::Task<DeliveryZone> createVendorDeliveryZone(common::json::Json body);
    QCoro::Task<DeliveryZone> updateVendorDeliveryZone(QString zoneId, common::json::Json body);
    QCoro::Task<void> deleteDeliveryZone(QString branchId, QString zoneId);
    QCoro::Task<void> deleteVendorDeliveryZone(QString zoneId);

private:
    CachedApiClient &client_;
};

} // namespace qiro::app
