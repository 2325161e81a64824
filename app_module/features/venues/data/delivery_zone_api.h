#pragma once

#include "common/json/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace qiro::app {

class CachedApiClient;

struct DeliveryZonePoint {
    double lat = 0;
    double lng = 0;
};

// A delivery area with its fee: a branch's own, or the vendor's shared one.
struct DeliveryZone {
    QString id;
    std::optional<QString> deliveryZoneId; // the shared zone behind a branch's zone
    QString name;
    double deliveryFee = 0;
    std::optional<double> minOrderAmount;
    QList<DeliveryZonePoint> polygon;
    bool isActive = true;

    static DeliveryZone fromJson(const common::json::Json &json);
};

// The delivery zone routes of a branch and of the vendor.
class DeliveryZoneApi {
public:
    explicit DeliveryZoneApi(CachedApiClient &client) : client_(client) {}
    QCoro::Task<QList<DeliveryZone>> getDeliveryZones(QString branchId);
    QCoro::Task<DeliveryZone> createDeliveryZone(QString branchId, common::json::Json body);
    QCoro::Task<DeliveryZone> updateDeliveryZone(QString branchId, QString zoneId, common::json::Json body);
    QCoro::Task<DeliveryZone> createVendorDeliveryZone(common::json::Json body);
    QCoro::Task<DeliveryZone> updateVendorDeliveryZone(QString zoneId, common::json::Json body);
    QCoro::Task<void> deleteDeliveryZone(QString branchId, QString zoneId);
    QCoro::Task<void> deleteVendorDeliveryZone(QString zoneId);

private:
    CachedApiClient &client_;
};

} // namespace qiro::app
