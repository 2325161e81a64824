/*
 * Keeps the paged orders list in step with the repository, realtime events and changes made at
 * this station, and places new orders with their ticket and payment. State changes of the pages
 * run through onPagesChanged(), which refills the flat list and forgets arrivals that are no
 * longer pending. A change made through applyChange() shows at once, then takes the answer's order
 * or is put back. Placing runs create, ticket and payment in that order; orderSynced() and
 * cloudIdLearned() later finish what waited for a new id. The coroutines check a QPointer after a
 * wait, as their object may be gone by then.
 */
#include "orders_providers.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/async/within.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/logging/order_logger.h"
#include "core/notifications/notification_payload.h"
#include "core/realtime/realtime_service.h"
#include "features/orders/data/order_event_burst.h"
#include "features/printers/domain/order_printing.h"
#include "features/printers/runtime/print_under_cloud_id.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace qiro::app::orders {

// The types that make the list load again. newOrder can also mark an arrival in onRealtimeEvent();
// the other three only lead to a reload there.
bool isOrderEvent(NotificationType type) {
    return type == NotificationType::newOrder || type == NotificationType::orderCancelled ||
           type == NotificationType::orderStatusChanged || type == NotificationType::orderPaymentRecorded;
}

namespace {

// The repository is held by pointer and must outlive the pages. The query comes by value, so
// setting its page leaves the caller's query alone.
OrdersPages::Fetch ordersPageFetch(OrdersRepository &repository) {
    OrdersRepository *repo = &repository;
    return [repo](OrdersQuery query, int page) -> QCoro::Task<PageAnswer<Order>> {
        query.page = page;
        const ApiResponse<std::vector<Order>> answer = co_await repo->getOrders(query);
        co_return PageAnswer<Order>::from(answer);
    };
}

// Puts the latest arrivals in their file off the event thread: a rename in
// place of the old file waits for the file system's journal, a wait a busy
// disk makes long. One write at a time; entries asked for meanwhile replace
// each other and the last ones are written next.
class ArrivalWriter : public std::enable_shared_from_this<ArrivalWriter> {
public:
    explicit ArrivalWriter(std::function<bool(const QStringList &)> write) : write_(std::move(write)) {}

    // Puts the entries in the one slot and starts a drain only when none runs: three saves during
    // one slow write lead to one more write, of the third list. The pool task holds the writer
    // through shared_from_this(), so the writer has to be owned by a shared_ptr.
    void save(QStringList entries) {
        std::lock_guard lock(mutex_);
        next_ = std::move(entries);
        if (running_) return;
        running_ = true;
        QThreadPool::globalInstance()->start([self = shared_from_this()] { self->drain(); });
    }

    // Returns once what was asked for is in the file.
    void flush() {
        // running_ falls only when the slot is empty, so this wait also covers entries saved while
        // a write was under way. It blocks the calling thread and returns at once when nothing
        // runs.
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return !running_; });
    }

private:
    void drain() {
        for (;;) {
            QStringList entries;
            {
                // Finding the slot empty and lowering running_ happen under one lock. Were they
                // apart, a save() between them would see a drain still running, start none, and
                // its entries would stay unwritten.
                std::lock_guard lock(mutex_);
                if (!next_) {
                    running_ = false;
                    idle_.notify_all();
                    return;
                }
                entries = std::move(*next_);
                next_.reset();
            }
            // Outside the lock, so a save() on the event thread never waits for the disk.
            write_(entries);
        }
    }

    std::function<bool(const QStringList &)> write_;
    std::mutex mutex_;
    std::condition_variable idle_;
    // No value means nothing to write; an empty list is a real request and leaves an empty file.
    std::optional<QStringList> next_;
    // True from the save() that starts a drain until that drain finds the slot empty; guarded by
    // mutex_ like next_.
    bool running_ = false;
};

// The placed order's print, as a value `within` can wait for; its failure
// is the print's to tell, not the placing's.
QCoro::Task<bool> ticketHandedOn(QCoro::Task<void> printing) {
    try {
        co_await printing;
    } catch (const std::exception &e) {
        qWarning() << "print of the placed order failed:" << e.what();
    }
    // True after a failed print as well: the value says that the wait is over, not that a ticket
    // came out.
    co_return true;
}

