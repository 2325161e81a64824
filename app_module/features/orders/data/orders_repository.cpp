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

} // namespace qiro::app::orders
