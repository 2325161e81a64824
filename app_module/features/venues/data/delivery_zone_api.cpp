#include "features/venues/data/delivery_zone_api.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"

#include "core/networking/api_path.h"
#include "features/venues/data/venues_api.h"

#include "core/networking/cached_api_client.h"
#include "features/venues/domain/json_readers.h"

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

using common::json::Json;

namespace {

QString branchZones(const QString &branchId) {
    return apiPath(QStringLiteral("/v1/vendor/branches/%1/delivery-zones"), branchId);
}
const QString kVendorZones = QStringLiteral("/v1/vendor/delivery-zones");

DeliveryZone zoneOf(const Json &data) {
    if (!data.is_object()) throw common::json::JsonError("delivery zone: expected an object");
    return DeliveryZone::fromJson(data);
}

QList<DeliveryZone> zonesOf(const Json &data) {
    // A reply of another shape is an error, not "no zones".
    if (!data.is_null() && !data.is_array()) throw common::json::JsonError("delivery zones: expected a list");
    QList<DeliveryZone> out;
    if (data.is_array())
        for (const Json &z : data)
            out << zoneOf(z);
    return out;
}

} // namespace

DeliveryZonePoint DeliveryZonePoint::fromJson(const Json &value) {
    using namespace venue_json;
    const Json &json = lenient::dataObject(value, "zone point", lenient::refuseAsJsonError, lenient::NoData::refused);
    return {lenient::numberOr(json, {"lat", "latitude"}, 0, lenient::NumericText::accepted),
            lenient::numberOr(json, {"lng", "longitude"}, 0, lenient::NumericText::accepted)};
}

Json DeliveryZonePoint::toJson() const { return Json{{"lat", lat}, {"lng", lng}}; }

DeliveryZone DeliveryZone::fromJson(const Json &value) {
    using namespace venue_json;
    const Json &json =
        lenient::dataObject(value, "delivery zone", lenient::refuseAsJsonError, lenient::NoData::refused);
    DeliveryZone z;
    const auto numericId = lenient::truncated<qint64>(json, "id", lenient::NumericText::accepted);
    z.id = numericId ? QString::number(*numericId) : lenient::textOr(json, "id", {}, lenient::refuseAsJsonError);
    z.deliveryZoneId = lenient::text(json, "delivery_zone_id", lenient::refuseAsJsonError);
    z.vendorId = lenient::text(json, "vendor_id", lenient::refuseAsJsonError);
    z.name = lenient::textOr(json, "name", {}, lenient::refuseAsJsonError);
    z.province = lenient::text(json, "province", lenient::refuseAsJsonError);
    z.city = lenient::text(json, "city", lenient::refuseAsJsonError);
    z.deliveryFee = lenient::numberOr(json, "delivery_fee", 0, lenient::NumericText::accepted);
    z.minOrderAmount = lenient::number(json, "min_order_amount", lenient::NumericText::accepted);
    const Json &poly = lenient::at(json, "polygon");
    if (poly.is_array())
        for (const Json &p : poly)
            if (p.is_object()) z.polygon << DeliveryZonePoint::fromJson(p);
    const Json &links = lenient::at(json, "branch_assignments");
    if (!links.is_null() && !links.is_array())
        throw common::json::JsonError("delivery zone: branch_assignments is not a list");
    if (links.is_array())
        for (const Json &a : links)
            z.branchAssignments << BranchZoneAssignment::fromJson(a);
    z.assignedBranchesCount =
        static_cast<int>(lenient::integer<qint64>(json, "assigned_branches_count", lenient::refuseAsJsonError)
                             .value_or(static_cast<qint64>(z.branchAssignments.size())));
    z.isActive = lenient::flagOr(json, "is_active", true, lenient::refuseAsJsonError);
    z.createdAt = lenient::text(json, "created_at", lenient::refuseAsJsonError);
    z.updatedAt = lenient::text(json, "updated_at", lenient::refuseAsJsonError);
    return z;
}