// The print, with the line that says how it went once it has a result.
QCoro::Task<void> loggedPrint(QCoro::Task<std::optional<printers::PrintResult>> printing, QString orderId) {
    const std::optional<printers::PrintResult> result = co_await printing;
    // No result, no log line. An exception is not caught here and reaches whoever waits for this
    // task.
    if (!result) co_return;
    order_loggers::placeOrderNotifier.step(
        QStringLiteral("print on placeOrder: mode=") + printers::printDeliveryModeName(result->deliveryMode) +
            QStringLiteral(", success=") + (result->success ? QStringLiteral("true") : QStringLiteral("false")),
        orderId,
        {{QStringLiteral("error"), result->error ? QVariant(*result->error) : QVariant()},
         {QStringLiteral("message"), result->message ? QVariant(*result->message) : QVariant()}});
}

} // namespace

OrdersListNotifier::OrdersListNotifier(OrdersRepository &repository, RealtimeService *realtime, QObject *parent)
    : QObject(parent), repository_(repository), pages_(ordersPageFetch(repository), PageWithoutMeta::NoMore) {
    connect(&pages_, &StateBase::changed, this, [this] { onPagesChanged(); });
    connect(&pages_, &AsyncStateBase::loadSettled, this, [this] {
        ++loadCount_;
        // One load at a time; a request during it loads once more after it.
        if (reloadAgain_) {
            // Lowered before the call, because invalidate() raises it again if another load is
            // already running.
            reloadAgain_ = false;
            invalidate();
        }
    });
    // Without a realtime service the list works the same but hears of no events.
    if (realtime)
        connect(realtime, &RealtimeService::eventReceived, this,
                [this](const NotificationPayload &p) { onRealtimeEvent(p); });
}

OrdersListNotifier::~OrdersListNotifier() {
    // A save still waiting in the burst would be lost with it, so it is made now; the flush after
    // it then blocks until the writer has finished.
    if (saveBurst_ && saveBurst_->waiting()) saveArrivals();
    if (arrivalStore_.flush) arrivalStore_.flush();
}

// An arrival is an order event from elsewhere. It is kept under both its order id and its client
// id, since the list may later show the order by either, and it is skipped when one of them is
// known as placed here.
void OrdersListNotifier::onRealtimeEvent(const NotificationPayload &payload) {
    if (payload.type == NotificationType::newOrder && !payload.isLocalInitiator) {
        QStringList keys;
        for (const OptText &key : {payload.orderId, payload.clientOrderId})
            if (key && !key->isEmpty()) keys << *key;
        const bool mine =
            std::any_of(keys.begin(), keys.end(), [this](const QString &k) { return placedHere_.count(k); });
        if (!mine && !keys.isEmpty()) {
            const qint64 now = arrivalStore_.now ? arrivalStore_.now().toSecsSinceEpoch() : 0;
            // emplace leaves a known key alone, so a repeated event does not renew the time from
            // which the arrival's age is counted.
            for (const QString &k : keys)
                arrived_.emplace(k, now);
            saveArrivalsSoon();
        }
    }
    // Outside the arrival check: an order placed here, or an event without ids, still reloads the
    // list.
    if (isOrderEvent(payload.type)) invalidateAfterEvent();
}

// Gives reloading and saving a burst each, so one does not hold back the other. Until this is
// called, both happen directly on each event.
void OrdersListNotifier::coalesceEvents(common::Clock &clock, std::chrono::milliseconds window) {
    burst_ = std::make_unique<OrderEventBurst>(clock, window, [this] { invalidateIfRead(); });
    saveBurst_ = std::make_unique<OrderEventBurst>(clock, window, [this] { saveArrivals(); });
}

void OrdersListNotifier::saveArrivalsSoon() {
    if (saveBurst_)
        saveBurst_->ask();
    else
        saveArrivals();
}

void OrdersListNotifier::invalidateAfterEvent() {
    if (burst_)
        burst_->ask();
    else
        invalidateIfRead();
}

// True for a pending order that came in by an event and was not placed here. Either id is enough:
// an arrival kept as "c1" is found when the list shows id "s9" with client id "c1", and one match
// in placedHere_ rules the order out.
bool OrdersListNotifier::awaitsConfirmHere(const Order &order) const {
    if (order.status != u"pending") return false;
    const auto known = [&order](const auto &keys) {
        return keys.count(order.id) ||
               (order.clientOrderId && !order.clientOrderId->isEmpty() && keys.count(*order.clientOrderId));
    };
    return known(arrived_) && !known(placedHere_);
}

