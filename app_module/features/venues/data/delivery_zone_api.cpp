#include "features/venues/data/delivery_zone_api.h"

#include "core/networking/cached_api_client.h"
#include "features/venues/domain/json_readers.h"

namespace qiro::app {

using common::json::Json;

namespace {

QString branchZones(const QString &branchId) {
    return QStringLiteral("/v1/vendor/branches/%1/delivery-zones").arg(branchId);
}
const QString kVendorZones = QStringLiteral("/v1/vendor/delivery-zones");

DeliveryZone zoneOf(const Json &data) {
    if (!data.is_object()) throw common::json::JsonError("delivery zone: expected an object");
    return DeliveryZone::fromJson(data);
}

} // namespace

DeliveryZone DeliveryZone::fromJson(const Json &json) {
    using namespace venue_json;
    DeliveryZone z;
    z.id = parseIntOrNull(member(json, "id")) ? QString::number(*parseIntOrNull(member(json, "id")))
                                              : textOr(json, "id", {});
    z.deliveryZoneId = optionalText(json, "delivery_zone_id");
    z.name = textOr(json, "name", {});
    z.deliveryFee = parseDoubleOrNull(member(json, "delivery_fee")).value_or(0);
    z.minOrderAmount = parseDoubleOrNull(member(json, "min_order_amount"));
    const Json &poly = member(json, "polygon");
    if (poly.is_array())
        for (const Json &p : poly) {
            const auto lat = parseDoubleOrNull(member(p, "lat"));
            const auto lng = parseDoubleOrNull(member(p, "lng"));
            if (lat && lng) z.polygon << DeliveryZonePoint{*lat, *lng};
        }
    z.isActive = flagOr(json, "is_active", true);
    return z;
}

QCoro::Task<QList<DeliveryZone>> DeliveryZoneApi::getDeliveryZones(QString branchId) {
    const CachedGetOptions options;
    const QString path = branchZones(branchId);
    const auto r = co_await client_.get(path, options);
    QList<DeliveryZone> out;
    if (r.data.is_array())
        for (const Json &z : r.data)
            out << zoneOf(z);
    co_return out;
}

QCoro::Task<DeliveryZone> DeliveryZoneApi::createDeliveryZone(QString branchId, Json body) {
    const QString path = branchZones(branchId);
    const auto r = co_await client_.post(path, std::move(body));
    client_.invalidateCacheGroup(QStringLiteral("GET|") + branchZones(branchId));
    co_return zoneOf(r.data);
}

QCoro::Task<DeliveryZone> DeliveryZoneApi::updateDeliveryZone(QString branchId, QString zoneId, Json body) {
    const QString path = branchZones(branchId) + u'/' + zoneId;
    const auto r = co_await client_.put(path, std::move(body));
    client_.invalidateCacheGroup(QStringLiteral("GET|") + branchZones(branchId));
    co_return zoneOf(r.data);
}

QCoro::Task<DeliveryZone> DeliveryZoneApi::createVendorDeliveryZone(Json body) {
    const auto r = co_await client_.post(kVendorZones, std::move(body));
    client_.invalidateCacheGroup(QStringLiteral("GET|") + kVendorZones);
    co_return zoneOf(r.data);
}

QCoro::Task<DeliveryZone> DeliveryZoneApi::updateVendorDeliveryZone(QString zoneId, Json body) {
    const QString path = kVendorZones + u'/' + zoneId;
    const auto r = co_await client_.put(path, std::move(body));
    client_.invalidateCacheGroup(QStringLiteral("GET|") + kVendorZones);
    co_return zoneOf(r.data);
}

QCoro::Task<void> DeliveryZoneApi::deleteDeliveryZone(QString branchId, QString zoneId) {
    const QString path = branchZones(branchId) + u'/' + zoneId;
    co_await client_.del(path);
    client_.invalidateCacheGroup(QStringLiteral("GET|") + branchZones(branchId));
}

QCoro::Task<void> DeliveryZoneApi::deleteVendorDeliveryZone(QString zoneId) {
    const QString path = kVendorZones + u'/' + zoneId;
    co_await client_.del(path);
    client_.invalidateCacheGroup(QStringLiteral("GET|") + kVendorZones);
}

} // namespace qiro::app
