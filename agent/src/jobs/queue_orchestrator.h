#pragma once
// The print queue's scheduler: repairs jobs a previous run left half-done,
// then claims runnable jobs by priority and runs each in a task of its own,
// a few at a time per printer; the rest wait in the due set, in order.

#include "common/async/cancellation_token.h"
#include "common/async/notifier.h"
#include "db/db_pool.h"
#include "jobs/job_deduplicator.h"
#include "jobs/job_worker.h"
#include "printers/printer_backend_registry.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace qiro::agent {

class QueueOrchestrator : public std::enable_shared_from_this<QueueOrchestrator> {
public:
    static std::shared_ptr<QueueOrchestrator> create(DbPool database, DbPool poolA, DbPool poolB,
                                                     std::shared_ptr<PrinterBackendRegistry> registry,
                                                     std::optional<QString> startupDeviceId,
                                                     DeviceIdSource deviceIdSource, common::CancellationToken shutdown,
                                                     QString pdfDir, JobWorkerOptions workerOptions = {});

    // Ends when the shutdown signal is set.
    QCoro::Task<void> run();
    QCoro::Task<void> recover_interrupted_jobs();

    bool try_claim(const QUuid &id);
    void halt_new_claims();
    void resume_claims();
    void wake();
    // From any thread: one wake at a time waits for the orchestrator's
    // thread, however many jobs are stored meanwhile.
    void wakeFromAnyThread();

    // Intake paths hold a shared guard while they check the flag and store.
    std::shared_mutex &servicing_gate() { return m_servicingGate; }
    bool servicing_in_progress() const { return m_servicing.load(); }
    void set_servicing(bool value);

    bool queue_busy() const { return m_queueBusy.load(); }
    // Looks at the due jobs so far (for figures).
    quint64 sweep_count() const { return m_sweeps.load(); }
    // Time spent reading the due set and claiming from it, and the jobs
    // claimed so far (for figures).
    quint64 pick_nanoseconds() const { return m_pickNanos.load(); }
    // The same time as this thread's CPU time, without the waits for a CPU.
    quint64 pick_cpu_nanoseconds() const { return m_pickCpuNanos.load(); }
    quint64 picked_count() const { return m_picked.load(); }
    bool claims_halted() const { return m_claimsHalted.load(); }
    // The most jobs the printer had in a task at once (for figures).
    int printer_tasks_peak(const QUuid &printerConfigId) const;

    const DbPool &database() const { return m_database; }
    const DbPool &pool() const { return m_pool; }
    const std::shared_ptr<JobWorker> &worker() const { return m_worker; }
    const std::shared_ptr<JobDeduplicator> &deduplicator() const { return m_dedup; }
    const std::shared_ptr<PrinterBackendRegistry> &registry() const { return m_registry; }

    // The wait while jobs run.
    static constexpr std::chrono::milliseconds kBusyRecheck{1000};
    // The longest the scheduler sleeps, idle or not: a job stored by a way
    // that wakes nobody, or one falling due, is looked at within it.
    static constexpr std::chrono::milliseconds kLongestWait{1000};
    static constexpr std::chrono::milliseconds kSweepSpacing{500};
    // Tasks a printer has at once: the job it prints and the next one,
    // waiting on the printer's lock to follow without a sweep between.
    static constexpr int kTasksPerPrinter = 2;
    // Jobs of an unreachable printer stored as waiting in one hold: one
    // commit's worth (JobCommitQueue::kMaxBatch), so a live printer's next
    // store never queues behind more than one of them.
    static constexpr int kOutageHoldBatch = 16;
    // How long the printer found for a route is taken as known.
    static constexpr std::chrono::milliseconds kRouteRecheck{1000};

private:
    QueueOrchestrator() = default;
    // Counts the time of a pick (wall and CPU) while it lives.
    class PickClock {
    public:
        explicit PickClock(const QueueOrchestrator &o);
        ~PickClock();

    private:
        const QueueOrchestrator &m_o;
        QElapsedTimer m_wall;
        quint64 m_cpu;
    };
    // Brings the in-memory due set up to date.
    void refreshDue() const;
    // Up to `limit` due jobs of these routes, claimed, best first.
    std::vector<DueJob> claimDue(const std::vector<QString> &routeKeys, int limit);
    std::vector<DueJob> claimDueUnclocked(const std::vector<QString> &routeKeys, int limit);
    // Gives each printer's free task slots its next due jobs; an
    // unreachable printer's due jobs go to one hold instead. The tasks
    // and holds started.
    QCoro::Task<int> dispatchDue();
    const std::optional<PrinterConfig> &routePrinter(const QString &key, const DueRoute &route);
    std::vector<QString> routesOf(const QUuid &printerConfigId) const;
    // Starts the claimed job's task, or ends it when past its deadline.
    // False when it expired and that did not store.
    bool startClaimed(const QUuid &printerConfigId, const DueJob &job, const QDateTime &now);
    // A task of the printer ended: its free slots take its next due jobs at
    // once, without a look at the whole queue. The jobs taken.
    int fillLane(const QUuid &printerConfigId);
    bool dueAhead(const QUuid &jobId, const QUuid &printerConfigId) const;
    void startHold(const PrinterConfig &config, std::vector<QUuid> jobIds);
    std::optional<QDateTime> nextDueTime() const;
    // Until the next look: never longer than kLongestWait.
    std::chrono::milliseconds idleWait() const;
    // False when the expiry did not store (the job is due again).
    bool expire(const QUuid &id, const QDateTime &expiresAt);
    // Until woken, the limit or the shutdown (no limit: woken or shutdown).
    QCoro::Task<void> waitFor(std::optional<std::chrono::milliseconds> limit);
    // `printer`: the lane it counts against (none for a retained completion).
    void startTask(const QUuid &id, bool retained, std::optional<QUuid> printer = std::nullopt);
    void transitionWithBody(const QUuid &id, JobState state, const QString &code, const QString &message,
                            const common::json::Json &details, std::optional<QUuid> configId,
                            std::optional<QString> backend);

    DbPool m_database;
    DbPool m_pool;
    std::shared_ptr<PrinterBackendRegistry> m_registry;
    std::shared_ptr<JobWorker> m_worker;
    std::shared_ptr<JobDeduplicator> m_dedup;
    common::CancellationToken m_shutdown;
    std::unique_ptr<common::Notifier> m_wakeup;
    std::shared_mutex m_servicingGate;
    std::atomic<bool> m_servicing{false};
    std::mutex m_claimLock;
    std::atomic<bool> m_queueBusy{false};
    std::atomic<bool> m_claimsHalted{false};
    std::atomic<bool> m_wakePosted{false};
    std::atomic<quint64> m_sweeps{0};
    mutable std::atomic<quint64> m_pickNanos{0};
    mutable std::atomic<quint64> m_pickCpuNanos{0};
    std::atomic<quint64> m_picked{0};

    // By printer (the null id: jobs that found none). Event thread only.
    struct Lane {
        int tasks = 0;
        int peak = 0;
        bool holding = false;
    };
    std::map<QUuid, Lane> m_lanes;
    std::map<QString, std::optional<PrinterConfig>> m_routePrinters;
    QElapsedTimer m_routesRead;
    mutable QElapsedTimer m_rowsScanned;
};

} // namespace qiro::agent
