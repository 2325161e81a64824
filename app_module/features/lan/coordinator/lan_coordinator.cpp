/*
 * Starts, renews and stops the LAN services as the session, the branch, the hub server and the
 * app's focus change. Those changes go through startForSession, which spawns desktopPath on a hub
 * or workerPath on a worker and counts it in pending_ until it ends. On a hub, signature_ holds
 * what was last advertised, so a repeated trigger does nothing; it has to be cleared where
 * advertising stops. While paused_ is set, session and branch changes are stored but start
 * nothing, until resumeAfterLocalReset applies the session it is given.
 */
#include "features/lan/coordinator/lan_coordinator.h"

#include "common/async/spawn.h"
#include "features/lan/hub/lan_hub_server.h"

#include <QCoro/QCoroSignal>
#include <QDebug>

#include <typeinfo>

namespace qiro::app::lan {

LanRole lanRoleFromEnvironment() {
    // Case and outer spaces are ignored, so " Worker " gives worker; an unset variable or other
    // text gives hub.
    return qEnvironmentVariable("QIRO_LAN_ROLE").trimmed().toLower() == QLatin1String("worker") ? LanRole::worker
                                                                                                : LanRole::hub;
}

LanCoordinator::LanCoordinator(Deps deps, QObject *parent) : QObject(parent), deps_(std::move(deps)) {
    if (LanHubServer *server = deps_.hubServer ? deps_.hubServer() : nullptr) {
        // The hub advertises itself once it listens (it starts with the session).
        // The beacon says the branch the hub serves: again when that changes.
        connect(server, &LanHubServer::servedScopeChanged, this, [this] {
            // A scope change that leaves the advertised values the same ends at the signature
            // check in desktopPath.
            if (started_ && deps_.role == LanRole::hub) startForSession();
        });
        connect(server, &LanHubServer::runningChanged, this, [this](bool running) {
            if (running && started_ && deps_.role == LanRole::hub) startForSession();
            if (!running) {
                // With the old signature kept, a server that comes back on the same port and
                // address would look already advertised, and the beacon would stay silent.
                signature_.reset();
                advertised_.reset();
                if (deps_.role == LanRole::hub && deps_.discovery.beacon())
                    deps_.discovery.beacon()->stopBroadcasting();
            }
        });
    }
}

// Spawned starts and a waiting pause hold their own share of this flag and test it after their
// wait, before they touch members again.
LanCoordinator::~LanCoordinator() { *alive_ = false; }

QString LanCoordinator::branchInUse() const {
    // The selected branch wins, and an unset or empty one falls back to the session's. Only the
    // worker path uses this; the hub advertises the branch its server serves.
    if (branchId_ && !branchId_->isEmpty()) return *branchId_;
    return session_ && session_->branchId ? *session_->branchId : QString();
}

void LanCoordinator::handleSession(std::optional<LanSessionView> session) {
    const std::optional<LanSessionView> previous = session_;
    session_ = std::move(session);
    // The session is stored before this return, so a pause loses no change, but services are
    // neither started nor stopped.
    if (paused_) return;
    if (session_ && session_->vendorId && !session_->vendorId->isEmpty()) {
        startForSession();
        started_ = true;
    } else if (previous && previous->vendorId) {
        // Reached only if the session before had a vendor id, so a first call without a session
        // stops nothing.
        stopAll();
        started_ = false;
    }
}

void LanCoordinator::handleBranchChanged(std::optional<QString> branchId) {
    // A repeated notice of the same branch ends here; on a worker it would otherwise begin another
    // scan.
    if (branchId == branchId_) return;
    branchId_ = std::move(branchId);
    if (paused_) return;
    if (session_ && session_->vendorId && !session_->vendorId->isEmpty()) startForSession();
}

void LanCoordinator::startForSession(bool forceAdvertise) {
    if (paused_) return;
    const std::shared_ptr<bool> alive = alive_;
    // Counted before the spawn, because pauseForLocalReset waits for this number to reach zero and
    // must also see a start that has only just begun.
    ++pending_;
    common::spawn(
        [this, alive, forceAdvertise]() -> QCoro::Task<void> {
            try {
                if (deps_.role == LanRole::hub)
                    co_await desktopPath(forceAdvertise);
                else
                    co_await workerPath();
            } catch (const std::exception &e) {
                qDebug().noquote() << "Could not start LAN services: " + QString::fromUtf8(typeid(e).name());
            }
            // The flag is read before pending_, which is gone with the object. Of two overlapping
            // starts, the first to end takes the count from 2 to 1 and emits nothing; the second
            // reaches 0 and wakes the pause.
            if (*alive && --pending_ == 0) emit startsEnded();
        },
        QStringLiteral("[LanCoordinator] start"));
}

QCoro::Task<void> LanCoordinator::desktopPath(bool forceAdvertise) {
    const std::shared_ptr<bool> alive = alive_;
    // Comes before the checks below, so a station in the hub role gives up its worker connection
    // even while its server is not running.
    deps_.worker.disconnect(true);
    LanHubServer *server = deps_.hubServer ? deps_.hubServer() : nullptr;
    if (!server || !session_) co_return;
    // The hub module starts the server with the session; its running signal
    // brings the coordinator back here once it listens.
    if (!server->isRunning()) co_return;
    const QStringList ips = server->localIpAddressesCached();
    // Without a known address the loopback one is used. A later start that finds a real address
    // then builds a different signature and advertises again.
    const QString ip = ips.isEmpty() ? QStringLiteral("127.0.0.1") : ips.first();
    // The branch the hub serves (none on "all branches" of several), not the page filter.
    const QString branch = server->guard().scope().branchId;
    const auto part = [](const std::optional<QString> &v) { return v ? *v : QStringLiteral("null"); };
    // Vendor "v1", no branch, port 5000, address A and user "u1" give "v1|null|5000|A|u1". A
    // change in one part is enough to advertise again.
    const QString signature = part(session_->vendorId) + u'|' + (branch.isEmpty() ? QStringLiteral("null") : branch) +
                              u'|' + QString::number(server->port()) + u'|' + ip + u'|' + part(session_->userId);
    if (!forceAdvertise && signature_ == signature) co_return;
    // Set before the co_await at the end, so a second start with the same values returns above
    // while the first is still under way.
    signature_ = signature;
    LanDeviceInfo hub;
    hub.deviceId = deps_.deviceId.isEmpty() ? QStringLiteral("hub_pos") : deps_.deviceId;
    hub.deviceName = session_->vendorName.value_or(QStringLiteral("Qiro")) + QStringLiteral(" POS Hub");
    hub.platform = QStringLiteral("desktop");
    hub.ipAddress = ip;
    hub.port = server->port();
    hub.role = LanDeviceRole::hub;
    hub.vendorId = session_->vendorId;
    if (!branch.isEmpty()) hub.branchId = branch;
    hub.version = QStringLiteral("1.0.0");
    hub.isSameVendor = true;
    hub.isSameBranch = true;
    qDebug().noquote() << "[LanCoordinator] Starting background UDP beacon advertising for Hub (Vendor: " +
                              part(hub.vendorId) + ", Branch: " + part(hub.branchId) + ")";
    advertised_ = hub;
    co_await deps_.discovery.startAdvertising(hub);
}

QCoro::Task<void> LanCoordinator::workerPath() {
    deps_.worker.prepareForAutoConnect();
    const QString branch = branchInUse();
    // The scope's device id is this installation's, never the user's: a
    // worker signed in as the hub's user must still hear the hub's beacons.
    deps_.discovery.updateScope(branch.isEmpty() ? std::nullopt : std::optional<QString>(branch), deps_.deviceId,
                                session_ ? session_->vendorId : std::nullopt);
    qDebug().noquote() << "[LanCoordinator] Starting background LAN discovery scanning for worker handheld...";
    // Runs after updateScope, so this scan begins with the current branch and vendor and not those
    // of an earlier session.
    co_await deps_.discovery.startScanning();
}

void LanCoordinator::stopAll() {
    qDebug().noquote() << "[LanCoordinator] Stopping background LAN services upon logout...";
    // Otherwise the same user signing in again would produce the same signature and the hub would
    // not be advertised.
    signature_.reset();
    advertised_.reset();
    // The hub module stops the server itself at sign-out.
    if (deps_.role == LanRole::worker) deps_.worker.disconnect(true);
    deps_.discovery.stop();
}

QCoro::Task<void> LanCoordinator::pauseForLocalReset() {
    // Set before the wait, so no new start can join in and the loop below has only the starts
    // already counted to wait for.
    paused_ = true;
    started_ = false;
    signature_.reset();
    const std::shared_ptr<bool> alive = alive_;
    while (*alive && pending_ > 0)
        co_await qCoro(this, &LanCoordinator::startsEnded);
    // The coordinator may have been destroyed during the wait, so the flag is tested again before
    // deps_ is used.
    if (*alive) deps_.discovery.stop();
}

void LanCoordinator::resumeAfterLocalReset(std::optional<LanSessionView> session) {
    // Has to come first, since handleSession only stores the session while paused_ is set.
    paused_ = false;
    handleSession(std::move(session));
}

void LanCoordinator::appResumed() {
    if (!started_) return;
    if (deps_.role == LanRole::hub) {
        // Forced, because the signature is usually unchanged after a resume and would end the
        // start early.
        if (session_ && session_->vendorId) startForSession(true);
    } else {
        // Scans again with the scope that workerPath set last.
        common::spawn(deps_.discovery.startScanning(), QStringLiteral("[LanCoordinator] rescan"));
    }
}

} // namespace qiro::app::lan
