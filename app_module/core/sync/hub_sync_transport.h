#pragma once

#include "core/sync/sync_transport.h"

#include <functional>

namespace qiro::app {

class LanWorkerClient;

// Hands a worker's queued order changes to the branch's LAN hub: creates in
// one batch call, status changes and payments one by one. Never pushes to a
// hub this device runs itself.
class HubSyncTransport : public SyncTransport {
public:
    // `hubServerRunning`: whether this device runs the hub (empty: it cannot).
    HubSyncTransport(LanWorkerClient *worker, std::function<bool()> hubServerRunning);

    QString name() const override { return QStringLiteral("hub"); }
    bool isAvailable() const override;
    QCoro::Task<SyncBatchResult> pushBatch(std::vector<SyncMutationEnvelope> batch) override;

    static QString onlyOrdersReason() {
        return QStringLiteral(
            "هاب فقط سفارشات را مدیریت می‌کند. ارسال مستقیم به ابر.");
    }

private:
    LanWorkerClient *worker_;
    std::function<bool()> hubServerRunning_;
};

} // namespace qiro::app
