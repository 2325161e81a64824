/*
 * Turns job states into text and back, groups them, and decides which moves are legal. The enum's
 * numeric value is the index into both kTexts and the transition table, so a new or moved state
 * must change the enum, the texts and the table in the same order.
 */
#include "db/job_state.h"

#include <algorithm>

namespace qiro::agent {

namespace {

constexpr std::array<const char *, 12> kTexts = {
    "RECEIVED",  "VALIDATED", "WAITING_FOR_PRINTER", "RENDERING", "READY",     "SUBMITTING",
    "SUBMITTED", "CONFIRMED", "RETRY_WAIT",          "FAILED",    "CANCELLED", "EXPIRED",
};

} // namespace

QString jobStateText(JobState state) { return QString::fromLatin1(kTexts[static_cast<std::size_t>(state)]); }

QString jobStateLowerText(JobState state) { return jobStateText(state).toLower(); }

// "retry_wait" becomes "RETRY_WAIT", matches index 8 and so gives JobState::RETRY_WAIT. On success
// `error` is left untouched.
std::optional<JobState> parseJobState(QStringView text, QString *error) {
    const QString upper = text.toString().toUpper();
    for (std::size_t i = 0; i < kTexts.size(); ++i)
        if (upper == QLatin1String(kTexts[i])) return static_cast<JobState>(i);
    if (error) *error = QStringLiteral("Unknown job state: ") + upper;
    return std::nullopt;
}

// Moving from SUBMITTED to CONFIRMED stamps completed_at again, while a move to a state outside
// this list, such as FAILED to VALIDATED, keeps the old stamp.
bool isCompletionState(JobState state) {
    switch (state) {
    case JobState::SUBMITTED:
    case JobState::CONFIRMED:
    case JobState::FAILED:
    case JobState::CANCELLED:
    case JobState::EXPIRED: return true;
    default: return false;
    }
}

// RENDERING is runnable although the counts show it as in flight; SUBMITTING is neither runnable
// nor a completion.
bool isRunnableState(JobState state) {
    switch (state) {
    case JobState::RECEIVED:
    case JobState::VALIDATED:
    case JobState::WAITING_FOR_PRINTER:
    case JobState::RENDERING:
    case JobState::READY:
    case JobState::RETRY_WAIT: return true;
    default: return false;
    }
}

const std::vector<TransitionRule> &transitionTable() {
    using S = JobState;
    // Built once, on the first call, and shared by reference afterwards.
    static const std::vector<TransitionRule> table = {
        {S::RECEIVED, {S::VALIDATED, S::WAITING_FOR_PRINTER, S::FAILED, S::CANCELLED, S::EXPIRED}},
        {S::VALIDATED,
         {S::WAITING_FOR_PRINTER, S::RENDERING, S::READY, S::RETRY_WAIT, S::FAILED, S::CANCELLED, S::EXPIRED}},
        {S::WAITING_FOR_PRINTER, {S::RENDERING, S::READY, S::RETRY_WAIT, S::FAILED, S::CANCELLED, S::EXPIRED}},
        {S::RENDERING,
         {S::VALIDATED, S::WAITING_FOR_PRINTER, S::READY, S::RETRY_WAIT, S::FAILED, S::CANCELLED, S::EXPIRED}},
        {S::READY, {S::VALIDATED, S::SUBMITTING, S::RETRY_WAIT, S::FAILED, S::CANCELLED, S::EXPIRED}},
        {S::SUBMITTING, {S::VALIDATED, S::SUBMITTED, S::CONFIRMED, S::RETRY_WAIT, S::FAILED, S::CANCELLED}},
        {S::SUBMITTED, {S::CONFIRMED}},
        {S::CONFIRMED, {}},
        {S::RETRY_WAIT,
         {S::VALIDATED, S::WAITING_FOR_PRINTER, S::RENDERING, S::READY, S::SUBMITTING, S::FAILED, S::CANCELLED,
          S::EXPIRED}},
        {S::FAILED, {S::VALIDATED, S::CONFIRMED}},
        {S::CANCELLED, {S::VALIDATED}},
        {S::EXPIRED, {}},
    };
    return table;
}

bool isLegalTransition(JobState from, JobState to, const std::optional<QString> &storedErrorCode) {
    // Holds even for CONFIRMED and EXPIRED, whose rows list no targets.
    if (from == to) return true;
    // Must come before the look-up, because the table lists this move without its condition. A job
    // with no stored error code is refused.
    if (from == JobState::FAILED && to == JobState::CONFIRMED)
        return storedErrorCode && *storedErrorCode == QLatin1String(kRestartReconciliationRequired);
    // FAILED has the value 9 and so takes the tenth row.
    const auto &targets = transitionTable()[static_cast<std::size_t>(from)].to;
    return std::find(targets.begin(), targets.end(), to) != targets.end();
}

} // namespace qiro::agent
