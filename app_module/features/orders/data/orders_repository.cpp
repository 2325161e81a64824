#include "orders_repository.h"

#include "core/database/app_database.h"
#include "core/errors/app_error.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_engine.h"
#include "features/orders/data/order_payload_builder.h"

#include <QPointer>

#include <QLoggingCategory>
#include <QUuid>

#include <algorithm>
#include <set>

Q_LOGGING_CATEGORY(lcOrders, "qiro.orders")

namespace qiro::app::orders {

namespace {
bool isConnectionFailure(const AppError &error) { return error.code() == AppErrorCode::networkError; }
} // namespace

namespace {
OptText payloadText(const Json &p, std::initializer_list<const char *> keys) {
    for (const char *k : keys) {
        auto it = p.find(k);
        if (it == p.end() || it->is_null()) continue;
        return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
    }
    return std::nullopt;
}
double payloadAmount(const Json &p, std::initializer_list<const char *> keys) {
    for (const char *k : keys) {
        auto it = p.find(k);
        if (it != p.end() && !it->is_null()) return parseAmount(*it);
    }
    return 0;
}
} // namespace

OrderPayment paymentFromPayload(const Order &order, const Json &payload, const QString &paymentId,
                                const QDateTime &now) {
    OrderPayment p;
    p.id = paymentId;
    p.orderId = order.id;
    p.paymentMethod = payloadText(payload, {"payment_method", "method"}).value_or(QStringLiteral("cash"));
    p.status = payloadText(payload, {"status"}).value_or(QStringLiteral("success"));
    const double amount = payloadAmount(payload, {"amount", "paid_amount"});
    // What is still owed, never below nothing.
    p.amount = amount > 0 ? amount : std::max(0.0, order.total - order.paidAmount);
    p.tip = payloadAmount(payload, {"tip"});
    p.paymentGateway = payloadText(payload, {"payment_gateway"});
    p.trackId = payloadText(payload, {"track_id"});
    p.referenceNumber = payloadText(payload, {"reference_number", "transaction_ref"});
    if (auto pan = payloadText(payload, {"card_pan"})) p.cardPan = maskCardPan(*pan);
    p.cashierId = payloadText(payload, {"cashier_id"});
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
    QString status = order.status;
    if (requestedStatus == u"confirmed")
        status = QStringLiteral("confirmed");
    else if (paid && (order.status == u"waiting_payment" || order.status == u"pending"))
        status = QStringLiteral("confirmed");
    else if (!requestedStatus.isEmpty())
        status = requestedStatus;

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
    newClientOrderId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
}

std::vector<Order> OrdersRepository::filterOrdersLocally(const std::vector<Order> &orders, const OrdersQuery &q) {
    std::vector<Order> out;
    for (const Order &o : orders) {
        if (q.branchId && !q.branchId->isEmpty() && o.branchId != *q.branchId) continue;
        if (q.venueId && !q.venueId->isEmpty() && o.venueId != q.venueId) continue;
        if (q.status && !q.status->isEmpty() && o.status != *q.status) continue;
        if (q.fulfillmentType && !q.fulfillmentType->isEmpty() && o.fulfillmentType != *q.fulfillmentType) continue;
        if (q.orderSource && !q.orderSource->isEmpty() && o.orderSource != *q.orderSource) continue;
        const QString day = o.effectiveBusinessDate();
        if (q.dateFrom && !q.dateFrom->isEmpty() && day < *q.dateFrom) continue;
        if (q.dateTo && !q.dateTo->isEmpty() && day > *q.dateTo) continue;
        out.push_back(o);
    }
    std::stable_sort(out.begin(), out.end(), [](const Order &a, const Order &b) { return a.createdAt > b.createdAt; });
    return out;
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
    AppDatabase::LocalOrderFilter f;
    f.branchId = branchId;
    const QString day = calculateBusinessDate(placed);
    f.dateFrom = day;
    f.dateTo = day;
    qint64 highest = 0;
    for (const Json &row : db_.getLocalOrders(f))
        highest = std::max(highest, parseCount(row.value("order_number", Json()), 0));
    return highest + 1;
}

bool OrdersRepository::isHub() const { return routing_.hub && routing_.hub->isRunning(); }

void OrdersRepository::markPlaced(const Order &order, const OptText &clientOrderId) {
    if (routing_.markPlaced) routing_.markPlaced(order.id, order.clientOrderId ? order.clientOrderId : clientOrderId);
}

QCoro::Task<ApiResponse<std::vector<Order>>> OrdersRepository::getOrders(OrdersQuery query) {
    std::vector<Order> local;
    for (const Json &row : db_.getLocalOrders()) {
        try {
            local.push_back(Order::fromJson(row));
        } catch (const std::exception &e) {
            qCWarning(lcOrders) << "local order skipped:" << e.what();
        }
    }
    try {
        ApiResponse<std::vector<Order>> cloud = co_await api_.getOrders(query);
        // Orders this device has not seen are kept, so offline numbering and
        // reading go on from them; local copies are not overwritten here.
        try {
            std::vector<Json> unseen;
            for (const Order &o : cloud.data)
                if (!o.id.trimmed().isEmpty() && !db_.getLocalOrderById(o.id)) unseen.push_back(o.toJson());
            if (!unseen.empty()) db_.upsertLocalOrders(unseen);
        } catch (const std::exception &e) {
            qCWarning(lcOrders) << "fetched orders not kept locally:" << e.what();
        }
        // Payments recorded here that the cloud has not heard of are shown with its copies.
        std::map<QString, const Order *> paidHere;
        for (const Order &o : local)
            if (!o.payments.empty()) paidHere[o.id] = &o;
        if (!paidHere.empty())
            for (Order &o : cloud.data)
                if (auto it = paidHere.find(o.id); it != paidHere.end()) o = keepLocalPayments(o, *it->second);
        // Orders placed here and not yet accepted by the cloud come first.
        std::set<QString> ids;
        for (const Order &o : cloud.data)
            ids.insert(o.id);
        std::vector<Order> unsynced;
        for (const PendingOrderCreate &p : pendingCreates())
            if (!ids.count(p.order.id)) unsynced.push_back(p.order);
        unsynced = filterOrdersLocally(unsynced, query);
        if (query.page <= 1) cloud.data.insert(cloud.data.begin(), unsynced.begin(), unsynced.end());
        co_return cloud;
    } catch (const AppError &error) {
        if (!isConnectionFailure(error)) throw;
    }
    ApiResponse<std::vector<Order>> offline;
    offline.data = filterOrdersLocally(local, query);
    offline.isOffline = true;
    co_return offline;
}

QCoro::Task<ApiResponse<Order>> OrdersRepository::createOrder(PlaceOrderRequest request) {
    PlaceOrderRequest::Changes changes;
    if (!request.clientOrderId || request.clientOrderId->isEmpty()) changes.clientOrderId = newClientOrderId();
    if (!request.placedAt) changes.placedAt = QDateTime::currentDateTime();
    if (!request.storeName) changes.storeName = request.venueName ? request.venueName : request.branchName;
    const PlaceOrderRequest complete = request.copyWith(changes);
    const QString clientId = *complete.clientOrderId;
    const QString offlineId =
        clientId.startsWith(QLatin1String("offline_")) ? clientId : QStringLiteral("offline_") + clientId;
    qCInfo(lcOrders) << "createOrder started" << clientId
                     << (isHub() ? "Hub"
                                 : (routing_.worker && routing_.worker->isConnected() ? "LAN-Worker" : "Standalone"))
                     << "items" << complete.items.size() << "total" << complete.total;

    // 1. The hub on this desktop numbers it and queues it for the cloud.
    if (isHub()) {
        try {
            const Order order = routing_.hub->createLocalOrder(complete.toJson());
            const QString localId = order.clientOrderId.value_or(order.id);
            db_.upsertLocalOrder(order.toJson());
            if (routing_.sync) {
                auto envelope =
                    SyncMutationEnvelope::create(QStringLiteral("create"), QStringLiteral("order"), localId,
                                                 OrderPayloadBuilder::toJson(order), SyncStrategy::cloudFirst);
                stageInBackground(*routing_.sync, std::move(envelope));
            }
            markPlaced(order, clientId);
            emit ordersChanged();
            ApiResponse<Order> answer;
            answer.data = order;
            answer.isOffline = true;
            co_return answer;
        } catch (const std::exception &e) {
            qCWarning(lcOrders) << "createOrder: hub on this desktop failed, falling through:" << e.what();
        }
    }

    // 2. The hub reached as a worker; that hub syncs it.
    if (routing_.worker && routing_.worker->isConnected()) {
        try {
            const Order order = co_await routing_.worker->createOrder(complete);
            if (order.id.trimmed().isEmpty()) throw std::runtime_error("the hub answered no order");
            try {
                db_.upsertLocalOrder(order.toJson());
            } catch (const std::exception &e) {
                qCWarning(lcOrders) << "Failed to cache LAN order in worker local SQLite:" << e.what();
            }
            markPlaced(order, clientId);
            emit ordersChanged();
            ApiResponse<Order> answer;
            answer.data = order;
            answer.isOffline = true;
            co_return answer;
        } catch (const std::exception &e) {
            qCWarning(lcOrders) << "createOrder: LAN worker failed, falling through:" << e.what();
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
    // The cloud counts an order of this desktop's counter as the online app's,
    // unless the hub itself sends it.
    if (!isHub() && request.orderSource == u"pos_app") {
        PlaceOrderRequest::Changes c;
        c.orderSource = QStringLiteral("online_app");
        request = request.copyWith(c);
    }
    ApiResponse<Order> placed = co_await api_.createOrder(request);
    if (placed.data.id.trimmed().isEmpty()) throw AppError(AppErrorCode::serverError, QStringLiteral("سفارش ثبت نشد."));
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

KeptChange<Order> OrdersRepository::keepOffline(const PlaceOrderRequest &request, const QString &offlineId) {
    const Json body = request.toJson();
    OrderBuildOptions options;
    options.placedAt = request.placedAt;
    // The next number of its business day (the day starts at 04:00) on this device.
    options.orderNumber =
        nextLocalOrderNumber(request.branchId, request.placedAt.value_or(QDateTime::currentDateTime()));
    Order order = OrderPayloadBuilder::build(offlineId, body, options);
    Json stored = order.toJson();
    stored["client_order_id"] = request.clientOrderId->toStdString();
    db_.upsertLocalOrder(stored);
    auto envelope = SyncMutationEnvelope::create(QStringLiteral("create"), QStringLiteral("order"), offlineId, body,
                                                 SyncStrategy::hubFirst);
    qCInfo(lcOrders) << "createOrder: queued" << offlineId << "as number" << options.orderNumber;
    return {std::move(order), std::move(envelope)};
}

Order OrdersRepository::storeCloudCopy(const Order &cloud, const std::optional<Json> &extra) {
    Order kept = cloud;
    if (const auto stored = db_.getLocalOrderById(cloud.id)) {
        try {
            kept = keepLocalPayments(cloud, Order::fromJson(*stored));
        } catch (const std::exception &e) {
            qCWarning(lcOrders) << "local copy of" << cloud.id << "unreadable, the cloud's taken:" << e.what();
        }
    }
    Json row = kept.toJson();
    if (extra)
        for (auto it = extra->begin(); it != extra->end(); ++it)
            row[it.key()] = it.value();
    db_.upsertLocalOrder(row);
    return kept;
}

QCoro::Task<ApiResponse<Order>> OrdersRepository::updateOrderStatus(QString orderId, QString status,
                                                                    std::optional<int> prepMinutes) {
    ApiResponse<Order> answer = co_await api_.updateOrderStatus(orderId, status, prepMinutes);
    answer.data = storeCloudCopy(answer.data);
    emit ordersChanged();
    co_return answer;
}

QCoro::Task<ApiResponse<Order>> OrdersRepository::cancelOrder(QString orderId, QString reason) {
    ApiResponse<Order> answer = co_await api_.cancelOrder(orderId, reason, QStringLiteral("auto"));
    answer.data = storeCloudCopy(answer.data);
    emit ordersChanged();
    co_return answer;
}

QCoro::Task<ApiResponse<Order>> OrdersRepository::cancelOrderWith(QString orderId, QString reason, QString disposition,
                                                                  Json items) {
    ApiResponse<Order> answer = co_await api_.cancelOrder(orderId, reason, disposition, items);
    answer.data = storeCloudCopy(answer.data);
    emit ordersChanged();
    co_return answer;
}

QCoro::Task<ApiResponse<Order>> OrdersRepository::markWaitingPayment(QString orderId, OptText reason) {
    ApiResponse<Order> answer = co_await api_.markWaitingPayment(orderId, reason);
    answer.data = storeCloudCopy(answer.data);
    emit ordersChanged();
    co_return answer;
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

QCoro::Task<ApiResponse<Order>> OrdersRepository::recordPayment(QString orderId, Json payload) {
    if (!payload.is_object()) payload = Json::object();
    QString operationId = payloadText(payload, {"operation_id", "idempotency_key", "id"}).value_or(QString());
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
    if (auto pan = payloadText(working, {"card_pan"})) working["card_pan"] = maskCardPan(*pan).toStdString();
    const QString requested = payloadText(working, {"advance_to_status", "target_status"}).value_or(QString());
    try {
        ApiResponse<Order> answer = co_await api_.recordPayment(orderId, working);
        if (!answer.data.id.trimmed().isEmpty()) answer.data = storeCloudCopy(answer.data);
        emit ordersChanged();
        co_return answer;
    } catch (const AppError &error) {
        if (error.code() != AppErrorCode::notFound && error.code() != AppErrorCode::networkError) throw;
        const auto stored = db_.getLocalOrderById(orderId);
        if (!stored) throw;
        const Order order = Order::fromJson(*stored);
        for (const OrderPayment &p : order.payments)
            if (p.id == operationId || p.referenceNumber == operationId) {
                ApiResponse<Order> same;
                same.data = order;
                same.isOffline = true;
                co_return same;
            }
        const QDateTime now = QDateTime::currentDateTime();
        const Order updated =
            applyPaymentToOrder(order, paymentFromPayload(order, working, operationId, now), requested, now);
        Json row = *stored;
        const Json fresh = updated.toJson();
        for (auto it = fresh.begin(); it != fresh.end(); ++it)
            row[it.key()] = it.value();
        db_.upsertLocalOrder(row);
        emit ordersChanged();
        ApiResponse<Order> local;
        local.data = updated;
        local.isOffline = true;
        co_return local;
    }
}

} // namespace qiro::app::orders