void OrdersListNotifier::keepArrivals(ArrivalStore store) {
    // The old store's last write has to be over before the new store loads, as both may use the
    // same file.
    if (arrivalStore_.flush) arrivalStore_.flush();
    arrivalStore_ = std::move(store);
    if (!arrivalStore_.load) return;
    const qint64 now = arrivalStore_.now ? arrivalStore_.now().toSecsSinceEpoch() : 0;
    for (const QString &entry : arrivalStore_.load()) {
        // An entry is the time in seconds, a bar and the key: "1000|c1" gives time 1000 and key
        // "c1". Only the first bar splits, so a key may contain bars itself. Entries with no bar,
        // nothing before it or no number there are skipped.
        const qsizetype bar = entry.indexOf(u'|');
        if (bar <= 0) continue;
        bool ok = false;
        const qint64 at = entry.left(bar).toLongLong(&ok);
        // An entry exactly kArrivalKeptSecs old still counts. With no clock in the store, now is 0
        // and entries with ordinary times are not dropped for age.
        if (!ok || now - at > kArrivalKeptSecs) continue;
        const QString key = entry.mid(bar + 1);
        // The mark tells the two maps apart in the one file; it is cut off before the key goes
        // into placedHere_.
        if (key.startsWith(kPlacedMark))
            placedHere_.emplace(key.mid(kPlacedMark.size()), at);
        else
            arrived_.emplace(key, at);
    }
}

OrdersListNotifier::ArrivalStore OrdersListNotifier::arrivalFile(const QString &path,
                                                                 std::function<QStringList()> readOld,
                                                                 std::function<void()> dropOld,
                                                                 std::function<QDateTime()> now) {
    // Writes the whole text beside the file and then renames it over the old one, so a reader
    // finds either the old list or the new one, and a failed write leaves the old file as it was.
    const auto write = [path](const QStringList &entries) {
        const QByteArray text = entries.join(u'\n').toUtf8();
        const QString fresh = path + QStringLiteral(".new");
        QFile file(fresh);
        // A short write counts as failed: the byte count must match the whole text.
        const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
        file.close();
        // The C rename replaces an existing target on POSIX systems, whereas QFile::rename refuses
        // to. The file is closed first, so that its buffered bytes are out before it takes the
        // real name.
        if (!written || ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) != 0)
            qWarning().noquote() << "arrivals awaiting confirm not kept:"
                                 << (written ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString());
        return written && QFile::exists(path);
    };
    ArrivalStore store;
    store.load = [path, readOld = std::move(readOld), dropOld = std::move(dropOld), write]() -> QStringList {
        QFile file(path);
        // A file that opens is the answer even when it is empty; the old place is asked only when
        // it does not open.
        if (file.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(file.readAll());
            return text.isEmpty() ? QStringList() : text.split(u'\n', Qt::SkipEmptyParts);
        }
        const QStringList old = readOld ? readOld() : QStringList();
        // The old entries are dropped only after write() reports success; a move that left no file
        // at the path keeps them for the next load.
        if (!old.isEmpty() && write(old) && dropOld) dropOld();
        return old;
    };
    // Shared by the save and flush functions, so copies of the store use the same writer and its
    // one-write-at-a-time rule holds for all of them.
    auto writer = std::make_shared<ArrivalWriter>(write);
    store.save = [writer](const QStringList &entries) { writer->save(entries); };
    store.flush = [writer] { writer->flush(); };
    store.now = std::move(now);
    return store;
}

void OrdersListNotifier::saveArrivals() {
    // The oldest go first when there are too many.
    for (std::map<QString, qint64> *kept : {&arrived_, &placedHere_})
        while (kept->size() > kArrivalsKept)
            kept->erase(std::min_element(kept->begin(), kept->end(),
                                         [](const auto &a, const auto &b) { return a.second < b.second; }));
    // The trimming above works on the maps in memory and so applies without a store too; only the
    // writing needs one.
    if (!arrivalStore_.save) return;
    QStringList entries;
    for (const auto &[key, at] : arrived_)
        entries << QString::number(at) + u'|' + key;
    // The mark goes between the bar and the key, where keepArrivals() looks for it.
    for (const auto &[key, at] : placedHere_)
        entries << QString::number(at) + u'|' + kPlacedMark + key;
    arrivalStore_.save(entries);
}

