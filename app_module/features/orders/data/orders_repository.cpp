#include "orders_repository.h"

#include "common/async/abandoned.h"
#include "common/json/lenient.h"
#include "core/database/app_database.h"
#include "core/errors/app_error.h"
#include "core/logging/order_logger.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_engine.h"
#include "features/orders/data/order_payload_builder.h"

#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QPointer>

#include <QLoggingCategory>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <set>

Q_LOGGING_CATEGORY(lcOrders, "qiro.orders")

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::orders {

namespace {
bool isConnectionFailure(const AppError &error) { return error.code() == AppErrorCode::networkError; }

// The order pipeline's trace lines of this repository.
const OrderLogger &repoLog = order_loggers::ordersRepository;

QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// An order as the local table keeps it: with the client order id it was
// placed with, which finds it under that id and lets a copy under its server
// id replace the row kept under the placed one.
Json storedFormOf(const Order &order) {
    Json row = order.toJson();
    if (order.clientOrderId && !order.clientOrderId->isEmpty())
        row["client_order_id"] = order.clientOrderId->toStdString();
    return row;
}

} // namespace

OrderPayment paymentFromPayload(const Order &order, const Json &payload, const QString &paymentId,
                                const QDateTime &now) {
    OrderPayment p;
    p.id = paymentId;
    p.orderId = order.id;
    p.paymentMethod = lenient::textForm(payload, {"payment_method", "method"}).value_or(QStringLiteral("cash"));
    p.status = lenient::textForm(payload, "status").value_or(QStringLiteral("success"));
    const double amount = lenient::numberOr(payload, {"amount", "paid_amount"}, 0, lenient::NumericText::accepted);
    // What is still owed, never below nothing.
    p.amount = amount > 0 ? amount : std::max(0.0, order.total - order.paidAmount);
    p.tip = lenient::numberOr(payload, "tip", 0, lenient::NumericText::accepted);
    p.paymentGateway = lenient::textForm(payload, "payment_gateway");
    p.trackId = lenient::textForm(payload, "track_id");
    p.referenceNumber = lenient::textForm(payload, {"reference_number", "transaction_ref"});
    if (auto pan = lenient::textForm(payload, "card_pan")) p.cardPan = maskCardPan(*pan);
    p.cashierId = lenient::textForm(payload, "cashier_id");
    p.paidAt = now;
    p.createdAt = now;
    return p;
}

Order applyPaymentToOrder(const Order &order, OrderPayment payment, const QString &requestedStatus,
                          const QDateTime &now) {
    // What was paid before: the successful payments on record (a refunded one
    // no longer counts); an order whose payments were not sent along keeps
    // its own paid amount, so an earlier part payment is not forgotten.
    double before = 0;
    for (const OrderPayment &p : order.payments)
        if (p.isSuccessful()) before += p.amount;
    if (order.payments.empty()) before = order.paidAmount;
    const double paidAmount = before + (payment.isSuccessful() ? payment.amount : 0);

    std::vector<OrderPayment> payments = order.payments;
    payments.push_back(payment);
    const bool paid = order.total > 0 && paidAmount >= order.total;
    const QString paymentStatus = paid             ? QStringLiteral("paid")
                                  : paidAmount > 0 ? QStringLiteral("partially_paid")
                                                   : QStringLiteral("unpaid");
    const QString status = statusAfterPayment(order.status, paid, requestedStatus);

    OrderChanges c;
    c.payments = payments;
    c.paidAmount = paidAmount;
    c.isPaid = paid;
    c.paymentStatus = paymentStatus;
    c.paymentMethod = payment.paymentMethod;
    c.status = status;
    if (status == u"confirmed" && !order.acceptedAt) c.acceptedAt = now;
    c.trackId = payment.trackId ? payment.trackId : order.trackId;
    c.referenceNumber = payment.referenceNumber ? payment.referenceNumber : order.referenceNumber;
    c.cardPan = payment.cardPan ? payment.cardPan : order.cardPan;
    c.paidAt = now;
    return order.copyWith(c);
}

Order keepLocalPayments(const Order &cloud, const Order &local) {
    const auto knownToCloud = [&cloud](const OrderPayment &mine) {
        for (const OrderPayment &theirs : cloud.payments)
            if (theirs.id == mine.id || theirs.referenceNumber == mine.id ||
                (mine.referenceNumber && theirs.id == *mine.referenceNumber))
                return true;
        return false;
    };
    std::vector<OrderPayment> added;
    for (const OrderPayment &p : local.payments)
        if (!p.id.isEmpty() && !knownToCloud(p)) added.push_back(p);
    if (added.empty()) return cloud;
    double addedAmount = 0;
    for (const OrderPayment &p : added)
        if (p.isSuccessful()) addedAmount += p.amount;
    std::vector<OrderPayment> payments = cloud.payments;
    payments.insert(payments.end(), added.begin(), added.end());
    double paidAmount = cloud.paidAmount + addedAmount;
    if (cloud.payments.empty()) {
        // A copy without a payment list names none of them: when its paid
        // amount covers what was paid here, the cloud has them; otherwise
        // the local figure holds (never both added up).
        if (cloud.paidAmount >= local.paidAmount) return cloud;
        paidAmount = local.paidAmount;
        addedAmount = local.paidAmount - cloud.paidAmount;
    }
    const bool paid = cloud.total > 0 && paidAmount >= cloud.total;
    OrderChanges c;
    c.payments = std::move(payments);
    c.paidAmount = paidAmount;
    c.isPaid = paid || cloud.isPaid;
    if (addedAmount > 0) c.paymentStatus = c.isPaid.value() ? QStringLiteral("paid") : QStringLiteral("partially_paid");
    const OrderPayment &last = added.back();
    if (!cloud.paymentMethod) c.paymentMethod = last.paymentMethod;
    if (!cloud.cardPan && last.cardPan) c.cardPan = last.cardPan;
    if (!cloud.paidAt && last.paidAt) c.paidAt = last.paidAt;
    return cloud.copyWith(c);
}

OrdersRepository::OrdersRepository(OrdersApi &api, AppDatabase &database, QObject *parent)
    : QObject(parent), api_(api), db_(database) {
    newClientOrderId = [] {
        return QStringLiteral("order_%1_%2")
            .arg(QDateTime::currentMSecsSinceEpoch())
            .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).left(5));
    };
}

bool OrdersRepository::matchesLocally(const Order &o, const OrdersQuery &q) {
    // An order kept without a branch, or under the stand-in "default_branch", belongs to every branch;
    // the "default_branch" filter keeps every order.
    if (q.branchId && !q.branchId->isEmpty() && *q.branchId != u"default_branch" && o.branchId != *q.branchId &&
        o.branchId != u"default_branch" && !o.branchId.isEmpty())
        return false;
    if (q.venueId && !q.venueId->isEmpty() && o.venueId && o.venueId != q.venueId) return false;
    if (q.status && !q.status->isEmpty()) {
        // One status, or several separated by commas.
        if (o.status != *q.status && !q.status->split(u',', Qt::SkipEmptyParts).contains(o.status)) return false;
    } else if (o.status == u"waiting_payment" && !o.isPaid && o.orderSource != u"pos_app" &&
               o.orderSource != u"pos_lan" && o.orderSource != u"phone") {
        // Online orders still waiting for their payment stay out of the unfiltered list.
        return false;
    }
    if (q.fulfillmentType && !q.fulfillmentType->isEmpty() && o.fulfillmentType != *q.fulfillmentType) return false;
    if (q.orderSource && !q.orderSource->isEmpty() && o.orderSource != *q.orderSource) return false;
    if ((q.dateFrom && !q.dateFrom->isEmpty()) || (q.dateTo && !q.dateTo->isEmpty())) {
        const QString day = o.effectiveBusinessDate();
        if (q.dateFrom && !q.dateFrom->isEmpty() && day < *q.dateFrom) return false;
        if (q.dateTo && !q.dateTo->isEmpty() && day > *q.dateTo) return false;
    }
    return true;
}

