#pragma once
// Carries one claimed job from its state to its next resting state: printer,
// probe, gates, document, submission and the stored outcome.

#include "common/async/async_mutex.h"
#include "common/async/cancellation_token.h"
#include "common/async/clock.h"
#include "common/json/json.h"
#include "db/db_pool.h"
#include "db/jobs.h"
#include "db/print_job_record.h"
#include "jobs/job_deduplicator.h"
#include "jobs/pdf_downloader.h"
#include "printers/printer_backend_registry.h"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <unordered_set>
#include <vector>

namespace qiro::agent {

struct RetainedCompletion {
    JobState state = JobState::SUBMITTED;
    std::optional<common::json::Json> details; // the complete event body; none while unpaired
    QUuid printer_config_id;
    QString backend_name;
    QDateTime next_retry_at;
    quint32 persist_retries = 0;
};

// A printer that could not be reached: its jobs wait with this error
// without asking it again until its watch finds it back.
struct PrinterOutage {
    QString error_code;
    QString error_message;
    QDateTime since;
    // It took the connection but not the ticket: watched with a status query.
    bool stalled = false;
    // Found back; its waiting jobs are due and the first in queue order
    // ends the outage, so none overtakes it.
    bool releasing = false;
};

// Gives the paired device id when there is one (the pairing state's reader).
using DeviceIdSource = std::function<std::optional<QString>()>;

struct JobWorkerOptions {
    PdfDownloaderOptions pdf;
};

class JobWorker : public std::enable_shared_from_this<JobWorker> {
public:
    static std::shared_ptr<JobWorker> create(DbPool jobsDb, DbPool templatesDb,
                                             std::shared_ptr<PrinterBackendRegistry> registry,
                                             std::optional<QString> startupDeviceId, DeviceIdSource deviceIdSource,
                                             QString artifactsDir, std::shared_ptr<JobDeduplicator> deduplicator,
                                             JobWorkerOptions options = {});

    bool try_claim_job(const QUuid &id);
    void release_job(const QUuid &id);
    bool has_retained_completions() const;
    std::vector<QUuid> due_retained_completions() const;
    // When the earliest retained completion is due, if any is held.
    std::optional<QDateTime> next_retained_completion() const;
    std::optional<QString> event_device_id() const;
    std::shared_ptr<common::AsyncMutex> printer_lock(const QUuid &printerConfigId);
    qint64 active_count() const { return m_activeCount.load(); }
    bool is_active(const QUuid &id) const;
    std::vector<QUuid> active_jobs() const;

    // Throws AgentError for storage failures only.
    QCoro::Task<void> execute(QUuid jobId);
    // Claimed jobs of a printer that cannot be reached: each stores its wait
    // with the printer's error, all under one hold of the printer's lock
    // and in shared commits. A job the outage does not plainly cover (or
    // every job, once the printer is back) runs as usual.
    QCoro::Task<void> hold_for_outage(PrinterConfig config, std::vector<QUuid> jobIds);
    // The printer the jobs of a route go to now, if any (no log lines: the
    // scheduler asks on every look).
    std::optional<PrinterConfig> printer_for(const DueRoute &route);

    std::optional<PrinterOutage> printer_outage(const QUuid &printerConfigId) const;
    // The job ended for good (printed, failed, cancelled, expired): what is
    // kept about its earlier attempts goes.
    void job_ended(const QUuid &jobId);
    // Its last attempt broke off mid-ticket: the next one says it replaces it.
    bool may_have_printed_part(const QUuid &jobId) const;
    // Called when a printer is back and its jobs are due.
    void set_scheduler_wakeup(std::function<void()> wake);
    // Whether a due job not yet taken goes to the printer before this one
    // (the scheduler's order).
    void set_due_ahead(std::function<bool(const QUuid &jobId, const QUuid &printerConfigId)> ahead);
    void set_shutdown(common::CancellationToken shutdown);
    // The first wait before probing an unreachable printer again; it doubles
    // after every failed probe up to the maximum.
    static constexpr std::chrono::milliseconds kOutageProbeFirst{5000};
    static constexpr std::chrono::milliseconds kOutageProbeMax{30000};
    // A stalled printer that does not answer the status query this many
    // times in a row gets its first job tried again: it may simply have no
    // status channel.
    static constexpr int kSilentChecksBeforeRetry = 3;
    // The line that heads a retried ticket whose earlier attempt may have
    // printed in part.
    static const char *const kReprintLine;
    static constexpr float kReprintLineSize = 20.0f;

