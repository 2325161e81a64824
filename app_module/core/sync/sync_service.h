#pragma once

#include "core/state/state_base.h"

#include <functional>
#include <memory>

namespace qiro::common {
class Clock;
class Timer;
} // namespace qiro::common

namespace qiro::app {

class SyncEngine;

// What features and the shell hold of the sync: the engine, its life with
// the session, and the state a screen shows (changes waiting, changes set
// aside after a refusal, whether it is sending, whether the cloud answers).
class SyncService : public StateBase {
    Q_OBJECT
public:
    SyncService(SyncEngine &engine, common::Clock &clock, QObject *parent = nullptr);
    ~SyncService() override;

    // Signed in: changes are pushed, the watchdog runs and, shortly after,
    // whatever an earlier run left in the queue is sent.
    void start();
    // Signed out: changes are only queued.
    void stop();
    // Asked when the start-up send is due: it runs only when this answers true
    // (no reset of the local data pending, a session present).
    void setStartupCheck(std::function<bool()> mayStart) { mayStart_ = std::move(mayStart); }

    bool isActive() const { return active_; }
    bool isSyncing() const { return syncing_; }
    bool isOnline() const { return online_; }
    int waitingCount() const { return waiting_; }
    int setAsideCount() const { return setAside_; }
    // Sends the changes set aside after a refusal once more.
    void retrySetAside();
    // Reads the counts again now (they follow the queue by themselves).
    void refresh();

    SyncEngine &engine() const { return engine_; }

private:
    void scheduleRefresh();

    SyncEngine &engine_;
    common::Clock &clock_;
    std::unique_ptr<common::Timer> startupTimer_;
    std::function<bool()> mayStart_;
    bool active_ = false;
    bool syncing_ = false;
    bool online_ = true;
    int waiting_ = 0;
    int setAside_ = 0;
    bool refreshQueued_ = false;
};

} // namespace qiro::app
