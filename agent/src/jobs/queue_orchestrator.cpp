#include "jobs/queue_orchestrator.h"

#include "common/async/event_thread.h"
#include "common/async/spawn.h"
#include "db/agent_error.h"
#include "db/jobs.h"
#include "db/stored_time.h"
#include "jobs/job_error_code.h"
#include "jobs/job_event_body.h"

#include <QCoreApplication>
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
    o->m_worker->set_due_ahead([weak](const QUuid &jobId, const QUuid &printer) {
        auto self = weak.lock();
        return self && self->dueAhead(jobId, printer);
    });
    o->m_worker->set_shutdown(o->m_shutdown);
    return o;
}

void QueueOrchestrator::wake() { m_wakeup->notify(); }

void QueueOrchestrator::wakeFromAnyThread() {
    if (common::onEventThread()) {
        wake();
        return;
    }
    // A wake posted for every job stored was a look at the store for every
    // job on the event thread, in the same moments the intake needed the CPU.
    if (m_wakePosted.exchange(true)) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = weak_from_this()] {
            if (auto queue = weak.lock()) {
                queue->m_wakePosted.store(false); // before the look: a job stored after it posts again
                queue->wake();
            }
        },
        Qt::QueuedConnection);
}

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
                       makeJobEventBody(state, details, m_worker->event_device_id(), m_database.now()));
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

void QueueOrchestrator::startTask(const QUuid &id, bool retained, std::optional<QUuid> printer) {
    std::shared_ptr<JobWorker> worker = m_worker;
    std::weak_ptr<QueueOrchestrator> self = weak_from_this();
    if (printer) {
        Lane &lane = m_lanes[*printer];
        lane.peak = std::max(lane.peak, ++lane.tasks);
    }
    common::spawn(
        [worker, self, id, retained, printer]() -> QCoro::Task<void> {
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
            auto o = self.lock();
            if (!o) co_return;
            if (printer) {
                // Its slot takes the printer's next due job. Started from the
                // event loop, not inside this task's end: jobs that end at
                // once would otherwise nest ever deeper.
                --o->m_lanes[*printer].tasks;
                co_await yieldOnce();
                // None left there (or the printer just went down): a full look.
                if (o->fillLane(*printer) == 0) o->wake();
            } else if (failed) {
                // A retained completion that stored leaves nothing new to
                // claim; one that failed to store must come round at once.
                o->wake();
            }
        },
        QStringLiteral("print job %1").arg(uuidText(id)));
}

void QueueOrchestrator::startHold(const PrinterConfig &config, std::vector<QUuid> jobIds) {
    std::shared_ptr<JobWorker> worker = m_worker;
    std::weak_ptr<QueueOrchestrator> self = weak_from_this();
    m_lanes[config.id].holding = true;
    common::spawn(
        [worker, self, config, jobIds = std::move(jobIds)]() -> QCoro::Task<void> {
            co_await worker->hold_for_outage(config, jobIds);
            if (auto o = self.lock()) {
                o->m_lanes[config.id].holding = false;
                o->wake(); // the printer's next due jobs, if any are left
            }
        },
        QStringLiteral("printer hold %1").arg(uuidText(config.id)));
}

int QueueOrchestrator::printer_tasks_peak(const QUuid &printerConfigId) const {
    const auto it = m_lanes.find(printerConfigId);
    return it == m_lanes.end() ? 0 : it->second.peak;
}

const std::optional<PrinterConfig> &QueueOrchestrator::routePrinter(const QString &key, const DueRoute &route) {
    auto it = m_routePrinters.find(key);
    if (it == m_routePrinters.end()) it = m_routePrinters.emplace(key, m_worker->printer_for(route)).first;
    return it->second;
}

std::vector<QString> QueueOrchestrator::routesOf(const QUuid &printerConfigId) const {
    std::vector<QString> keys;
    for (const auto &[key, printer] : m_routePrinters)
        if (printer ? printer->id == printerConfigId : printerConfigId.isNull()) keys.push_back(key);
    return keys;
}

bool QueueOrchestrator::startClaimed(const QUuid &printerConfigId, const DueJob &job, const QDateTime &now) {
    if (job.expires_at && *job.expires_at <= now) return expire(job.id, *job.expires_at);
    m_queueBusy.store(true);
    startTask(job.id, false, printerConfigId);
    return true;
}

