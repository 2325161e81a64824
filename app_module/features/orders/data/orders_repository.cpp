#include "orders_repository.h"

#include "core/database/app_database.h"
#include "core/errors/app_error.h"

#include <QLoggingCategory>
#include <QUuid>

#include <algorithm>
#include <set>

Q_LOGGING_CATEGORY(lcOrders, "qiro.orders")

namespace qiro::app::orders {

namespace {
// Local-only members of a stored order's payload.
constexpr const char *kPendingCreate = "pending_create";
constexpr const char *kRefusedMessage = "refused_message";
constexpr const char *kUnreadable = "unreadable_create";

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

std::vector<Json> OrdersRepository::storedCreates() const {
    std::vector<Json> out;
    for (Json &row : db_.getLocalOrders())
        if (row.contains(kPendingCreate) || row.contains(kUnreadable)) out.push_back(std::move(row));
    return out;
}

std::vector<PendingOrderCreate> OrdersRepository::pendingCreates() const {
    std::vector<PendingOrderCreate> out;
    for (const Json &row : storedCreates()) {
        try {
            PendingOrderCreate p;
            p.order = Order::fromJson(row);
            p.clientOrderId = QString::fromStdString(row.value("client_order_id", std::string()));
            if (auto it = row.find(kRefusedMessage); it != row.end() && it->is_string())
                p.refusedMessage = QString::fromStdString(it->get<std::string>());
            out.push_back(std::move(p));
        } catch (const std::exception &e) {
            qCWarning(lcOrders) << "stored order cannot be read:" << e.what();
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
    for (const Json &row : storedCreates())
        if (row.contains(kUnreadable)) out << QString::fromStdString(row.value("client_order_id", std::string()));
    return out;
}

void OrdersRepository::discardPendingCreate(const QString &clientOrderId) {
    if (clientOrderId.trimmed().isEmpty()) return;
    db_.deleteRows(AppDatabase::localOrders(), QStringLiteral("client_order_id = ?"), {SqlValue(clientOrderId)});
    emit ordersChanged();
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
    try {
        ApiResponse<Order> placed = co_await api_.createOrder(complete);
        Json stored = placed.data.toJson();
        stored["client_order_id"] = complete.clientOrderId->toStdString();
        db_.upsertLocalOrder(stored);
        emit ordersChanged();
        co_return placed;
    } catch (const AppError &error) {
        // Refused by the cloud: the user has to fix it; queueing would resend it forever.
        if (!isConnectionFailure(error)) throw;
        qCInfo(lcOrders) << "cloud unreachable, order kept for later:" << *complete.clientOrderId;
    }
    co_return co_await storeOffline(complete);
}

QCoro::Task<ApiResponse<Order>> OrdersRepository::storeOffline(PlaceOrderRequest request) {
    Json body = request.toJson();
    Json asOrder = body;
    asOrder["id"] = body["client_order_id"];
    if (!asOrder.contains("status")) asOrder["status"] = "pending";
    Order order = Order::fromJson(asOrder);
    order.businessDate = calculateBusinessDate(order.createdAt);
    Json stored = order.toJson();
    stored["client_order_id"] = body["client_order_id"];
    stored[kPendingCreate] = body;
    db_.upsertLocalOrder(stored);
    emit ordersChanged();
    ApiResponse<Order> response;
    response.data = order;
    response.isOffline = true;
    co_return response;
}

QCoro::Task<int> OrdersRepository::flushPendingCreates() {
    int accepted = 0;
    for (Json row : storedCreates()) {
        if (row.contains(kRefusedMessage) || row.contains(kUnreadable)) continue;
        const QString clientId = QString::fromStdString(row.value("client_order_id", std::string()));
        const Json &body = row[kPendingCreate];
        PlaceOrderRequest request;
        bool readable = body.is_object() && body.contains("branch_id") && body["branch_id"].is_string();
        if (readable) {
            try {
                Order::fromJson(body); // the same checks the cloud's answer gets
            } catch (const std::exception &e) {
                qCWarning(lcOrders) << "stored create" << clientId << "cannot be decoded:" << e.what();
                readable = false;
            }
        } else {
            qCWarning(lcOrders) << "stored create" << clientId << "has no readable request";
        }
        if (!readable) {
            // Kept aside and visible; never silently dropped.
            row[kUnreadable] = true;
            db_.upsertLocalOrder(row);
            continue;
        }
        try {
            const ApiResponse<Order> answer = co_await api_.createOrderFromBody(body);
            const Order &placed = answer.data;
            db_.deleteRows(AppDatabase::localOrders(), QStringLiteral("client_order_id = ? AND id <> ?"),
                           {SqlValue(clientId), SqlValue(placed.id)});
            Json stored = placed.toJson();
            stored["client_order_id"] = clientId.toStdString();
            db_.upsertLocalOrder(stored);
            ++accepted;
        } catch (const AppError &error) {
            if (isConnectionFailure(error)) break; // still unreachable: try again later
            row[kRefusedMessage] = error.message().toStdString();
            db_.upsertLocalOrder(row);
            qCWarning(lcOrders) << "cloud refused stored order" << clientId << ":" << error.message();
        }
    }
    emit ordersChanged();
    co_return accepted;
}

QCoro::Task<ApiResponse<Order>> OrdersRepository::updateOrderStatus(QString orderId, QString status,
                                                                    std::optional<int> prepMinutes) {
    ApiResponse<Order> answer = co_await api_.updateOrderStatus(orderId, status, prepMinutes);
    db_.upsertLocalOrder(answer.data.toJson());
    emit ordersChanged();
    co_return answer;
}

QCoro::Task<ApiResponse<Order>> OrdersRepository::cancelOrder(QString orderId, QString reason) {
    ApiResponse<Order> answer = co_await api_.cancelOrder(orderId, reason, QStringLiteral("auto"));
    db_.upsertLocalOrder(answer.data.toJson());
    emit ordersChanged();
    co_return answer;
}

QCoro::Task<ApiResponse<Order>> OrdersRepository::cancelOrderWith(QString orderId, QString reason, QString disposition,
                                                                  Json items) {
    ApiResponse<Order> answer = co_await api_.cancelOrder(orderId, reason, disposition, items);
    db_.upsertLocalOrder(answer.data.toJson());
    emit ordersChanged();
    co_return answer;
}

QCoro::Task<ApiResponse<Order>> OrdersRepository::markWaitingPayment(QString orderId, OptText reason) {
    ApiResponse<Order> answer = co_await api_.markWaitingPayment(orderId, reason);
    db_.upsertLocalOrder(answer.data.toJson());
    emit ordersChanged();
    co_return answer;
}

QCoro::Task<bool> OrdersRepository::resendRefusedCreate(QString clientOrderId, std::optional<Json> correctedBody) {
    for (Json row : storedCreates()) {
        if (QString::fromStdString(row.value("client_order_id", std::string())) != clientOrderId) continue;
        row.erase(kRefusedMessage);
        if (correctedBody && correctedBody->is_object()) {
            Json body = *correctedBody;
            body["client_order_id"] = clientOrderId.toStdString();
            row[kPendingCreate] = body;
            row.erase(kUnreadable);
        }
        db_.upsertLocalOrder(row);
        co_await flushPendingCreates();
        for (const PendingOrderCreate &p : pendingCreates())
            if (p.clientOrderId == clientOrderId) co_return false;
        co_return true;
    }
    co_return false;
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
        if (!answer.data.id.trimmed().isEmpty()) db_.upsertLocalOrder(answer.data.toJson());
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