// Moves an order's ids from the arrivals to those placed here, so that awaitsConfirmHere() turns
// false for it. An absent or empty client id is skipped, and the file is written only if one of
// the maps changed.
void OrdersListNotifier::notePlacedHere(const QString &orderId, const OptText &clientOrderId) {
    const qint64 now = arrivalStore_.now ? arrivalStore_.now().toSecsSinceEpoch() : 0;
    bool changed = false;
    for (const OptText &key : {OptText(orderId), clientOrderId}) {
        if (!key || key->isEmpty()) continue;
        // The emplace and the erase stand left of the ||. On the right they would be skipped once
        // changed is true, and the second id would never be recorded.
        changed = placedHere_.emplace(*key, now).second || changed;
        changed = arrived_.erase(*key) > 0 || changed;
    }
    if (changed) saveArrivals();
}

// Adds the server's id beside the local one, which stays known, so the order is recognised under
// both. Ids not placed here are ignored.
void OrdersListNotifier::aliasPlacedHere(const QString &localId, const QString &serverId) {
    if (localId.isEmpty() || serverId.isEmpty() || !placedHere_.count(localId)) return;
    notePlacedHere(serverId, std::nullopt);
}

void OrdersListNotifier::onPagesChanged() {
    const auto &state = pages_.state();
    // A state without a value empties the list. The refill ends the life of pointers that find()
    // handed out earlier.
    if (const auto *value = state.valueOrNull())
        orders_.assign(value->items.begin(), value->items.end());
    else
        orders_.clear();
    // Confirmed or cancelled somewhere: no longer an order waiting for this station.
    bool settled = false;
    for (const Order &o : orders_) {
        if (o.status == u"pending") continue;
        // The erase comes first in the || here too, so that both ids are removed even when an
        // earlier order has already set settled.
        settled = arrived_.erase(o.id) > 0 || settled;
        if (o.clientOrderId) settled = arrived_.erase(*o.clientOrderId) > 0 || settled;
    }
    if (settled) saveArrivals();
    // While a load runs the last error stays visible; the settled state then replaces or clears
    // it.
    if (!state.isLoading()) error_ = state.hasError() ? OptText(userMessage(state.error())) : std::nullopt;
    emit changed();
}

void OrdersListNotifier::setQuery(OrdersQuery query) {
    query.page = 1;
    // A repeat still owed was meant for the old query, and the new query brings a load of its own.
    reloadAgain_ = false;
    pages_.setQuery(std::move(query));
}

void OrdersListNotifier::invalidateIfRead() {
    // A list nobody has read yet loads when it is first read, not on every order event.
    if (pages_.wasStarted()) invalidate();
}

// During a load this only leaves a note, which the loadSettled handler turns into one more load:
// ten calls during one load make one reload, not ten.
void OrdersListNotifier::invalidate() {
    if (pages_.isLoading()) {
        reloadAgain_ = true;
        return;
    }
    pages_.refresh();
}

QCoro::Task<void> OrdersListNotifier::reload() {
    // The caller gets control back at once in this case; it does not wait for the running load or
    // for the repeat.
    if (pages_.isLoading()) {
        reloadAgain_ = true;
        co_return;
    }
    co_await pages_.refresh();
}

void OrdersListNotifier::editOrder(const QString &orderId, const std::function<void(Order &)> &edit) {
    // Turns an in-place edit into the replacement that the pages ask for: copy the order, change
    // the copy, hand it back.
    pages_.updateOptimistic(orderId, [&edit](const Order &o) {
        Order edited = o;
        edit(edited);
        return edited;
    });
}

// Goes the way of applyChange(), but tells of failure by false and error_ instead of an exception.
QCoro::Task<bool> OrdersListNotifier::updateStatus(QString orderId, QString status) {
    QPointer<OrdersListNotifier> self(this);
    // Saved before the edit; taken after it, the state to go back to would already hold the new
    // status.
    const auto before = pages_.saveState();
    editOrder(orderId, [&status](Order &o) { o.status = status; });
    try {
        ApiResponse<Order> answer = co_await repository_.updateOrderStatus(orderId, status);
        // The change was accepted even though the list is gone, so the answer is still true.
        if (!self) co_return true;
        editOrder(orderId, [&answer](Order &o) { o = answer.data; });
        // Printing runs on its own; the status change never waits for it.
        if (printing_)
            common::spawn(printing_->handleOrderStatusChanged(answer.data, answer.isOffline, status),
                          QStringLiteral("print on status change"));
        co_return true;
    } catch (const std::exception &e) {
        if (!self) co_return false;
        pages_.revertState(before);
        // Set after the revert: if reverting makes the pages announce a change, onPagesChanged()
        // writes error_ itself and would wipe the message.
        error_ = userMessage(e);
        emit changed();
        co_return false;
    }
}

