#pragma once

// The orders list (loading, data or error, the previous data kept while
// reloading) and the place-order action. Screens change orders only here.

#include "core/notifications/notification_payload.h"
#include "core/state/paged_list.h"
#include "features/orders/data/orders_repository.h"
#include "features/printers/domain/print_result.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace qiro::app {
class RealtimeService;
struct NotificationPayload;
} // namespace qiro::app

namespace qiro::app::printers {
class OrderPrinting;
}

namespace qiro::common {
class Clock;
}

namespace qiro::app::orders {

class OrderEventBurst;

// Events that change what an order list shows.
bool isOrderEvent(NotificationType type);

// The cloud's order pages for a query; without paging meta the page is the last.
using OrdersPages = PagedList<Order, OrdersQuery>;

class OrdersListNotifier : public QObject {
    Q_OBJECT
public:
    OrdersListNotifier(OrdersRepository &repository, RealtimeService *realtime, QObject *parent = nullptr);
    ~OrdersListNotifier() override;

    const std::vector<Order> &orders() const { return orders_; }
    bool isLoading() const { return pages_.isLoading(); }
    bool isOffline() const { return pages_.isOffline(); }
    const OptText &error() const { return error_; }
    const OrdersQuery &query() const { return pages_.query(); }
    // Number of completed loads, so waiters can tell a fresh answer.
    int loadCount() const { return loadCount_; }
    // The pages behind orders(): more pages, what the count counts.
    OrdersPages &pages() { return pages_; }

    // Loads page 1 of the new query now; an answer to the older one is dropped.
    void setQuery(OrdersQuery query);
    QCoro::Task<void> reload();
    // Starts a reload without waiting.
    void invalidate();
    // The same once the list has been read; an unread list loads at its first read.
    void invalidateIfRead();
    // An order event or a sync asks for the list again: with coalesceEvents,
    // a rush of them reads it once at the end of each `window` of the clock
    // (see OrderEventBurst); else as invalidateIfRead.
    void invalidateAfterEvent();
    void coalesceEvents(common::Clock &clock, std::chrono::milliseconds window);

    QCoro::Task<bool> updateStatus(QString orderId, QString status);
    QCoro::Task<bool> cancel(QString orderId, QString reason);
    // Where a status change asks whether this device prints the order (may be null).
    void setOrderPrinting(printers::OrderPrinting *printing) { printing_ = printing; }

    // The detail screens' changes: applied to the list at once, replaced by
    // the answer, and undone when the call fails (the AppError reaches the
    // caller, which shows it).
    QCoro::Task<Order> changeStatus(QString orderId, QString status, std::optional<int> prepMinutes);
    QCoro::Task<Order> markWaitingPayment(QString orderId, OptText reason);
    // `disposition` "auto", or "custom" with one {"order_item_id", "action"} per line.
    QCoro::Task<Order> cancelWith(QString orderId, QString reason, QString disposition, Json items);
    QCoro::Task<Order> recordPayment(QString orderId, Json payment);

    // Orders kept on this PC that the cloud refused, and stored creates that
    // cannot be read; both stay visible until the user acts.
    std::vector<PendingOrderCreate> refusedOrders() const { return repository_.refusedCreates(); }
    QStringList unreadableOrders() const { return repository_.unreadableCreates(); }
    void discardRefused(const QString &clientOrderId);
    // Sends a refused order again (optionally with a corrected request).
    QCoro::Task<bool> resendRefused(QString clientOrderId, std::optional<Json> correctedBody = std::nullopt);
    // The order with this id or client order id among the loaded ones.
    const Order *find(const QString &id) const;
    // One order in full (the detail): the cloud, else what this PC holds;
    // fails with the offline message when neither has it.
    QCoro::Task<ApiResponse<Order>> loadOrder(QString orderId) { return repository_.getOrder(std::move(orderId)); }

    // Changed on this PC and not yet sent: the list marks it as waiting.
    bool isWaiting(const QString &orderId) const { return waiting_.count(orderId) > 0; }
    int waitingCount() const { return int(waiting_.size()); }
    // Reads the queue again once the current event is handled (a drain of
    // the queue asks many times and is read once).
    void refreshWaiting();

