#pragma once

// Makes commits written without a sync of their own (WAL mode, synchronous =
// NORMAL) durable, many at a time, on threads of its own: the same fdatasync
// of the same log file that a commit in FULL mode makes before it returns,
// but made without holding the writer, so the next commit is written while
// the last one reaches the disk.

#include "db/agent_error.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace qiro::agent {

class LogSync {
public:
    using Done = std::function<void(const std::optional<AgentError> &failure)>;
    // What makes a descriptor's writes durable: fdatasync, unless a test
    // stands in for it. 0, or an errno.
    using SyncCall = std::function<int(int fd)>;

    // `walPath` is the store's "-wal" file. Up to `syncers` syncs run at
    // once: a commit written while one runs starts its own at once instead
    // of waiting for that one to end first (on a loaded disk one sync took
    // 2-6 ms, and a client's job waited for the one under way and then its
    // own).
    explicit LogSync(std::string walPath, int syncers = 2, SyncCall syncCall = {});
    // Runs what is still queued (syncing when it needs), then stops.
    ~LogSync();
    LogSync(const LogSync &) = delete;
    LogSync &operator=(const LogSync &) = delete;

    // `done` runs on a sync thread once an fdatasync of the log that began
    // after this call has finished, with the error when it failed. Without
    // `needsSync` it waits for no sync of its own, only for its turn: every
    // `done` runs in the order they were handed in, one at a time.
    // With `mayWait`, a sync that only such waiters need waits while
    // `holding` (see holdWhile) says a commit that needs one is on its way,
    // so both share that one sync instead of the second waiting out two.
    void after(Done done, bool needsSync = true, bool mayWait = false);
    // Set once, before the first `after`; `holding` runs with this object's
    // lock held and must not call back into it. `most` bounds each hold.
    void holdWhile(std::function<bool()> holding, std::chrono::milliseconds most);

    // Syncs begun and ended so far, for checks of what an answer waited for.
    // One counts as begun when it takes its waiters.
    std::uint64_t syncsStarted() const { return m_started.load(); }
    std::uint64_t syncsFinished() const { return m_finished.load(); }

private:
    struct Waiter {
        Done done;
        std::uint64_t seq = 0;
        bool needsSync = true;
        bool mayWait = false;
    };
    // The log's file as one sync thread has it open.
    struct LogFile {
        int fd = -1;
        dev_t dev = 0;
        ino_t ino = 0;
    };
    void run();
    // Waiters that no started sync covers and that need one.
    bool uncovered() const;
    bool onlyMayWaitUncovered() const;
    // Whether the first waiter can be answered now.
    bool answerable() const;
    // Answers the waiters at the front that can be, in order.
    void answer(std::unique_lock<std::mutex> &lock);
    // 0 once every frame written to the log before the call is on disk,
    // else the error.
    int sync(LogFile &file);
    bool open(LogFile &file);

    std::string m_path;
    int m_syncers;
    SyncCall m_syncCall;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Waiter> m_waiting; // not yet answered, in the order handed in
    std::uint64_t m_nextSeq = 1;
    std::uint64_t m_covered = 0; // every waiter up to here has a sync begun after it
    std::uint64_t m_durable = 0; // ...and up to here one that ended well
    std::uint64_t m_failedUpTo = 0;
    std::optional<AgentError> m_failure;
    int m_running = 0;       // syncs under way
    bool m_starting = false; // a thread is taking waiters for a sync (or holding for one)
    bool m_answering = false;
    bool m_stopping = false;
    std::function<bool()> m_holding;
    std::chrono::milliseconds m_holdMost{0};
    std::atomic<std::uint64_t> m_started{0};
    std::atomic<std::uint64_t> m_finished{0};
    std::vector<std::thread> m_threads;
};

} // namespace qiro::agent