// Shows nothing ahead of the answer, so a failure has nothing to put back and only sets the error.
QCoro::Task<bool> OrdersListNotifier::cancel(QString orderId, QString reason) {
    QPointer<OrdersListNotifier> self(this);
    try {
        ApiResponse<Order> answer = co_await repository_.cancelOrder(orderId, reason);
        if (!self) co_return true;
        editOrder(orderId, [&answer](Order &o) { o = answer.data; });
        co_return true;
    } catch (const std::exception &e) {
        if (!self) co_return false;
        error_ = userMessage(e);
        emit changed();
        co_return false;
    }
}

// Calls made before the event loop comes round share one queued look at the repository, and
// changed() goes out only if the set of ids differs.
void OrdersListNotifier::refreshWaiting() {
    if (waitingAsked_) return;
    waitingAsked_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Lowered before the read, so a request made from here on queues a new look.
            waitingAsked_ = false;
            std::set<QString> now = repository_.waitingOrderIds();
            if (now == waiting_) return;
            waiting_ = std::move(now);
            emit changed();
        },
        Qt::QueuedConnection);
}

// Finds an order by its id or client id; null when neither matches. The pointer leads into orders_
// and is good only until the next refill, so it must not be kept across a co_await.
const Order *OrdersListNotifier::find(const QString &id) const {
    for (const Order &o : orders_)
        if (o.id == id || (o.clientOrderId && !o.clientOrderId->isEmpty() && *o.clientOrderId == id)) return &o;
    return nullptr;
}

// The functions come by reference and are used after the wait. That holds because the callers keep
// them as locals of their own coroutine and await this one; starting it without awaiting would
// leave the references dangling.
QCoro::Task<Order> OrdersListNotifier::applyChange(QString orderId, const std::function<void(Order &)> &optimistic,
                                                   const Call &call, const AfterChange &print) {
    QPointer<OrdersListNotifier> self(this);
    const auto before = pages_.saveState();
    editOrder(orderId, optimistic);
    try {
        ApiResponse<Order> answer = co_await call();
        if (!self) co_return answer.data;
        editOrder(orderId, [&answer](Order &o) { o = answer.data; });
        // Printing runs on its own; the change never waits for it.
        if (print && printing_) print(*printing_, answer);
        emit orderAnswered(answer.data);
        // Carries the id the caller asked about, while orderAnswered carries the order as
        // answered, whose id may differ.
        emit orderChanged(orderId);
        co_return answer.data;
    } catch (...) {
        // Puts the list back and passes the failure on to the caller; error_ is left alone here.
        if (self) pages_.revertState(before);
        throw;
    }
}

// The call captures the repository's pointer and copies of the values, not this notifier.
QCoro::Task<Order> OrdersListNotifier::changeStatus(QString orderId, QString status, std::optional<int> prepMinutes) {
    OrdersRepository *repo = &repository_;
    const std::function<void(Order &)> optimistic = [status, prepMinutes](Order &o) {
        o.status = status;
        // Without minutes, the order keeps the value it had.
        if (prepMinutes) o.vendorAdjustedPrepMinutes = *prepMinutes;
    };
    const Call call = [repo, orderId, status, prepMinutes]() {
        return repo->updateOrderStatus(orderId, status, prepMinutes);
    };
    const AfterChange print = [status](printers::OrderPrinting &printing, const ApiResponse<Order> &answer) {
        common::spawn(printing.handleOrderStatusChanged(answer.data, answer.isOffline, status),
                      QStringLiteral("print on status change"));
    };
    co_return co_await applyChange(orderId, optimistic, call, print);
}

QCoro::Task<Order> OrdersListNotifier::markWaitingPayment(QString orderId, OptText reason) {
    OrdersRepository *repo = &repository_;
    const std::function<void(Order &)> optimistic = [](Order &o) { o.status = QStringLiteral("waiting_payment"); };
    const Call call = [repo, orderId, reason]() { return repo->markWaitingPayment(orderId, reason); };
    // Passes no print step, so this change starts no print from here.
    co_return co_await applyChange(orderId, optimistic, call);
}

QCoro::Task<Order> OrdersListNotifier::cancelWith(QString orderId, QString reason, QString disposition, Json items) {
    OrdersRepository *repo = &repository_;
    // Only the status and the reason show early; disposition and items just travel with the call.
    const std::function<void(Order &)> optimistic = [reason](Order &o) {
        o.status = QStringLiteral("cancelled");
        o.cancellationReason = reason;
    };
    const Call call = [repo, orderId, reason, disposition, items]() {
        return repo->cancelOrderWith(orderId, reason, disposition, items);
    };
    co_return co_await applyChange(orderId, optimistic, call);
}

