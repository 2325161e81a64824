#pragma once

// What the window and the tray show of the queue, kept in memory: the
// counts by state and the newest jobs. Read once from the file, then moved
// by every stored change of a job, told while the writer is still held (so
// in commit order and never between a read of the file and its keeping).
// A change told without its row (retention) makes the next look read the
// file again.

#include "db/print_job_record.h"

#include <QDate>
#include <QUuid>

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace qiro::agent {

struct JobQueueCounts {
    std::int64_t queued = 0;
    std::int64_t in_flight = 0;
    // SUBMITTED or CONFIRMED jobs completed on the current UTC calendar day
    // (by the pool's clock).
    std::int64_t completed_today = 0;
};

class JobActivity {
public:
    // How many of the newest jobs are kept.
    static constexpr std::size_t kRecent = 50;

    // A job as stored: new (no state before) or moved from `before`.
    void recorded(const PrintJobRecord &job, std::optional<JobState> before, const QDate &today);
    // A change of this job's row not told in full.
    void touched(const QUuid &id);
    // A waiting job made due at once: only its next attempt went.
    void madeDue(const QUuid &id);
    // A change to rows not told one by one: the next look reads the file.
    void invalidate();

    // What is kept, when it is known (and, for the counts, of `today`).
    std::optional<JobQueueCounts> counts(const QDate &today) const;
    std::optional<std::vector<PrintJobRecord>> recent(std::size_t limit) const;
    // What was read from the file; only with the writer held.
    void keepCounts(const JobQueueCounts &counts, const QDate &today);
    void keepRecent(std::vector<PrintJobRecord> jobs);

private:
    mutable std::mutex m_mutex;
    std::optional<JobQueueCounts> m_counts;
    QDate m_day;
    // Newest first, without their payloads (nobody shows them).
    std::optional<std::deque<PrintJobRecord>> m_recent;
};

// The counts' buckets, as the window shows them.
bool isQueuedState(JobState state);
bool isInFlightState(JobState state);
bool isCountedDone(JobState state);

} // namespace qiro::agent
