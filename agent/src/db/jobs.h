#pragma once

// Reads of print_jobs and the one way a stored job changes state.

#include "common/json/json.h"
#include "db/db_pool.h"
#include "db/print_job_record.h"

#include <QDateTime>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <QUuid>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace qiro::agent {

// The job with this id, or nullopt. Throws AgentError (Database; Internal
// when the stored id is no UUID).
std::optional<PrintJobRecord> getJob(const DbPool &pool, const QUuid &jobId);

// The job delivered under this id, directly or through a delivery alias.
// An alias to a missing job or to a text that is no UUID gives nullopt.
std::optional<PrintJobRecord> findJobByServerJobId(const DbPool &pool, const QString &serverJobId);

// Kept in memory after the first read (DbPool::activity).
JobQueueCounts jobQueueCounts(const DbPool &pool);
// The counts when they are kept, without a read.
std::optional<JobQueueCounts> keptJobQueueCounts(const DbPool &pool);

struct UnreadableJobRow {
    QString id;    // as stored (may be empty when even that is unreadable)
    QString error; // why the row could not be read
};
struct JobList {
    std::vector<PrintJobRecord> jobs;
    std::vector<UnreadableJobRow> unreadable;
};

// "SELECT * FROM print_jobs " followed by `clauses`, with `bind` filling the
// parameters. A row that cannot be read is reported in `unreadable` (and
// logged) while the others are returned.
JobList queryJobs(const DbPool &pool, std::string_view clauses,
                  const std::function<void(common::sqlite::Statement &)> &bind = {});
// The newest jobs first, without their payloads; up to 50 are kept in
// memory after the first read.
JobList listRecentJobs(const DbPool &pool, int limit = 50);

// What a transition writes besides the state. Error code, message and next
// attempt time replace the stored values (absent writes null); printer
// configuration and backend name replace them only when given.
struct TransitionArgs {
    std::optional<QString> error_code;
    std::optional<QString> error_message;
    std::optional<QDateTime> next_attempt_at;
    std::optional<QUuid> printer_config_id;
    std::optional<QString> backend_name;
};

// Checks the move against the transition table, updates the row, writes a
// job event and, when an event body is given, an outbox row, all in one
// transaction that holds the write lock from its start. Returns the job as
// stored afterwards. Throws AgentError: Internal for an illegal move,
// Database for a missing job or a failed statement, Config with
// kPayloadPrunedCode for a retry of a job whose payload retention removed.
PrintJobRecord transitionJobState(const DbPool &pool, const QUuid &jobId, JobState newState,
                                  const TransitionArgs &args = {},
                                  const std::optional<common::json::Json> &eventBody = std::nullopt);
// The same move without an outbox row.
PrintJobRecord updateJobState(const DbPool &pool, const QUuid &jobId, JobState newState,
                              const TransitionArgs &args = {});

// Makes the jobs that wait on this printer with this error due at once
// (the printer is back). Returns how many.
int makeWaitingJobsDue(const DbPool &pool, const QUuid &printerConfigId, const QString &errorCode);

// Transitions stored on a thread of their own, off the event thread: the
// ones waiting when the thread comes round are committed in one
// transaction. A durable transition is synced to disk before its future
// resolves; the others ride with the next sync (they survive the process
// being killed, not a power cut), which is safe for every state that does
// not say bytes may have reached a printer. Futures resolve in the order
// of the commits. A step that rides is not even committed until the next
// awaited one: killed before that, the job is found at its earlier state,
// from which it runs again (no bytes go out before the submission's sync).
class JobCommitQueue {
public:
    struct Outcome {
        std::optional<PrintJobRecord> job; // as stored afterwards
        std::exception_ptr error;          // what transitionJobState would have thrown
    };

    // `rideMost`: the longest a step that rides waits for one that is waited for.
    explicit JobCommitQueue(DbPool pool, std::chrono::milliseconds rideMost = kRideMost);
    ~JobCommitQueue();
    JobCommitQueue(const JobCommitQueue &) = delete;
    JobCommitQueue &operator=(const JobCommitQueue &) = delete;

    // A step that rides (nobody waits for it, and it needs no sync) is
    // committed with the next one somebody waits for: one commit, and one
    // write of the row's pages, for all of a job's steps up to it.
    QFuture<Outcome> submit(const QUuid &jobId, JobState newState, TransitionArgs args,
                            std::optional<common::json::Json> eventBody, bool durable, bool rides = false);

    // Small enough that a job waiting to be stored never waits long for the
    // writer behind a batch of steps.
    static constexpr std::size_t kMaxBatch = 16;
    // The longest a batch of steps stands aside for the intake.
    static constexpr std::chrono::milliseconds kIntakeWait{50};
    // Every step that rides is followed by one that is waited for; the
    // bound covers a caller that went away in between.
    static constexpr std::chrono::milliseconds kRideMost{100};

private:
    struct Request;
    struct Settled;
    void loop();
    // Commits a front part of `batch` (all of it unless the intake waits)
    // and leaves the rest in it.
    void commitBatch(std::vector<std::unique_ptr<Request>> &batch);
    void settle(Settled &done, const std::optional<AgentError> &syncFailure);

    DbPool m_pool;
    std::chrono::milliseconds m_rideMost;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Request>> m_pending;
    // Pending requests that somebody waits for.
    std::size_t m_awaited = 0;
    bool m_stopping = false;
    // Batches handed to the log's sync and not yet answered.
    std::atomic<int> m_awaitingSync{0};
    std::thread m_thread;
};

// Refusal code of a retry whose payload was already blanked by retention.
inline constexpr const char *kPayloadPrunedCode = "PAYLOAD_PRUNED";
// Days a finished job keeps its payload, and its row.
inline constexpr int kPayloadRetentionDays = 14;
inline constexpr int kJobRetentionDays = 60;

} // namespace qiro::agent
