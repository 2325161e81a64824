#include "features/waiter/data/waiter_floor_source.h"

#include "common/async/abandoned.h"
#include "core/errors/pagination_meta.h"
#include "features/orders/data/orders_repository.h"
#include "features/tables/data/tables_repository.h"

#include <QDebug>

namespace qiro::app::waiter {

namespace {
// More pages than any branch has; a cloud that keeps answering full pages
// cannot keep the floor loading for ever.
constexpr int kWaiterMostPages = 60;
} // namespace

QCoro::Task<std::vector<TableModel>> WaiterFloorSource::allTables(QString branchId) {
    // The first page of 100: the floor shows at most the branch's first 100 tables.
    const std::optional<QString> branch = branchId.isEmpty() ? std::nullopt : std::optional<QString>(branchId);
    const std::optional<int> perPage = kPageSize;
    tables::TablesPageResult result = co_await tables_.list(branch, 1, perPage);
    if (result.tables.size() > size_t(kPageSize)) result.tables.resize(size_t(kPageSize));
    co_return std::move(result.tables);
}

QCoro::Task<std::vector<Order>> WaiterFloorSource::openDineInOrders(QString branchId) {
    std::vector<Order> all;
    for (int page = 1; page <= kWaiterMostPages; ++page) {
        orders::OrdersQuery query;
        if (!branchId.isEmpty()) query.branchId = branchId;
        // No status asked of the cloud: every open status reaches the floor, the closed ones are left here.
        query.fulfillmentType = QStringLiteral("dine_in");
        query.page = page;
        query.perPage = kPageSize;
        try {
            const ApiResponse<std::vector<Order>> answer = co_await orders_.getOrders(query);
            for (const Order &o : answer.data)
                if (isOpenOrderStatus(o.status)) all.push_back(o);
            const PaginationMeta meta = PaginationMeta::fromJson(answer.meta);
            if (answer.data.empty() || !meta.lastPage || page >= *meta.lastPage) break;
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (const std::exception &e) {
            if (page == 1) throw;
            qDebug() << "[WaiterFloor] orders page" << page << "failed:" << e.what();
            break;
        }
    }
    co_return all;
}

QCoro::Task<WaiterFloorData> WaiterFloorSource::load(QString branchId) {
    WaiterFloorData data;
    const std::vector<TableModel> tables = co_await allTables(branchId);
    std::vector<Order> orders;
    try {
        orders = co_await openDineInOrders(branchId);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (const std::exception &e) {
        qDebug() << "[WaiterFloor] orders unreadable:" << e.what();
        data.ordersMissing = true;
    }
    data.floor = buildFloor(tables, orders);
    const std::optional<QString> branch = branchId.isEmpty() ? std::nullopt : std::optional<QString>(branchId);
    // The sections only filter the floor: without them the floor still shows.
    try {
        data.groups = co_await groups_.list(branch);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (const std::exception &e) {
        qDebug() << "[WaiterFloor] sections unreadable:" << e.what();
    }
    co_return data;
}

} // namespace qiro::app::waiter
