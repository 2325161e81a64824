#include "orders_providers.h"

#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/notifications/notification_payload.h"
#include "core/realtime/realtime_service.h"
#include "features/printers/domain/order_printing.h"

namespace qiro::app::orders {

namespace {
bool isOrderEvent(NotificationType type) {
    return type == NotificationType::newOrder || type == NotificationType::orderCancelled ||
           type == NotificationType::orderStatusChanged || type == NotificationType::orderPaymentRecorded;
}
QString messageOf(const std::exception &e) {
    if (const auto *app = dynamic_cast<const AppError *>(&e)) return app->message();
    return QStringLiteral("خطایی رخ داد. دوباره تلاش کنید.");
}
} // namespace

OrdersListNotifier::OrdersListNotifier(OrdersRepository &repository, RealtimeService *realtime, QObject *parent)
    : QObject(parent), repository_(repository) {
    if (realtime)
        connect(realtime, &RealtimeService::eventReceived, this,
                [this](const NotificationPayload &p) { onRealtimeEvent(p); });
}

void OrdersListNotifier::onRealtimeEvent(const NotificationPayload &payload) {
    if (isOrderEvent(payload.type)) invalidate();
}

void OrdersListNotifier::setQuery(OrdersQuery query) {
    query_ = std::move(query);
    query_.page = 1;
    invalidate();
}

void OrdersListNotifier::invalidate() {
    QPointer<OrdersListNotifier> self(this);
    common::spawn(
        [self]() -> QCoro::Task<void> {
            if (self) co_await self->reload();
        },
        QStringLiteral("orders list reload"));
}

QCoro::Task<void> OrdersListNotifier::reload() {
    if (loading_) {
        // One load at a time; a request during it loads once more after it.
        reloadAgain_ = true;
        co_return;
    }
    QPointer<OrdersListNotifier> self(this);
    do {
        reloadAgain_ = false;
        loading_ = true;
        emit changed();
        const OrdersQuery query = query_;
        try {
            // Orders placed while the cloud was unreachable go first, so the list shows their numbers.
            if (!repository_.pendingCreates().empty()) {
                co_await repository_.flushPendingCreates();
                if (!self) co_return;
            }
            ApiResponse<std::vector<Order>> answer = co_await repository_.getOrders(query);
            if (!self) co_return;
            orders_ = std::move(answer.data);
            offline_ = answer.isOffline;
            error_.reset();
        } catch (const std::exception &e) {
            if (!self) co_return;
            error_ = messageOf(e);
        }
        loading_ = false;
        ++loadCount_;
        emit changed();
    } while (reloadAgain_);
}

QCoro::Task<bool> OrdersListNotifier::updateStatus(QString orderId, QString status) {
    QPointer<OrdersListNotifier> self(this);
    const std::vector<Order> before = orders_;
    for (Order &o : orders_)
        if (o.id == orderId) o.status = status;
    emit changed();
    try {
        ApiResponse<Order> answer = co_await repository_.updateOrderStatus(orderId, status);
        if (!self) co_return true;
        for (Order &o : orders_)
            if (o.id == orderId) o = answer.data;
        emit changed();
        // Printing runs on its own; the status change never waits for it.
        if (printing_)
            common::spawn(printing_->handleOrderStatusChanged(answer.data, answer.isOffline, status),
                          QStringLiteral("print on status change"));
        co_return true;
    } catch (const std::exception &e) {
        if (!self) co_return false;
        orders_ = before;
        error_ = messageOf(e);
        emit changed();
        co_return false;
    }
}

QCoro::Task<bool> OrdersListNotifier::cancel(QString orderId, QString reason) {
    QPointer<OrdersListNotifier> self(this);
    try {
        ApiResponse<Order> answer = co_await repository_.cancelOrder(orderId, reason);
        if (!self) co_return true;
        for (Order &o : orders_)
            if (o.id == orderId) o = answer.data;
        emit changed();
        co_return true;
    } catch (const std::exception &e) {
        if (!self) co_return false;
        error_ = messageOf(e);
        emit changed();
        co_return false;
    }
}

PlaceOrderNotifier::PlaceOrderNotifier(OrdersRepository &repository, OrdersListNotifier &list, QObject *parent)
    : QObject(parent), repository_(repository), list_(list) {}

QCoro::Task<std::optional<Order>> PlaceOrderNotifier::placeOrder(PlaceOrderRequest request) {
    QPointer<PlaceOrderNotifier> self(this);
    placing_ = true;
    error_.reset();
    emit changed();
    std::optional<Order> placed;
    try {
        ApiResponse<Order> answer = co_await repository_.createOrder(std::move(request));
        if (!self) co_return answer.data;
        placed = answer.data;
        lastOffline_ = answer.isOffline;
    } catch (const std::exception &e) {
        if (!self) co_return std::nullopt;
        error_ = messageOf(e);
    }
    placing_ = false;
    emit changed();
    if (placed) list_.invalidate();
    co_return placed;
}

} // namespace qiro::app::orders