std::vector<Order> OrdersRepository::sortedNewestFirst(std::vector<Order> orders) {
    const auto newer = [](const Order &a, const Order &b) { return a.createdAt > b.createdAt; };
    if (std::is_sorted(orders.begin(), orders.end(), newer)) return orders;
    // The places are sorted and each order moved once: an order is large,
    // and a day's list is sorted on every read.
    std::vector<std::size_t> at(orders.size());
    for (std::size_t i = 0; i < at.size(); ++i)
        at[i] = i;
    std::stable_sort(at.begin(), at.end(), [&](std::size_t a, std::size_t b) { return newer(orders[a], orders[b]); });
    std::vector<Order> sorted;
    sorted.reserve(orders.size());
    for (const std::size_t i : at)
        sorted.push_back(std::move(orders[i]));
    return sorted;
}

std::vector<Order> OrdersRepository::filterOrdersLocally(std::vector<Order> orders, const OrdersQuery &q) {
    std::erase_if(orders, [&](const Order &o) { return !matchesLocally(o, q); });
    return sortedNewestFirst(std::move(orders));
}

namespace {
struct QueuedCreate {
    SyncMutation row;
    std::optional<Json> data; // none: the payload cannot be read
};

std::vector<QueuedCreate> queuedCreates(SyncEngine *sync) {
    std::vector<QueuedCreate> out;
    if (!sync) return out;
    for (SyncMutation &row : sync->localTransport().getUnsettledMutations()) {
        if (row.entityType.toLower() != u"order" || row.action != u"create") continue;
        QueuedCreate q{std::move(row), std::nullopt};
        try {
            Json decoded = common::json::parseStrict(q.row.payload.toStdString());
            if (decoded.is_object()) {
                decoded.erase("_sync_meta");
                q.data = std::move(decoded);
            }
        } catch (const std::exception &) {
        }
        out.push_back(std::move(q));
    }
    return out;
}

QString localIdOf(const SyncMutation &row) { return localIdOfQueueKey(row.localId); }
} // namespace

std::vector<PendingOrderCreate> OrdersRepository::pendingCreates() const {
    std::vector<PendingOrderCreate> out;
    for (const QueuedCreate &q : queuedCreates(routing_.sync)) {
        const QString localId = localIdOf(q.row);
        if (!q.data) continue;
        try {
            PendingOrderCreate p;
            OrderBuildOptions options;
            options.placedAt = q.row.updatedAt;
            p.order = OrderPayloadBuilder::build(localId, *q.data, options);
            // The stored copy holds the number and the time it was placed.
            if (auto stored = db_.getLocalOrderById(localId)) {
                try {
                    p.order = Order::fromJson(*stored);
                } catch (const std::exception &) {
                }
            }
            p.clientOrderId = localId;
            if (q.row.syncStatus == static_cast<std::int64_t>(SyncStatus::failed))
                p.refusedMessage = q.row.syncErrorMessage.value_or(QStringLiteral("سفارش پذیرفته نشد."));
            out.push_back(std::move(p));
        } catch (const std::exception &e) {
            qCWarning(lcOrders) << "queued order" << localId << "cannot be decoded:" << e.what();
        }
    }
    return out;
}

std::vector<PendingOrderCreate> OrdersRepository::refusedCreates() const {
    std::vector<PendingOrderCreate> out;
    for (auto &p : pendingCreates())
        if (p.refusedMessage) out.push_back(std::move(p));
    return out;
}

QStringList OrdersRepository::unreadableCreates() const {
    QStringList out;
    for (const QueuedCreate &q : queuedCreates(routing_.sync)) {
        bool readable = q.data.has_value();
        if (readable) {
            try {
                OrderPayloadBuilder::build(localIdOf(q.row), *q.data);
            } catch (const std::exception &) {
                readable = false;
            }
        }
        if (!readable) out << localIdOf(q.row);
    }
    return out;
}

void OrdersRepository::discardPendingCreate(const QString &localId) {
    if (localId.trimmed().isEmpty()) return;
    if (routing_.sync) {
        QStringList keys;
        for (const QueuedCreate &q : queuedCreates(routing_.sync))
            if (localIdOf(q.row) == localId) keys << q.row.localId;
        routing_.sync->localTransport().removeMutations(keys);
    }
    db_.deleteRows(AppDatabase::localOrders(), QStringLiteral("id = ? OR client_order_id = ?"),
                   {SqlValue(localId), SqlValue(localId)});
    emit ordersChanged();
}

QCoro::Task<std::vector<Order>> OrdersRepository::flushOfflineOrdersToHub() {
    std::vector<Order> none;
    if (!routing_.worker || !routing_.sync) co_return none;
    std::vector<Json> batch;
    QStringList sent;
    const QStringList unreadable = unreadableCreates();
    for (const QueuedCreate &q : queuedCreates(routing_.sync)) {
        if (!q.data || unreadable.contains(localIdOf(q.row))) {
            // Kept in the queue and visible: an order the user placed is never dropped.
            qCWarning(lcOrders) << "queued order" << localIdOf(q.row) << "cannot be decoded; kept aside";
            continue;
        }
        Json order = *q.data;
        if (!order.contains("client_order_id") || order["client_order_id"].is_null())
            order["client_order_id"] = localIdOf(q.row).toStdString();
        batch.push_back(std::move(order));
        sent << q.row.localId;
    }
    if (batch.empty()) co_return none;
    std::vector<Order> taken = co_await routing_.worker->syncOfflineOrders(std::move(batch));
    routing_.sync->localTransport().removeMutations(sent);
    emit ordersChanged();
    co_return taken;
}

void OrdersRepository::onOrderSynced(const QString &localId, const QString &serverId, std::optional<int> orderNumber) {
    auto stored = db_.getLocalOrderById(serverId);
    if (!stored) stored = db_.getLocalOrderById(localId);
    if (!stored) return;
    Json row = *stored;
    row["id"] = serverId.toStdString();
    if (orderNumber) row["order_number"] = *orderNumber;
    if (!row.contains("client_order_id") || row["client_order_id"].is_null())
        row["client_order_id"] = localId.toStdString();
    db_.upsertLocalOrder(row);
    emit ordersChanged();
}

qint64 OrdersRepository::nextLocalOrderNumber(const QString &branchId, const QDateTime &placed) const {
    // Counter numbers of a day start at 100, as the hub's and the cloud's do;
    // after the day's highest number known here, the cloud's copies included.
    const qint64 highest = db_.highestLocalOrderNumber(branchId, calculateBusinessDate(placed));
    return std::max<qint64>(highest, 99) + 1;
}

bool OrdersRepository::isHub() const { return routing_.hub && routing_.hub->isRunning(); }

std::optional<int> OrdersRepository::countHubOrders(const OrdersQuery &query) const {
    if (!isHub()) return std::nullopt;
    return routing_.hub->countOrders(query);
}

bool OrdersRepository::cloudCountsAway() const { return routing_.cloudReachable && !routing_.cloudReachable(); }

void OrdersRepository::markPlaced(const Order &order, const OptText &clientOrderId) {
    if (routing_.markPlaced) routing_.markPlaced(order.id, order.clientOrderId ? order.clientOrderId : clientOrderId);
}

QCoro::Task<ApiResponse<std::vector<Order>>> OrdersRepository::getOrders(OrdersQuery query) {
    ApiResponse<std::vector<Order>> answer = co_await readOrders(std::move(query), true);
    co_return answer;
}

QCoro::Task<ApiResponse<std::vector<Order>>> OrdersRepository::getOrdersToCount(OrdersQuery query) {
    ApiResponse<std::vector<Order>> answer = co_await readOrders(std::move(query), false);
    co_return answer;
}

