#pragma once

// Reads today's summary of a branch: the cloud's answer (cached for 120 s and
// renewed in the background), merged with today's order list of the device.
// It never fails: without a readable answer the summary is built from the list.

#include "features/dashboard/data/dashboard_models.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <functional>
#include <optional>

namespace qiro::app {
class CachedApiClient;
}
namespace qiro::app::orders {
class OrdersRepository;
}

namespace qiro::app::dashboard {

inline constexpr const char *kDashboardSummaryPath = "/v1/vendor/dashboard/summary";

class DashboardRepository {
public:
    // `orders` may be null (no merge); `now` gives the local time of the business day.
    DashboardRepository(CachedApiClient &api, orders::OrdersRepository *orders, std::function<QDateTime()> now);

    QCoro::Task<DashboardSummary> getSummary(std::optional<QString> branchId);
    // The cloud's summary alone; throws on a failed request or an unreadable answer.
    QCoro::Task<DashboardSummary> cloudSummary(std::optional<QString> branchId);
    QString businessDate() const;

private:
    CachedApiClient &api_;
    orders::OrdersRepository *orders_;
    std::function<QDateTime()> now_;
};

} // namespace qiro::app::dashboard
