// POST "/v1/jobs": the app's print-job envelopes enter the queue here.
// GET "/v1/jobs/{job_id}": where such a job stands, so the app can tell its
// user that a printer is offline or took nothing; without it a ticket the
// printer never took reads as printed.

#include "server/local_server.h"

#include "common/json/lenient.h"
#include "common/time/rfc3339.h"
#include "db/intake.h"
#include "db/intake_sources.h"
#include "db/job_state.h"
#include "db/jobs.h"
#include "domain/json_values.h"
#include "domain/uuid_text.h"
#include "receipts/order_status.h"

#include <QDateTime>

#include <mutex>
#include <shared_mutex>

namespace lenient = qiro::common::json::lenient;

namespace qiro::agent {

using common::http::HttpRequest;
using common::http::HttpResponse;
namespace json = common::json;

namespace {

HttpResponse rejected(int status, const char *code, const QString &error, const QString &jobId) {
    Json body = Json::object();
    body["code"] = code;
    body["error"] = error.toStdString();
    body["job_id"] = jobId.toStdString();
    body["status"] = "rejected";
    return jsonReply(status, body);
}

HttpResponse failed(const QString &error) {
    Json body = Json::object();
    body["error"] = error.toStdString();
    body["status"] = "error";
    return jsonReply(500, body);
}

bool isApprovedOrderStatus(const std::string &status) {
    const QString s = QString::fromStdString(status).trimmed().toLower();
    return s == QLatin1String("approved") || s == QLatin1String("confirmed");
}

} // namespace

detail::LocalJobEnvelope detail::LocalJobEnvelope::fromJson(const Json &value) { return fromJson(Json(value)); }

detail::LocalJobEnvelope detail::LocalJobEnvelope::fromJson(Json &&value) {
    requireStruct(value, "SubmitLocalJobRequest");
    auto text = [&](const char *key) { return optionalFieldAs<QString>(value, key); };
    auto int32 = [&](const char *key) { return optionalFieldAs<qint32>(value, key); };
    LocalJobEnvelope e;
    e.id = text("id");
    e.schema_version = int32("schema_version");
    e.location_id = text("location_id");
    e.kind = requiredFieldAs<QString>(value, "kind");
    e.target_printer_id = text("target_printer_id");
    e.printer_id = text("printer_id");
    e.printer_name = text("printer_name");
    e.template_id = text("template_id");
    e.printer_role = text("printer_role");
    e.copies = int32("copies");
    if (e.copies && *e.copies > kMaxCopies)
        throw json::JsonError(QStringLiteral("field `copies`: %1 is above the limit of %2 copies per job")
                                  .arg(*e.copies)
                                  .arg(kMaxCopies)
                                  .toStdString());
    // Stored as sent, 0 or a negative count reads as one copy at the printer
    // and as something else in the job's record.
    if (e.copies && *e.copies < 1)
        throw json::JsonError(
            QStringLiteral("field `copies`: %1 is below the least of 1 copy per job").arg(*e.copies).toStdString());
    e.priority = int32("priority");
    e.force = optionalFieldAs<bool>(value, "force");
    e.attempt_id = text("attempt_id");
    requiredField(value, "payload");
    // Taken, not copied: a ticket's items are most of the request.
    e.payload = std::move(value["payload"]);
    return e;
}

// Runs on the server's own thread: it touches only what may be used from
// there (the LAN key check and the location, the deduplicator, the servicing
// gate and the batcher); the scheduler is woken on its own thread.
QCoro::Task<HttpResponse> submitLocalJob(HttpRequest request, LocalServerState state) {
    auto body = detail::readJsonBody(request);
    if (body.refusal) co_return *body.refusal;
    detail::LocalJobEnvelope envelope;
    try {
        envelope = detail::LocalJobEnvelope::fromJson(std::move(*body.value));
    } catch (const json::JsonError &e) {
        co_return detail::unprocessableBody(QString::fromUtf8(e.what()));
    }

    if (auto refusal = requireLanKey(request.headers, *state.auth)) co_return *refusal;

    const QString jobId = envelope.id ? *envelope.id : newUuidText();

    const std::optional<QString> agentLocation = state.auth->locationId();
    if (envelope.location_id && agentLocation && !envelope.location_id->trimmed().isEmpty() &&
        !agentLocation->trimmed().isEmpty() &&
        envelope.location_id->trimmed().toLower() != agentLocation->trimmed().toLower()) {
        qCWarning(localServerLog).noquote()
            << QStringLiteral("Rejected local print job %1: location_id mismatch (req: %2, paired: %3)")
                   .arg(jobId, *envelope.location_id, *agentLocation);
        co_return rejected(403, "LOCATION_MISMATCH",
                           QStringLiteral("Print job location does not match paired agent location"), jobId);
    }
    Json payload = std::move(envelope.payload);
    const bool force = (envelope.force && *envelope.force) || lenient::isTrue(payload, "force");
    const bool gateSkipped = envelope.kind == QLatin1String("test") || envelope.kind == QLatin1String("test_print") ||
                             lenient::isTrue(payload, "test") || lenient::isTrue(payload, "is_test") || force;
    if (!gateSkipped) {
        if (const auto status = receipts::extract_order_status(payload); status && !isApprovedOrderStatus(*status)) {
            const QString statusText = QString::fromStdString(*status);
            qCWarning(localServerLog).noquote()
                << QStringLiteral("Rejected local print job %1: order status '%2' is not approved/confirmed")
                       .arg(jobId, statusText);
            co_return rejected(422, "ORDER_NOT_APPROVED",
                               QStringLiteral("Receipts and tickets can only be printed for approved/confirmed orders "
                                              "(current status: '%1')")
                                   .arg(statusText),
                               jobId);
        }
    }

    if (force && payload.is_object()) payload["force"] = true;
    LocalJobFields fields = std::move(envelope);
    fields.id = jobId;
    fields.payload = std::move(payload);
    ServerPrintJob job = localJobToServerJob(std::move(fields), agentLocation, QDateTime::currentDateTimeUtc());

    QueueOrchestrator &queue = *state.orchestrator;
    const QString dupTarget = job.target_printer_id ? *job.target_printer_id
                              : job.printer_role    ? *job.printer_role
                                                    : QStringLiteral("default");
    if (queue.deduplicator()) {
        if (auto dup = queue.deduplicator()->check(job.kind, jobId, dupTarget, job.payload, force)) {
            const QString message = dup->text();
            qCWarning(localServerLog).noquote()
                << QStringLiteral(
                       "Local LAN HTTP job rejected by duplicate print security policy: id=%1, kind=%2, target=%3: %4")
                       .arg(jobId, job.kind, dupTarget, message);
            co_return rejected(429, "DUPLICATE_PRINT_SUPPRESSED", message, jobId);
        }
    }

    std::optional<IntakeResult> stored;
    try {
        {
            // The exclusive side is only ever taken by the servicing shutdown,
            // so a gate we cannot share means servicing; never block the event
            // thread. The batch checks again under the gate before it stores.
            std::shared_lock gate(queue.servicing_gate(), std::try_to_lock);
            if (!gate.owns_lock() || queue.servicing_in_progress())
                throw AgentError::internal(QStringLiteral("Print Agent servicing in progress"));
        }
        // Stored and synced to disk off the event thread, together with the
        // intakes that arrive meanwhile; the 202 follows the commit.
        common::Handoff<IntakeOutcome> pending = state.intake->submit(std::move(job));
        IntakeOutcome outcome = co_await pending;
        if (outcome.error) throw *outcome.error;
        stored = std::move(outcome.result);
        if (stored->created && isRunnableState(stored->job.state)) state.orchestrator->wakeFromAnyThread();
    } catch (const AgentError &e) {
        qCCritical(localServerLog).noquote() << QStringLiteral("Failed to ingest local LAN job: %1").arg(e.toString());
        co_return failed(e.toString());
    } catch (const std::exception &e) {
        const QString text = AgentError::internal(QString::fromUtf8(e.what())).toString();
        qCCritical(localServerLog).noquote() << QStringLiteral("Failed to ingest local LAN job: %1").arg(text);
        co_return failed(text);
    }

    // A job the intake refused (stored as failed, e.g. an unknown schema
    // version) will never print; the app must not take it as accepted.
    if (stored->job.state == JobState::FAILED &&
        stored->job.last_error_code == QLatin1String(kUnsupportedSchemaVersion)) {
        const QString message = stored->job.last_error_message.value_or(QStringLiteral("Unsupported schema version"));
        qCWarning(localServerLog).noquote() << QStringLiteral("Rejected local print job %1: %2").arg(jobId, message);
        co_return rejected(422, kUnsupportedSchemaVersion, message, jobId);
    }

    qCInfo(localServerLog).noquote() << QStringLiteral("Local LAN HTTP job accepted: id=%1").arg(jobId);
    Json reply = Json::object();
    reply["count"] = 1;
    reply["job_id"] = jobId.toStdString();
    reply["status"] = "accepted";
    co_return jsonReply(202, reply);
}

QCoro::Task<HttpResponse> handleJobStatus(HttpRequest request, LocalServerState state) {
    if (auto refusal = requireLanKey(request.headers, *state.auth)) co_return *refusal;
    const QString id = request.param(QStringLiteral("job_id")).trimmed();
    std::optional<PrintJobRecord> job;
    try {
        if (state.orchestrator && !id.isEmpty()) {
            const DbPool &pool = state.orchestrator->database();
            job = findJobByServerJobId(pool, id);
            const QUuid uuid(id);
            if (!job && !uuid.isNull()) job = getJob(pool, uuid);
        }
    } catch (const std::exception &e) {
        co_return failed(AgentError::internal(QString::fromUtf8(e.what())).toString());
    }
    if (!job) {
        Json body = Json::object();
        body["code"] = "JOB_NOT_FOUND";
        body["error"] = "No print job with this id";
        body["job_id"] = id.toStdString();
        body["status"] = "error";
        co_return jsonReply(404, body);
    }
    Json body = Json::object();
    body["job_id"] = id.toStdString();
    body["state"] = jobStateText(job->state).toStdString();
    body["error_code"] = job->last_error_code ? Json(job->last_error_code->toStdString()) : Json(nullptr);
    body["error_message"] = job->last_error_message ? Json(job->last_error_message->toStdString()) : Json(nullptr);
    body["attempt_count"] = job->attempt_count;
    body["updated_at"] = common::time::formatRfc3339(job->updated_at.toUTC()).toStdString();
    co_return jsonReply(200, body);
}

} // namespace qiro::agent