    // A pending order that came to this station from elsewhere (a waiter
    // through the hub or the cloud, or the cloud's own) since it started: it
    // waits for a confirm here, which prints it. Orders placed here never are.
    bool awaitsConfirmHere(const Order &order) const;
    // An order placed on this device (its id and client order id). The
    // cloud's notice of it may have come before the answer naming it: no
    // arrival from elsewhere is kept for it.
    void notePlacedHere(const QString &orderId, const OptText &clientOrderId);
    // The sync gave an order placed here its cloud id.
    void aliasPlacedHere(const QString &localId, const QString &serverId);
    // Where the orders heard of are kept across a restart of the app, so a
    // waiter's order still waiting when the station starts again keeps its mark
    // (and one placed here, marked kPlacedMark, never gets it).
    struct ArrivalStore {
        std::function<QStringList()> load;
        std::function<void(const QStringList &)> save;
        std::function<QDateTime()> now;
        // Waits for the saves asked for to be kept (none to wait for: unset).
        std::function<void()> flush;
    };
    void keepArrivals(ArrivalStore store);
    // Arrivals kept in a small file of their own at `path`, written whole and
    // put in place of the old one without a sync, off the event thread: an
    // order event never waits for the disk. While the file is not there yet, an older version's
    // entries (`readOld`) are carried into it once, then `dropOld` runs.
    static ArrivalStore arrivalFile(const QString &path, std::function<QStringList()> readOld,
                                    std::function<void()> dropOld, std::function<QDateTime()> now);
    static constexpr qint64 kArrivalKeptSecs = 12 * 60 * 60;
    static constexpr std::size_t kArrivalsKept = 500;
    static inline const QString kPlacedMark = QStringLiteral("placed:");

signals:
    void changed();
    // One order changed through this notifier (the detail views follow it).
    void orderChanged(const QString &orderId);
    // The answer to a change made through this notifier, sent before
    // orderChanged: also for an order beyond the loaded pages, which the list
    // does not hold.
    void orderAnswered(const qiro::app::orders::Order &order);

private:
    void onRealtimeEvent(const NotificationPayload &payload);
    void onPagesChanged();
    // Changes the listed order with this id (or ids).
    void editOrder(const QString &orderId, const std::function<void(Order &)> &edit);
    using Call = std::function<QCoro::Task<ApiResponse<Order>>()>;
    // What printing makes of the answer (started, not awaited).
    using AfterChange = std::function<void(printers::OrderPrinting &, const ApiResponse<Order> &)>;
    // The callers keep the functions alive while this runs.
    QCoro::Task<Order> applyChange(QString orderId, const std::function<void(Order &)> &optimistic, const Call &call,
                                   const AfterChange &print = {});

    OrdersRepository &repository_;
    OrdersPages pages_;
    // The pages' orders, as the screens read them.
    std::vector<Order> orders_;
    bool reloadAgain_ = false;
    int loadCount_ = 0;
    OptText error_;
    std::set<QString> waiting_;
    // Ids and client order ids of new orders heard of, and of those placed here.
    std::map<QString, qint64> arrived_; // by key: when heard of, epoch seconds
    // By key: when placed here, epoch seconds. Kept beside the arrivals, so
    // an order placed here is still this station's after a restart.
    std::map<QString, qint64> placedHere_;
    ArrivalStore arrivalStore_;
    void saveArrivals();
    // Heard of in a rush: the file is rewritten once per window of the rush.
    void saveArrivalsSoon();
    bool waitingAsked_ = false;
    printers::OrderPrinting *printing_ = nullptr;
    std::unique_ptr<OrderEventBurst> burst_;
    std::unique_ptr<OrderEventBurst> saveBurst_;
};

// Places one order; keeps the last result for the screen.
// What an order settled at the counter came to: the cloud may price it
// below what the sheet showed (its automatic promotions).
struct CounterSettlement {
    double shownTotal = 0;            // the total the sheet showed
    std::optional<double> cloudTotal; // the cloud's total, once it priced the order
    double recorded = 0;              // the payment recorded, 0 for none
    OptText paymentError;             // why the payment was not recorded
    // Not priced by the cloud yet: the sync may still change the total.
    bool mayChangeAtSync() const { return !cloudTotal; }
    bool totalChanged() const { return cloudTotal && std::abs(*cloudTotal - shownTotal) >= 0.5; }
};

class PlaceOrderNotifier : public QObject {
    Q_OBJECT
public:
    PlaceOrderNotifier(OrdersRepository &repository, OrdersListNotifier &list, QObject *parent = nullptr);

