#pragma once

#include "core/sync/sync_mutation_envelope.h"
#include "core/sync/sync_transport.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qiro::common {
class Clock;
class Notifier;
class Timer;
} // namespace qiro::common

namespace qiro::app {

class LanWorkerClient;
class LocalDbTransport;

// Moves queued changes from this device to the hub or the cloud. Every
// offline-capable write is queued first (stageAndSync) and pushed at once
// when a destination answers; triggerSync drains the queue.
//
// Delivery rules: the changes of one record go out one at a time in the
// order they were made; a change that failed for a passing reason waits a
// growing delay of its own before it is sent again; a change the destination
// refused is marked failed with the reason and is sent again with every
// later run (retrySetAside sends it at once), without holding up other records; an
// attempt that could not reach the destination is no failure.
class SyncEngine : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kWatchdogPeriod{60000};
    static constexpr std::chrono::milliseconds kStartupDelay{2000};
    static constexpr std::chrono::milliseconds kFlushLimit{2000};
    static constexpr std::chrono::milliseconds kFirstBackoff{5000};
    static constexpr std::chrono::milliseconds kMaxBackoff{600000};
    // Changes per push; a longer queue goes out in several pushes.
    static constexpr int kMaxBatch = 200;

    using OrderRenamed =
        std::function<void(const QString &localId, const QString &serverId, std::optional<int> orderNumber)>;

    struct Deps {
        LocalDbTransport &local;
        SyncTransport &cloud;
        SyncTransport &hub;
        CloudReachability &network;
        LanWorkerClient *worker = nullptr;
        std::function<bool()> hubServerRunning; // empty: this device runs no hub
        common::Clock &clock;
    };

    explicit SyncEngine(Deps deps, QObject *parent = nullptr);
    ~SyncEngine() override;

    // Queues the change, then pushes it when a destination is reachable and no
    // earlier change of the same record waits. Nothing when it stayed queued.
    // Throws StateError "Local data reset in progress" while paused or disposed.
    QCoro::Task<std::optional<SyncBatchResult>> stageAndSync(SyncMutationEnvelope envelope);
    // The queueing half of stageAndSync, for a caller that writes the record
    // in the same transaction: the record and its change commit (and reach the
    // disk) together. Returns the row key, to be set as the envelope's
    // queueKey before pushQueued; nothing while paused or disposed (stage it
    // then with stageAndSync, which says why).
    std::optional<QString> queueOnly(const SyncMutationEnvelope &envelope);
    // The pushing half, for an envelope queueOnly queued.
    QCoro::Task<std::optional<SyncBatchResult>> pushQueued(SyncMutationEnvelope envelope);
    // Drains the queue; single flight (a call during a drain asks for one more pass).
    QCoro::Task<void> triggerSync();
    QCoro::Task<void> triggerStartupSync();
    void startWatchdogTimer();
    void stopWatchdogTimer();
    QCoro::Task<void> pauseForLocalReset();
    void resumeAfterLocalReset();
    QCoro::Task<void> flushPendingSync();
    void dispose();

    // Sends set-aside changes again (all of them when `rowKeys` is empty).
    void retrySetAside(const QStringList &rowKeys = {});
    // Signed out: changes are only queued, nothing is pushed or drained.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

    bool isHubStation() const;
    bool isDraining() const { return running_; }
    bool isPaused() const { return paused_; }
    bool isDisposed() const { return disposed_; }
    bool cloudAvailable() const;
    // When a row that failed for a passing reason may be sent again (none: now).
    std::optional<std::chrono::steady_clock::time_point> retryNotBefore(const QString &rowKey) const;
    int failedAttempts(const QString &rowKey) const;
    LocalDbTransport &localTransport() const { return local_; }

    OrderRenamed onOrderRenamed;

signals:
    // The distinct entities of one applied result with accepted changes.
    void syncCompleted(const QStringList &entities);
    // Draining started or ended, or the queue was settled.
    void activityChanged();
    // The cloud gave an order its server id (and number; 0 when it gave none).
    // Besides onOrderRenamed, for any number of listeners (the LAN hub's store).
    void orderRenamed(const QString &localId, const QString &serverId, int orderNumber);
    // A seating change kept here that the cloud cannot apply (it refused it,
    // or the seating it names is unknown there) left the queue: the table has
    // moved on since, and sending it again would never succeed.
    void seatingChangeDropped(const QString &entity, const QString &action, const QString &reason);

private:
    struct Backoff {
        int failures = 0;
        std::chrono::steady_clock::time_point notBefore;
    };

    QCoro::Task<std::optional<SyncBatchResult>> stage(SyncMutationEnvelope envelope, bool queued);
    QCoro::Task<std::optional<SyncBatchResult>> staged(SyncMutationEnvelope envelope, bool queued);
    QCoro::Task<void> drain();
    QCoro::Task<bool> pass();
    // settleRenames: the renames the push brought are applied in the commit
    // that settles it (one commit, not one for the queue and one per table).
    QCoro::Task<SyncBatchResult> push(SyncTransport &transport, std::vector<SyncMutationEnvelope> batch,
                                      bool settleRenames = false);
    QCoro::Task<void> watchdogTick();
    void processBatchResult(const SyncBatchResult &result, const std::vector<SyncMutationEnvelope> &batch,
                            bool fromCloud);
    // Applies the server ids collected since the last call: one rewrite of the
    // queue per entity type, however many changes a pass sent.
    void flushRenames();
    void recordFailure(const QString &rowKey);
    bool isDue(const QString &rowKey) const;
    bool routesToHub(const SyncMutationEnvelope &envelope) const;
    bool destinationReachable() const;
    bool seatingChangeWaits(const SyncMutationEnvelope &envelope);

    LocalDbTransport &local_;
    SyncTransport &cloud_;
    SyncTransport &hub_;
    CloudReachability &network_;
    LanWorkerClient *worker_;
    std::function<bool()> hubServerRunning_;
    common::Clock &clock_;

    bool running_ = false;
    bool rerun_ = false;
    bool disposed_ = false;
    bool paused_ = false;
    bool enabled_ = true;
    int stagingInFlight_ = 0;
    // Row keys handed to a transport and not yet answered: never returned to
    // pending under their running push, or the record would be sent twice.
    QSet<QString> inFlight_;
    std::unique_ptr<common::Notifier> drainDone_;
    std::unique_ptr<common::Notifier> stagingIdle_;
    std::unique_ptr<common::Timer> watchdog_;
    QHash<QString, Backoff> backoff_;
    struct Rename {
        QString entity;
        QString localId;
        QString serverId;
        std::optional<int> orderNumber;
    };
    std::vector<Rename> pendingRenames_;
    QList<QMetaObject::Connection> subscriptions_;
    std::shared_ptr<bool> alive_;
};

} // namespace qiro::app
