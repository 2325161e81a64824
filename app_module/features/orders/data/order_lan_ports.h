#pragma once

// The LAN side of placing an order, as the repository sees it: the hub that
// runs on this desktop, or the hub reached as a worker. Both are absent until
// this device takes one of those roles.

#include "features/orders/data/orders_api.h"
#include "features/orders/data/place_order_request.h"

#include <QCoro/QCoroTask>

#include <optional>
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
    // A number of the business day of `placedAt` known here (the cloud's
    // copies of the day's orders): the hub's next number comes after it.
    virtual void raiseOrderNumberTo(qint64 number, const QDateTime &placedAt) {
        (void)number;
        (void)placedAt;
    }
    // A change made on this desktop (already stored and queued here): the
    // hub's copy becomes it and the workers hear of it.
    virtual void orderChangedHere(const Order &order) { syncOrder(order); }
    // How many of the hub's orders pass the local filter of `query`, read
    // from its table without copying an order; none when it cannot tell.
    virtual std::optional<int> countOrders(const OrdersQuery &query) const {
        (void)query;
        return std::nullopt;
    }
    // The hub's orders that pass the local filter of `query`, newest first.
    virtual std::vector<Order> getOrders(const OrdersQuery &query) const {
        (void)query;
        return {};
    }
    // One of the hub's orders by its id, client order id or short id.
    virtual std::optional<Order> getOrder(const QString &key) {
        (void)key;
        return std::nullopt;
    }
    // The branch the running hub serves; none when it cannot tell.
    virtual std::optional<QString> servedBranchId() const { return std::nullopt; }
    // Merges orders the cloud answered into the hub's table.
    virtual void seedOrders(const std::vector<Order> &orders) {
        for (const Order &o : orders)
            syncOrder(o);
    }
};

// The worker's hub did not answer an order create but still answers its
// health route: it may hold the order, so the order goes nowhere else.
class HubOrderUncertain : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The worker's hub refused a payment (an amount it holds invalid or above
// what is owed): the hub's message, for the user.
class HubPaymentRefused : public std::runtime_error {
public:
    HubPaymentRefused(int status, const QString &message) : std::runtime_error(message.toStdString()), status(status) {}
    int status;
};

class OrderWorkerPort {
public:
    virtual ~OrderWorkerPort() = default;
    virtual bool isConnected() const = 0;
    // The hub's order; throws with the hub's message when it refuses.
    virtual QCoro::Task<Order> createOrder(PlaceOrderRequest request) = 0;
    // The orders the hub took from a batch of offline ones; throws on failure.
    virtual QCoro::Task<std::vector<Order>> syncOfflineOrders(std::vector<Json> orders) = 0;
    // A connection to a known hub is being made.
    virtual bool isConnecting() const { return false; }
    // Waits a moment for the connection being made; true once connected.
    virtual QCoro::Task<bool> waitForConnection() { co_return isConnected(); }
    // The branch's orders as the hub lists them for the filters of `query`
    // (no paging); none when the hub did not answer.
    virtual QCoro::Task<std::optional<std::vector<Order>>> fetchHubOrders(OrdersQuery query) {
        (void)query;
        co_return std::nullopt;
    }
    // The branch of the hub this worker is connected or connecting to.
    virtual std::optional<QString> hubBranchId() const { return std::nullopt; }
    // Records a payment on the hub: the hub's order after it; none when the
    // hub did not answer or did not take it.
    virtual QCoro::Task<std::optional<Order>> recordPayment(QString orderId, Json payment) {
        (void)orderId;
        (void)payment;
        co_return std::nullopt;
    }
    // The orders kept from the hub's lists and events for a branch (none given:
    // every branch's), newest first.
    virtual std::vector<Order> cachedHubOrders(const QString &branchId) const {
        (void)branchId;
        return {};
    }
};

} // namespace qiro::app::orders
