#include "jobs/queue_orchestrator.h"

#include "common/async/spawn.h"
#include "db/agent_error.h"
#include "db/jobs.h"
#include "db/stored_time.h"
#include "jobs/job_error_code.h"
#include "jobs/job_event_body.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

#include <ctime>

namespace qiro::agent {

Q_LOGGING_CATEGORY(orchestratorLog, "qiro_print_agent_lib::jobs::orchestrator")

using common::json::Json;

namespace {
QString uuidText(const QUuid &id) { return id.toString(QUuid::WithoutBraces); }

QString errorText(const std::exception &e) {
    if (const auto *a = dynamic_cast<const AgentError *>(&e)) return a->toString();
    return QString::fromUtf8(e.what());
}

quint64 threadCpuNanos() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<quint64>(ts.tv_sec) * 1000000000ull + static_cast<quint64>(ts.tv_nsec);
}

// Lets other tasks run before the next turn.
QCoro::Task<void> yieldOnce() {
    QTimer t;
    t.setSingleShot(true);
    t.start(0);
    co_await qCoro(t).waitForTimeout();
}
} // namespace

std::shared_ptr<QueueOrchestrator>
QueueOrchestrator::create(DbPool database, DbPool poolA, DbPool poolB, std::shared_ptr<PrinterBackendRegistry> registry,
                          std::optional<QString> startupDeviceId, DeviceIdSource deviceIdSource,
                          common::CancellationToken shutdown, QString pdfDir, JobWorkerOptions workerOptions) {
    std::shared_ptr<QueueOrchestrator> o(new QueueOrchestrator);
    o->m_dedup = std::make_shared<JobDeduplicator>();
    o->m_worker = JobWorker::create(database, poolB, registry, std::move(startupDeviceId), std::move(deviceIdSource),
                                    std::move(pdfDir), o->m_dedup, workerOptions);
    o->m_database = std::move(database);
    o->m_pool = std::move(poolA);
    o->m_registry = std::move(registry);
    o->m_shutdown = std::move(shutdown);
    o->m_wakeup = std::make_unique<common::Notifier>(&o->m_database.clock());
    std::weak_ptr<QueueOrchestrator> weak = o;
    o->m_worker->set_scheduler_wakeup([weak] {
        if (auto self = weak.lock()) self->wake();
    });
    o->m_worker->set_shutdown(o->m_shutdown);
    return o;
}

void QueueOrchestrator::wake() { m_wakeup->notify(); }

bool QueueOrchestrator::try_claim(const QUuid &id) {
    std::lock_guard lock(m_claimLock);
    if (m_claimsHalted.load()) return false;
    return m_worker->try_claim_job(id);
}

void QueueOrchestrator::halt_new_claims() {
    std::lock_guard lock(m_claimLock);
    m_claimsHalted.store(true);
}

void QueueOrchestrator::resume_claims() {
    m_claimsHalted.store(false);
    wake();
}

void QueueOrchestrator::set_servicing(bool value) {
    std::unique_lock lock(m_servicingGate);
    m_servicing.store(value);
}

QCoro::Task<void> QueueOrchestrator::waitFor(std::optional<std::chrono::milliseconds> limit) {
    if (m_shutdown.isCancelled()) co_return;
    if (limit)
        co_await m_wakeup->wait(*limit);
    else
        co_await m_wakeup->wait();
}

void QueueOrchestrator::transitionWithBody(const QUuid &id, JobState state, const QString &code, const QString &message,
                                           const Json &details, std::optional<QUuid> configId,
                                           std::optional<QString> backend) {
    TransitionArgs args;
    args.error_code = code;
    args.error_message = message;
    args.printer_config_id = configId;
    args.backend_name = backend;
    transitionJobState(m_database, id, state, args,
                       recordedJobEventBody(state, details, m_worker->event_device_id(), m_database.now()));
}

