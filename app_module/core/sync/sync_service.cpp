/*
 * Ties a SyncEngine to the session and keeps a snapshot of its state for display. Signals from the
 * engine and its queue lead through scheduleRefresh to refresh, which emits changed only when a
 * count or flag differs. start and stop switch the engine together with its watchdog and the
 * delayed start-up send.
 */
#include "core/sync/sync_service.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_engine.h"

#include <QDebug>
#include <QTimer>

namespace qiro::app {

SyncService::SyncService(SyncEngine &engine, common::Clock &clock, QObject *parent)
    : StateBase(parent), engine_(engine), clock_(clock) {
    connect(&engine_, &SyncEngine::activityChanged, this, &SyncService::scheduleRefresh);
    connect(&engine_.localTransport(), &LocalDbTransport::queueChanged, this, &SyncService::scheduleRefresh);
    // The engine starts out enabled; this keeps changes queued until start is called.
    engine_.setEnabled(false);
}

SyncService::~SyncService() = default;

void SyncService::start() {
    if (active_) return;
    active_ = true;
    engine_.setEnabled(true);
    engine_.startWatchdogTimer();
    startupTimer_ = clock_.createTimer();
    startupTimer_->onTimeout([this] {
        // Asked when the delay ends, since the answer may have changed since start. With no check
        // set, the send goes ahead.
        if (!active_ || (mayStart_ && !mayStart_())) return;
        common::spawn(
            [this]() -> QCoro::Task<void> {
                try {
                    co_await engine_.triggerStartupSync();
                } catch (const std::exception &e) {
                    qWarning().noquote() << "Startup sync error caught in boundary:" << e.what();
                }
            },
            QStringLiteral("startup sync"));
    });
    startupTimer_->start(SyncEngine::kStartupDelay, true);
    refresh();
}

void SyncService::stop() {
    if (!active_) return;
    active_ = false;
    startupTimer_.reset();
    engine_.stopWatchdogTimer();
    engine_.setEnabled(false);
    refresh();
}

void SyncService::retrySetAside() { engine_.retrySetAside(); }

void SyncService::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a signal raised during it queues another one.
        refreshQueued_ = false;
        refresh();
    });
}

void SyncService::refresh() {
    // Starting from the last values keeps a count that cannot be read as it was, while the two
    // flags below still update.
    int waiting = waiting_;
    int setAside = setAside_;
    try {
        waiting = engine_.localTransport().waitingCount();
        setAside = engine_.localTransport().countWithStatus(SyncStatus::failed);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[SyncService] queue counts unavailable:" << e.what();
    }
    const bool syncing = engine_.isDraining();
    const bool online = engine_.cloudAvailable();
    if (waiting == waiting_ && setAside == setAside_ && syncing == syncing_ && online == online_) return;
    waiting_ = waiting;
    setAside_ = setAside;
    syncing_ = syncing;
    online_ = online;
    emit changed();
}

} // namespace qiro::app
