#pragma once

// The twelve job states, stored and sent as their upper-case text, and the
// table of legal moves between them.

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <vector>

namespace qiro::agent {

enum class JobState {
    RECEIVED,
    VALIDATED,
    WAITING_FOR_PRINTER,
    RENDERING,
    READY,
    SUBMITTING,
    SUBMITTED,
    CONFIRMED,
    RETRY_WAIT,
    FAILED,
    CANCELLED,
    EXPIRED,
};

inline constexpr std::array<JobState, 12> kAllJobStates = {
    JobState::RECEIVED,   JobState::VALIDATED,  JobState::WAITING_FOR_PRINTER, JobState::RENDERING,
    JobState::READY,      JobState::SUBMITTING, JobState::SUBMITTED,           JobState::CONFIRMED,
    JobState::RETRY_WAIT, JobState::FAILED,     JobState::CANCELLED,           JobState::EXPIRED,
};

// "RECEIVED", "WAITING_FOR_PRINTER", ... (not called toString: QTest finds
// that name by argument lookup and expects a char*).
QString jobStateText(JobState state);
// Lower case, as in outbox bodies ("retry_wait").
QString jobStateLowerText(JobState state);
// Upper-cases the whole text, then compares exactly (no trimming). On no
// match `error` gets "Unknown job state: " and the upper-cased text.
std::optional<JobState> parseJobState(QStringView text, QString *error = nullptr);

// SUBMITTED, CONFIRMED, FAILED, CANCELLED, EXPIRED: entering one stamps completed_at.
bool isCompletionState(JobState state);
// States the queue may pick up (callers wake it after storing such a job).
bool isRunnableState(JobState state);

// The code that lets a FAILED job be confirmed by the operator.
inline constexpr const char *kRestartReconciliationRequired = "RESTART_RECONCILIATION_REQUIRED";

struct TransitionRule {
    JobState from;
    std::vector<JobState> to; // besides the same state, which is always legal
};
// One row per state, in state order. FAILED -> CONFIRMED is listed but only
// holds while the stored error code is RESTART_RECONCILIATION_REQUIRED.
const std::vector<TransitionRule> &transitionTable();

bool isLegalTransition(JobState from, JobState to, const std::optional<QString> &storedErrorCode);

} // namespace qiro::agent