    // The placed order, or nothing with error() set (the cloud's own
    // message when it refused the order). An order settled at placing is
    // filed unpaid, then paid against the total the cloud gave it (the one
    // shown when the cloud cannot be reached): never more than its total.
    QCoro::Task<std::optional<Order>> placeOrder(PlaceOrderRequest request);
    bool isPlacing() const { return placing_; }
    bool lastWasOffline() const { return lastOffline_; }
    const OptText &error() const { return error_; }
    // The last placing's settlement; none when it was not settled at placing.
    const std::optional<CounterSettlement> &lastSettlement() const { return settlement_; }

    // The sync gave an order its server id: one settled here before the
    // cloud priced it is read back, and a total other than the one taken is told.
    // An order whose print the cloud could make no job from (it had only its
    // local id) is printed once more, under the server id.
    void orderSynced(const QString &localId, const QString &serverId, int number = 0);
    // A worker's hub named the cloud's id of an order (by any of the ids it
    // was known by): the same check of a total taken before the cloud priced it.
    void cloudIdLearned(const QStringList &knownIds, const QString &serverId);

    // Called with each placed order and whether it was placed offline
    // (printing hooks in here); its task ends once the ticket is handed on,
    // with what the print came to (none when nothing printed it).
    std::function<QCoro::Task<std::optional<printers::PrintResult>>(const Order &, bool)> afterPlaced;
    // How long an order settled at placing waits for its ticket to be handed
    // on before its payment is recorded: the ticket goes first.
    std::chrono::milliseconds ticketFirstWait = std::chrono::seconds(2);
    // How long placing waits for this desktop's hub to hand a settled order
    // to the cloud before it is paid at the total shown.
    std::chrono::milliseconds cloudPriceWait = std::chrono::seconds(5);
    // Where a print owed under the server id waits for the sync to name its
    // order, so a restart in between loses none (unset: kept in memory only).
    struct OwedPrintStore {
        std::function<void(const Order &)> keep;
        std::function<std::optional<Order>(const QString &localId)> take;
    };
    OwedPrintStore owedPrints;

signals:
    void changed();
    // An order paid here at `shownTotal` before the cloud priced it came
    // back from the sync with another total.
    void cloudTotalDiffers(const qiro::app::orders::Order &order, double shownTotal);

private:
    QCoro::Task<void> settle(ApiResponse<Order> answer, double shownTotal, OptText method);
    QCoro::Task<void> checkSyncedTotal(QString localId, QString serverId, double shownTotal);
    QCoro::Task<std::optional<printers::PrintResult>>
    notingPrintOwed(QCoro::Task<std::optional<printers::PrintResult>> printing, Order printed);
    void printUnderCloudId(Order printed, const QString &serverId, int number);

    OrdersRepository &repository_;
    OrdersListNotifier &list_;
    bool placing_ = false;
    bool lastOffline_ = false;
    OptText error_;
    std::optional<Order> settledOrder_;
    std::optional<CounterSettlement> settlement_;
    // Orders paid here at the shown total before the cloud priced them: by
    // the id they were placed with, the total taken.
    QHash<QString, double> awaitingCloudPrice_;
    // Placed orders' prints still out, by local id, with the server id (and
    // number) when the sync named it meanwhile.
    QHash<QString, std::optional<std::pair<QString, int>>> printsOut_;
    // Prints owed under the server id, by local id: the order as printed.
    QHash<QString, Order> printOwed_;
};

} // namespace qiro::app::orders
