#pragma once

// The parts of the branch's LAN hub that keep its data (orders, tables and
// seatings, print rules and printers), built once the services they reach
// exist and joined to the hub: loaded before it listens, cleared at sign-out.

#include <memory>

namespace qiro::app {

class CompositionRoot;

namespace orders {
class OrdersApi;
}

namespace lan {
class HubOrders;
class HubTablesPart;
class HubPrintPart;
class OrchestratorHubPrinter;
class LanHubModule;
} // namespace lan

class LanHubParts {
public:
    LanHubParts(CompositionRoot &root, lan::LanHubModule &hub);
    ~LanHubParts();
    LanHubParts(const LanHubParts &) = delete;
    LanHubParts &operator=(const LanHubParts &) = delete;

    lan::HubOrders &orders() const { return *orders_; }
    lan::HubTablesPart &tables() const { return *tables_; }
    lan::HubPrintPart &print() const { return *print_; }

    // Before the realtime coordinator or the orders repository goes: the
    // station's orders stop reaching the hub, and cloud order events stop
    // reaching the hub's orders.
    void release();

private:
    CompositionRoot &root_;
    bool released_ = false;
    std::unique_ptr<orders::OrdersApi> ordersApi_;
    std::unique_ptr<lan::OrchestratorHubPrinter> printer_;
    std::unique_ptr<lan::HubOrders> orders_;
    std::unique_ptr<lan::HubTablesPart> tables_;
    std::unique_ptr<lan::HubPrintPart> print_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app