Json DeliveryZone::toJson() const {
    Json j = Json::object();
    j["name"] = name.toStdString();
    if (province) j["province"] = province->toStdString();
    if (city) j["city"] = city->toStdString();
    j["delivery_fee"] = deliveryFee;
    if (minOrderAmount) j["min_order_amount"] = *minOrderAmount;
    Json points = Json::array();
    for (const DeliveryZonePoint &p : polygon)
        points.push_back(p.toJson());
    j["polygon"] = points;
    j["is_active"] = isActive;
    return j;
}

std::optional<BranchZoneAssignment> DeliveryZone::assignmentFor(const QString &branchId) const {
    for (const BranchZoneAssignment &a : branchAssignments)
        if (a.branchId == branchId) return a;
    return std::nullopt;
}

QCoro::Task<QList<DeliveryZone>> DeliveryZoneApi::getDeliveryZones(QString branchId) {
    const CachedGetOptions options;
    const QString path = branchZones(branchId);
    const auto r = co_await client_.get(path, options);
    co_return zonesOf(r.data);
}

QCoro::Task<DeliveryZone> DeliveryZoneApi::createDeliveryZone(QString branchId, Json body) {
    const QString path = branchZones(branchId);
    const auto r = co_await client_.post(path, std::move(body));
    client_.invalidateCacheGroup(QStringLiteral("GET|") + branchZones(branchId));
    co_return zoneOf(r.data);
}

QCoro::Task<DeliveryZone> DeliveryZoneApi::updateDeliveryZone(QString branchId, QString zoneId, Json body) {
    const QString path = branchZones(branchId) + u'/' + apiPathSegment(zoneId);
    const auto r = co_await client_.put(path, std::move(body));
    client_.invalidateCacheGroup(QStringLiteral("GET|") + branchZones(branchId));
    co_return zoneOf(r.data);
}

QCoro::Task<QList<DeliveryZone>> DeliveryZoneApi::getVendorDeliveryZones() {
    const CachedGetOptions options;
    const auto r = co_await client_.get(kVendorZones, options);
    co_return zonesOf(r.data);
}

QCoro::Task<QList<DeliveryZone>> DeliveryZoneApi::getVendorDeliveryZonesIn(double south, double west, double north,
                                                                           double east) {
    const QString path = VenuesApi::vendorDeliveryZonesPath(north, east, south, west);
    const CachedGetOptions options;
    const auto r = co_await client_.get(path, options);
    co_return zonesOf(r.data);
}

QCoro::Task<DeliveryZone> DeliveryZoneApi::createVendorDeliveryZone(Json body) {
    const auto r = co_await client_.post(kVendorZones, std::move(body));
    client_.invalidateCacheGroup(QStringLiteral("GET|") + kVendorZones);
    co_return zoneOf(r.data);
}

QCoro::Task<DeliveryZone> DeliveryZoneApi::updateVendorDeliveryZone(QString zoneId, Json body) {
    const QString path = kVendorZones + u'/' + apiPathSegment(zoneId);
    const auto r = co_await client_.put(path, std::move(body));
    client_.invalidateCacheGroup(QStringLiteral("GET|") + kVendorZones);
    co_return zoneOf(r.data);
}

QCoro::Task<void> DeliveryZoneApi::deleteDeliveryZone(QString branchId, QString zoneId) {
    const QString path = branchZones(branchId) + u'/' + apiPathSegment(zoneId);
    co_await client_.del(path);
    client_.invalidateCacheGroup(QStringLiteral("GET|") + branchZones(branchId));
}

QCoro::Task<void> DeliveryZoneApi::deleteVendorDeliveryZone(QString zoneId) {
    const QString path = kVendorZones + u'/' + apiPathSegment(zoneId);
    co_await client_.del(path);
    client_.invalidateCacheGroup(QStringLiteral("GET|") + kVendorZones);
}

} // namespace qiro::app
