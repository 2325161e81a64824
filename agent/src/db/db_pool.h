#pragma once

// The shared handle to agent.db: a pool of SQLite connections (one writer,
// readers), the clock every stored time is taken from, and the one intake
// lock of the process. Copies share one pool. Every operation is
// synchronous and thread-safe; callers that must not block the event thread
// run it elsewhere.

#include "common/async/clock.h"
#include "common/sqlite/connection_pool.h"
#include "common/sqlite/sqlite_error.h"
#include "db/agent_error.h"
#include "db/due_jobs.h"
#include "db/job_activity.h"
#include "db/log_sync.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace qiro::agent {

struct DbPoolOptions {
    int maxConnections = 5;
    std::chrono::milliseconds acquireTimeout{5000};
    std::chrono::milliseconds busyTimeout{5000};
};

class DbPool {
public:
    using Options = DbPoolOptions;

    DbPool() = default;

    // Creates the folder of the file when missing (Io error when it cannot),
    // opens the first connection in WAL mode with foreign keys on (Database
    // error when it cannot). `clock` must outlive the pool; null means the
    // system clock.
    static DbPool create(const QString &path, common::Clock *clock = nullptr, const Options &options = Options());

    bool isValid() const { return static_cast<bool>(d); }
    const QString &path() const;

    // Leases; a pool that has no free connection within the wait gives a
    // Database error.
    common::sqlite::ConnectionPool::Lease writer() const;
    common::sqlite::ConnectionPool::Lease reader() const;

    common::Clock &clock() const;
    QDateTime now() const;
    // Held by every job intake from the first look-up to the last write.
    std::mutex &intakeLock() const;

    // Told after a change to the stored jobs commits (a job stored, a state
    // or due time changed), on the thread that made it: what shows the
    // queue follows it instead of reading it again and again.
    void setJobsChangedListener(std::function<void()> listener) const;
    void notifyJobsChanged() const;

    // Run on the store's own thread once the agent has been quiet (no
    // commit, no noteActivity) for a moment after some work: the log is
    // emptied first. Never on a timer at rest.
    void setRestListener(std::function<void()> listener) const;
    // Work that commits nothing (a preview) and should be followed by a rest.
    void noteActivity() const;

    // True for a file store in WAL mode: its commits may skip their own sync
    // (synchronous = NORMAL) and become durable through afterLogSync, so no
    // writer holds the writer connection across a sync. False for any other
    // store, whose durable commits sync themselves (FULL).
    bool syncsLogApart() const;
    // Only when syncsLogApart(): see LogSync::after. `done` runs on one of
    // the log's sync threads; it must not hold the last copy of this pool.
    // The queue's own moves pass `mayWait`: their sync waits (briefly) for
    // jobs being stored, which then share it (LogSync::after).
    void afterLogSync(LogSync::Done done, bool needsSync = true, bool mayWait = false) const;
    // The log's sync itself (null unless syncsLogApart()).
    const LogSync *logSync() const;

    // Jobs handed to the intake and not yet written. The queue's own steps
    // wait for them (at most `limit`): a client waits for its answer, while a
    // step of a job already stored waits for nobody. The log's checkpoints
    // wait for the intake to pause as well (within the log's bound).
    void addIntakeWrites(int count) const;
    void waitForIntakeWrites(std::chrono::milliseconds limit) const;
    bool intakeWritesWaiting() const;
    // Jobs written by the intake and waiting for the log's sync to be
    // answered: the checkpoints wait for them too.
    void addIntakeSyncs(int count) const;

    // The runnable jobs in pick order, for the scheduler. Every change of a
    // stored job's state or due time is told to it after its commit, with
    // the writer still held: `jobStored` with the values written, or
    // `touchJob` (the row is read again) when they are not at hand.
    DueJobIndex &dueJobs() const;
    void touchJob(const QUuid &id) const;
    void jobStored(const QUuid &id, const QString &state, const std::optional<QString> &nextAttemptAt) const;

    // The counts and newest jobs the window and tray show, followed from
    // the same stores (see JobActivity); told with the writer held.
    JobActivity &activity() const;

private:
    struct State;
    std::shared_ptr<State> d;
};

// Runs `f`, turning errors of the SQL layer into AgentError::database.
template <class F>
auto dbCall(F &&f) -> decltype(f()) {
    try {
        return f();
    } catch (const common::sqlite::SqliteError &e) {
        throw AgentError::database(QString::fromUtf8(e.what()));
    }
}

} // namespace qiro::agent
