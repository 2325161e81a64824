#pragma once

// The courier routes and the zone-to-branch sync of the cloud. Every write
// drops the cached answers it made stale before its reply is read.

#include "core/errors/api_response.h"
#include "features/delivery/data/delivery_models.h"
#include "features/venues/data/delivery_zone_api.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace qiro::app {
class CachedApiClient;
}

namespace qiro::app::delivery {

class DeliveryApi {
public:
    explicit DeliveryApi(CachedApiClient &client) : client_(client) {}

    // "all" or none leaves the branch and the status out; an empty search too.
    QCoro::Task<ApiResponse<QList<Courier>>> getCouriers(std::optional<QString> branchId, std::optional<QString> search,
                                                         std::optional<QString> status);
    QCoro::Task<ApiResponse<Courier>> createCourier(common::json::Json body);
    QCoro::Task<ApiResponse<Courier>> updateCourier(QString courierId, common::json::Json body);
    QCoro::Task<void> deleteCourier(QString courierId);
    // The zone's links become exactly `assignments`: the cloud ends the rest.
    QCoro::Task<ApiResponse<DeliveryZone>> syncZoneBranches(QString zoneId, common::json::Json assignments);

private:
    CachedApiClient &client_;
};

// The one door the delivery state uses; it forwards to the API.
class DeliveryRepository {
public:
    explicit DeliveryRepository(CachedApiClient &client) : api_(client) {}
    DeliveryApi &api() { return api_; }

    QCoro::Task<ApiResponse<QList<Courier>>> getCouriers(std::optional<QString> branchId, std::optional<QString> search,
                                                         std::optional<QString> status) {
        return api_.getCouriers(std::move(branchId), std::move(search), std::move(status));
    }
    QCoro::Task<ApiResponse<Courier>> createCourier(common::json::Json body) {
        return api_.createCourier(std::move(body));
    }
    QCoro::Task<ApiResponse<Courier>> updateCourier(QString id, common::json::Json body) {
        return api_.updateCourier(std::move(id), std::move(body));
    }
    QCoro::Task<void> deleteCourier(QString id) { return api_.deleteCourier(std::move(id)); }
    QCoro::Task<ApiResponse<DeliveryZone>> syncZoneBranches(QString zoneId, common::json::Json assignments) {
        return api_.syncZoneBranches(std::move(zoneId), std::move(assignments));
    }

private:
    DeliveryApi api_;
};

} // namespace qiro::app::delivery