QCoro::Task<void> QueueOrchestrator::recover_interrupted_jobs() {
    try {
        const JobList list = queryJobs(m_database, "WHERE state IN ('RENDERING', 'SUBMITTING', 'READY') "
                                                   "ORDER BY priority DESC, server_created_at ASC");
        if (!list.unreadable.empty()) co_return; // a row that does not read ends the recovery
        if (list.jobs.empty()) co_return;
        qCWarning(orchestratorLog).noquote()
            << QStringLiteral("Found %1 interrupted jobs from previous application run. Recovering...")
                   .arg(list.jobs.size());
        for (const PrintJobRecord &job : list.jobs) {
            if (job.state == JobState::SUBMITTING) {
                qCWarning(orchestratorLog).noquote()
                    << QStringLiteral("Job %1 was interrupted during SUBMITTING. Transitioning to FAILED with "
                                      "RESTART_RECONCILIATION_REQUIRED to prevent duplicate physical printing.")
                           .arg(uuidText(job.id));
                const QString code = QString::fromLatin1(JobErrorCode::RESTART_RECONCILIATION_REQUIRED);
                const QString msg = QStringLiteral("Process restarted while submission was in-flight; manual "
                                                   "reconciliation required to prevent duplicate print");
                transitionWithBody(job.id, JobState::FAILED, code, msg, errorDetails(code, msg), job.printer_config_id,
                                   job.backend_name);
            } else {
                qCInfo(orchestratorLog).noquote()
                    << QStringLiteral("Resetting job %1 from %2 back to VALIDATED for clean retry")
                           .arg(uuidText(job.id), jobStateText(job.state));
                const QString code = QString::fromLatin1(JobErrorCode::CRASH_RECOVERY);
                const QString msg = QStringLiteral("Recovered after application restart");
                Json details = Json::object();
                details["message"] = msg.toStdString();
                details["reason"] = code.toStdString();
                transitionWithBody(job.id, JobState::VALIDATED, code, msg, details, std::nullopt, std::nullopt);
            }
        }
    } catch (const std::exception &) {
        co_return;
    }
}

void QueueOrchestrator::startTask(const QUuid &id, bool retained) {
    std::shared_ptr<JobWorker> worker = m_worker;
    std::weak_ptr<QueueOrchestrator> self = weak_from_this();
    common::spawn(
        [worker, self, id, retained]() -> QCoro::Task<void> {
            bool failed = false;
            try {
                co_await worker->execute(id);
                if (!retained)
                    qCDebug(orchestratorLog).noquote() << QStringLiteral("Job %1 finished execution").arg(uuidText(id));
            } catch (const std::exception &e) {
                failed = true;
                if (retained)
                    qCWarning(orchestratorLog).noquote()
                        << QStringLiteral("Retrying retained completion persistence for job %1: %2")
                               .arg(uuidText(id), errorText(e));
                else
                    qCCritical(orchestratorLog).noquote()
                        << QStringLiteral("Unhandled error processing job %1: %2").arg(uuidText(id), errorText(e));
            }
            // A finished job leaves nothing new to claim (a job it sent back to
            // wait is due later, and the scheduler rechecks while jobs run);
            // only a completion that failed to store must come round at once.
            if (failed)
                if (auto o = self.lock()) o->wake();
        },
        QStringLiteral("print job %1").arg(uuidText(id)));
}

// The index reads only the rows that changed since the last look.
QueueOrchestrator::PickClock::PickClock(const QueueOrchestrator &o) : m_o(o), m_cpu(threadCpuNanos()) {
    m_wall.start();
}

QueueOrchestrator::PickClock::~PickClock() {
    m_o.m_pickNanos += static_cast<quint64>(m_wall.nsecsElapsed());
    m_o.m_pickCpuNanos += threadCpuNanos() - m_cpu;
}

void QueueOrchestrator::refreshDue() const {
    const PickClock clock(*this);
    const QString nowText = storedTime(m_database.now().toUTC());
    DueJobIndex &index = m_database.dueJobs();
    dbCall([&] {
        auto lease = m_database.reader();
        if (!index.isActive()) index.rebuild(*lease);
        index.refresh(*lease, nowText);
    });
}

// Up to `limit` due jobs from the cursor on, claimed, best first.
std::vector<DueJob> QueueOrchestrator::claimDue(DueJobIndex::Cursor &cursor, int limit) {
    const PickClock clock(*this);
    std::vector<DueJob> out;
    DueJobIndex &index = m_database.dueJobs();
    while (static_cast<int>(out.size()) < limit) {
        std::optional<DueJob> next = index.nextDue(cursor);
        if (!next) break;
        if (!try_claim(next->id)) {
            if (m_claimsHalted.load()) break;
            continue; // still held by a task that is ending
        }
        ++m_picked;
        out.push_back(std::move(*next));
    }
    return out;
}

// When the next waiting job falls due, if any.
std::optional<QDateTime> QueueOrchestrator::nextDueTime() const { return m_database.dueJobs().nextDueTime(); }

