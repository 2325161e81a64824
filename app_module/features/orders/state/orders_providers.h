#pragma once

// The orders list (loading, data or error, the previous data kept while
// reloading) and the place-order action. Screens change orders only here.

#include "features/orders/data/orders_repository.h"

#include <QObject>
#include <QPointer>

namespace qiro::app {
class RealtimeService;
struct NotificationPayload;
} // namespace qiro::app

namespace qiro::app::printers {
class OrderPrinting;
}

namespace qiro::app::orders {

class OrdersListNotifier : public QObject {
    Q_OBJECT
public:
    OrdersListNotifier(OrdersRepository &repository, RealtimeService *realtime, QObject *parent = nullptr);

    const std::vector<Order> &orders() const { return orders_; }
    bool isLoading() const { return loading_; }
    bool isOffline() const { return offline_; }
    const OptText &error() const { return error_; }
    const OrdersQuery &query() const { return query_; }
    // Number of completed loads, so waiters can tell a fresh answer.
    int loadCount() const { return loadCount_; }

    void setQuery(OrdersQuery query);
    QCoro::Task<void> reload();
    // Starts a reload without waiting.
    void invalidate();

    QCoro::Task<bool> updateStatus(QString orderId, QString status);
    QCoro::Task<bool> cancel(QString orderId, QString reason);
    // Where a status change asks whether this device prints the order (may be null).
    void setOrderPrinting(printers::OrderPrinting *printing) { printing_ = printing; }

signals:
    void changed();

private:
    void onRealtimeEvent(const NotificationPayload &payload);

    OrdersRepository &repository_;
    OrdersQuery query_;
    std::vector<Order> orders_;
    bool loading_ = false;
    bool offline_ = false;
    bool reloadAgain_ = false;
    int loadCount_ = 0;
    OptText error_;
    printers::OrderPrinting *printing_ = nullptr;
};

// Places one order; keeps the last result for the screen.
class PlaceOrderNotifier : public QObject {
    Q_OBJECT
public:
    PlaceOrderNotifier(OrdersRepository &repository, OrdersListNotifier &list, QObject *parent = nullptr);

    // The placed order, or nothing with error() set (the cloud's own
    // message when it refused the order).
    QCoro::Task<std::optional<Order>> placeOrder(PlaceOrderRequest request);
    bool isPlacing() const { return placing_; }
    bool lastWasOffline() const { return lastOffline_; }
    const OptText &error() const { return error_; }

signals:
    void changed();

private:
    OrdersRepository &repository_;
    OrdersListNotifier &list_;
    bool placing_ = false;
    bool lastOffline_ = false;
    OptText error_;
};

} // namespace qiro::app::orders
