#pragma once

// Reads a branch's floor: the first page of its tables and every page of
// its dine-in orders (the statuses still on a table kept), merged into the
// floor's entries.

#include "features/waiter/data/waiter_floor.h"

#include <QCoro/QCoroTask>

namespace qiro::app::orders {
class OrdersRepository;
}
namespace qiro::app::tables {
class TablesRepository;
class TableGroupsRepository;
} // namespace qiro::app::tables

namespace qiro::app::waiter {

struct WaiterFloorData {
    std::vector<WaiterTableSession> floor;
    std::vector<TableGroupModel> groups;
    // The orders could not be read; the seatings' own orders still show.
    bool ordersMissing = false;
};

class WaiterFloorSource {
public:
    static constexpr int kPageSize = 100;

    WaiterFloorSource(tables::TablesRepository &tables, tables::TableGroupsRepository &groups,
                      orders::OrdersRepository &orders)
        : tables_(tables), groups_(groups), orders_(orders) {}

    // The first page of the branch's tables, at most 100.
    QCoro::Task<std::vector<TableModel>> allTables(QString branchId);
    // Throws what the first page's read threw; a later page's failure ends
    // the list there.
    QCoro::Task<std::vector<Order>> openDineInOrders(QString branchId);
    QCoro::Task<WaiterFloorData> load(QString branchId);

    tables::TablesRepository &tables() const { return tables_; }
    orders::OrdersRepository &orders() const { return orders_; }

private:
    tables::TablesRepository &tables_;
    tables::TableGroupsRepository &groups_;
    orders::OrdersRepository &orders_;
};

} // namespace qiro::app::waiter