std::optional<std::chrono::milliseconds> QueueOrchestrator::idleWait() const {
    using std::chrono::milliseconds;
    // While jobs run they may leave waiting jobs behind; look again soon.
    std::optional<milliseconds> wait;
    if (m_worker->active_count() > 0) wait = kBusyRecheck;
    const QDateTime now = m_database.now();
    // Jobs falling due one after the other are taken together, a sweep at
    // most every kSweepSpacing, not one sweep each.
    auto sooner = [&](const QDateTime &at) {
        const qint64 ms = std::max<qint64>(kSweepSpacing.count(), now.msecsTo(at) + 1);
        wait = std::min(wait.value_or(milliseconds(ms)), milliseconds(ms));
    };
    bool dueNow = false;
    try {
        refreshDue(); // takes in what the tasks changed meanwhile
        dueNow = m_database.dueJobs().hasDue();
        if (auto due = nextDueTime()) sooner(*due);
    } catch (const std::exception &) {
        wait = kBusyRecheck;
    }
    if (auto retained = m_worker->next_retained_completion()) sooner(*retained);
    if (!wait) {
        // A job can be left due without a store of its own (it stepped aside
        // for the job ahead of it on a printer that came back): with nothing
        // running now, the next look takes it.
        try {
            if (dueNow) wait = kBusyRecheck;
            // Nothing known runs or waits: the rows are read once more in
            // case a job was changed by a way that does not tell the index
            // (another program on the file). Cheap, as the queue is empty.
            if (!wait && m_database.dueJobs().size() == 0) {
                dbCall([&] {
                    auto lease = m_database.reader();
                    m_database.dueJobs().rebuild(*lease);
                });
                refreshDue();
                if (m_database.dueJobs().hasDue()) wait = kBusyRecheck;
                if (auto due = nextDueTime()) sooner(*due);
            }
        } catch (const std::exception &) {
            wait = kBusyRecheck;
        }
    }
    return wait;
}

QCoro::Task<void> QueueOrchestrator::run() {
    auto keepAlive = shared_from_this();
    qCInfo(orchestratorLog) << "Starting QueueOrchestrator scheduler loop";
    const auto cancelId = m_shutdown.onCancel([this]() { m_wakeup->notify(); });
    co_await recover_interrupted_jobs();
    try {
        dbCall([&] {
            auto lease = m_database.reader();
            m_database.dueJobs().rebuild(*lease);
        });
    } catch (const std::exception &e) {
        qCCritical(orchestratorLog).noquote() << QStringLiteral("Error reading the queue: %1").arg(errorText(e));
    }
    for (;;) {
        if (m_shutdown.isCancelled()) {
            qCInfo(orchestratorLog) << "QueueOrchestrator scheduler loop stopped";
            break;
        }
        if (m_claimsHalted.load()) {
            const std::optional<std::chrono::milliseconds> haltedWait = std::chrono::milliseconds(500);
            co_await waitFor(haltedWait);
            continue;
        }
        for (const QUuid &id : m_worker->due_retained_completions())
            if (try_claim(id)) startTask(id, true);

        // Every due job not already in a task is claimed in one sweep. Jobs
        // already in a task (waiting for their printer) are not in the due
        // set, so a slow or dead printer never holds up the others and its
        // held jobs are never looked at again until their task ends.
        bool failed = false;
        try {
            ++m_sweeps;
            refreshDue();
        } catch (const std::exception &e) {
            qCCritical(orchestratorLog).noquote()
                << QStringLiteral("Error querying next runnable job: %1").arg(errorText(e));
            failed = true;
        }
        int started = 0;
        const QDateTime now = m_database.now();
        DueJobIndex::Cursor cursor;
        while (!failed && !m_shutdown.isCancelled() && !m_claimsHalted.load()) {
            const std::vector<DueJob> claimed = claimDue(cursor, kStartsPerTurn);
            if (claimed.empty()) break;
            for (const DueJob &next : claimed) {
                if (next.expires_at && *next.expires_at <= now) {
                    expire(next.id, *next.expires_at);
                    continue;
                }
                m_queueBusy.store(true);
                startTask(next.id, false);
                ++started;
            }
            // A task runs on this thread until its first wait: a long sweep
            // lets the requests and answers waiting meanwhile through every
            // few starts, instead of holding them for the whole sweep.
            co_await yieldOnce();
        }
        if (started == 0) m_queueBusy.store(false);
        // A sweep took every job due by now: the next one comes with a wake
        // (a new or released job) or when the next waiting job falls due.
        const std::optional<std::chrono::milliseconds> nextWait =
            failed ? std::optional(std::chrono::milliseconds(1000)) : idleWait();
        co_await waitFor(nextWait);
    }
    m_shutdown.removeCallback(cancelId);
}

void QueueOrchestrator::expire(const QUuid &id, const QDateTime &expiresAt) {
    qCWarning(orchestratorLog).noquote() << QStringLiteral("Job %1 expired at %2. Transitioning to EXPIRED.")
                                                .arg(uuidText(id), expiresAt.toString(Qt::ISODateWithMs));
    m_worker->release_job(id);
    try {
        const QString code = QString::fromLatin1(JobErrorCode::JOB_EXPIRED);
        const QString msg = QStringLiteral("Job passed its expiration deadline before execution");
        transitionWithBody(id, JobState::EXPIRED, code, msg, errorDetails(code, msg), std::nullopt, std::nullopt);
        m_worker->job_ended(id);
    } catch (const std::exception &e) {
        qCCritical(orchestratorLog).noquote()
            << QStringLiteral("Failed to transition expired job %1 to Expired: %2").arg(uuidText(id), errorText(e));
    }
}

} // namespace qiro::agent
