#pragma once

// Reads and writes orders: the cloud first, the local database when the
// cloud cannot be reached. An order placed while unreachable is stored
// locally, numbered by its business day, and queued as a "create" change of
// the offline sync, which sends it once when the cloud answers again.

#include "core/database/local_entities.h"
#include "core/sync/offline_first_write.h"
#include "core/sync/sync_mutation_envelope.h"
#include "features/orders/data/order_lan_ports.h"
#include "features/orders/data/orders_api.h"

#include <QHash>
#include <QObject>

#include <chrono>
#include <functional>
#include <set>

namespace qiro::app {
class AppDatabase;
class SyncEngine;
} // namespace qiro::app

namespace qiro::app::orders {

// Applies one payment to a stored order: the paid amount, flag, payment
// status, the status it moves to and the payment texts. `requestedStatus`
// may be empty.
Order applyPaymentToOrder(const Order &order, OrderPayment payment, const QString &requestedStatus,
                          const QDateTime &now);

// The cloud's copy of an order with the payments of `local` that the cloud
// does not list yet (recorded here while it was away): those are added to
// its payments and paid amount; everything else is the cloud's.
Order keepLocalPayments(const Order &cloud, const Order &local);

// The local payment record of a payment payload (amount, method, texts).
OrderPayment paymentFromPayload(const Order &order, const Json &payload, const QString &paymentId,
                                const QDateTime &now);

// A locally stored create that the cloud has not accepted (yet).
struct PendingOrderCreate {
    QString clientOrderId; // the queue's local id (the order's id here)
    Order order;
    // Set when the cloud refused it: shown to the user, never resent by itself.
    OptText refusedMessage;
};

// Where orders may go besides the cloud; each part may be absent.
struct OrderRouting {
    SyncEngine *sync = nullptr;
    // Whether the cloud counts as reachable now; empty: always try it.
    std::function<bool()> cloudReachable;
    OrderHubPort *hub = nullptr;
    OrderWorkerPort *worker = nullptr;
    // Remembers an order placed here (its id, its client order id), so its
    // own realtime event does not ring on this device.
    std::function<void(const QString &, const OptText &)> markPlaced;
    // Remembers a status change made here (the order id, the new status), so
    // its realtime echo stays silent.
    std::function<void(const QString &, const QString &)> markUpdated;
    // The branches list kept at sign-in (JSON text); fills a new order's
    // branch and venue names when its caller left them out.
    std::function<std::optional<QString>()> branchesCache;
};

class OrdersRepository : public QObject {
    Q_OBJECT
public:
    OrdersRepository(OrdersApi &api, AppDatabase &database, QObject *parent = nullptr);

    // The cloud's list merged with the orders not yet synced; the local
    // list, narrowed here, when the cloud cannot be reached.
    QCoro::Task<ApiResponse<std::vector<Order>>> getOrders(OrdersQuery query);
    // getOrders for a count: the same answer, but the cloud's copies are not
    // written here (a page of reads and a commit on every order event). On
    // this desktop's hub a cloud it cannot reach answers an empty offline
    // list: the hub's table is counted instead (countHubOrders).
    QCoro::Task<ApiResponse<std::vector<Order>>> getOrdersToCount(OrdersQuery query);
    // One order by its id, client order id or local id: the cloud, else the
    // stored order, else a queued create; fails with the offline message.
    QCoro::Task<ApiResponse<Order>> getOrder(QString orderId);
    // How many orders of this desktop's running hub pass the local filter
    // of `query`, counted in its table (what getOrders would read offline
    // from every stored order); none when this desktop is not the hub.
    std::optional<int> countHubOrders(const OrdersQuery &query) const;
    // The cloud is known to be unreachable now.
    bool cloudCountsAway() const;
    // Ids of the orders with changes waiting in the sync queue.
    std::set<QString> waitingOrderIds() const;
    void setRouting(OrderRouting routing) { routing_ = std::move(routing); }
    const OrderRouting &routing() const { return routing_; }

