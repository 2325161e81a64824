#include "jobs/job_actions.h"

#include "db/agent_error.h"
#include "db/jobs.h"
#include "jobs/job_error_code.h"
#include "jobs/job_event_body.h"

#include <QLoggingCategory>

namespace qiro::agent {

Q_DECLARE_LOGGING_CATEGORY(orchestratorLog)

using common::json::Json;

namespace {

struct Loaded {
    std::optional<PrintJobRecord> job;
    QString error;
};

Loaded load(const QueueOrchestrator &o, const QString &jobId) {
    const QUuid id = QUuid::fromString(jobId.trimmed());
    if (id.isNull() || jobId.trimmed().isEmpty())
        return {std::nullopt, QStringLiteral("invalid UUID: '%1'").arg(jobId)};
    try {
        auto job = getJob(o.database(), id);
        if (!job)
            return {std::nullopt,
                    AgentError::config(QStringLiteral("Job %1 not found").arg(id.toString(QUuid::WithoutBraces)))
                        .toString()};
        return {job, {}};
    } catch (const AgentError &e) {
        return {std::nullopt, e.toString()};
    }
}

} // namespace

QCoro::Task<JobActionResult> cancel_job(std::shared_ptr<QueueOrchestrator> orchestrator, QString jobId) {
    Loaded l = load(*orchestrator, jobId);
    if (!l.job) co_return l.error;
    switch (l.job->state) {
    case JobState::SUBMITTED:
    case JobState::CONFIRMED:
    case JobState::FAILED:
    case JobState::CANCELLED:
    case JobState::EXPIRED: co_return true;
    case JobState::SUBMITTING:
        co_return AgentError::config(
            QStringLiteral("Cannot cancel a job currently being submitted to the physical print backend"))
            .toString();
    default: break;
    }
    try {
        const QString code = QString::fromLatin1(JobErrorCode::MANUAL_CANCEL);
        const QString msg = QStringLiteral("Job cancelled by operator");
        TransitionArgs args;
        args.error_code = code;
        args.error_message = msg;
        transitionJobState(orchestrator->database(), l.job->id, JobState::CANCELLED, args,
                           makeJobEventBody(JobState::CANCELLED, errorDetails(code, msg),
                                            orchestrator->worker()->event_device_id(), orchestrator->database().now()));
    } catch (const AgentError &e) {
        co_return e.toString();
    }
    orchestrator->worker()->job_ended(l.job->id);
    co_return true;
}

QCoro::Task<JobActionResult> reconcile_job(std::shared_ptr<QueueOrchestrator> orchestrator, QString jobId,
                                           bool wasPrinted) {
    Loaded l = load(*orchestrator, jobId);
    if (!l.job) co_return l.error;
    const PrintJobRecord &job = *l.job;
    const QString idText = job.id.toString(QUuid::WithoutBraces);
    if (job.state != JobState::FAILED ||
        job.last_error_code.value_or(QString()) != QLatin1String(JobErrorCode::RESTART_RECONCILIATION_REQUIRED))
        co_return AgentError::config(QStringLiteral("Job %1 is not eligible for reconciliation. Only Failed jobs with "
                                                    "RESTART_RECONCILIATION_REQUIRED can be reconciled.")
                                         .arg(idText))
            .toString();
    TransitionArgs args;
    args.backend_name = job.backend_name;
    args.printer_config_id = job.printer_config_id;
    Json details = Json::object();
    JobState state;
    if (wasPrinted) {
        qCInfo(orchestratorLog).noquote()
            << QStringLiteral("Operator reconciled job %1 as physically printed").arg(idText);
        state = JobState::CONFIRMED;
        args.error_message = QStringLiteral("Operator confirmed physical print output");
        details["note"] = "Operator manually verified physical output";
        details["reconciliation"] = "operator_confirmed_printed";
    } else {
        qCInfo(orchestratorLog).noquote()
            << QStringLiteral("Operator reconciled job %1 as NOT printed; queueing clean new print attempt")
                   .arg(idText);
        orchestrator->deduplicator()->forget(job.kind, JobWorker::duplicateTarget(job),
                                             JobWorker::readPayload(job.payload_json));
        state = JobState::VALIDATED;
        args.error_message = QStringLiteral("Operator verified missing physical output; queued for clean retry");
        details["note"] = "Operator verified missing physical output; re-attempting print";
        details["reconciliation"] = "operator_confirmed_not_printed";
    }
    try {
        transitionJobState(orchestrator->database(), job.id, state, args,
                           makeJobEventBody(state, details, orchestrator->worker()->event_device_id(),
                                            orchestrator->database().now()));
    } catch (const AgentError &e) {
        co_return e.toString();
    }
    if (!wasPrinted) orchestrator->wake();
    co_return true;
}

} // namespace qiro::agent
