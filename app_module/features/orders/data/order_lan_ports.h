#pragma once

// The LAN side of placing an order, as the repository sees it: the hub that
// runs on this desktop, or the hub reached as a worker. Both are absent until
// this device takes one of those roles.

#include "features/orders/data/orders_api.h"
#include "features/orders/data/place_order_request.h"

#include <QCoro/QCoroTask>

#include <stdexcept>
#include <vector>

namespace qiro::app::orders {

class OrderHubPort {
public:
    virtual ~OrderHubPort() = default;
    virtual bool isRunning() const = 0;
    // The hub's order for the request (the same one again for a client order
    // id it already holds); throws when the hub cannot take it.
    virtual Order createLocalOrder(const Json &request) = 0;
    // Merges an order the cloud answered into the hub's table.
    virtual void syncOrder(const Order &order) = 0;
    // A change made on this desktop (already stored and queued here): the
    // hub's copy becomes it and the workers hear of it.
    virtual void orderChangedHere(const Order &order) { syncOrder(order); }

    // Reading from the hub's own table. The hub answers a list at once from
    // its table once the cloud has filled it for that kind of list (the same
    // filters, any page); until then the cloud answers first.
    virtual bool filledFromCloud(const OrdersQuery &) const { return false; }
    // The table's orders for the query, narrowed as a local read is.
    virtual std::vector<Order> ordersFor(const OrdersQuery &) const { return {}; }
    // Merges a list the cloud answered for `query` into the table, which
    // then counts as filled for it. True when the table gained an order.
    virtual bool seedFromCloud(const OrdersQuery &, const std::vector<Order> &orders) {
        for (const Order &o : orders)
            syncOrder(o);
        return false;
    }
    // Changes whenever the table is emptied or read again (another account,
    // a restart), so a cloud answer asked for before is dropped.
    virtual quint64 tableGeneration() const { return 0; }
};

// The worker's hub did not answer an order create but still answers its
// health route: it may hold the order, so the order goes nowhere else.
class HubOrderUncertain : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OrderWorkerPort {
public:
    virtual ~OrderWorkerPort() = default;
    virtual bool isConnected() const = 0;
    // The hub's order; throws with the hub's message when it refuses.
    virtual QCoro::Task<Order> createOrder(PlaceOrderRequest request) = 0;
    // The orders the hub took from a batch of offline ones; throws on failure.
    virtual QCoro::Task<std::vector<Order>> syncOfflineOrders(std::vector<Json> orders) = 0;
};

} // namespace qiro::app::orders
