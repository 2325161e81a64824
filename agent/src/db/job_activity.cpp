/*
 * Keeps the queue's counts and its newest jobs in memory under one mutex. Either part may be
 * absent, which means unknown: the reader then gets nullopt, reads the store and hands the result
 * back through keepCounts or keepRecent. Stored changes move what is kept but never create it, and
 * a change that can't be applied exactly drops the part it affects.
 */
#include "db/job_activity.h"

#include <algorithm>

namespace qiro::agent {

// The same states are spelled out in the SQL of jobQueueCounts; change both together, or the moved
// counts drift from the ones read.
bool isQueuedState(JobState state) {
    switch (state) {
    case JobState::RECEIVED:
    case JobState::VALIDATED:
    case JobState::WAITING_FOR_PRINTER:
    case JobState::READY:
    case JobState::RETRY_WAIT: return true;
    default: return false;
    }
}

bool isInFlightState(JobState state) { return state == JobState::RENDERING || state == JobState::SUBMITTING; }

bool isCountedDone(JobState state) { return state == JobState::SUBMITTED || state == JobState::CONFIRMED; }

namespace {

void add(JobQueueCounts &counts, JobState state, std::int64_t by) {
    if (isQueuedState(state)) counts.queued += by;
    if (isInFlightState(state)) counts.in_flight += by;
}

PrintJobRecord shown(const PrintJobRecord &job) {
    PrintJobRecord kept = job;
    kept.payload_json.clear();
    return kept;
}

} // namespace

void JobActivity::recorded(const PrintJobRecord &job, std::optional<JobState> before, const QDate &today) {
    std::lock_guard lock(m_mutex);
    if (m_counts) {
        // READY to SUBMITTING takes one from queued and adds one to in_flight; a move within one
        // bucket, such as RECEIVED to VALIDATED, cancels out.
        if (before) add(*m_counts, *before, -1);
        add(*m_counts, job.state, 1);
        // A finished job is stamped now: it counts for today, once.
        if (isCountedDone(job.state) && !(before && isCountedDone(*before))) {
            if (m_day == today)
                ++m_counts->completed_today;
            else
                m_counts.reset(); // a new day: counted again from the file
        }
    }
    if (!m_recent) return;
    auto &list = *m_recent;
    const auto it = std::find_if(list.begin(), list.end(), [&](const PrintJobRecord &j) { return j.id == job.id; });
    // Replaced where it stands: the list is ordered by receipt, so a change of state must not move
    // a job.
    if (it != list.end()) {
        *it = shown(job);
        return;
    }
    if (before) return; // an older job than the ones kept
    list.push_front(shown(job));
    if (list.size() > kRecent) list.pop_back();
}

void JobActivity::touched(const QUuid &id) {
    std::lock_guard lock(m_mutex);
    if (!m_recent) return;
    if (std::any_of(m_recent->begin(), m_recent->end(), [&](const PrintJobRecord &j) { return j.id == id; }))
        m_recent.reset();
}

void JobActivity::madeDue(const QUuid &id) {
    std::lock_guard lock(m_mutex);
    if (!m_recent) return;
    // The state is unchanged, so the counts need no move.
    for (PrintJobRecord &job : *m_recent)
        if (job.id == id) job.next_attempt_at.reset();
}

void JobActivity::invalidate() {
    std::lock_guard lock(m_mutex);
    m_counts.reset();
    m_recent.reset();
}

std::optional<JobQueueCounts> JobActivity::counts(const QDate &today) const {
    std::lock_guard lock(m_mutex);
    // After midnight UTC all three counts are withheld, since completed_today belongs to m_day.
    if (!m_counts || m_day != today) return std::nullopt;
    return m_counts;
}

std::optional<std::vector<PrintJobRecord>> JobActivity::recent(std::size_t limit) const {
    std::lock_guard lock(m_mutex);
    // A list shorter than the limit is returned as complete, so it must have been filled from a
    // read of kRecent rows, not of fewer.
    if (!m_recent || limit > kRecent) return std::nullopt;
    const std::size_t n = std::min(limit, m_recent->size());
    return std::vector<PrintJobRecord>(m_recent->begin(), m_recent->begin() + static_cast<std::ptrdiff_t>(n));
}

void JobActivity::keepCounts(const JobQueueCounts &counts, const QDate &today) {
    std::lock_guard lock(m_mutex);
    m_counts = counts;
    m_day = today;
}

void JobActivity::keepRecent(std::vector<PrintJobRecord> jobs) {
    std::lock_guard lock(m_mutex);
    std::deque<PrintJobRecord> list;
    for (const PrintJobRecord &job : jobs) {
        // The jobs must come newest first, so that the ones cut off here are the oldest.
        if (list.size() == kRecent) break;
        list.push_back(shown(job));
    }
    m_recent = std::move(list);
}

} // namespace qiro::agent
