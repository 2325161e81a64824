#pragma once

// Reads and writes orders: the cloud first, the local database when the
// cloud cannot be reached. An order placed while unreachable is stored
// locally with its create request and sent again by flushPendingCreates.

#include "features/orders/data/orders_api.h"

#include <QObject>

#include <functional>

namespace qiro::app {
class AppDatabase;
}

namespace qiro::app::orders {

// Applies one payment to a stored order: the paid amount, flag, payment
// status, the status it moves to and the payment texts. `requestedStatus`
// may be empty.
Order applyPaymentToOrder(const Order &order, OrderPayment payment, const QString &requestedStatus,
                          const QDateTime &now);

// The local payment record of a payment payload (amount, method, texts).
OrderPayment paymentFromPayload(const Order &order, const Json &payload, const QString &paymentId,
                                const QDateTime &now);

// A locally stored create that the cloud has not accepted (yet).
struct PendingOrderCreate {
    QString clientOrderId;
    Order order;
    // Set when the cloud refused it: shown to the user, never resent by itself.
    OptText refusedMessage;
};

class OrdersRepository : public QObject {
    Q_OBJECT
public:
    OrdersRepository(OrdersApi &api, AppDatabase &database, QObject *parent = nullptr);

    // The cloud's list merged with the orders not yet synced; the local
    // list, narrowed here, when the cloud cannot be reached.
    QCoro::Task<ApiResponse<std::vector<Order>>> getOrders(OrdersQuery query);
    // Cloud first; only a connection failure stores it for later (isOffline).
    // A refusal (4xx) reaches the caller as AppError and nothing is stored.
    QCoro::Task<ApiResponse<Order>> createOrder(PlaceOrderRequest request);
    QCoro::Task<ApiResponse<Order>> updateOrderStatus(QString orderId, QString status,
                                                      std::optional<int> prepMinutes = std::nullopt);
    QCoro::Task<ApiResponse<Order>> cancelOrder(QString orderId, QString reason);
    // With the stock disposition: "auto", or "custom" with one entry per line.
    QCoro::Task<ApiResponse<Order>> cancelOrderWith(QString orderId, QString reason, QString disposition, Json items);
    QCoro::Task<ApiResponse<Order>> markWaitingPayment(QString orderId, OptText reason);
    // Cloud first; when the cloud cannot be reached or does not know the
    // order, it is recorded on the stored order (isOffline). A repeated
    // operation id records nothing twice.
    QCoro::Task<ApiResponse<Order>> recordPayment(QString orderId, Json payload);

    // Sends the stored creates again; answers how many the cloud accepted.
    // A refused create is kept with the cloud's message; a stored create
    // that cannot be decoded is kept aside and logged, never dropped.
    QCoro::Task<int> flushPendingCreates();
    std::vector<PendingOrderCreate> pendingCreates() const;
    std::vector<PendingOrderCreate> refusedCreates() const;
    // Drops a refused (or pending) local order the user gave up on.
    void discardPendingCreate(const QString &clientOrderId);
    // Clears the refusal of a kept order (optionally replacing its request)
    // and sends it once more; true when the cloud accepted it.
    QCoro::Task<bool> resendRefusedCreate(QString clientOrderId, std::optional<Json> correctedBody);
    // Stored creates whose request could not be read: their client ids.
    QStringList unreadableCreates() const;

    static std::vector<Order> filterOrdersLocally(const std::vector<Order> &orders, const OrdersQuery &query);

    // Ids for new orders; replaceable in tests.
    std::function<QString()> newClientOrderId;

signals:
    void ordersChanged();

private:
    QCoro::Task<ApiResponse<Order>> storeOffline(PlaceOrderRequest request);
    std::vector<Json> storedCreates() const;

    OrdersApi &api_;
    AppDatabase &db_;
};

} // namespace qiro::app::orders