QCoro::Task<Order> OrdersListNotifier::recordPayment(QString orderId, Json payment) {
    OrdersRepository *repo = &repository_;
    // Nothing shows ahead of the answer: what the payment does to the order is known only from the
    // order that comes back.
    const std::function<void(Order &)> optimistic = [](Order &) {};
    const Call call = [repo, orderId, payment]() { return repo->recordPayment(orderId, payment); };
    // A payment that settles a pending order prints by the rules that print
    // on payment; one that confirms it prints as the confirmation does.
    const AfterChange print = [](printers::OrderPrinting &printing, const ApiResponse<Order> &answer) {
        const Order &paid = answer.data;
        // A pending order that is now paid prints as paid while pending. One that came back
        // confirmed, or pending but not yet paid in full, goes by its status instead.
        if (paid.status == QLatin1String("pending") && paid.isPaid)
            common::spawn([p = &printing, paid]() -> QCoro::Task<void> { co_await p->handleOrderPaidPending(paid); },
                          QStringLiteral("print on payment"));
        else
            common::spawn(printing.handleOrderStatusChanged(paid, answer.isOffline, paid.status),
                          QStringLiteral("print on payment"));
    };
    co_return co_await applyChange(orderId, optimistic, call, print);
}

void OrdersListNotifier::discardRefused(const QString &clientOrderId) {
    // The repository forgets the create before the reload, which asks that same repository for the
    // list.
    repository_.discardPendingCreate(clientOrderId);
    pages_.removeOptimistic(
        [&clientOrderId](const Order &o) { return o.id == clientOrderId || o.clientOrderId == clientOrderId; });
    invalidate();
}

QCoro::Task<bool> OrdersListNotifier::resendRefused(QString clientOrderId, std::optional<Json> correctedBody) {
    QPointer<OrdersListNotifier> self(this);
    const bool accepted = co_await repository_.resendRefusedCreate(clientOrderId, std::move(correctedBody));
    // Reloads whether or not the order was accepted; an exception from the resend skips this and
    // goes to the caller.
    if (self) invalidate();
    co_return accepted;
}

PlaceOrderNotifier::PlaceOrderNotifier(OrdersRepository &repository, OrdersListNotifier &list, QObject *parent)
    : QObject(parent), repository_(repository), list_(list) {}

