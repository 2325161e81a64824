#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace qiro::app {

class AppDatabase;

// The account's data on this PC, as the account reset sees it: the sync that
// must pause, the offline changes not yet settled, the LAN and print-agent
// state and the local database. Later features (sync, LAN, printers) add
// their parts through the hooks.
class LocalAccountData {
public:
    struct Hooks {
        // Pause new syncs and wait for the running ones; resume them.
        std::function<QCoro::Task<void>()> pauseSync;
        std::function<void()> resumeSync;
        // LAN discovery and the worker's and hub's account state.
        std::function<QCoro::Task<void>()> clearLanData;
        // Saved print-agent keys and the printer registry; the reset waits for
        // it, so a key left behind fails the reset instead of outliving it.
        std::function<QCoro::Task<void>()> clearPrintAgentData;
        // After a successful reset: clients and vendor caches rebuilt.
        std::function<void()> afterReset;
        // After a reset that failed part way (its marker runs it again later):
        // what the reset paused goes on meanwhile.
        std::function<void()> afterFailedReset;
    };

    explicit LocalAccountData(AppDatabase &database, Hooks hooks = {});

    Hooks &hooks() { return hooks_; }

    QCoro::Task<void> pauseSync();
    void resumeSync();
    bool isSyncPaused() const { return paused_; }
    // Rows of the offline queue that are not settled yet (0 without a queue).
    int unsettledMutationCount();
    QCoro::Task<void> clearLanData();
    QCoro::Task<void> clearPrintAgentData();
    // Empties every table of the local database in one transaction, in reverse
    // schema order. With `insistSynced` it refuses (StateError) while offline
    // changes are unsettled.
    void wipeEntireDatabase(bool insistSynced);
    void afterReset();
    void afterFailedReset();

private:
    AppDatabase &database_;
    Hooks hooks_;
    bool paused_ = false;
};

} // namespace qiro::app