QCoro::Task<ApiResponse<std::vector<Order>>> OrdersRepository::readOrders(OrdersQuery query, bool keepCopies) {
    // A worker reads its branch's orders from its hub, which holds them
    // while the cloud is away; the cloud only when the hub does not answer.
    if (routing_.worker) {
        std::optional<ApiResponse<std::vector<Order>>> fromHub = co_await readFromWorkerHub(query, keepCopies);
        if (fromHub) co_return std::move(*fromHub);
    }
    try {
        repoLog.step(QStringLiteral("getOrders: fetching from cloud API"));
        ApiResponse<std::vector<Order>> cloud = co_await api_.getOrders(query);
        repoLog.step(QStringLiteral("getOrders: cloud returned %1 order(s)").arg(cloud.data.size()));
        // The cloud's copies are kept here, so offline numbering, reading and
        // changes go on from them; payments recorded here that the cloud has
        // not heard of stay on them. An order with changes still waiting in
        // the queue shows as it reads here until they are sent.
        // The page is written in one transaction: a commit per order made
        // every list read on a busy station cost a page of commits.
        const std::set<QString> waiting = waitingOrderIds();
        // The stored copies as built, brought up to date with the rows changed
        // since: each of the page's orders keeps its local payments without
        // its stored copy being read and built again.
        bool builtCurrent = false;
        if (keepCopies) {
            try {
                refreshBuiltLocal();
                builtCurrent = true;
            } catch (const std::exception &e) {
                builtLocal_.clear();
                builtMark_ = -1;
                qCWarning(lcOrders) << "getOrders: local orders unreadable:" << e.what();
            }
        }
        std::vector<Json> rows;
        for (Order &o : cloud.data) {
            if (o.id.trimmed().isEmpty()) continue;
            if (waiting.count(o.id)) {
                try {
                    if (const auto here = db_.getLocalOrderById(o.id)) {
                        o = Order::fromJson(*here);
                        continue;
                    }
                } catch (const std::exception &e) {
                    qCWarning(lcOrders) << "local copy of" << o.id << "unreadable:" << e.what();
                }
            }
            if (!keepCopies) continue;
            try {
                const auto built = builtCurrent ? builtLocal_.constFind(o.id) : builtLocal_.cend();
                o = built != builtLocal_.cend() ? keepLocalPayments(o, built->order) : cloudCopyToKeep(o);
                rows.push_back(o.toJson());
            } catch (const std::exception &e) {
                qCWarning(lcOrders) << "fetched order not kept locally:" << e.what();
            }
        }
        try {
            if (keepCopies) db_.upsertLocalOrders(rows);
        } catch (const std::exception &e) {
            repoLog.error(QStringLiteral("getOrders: upsertLocalOrders (cloud) failed"), errorText(e), QString());
        }
        // The branch's workers read their orders from this desktop's hub:
        // what the cloud lists here, the hub holds for them too.
        // The pending count's read too: a waiter's order filed with the cloud
        // while this station was down is announced by the hub when it first
        // sees it, and only a confirm here prints it.
        if (isHub() && (keepCopies || query.status == u"pending")) seedHub(cloud.data);
        // Orders placed here and not yet accepted by the cloud come first.
        std::set<QString> ids;
        for (const Order &o : cloud.data)
            ids.insert(o.id);
        std::vector<Order> unsynced;
        for (const PendingOrderCreate &p : pendingCreates())
            if (!ids.count(p.order.id)) unsynced.push_back(p.order);
        unsynced = filterOrdersLocally(std::move(unsynced), query);
        if (query.page <= 1 && !unsynced.empty()) {
            repoLog.step(QStringLiteral("getOrders: merging %1 cloud + %2 unsynced local order(s)")
                             .arg(cloud.data.size())
                             .arg(unsynced.size()));
            cloud.data.insert(cloud.data.begin(), unsynced.begin(), unsynced.end());
            repoLog.step(QStringLiteral("getOrders: merged result = %1 order(s)").arg(cloud.data.size()));
        }
        co_return cloud;
    } catch (const AppError &error) {
        repoLog.error(QStringLiteral("getOrders: cloud API failed"), errorText(error), QString());
        if (!isConnectionFailure(error)) {
            // A cloud that answered with a failure of its own (not a refusal of
            // this read): what this device holds, marked offline; with nothing
            // here the failure stands.
            const bool cloudFault =
                error.code() == AppErrorCode::serverError || error.code() == AppErrorCode::rateLimited;
            if (!cloudFault || !keepCopies || query.page > 1) throw;
            std::vector<Order> held = readOffline(query);
            if (held.empty()) throw;
            qCInfo(lcOrders) << "getOrders: cloud failed, answering what is stored here:" << error.what();
            ApiResponse<std::vector<Order>> offline;
            offline.isOffline = true;
            offline.data = std::move(held);
            co_return offline;
        }
    }
    if (!keepCopies && isHub()) {
        // Counted from the hub's table (countHubOrders), not from every stored order.
        ApiResponse<std::vector<Order>> none;
        none.isOffline = true;
        co_return none;
    }
    ApiResponse<std::vector<Order>> offline;
    offline.isOffline = true;
    if (query.page > 1) co_return offline; // read whole below, so page 1 holds them all
    offline.data = readOffline(query);
    co_return offline;
}

void OrdersRepository::seedHub(const std::vector<Order> &cloudCopies) {
    std::vector<Order> held;
    held.reserve(cloudCopies.size());
    for (const Order &o : cloudCopies)
        if (!o.id.trimmed().isEmpty()) held.push_back(o);
    try {
        routing_.hub->seedOrders(held);
    } catch (const std::exception &e) {
        qCWarning(lcOrders) << "fetched orders not handed to the hub:" << e.what();
    }
}

std::vector<Order> OrdersRepository::readOffline(const OrdersQuery &query) const {
    // One status is the table's own column (the order reads it as stored):
    // the rows narrow to it; the rest of the filter is the local filter's.
    const bool narrowed = query.status && !query.status->contains(u',');
    std::vector<Order> local;
    try {
        refreshBuiltLocal();
        std::vector<const BuiltLocalOrder *> rows;
        rows.reserve(std::size_t(builtLocal_.size()));
        for (const BuiltLocalOrder &built : std::as_const(builtLocal_))
            if (!narrowed || built.row.status == *query.status) rows.push_back(&built);
        // Newest first; equal times in the order the rows were stored.
        std::sort(rows.begin(), rows.end(), [](const BuiltLocalOrder *a, const BuiltLocalOrder *b) {
            if (a->row.placedAt != b->row.placedAt) return a->row.placedAt > b->row.placedAt;
            return a->seen < b->seen;
        });
        local.reserve(rows.size());
        for (const BuiltLocalOrder *built : rows)
            local.push_back(built->order);
    } catch (const std::exception &e) {
        builtLocal_.clear();
        builtMark_ = -1;
        qCWarning(lcOrders) << "getOrders: local orders unreadable:" << e.what();
    }
    // This desktop's hub serves its table: its copies carry the changes made
    // on the LAN since they were stored, so they stand over the stored rows.
    if (isHub()) local = mergeOrders(routing_.hub->getOrders(query), std::move(local));
    std::vector<Order> found = filterOrdersLocally(std::move(local), query);
    if (!found.empty()) return found;
    // A worker that never stored its hub's list reads what its hub's events left.
    if (routing_.worker) {
        std::vector<Order> cached = routing_.worker->cachedHubOrders(query.branchId.value_or(QString()));
        if (!cached.empty()) return filterOrdersLocally(std::move(cached), query);
    }
    std::vector<Order> queued;
    for (const PendingOrderCreate &p : pendingCreates())
        queued.push_back(p.order);
    return filterOrdersLocally(std::move(queued), query);
}

void OrdersRepository::refreshBuiltLocal() const {
    // Only the rows written since the last read are read and built again:
    // the list is read after every order event, and a busy day holds
    // hundreds of orders.
    const auto build = [this](const LocalOrderEntity &row, std::uint64_t seen) {
        try {
            Order order = Order::fromJson(db_.entityToOrder(row));
            builtLocal_.insert(row.id, BuiltLocalOrder{row, std::move(order), seen});
        } catch (const std::exception &e) {
            builtLocal_.remove(row.id);
            qCWarning(lcOrders) << "local order skipped:" << e.what();
        }
    };
    const AppDatabase::LocalOrderChanges changes = db_.localOrderChangesSince(std::max<std::int64_t>(builtMark_, 0));
    constexpr int kReadWholeAbove = 200;
    if (builtMark_ < 0 || changes.whole || changes.ids.size() > kReadWholeAbove) {
        // The mark is taken before the rows: a row written in between is read again next time.
        const std::int64_t mark = changes.mark;
        const std::vector<LocalOrderEntity> rows =
            db_.select<LocalOrderEntity>(AppDatabase::localOrders(), {}, {}, QStringLiteral("rowid"));
        QHash<QString, BuiltLocalOrder> before = std::move(builtLocal_);
        builtLocal_.clear();
        for (const LocalOrderEntity &row : rows) {
            if (row.id.trimmed().isEmpty()) continue;
            const auto kept = before.constFind(row.id);
            if (kept != before.cend() && kept->row == row)
                builtLocal_.insert(row.id, BuiltLocalOrder{row, kept->order, ++builtSeen_});
            else
                build(row, ++builtSeen_);
        }
        builtMark_ = mark;
        return;
    }
    for (const QString &id : changes.ids) {
        const std::vector<LocalOrderEntity> rows =
            db_.select<LocalOrderEntity>(AppDatabase::localOrders(), QStringLiteral("\"id\" = ?"), {SqlValue(id)});
        const auto kept = builtLocal_.constFind(id);
        if (rows.empty() || rows.front().id.trimmed().isEmpty()) {
            builtLocal_.remove(id);
            continue;
        }
        if (kept != builtLocal_.cend() && kept->row == rows.front()) continue;
        build(rows.front(), kept != builtLocal_.cend() ? kept->seen : ++builtSeen_);
    }
    builtMark_ = changes.mark;
}

