/*
 * Forwards the sync's order calls to the worker client and reduces each order that comes back to
 * the few HubOrder fields the sync gets. The client is held through a QPointer, which turns null
 * when the client is destroyed, so the calls test it before use.
 */
#include "features/lan/coordinator/hub_sync_worker_link.h"

#include "features/lan/worker/hub_worker_client.h"

#include <stdexcept>

namespace qiro::app::lan {
namespace {

HubOrder hubOrderOf(const orders::Order &o) {
    HubOrder h;
    h.id = o.id;
    h.clientOrderId = o.clientOrderId;
    // An order without a number leaves this field at HubOrder's default.
    if (o.orderNumber) h.orderNumber = static_cast<int>(*o.orderNumber);
    return h;
}

} // namespace

HubSyncWorkerLink::HubSyncWorkerLink(HubWorkerClient &worker, QObject *parent)
    : LanWorkerClient(parent), worker_(&worker) {
    connect(&worker, &HubWorkerClient::stateChanged, this, [this](LanConnectionState s) { emit stateChanged(s); });
}

LanConnectionState HubSyncWorkerLink::state() const {
    return worker_ ? worker_->state() : LanConnectionState::disconnected;
}

QCoro::Task<std::vector<HubOrder>> HubSyncWorkerLink::syncOfflineOrders(std::vector<Json> orders) {
    // With the client gone this throws, while the two calls below return nullopt. An empty list
    // here could be taken for the hub's answer to the batch.
    if (!worker_) throw std::runtime_error(HubWorkerClient::kNoHubText.toStdString());
    const std::vector<orders::Order> stored = co_await worker_->syncOfflineOrders(std::move(orders));
    std::vector<HubOrder> out;
    out.reserve(stored.size());
    for (const orders::Order &o : stored)
        out.push_back(hubOrderOf(o));
    co_return out;
}

QCoro::Task<std::optional<HubOrder>> HubSyncWorkerLink::updateOrderStatus(QString orderId, QString status) {
    const QString noPrintAttempt; // named: a default argument inside co_await is a temporary GCC 12 mishandles
    if (!worker_) co_return std::nullopt;
    const std::optional<orders::Order> order = co_await worker_->updateOrderStatus(orderId, status, noPrintAttempt);
    // nullopt from the client is passed on as it is, so a caller sees the same result as when the
    // client is gone.
    if (!order) co_return std::nullopt;
    co_return hubOrderOf(*order);
}

QCoro::Task<std::optional<HubOrder>> HubSyncWorkerLink::recordPayment(QString orderId, Json payment) {
    if (!worker_) co_return std::nullopt;
    const std::optional<orders::Order> order = co_await worker_->recordPayment(std::move(orderId), std::move(payment));
    if (!order) co_return std::nullopt;
    co_return hubOrderOf(*order);
}

} // namespace qiro::app::lan
