#include "jobs/job_worker.h"

#include "db/agent_error.h"
#include "db/intake.h"
#include "db/jobs.h"
#include "db/stored_time.h"
#include "db/template_store.h"
#include "domain/server_print_job.h"
#include "jobs/job_error_code.h"
#include "jobs/job_event_body.h"
#include "receipts/order_status.h"
#include "receipts/receipt_compiler.h"
#include "receipts/receipt_limits.h"

#include "common/async/spawn.h"
#include "printers/escpos_tcp_backend.h"

#include <QCoro/QCoroFuture>
#include <QLoggingCategory>

namespace qiro::agent {

Q_LOGGING_CATEGORY(workerLog, "qiro_print_agent_lib::jobs::worker")

using common::json::Json;

namespace {
QString uuidText(const QUuid &id) { return id.toString(QUuid::WithoutBraces); }
QString errorText(const std::exception &e) {
    if (const auto *a = dynamic_cast<const AgentError *>(&e)) return a->toString();
    return AgentError::internal(QString::fromUtf8(e.what())).toString();
}
} // namespace

class JobWorker::ActiveJobGuard {
public:
    ActiveJobGuard(JobWorker *worker, QUuid id) : m_worker(worker->shared_from_this()), m_id(id) {}
    ~ActiveJobGuard() { m_worker->release_job(m_id); }
    ActiveJobGuard(const ActiveJobGuard &) = delete;
    ActiveJobGuard &operator=(const ActiveJobGuard &) = delete;

private:
    std::shared_ptr<JobWorker> m_worker;
    QUuid m_id;
};

std::shared_ptr<JobWorker> JobWorker::create(DbPool jobsDb, DbPool templatesDb,
                                             std::shared_ptr<PrinterBackendRegistry> registry,
                                             std::optional<QString> startupDeviceId, DeviceIdSource deviceIdSource,
                                             QString artifactsDir, std::shared_ptr<JobDeduplicator> deduplicator,
                                             JobWorkerOptions options) {
    std::shared_ptr<JobWorker> w(new JobWorker);
    w->m_db = std::move(jobsDb);
    w->m_templatesDb = std::move(templatesDb);
    w->m_registry = std::move(registry);
    w->m_startupDeviceId = std::move(startupDeviceId);
    w->m_deviceIdSource = std::move(deviceIdSource);
    w->m_dedup = deduplicator ? std::move(deduplicator) : std::make_shared<JobDeduplicator>();
    w->m_pdf = std::make_unique<PdfDownloader>(std::move(artifactsDir), options.pdf);
    w->m_commits = std::make_shared<JobCommitQueue>(w->m_db);
    return w;
}

bool JobWorker::try_claim_job(const QUuid &id) {
    std::lock_guard lock(m_activeMutex);
    if (!m_active.insert(id).second) return false;
    m_activeCount.fetch_add(1);
    if (m_db.isValid()) m_db.dueJobs().claim(id);
    return true;
}

void JobWorker::park(const QUuid &id, const QUuid &printerConfigId) {
    {
        std::lock_guard lock(m_activeMutex);
        if (!m_active.erase(id)) return;
        m_activeCount.fetch_sub(1);
    }
    bool parked = false;
    {
        std::lock_guard lock(m_outageMutex);
        auto it = m_outages.find(printerConfigId);
        if (it != m_outages.end() && !it->second.releasing) {
            m_parked[printerConfigId].push_back(id);
            parked = true;
        }
    }
    // Back meanwhile: it goes with the rest.
    if (!parked && m_db.isValid()) m_db.dueJobs().release(id);
}

void JobWorker::unparkJobs(const QUuid &printerConfigId) {
    std::vector<QUuid> ids;
    {
        std::lock_guard lock(m_outageMutex);
        auto it = m_parked.find(printerConfigId);
        if (it != m_parked.end()) {
            ids = std::move(it->second);
            m_parked.erase(it);
        }
    }
    if (m_db.isValid())
        for (const QUuid &id : ids)
            m_db.dueJobs().release(id);
    if (m_wakeScheduler) m_wakeScheduler();
}

void JobWorker::release_job(const QUuid &id) {
    std::lock_guard lock(m_activeMutex);
    if (!m_active.erase(id)) return;
    m_activeCount.fetch_sub(1);
    // Read again at the scheduler's next look: its task may have left it due.
    if (m_db.isValid()) m_db.dueJobs().release(id);
}

bool JobWorker::is_active(const QUuid &id) const {
    std::lock_guard lock(m_activeMutex);
    return m_active.count(id) > 0;
}

std::vector<QUuid> JobWorker::active_jobs() const {
    std::lock_guard lock(m_activeMutex);
    return {m_active.begin(), m_active.end()};
}

bool JobWorker::has_retained_completions() const {
    std::lock_guard lock(m_retainedMutex);
    return !m_retained.empty();
}

std::vector<QUuid> JobWorker::due_retained_completions() const {
    const QDateTime t = now();
    std::lock_guard lock(m_retainedMutex);
    std::vector<QUuid> out;
    for (const auto &[id, r] : m_retained)
        if (r.next_retry_at <= t) out.push_back(id);
    return out;
}

std::optional<QDateTime> JobWorker::next_retained_completion() const {
    std::lock_guard lock(m_retainedMutex);
    std::optional<QDateTime> out;
    for (const auto &[id, r] : m_retained)
        if (!out || r.next_retry_at < *out) out = r.next_retry_at;
    return out;
}

std::optional<QString> JobWorker::event_device_id() const {
    if (m_deviceIdSource) {
        if (auto id = m_deviceIdSource(); id && !id->trimmed().isEmpty()) return id;
    }
    if (m_startupDeviceId && !m_startupDeviceId->trimmed().isEmpty()) return m_startupDeviceId;
    return std::nullopt;
}

std::shared_ptr<common::AsyncMutex> JobWorker::printer_lock(const QUuid &printerConfigId) {
    std::unique_lock lock(m_locksMutex);
    auto &slot = m_printerLocks[printerConfigId];
    if (!slot) slot = std::make_shared<common::AsyncMutex>();
    return slot;
}

QDateTime JobWorker::now() const { return m_db.now().toUTC(); }

std::optional<Json> JobWorker::body(JobState state, const Json &details) const {
    return makeJobEventBody(state, details, event_device_id(), now());
}

quint32 JobWorker::printableWidth(const PrinterConfig &config) {
    if (config.printable_width_px && *config.printable_width_px >= kNarrowestPrintablePx &&
        *config.printable_width_px <= kWidestPrintablePx)
        return *config.printable_width_px;
    return config.paper.kind == PaperProfile::Kind::Thermal58mm ? 384 : 576;
}

quint32 JobWorker::margin(const std::optional<quint32> &value) {
    if (!value) return 12;
    return std::min<quint32>(*value, 100);
}

bool JobWorker::is_test_job_payload(const QString &kind, const Json &payload) {
    if (kind == QLatin1String("test") || kind == QLatin1String("test_print")) return true;
    if (!payload.is_object()) return false;
    if (auto it = payload.find("test"); it != payload.end() && it->is_boolean() && it->get<bool>()) return true;
    if (auto it = payload.find("is_test"); it != payload.end() && it->is_boolean()) return it->get<bool>();
    return false;
}

bool JobWorker::is_approved_order_status(const QString &status) {
    const QString s = status.trimmed().toLower();
    return s == QLatin1String("approved") || s == QLatin1String("confirmed");
}

QString JobWorker::duplicateTarget(const PrintJobRecord &job) {
    if (job.target_printer_id) return uuidText(*job.target_printer_id);
    if (job.printer_role) return *job.printer_role;
    return QStringLiteral("default");
}

Json JobWorker::readPayload(const QString &payloadJson) {
    try {
        return common::json::parseStrict(payloadJson.toUtf8());
    } catch (const std::exception &) {
        return Json::object();
    }
}

std::optional<PrinterConfig> JobWorker::printer_for(const DueRoute &route) {
    PrintJobRecord job;
    job.printer_config_id = route.printer_config_id;
    job.target_printer_id = route.target_printer_id;
    job.printer_role = route.printer_role;
    return resolvePrinter(job, true);
}

std::optional<PrinterConfig> JobWorker::resolvePrinter(const PrintJobRecord &job, bool quiet) {
    std::optional<QUuid> candidate = job.printer_config_id;
    if (!candidate) candidate = job.target_printer_id;
    if (!candidate && job.printer_role) {
        const QUuid fromRole = QUuid::fromString(job.printer_role->trimmed());
        if (!fromRole.isNull()) candidate = fromRole;
    }
    std::optional<PrinterConfig> config;
    if (candidate) config = m_registry->get_enabled_printer_config(*candidate);
    const QString role = job.printer_role ? job.printer_role->trimmed() : QString();
    if (!config && !role.isEmpty()) {
        for (const PrinterConfig &c : m_registry->select_printer_configs()) {
            if (!c.enabled) continue;
            if (c.name.compare(role, Qt::CaseInsensitive) == 0 ||
                (c.system_name && c.system_name->compare(role, Qt::CaseInsensitive) == 0)) {
                config = c;
                if (!quiet)
                    qCInfo(workerLog).noquote() << QStringLiteral("Job %1 matched printer by name/role '%2': id=%3")
                                                       .arg(uuidText(job.id), role, uuidText(c.id));
                break;
            }
        }
    }
    if (!config) {
        for (const PrinterConfig &c : m_registry->select_printer_configs()) {
            if (c.enabled) {
                config = c;
                if (quiet) break;
                qCWarning(workerLog).noquote()
                    << QStringLiteral(
                           "Job %1 target printer (id=%2, role=%3) not found in local registry; falling back "
                           "to enabled printer '%4' (%5)")
                           .arg(uuidText(job.id), candidate ? uuidText(*candidate) : QStringLiteral("none"),
                                job.printer_role.value_or(QStringLiteral("none")), c.name, uuidText(c.id));
                break;
            }
        }
    }
    if (!config && !quiet)
        qCWarning(workerLog).noquote() << QStringLiteral("No active printer found for job %1").arg(uuidText(job.id));
    return config;
}

QCoro::Task<PrintJobRecord> JobWorker::store(QUuid jobId, JobState state, TransitionArgs args,
                                             std::optional<Json> eventBody, bool durable) {
    QFuture<JobCommitQueue::Outcome> pending =
        m_commits->submit(jobId, state, std::move(args), std::move(eventBody), durable);
    JobCommitQueue::Outcome outcome = co_await pending;
    if (outcome.error) std::rethrow_exception(outcome.error);
    if (isCompletionState(state)) job_ended(jobId);
    co_return std::move(*outcome.job);
}

void JobWorker::job_ended(const QUuid &jobId) {
    std::lock_guard lock(m_outageMutex);
    m_mayHavePrintedPart.erase(jobId);
}

bool JobWorker::may_have_printed_part(const QUuid &jobId) const {
    std::lock_guard lock(m_outageMutex);
    return m_mayHavePrintedPart.count(jobId) > 0;
}

bool JobWorker::dueJobAhead(const QUuid &printerConfigId, const QUuid &jobId) const {
    return m_dueAhead && m_dueAhead(jobId, printerConfigId);
}

std::optional<PrinterOutage> JobWorker::printer_outage(const QUuid &printerConfigId) const {
    std::lock_guard lock(m_outageMutex);
    auto it = m_outages.find(printerConfigId);
    if (it == m_outages.end()) return std::nullopt;
    return it->second;
}

void JobWorker::set_scheduler_wakeup(std::function<void()> wake) { m_wakeScheduler = std::move(wake); }

void JobWorker::set_due_ahead(std::function<bool(const QUuid &, const QUuid &)> ahead) {
    m_dueAhead = std::move(ahead);
}

void JobWorker::set_shutdown(common::CancellationToken shutdown) { m_shutdown = std::move(shutdown); }

const char *const JobWorker::kReprintLine = "چاپ دوباره؛ برگه قبلی شاید ناقص است";

void JobWorker::printerDown(const PrinterConfig &config, const QString &code, const QString &message, bool stalled) {
    {
        std::lock_guard lock(m_outageMutex);
        auto [it, added] = m_outages.try_emplace(config.id);
        it->second.error_code = code;
        it->second.error_message = message;
        it->second.stalled = stalled;
        if (!added) return; // its watch is already running
        it->second.since = now();
    }
    qCWarning(workerLog).noquote()
        << QStringLiteral("Printer '%1' (%2) cannot be reached; its jobs wait until a probe finds it back")
               .arg(config.name, uuidText(config.id));
    std::weak_ptr<JobWorker> weak = weak_from_this();
    common::spawn(watchOutage(weak, config), QStringLiteral("printer watch %1").arg(uuidText(config.id)));
}

// One probe per back-off period until the printer answers; then the jobs
// that waited on it are due at once, so they print in queue order.
QCoro::Task<void> JobWorker::watchOutage(std::weak_ptr<JobWorker> weak, PrinterConfig config) {
    std::chrono::milliseconds backoff = kOutageProbeFirst;
    int silentChecks = 0;
    for (;;) {
        common::Clock *clock = nullptr;
        common::CancellationToken shutdown;
        {
            auto self = weak.lock();
            if (!self || self->m_shutdown.isCancelled()) co_return;
            clock = &self->m_db.clock();
            shutdown = self->m_shutdown;
        }
        // Shutdown ends the watch at once, not after the back-off: a watch
        // left sleeping outlives the program's orderly end.
        const bool slept = co_await common::sleepUnlessCancelled(*clock, backoff, shutdown);
        if (!slept) co_return;
        auto self = weak.lock();
        if (!self || self->m_shutdown.isCancelled()) co_return;
        std::optional<PrinterConfig> current = self->m_registry->get_enabled_printer_config(config.id);
        if (!current) {
            // Removed or disabled: its jobs find another printer or wait as before.
            {
                std::lock_guard lock(self->m_outageMutex);
                self->m_outages.erase(config.id);
            }
            self->unparkJobs(config.id);
            co_return;
        }
        std::shared_ptr<PrinterBackend> backend = self->m_registry->backend_for(current->endpoint);
        bool stalled = false;
        {
            std::lock_guard lock(self->m_outageMutex);
            auto it = self->m_outages.find(config.id);
            stalled = it != self->m_outages.end() && it->second.stalled;
        }
        bool online = false;
        try {
            if (stalled) {
                // It takes connections while it does not read: only an
                // answer to the status query says it reads again.
                const IntakeCheck check = co_await backend->checkIntake(*current);
                silentChecks = check == IntakeCheck::NoAnswer ? silentChecks + 1 : 0;
                online = check == IntakeCheck::Reading || silentChecks >= kSilentChecksBeforeRetry;
            } else {
                online = co_await backend->probe(*current) < PrinterStatus::Offline;
            }
        } catch (const std::exception &) {
            online = false;
        }
        if (self->m_shutdown.isCancelled()) co_return;
        if (!online) {
            backoff = std::min(backoff * 2, kOutageProbeMax);
            // Its jobs wait once more, each from its own time on.
            self->unparkJobs(config.id);
            continue;
        }
        // Released under the printer's lock: a job that is just storing its
        // wait finishes first, so the jobs made due below include it.
        std::shared_ptr<common::AsyncMutex> printerMutex = self->printer_lock(config.id);
        common::AsyncMutex::Guard printerGuard = co_await printerMutex->lock();
        QString code;
        {
            std::lock_guard lock(self->m_outageMutex);
            auto it = self->m_outages.find(config.id);
            if (it != self->m_outages.end()) {
                code = it->second.error_code;
                it->second.releasing = true;
            }
        }
        qCInfo(workerLog).noquote() << QStringLiteral("Printer '%1' (%2) answers again; printing its waiting jobs")
                                           .arg(current->name, uuidText(config.id));
        try {
            if (!code.isEmpty()) makeWaitingJobsDue(self->m_db, config.id, code);
        } catch (const std::exception &e) {
            qCWarning(workerLog).noquote() << QStringLiteral("Could not bring forward the jobs of printer %1: %2")
                                                  .arg(uuidText(config.id), errorText(e));
        }
        self->unparkJobs(config.id); // and wakes the scheduler
        co_return;
    }
}

QCoro::Task<void> JobWorker::execute(QUuid jobId) {
    ActiveJobGuard guard(this, jobId);
    const QString idText = uuidText(jobId);
    std::optional<PrintJobRecord> loaded = getJob(m_db, jobId);
    if (!loaded) {
        qCWarning(workerLog).noquote() << QStringLiteral("Job %1 not found for processing").arg(idText);
        co_return;
    }
    PrintJobRecord job = *loaded;
    if (job.state == JobState::SUBMITTING) {
        bool retained = false;
        {
            std::lock_guard lock(m_retainedMutex);
            retained = m_retained.count(jobId) > 0;
        }
        if (retained) {
            co_await persistRetained(jobId);
            co_return;
        }
    }
    switch (job.state) {
    case JobState::SUBMITTING:
    case JobState::SUBMITTED:
    case JobState::CONFIRMED:
    case JobState::FAILED:
    case JobState::CANCELLED:
    case JobState::EXPIRED:
        qCDebug(workerLog).noquote()
            << QStringLiteral("Job %1 is not in a runnable state (%2)").arg(idText, jobStateText(job.state));
        co_return;
    default: break;
    }
    const std::uint32_t attempt = static_cast<std::uint32_t>(std::max(0, job.attempt_count));
    if (job.attempt_count >= kMaxJobAttempts) {
        qCWarning(workerLog).noquote()
            << QStringLiteral("Job %1 exceeded maximum attempt count (%2)").arg(idText).arg(job.attempt_count);
        const QString msg = QStringLiteral("Exceeded maximum print attempt limit (5 retries)");
        TransitionArgs args;
        args.error_code = QString::fromLatin1(JobErrorCode::MAX_RETRIES_EXCEEDED);
        args.error_message = msg;
        std::optional<Json> eventBody = body(JobState::FAILED, errorDetails(*args.error_code, msg));
        co_await store(jobId, JobState::FAILED, args, eventBody, false);
        co_return;
    }
    qCInfo(workerLog).noquote() << QStringLiteral("Starting execution for job %1 (%2)").arg(idText, job.kind);
    // Steps that neither act on the job nor say bytes may have gone out are
    // queued without a wait and ride with the next awaited one (the
    // submission, or the outcome), which also tells whether they held:
    // stores keep their order.
    std::vector<QFuture<JobCommitQueue::Outcome>> queuedSteps;
    auto queueStep = [&](JobState state, const TransitionArgs &args) {
        queuedSteps.push_back(m_commits->submit(jobId, state, args, std::nullopt, false, true));
        job.state = state;
    };
    auto stepsHeld = [&] {
        for (QFuture<JobCommitQueue::Outcome> &step : queuedSteps) {
            step.waitForFinished(); // already done: stores run in order
            const JobCommitQueue::Outcome outcome = step.result();
            if (outcome.error) std::rethrow_exception(outcome.error);
        }
        queuedSteps.clear();
    };
    if (job.state == JobState::RECEIVED) queueStep(JobState::VALIDATED, TransitionArgs{});
    if (job.copies > kMaxCopies) {
        const QString msg = QStringLiteral("copies %1 is above the limit of %2").arg(job.copies).arg(kMaxCopies);
        TransitionArgs args;
        args.error_code = QString::fromLatin1(JobErrorCode::JOB_PAYLOAD_INVALID);
        args.error_message = msg;
        std::optional<Json> eventBody = body(JobState::FAILED, errorDetails(*args.error_code, msg));
        co_await store(jobId, JobState::FAILED, args, eventBody, false);
        co_return;
    }

    const std::optional<PrinterConfig> resolved = resolvePrinter(job);
    if (!resolved) {
        TransitionArgs args;
        args.error_code = QString::fromLatin1(JobErrorCode::PRINTER_NOT_FOUND);
        args.error_message = QStringLiteral("No active printer configured");
        args.next_attempt_at = next_attempt_time(attempt, now());
        co_await store(jobId, JobState::WAITING_FOR_PRINTER, args, std::nullopt, false);
        co_return;
    }
    const PrinterConfig config = *resolved;
    // Its stores name the printer from now on: the scheduler counts it there.
    if (m_db.isValid()) m_db.dueJobs().routed(jobId, config.id);

    std::shared_ptr<common::AsyncMutex> printerMutex = printer_lock(config.id);
    common::AsyncMutex::Guard printerGuard = co_await printerMutex->lock();

    std::shared_ptr<PrinterBackend> backend = m_registry->backend_for(config.endpoint);
    const QString backendName = backend->name();
    auto current = [&](TransitionArgs args) {
        args.backend_name = backendName;
        args.printer_config_id = config.id;
        return args;
    };
    const bool pdfJob = job.kind == QLatin1String("accounting_pdf") || job.kind == QLatin1String("invoice_pdf");

    if (pdfJob && config.endpoint.type == PrinterEndpoint::Type::EscPosTcp) {
        // The printer takes raster receipts only; a notice slip in place of
        // the document would be reported printed while the document is lost.
        const QString msg =
            QStringLiteral("PDF documents cannot be printed on raw ESC/POS printer '%1'").arg(config.name);
        TransitionArgs args = current({});
        args.error_code = QString::fromLatin1(JobErrorCode::UNSUPPORTED_DOCUMENT_FORMAT);
        args.error_message = msg;
        qCWarning(workerLog).noquote() << QStringLiteral("Job %1: %2").arg(idText, msg);
        std::optional<Json> eventBody = body(JobState::FAILED, errorDetails(*args.error_code, msg));
        co_await store(jobId, JobState::FAILED, args, eventBody, false);
        co_return;
    }

    // A printer that could not be reached is not asked again by every job:
    // they wait with its error until its watch finds it back.
    std::optional<PrinterOutage> outage = printer_outage(config.id);
    if (outage && outage->releasing) {
        // Back: its jobs go in queue order. One whose own retry time came
        // round first steps aside (it stays due) for the job ahead of it.
        if (dueJobAhead(config.id, jobId)) {
            qCDebug(workerLog).noquote()
                << QStringLiteral("Job %1 waits for the jobs ahead of it on printer '%2'").arg(idText, config.name);
            co_return;
        }
        std::lock_guard lock(m_outageMutex);
        m_outages.erase(config.id);
        outage.reset();
    }
    if (outage) {
        TransitionArgs args = current({});
        args.error_code = outage->error_code;
        args.error_message = outage->error_message;
        args.next_attempt_at = next_attempt_time(attempt, now());
        co_await store(jobId, JobState::RETRY_WAIT, args, std::nullopt, false);
        co_return;
    }

    // Every job asks the printer first, even one that answered a moment
    // ago: paper or power may have gone since.
    std::optional<PrinterStatus> status;
    QString probeError;
    try {
        status = co_await backend->probe(config);
    } catch (const std::exception &e) {
        probeError = errorText(e);
    }
    if (!status) {
        qCWarning(workerLog).noquote() << QStringLiteral("Printer probe error: %1. Scheduling retry.").arg(probeError);
        TransitionArgs args = current({});
        args.error_code = QString::fromLatin1(JobErrorCode::PROBE_ERROR);
        args.error_message = probeError;
        args.next_attempt_at = next_attempt_time(attempt, now());
        printerDown(config, *args.error_code, *args.error_message);
        co_await store(jobId, JobState::RETRY_WAIT, args, std::nullopt, false);
        co_return;
    }
    if (*status >= PrinterStatus::Offline) {
        qCWarning(workerLog).noquote() << QStringLiteral(
                                              "Printer '%1' (%2) is offline/unavailable. Scheduling retry for job %3")
                                              .arg(config.name, uuidText(config.id), idText);
        TransitionArgs args = current({});
        args.error_code = QString::fromLatin1(JobErrorCode::PRINTER_UNAVAILABLE);
        args.error_message = QStringLiteral("Printer '%1' is offline").arg(config.name);
        args.next_attempt_at = next_attempt_time(attempt, now());
        printerDown(config, *args.error_code, *args.error_message);
        co_await store(jobId, JobState::RETRY_WAIT, args, std::nullopt, false);
        co_return;
    }

    queueStep(JobState::RENDERING, current({}));

    const quint32 width = printableWidth(config);
    const quint32 left = margin(config.margin_left_px);
    const quint32 right = margin(config.margin_right_px);
    const Json payload = readPayload(job.payload_json);
    bool force = false;
    if (payload.is_object())
        if (auto it = payload.find("force"); it != payload.end() && it->is_boolean()) force = it->get<bool>();
    const QString target = duplicateTarget(job);

    // The last outcome handed to finish(): an end for good also ends what is
    // kept about the job's earlier attempts.
    JobState finishing = JobState::RETRY_WAIT;
    auto finish = [&](JobState state, const QString &code, const QString &msg, bool retry) {
        finishing = state;
        TransitionArgs args = current({});
        args.error_code = code;
        args.error_message = msg;
        if (retry) args.next_attempt_at = next_attempt_time(attempt, now());
        return m_commits->submit(jobId, state, args, body(state, errorDetails(code, msg)), false);
    };
    auto stored = [this, jobId, &finishing](QFuture<JobCommitQueue::Outcome> pending) -> QCoro::Task<void> {
        JobCommitQueue::Outcome outcome = co_await pending;
        if (outcome.error) std::rethrow_exception(outcome.error);
        if (isCompletionState(finishing)) job_ended(jobId);
    };

    if (!force && !is_test_job_payload(job.kind, payload)) {
        if (auto orderStatus = receipts::extract_order_status(payload)) {
            const QString s = QString::fromStdString(*orderStatus);
            if (!is_approved_order_status(s)) {
                qCWarning(workerLog).noquote()
                    << QStringLiteral("Security: Suppressing print for unapproved order job %1 (kind=%2, status=%3)")
                           .arg(idText, job.kind, s);
                QFuture<JobCommitQueue::Outcome> pending = finish(
                    JobState::CANCELLED, QString::fromLatin1(JobErrorCode::ORDER_NOT_APPROVED),
                    QStringLiteral("Order status '%1' is not approved/confirmed. Auto-printing suppressed.").arg(s),
                    false);
                co_await stored(pending);
                co_return;
            }
        }
    }

    if (auto dup = m_dedup->check(job.kind, job.server_job_id, target, payload, force)) {
        qCWarning(workerLog).noquote()
            << QStringLiteral(
                   "Security: Suppressing duplicate print for job %1 (kind=%2, target=%3, server_job_id=%4): %5")
                   .arg(idText, job.kind, target, job.server_job_id, dup->text());
        QFuture<JobCommitQueue::Outcome> pending = finish(
            JobState::CANCELLED, QString::fromLatin1(JobErrorCode::DUPLICATE_PRINT_SUPPRESSED), dup->text(), false);
        co_await stored(pending);
        co_return;
    }

    std::optional<PrintDocument> document;
    if (pdfJob) {
        std::optional<AgentError> failure;
        QString path;
        try {
            const Json *docJson = &payload;
            if (payload.is_object())
                if (auto it = payload.find("document"); it != payload.end()) docJson = &*it;
            PdfPayload pdf;
            try {
                pdf = PdfPayload::fromJson(*docJson);
            } catch (const std::exception &e) {
                throw AgentError::printer(
                    QString::fromLatin1(JobErrorCode::JOB_PAYLOAD_INVALID),
                    QStringLiteral("Invalid PDF payload format: %1").arg(QString::fromUtf8(e.what())));
            }
            path = co_await m_pdf->download(pdf);
        } catch (const AgentError &e) {
            failure = e;
        } catch (const std::exception &e) {
            failure = AgentError::internal(QString::fromUtf8(e.what()));
        }
        if (failure) {
            const QString text = failure->toString();
            qCCritical(workerLog).noquote()
                << QStringLiteral("Failed to download PDF for job %1: %2").arg(idText, text);
            QFuture<JobCommitQueue::Outcome> pending;
            if (failure->kind() == AgentError::Kind::PrinterError)
                pending = finish(JobState::FAILED, failure->code(), failure->message(), false);
            else if (isTransientDownloadError(text))
                pending =
                    finish(JobState::RETRY_WAIT, QString::fromLatin1(JobErrorCode::PDF_DOWNLOAD_FAILED), text, true);
            else
                pending = finish(JobState::FAILED, QString::fromLatin1(JobErrorCode::PDF_DOWNLOAD_FAILED), text, false);
            co_await stored(pending);
            co_return;
        }
        document = PdfDocument{path};
    } else {
        std::optional<ReceiptTemplateRecord> tmpl;
        try {
            tmpl = findReceiptTemplate(m_templatesDb, job.kind);
        } catch (const std::exception &) {
            tmpl.reset(); // no usable template is not an error of the job
        }
        std::optional<QString> limitError;
        try {
            const receipts::Json receiptPayload = payload;
            std::optional<receipts::Json> receiptTemplate;
            if (tmpl) receiptTemplate.emplace(tmpl->template_json);
            receipts::ReceiptDocument doc =
                receipts::compile_receipt(job.kind.toStdString(), receiptPayload, width, left, right,
                                          receiptTemplate ? &*receiptTemplate : nullptr);
            doc.font_scale = config.font_scale;
            doc.line_spacing_px = config.line_spacing_px;
            if (may_have_printed_part(jobId)) {
                // The kitchen holds the torn start of this ticket: say this one replaces it.
                receipts::ReceiptBlock::Text line;
                line.text = kReprintLine;
                line.font_size = kReprintLineSize;
                line.align = receipts::Alignment::Center;
                line.bold = true;
                doc.blocks.insert(doc.blocks.begin(), receipts::ReceiptBlock(line));
            }
            document = std::move(doc);
        } catch (const receipts::ReceiptLimitError &e) {
            limitError = QString::fromUtf8(e.what());
        }
        if (limitError) {
            // No retry can make this payload printable.
            QFuture<JobCommitQueue::Outcome> pending =
                finish(JobState::FAILED, QString::fromLatin1(JobErrorCode::JOB_PAYLOAD_INVALID),
                       QStringLiteral("Receipt cannot be rendered: %1").arg(*limitError), false);
            co_await stored(pending);
            co_return;
        }
    }

    {
        TransitionArgs args = current({});
        queueStep(JobState::READY, args);
        // Bytes may reach the printer from here on: on disk before any is sent.
        co_await store(jobId, JobState::SUBMITTING, args, std::nullopt, true);
        stepsHeld();
    }

    // Bytes may reach the printer from here on: a repeat of the order is
    // suppressed from now on, not only once the printer has answered (a
    // repeat sent while the ticket was on its way printed twice).
    m_dedup->record(job.kind, job.server_job_id, target, payload);
    std::optional<SubmitResult> result;
    QString submitError;
    bool unprintable = false;
    try {
        result = co_await backend->submit(config, *document, static_cast<quint32>(job.copies));
    } catch (const AgentError &e) {
        // A ticket past the size limits: no retry can make it smaller.
        unprintable =
            e.kind() == AgentError::Kind::PrinterError && e.code() == QLatin1String(JobErrorCode::JOB_PAYLOAD_INVALID);
        submitError = unprintable ? e.message() : errorText(e);
    } catch (const std::exception &e) {
        submitError = errorText(e);
    }
    if (unprintable) {
        m_dedup->forget(job.kind, target, payload); // nothing printed: the order may be sent again
        qCWarning(workerLog).noquote() << QStringLiteral("Job %1 cannot be printed: %2").arg(idText, submitError);
        QFuture<JobCommitQueue::Outcome> pending =
            finish(JobState::FAILED, QString::fromLatin1(JobErrorCode::JOB_PAYLOAD_INVALID), submitError, false);
        co_await stored(pending);
        co_return;
    }
    if (!result) {
        qCCritical(workerLog).noquote() << QStringLiteral("Failed to submit job %1: %2").arg(idText, submitError);
        QFuture<JobCommitQueue::Outcome> pending;
        if (isPermanentSubmitError(submitError)) {
            m_dedup->forget(job.kind, target, payload);
            pending =
                finish(JobState::FAILED, QString::fromLatin1(JobErrorCode::SUBMIT_PERMANENT_ERROR), submitError, false);
        } else if (isWriteFailure(submitError)) {
            // It took the connection but not the ticket (the backend dropped
            // the rest unsent): the other jobs wait for it without attempts.
            {
                std::lock_guard lock(m_outageMutex);
                m_mayHavePrintedPart.insert(jobId);
            }
            printerDown(config, QString::fromLatin1(JobErrorCode::SUBMIT_FAILED), submitError, true);
            pending = finish(JobState::RETRY_WAIT, QString::fromLatin1(JobErrorCode::SUBMIT_FAILED), submitError, true);
        } else {
            if (isConnectFailure(submitError))
                printerDown(config, QString::fromLatin1(JobErrorCode::SUBMIT_FAILED), submitError);
            pending = finish(JobState::RETRY_WAIT, QString::fromLatin1(JobErrorCode::SUBMIT_FAILED), submitError, true);
        }
        co_await stored(pending);
        co_return;
    }
    job_ended(jobId);
    qCInfo(workerLog).noquote() << QStringLiteral("Job %1 submitted successfully to '%2'").arg(idText, config.name);
    co_await storeSubmitted(job, config, backendName, *result, payload, target);
}

// Whether execute() would take the job straight to the outage's wait: a
// runnable job within its attempts that resolves to this printer and that
// it can print.
bool JobWorker::coveredByOutage(const PrintJobRecord &job, const PrinterConfig &config) {
    const bool runnable = job.state == JobState::RECEIVED || job.state == JobState::VALIDATED ||
                          job.state == JobState::WAITING_FOR_PRINTER || job.state == JobState::RETRY_WAIT;
    if (!runnable || job.attempt_count >= kMaxJobAttempts || job.copies > kMaxCopies) return false;
    const bool pdfJob = job.kind == QLatin1String("accounting_pdf") || job.kind == QLatin1String("invoice_pdf");
    if (pdfJob && config.endpoint.type == PrinterEndpoint::Type::EscPosTcp) return false;
    const std::optional<PrinterConfig> resolved = resolvePrinter(job, true);
    return resolved && resolved->id == config.id;
}

bool JobWorker::waitsForThisOutage(const PrintJobRecord &job, const PrinterConfig &config,
                                   const PrinterOutage &outage) {
    return job.state == JobState::RETRY_WAIT && job.printer_config_id == config.id &&
           job.last_error_code == outage.error_code && job.last_error_message == outage.error_message;
}

QCoro::Task<void> JobWorker::hold_for_outage(PrinterConfig config, std::vector<QUuid> jobIds) {
    // Every job here is claimed. Once its wait is stored it is parked: out
    // of the due set until the printer's next probe, as coming round before
    // it would only store the same wait again. One the outage does not
    // cover runs through execute(), since handed back it would only come
    // here again.
    std::vector<QUuid> runAlone;
    std::vector<std::pair<QUuid, QFuture<JobCommitQueue::Outcome>>> pending;
    {
        std::shared_ptr<common::AsyncMutex> printerMutex = printer_lock(config.id);
        // The watch releases the outage under this lock: a wait stored here
        // is stored before its jobs are made due again.
        common::AsyncMutex::Guard printerGuard = co_await printerMutex->lock();
        const std::optional<PrinterOutage> outage = printer_outage(config.id);
        if (!outage || outage->releasing) {
            // Back meanwhile: they go to the printer in queue order with the rest.
            for (const QUuid &id : jobIds)
                release_job(id);
        } else {
            const QString backendName = m_registry->backend_for(config.endpoint)->name();
            for (const QUuid &id : jobIds) {
                bool held = false;
                try {
                    const std::optional<PrintJobRecord> job = getJob(m_db, id);
                    if (job && coveredByOutage(*job, config) && waitsForThisOutage(*job, config, *outage)) {
                        // Already stored under this outage: the printer's watch
                        // decides when it is due again, so nothing is written.
                        if (m_db.isValid()) m_db.dueJobs().routed(id, config.id);
                        park(id, config.id);
                        held = true;
                    } else if (job && coveredByOutage(*job, config)) {
                        if (m_db.isValid()) m_db.dueJobs().routed(id, config.id);
                        // Rides with the wait stored just below.
                        if (job->state == JobState::RECEIVED)
                            m_commits->submit(id, JobState::VALIDATED, {}, std::nullopt, false, true);
                        TransitionArgs args;
                        args.backend_name = backendName;
                        args.printer_config_id = config.id;
                        args.error_code = outage->error_code;
                        args.error_message = outage->error_message;
                        const std::uint32_t attempt = static_cast<std::uint32_t>(std::max(0, job->attempt_count));
                        args.next_attempt_at = next_attempt_time(attempt, now());
                        pending.emplace_back(id,
                                             m_commits->submit(id, JobState::RETRY_WAIT, args, std::nullopt, false));
                        held = true;
                    }
                } catch (const std::exception &) {
                    held = false; // execute() meets the same fault and reports it
                }
                if (!held) runAlone.push_back(id);
            }
            for (auto &entry : pending) {
                const QUuid id = entry.first;
                QFuture<JobCommitQueue::Outcome> stored = entry.second;
                const JobCommitQueue::Outcome outcome = co_await stored;
                if (outcome.error) {
                    try {
                        std::rethrow_exception(outcome.error);
                    } catch (const std::exception &e) {
                        // Left as it was: due again at the scheduler's next look.
                        qCWarning(workerLog).noquote()
                            << QStringLiteral("Could not store the wait of job %1: %2").arg(uuidText(id), errorText(e));
                    }
                    release_job(id);
                    continue;
                }
                park(id, config.id);
            }
        }
    }
    for (const QUuid &id : runAlone) {
        const QUuid jobId = id;
        try {
            co_await execute(jobId); // releases the job when it ends
        } catch (const std::exception &e) {
            qCCritical(workerLog).noquote()
                << QStringLiteral("Unhandled error processing job %1: %2").arg(uuidText(id), errorText(e));
        }
    }
}

QCoro::Task<void> JobWorker::storeSubmitted(const PrintJobRecord &job, const PrinterConfig &config,
                                            const QString &backendName, const SubmitResult &result, const Json &payload,
                                            const QString &target) {
    const JobState state = result.confirmed ? JobState::CONFIRMED : JobState::SUBMITTED;
    Json details = Json::object();
    details["backend"] = backendName.toStdString();
    details["copies"] = job.copies;
    details["printer_config_id"] = uuidText(config.id).toStdString();
    details["submission_id"] = result.submission_id ? Json(result.submission_id->toStdString()) : Json(nullptr);
    RetainedCompletion retained;
    retained.state = state;
    retained.details = body(state, details);
    retained.printer_config_id = config.id;
    retained.backend_name = backendName;
    retained.next_retry_at = now();
    {
        std::lock_guard lock(m_retainedMutex);
        m_retained[job.id] = retained;
    }
    // The printer has the ticket: a repeat of the order is suppressed from
    // now on, not only once the store below has caught up.
    m_dedup->record(job.kind, job.server_job_id, target, payload);
    TransitionArgs args;
    args.backend_name = backendName;
    args.printer_config_id = config.id;
    std::optional<AgentError> lastError;
    std::chrono::milliseconds pause(100);
    for (int attemptNo = 0; attemptNo < 3; ++attemptNo) {
        if (attemptNo > 0) {
            co_await m_db.clock().sleep(pause);
            pause *= 2;
        }
        try {
            co_await store(job.id, state, args, retained.details, false);
            lastError.reset();
            break;
        } catch (const AgentError &e) {
            lastError = e;
        }
    }
    if (lastError) throw *lastError;
    {
        std::lock_guard lock(m_retainedMutex);
        m_retained.erase(job.id);
    }
}

QCoro::Task<void> JobWorker::persistRetained(const QUuid &jobId) {
    RetainedCompletion entry;
    {
        std::lock_guard lock(m_retainedMutex);
        auto it = m_retained.find(jobId);
        if (it == m_retained.end()) co_return;
        entry = it->second;
    }
    qCInfo(workerLog).noquote() << QStringLiteral("Job %1 in Submitting has retained physical submission completion; "
                                                  "persisting state without resubmission (attempt %2)")
                                       .arg(uuidText(jobId))
                                       .arg(entry.persist_retries + 1);
    TransitionArgs args;
    args.backend_name = entry.backend_name;
    args.printer_config_id = entry.printer_config_id;
    std::optional<AgentError> failure;
    try {
        co_await store(jobId, entry.state, args, entry.details, false);
    } catch (const AgentError &e) {
        failure = e;
    }
    if (failure) {
        qCWarning(workerLog).noquote()
            << QStringLiteral("Failed to persist retained completion for job %1: %2. Will retry in scheduler.")
                   .arg(uuidText(jobId), failure->toString());
        entry.persist_retries += 1;
        const quint32 k = std::min<quint32>(entry.persist_retries, 6);
        const qint64 delay = std::min<qint64>(5000, 100LL << k);
        entry.next_retry_at = now().addMSecs(delay);
        {
            std::lock_guard lock(m_retainedMutex);
            m_retained[jobId] = entry;
        }
        throw *failure;
    }
    std::lock_guard lock(m_retainedMutex);
    m_retained.erase(jobId);
}

} // namespace qiro::agent
