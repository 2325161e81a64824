#pragma once

// The agent's orderly stop when the system ends the session or stops the
// service (SIGTERM, SIGINT, session end on Linux): intake closed, the queue
// drained, the outbox flushed within 2 s, then every loop cancelled. Also the
// safe point before an update is installed.

#include "app_state/app_state.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

class QCoreApplication;

namespace qiro::agent {

// Runs `task` but waits for it at most `limit`; true when it finished.
QCoro::Task<bool> runWithin(std::function<QCoro::Task<void>()> task, std::chrono::milliseconds limit);

// Takes the servicing gate exclusively, sets the servicing flag (intake then
// refuses with "Print Agent servicing in progress"), halts new claims, waits
// for running jobs (bounded), flushes the outbox (bounded, 2 s by default)
// and cancels the shutdown token.
QCoro::Task<void> run_servicing_shutdown(std::shared_ptr<AppState> state);

// Halts new claims, waits for the running jobs (bounded), posts the due
// outbox rows, then runs `install`.
QCoro::Task<void> install_update_safely(std::shared_ptr<AppState> state, std::function<QCoro::Task<void>()> install);

// SIGTERM, SIGINT and the end of the desktop session run the servicing stop
// once, then `stopped` (which quits the event loop). Installed before the
// start-up so a signal during it is not lost; `state` is asked when the stop
// begins and may give null (start-up not done or failed): then only `stopped`
// runs.
void installServicingHook(QCoreApplication *app, std::function<std::shared_ptr<AppState>()> state,
                          std::function<void()> stopped);

} // namespace qiro::agent
