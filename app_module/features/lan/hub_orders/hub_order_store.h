#pragma once

// The hub's orders: an in-memory table (what the hub serves from) written
// through to the local database, the business day's in-store numbers, the
// temporary ids of orders the cloud has not accepted yet, the merge of cloud
// copies, status changes and payments, and the marks that keep one order
// from printing twice within a few seconds.

#include "features/lan/contract/hub_contract.h"
#include "features/orders/data/orders_api.h"
#include "features/orders/data/orders_models.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qiro::common {
class Clock;
}

namespace qiro::app {
class AppDatabase;
class SharedPreferences;
class SyncEngine;
} // namespace qiro::app

namespace qiro::app::lan {

using orders::Order;
using Json = common::json::Json;

class HubOrderStore {
public:
    struct Deps {
        AppDatabase &database;
        HubEvents &events;
        std::function<HubScope()> scope;
        common::Clock &clock;
        // Where payment changes are queued for the cloud; without one the
        // queue row is written straight into the database.
        SyncEngine *sync = nullptr;
        // The signed-in account's branch list (JSON text), for branch and
        // venue names an order body lacks; may be empty.
        std::function<std::optional<QString>()> branchesCache;
        // Where an older version kept the last number given out (under the
        // account's cache keys): read once, so an upgraded station numbers on
        // from it; may be null.
        SharedPreferences *preferences = nullptr;
    };

    struct Creation {
        Order order;
        bool created = false; // false: a replay of a known client order id
        // The order as workers read it (eventOrderMap), when it was built here:
        // the push, the event and the answer share one.
        Json map;
    };
    struct StatusChange {
        Order order;
        bool transitioned = false;    // the status really changed
        bool newPrintAttempt = false; // same status, but a print attempt id the order did not have
    };
    struct PaymentRecord {
        Order order;
        bool recorded = false; // false: a repeated payment, nothing changed
        bool transitioned = false;
    };

    explicit HubOrderStore(Deps deps);

    // Reads the branch's stored orders (all branches without one) and
    // numbers on from the highest number of today's business day.
    void load();

    std::vector<Order> getOrders(const orders::OrdersQuery &query) const;
    // The same orders as a JSON list of their canonical maps; each order's
    // text is made once per change, so a long day lists quickly.
    QByteArray getOrdersJson(const orders::OrdersQuery &query) const;
    // How many orders getOrders would list. A query for the one status
    // "pending" looks only at the pending orders, which the table keeps
    // apart: the station counts them on every order event.
    int countOrders(const orders::OrdersQuery &query) const;
    // By id, client order id or short id.
    std::optional<Order> getOrder(const QString &key);

    // Numbers, builds and stores the order, then tells the workers. A known
    // client order id gives the stored order and changes nothing; one equal
    // to another order's id is refused (409). Throws the builder's error for
    // a body it cannot read (the number is not given again).
    // alsoWrite runs in the order's own transaction (the hub queues the
    // order's push there), before anyone hears of the order.
    Creation createLocalOrder(const Json &body, const std::function<void(const Order &)> &alsoWrite = {});
    // The same for a worker's order, without a sync of its own: the commit
    // leaves the log's sync to a pool thread, so the event thread goes on and
    // orders that come meanwhile share that sync. The order enters the table,
    // is announced and `done` runs only once it is on disk (the number is
    // shown to nobody before); a replay of its client order id meanwhile waits
    // for the same moment. Errors are thrown at once, like createLocalOrder's.
    // `done` gets nothing when the log's sync failed on the disk: the order
    // stays unannounced until a synced commit, and its sender is told now
    // (a replay of its client order id meanwhile is told the same).
    // alsoWrite gets the order's eventOrderMap beside it.
    using WhenDurable = std::function<void(const std::optional<Creation> &)>;
    void createLocalOrderWhenDurable(const Json &body,
                                     const std::function<void(const Order &, const Json &map)> &alsoWrite,
                                     WhenDurable done);

    // Merges copies from the cloud; writes back only the rows that changed.
    // Copies of another branch than the hub's are left out.
    void seedOrders(const std::vector<Order> &all);
    void syncOrder(const Order &order) { seedOrders({order}); }
    // A number given out elsewhere on the business day of `placedAt` (the
    // cloud's): the next number is above it.
    void raiseSequenceTo(qint64 number, const QDateTime &placedAt);
    void updateOrderId(const QString &oldId, const QString &newId, std::optional<int> orderNumber);
    // The station changed an order it holds (stored and queued by the
    // orders repository): the hub's copy becomes it, whatever the cloud's
    // rank, so a later write of the table does not bring the old one back.
    void acceptStationChange(const Order &order);