    const DbPool &database() const { return m_db; }
    const std::shared_ptr<JobDeduplicator> &deduplicator() const { return m_dedup; }
    const std::shared_ptr<PrinterBackendRegistry> &registry() const { return m_registry; }

    // Layout values of a printer. Stored widths outside these bounds print on the paper's default.
    static constexpr quint32 kNarrowestPrintablePx = 200;
    static constexpr quint32 kWidestPrintablePx = 2000;
    static quint32 printableWidth(const PrinterConfig &config);
    static quint32 margin(const std::optional<quint32> &value);
    static bool is_test_job_payload(const QString &kind, const common::json::Json &payload);
    static bool is_approved_order_status(const QString &status);
    // target printer id (lower-case UUID text), else the role, else "default".
    static QString duplicateTarget(const PrintJobRecord &job);
    static common::json::Json readPayload(const QString &payloadJson);

private:
    class ActiveJobGuard;
    JobWorker() = default;

    std::optional<PrinterConfig> resolvePrinter(const PrintJobRecord &job, bool quiet = false);
    QCoro::Task<PrintJobRecord> store(QUuid jobId, JobState state, TransitionArgs args,
                                      std::optional<common::json::Json> eventBody, bool durable);
    void printerDown(const PrinterConfig &config, const QString &code, const QString &message, bool stalled = false);
    bool coveredByOutage(const PrintJobRecord &job, const PrinterConfig &config);
    // Its wait is already stored under this outage: parking it again writes nothing.
    static bool waitsForThisOutage(const PrintJobRecord &job, const PrinterConfig &config, const PrinterOutage &outage);
    // A claimed job whose outage wait is stored leaves the claim but stays
    // out of the due set (parked) until its printer's watch probes again.
    void park(const QUuid &id, const QUuid &printerConfigId);
    void unparkJobs(const QUuid &printerConfigId);
    bool dueJobAhead(const QUuid &printerConfigId, const QUuid &jobId) const;
    static QCoro::Task<void> watchOutage(std::weak_ptr<JobWorker> weak, PrinterConfig config);
    QCoro::Task<void> persistRetained(const QUuid &jobId);
    QCoro::Task<void> storeSubmitted(const PrintJobRecord &job, const PrinterConfig &config, const QString &backendName,
                                     const SubmitResult &result, const common::json::Json &payload,
                                     const QString &target);
    std::optional<common::json::Json> body(JobState state, const common::json::Json &details) const;
    QDateTime now() const;

    DbPool m_db;
    DbPool m_templatesDb;
    std::shared_ptr<PrinterBackendRegistry> m_registry;
    std::shared_ptr<JobDeduplicator> m_dedup;
    std::optional<QString> m_startupDeviceId;
    DeviceIdSource m_deviceIdSource;
    std::unique_ptr<PdfDownloader> m_pdf;

    struct UuidHash {
        std::size_t operator()(const QUuid &id) const noexcept { return qHash(id); }
    };
    mutable std::mutex m_activeMutex;
    std::unordered_set<QUuid, UuidHash> m_active; // a look-up per claim, however many are held
    std::atomic<qint64> m_activeCount{0};
    mutable std::mutex m_retainedMutex;
    std::map<QUuid, RetainedCompletion> m_retained;
    std::shared_ptr<JobCommitQueue> m_commits;
    mutable std::mutex m_outageMutex;
    std::map<QUuid, PrinterOutage> m_outages;
    // By printer: jobs whose wait for it is stored, kept from the due set
    // until its watch probes again.
    std::map<QUuid, std::vector<QUuid>> m_parked;
    std::set<QUuid> m_mayHavePrintedPart; // jobs whose last attempt broke off mid-ticket
    std::function<void()> m_wakeScheduler;
    std::function<bool(const QUuid &, const QUuid &)> m_dueAhead;
    common::CancellationToken m_shutdown;
    std::shared_mutex m_locksMutex;
    std::map<QUuid, std::shared_ptr<common::AsyncMutex>> m_printerLocks;
};

} // namespace qiro::agent
