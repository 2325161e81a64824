#pragma once

// Which LAN services run on this station, kept in step with the session and
// the selected branch: the hub station runs the hub and advertises it with
// the beacon; a worker scans for its hub and lets the worker client connect.

#include "features/lan/discovery/lan_discovery_service.h"
#include "features/lan/worker/hub_worker_client.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace qiro::app::lan {

class LanHubServer;

enum class LanRole { hub, worker };

// QIRO_LAN_ROLE: "worker", else the hub (this desktop station's default).
LanRole lanRoleFromEnvironment();

// What the coordinator reads of the session.
struct LanSessionView {
    std::optional<QString> vendorId;
    std::optional<QString> vendorName;
    std::optional<QString> userId;
    std::optional<QString> branchId;
    friend bool operator==(const LanSessionView &, const LanSessionView &) = default;
};

class LanCoordinator : public QObject {
    Q_OBJECT
public:
    struct Deps {
        LanRole role = LanRole::hub;
        LanDiscoveryService &discovery;
        HubWorkerClient &worker;
        // The hub server, or none where this station runs no hub.
        std::function<LanHubServer *()> hubServer;
        // This installation's device id (the hub's advertised id).
        QString deviceId;
    };

    explicit LanCoordinator(Deps deps, QObject *parent = nullptr);
    ~LanCoordinator() override;

    void handleSession(std::optional<LanSessionView> session);
    void handleBranchChanged(std::optional<QString> branchId);
    QCoro::Task<void> pauseForLocalReset();
    void resumeAfterLocalReset(std::optional<LanSessionView> session);
    void appResumed();

    bool isStarted() const { return started_; }
    bool isPaused() const { return paused_; }
    LanRole role() const { return deps_.role; }
    // The record the hub station advertises now, if any.
    const std::optional<LanDeviceInfo> &advertised() const { return advertised_; }

signals:
    void startsEnded();

private:
    void startForSession(bool forceAdvertise = false);
    QCoro::Task<void> desktopPath(bool forceAdvertise);
    QCoro::Task<void> workerPath();
    void stopAll();
    QString branchInUse() const;

    Deps deps_;
    std::optional<LanSessionView> session_;
    std::optional<QString> branchId_;
    std::optional<QString> signature_;
    std::optional<LanDeviceInfo> advertised_;
    bool started_ = false;
    bool paused_ = false;
    int pending_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::lan