int QueueOrchestrator::fillLane(const QUuid &printerConfigId) {
    if (m_shutdown.isCancelled() || m_claimsHalted.load()) return 0;
    if (!printerConfigId.isNull())
        if (const std::optional<PrinterOutage> outage = m_worker->printer_outage(printerConfigId);
            outage && !outage->releasing)
            return 0; // its jobs go to a hold, from a full look
    // Jobs falling due meanwhile are moved by the look their time wakes.
    const QDateTime now = m_database.now();
    const Lane &lane = m_lanes[printerConfigId];
    std::vector<QString> keys;
    std::vector<DueJob> claimed;
    {
        const PickClock clock(*this);
        keys = routesOf(printerConfigId);
        claimed = claimDueUnclocked(keys, kTasksPerPrinter - lane.tasks);
    }
    int taken = 0;
    for (bool first = true; lane.tasks < kTasksPerPrinter; first = false) {
        if (!first) claimed = claimDue(keys, kTasksPerPrinter - lane.tasks);
        if (claimed.empty()) break;
        bool stored = true;
        for (const DueJob &job : claimed)
            stored = startClaimed(printerConfigId, job, now) && stored;
        taken += static_cast<int>(claimed.size());
        if (!stored) break; // an expiry that did not store is due again: the next look
    }
    return taken;
}

bool QueueOrchestrator::dueAhead(const QUuid &jobId, const QUuid &printerConfigId) const {
    return m_database.dueJobs().dueBefore(jobId, routesOf(printerConfigId));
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
    // Every row this program adds or changes is told to the index; rows
    // added by another way are looked for at most every kSweepSpacing, as
    // looks come with every few jobs while a queue drains.
    const bool scan = !m_rowsScanned.isValid() || m_rowsScanned.hasExpired(kSweepSpacing.count());
    if (!scan && index.isActive() && !index.hasTouched()) {
        index.advance(nowText);
        return;
    }
    if (scan) m_rowsScanned.start();
    dbCall([&] {
        auto lease = m_database.reader();
        if (!index.isActive()) index.rebuild(*lease);
        index.refresh(*lease, nowText, scan);
    });
}

std::vector<DueJob> QueueOrchestrator::claimDue(const std::vector<QString> &routeKeys, int limit) {
    const PickClock clock(*this);
    return claimDueUnclocked(routeKeys, limit);
}

std::vector<DueJob> QueueOrchestrator::claimDueUnclocked(const std::vector<QString> &routeKeys, int limit) {
    std::vector<DueJob> out;
    DueJobIndex &index = m_database.dueJobs();
    while (static_cast<int>(out.size()) < limit) {
        std::optional<DueJob> next = index.firstDueOf(routeKeys);
        if (!next) break;
        // Claims halted, or still held by a task that is ending: the next look.
        if (!try_claim(next->id)) break;
        ++m_picked;
        out.push_back(std::move(*next));
    }
    return out;
}