QCoro::Task<std::optional<Order>> PlaceOrderNotifier::placeOrder(PlaceOrderRequest request) {
    QPointer<PlaceOrderNotifier> self(this);
    placing_ = true;
    error_.reset();
    settlement_.reset();
    emit changed();
    // Settled at placing: the cloud may take its promotions off the total, so
    // the payment waits for the total the cloud gives the order.
    const bool settleHere = request.status == u"confirmed" && request.paymentStatus == u"paid";
    // Read now because the request is moved into createOrder() below.
    const double shownTotal = request.total;
    const OptText method = request.paymentMethod;
    if (settleHere) {
        // The order goes out unpaid and settle() records the money afterwards. Shown at 50000 and
        // priced by the cloud at 45000, it is charged 45000.
        request.paymentStatus = QStringLiteral("unpaid");
        request.paymentAmount.reset();
    }
    const OrderLogger &log = order_loggers::placeOrderNotifier;
    QElapsedTimer stopwatch;
    stopwatch.start();
    log.step(QStringLiteral("placeOrder: started"), std::nullopt,
             {{QStringLiteral("items"), qsizetype(request.items.size())},
              {QStringLiteral("total"), request.total},
              {QStringLiteral("fulfillment"), request.fulfillmentType},
              {QStringLiteral("clientOrderId"), request.clientOrderId && !request.clientOrderId->isEmpty()
                                                    ? *request.clientOrderId
                                                    : QStringLiteral("(auto)")}});
    std::optional<Order> placed;
    std::optional<ApiResponse<Order>> answer;
    try {
        answer = co_await repository_.createOrder(std::move(request));
        if (!self) co_return answer->data;
        placed = answer->data;
        lastOffline_ = answer->isOffline;
        log.step(QStringLiteral("placeOrder: complete"), placed->id,
                 {{QStringLiteral("isOffline"), answer->isOffline},
                  {QStringLiteral("elapsedMs"), stopwatch.elapsed()},
                  {QStringLiteral("status"), placed->status},
                  {QStringLiteral("orderNumber"),
                   placed->orderNumber ? QString::number(*placed->orderNumber) : QStringLiteral("–")}});
    } catch (const std::exception &e) {
        if (!self) co_return std::nullopt;
        log.error(QStringLiteral("placeOrder: failed after %1ms").arg(stopwatch.elapsed()), QString::fromUtf8(e.what()),
                  QString());
        // A failed create leaves placed empty, so the ticket, the payment and the reload are
        // skipped, but placing_ still falls and changed() is still sent.
        error_ = userMessage(e);
    }
    if (placed && afterPlaced) {
        // Printing runs on by itself; the page does not wait for it. The
        // ticket of a settled order says it is paid, as the cashier settled it.
        Order printed = *placed;
        if (settleHere) {
            // Only the printed copy is marked paid. The answer handed to settle() keeps its own
            // paid amount, from which the sum still owed is worked out.
            OrderChanges paid;
            paid.isPaid = true;
            paid.paymentStatus = QStringLiteral("paid");
            paid.paidAmount = placed->total;
            printed = placed->copyWith(paid);
        }
        // Entered before the print starts, as QCoro tasks begin running at once. A sync that comes
        // during the print finds the id here and leaves the new one for notingPrintOwed().
        printsOut_.insert(printed.id, std::nullopt);
        QCoro::Task<void> printing =
            loggedPrint(notingPrintOwed(afterPlaced(printed, lastOffline_), printed), placed->id);
        if (settleHere) {
            // The ticket first: the payment's writes and the screens that
            // follow it would otherwise run between the order and its ticket
            // (with no cloud to price it, at once). Not longer than a moment:
            // a printer that does not answer leaves the ticket to run on.
            co_await common::within(ticketHandedOn(std::move(printing)), ticketFirstWait, common::systemClock());
            if (!self) co_return placed;
        } else {
            common::spawn(std::move(printing), QStringLiteral("print placed order"));
        }
    }
    if (placed && settleHere) {
        co_await settle(*answer, shownTotal, method);
        if (!self) co_return placed;
        // Takes over the priced or paid order, so the caller does not get the one from before the
        // settlement.
        if (settledOrder_) placed = *settledOrder_;
    }
    placing_ = false;
    emit changed();
    if (placed) list_.invalidate();
    co_return placed;
}

QCoro::Task<void> PlaceOrderNotifier::settle(ApiResponse<Order> answer, double shownTotal, OptText method) {
    QPointer<PlaceOrderNotifier> self(this);
    settledOrder_.reset();
    CounterSettlement s;
    s.shownTotal = shownTotal;
    const std::optional<Order> priced = co_await repository_.cloudPricedOrder(answer, cloudPriceWait);
    if (!self) co_return;
    // Refers to a local or a parameter, both kept in the coroutine's frame, so it stays good
    // across the payment's wait.
    const Order &base = priced ? *priced : answer.data;
    Json pay = Json::object();
    pay["payment_method"] = method.value_or(QStringLiteral("cash")).toStdString();
    pay["advance_to_status"] = "confirmed";
    // What is still owed: a total of 45000 with 5000 paid gives 40000. Zero or less records no
    // payment.
    double amount = base.total - base.paidAmount;
    if (priced) {
        s.cloudTotal = priced->total;
        pay["amount"] = std::max(0.0, amount);
    }
    // Unpriced, no amount: what is owed here, the total shown. The queue
    // then lets the cloud take what its own total leaves owing.
    if (amount > 0) {
        try {
            const ApiResponse<Order> paid = co_await repository_.recordPayment(base.id, pay);
            if (!self) co_return;
            settledOrder_ = paid.data;
            s.recorded = amount;
            if (!priced) {
                // The name under which the total waits for the cloud's. Placed as "c1" and
                // answered as "c1", a payment that returns id "57" is checked at once; one that
                // returns "c1" waits in awaitingCloudPrice_ for cloudIdLearned().
                const QString placedAs = answer.data.clientOrderId.value_or(answer.data.id);
                // A worker's hub may have renamed it while the payment went:
                // the rename was heard before the total taken was kept.
                if (!paid.data.id.isEmpty() && paid.data.id != placedAs && paid.data.id != answer.data.id)
                    common::spawn(checkSyncedTotal(placedAs, paid.data.id, amount),
                                  QStringLiteral("synced order's total"));
                else
                    awaitingCloudPrice_.insert(placedAs, amount);
            }
        } catch (const std::exception &e) {
            if (!self) co_return;
            // A failed payment does not undo the order: it stays placed, and the settlement
            // carries the message.
            s.paymentError = userMessage(e);
            qWarning() << "payment of the placed order" << base.id << "not recorded:" << e.what();
        }
    }
    // Nothing owed or the payment failed: the order as last priced stands as the result.
    if (!settledOrder_) settledOrder_ = base;
    settlement_ = s;
}