    // Status changes, cancellations, waiting-payment marks and payments: the
    // cloud when it answers; else the stored order changes here (with its
    // history) and the change is queued (isOffline). A refusal of the cloud
    // reaches the caller and nothing is queued.
    // This desktop's hub, the worker's hub, the cloud, then the offline queue
    // (isOffline). A refusal of the cloud (a 4xx that is not about the
    // connection) reaches the caller as AppError and nothing is queued.
    // On this desktop's hub the order and its row in the cloud's queue are
    // kept before the answer; the push and ordersChanged follow on the next
    // turn of the event loop, so what the caller does with the answer at once
    // (its ticket's request) goes before them.
    QCoro::Task<ApiResponse<Order>> createOrder(PlaceOrderRequest request);
    QCoro::Task<ApiResponse<Order>> updateOrderStatus(QString orderId, QString status,
                                                      std::optional<int> prepMinutes = std::nullopt);
    QCoro::Task<ApiResponse<Order>> cancelOrder(QString orderId, QString reason);
    // With the stock disposition: "auto", or "custom" with one entry per line.
    QCoro::Task<ApiResponse<Order>> cancelOrderWith(QString orderId, QString reason, QString disposition, Json items);
    QCoro::Task<ApiResponse<Order>> markWaitingPayment(QString orderId, OptText reason);
    // The worker's hub (a payment that names its amount), else the stored
    // order with the payment queued (on this desktop's hub its table is told
    // at once), else the cloud; when the cloud cannot be reached or does not
    // know the order, the stored order after all. Every road but the cloud
    // answers isOffline. A repeated operation id records nothing twice.
    QCoro::Task<ApiResponse<Order>> recordPayment(QString orderId, Json payload);

    // The placed order as the cloud priced it (its total after the cloud's
    // own discounts). An order this desktop's hub holds is waited for, at
    // most `wait`, until the sync hands it to the cloud. None while the cloud
    // has not taken it: the sync may still change its total.
    QCoro::Task<std::optional<Order>> cloudPricedOrder(ApiResponse<Order> placed, std::chrono::milliseconds wait);
    // The cloud's own copy of an order, nothing kept here; none when the
    // cloud does not answer with it.
    QCoro::Task<std::optional<Order>> cloudCopyOf(QString orderId);

    // Order creates waiting in the offline queue, as orders. One the cloud
    // refused carries its message and is not resent by itself.
    std::vector<PendingOrderCreate> pendingCreates() const;
    std::vector<PendingOrderCreate> refusedCreates() const;
    // Drops a waiting or refused order create the user gave up on, with its local copy.
    void discardPendingCreate(const QString &localId);
    // Queued creates whose payload cannot be read: their local ids. They stay
    // in the queue (logged), never silently dropped.
    // Clears the refusal of a kept order (optionally replacing its request)
    // and sends it once more; true when the cloud accepted it.
    QCoro::Task<bool> resendRefusedCreate(QString clientOrderId, std::optional<Json> correctedBody);
    // Stored creates whose request could not be read: their client ids.
    QStringList unreadableCreates() const;

    // Hands the queued order creates to the worker's hub in one batch; the
    // ones the hub took leave the queue. Answers the hub's orders.
    QCoro::Task<std::vector<Order>> flushOfflineOrdersToHub();

    // The sync gave an order placed here its server id (already in the local
    // table) and number.
    void onOrderSynced(const QString &localId, const QString &serverId, std::optional<int> orderNumber);

    // The next number of the business day of `placed` among the orders this
    // device knows of that branch.
    qint64 nextLocalOrderNumber(const QString &branchId, const QDateTime &placed) const;

