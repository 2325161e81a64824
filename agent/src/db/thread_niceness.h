#pragma once

// The queue's own work (drawing and sending tickets, a job's later steps,
// checkpoints) gives way to the intake's threads when both want a core: a
// client waits on each 202, while a ticket printed a few milliseconds later
// is not missed. What is stored and printed does not change, only the order
// in which ready threads run.

namespace qiro::agent {

// Nice value of such threads (0 is every other thread's).
inline constexpr int kBackgroundNiceness = 5;

// Lowers the calling thread only; never raises a thread started lower.
void yieldToTheIntake();

// For pool threads: lowered on their first task, once.
inline void yieldToTheIntakeOnce() {
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
    yieldToTheIntake();
}

} // namespace qiro::agent
