#include "core/sync/hub_sync_transport.h"

#include "common/json/lenient.h"
#include "core/sync/lan_worker_client.h"
#include "core/sync/sync_log.h"

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

namespace {

const auto &hubLog = order_loggers::hubTransport;

QString withoutOfflinePrefix(QString text) {
    const qsizetype at = text.indexOf(QStringLiteral("offline_"));
    if (at >= 0) text.remove(at, 8);
    return text;
}

} // namespace

HubSyncTransport::HubSyncTransport(LanWorkerClient *worker, std::function<bool()> hubServerRunning)
    : worker_(worker), hubServerRunning_(std::move(hubServerRunning)) {}

bool HubSyncTransport::isAvailable() const {
    const bool runsHub = hubServerRunning_ && hubServerRunning_();
    return !runsHub && worker_ && worker_->state() == LanConnectionState::connected;
}

QCoro::Task<SyncBatchResult> HubSyncTransport::pushBatch(std::vector<SyncMutationEnvelope> batch) {
    if (batch.empty()) co_return SyncBatchResult{};
    QStringList all;
    for (const auto &e : batch)
        all << e.localId;
    if (!isAvailable()) {
        sync_log::warn(hubLog, QStringLiteral("pushBatch called but Hub not connected"),
                       {{"count", QString::number(all.size())}});
        co_return SyncBatchResult::offline(all);
    }
    std::vector<const SyncMutationEnvelope *> creates, statuses, payments, others;
    for (const auto &e : batch) {
        if (e.entity == u"order" && e.action == u"create")
            creates.push_back(&e);
        else if (e.entity == u"order" && (e.action == u"update_status" || e.action == u"cancel"))
            statuses.push_back(&e);
        else if (e.entity == u"order" && (e.action == u"record_payment" || e.action == u"payment"))
            payments.push_back(&e);
        else
            others.push_back(&e);
    }
    sync_log::step(hubLog, QStringLiteral("pushBatch → Hub"),
                   {{"total", QString::number(batch.size())},
                    {"orderCreates", QString::number(creates.size())},
                    {"orderStatuses", QString::number(statuses.size())},
                    {"orderPayments", QString::number(payments.size())},
                    {"nonHub", QString::number(others.size())},
                    {"hubConnected", QStringLiteral("true")}});
    if (creates.empty() && statuses.empty() && payments.empty()) {
        sync_log::step(hubLog,
                       QStringLiteral("pushBatch: no order mutations — routing non-hub mutations to cloud via "
                                      "failed result"),
                       {{"count", QString::number(all.size())}});
        co_return SyncBatchResult::failed(onlyOrdersReason(), all, false);
    }

    SyncBatchResult r;
    try {
        QStringList acceptedCreates, acceptedStatuses, acceptedPayments;
        if (!creates.empty()) {
            std::vector<Json> maps;
            for (const auto *e : creates) {
                Json order = e->data;
                if (!order.contains("client_order_id") || order["client_order_id"].is_null())
                    order["client_order_id"] = e->localId.toStdString();
                maps.push_back(std::move(order));
            }
            sync_log::step(hubLog, QStringLiteral("pushBatch: calling syncOfflineOrders on Hub"),
                           {{"count", QString::number(maps.size())}});
            const std::vector<HubOrder> stored = co_await worker_->syncOfflineOrders(std::move(maps));
            sync_log::step(hubLog, QStringLiteral("pushBatch ← Hub: received %1 synced order(s)").arg(stored.size()));
            for (const HubOrder &order : stored) {
                const QString client = order.clientOrderId.value_or(QString());
                const QString matchKey = withoutOfflinePrefix(client.isEmpty() ? order.id : client);
                const SyncMutationEnvelope *match = nullptr;
                for (const auto *e : creates) {
                    const QString dataClient = lenient::textFormOr(e->data, "client_order_id");
                    if (e->localId == order.id || (order.clientOrderId && e->localId == client) ||
                        (order.clientOrderId && !dataClient.isEmpty() && dataClient == client) ||
                        (!matchKey.isEmpty() && (matchKey == withoutOfflinePrefix(e->localId) ||
                                                 matchKey == withoutOfflinePrefix(dataClient)))) {
                        match = e;
                        break;
                    }
                }
                if (!match) {
                    sync_log::warn(hubLog,
                                   QStringLiteral("pushBatch: Hub returned order with no matching mutation in batch"),
                                   {{"clientOrderId", client}});
                    continue;
                }
                if (acceptedCreates.contains(match->localId)) continue;
                acceptedCreates << match->localId;
                if (!order.id.isEmpty() && order.id != match->localId) {
                    r.serverIds.insert(match->localId, order.id);
                    sync_log::step(hubLog, QStringLiteral("ID swap via Hub"),
                                   {{"serverId", order.id},
                                    {"orderNumber",
                                     order.orderNumber ? QString::number(*order.orderNumber) : QStringLiteral("–")}});
                }
                if (order.orderNumber) r.orderNumbers.insert(match->localId, order.orderNumber);
            }
            if (acceptedCreates.isEmpty()) {
                sync_log::warn(hubLog, QStringLiteral("pushBatch: Hub returned 0 synced orders for %1 sent mutations — "
                                                      "retaining in queue")
                                           .arg(creates.size()));
                for (const auto *e : creates)
                    r.addFailure(
                        e->localId,
                        QStringLiteral(
                            "هاب محلی پاسخی برای سفارش ارسال نکرد (در صف باقی می‌ماند)."));
            }
        }
        for (const auto *e : statuses) {
            const QString orderId = lenient::textForm(e->data, "order_id").value_or(e->localId);
            const QString status = e->action == u"cancel"
                                       ? QStringLiteral("cancelled")
                                       : lenient::textForm(e->data, "status").value_or(QStringLiteral("pending"));
            try {
                const auto order = co_await worker_->updateOrderStatus(orderId, status);
                if (order) {
                    acceptedStatuses << e->localId;
                    sync_log::step(hubLog, QStringLiteral("pushBatch ← Hub: order status updated successfully"),
                                   {{"status", status}, {"mutationId", e->localId}});
                } else {
                    r.addFailure(e->localId, QStringLiteral("هاب سفارش را برای تغییر وضعیت پیدا نکرد"));
                }
            } catch (const std::exception &err) {
                r.addFailure(e->localId, QString::fromUtf8(err.what()));
            }
        }
        for (const auto *e : payments) {
            const QString orderId = lenient::textForm(e->data, "order_id")
                                        .value_or(lenient::textForm(e->data, "client_order_id").value_or(e->localId));
            const QString operation = lenient::textForm(e->data, "operation_id")
                                          .value_or(lenient::textForm(e->data, "idempotency_key").value_or(e->localId));
            Json body = e->data;
            body["operation_id"] = operation.toStdString();
            body["idempotency_key"] = operation.toStdString();
            if (!body.contains("id")) body["id"] = operation.toStdString();
            // Queued with amount 0 it is "the rest", which the hub takes with no amount.
            if (lenient::number(body, "amount", lenient::NumericText::accepted) == 0.0) body.erase("amount");
            try {
                const auto order = co_await worker_->recordPayment(orderId, body);
                if (order) {
                    acceptedPayments << e->localId;
                    sync_log::step(hubLog, QStringLiteral("pushBatch ← Hub: order payment recorded successfully"),
                                   {{"mutationId", e->localId}});
                } else {
                    r.addFailure(e->localId, QStringLiteral("هاب سفارش را برای ثبت پرداخت پیدا نکرد"));
                }
            } catch (const std::exception &err) {
                r.addFailure(e->localId, QString::fromUtf8(err.what()));
            }
        }
        for (const auto *e : others)
            r.addFailure(e->localId, onlyOrdersReason());
        r.succeededIds = acceptedCreates + acceptedStatuses + acceptedPayments;
        co_return r;
    } catch (const std::exception &err) {
        sync_log::error(hubLog, QStringLiteral("pushBatch failed on Hub"), QString::fromUtf8(err.what()));
        co_return SyncBatchResult::failed(QString(), all, true);
    }
}

} // namespace qiro::app