    // None when the hub does not hold the order. Throws HubRequestError:
    // 400 for a missing or unknown status, 409 for a move out of
    // "delivered" or "cancelled".
    std::optional<StatusChange> updateOrderStatusLocal(const QString &id, const QString &status,
                                                       const std::optional<QString> &printAttemptId,
                                                       const HubCaller &caller);
    // None when the hub does not hold the order. Throws HubRequestError 400
    // for an amount or tip that cannot be read (or is not positive and
    // finite) and for an unknown target status, 409 for a target that moves
    // the order out of "delivered" or "cancelled".
    std::optional<PaymentRecord> recordPaymentLocal(const QString &id, const Json &body, const HubCaller &caller);

    void markPrintInFlight(const QString &orderId);
    void clearPrintInFlight(const QString &orderId);
    void markOrderPrinted(const QString &orderId);
    void clearOrderRecentlyPrinted(const QString &orderId);
    bool isRecentlyPrinted(const QString &orderId);

    // Forgets the signed-in account's orders, marks, numbers and business
    // day, so the next account starts from its own.
    void clearAccountData();

    int size() const { return int(byId_.size()); }
    qint64 sequence() const { return sequence_; }
    std::optional<QString> businessDate() const { return businessDate_; }
    bool isPendingLocal(const QString &id) const { return pendingLocal_.contains(id); }

    // The statuses an order can have on the hub.
    static bool isKnownStatus(const QString &status);
    // The canonical order map with the given keys after it; a total that is
    // not a finite number is written as null.
    static Json eventOrderMap(const Order &order);
    // Actor keys of a change made by `caller` (the station when it has no device id).
    Json actorKeys(const HubCaller &caller) const;

private:
    // An order committed but not yet on disk, and who waits for it.
    struct AwaitingDisk {
        Order order;
        Json extra;
        Json map;
        std::vector<WhenDurable> waiters;
        bool syncFailed = false;
    };
    struct Built {
        Order order;
        Json extra; // the "new_order" event's keys after the order map
        Json map;   // eventOrderMap(order), when made already
    };
    // A known client order id's order; throws 409 for one that is another order's id.
    std::optional<Order> replayOf(const std::optional<QString> &clientId) const;
    // Numbers and builds the order (the number is used even when the build throws).
    Built build(const Json &body, const std::optional<QString> &clientId);
    // Enters a stored order into the table and tells the workers.
    void publish(const Built &built);

    struct Entry {
        qint64 seq = 0;
        Order order;
        mutable std::string json; // eventOrderMap's text, made when first listed
    };

    QDateTime now() const;
    void checkBusinessDayRollover();
    qint64 highestNumberOfDay(const QString &businessDate);
    QString lastNumberKey() const;
    // The last number given out with its business day, by branch, so a
    // number the cloud replaced is not given out again after a restart. Kept
    // in a small file beside the database, rewritten on each number without
    // a sync of its own: the preferences file's synced rewrite held up every
    // placing, and a written file outlives the process (a crash of the
    // program loses nothing; the order itself is in the database).
    QString numberFilePath();
    void loadKeptNumbers();
    void writeKeptNumbers();
    void rememberLastNumber();
    void raiseSequenceFor(const Order &order);
    void put(const Order &order);
    bool remove(const QString &id);
    const Order *find(const QString &id) const;
    // Writes the order to the database; throws on failure.
    void persist(const Order &order);
    // `map`: the order's eventOrderMap when made already.
    void broadcast(const QString &event, const Order &order, Json extra, Json map = {});
    struct QueuedPayment {
        QString operationId;
        std::optional<QString> status; // the status the payment asked for
        bool theRest = false;          // asked with no amount
    };
    void queuePayment(const Order &order, const orders::OrderPayment &payment, const HubCaller &caller,
                      const QueuedPayment &asked);
    void prunePrinted();
    static bool hasOrderChanged(const Order &a, const Order &b);

    Deps deps_;
    QHash<QString, Entry> byId_;
    std::map<qint64, QString> insertion_; // insertion order → id
    qint64 nextSeq_ = 0;
    QHash<QString, QString> byClientId_; // client order id (and replaced ids) → order id
    // Each entry's own client order id → the ids of the entries that carry it,
    // so a cloud copy finds its stale twins without a pass over the whole day.
    QMultiHash<QString, QString> idsByClient_;
    QSet<QString> pendingLocal_;
    QSet<QString> pendingStatus_; // ids of the orders whose status is "pending"
    std::optional<QString> businessDate_;
    qint64 sequence_ = 99;
    // The number file's entries, "business date|number" by branch key.
    QHash<QString, QString> keptNumbers_;
    bool keptNumbersLoaded_ = false;
    std::optional<QString> numberFile_;
    // By client order id, else id: orders whose commit waits for the log's sync.
    QHash<QString, AwaitingDisk> awaitingDisk_;
    // Moved on by clearAccountData: a sync that ends later publishes nothing.
    quint64 accountEpoch_ = 0;
    QHash<QString, QDateTime> printedAt_;
    QSet<QString> inFlight_;
    // Steps the database runs later (after the log's sync) check it first.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace qiro::app::lan
