#pragma once

// Makes commits written without a sync of their own (WAL mode, synchronous =
// NORMAL) durable, many at a time, on a thread of its own: the same fdatasync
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

#include <sys/types.h>

namespace qiro::agent {

class LogSync {
public:
    using Done = std::function<void(const std::optional<AgentError> &failure)>;

    // `walPath` is the store's "-wal" file.
    explicit LogSync(std::string walPath);
    // Runs what is still queued (syncing when it needs), then stops.
    ~LogSync();
    LogSync(const LogSync &) = delete;
    LogSync &operator=(const LogSync &) = delete;

    // `done` runs on the sync thread once an fdatasync of the log that began
    // after this call has finished, with the error when it failed. Without
    // `needsSync` it waits for no sync of its own, only for its turn: every
    // `done` runs in the order they were handed in.
    // With `mayWait`, a sync that only such waiters need waits while
    // `holding` (see holdWhile) says a commit that needs one is on its way,
    // so both share that one sync instead of the second waiting out two.
    void after(Done done, bool needsSync = true, bool mayWait = false);
    // Set once, before the first `after`; `holding` runs with this object's
    // lock held and must not call back into it. `most` bounds each hold.
    void holdWhile(std::function<bool()> holding, std::chrono::milliseconds most);

    // Syncs begun and ended so far, for checks of what an answer waited for.
    // They run one at a time; one counts as begun when it takes its waiters.
    std::uint64_t syncsStarted() const { return m_started.load(); }
    std::uint64_t syncsFinished() const { return m_finished.load(); }

private:
    struct Waiter {
        Done done;
        bool needsSync = true;
        bool mayWait = false;
    };
    void run();
    // 0 once every frame written to the log before the call is on disk,
    // else the error.
    int sync();
    bool open();

    std::string m_path;
    int m_fd = -1;
    dev_t m_dev = 0;
    ino_t m_ino = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Waiter> m_waiting;
    bool m_stopping = false;
    std::function<bool()> m_holding;
    std::chrono::milliseconds m_holdMost{0};
    std::atomic<std::uint64_t> m_started{0};
    std::atomic<std::uint64_t> m_finished{0};
    std::thread m_thread;
};

} // namespace qiro::agent
