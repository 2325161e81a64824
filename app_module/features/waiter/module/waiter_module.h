#pragma once

// Waiter mode: the floor of the operating branch with its sessions and open
// orders, seating, orders at the table, joins and the release, on the tables
// and orders repositories (hub, worker, cloud, offline queue alike).

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "common/json/json.h"

namespace qiro::app {
class AppRouteTable;
class AppServices;
class LocationPlatform;
namespace orders {
class OrdersModule;
}
namespace tables {
class TablesModule;
}
} // namespace qiro::app

namespace qiro::app::waiter {

class WaiterFloorSource;
class WaiterFloorState;
struct WaiterOrdering;

class WaiterModule {
public:
    using MenuTreeSource = std::function<QCoro::Task<std::vector<common::json::Json>>(QString branchId)>;
    static std::unique_ptr<WaiterModule> install(AppServices &app, tables::TablesModule &tables,
                                                 orders::OrdersModule &orders, MenuTreeSource menuTree,
                                                 LocationPlatform *location = nullptr);
    ~WaiterModule();
    WaiterModule(const WaiterModule &) = delete;
    WaiterModule &operator=(const WaiterModule &) = delete;

    void installRoutes(AppRouteTable &routes);

    WaiterFloorSource &source() const { return *source_; }
    WaiterFloorState &floor() const { return *state_; }
    WaiterOrdering &ordering() const { return *ordering_; }

private:
    explicit WaiterModule(AppServices &app);
    AppServices &app_;
    std::unique_ptr<WaiterFloorSource> source_;
    std::unique_ptr<WaiterFloorState> state_;
    std::unique_ptr<WaiterOrdering> ordering_;
};

} // namespace qiro::app::waiter
