#pragma once
// The operator's job actions from the agent's window: cancel a queued job,
// and settle a job whose submission a restart cut off.

#include "jobs/queue_orchestrator.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <variant>

namespace qiro::agent {

// true, or the error text for the window.
using JobActionResult = std::variant<bool, QString>;

QCoro::Task<JobActionResult> cancel_job(std::shared_ptr<QueueOrchestrator> orchestrator, QString jobId);
QCoro::Task<JobActionResult> reconcile_job(std::shared_ptr<QueueOrchestrator> orchestrator, QString jobId,
                                           bool wasPrinted);

} // namespace qiro::agent
