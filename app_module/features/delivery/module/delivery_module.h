#pragma once

// Delivery: the couriers and the zones' branch links over the cloud, and the
// page "/delivery-management" (query keys "tab" and "branchId"). The zones
// themselves and the branches are the venues feature's.

#include <memory>

namespace qiro::app {
class AppRouteTable;
class AppServices;
class VenuesModule;
} // namespace qiro::app

namespace qiro::app::delivery {

class DeliveryState;

class DeliveryModule {
public:
    static std::unique_ptr<DeliveryModule> install(AppServices &app, VenuesModule &venues);
    ~DeliveryModule();
    DeliveryModule(const DeliveryModule &) = delete;
    DeliveryModule &operator=(const DeliveryModule &) = delete;

    void installRoutes(AppRouteTable &routes);
    DeliveryState &state() const { return *state_; }

private:
    DeliveryModule(AppServices &app, VenuesModule &venues);

    AppServices &app_;
    VenuesModule &venues_;
    std::unique_ptr<DeliveryState> state_;
};

} // namespace qiro::app::delivery