QCoro::Task<int> QueueOrchestrator::dispatchDue() {
    std::map<QUuid, std::vector<QString>> routesByPrinter;
    std::map<QUuid, PrinterConfig> printers;
    {
        const PickClock clock(*this);
        if (!m_routesRead.isValid() || m_routesRead.hasExpired(kRouteRecheck.count())) {
            // Printers are added, disabled and removed: routes are found again.
            m_routePrinters.clear();
            m_routesRead.start();
        }
        for (const auto &[key, route] : m_database.dueJobs().dueRoutes()) {
            const std::optional<PrinterConfig> &printer = routePrinter(key, route);
            const QUuid id = printer ? printer->id : QUuid();
            routesByPrinter[id].push_back(key);
            if (printer) printers.emplace(id, *printer);
        }
    }
    int started = 0;
    const QDateTime now = m_database.now();
    // Claimed and past its deadline: ends here, without a task (or, when
    // that did not store, is due again for the next look).
    auto expired = [&](const DueJob &job) {
        if (!job.expires_at || *job.expires_at > now) return false;
        expire(job.id, *job.expires_at);
        return true;
    };
    for (const auto &entry : routesByPrinter) {
        if (m_shutdown.isCancelled() || m_claimsHalted.load()) break;
        const QUuid &printerId = entry.first;
        const std::vector<QString> &routeKeys = entry.second;
        Lane &lane = m_lanes[printerId];
        const std::optional<PrinterOutage> outage =
            printerId.isNull() ? std::nullopt : m_worker->printer_outage(printerId);
        if (outage && !outage->releasing) {
            // Its jobs would each only store the printer's error: one hold
            // stores them together, and none waits on the printer meanwhile.
            if (lane.holding) continue;
            std::vector<QUuid> held;
            for (const DueJob &job : claimDue(routeKeys, kOutageHoldBatch))
                if (!expired(job)) held.push_back(job.id);
            if (held.empty()) continue;
            m_queueBusy.store(true);
            startHold(printers.at(printerId), std::move(held));
            ++started;
            continue;
        }
        // Until its slots are full or its due jobs gone (one past its
        // deadline ends here and takes no slot).
        while (lane.tasks < kTasksPerPrinter && !m_shutdown.isCancelled() && !m_claimsHalted.load()) {
            const std::vector<DueJob> claimed = claimDue(routeKeys, kTasksPerPrinter - lane.tasks);
            if (claimed.empty()) break;
            bool stored = true;
            for (const DueJob &job : claimed)
                stored = startClaimed(printerId, job, now) && stored;
            started += static_cast<int>(claimed.size());
            // A task runs on this thread until its first wait: the requests
            // and answers waiting meanwhile get through between printers.
            co_await yieldOnce();
            if (!stored) break; // an expiry that did not store is due again: the next look
        }
    }
    co_return started;
}

// When the next waiting job falls due, if any.
std::optional<QDateTime> QueueOrchestrator::nextDueTime() const { return m_database.dueJobs().nextDueTime(); }

std::chrono::milliseconds QueueOrchestrator::idleWait() const {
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
    return std::min(wait.value_or(kLongestWait), kLongestWait);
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

        // Each printer is given its next due jobs, a few at a time; the
        // rest stay due, in order, until a task ends and frees a slot. Jobs
        // in a task are not in the due set, and each printer's jobs are
        // found apart, so a slow or dead printer never holds up the others.
        // (Taking only the one best job per look would: while it waits on
        // its printer's lock, every other printer's tickets would wait
        // behind it, the kitchen's behind a bar printer that is down.)
        bool failed = false;
        int started = 0;
        try {
            ++m_sweeps;
            refreshDue();
        } catch (const std::exception &e) {
            qCCritical(orchestratorLog).noquote()
                << QStringLiteral("Error querying next runnable job: %1").arg(errorText(e));
            failed = true;
        }
        if (!failed) {
            std::optional<QString> dispatchError;
            try {
                started = co_await dispatchDue();
            } catch (const std::exception &e) {
                dispatchError = errorText(e);
            }
            if (dispatchError) {
                qCCritical(orchestratorLog).noquote()
                    << QStringLiteral("Error querying next runnable job: %1").arg(*dispatchError);
                failed = true;
            }
        }
        if (started == 0 && m_worker->active_count() == 0) m_queueBusy.store(false);
        // The next look comes with a wake (a new or released job, a task
        // ended), when the next waiting job falls due, or within a second.
        const std::optional<std::chrono::milliseconds> nextWait = failed ? std::chrono::milliseconds(1000) : idleWait();
        co_await waitFor(nextWait);
    }
    m_shutdown.removeCallback(cancelId);
}

bool QueueOrchestrator::expire(const QUuid &id, const QDateTime &expiresAt) {
    qCWarning(orchestratorLog).noquote() << QStringLiteral("Job %1 expired at %2. Transitioning to EXPIRED.")
                                                .arg(uuidText(id), expiresAt.toString(Qt::ISODateWithMs));
    m_worker->release_job(id);
    try {
        const QString code = QString::fromLatin1(JobErrorCode::JOB_EXPIRED);
        const QString msg = QStringLiteral("Job passed its expiration deadline before execution");
        transitionWithBody(id, JobState::EXPIRED, code, msg, errorDetails(code, msg), std::nullopt, std::nullopt);
        m_worker->job_ended(id);
        return true;
    } catch (const std::exception &e) {
        qCCritical(orchestratorLog).noquote()
            << QStringLiteral("Failed to transition expired job %1 to Expired: %2").arg(uuidText(id), errorText(e));
        return false;
    }
}

} // namespace qiro::agent