    static std::vector<Order> filterOrdersLocally(std::vector<Order> orders, const OrdersQuery &query);
    // One order against the filters of filterOrdersLocally.
    static bool matchesLocally(const Order &order, const OrdersQuery &query);
    static std::vector<Order> sortedNewestFirst(std::vector<Order> orders);
    // Both lists, each order once (by id, id without "offline_", client order id); `first` wins.
    static std::vector<Order> mergeOrders(std::vector<Order> first, std::vector<Order> then);

    // Ids for new orders; replaceable in tests.
    std::function<QString()> newClientOrderId;

    // A worker's hub says an order it holds took the cloud's id.
    void noteHubRenamed(const QStringList &knownIds, const QString &serverId) {
        emit cloudIdLearned(knownIds, serverId);
    }

signals:
    void ordersChanged();
    void cloudIdLearned(const QStringList &knownIds, const QString &serverId);

private:
    QCoro::Task<ApiResponse<std::vector<Order>>> readOrders(OrdersQuery query, bool keepCopies);
    // The worker's hub's list (kept here too); none when it did not answer.
    QCoro::Task<std::optional<ApiResponse<std::vector<Order>>>> readFromWorkerHub(OrdersQuery query, bool keepCopies);
    // With the cloud away: the stored orders with this desktop's hub's copies
    // over them, else the worker's kept hub list, else the queued creates.
    std::vector<Order> readOffline(const OrdersQuery &query) const;
    // Merges the cloud's copies into this desktop's running hub.
    void seedHub(const std::vector<Order> &cloudCopies);
    // The order kept here for the offline queue, and its queued create.
    KeptChange<Order> keepOffline(const PlaceOrderRequest &request, const QString &offlineId);
    KeptChange<Order> keepOfflineNow(const PlaceOrderRequest &request, const QString &offlineId);
    QCoro::Task<ApiResponse<Order>> placeOnCloud(PlaceOrderRequest request, bool store);
    void markPlaced(const Order &order, const OptText &clientOrderId);
    bool isHub() const;
    QCoro::Task<ApiResponse<Order>> runOrderChange(QString orderId, OfflineFirstWrite<Order>::CloudCall onCloud,
                                                   std::function<std::optional<KeptChange<Order>>()> keep);
    // Whether a change of this order goes to the cloud first.
    bool cloudMayKnow(const QString &orderId) const;
    QString currentOrderId(const QString &orderId) const;
    ApiResponse<Order> toldToHub(ApiResponse<Order> answer);
    SyncStrategy changeStrategy() const;
    // Moves the stored order to `status` (with `changes`) and makes the
    // queued change; none when the order is not stored here.
    std::optional<KeptChange<Order>> keepOrderChange(const QString &orderId, const QString &action,
                                                     const QString &status, Json data, const OrderChanges &changes);
    std::optional<KeptChange<Order>> keepOrderChangeNow(const QString &orderId, const QString &action,
                                                        const QString &status, Json data, const OrderChanges &changes);
    // Stores the cloud's answer for an order without losing local payments; answers what was stored.
    Order storeCloudCopy(const Order &cloud, const std::optional<Json> &extra = std::nullopt);
    // The cloud's copy as it is kept here (payments recorded here stay on it).
    Order cloudCopyToKeep(const Order &cloud);

    OrdersApi &api_;
    AppDatabase &db_;
    OrderRouting routing_;
    // The stored orders as last built, by id, as of the database's change
    // mark `builtMark_` (-1: never read): a read takes only the rows changed
    // since (the offline list is read after every order event). `seen` keeps
    // the order rows were stored in, for orders placed at the same time.
    struct BuiltLocalOrder {
        LocalOrderEntity row;
        Order order;
        std::uint64_t seen = 0;
    };
    void refreshBuiltLocal() const;
    mutable QHash<QString, BuiltLocalOrder> builtLocal_;
    mutable std::int64_t builtMark_ = -1;
    mutable std::uint64_t builtSeen_ = 0;
};

} // namespace qiro::app::orders