// Brings together the print's result and the order's new id, which may come in either order. If
// the id came during the print, an owed ticket is printed now; if not, it is kept until
// orderSynced() names the id.
QCoro::Task<std::optional<printers::PrintResult>>
PlaceOrderNotifier::notingPrintOwed(QCoro::Task<std::optional<printers::PrintResult>> printing, Order printed) {
    QPointer<PlaceOrderNotifier> self(this);
    std::optional<printers::PrintResult> result = co_await printing;
    if (!self) co_return result;
    const std::optional<std::pair<QString, int>> renamed = printsOut_.take(printed.id);
    if (result && printers::owesPrintUnderCloudId(printed, *result)) {
        if (renamed) {
            printUnderCloudId(std::move(printed), renamed->first, renamed->second);
        } else {
            // Kept in the store as well as in memory, so that a restart does not lose the owed
            // ticket.
            if (owedPrints.keep) owedPrints.keep(printed);
            printOwed_.insert(printed.id, std::move(printed));
        }
    }
    co_return result;
}

void PlaceOrderNotifier::printUnderCloudId(Order printed, const QString &serverId, int number) {
    if (!afterPlaced) return;
    Order renamed = std::move(printed);
    renamed.id = serverId;
    // A number of zero or less means none was given, and the order keeps its own.
    if (number > 0) renamed.orderNumber = number;
    // Does not pass through notingPrintOwed(), so this print is never noted as owed again.
    common::spawn(loggedPrint(afterPlaced(printers::asPrintUnderCloudId(std::move(renamed)), false), serverId),
                  QStringLiteral("print placed order under the cloud's id"));
}

void PlaceOrderNotifier::orderSynced(const QString &localId, const QString &serverId, int number) {
    // The print is still running: only leave the new id, for notingPrintOwed() to pick up when it
    // ends. Printing from here as well could bring out two tickets.
    if (const auto out = printsOut_.find(localId); out != printsOut_.end())
        *out = std::make_pair(serverId, number);
    else if (printOwed_.contains(localId)) {
        // Removed from the store too, or a later sync after a restart would find it and print it
        // again.
        if (owedPrints.take) owedPrints.take(localId);
        printUnderCloudId(printOwed_.take(localId), serverId, number);
    } else if (owedPrints.take) {
        // Owed before a restart.
        if (std::optional<Order> owed = owedPrints.take(localId)) printUnderCloudId(std::move(*owed), serverId, number);
    }
    cloudIdLearned({localId}, serverId);
}

void PlaceOrderNotifier::cloudIdLearned(const QStringList &knownIds, const QString &serverId) {
    if (serverId.isEmpty()) return;
    for (const QString &id : knownIds) {
        const auto it = awaitingCloudPrice_.constFind(id);
        if (it == awaitingCloudPrice_.constEnd()) continue;
        const double taken = *it;
        // Erased before the check starts, because checkSyncedTotal() may put the entry back when
        // there is no cloud copy yet.
        awaitingCloudPrice_.erase(it);
        common::spawn(checkSyncedTotal(id, serverId, taken), QStringLiteral("synced order's total"));
        return;
    }
}

QCoro::Task<void> PlaceOrderNotifier::checkSyncedTotal(QString localId, QString serverId, double shownTotal) {
    QPointer<PlaceOrderNotifier> self(this);
    const std::optional<Order> cloud = co_await repository_.cloudCopyOf(serverId);
    if (!self) co_return;
    if (!cloud) {
        // A worker's sync names the hub's id first; the hub names the cloud's later.
        awaitingCloudPrice_.insert(localId, shownTotal);
        // Kept under both names, since the next word of the cloud's id may refer to the order by
        // either one.
        if (serverId != localId) awaitingCloudPrice_.insert(serverId, shownTotal);
        co_return;
    }
    // Smaller differences pass as rounding: 45000 against 45000.4 is silent, while 45000 against
    // 44999.5 is announced.
    if (std::abs(cloud->total - shownTotal) >= 0.5) emit cloudTotalDiffers(*cloud, shownTotal);
}

} // namespace qiro::app::orders
