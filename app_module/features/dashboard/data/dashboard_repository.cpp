#include "features/dashboard/data/dashboard_repository.h"

#include "common/async/abandoned.h"
#include "core/networking/cached_api_client.h"
#include "features/orders/data/orders_models.h"
#include "features/orders/data/orders_repository.h"

#include <chrono>

namespace qiro::app::dashboard {

DashboardRepository::DashboardRepository(CachedApiClient &api, orders::OrdersRepository *orders,
                                         std::function<QDateTime()> now)
    : api_(api), orders_(orders), now_(std::move(now)) {}

QString DashboardRepository::businessDate() const { return orders::calculateBusinessDate(now_()); }

QCoro::Task<DashboardSummary> DashboardRepository::cloudSummary(std::optional<QString> branchId) {
    CachedGetOptions options;
    if (branchId) options.query["branch_id"] = branchId->toStdString();
    options.cachePolicy = CachePolicy{std::chrono::seconds(120)};
    const QString path = QString::fromLatin1(kDashboardSummaryPath);
    const ApiResponse<> answer = co_await api_.get(path, options);
    co_return DashboardSummary::fromJson(answer.data);
}

QCoro::Task<DashboardSummary> DashboardRepository::getSummary(std::optional<QString> branchId) {
    const QString today = businessDate();
    std::optional<DashboardSummary> cloud;
    try {
        const std::optional<QString> branch = branchId;
        cloud = co_await cloudSummary(branch);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        cloud.reset();
    }
    std::optional<std::vector<orders::Order>> list;
    if (orders_) {
        orders::OrdersQuery query;
        query.branchId = branchId;
        query.dateFrom = today;
        query.dateTo = today;
        query.page = 1;
        try {
            const ApiResponse<std::vector<orders::Order>> answer = co_await orders_->getOrders(query);
            list = answer.data;
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
            list.reset();
        }
    }
    co_return composeDashboardSummary(cloud, list, today, branchId);
}

} // namespace qiro::app::dashboard
