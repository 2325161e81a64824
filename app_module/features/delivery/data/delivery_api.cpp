#include "features/delivery/data/delivery_api.h"

#include "core/networking/api_path.h"
#include "core/networking/cached_api_client.h"

namespace qiro::app::delivery {

using common::json::Json;

namespace {

const QString kCouriers = QStringLiteral("/v1/vendor/couriers");

Courier courierOf(const Json &data) {
    if (!data.is_object()) throw common::json::JsonError("courier: expected an object");
    return Courier::fromJson(data);
}

} // namespace

QCoro::Task<ApiResponse<QList<Courier>>> DeliveryApi::getCouriers(std::optional<QString> branchId,
                                                                  std::optional<QString> search,
                                                                  std::optional<QString> status) {
    CachedGetOptions options;
    if (branchId && *branchId != QLatin1String("all")) options.query["branch_id"] = branchId->toStdString();
    if (status && *status != QLatin1String("all")) options.query["status"] = status->toStdString();
    if (search && !search->isEmpty()) options.query["search"] = search->toStdString();
    const auto r = co_await client_.get(kCouriers, options);
    QList<Courier> out;
    if (r.data.is_array())
        for (const Json &c : r.data)
            out << courierOf(c);
    else if (!r.data.is_null())
        throw common::json::JsonError("couriers: expected a list");
    co_return r.withData(std::move(out));
}

QCoro::Task<ApiResponse<Courier>> DeliveryApi::createCourier(Json body) {
    const auto r = co_await client_.post(kCouriers, std::move(body));
    client_.invalidateCacheGroup(QStringLiteral("GET|") + kCouriers);
    co_return r.withData(courierOf(r.data));
}

QCoro::Task<ApiResponse<Courier>> DeliveryApi::updateCourier(QString courierId, Json body) {
    const QString path = kCouriers + u'/' + apiPathSegment(courierId);
    const auto r = co_await client_.put(path, std::move(body));
    client_.invalidateCacheGroup(QStringLiteral("GET|") + kCouriers);
    co_return r.withData(courierOf(r.data));
}

QCoro::Task<void> DeliveryApi::deleteCourier(QString courierId) {
    const QString path = kCouriers + u'/' + apiPathSegment(courierId);
    co_await client_.del(path);
    client_.invalidateCacheGroup(QStringLiteral("GET|") + kCouriers);
}

QCoro::Task<ApiResponse<DeliveryZone>> DeliveryApi::syncZoneBranches(QString zoneId, Json assignments) {
    const QString path = QStringLiteral("/v1/vendor/delivery-zones/%1/sync-branches").arg(zoneId);
    Json body = Json::object();
    body["assignments"] = std::move(assignments);
    body["replace_missing"] = true;
    const auto r = co_await client_.post(path, std::move(body));
    client_.invalidateCacheGroup(QStringLiteral("GET|/v1/vendor/delivery-zones"));
    client_.invalidateCacheGroup(QStringLiteral("GET|/v1/vendor/branches"));
    if (!r.data.is_object()) throw common::json::JsonError("delivery zone: expected an object");
    co_return r.withData(DeliveryZone::fromJson(r.data));
}

} // namespace qiro::app::delivery