std::vector<Order> OrdersRepository::mergeOrders(std::vector<Order> first, std::vector<Order> then) {
    // An order known under any of its id, its id without "offline_" or its
    // client order id is kept once: the first list's copy wins.
    QSet<QString> known;
    std::vector<Order> out;
    out.reserve(first.size() + then.size());
    const auto keys = [](const Order &o) {
        QStringList k{o.id};
        if (o.id.startsWith(QLatin1String("offline_"))) k << o.id.mid(8);
        if (o.clientOrderId && !o.clientOrderId->isEmpty()) k << *o.clientOrderId;
        return k;
    };
    for (auto *list : {&first, &then})
        for (Order &o : *list) {
            const QStringList k = keys(o);
            if (std::any_of(k.begin(), k.end(), [&](const QString &key) { return known.contains(key); })) continue;
            for (const QString &key : k)
                known.insert(key);
            out.push_back(std::move(o));
        }
    return out;
}

QCoro::Task<std::optional<ApiResponse<std::vector<Order>>>> OrdersRepository::readFromWorkerHub(OrdersQuery query,
                                                                                                bool keepCopies) {
    OrderWorkerPort *worker = routing_.worker;
    if (worker->isConnecting()) {
        repoLog.step(QStringLiteral("getOrders: waiting for Hub connection (LAN)"));
        QElapsedTimer waited;
        waited.start();
        co_await worker->waitForConnection();
        repoLog.timing(waited.elapsed());
    }
    if (!worker->isConnected()) co_return std::nullopt;
    std::optional<std::vector<Order>> listed;
    try {
        listed = co_await worker->fetchHubOrders(query);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (const std::exception &e) {
        repoLog.error(QStringLiteral("getOrders: LAN Hub fetch failed"), errorText(e), QString());
        co_return std::nullopt;
    }
    if (!listed) co_return std::nullopt;
    repoLog.step(QStringLiteral("getOrders: LAN Hub returned %1 order(s)").arg(listed->size()));
    if (keepCopies && !listed->empty()) {
        try {
            std::vector<Json> rows;
            rows.reserve(listed->size());
            for (const Order &o : *listed)
                rows.push_back(storedFormOf(o));
            db_.upsertLocalOrders(rows);
        } catch (const std::exception &e) {
            repoLog.error(QStringLiteral("getOrders: upsertLocalOrders (LAN) failed"), errorText(e), QString());
        }
    }
    ApiResponse<std::vector<Order>> answer;
    answer.isOffline = true;
    // The hub lists the whole branch at once; an answer without paging says
    // no page follows. Orders still queued here (placed while the hub was
    // away) show until the hub holds them.
    if (query.page <= 1) {
        std::vector<Order> queued;
        for (const PendingOrderCreate &p : pendingCreates())
            queued.push_back(p.order);
        answer.data = filterOrdersLocally(mergeOrders(std::move(*listed), std::move(queued)), query);
    }
    co_return answer;
}

QCoro::Task<ApiResponse<Order>> OrdersRepository::createOrder(PlaceOrderRequest request) {
    PlaceOrderRequest::Changes changes;
    if (!request.clientOrderId || request.clientOrderId->isEmpty()) changes.clientOrderId = newClientOrderId();
    if (!request.placedAt) changes.placedAt = QDateTime::currentDateTime();
    if ((!request.branchName || !request.venueName) && routing_.branchesCache) {
        try {
            if (const std::optional<QString> cached = routing_.branchesCache()) {
                const Json list = Json::parse(cached->toStdString());
                for (const Json &b : list.is_array() ? list : Json::array()) {
                    if (!b.is_object() || !b.contains("id") || !b["id"].is_string() ||
                        QString::fromStdString(b["id"].get<std::string>()) != request.branchId)
                        continue;
                    const auto textAt = [&b](const char *key) -> OptText {
                        const auto it = b.find(key);
                        if (it == b.end() || !it->is_string()) return std::nullopt;
                        return QString::fromStdString(it->get<std::string>());
                    };
                    if (!request.branchName) changes.branchName = textAt("name");
                    if (!request.venueId) changes.venueId = textAt("venue_id");
                    if (!request.venueName) changes.venueName = textAt("venue_name");
                    break;
                }
            }
        } catch (const std::exception &e) {
            qCWarning(lcOrders) << "createOrder: branches list unreadable:" << e.what();
        }
    }
    if (!request.storeName) {
        const OptText venueName = request.venueName ? request.venueName : changes.venueName;
        const OptText branchName = request.branchName ? request.branchName : changes.branchName;
        changes.storeName = venueName ? venueName : branchName;
    }
    const PlaceOrderRequest complete = request.copyWith(changes);
    const QString clientId = *complete.clientOrderId;
    // The cloud may tell of the order before it answers the placing: it is
    // known as this station's by its client order id from the start.
    if (routing_.markPlaced) routing_.markPlaced(QString(), clientId);
    const QString offlineId =
        clientId.startsWith(QLatin1String("offline_")) ? clientId : QStringLiteral("offline_") + clientId;
    const QString path = isHub() ? QStringLiteral("Hub")
                                 : (routing_.worker && routing_.worker->isConnected() ? QStringLiteral("LAN-Worker")
                                                                                      : QStringLiteral("Standalone"));
    repoLog.step(QStringLiteral("createOrder started"), clientId,
                 {{QStringLiteral("path"), path},
                  {QStringLiteral("items"), qsizetype(complete.items.size())},
                  {QStringLiteral("total"), complete.total},
                  {QStringLiteral("fulfillment"), complete.fulfillmentType},
                  {QStringLiteral("localId"), offlineId}});

    // 1. The hub on this desktop numbers it and queues it for the cloud.
    if (isHub()) {
        try {
            // The hub numbers on from the day's highest number known here, the
            // cloud's copies included: a number the cloud already holds would
            // be changed by it after the kitchen and the guest were told.
            const QDateTime placed = complete.placedAt.value_or(QDateTime::currentDateTime());
            routing_.hub->raiseOrderNumberTo(nextLocalOrderNumber(complete.branchId, placed) - 1, placed);
            const Order order = routing_.hub->createLocalOrder(complete.toJson());
            repoLog.step(QStringLiteral("createOrder: Path 1 (Hub local)"), clientId,
                         {{QStringLiteral("orderNumber"), QVariant::fromValue(order.orderNumber.value_or(0))}});
            const QString localId = order.clientOrderId.value_or(order.id);
            db_.upsertLocalOrder(order.toJson());
            // Queued for the cloud in the same stretch as it was kept; the
            // push and the screens' refresh start on the next turn of the event
            // loop, after the caller has sent the ticket's request.
            std::optional<SyncMutationEnvelope> queued;
            if (routing_.sync) {
                auto envelope =
                    SyncMutationEnvelope::create(QStringLiteral("create"), QStringLiteral("order"), localId,
                                                 OrderPayloadBuilder::toJson(order), SyncStrategy::cloudFirst);
                std::optional<QString> key;
                try {
                    key = routing_.sync->queueOnly(envelope);
                } catch (const std::exception &e) {
                    // The hub holds the order: placing it anew elsewhere would make it twice.
                    qCWarning(lcOrders) << "createOrder: the hub's order not queued at once:" << e.what();
                }
                if (key) {
                    envelope.queueKey = *key;
                    queued = std::move(envelope);
                } else {
                    // Paused, disposed or refused: staging tries it and says why, as before.
                    stageInBackground(*routing_.sync, std::move(envelope));
                }
            }
            markPlaced(order, clientId);
            QPointer<SyncEngine> sync = routing_.sync;
            QMetaObject::invokeMethod(
                this,
                [this, sync, queued = std::move(queued)]() mutable {
                    // Left unpushed (the sync gone), the queued row goes with the next drain.
                    if (queued && sync) pushQueuedInBackground(*sync, std::move(*queued));
                    emit ordersChanged();
                },
                Qt::QueuedConnection);
            ApiResponse<Order> answer;
            answer.data = order;
            answer.isOffline = true;
            co_return answer;
        } catch (const std::exception &e) {
            repoLog.error(QStringLiteral("createOrder: Path 1 (Hub local) failed, falling through"), errorText(e),
                          QString(), clientId);
        }
    }

    // 2. The hub reached as a worker; that hub syncs it.
    if (routing_.worker && routing_.worker->isConnected()) {
        try {
            repoLog.step(QStringLiteral("createOrder: Path 2 (LAN Worker → Hub)"), clientId);
            const Order order = co_await routing_.worker->createOrder(complete);
            if (order.id.trimmed().isEmpty()) throw std::runtime_error("the hub answered no order");
            repoLog.step(QStringLiteral("createOrder: Path 2 succeeded"), order.id);
            try {
                db_.upsertLocalOrder(storedFormOf(order));
            } catch (const std::exception &e) {
                repoLog.warn(QStringLiteral("Failed to cache LAN order in worker local SQLite: ") + errorText(e),
                             clientId);
            }
            markPlaced(order, clientId);
            emit ordersChanged();
            ApiResponse<Order> answer;
            answer.data = order;
            answer.isOffline = true;
            co_return answer;
        } catch (const HubOrderUncertain &) {
            // The hub may hold it: placing it on the cloud too could make it twice.
            throw;
        } catch (const std::exception &e) {
            repoLog.error(QStringLiteral("createOrder: Path 2 (LAN Worker) failed, falling through"), errorText(e),
                          QString(), clientId);
        }
    }

    // 3. The cloud, when it counts as reachable; 4. the offline queue, unless
    // the cloud refused the order (queueing would resend it forever). The
    // order carries its client id, so one the cloud failed on is queued too.
    // Last, when it could not be kept: the cloud once more; its failure
    // reaches the caller.
    OfflineFirstWrite<Order>::CloudCall onCloud;
    if (!routing_.cloudReachable || routing_.cloudReachable()) onCloud = [&] { return placeOnCloud(complete, true); };
    OfflineFirstWrite<Order> write{
        .cloud = std::move(onCloud),
        .keepLocally = [&] { return keepOffline(complete, offlineId); },
        .sync = routing_.sync,
        .fallback = OfflineFallback::unlessRefused,
        .push = QueuedPush::inBackground,
        .whenNotKept = [&] { return placeOnCloud(complete, false); },
    };
    ApiResponse<Order> answer = co_await write.run();
    if (answer.isOffline) {
        markPlaced(answer.data, complete.clientOrderId);
        emit ordersChanged();
    }
    co_return answer;
}

QCoro::Task<ApiResponse<Order>> OrdersRepository::placeOnCloud(PlaceOrderRequest request, bool store) {
    // `store` is the cloud's turn in the road; without it the last attempt
    // after the order could not be kept here.
    const QString clientId = request.clientOrderId.value_or(QString());
    repoLog.step(store ? QStringLiteral("createOrder: Path 3 (Direct Cloud API)")
                       : QStringLiteral("createOrder: Final Cloud API fallback"),
                 clientId);
    // The cloud counts an order of this desktop's counter as the online app's,
    // unless the hub itself sends it.
    if (!isHub() && request.orderSource == u"pos_app") {
        PlaceOrderRequest::Changes c;
        c.orderSource = QStringLiteral("online_app");
        request = request.copyWith(c);
    }
    ApiResponse<Order> placed;
    try {
        placed = co_await api_.createOrder(request);
        if (placed.data.id.trimmed().isEmpty())
            throw AppError(AppErrorCode::serverError, QStringLiteral("سفارش ثبت نشد."));
    } catch (const std::exception &e) {
        if (store)
            repoLog.error(
                QStringLiteral("createOrder: Path 3 (Direct Cloud API) failed, falling through to offline queue"),
                errorText(e), QString(), clientId);
        throw;
    }
    const OrderLogData number{
        {QStringLiteral("serverOrderNumber"), QVariant::fromValue(placed.data.orderNumber.value_or(0))}};
    if (store)
        repoLog.step(QStringLiteral("createOrder: Path 3 cloud response"), placed.data.id, number);
    else
        repoLog.step(QStringLiteral("createOrder: Final cloud response"), clientId, number);
    if (store) {
        try {
            Json extra = Json::object();
            extra["client_order_id"] = request.clientOrderId->toStdString();
            placed.data = storeCloudCopy(placed.data, extra);
        } catch (const std::exception &e) {
            qCWarning(lcOrders) << "placed order not kept locally:" << e.what();
        }
    }
    if (isHub()) routing_.hub->syncOrder(placed.data);
    markPlaced(placed.data, request.clientOrderId);
    emit ordersChanged();
    co_return placed;
}

QCoro::Task<std::optional<Order>> OrdersRepository::cloudPricedOrder(ApiResponse<Order> placed,
                                                                     std::chrono::milliseconds wait) {
    if (!placed.isOffline) co_return placed.data; // the cloud's own answer
    if (!isHub() || !routing_.sync || cloudCountsAway()) co_return std::nullopt;
    const QString localId = placed.data.clientOrderId.value_or(placed.data.id);
    QString serverId = currentOrderId(localId);
    if (serverId == localId) {
        // The hub's create goes to the cloud with the sync's next push.
        QPointer<SyncEngine> sync = routing_.sync;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (serverId == localId) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (!sync || left.count() <= 0) co_return std::nullopt;
            const auto renamed = co_await qCoro(sync.data(), &SyncEngine::orderRenamed, left);
            if (!renamed) co_return std::nullopt;
            if (std::get<0>(*renamed) == localId) serverId = std::get<1>(*renamed);
        }
    }
    try {
        const ApiResponse<Order> fresh = co_await getOrder(serverId);
        if (fresh.isOffline || fresh.data.id.trimmed().isEmpty()) co_return std::nullopt;
        co_return fresh.data;
    } catch (const std::exception &e) {
        qCInfo(lcOrders) << "placed order" << serverId << "not read back from the cloud:" << e.what();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Order>> OrdersRepository::cloudCopyOf(QString orderId) {
    try {
        const ApiResponse<Order> answer = co_await api_.getOrder(orderId);
        if (!answer.data.id.trimmed().isEmpty()) co_return answer.data;
    } catch (const std::exception &e) {
        qCInfo(lcOrders) << "order" << orderId << "not read from the cloud:" << e.what();
    }
    co_return std::nullopt;
}

KeptChange<Order> OrdersRepository::keepOffline(const PlaceOrderRequest &request, const QString &offlineId) {
    repoLog.step(QStringLiteral("createOrder: Path 4 (Standalone offline)"), offlineId,
                 {{QStringLiteral("hasEngine"), true}, {QStringLiteral("hasDb"), true}});
    try {
        KeptChange<Order> kept = keepOfflineNow(request, offlineId);
        repoLog.step(QStringLiteral("createOrder: Path 4 queued successfully"), offlineId);
        return kept;
    } catch (const std::exception &e) {
        repoLog.error(QStringLiteral("createOrder: Path 4 (Standalone) failed"), errorText(e), QString(), offlineId);
        throw;
    }
}

KeptChange<Order> OrdersRepository::keepOfflineNow(const PlaceOrderRequest &request, const QString &offlineId) {
    Json body = request.toJson();
    OrderBuildOptions options;
    options.placedAt = request.placedAt;
    // The next number of its business day (the day starts at 04:00) on this device.
    options.orderNumber =
        nextLocalOrderNumber(request.branchId, request.placedAt.value_or(QDateTime::currentDateTime()));
    Order order = OrderPayloadBuilder::build(offlineId, body, options);
    // The number the ticket and the guest were given travels with the order,
    // so the cloud can keep it.
    body["order_number"] = options.orderNumber;
    Json stored = order.toJson();
    stored["client_order_id"] = request.clientOrderId->toStdString();
    db_.upsertLocalOrder(stored);
    auto envelope = SyncMutationEnvelope::create(QStringLiteral("create"), QStringLiteral("order"), offlineId, body,
                                                 SyncStrategy::hubFirst);
    repoLog.step(QStringLiteral("createOrder: queued as number %1").arg(options.orderNumber), offlineId);
    return {std::move(order), std::move(envelope)};
}

Order OrdersRepository::cloudCopyToKeep(const Order &cloud) {
    if (const auto stored = db_.getLocalOrderById(cloud.id)) {
        try {
            return keepLocalPayments(cloud, Order::fromJson(*stored));
        } catch (const std::exception &e) {
            qCWarning(lcOrders) << "local copy of" << cloud.id << "unreadable, the cloud's taken:" << e.what();
        }
    }
    return cloud;
}

Order OrdersRepository::storeCloudCopy(const Order &cloud, const std::optional<Json> &extra) {
    const Order kept = cloudCopyToKeep(cloud);
    Json row = kept.toJson();
    if (extra)
        for (auto it = extra->begin(); it != extra->end(); ++it)
            row[it.key()] = it.value();
    db_.upsertLocalOrder(row);
    return kept;
}

namespace {
// An order this device made that the cloud has not numbered yet: the cloud
// cannot know it, so its changes only wait in the queue behind its create.
bool isLocalOnlyOrderId(const QString &id) {
    return id.startsWith(QLatin1String("offline_")) || id.startsWith(QLatin1String("temp_"));
}
} // namespace

bool OrdersRepository::cloudMayKnow(const QString &orderId) const {
    if (isLocalOnlyOrderId(orderId)) return false;
    // The hub keeps the client order id as the id: the cloud learns it only
    // once the queued create went through.
    for (const QueuedCreate &q : queuedCreates(routing_.sync))
        if (localIdOf(q.row) == orderId) return false;
    return !routing_.cloudReachable || routing_.cloudReachable();
}

QString OrdersRepository::currentOrderId(const QString &orderId) const {
    // A screen may still hold the id an order was placed with after the sync
    // gave it the cloud's id.
    try {
        if (const auto stored = db_.getLocalOrderById(orderId)) {
            const QString id = QString::fromStdString(stored->value("id", std::string()));
            const Json client = stored->value("client_order_id", Json());
            const bool same = client.is_string() && QString::fromStdString(client.get<std::string>()) == orderId;
            if (!id.isEmpty() && (id == orderId || same)) return id;
        }
    } catch (const std::exception &e) {
        qCWarning(lcOrders) << "stored order" << orderId << "unreadable:" << e.what();
    }
    return orderId;
}

SyncStrategy OrdersRepository::changeStrategy() const {
    return isHub() ? SyncStrategy::cloudFirst : SyncStrategy::hubFirst;
}

std::optional<KeptChange<Order>> OrdersRepository::keepOrderChange(const QString &orderId, const QString &action,
                                                                   const QString &status, Json data,
                                                                   const OrderChanges &changes) {
    // One transaction for the status, its history and the rest, committed to
    // the log without waiting for the disk (a crash of the program keeps it;
    // the next synced commit syncs it): the counter waits for the screen and
    // the kitchen for its ticket.
    auto kept = db_.transactionUnsynced([&]() -> std::optional<KeptChange<Order>> {
        return keepOrderChangeNow(orderId, action, status, std::move(data), changes);
    });
    // The screens hear of it on the next turn, after the change's print has
    // started: their rebuild no longer runs before the ticket.
    if (kept)
        QMetaObject::invokeMethod(
            this, [this] { emit ordersChanged(); }, Qt::QueuedConnection);
    return kept;
}

std::optional<KeptChange<Order>> OrdersRepository::keepOrderChangeNow(const QString &orderId, const QString &action,
                                                                      const QString &status, Json data,
                                                                      const OrderChanges &changes) {
    const auto stored = db_.getLocalOrderById(orderId);
    if (!stored) return std::nullopt; // nothing here to show the change on: the cloud's failure stands
    const QString id = QString::fromStdString(stored->value("id", std::string()));
    // Kept here, the change meets no cloud to refuse it: a delivered or
    // cancelled order stays as it is, as the cloud and the hub keep it.
    const QString was = QString::fromStdString(stored->value("status", std::string()));
    if (isClosedOrderStatus(was) && status != was) throw AppError(AppErrorCode::badRequest, closedOrderRefusal(), 409);
    // The stored status moves first (with its history), so the change shows
    // here whatever becomes of the push.
    db_.updateLocalOrderStatus(id, status);
    Json row = db_.getLocalOrderById(id).value_or(*stored);
    const Order order = Order::fromJson(row).copyWith(changes);
    const Json fresh = order.toJson();
    for (auto it = fresh.begin(); it != fresh.end(); ++it)
        if (it.key() != "status_histories") row[it.key()] = it.value();
    db_.upsertLocalOrder(row);
    Json queued = Json::object();
    queued["order_id"] = id.toStdString();
    for (auto it = data.begin(); it != data.end(); ++it)
        queued[it.key()] = it.value();
    // Queued under the order's own id: its changes leave in the order they
    // were made, and never before the create of an order placed offline.
    auto envelope = SyncMutationEnvelope::create(action, QStringLiteral("order"), id, queued, changeStrategy());
    qCInfo(lcOrders) << action << "kept here and queued for" << id << status;

    return KeptChange<Order>{Order::fromJson(row), std::move(envelope)};
}

// One change of an existing order: the cloud first when it may know the
// order, else kept here and queued; an order the cloud knows but this device
// could not keep still goes to the cloud.
QCoro::Task<ApiResponse<Order>>
OrdersRepository::runOrderChange(QString orderId, OfflineFirstWrite<Order>::CloudCall onCloud,
                                 std::function<std::optional<KeptChange<Order>>()> keep) {
    OfflineFirstWrite<Order>::CloudCall cloud;
    if (cloudMayKnow(orderId)) cloud = onCloud;
    OfflineFirstWrite<Order>::CloudCall whenNotKept;
    if (!cloud && !isLocalOnlyOrderId(orderId)) whenNotKept = onCloud;
    OfflineFirstWrite<Order> write{
        .cloud = std::move(cloud),
        .keepLocally = std::move(keep),
        .sync = routing_.sync,
        .push = QueuedPush::inBackground,
        .whenNotKept = std::move(whenNotKept),
    };
    ApiResponse<Order> answer = co_await write.run();
    co_return toldToHub(std::move(answer));
}

ApiResponse<Order> OrdersRepository::toldToHub(ApiResponse<Order> answer) {
    // The hub's table is what the workers read and what it writes back to
    // the database: it takes this desktop's changes at once.
    if (isHub() && !answer.data.id.trimmed().isEmpty()) routing_.hub->orderChangedHere(answer.data);
    return answer;
}

QCoro::Task<ApiResponse<Order>> OrdersRepository::updateOrderStatus(QString orderId, QString status,
                                                                    std::optional<int> prepMinutes) {
    orderId = currentOrderId(orderId);
    if (routing_.markUpdated) routing_.markUpdated(orderId, status);
    // The print attempt ties a confirmation to its print job: the stored
    // order's, else a new one for a confirmation.
    OptText attempt;
    OptText storedAttempt;
    try {
        if (const auto stored = db_.getLocalOrderById(orderId)) storedAttempt = Order::fromJson(*stored).printAttemptId;
    } catch (const std::exception &e) {
        qCWarning(lcOrders) << "stored order" << orderId << "unreadable:" << e.what();
    }
    attempt = storedAttempt;
    if (status == u"confirmed" && (!attempt || attempt->isEmpty()))
        attempt = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const OfflineFirstWrite<Order>::CloudCall onCloud = [this, orderId, status, prepMinutes,
                                                         attempt]() -> QCoro::Task<ApiResponse<Order>> {
        ApiResponse<Order> answer = co_await api_.updateOrderStatus(orderId, status, prepMinutes, attempt);
        answer.data = storeCloudCopy(answer.data);
        emit ordersChanged();
        co_return answer;
    };
    const std::function<std::optional<KeptChange<Order>>()> keep = [&]() -> std::optional<KeptChange<Order>> {
        Json data = Json::object();
        data["status"] = status.toStdString();
        if (prepMinutes) data["prep_time_minutes"] = *prepMinutes;
        if (attempt && !attempt->isEmpty()) {
            data["print_attempt_id"] = attempt->toStdString();
            data["attempt_id"] = attempt->toStdString();
        }
        OrderChanges c;
        c.printAttemptId = attempt;
        if (prepMinutes) c.vendorAdjustedPrepMinutes = *prepMinutes;
        return keepOrderChange(orderId, QStringLiteral("update_status"), status, data, c);
    };
    // On the hub the change is the hub's first, as its orders are: kept here
    // and queued for the cloud, so the confirm's ticket does not wait for a
    // round trip to the cloud. An order this desktop does not hold goes to the cloud.
    if (isHub()) {
        const std::optional<KeptChange<Order>> held = [&]() -> std::optional<KeptChange<Order>> {
            try {
                return keep();
            } catch (const AppError &) {
                throw; // a closed order's refusal reaches the screen
            } catch (const std::exception &e) {
                qCWarning(lcOrders) << "status of" << orderId << "not kept on the hub:" << e.what();
                return std::nullopt;
            }
        }();
        if (held) {
            if (routing_.sync) stageInBackground(*routing_.sync, held->envelope);
            ApiResponse<Order> answer;
            answer.data = held->record;
            // Offline while the cloud has not numbered it yet, or is away.
            answer.isOffline = !answer.data.orderNumber || *answer.data.orderNumber == 0 ||
                               isLocalOnlyOrderId(answer.data.id) || cloudCountsAway();
            co_return toldToHub(std::move(answer));
        }
    }
    co_return co_await runOrderChange(orderId, onCloud, keep);
}

QCoro::Task<ApiResponse<Order>> OrdersRepository::cancelOrder(QString orderId, QString reason) {
    // Named before the await (GCC 12).
    const QString disposition = QStringLiteral("auto");
    const Json noItems = Json::array();
    co_return co_await cancelOrderWith(orderId, reason, disposition, noItems);
}

QCoro::Task<ApiResponse<Order>> OrdersRepository::cancelOrderWith(QString orderId, QString reason, QString disposition,
                                                                  Json items) {
    orderId = currentOrderId(orderId);
    if (routing_.markUpdated) routing_.markUpdated(orderId, QStringLiteral("cancelled"));
    const OfflineFirstWrite<Order>::CloudCall onCloud = [this, orderId, reason, disposition,
                                                         items]() -> QCoro::Task<ApiResponse<Order>> {
        ApiResponse<Order> answer = co_await api_.cancelOrder(orderId, reason, disposition, items);
        answer.data = storeCloudCopy(answer.data);
        emit ordersChanged();
        co_return answer;
    };
    const std::function<std::optional<KeptChange<Order>>()> keep = [&]() -> std::optional<KeptChange<Order>> {
        Json data = Json::object();
        data["reason"] = reason.toStdString();
        data["inventory_disposition"] = disposition.toStdString();
        data["items"] = items.is_array() ? items : Json::array();
        OrderChanges c;
        c.cancellationReason = reason;
        return keepOrderChange(orderId, QStringLiteral("cancel"), QStringLiteral("cancelled"), data, c);
    };
    co_return co_await runOrderChange(orderId, onCloud, keep);
}

QCoro::Task<ApiResponse<Order>> OrdersRepository::markWaitingPayment(QString orderId, OptText reason) {
    orderId = currentOrderId(orderId);
    const QString status = QStringLiteral("waiting_payment");
    if (routing_.markUpdated) routing_.markUpdated(orderId, status);
    const OfflineFirstWrite<Order>::CloudCall onCloud = [this, orderId, reason]() -> QCoro::Task<ApiResponse<Order>> {
        ApiResponse<Order> answer = co_await api_.markWaitingPayment(orderId, reason);
        if (!answer.data.id.trimmed().isEmpty()) answer.data = storeCloudCopy(answer.data);
        emit ordersChanged();
        co_return answer;
    };
    const std::function<std::optional<KeptChange<Order>>()> keep = [&]() -> std::optional<KeptChange<Order>> {
        // The reason reaches only the cloud's own route; the queued change carries none.
        Json data = Json::object();
        data["status"] = status.toStdString();
        return keepOrderChange(orderId, QStringLiteral("update_status"), status, data, OrderChanges{});
    };
    co_return co_await runOrderChange(orderId, onCloud, keep);
}

std::set<QString> OrdersRepository::waitingOrderIds() const {
    std::set<QString> out;
    if (!routing_.sync) return out;
    for (const QString &localId : routing_.sync->localTransport().unsettledLocalIds(QStringLiteral("order")))
        out.insert(localIdOfQueueKey(localId));
    return out;
}

QCoro::Task<ApiResponse<Order>> OrdersRepository::getOrder(QString orderId) {
    // A worker's hub holds the branch's orders, also those the cloud has not numbered.
    if (routing_.worker && routing_.worker->isConnected()) {
        std::optional<std::vector<Order>> listed;
        try {
            listed = co_await routing_.worker->fetchHubOrders(OrdersQuery{});
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (const std::exception &e) {
            qCInfo(lcOrders) << "getOrder: LAN Hub fetch failed:" << e.what();
        }
        if (listed)
            for (const Order &o : *listed)
                if (o.id == orderId || o.clientOrderId == orderId) {
                    try {
                        db_.upsertLocalOrder(storedFormOf(o));
                    } catch (const std::exception &e) {
                        qCWarning(lcOrders) << "getOrder: hub's copy not kept locally:" << e.what();
                    }
                    ApiResponse<Order> answer;
                    answer.data = o;
                    answer.isOffline = true;
                    co_return answer;
                }
    }
    if (cloudMayKnow(orderId)) {
        try {
            ApiResponse<Order> answer = co_await api_.getOrder(orderId);
            if (!answer.data.id.trimmed().isEmpty()) {
                const std::set<QString> waiting = waitingOrderIds();
                const auto stored =
                    waiting.count(answer.data.id) ? db_.getLocalOrderById(answer.data.id) : std::nullopt;
                if (stored) {
                    // Changes made here that still wait for the push show over the cloud's copy.
                    answer.data = Order::fromJson(*stored);
                    answer.isOffline = true;
                } else {
                    try {
                        answer.data = storeCloudCopy(answer.data);
                    } catch (const std::exception &e) {
                        qCWarning(lcOrders) << "fetched order not kept locally:" << e.what();
                    }
                    if (isHub()) seedHub({answer.data});
                }
            }
            co_return answer;
        } catch (const std::exception &e) {
            if (isHub())
                qCDebug(lcOrders).noquote() << "[OrdersRepository] Cloud getOrder error on Hub: " + errorText(e);
            else
                qCInfo(lcOrders) << "getOrder: cloud failed, reading here:" << e.what();
        }
    }
    // The hub on this desktop: its copy carries the LAN's latest changes.
    if (isHub())
        if (std::optional<Order> held = routing_.hub->getOrder(orderId)) {
            ApiResponse<Order> answer;
            answer.data = std::move(*held);
            answer.isOffline = true;
            co_return answer;
        }
    try {
        if (const auto stored = db_.getLocalOrderById(orderId)) {
            ApiResponse<Order> answer;
            answer.data = Order::fromJson(*stored);
            answer.isOffline = true;
            co_return answer;
        }
    } catch (const std::exception &e) {
        qCWarning(lcOrders) << "getOrder: stored order unreadable:" << e.what();
    }
    if (routing_.worker)
        for (const Order &o : routing_.worker->cachedHubOrders(QString()))
            if (o.id == orderId || o.clientOrderId == orderId) {
                ApiResponse<Order> answer;
                answer.data = o;
                answer.isOffline = true;
                co_return answer;
            }
    for (const PendingOrderCreate &p : pendingCreates())
        if (p.clientOrderId == orderId || p.order.id == orderId) {
            ApiResponse<Order> answer;
            answer.data = p.order;
            answer.isOffline = true;
            co_return answer;
        }
    throw AppError(AppErrorCode::notFound, QStringLiteral("سفارش مورد نظر در حالت آفلاین یافت نشد."));
}

QCoro::Task<bool> OrdersRepository::resendRefusedCreate(QString clientOrderId, std::optional<Json> correctedBody) {
    if (!routing_.sync) co_return false;
    std::optional<QueuedCreate> found;
    for (QueuedCreate &q : queuedCreates(routing_.sync))
        if (localIdOf(q.row) == clientOrderId) {
            found = std::move(q);
            break;
        }
    if (!found) co_return false;
    Json body = correctedBody && correctedBody->is_object() ? *correctedBody : found->data.value_or(Json());
    if (!body.is_object()) co_return false; // unreadable and nothing to put in its place
    body["client_order_id"] = clientOrderId.toStdString();
    // The new request is queued before the refused one leaves, so the order is
    // in the queue at every moment.
    LocalDbTransport &transport = routing_.sync->localTransport();
    const auto envelope = SyncMutationEnvelope::create(QStringLiteral("create"), QStringLiteral("order"), clientOrderId,
                                                       body, SyncStrategy::hubFirst);
    transport.queueMutation(envelope);
    transport.removeMutation(found->row.localId);
    emit ordersChanged();
    QPointer<SyncEngine> sync(routing_.sync);
    co_await sync->triggerSync();
    if (!sync) co_return false;
    for (const PendingOrderCreate &p : pendingCreates())
        if (p.clientOrderId == clientOrderId) co_return false;
    co_return true;
}

namespace {
// The queued form of a payment: what the cloud's payment route takes.
Json paymentMutationData(const QString &orderId, const Json &working, const QString &operationId) {
    Json data = Json::object();
    data["order_id"] = orderId.toStdString();
    data["operation_id"] = operationId.toStdString();
    data["idempotency_key"] = operationId.toStdString();
    data["id"] = operationId.toStdString();
    data["amount"] = lenient::numberOr(working, {"amount", "paid_amount"}, 0, lenient::NumericText::accepted);
    data["payment_method"] =
        lenient::textForm(working, {"payment_method", "method"}).value_or(QStringLiteral("cash")).toStdString();
    data["status"] = lenient::textForm(working, "status").value_or(QStringLiteral("success")).toStdString();
    // The status the payment asked for travels too, so the cloud moves the
    // order as this PC did.
    for (const char *key : {"tip", "payment_gateway", "track_id", "reference_number", "card_pan", "cashier_id",
                            "paid_at", "print_attempt_id", "attempt_id", "advance_to_status"}) {
        const auto it = working.find(key);
        if (it != working.end() && !it->is_null()) data[key] = *it;
    }
    return data;
}
} // namespace

QCoro::Task<ApiResponse<Order>> OrdersRepository::recordPayment(QString orderId, Json payload) {
    orderId = currentOrderId(orderId);
    if (!payload.is_object()) payload = Json::object();
    QString operationId = lenient::textForm(payload, {"operation_id", "idempotency_key", "id"}).value_or(QString());
    if (operationId.isEmpty())
        operationId = QStringLiteral("pay_%1_%2_%3")
                          .arg(orderId)
                          .arg(QDateTime::currentMSecsSinceEpoch())
                          .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).left(8));
    Json working = payload;
    working["operation_id"] = operationId.toStdString();
    working["idempotency_key"] = operationId.toStdString();
    working["id"] = operationId.toStdString();
    // A full card number never leaves as typed.
    if (auto pan = lenient::textForm(working, "card_pan")) working["card_pan"] = maskCardPan(*pan).toStdString();
    const QString requested = lenient::textForm(working, {"advance_to_status", "target_status"}).value_or(QString());

    // This desktop's hub takes the payment as any change made here: on the
    // stored order with this repository's queued change (its operation id,
    // the status asked for, no amount for "the rest"), its table told at once
    // (toldToHub), which tells the workers.

    // The worker's hub records it and queues it for the cloud; one asked
    // with no amount goes to the cloud as "the rest", which the cloud
    // prices against its own total. A payment the hub refuses is not kept
    // here: it would show paid while neither the hub nor the cloud has it.
    if (!isHub() && routing_.worker && routing_.worker->isConnected()) {
        OrderWorkerPort *worker = routing_.worker;
        std::optional<Order> held;
        try {
            held = co_await worker->recordPayment(orderId, working);
        } catch (const HubPaymentRefused &refused) {
            throw AppError(AppErrorCode::badRequest, QString::fromUtf8(refused.what()), refused.status);
        } catch (const std::exception &e) {
            qCInfo(lcOrders) << "recordPayment: the hub did not take the payment of" << orderId << e.what();
        }
        if (held && !held->id.trimmed().isEmpty()) {
            repoLog.step(QStringLiteral("recordPayment: recorded in the worker's hub"), held->id);
            try {
                db_.upsertLocalOrder(storedFormOf(*held));
            } catch (const std::exception &e) {
                qCWarning(lcOrders) << "hub's copy of" << held->id << "not stored here:" << e.what();
            }
            QMetaObject::invokeMethod(
                this, [this] { emit ordersChanged(); }, Qt::QueuedConnection);
            ApiResponse<Order> answer;
            answer.data = std::move(*held);
            answer.isOffline = true;
            co_return answer;
        }
    }

    // The order as stored here with the payment applied, and its queued change
    // (none for a payment recorded here before, by its operation id, unless
    // `queueRepeat`); none when the order is not stored.
    struct KeptHere {
        Order record;
        std::optional<SyncMutationEnvelope> envelope;
    };
    const auto keepHere = [this, orderId, operationId, working,
                           requested](bool queueRepeat) -> std::optional<KeptHere> {
        const auto row = db_.getLocalOrderById(orderId);
        if (!row) return std::nullopt;
        const Order order = Order::fromJson(*row);
        const QDateTime now = QDateTime::currentDateTime();
        bool recorded = false;
        for (const OrderPayment &p : order.payments)
            recorded = recorded || p.id == operationId || p.referenceNumber == operationId;
        if (recorded && !queueRepeat) return KeptHere{order, std::nullopt};
        const Order updated =
            recorded ? order
                     : applyPaymentToOrder(order, paymentFromPayload(order, working, operationId, now), requested, now);
        if (updated.status != order.status) db_.updateLocalOrderStatus(order.id, updated.status);
        Json kept = db_.getLocalOrderById(order.id).value_or(*row);
        const Json fresh = updated.toJson();
        for (auto it = fresh.begin(); it != fresh.end(); ++it)
            if (it.key() != "status_histories") kept[it.key()] = it.value();
        db_.upsertLocalOrder(kept);
        QMetaObject::invokeMethod(
            this, [this] { emit ordersChanged(); }, Qt::QueuedConnection);
        return KeptHere{Order::fromJson(kept),
                        SyncMutationEnvelope::create(QStringLiteral("record_payment"), QStringLiteral("order"),
                                                     order.id, paymentMutationData(order.id, working, operationId),
                                                     changeStrategy())};
    };
    const auto queued = [this](KeptHere kept) -> QCoro::Task<ApiResponse<Order>> {
        OfflineFirstWrite<Order> write{
            .keepLocally = [kept]() -> std::optional<KeptChange<Order>> {
                return KeptChange<Order>{kept.record, *kept.envelope};
            },
            .sync = routing_.sync,
            .push = QueuedPush::inBackground,
        };
        ApiResponse<Order> answer = co_await write.run();
        co_return toldToHub(std::move(answer));
    };

    // The stored order: the payment is applied here and queued.
    std::optional<KeptHere> here;
    if (routing_.sync) {
        try {
            here = keepHere(false);
        } catch (const std::exception &e) {
            qCDebug(lcOrders).noquote() << "[OrdersRepository] Standalone payment recording error: " +
                                               QString::fromUtf8(e.what());
        }
    }
    if (here && !here->envelope) {
        // Recorded before: answered as it stands, nothing queued again.
        ApiResponse<Order> same;
        same.data = std::move(here->record);
        same.isOffline = true;
        co_return same;
    }
    if (here) {
        repoLog.step(QStringLiteral("recordPayment: recorded here and queued"), here->record.id);
        co_return co_await queued(std::move(*here));
    }

    // The cloud; when it cannot be reached or does not know the order,
    // the stored order takes the payment and it is queued.
    std::exception_ptr cloudFailure;
    try {
        ApiResponse<Order> answer = co_await api_.recordPayment(orderId, working);
        if (!answer.data.id.trimmed().isEmpty()) answer.data = storeCloudCopy(answer.data);
        emit ordersChanged();
        co_return toldToHub(std::move(answer));
    } catch (const AppError &error) {
        if (!routing_.sync || (error.code() != AppErrorCode::notFound && !isConnectionFailure(error))) throw;
        cloudFailure = std::current_exception();
    }
    qCInfo(lcOrders) << "recordPayment: the cloud could not take the payment of" << orderId << "; kept here";
    // The operation id stays the payment's id: a payment the cloud took
    // before its answer was lost is not counted twice when it syncs.
    std::optional<KeptHere> later = keepHere(true);
    if (!later) std::rethrow_exception(cloudFailure);
    co_return co_await queued(std::move(*later));
}

} // namespace qiro::app::orders
