#pragma once

// The sync's view of this worker's hub: its queued creates, status changes
// and payments go through the worker's own checked client, with its actor
// keys and its log lines. Outlives the client safely: once it is gone, the
// hub reads as disconnected and nothing is sent.

#include "core/sync/lan_worker_client.h"

#include <QPointer>

namespace qiro::app::lan {

class HubWorkerClient;

class HubSyncWorkerLink : public LanWorkerClient {
    Q_OBJECT
public:
    explicit HubSyncWorkerLink(HubWorkerClient &worker, QObject *parent = nullptr);

    LanConnectionState state() const override;
    QCoro::Task<std::vector<HubOrder>> syncOfflineOrders(std::vector<Json> orders) override;
    QCoro::Task<std::optional<HubOrder>> updateOrderStatus(QString orderId, QString status) override;
    QCoro::Task<std::optional<HubOrder>> recordPayment(QString orderId, Json payment) override;

private:
    QPointer<HubWorkerClient> worker_;
};

} // namespace qiro::app::lan
