/*
 * Keeps the job store and the folder of print artifacts from growing without bound. A coroutine
 * sleeps, runs one pass and sleeps again until its token is cancelled. A pass first ages out
 * payloads, job rows and outbox rows, then deletes stale files beside the database, and last lets
 * SQLite give back freed pages and refresh its statistics. The steps do not depend on each other's
 * success: a database error is logged and recorded in the report, and the next step still runs.
 */
#include "db/maintenance.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/sqlite/statement.h"
#include "db/jobs.h"
#include "db/stored_time.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

namespace qiro::agent {

Q_LOGGING_CATEGORY(lcMaintenance, "qiro_print_agent_lib::db::maintenance")
Q_LOGGING_CATEGORY(lcPdfDownloader, "qiro_print_agent_lib::jobs::pdf_downloader")

namespace {

// Runs one data statement with a cut-off; logs its count or its failure.
std::optional<std::int64_t> runCleanup(const DbPool &pool, const char *sql, const QString &cutoff,
                                       const char *successFormat, const char *failureFormat) {
    try {
        // The writer is leased per statement and given back on return, so other writers can get in
        // between two cleanups.
        auto lease = pool.writer();
        const std::int64_t changed = dbCall([&] { return lease->prepare(sql).bindAll(cutoff).exec(); });
        qCInfo(lcMaintenance).noquote() << QString::fromLatin1(successFormat).arg(changed);
        return changed;
    } catch (const AgentError &e) {
        qCCritical(lcMaintenance).noquote() << QString::fromLatin1(failureFormat).arg(e.toString());
        return std::nullopt;
    }
}

bool runPragma(const DbPool &pool, const char *pragma) {
    try {
        auto lease = pool.writer();
        dbCall([&] {
            auto st = lease->prepare(std::string("PRAGMA ") + pragma);
            // Stepped to the end, since incremental_vacuum frees pages as it is stepped and
            // stopping early would leave some behind.
            while (st.step()) {
            }
        });
        qCDebug(lcMaintenance).noquote() << "Executed PRAGMA" << pragma;
        return true;
    } catch (const AgentError &e) {
        qCWarning(lcMaintenance).noquote()
            << QStringLiteral("Failed PRAGMA %1: %2").arg(QLatin1String(pragma), e.toString());
        return false;
    }
}

// Regular files (links followed) of one folder level with exactly this extension.
QFileInfoList filesWithExtension(const QString &folder, const QString &extension) {
    QFileInfoList out;
    // Hidden lets names such as ".x.tmp" through; System also lists broken links and special
    // files, which isFile() below drops again.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot <= 0) // no extension, or a dot file such as ".tmp"
            continue;
        // Only the text after the last dot counts, and case matters: "a.pdf.tmp" is a "tmp" file,
        // "A.PDF" is not a "pdf" one.
        if (QStringView(name).mid(dot + 1) == extension && entry.isFile()) out.push_back(entry);
    }
    return out;
}

} // namespace

// For "/data/agent.db" this gives "/data/cache/print-artifacts". The folder is not created here;
// both purges return 0 when it is absent.
QString artifactSweepFolder(const QString &databasePath) {
    QString parent = QFileInfo(databasePath).path();
    if (parent.isEmpty()) parent = QStringLiteral(".");
    return QDir(parent).filePath(QStringLiteral("cache/print-artifacts"));
}

int purgeOrphanedTempFiles(const QString &folder, const QDateTime &now, std::chrono::seconds minAge) {
    if (!QFileInfo(folder).isDir()) return 0;
    int purged = 0;
    for (const QFileInfo &file : filesWithExtension(folder, QStringLiteral("tmp"))) {
        const QDateTime modified = file.lastModified();
        // A download still being written keeps touching its file.
        if (!modified.isValid() || modified.secsTo(now) < minAge.count()) continue;
        qCInfo(lcPdfDownloader).noquote() << "Purging orphaned temp file:" << file.filePath();
        // A file that cannot be removed is not counted and stays for a later pass to try again.
        if (QFile::remove(file.filePath())) ++purged;
    }
    return purged;
}

int purgeExpiredPdfArtifacts(const QString &folder, const QDateTime &now) {
    if (!QFileInfo(folder).isDir()) return 0;
    int purged = 0;
    for (const QFileInfo &file : filesWithExtension(folder, QStringLiteral("pdf"))) {
        const QDateTime modified = file.lastModified();
        if (!modified.isValid() || modified > now) continue;
        // Compared in milliseconds, so a file exactly at the limit stays and one a millisecond
        // past it goes.
        if (modified.msecsTo(now) <= kPdfArtifactMaxAgeSeconds * 1000) continue;
        qCInfo(lcPdfDownloader).noquote() << "Purging expired PDF artifact:" << file.filePath();
        if (QFile::remove(file.filePath())) ++purged;
    }
    return purged;
}

MaintenanceReport runMaintenancePass(const DbPool &pool, const QString &databasePath, const QDateTime &now,
                                     std::chrono::seconds tempFileMinAge) {
    qCInfo(lcMaintenance) << "Running scheduled maintenance tasks";
    MaintenanceReport report;
    // Cut-offs in the form of SQLite's datetime(), compared with the stored
    // texts exactly as datetime('now', '-N days') would be, but at the time
    // of the agent's clock.
    report.pruned_payloads =
        runCleanup(pool,
                   "UPDATE print_jobs SET payload_json = '{}' WHERE state IN ('SUBMITTED', 'CONFIRMED', 'FAILED') "
                   "AND completed_at < ? AND payload_json != '{}'",
                   sqliteDateTime(now.addDays(-kPayloadRetentionDays)), "Pruned payloads for %1 old jobs",
                   "Failed to prune job payloads: %1");
    // With 14 and 60 days, a job finished 20 days ago has lost its payload but keeps its row, and
    // one finished 61 days ago goes entirely. Unfinished states are never matched, nor is a row
    // whose completed_at is null.
    report.deleted_jobs = runCleanup(
        pool, "DELETE FROM print_jobs WHERE state IN ('SUBMITTED', 'CONFIRMED', 'FAILED') AND completed_at < ?",
        sqliteDateTime(now.addDays(-kJobRetentionDays)), "Deleted %1 old job records", "Failed to delete old jobs: %1");
    // The job counts and recent jobs kept in memory would otherwise still include the deleted
    // rows.
    if (report.deleted_jobs.value_or(0) > 0) pool.activity().invalidate();
    report.deleted_outbox_events = runCleanup(pool, "DELETE FROM pending_server_events WHERE created_at < ?",
                                              sqliteDateTime(now.addDays(-kOutboxRetentionDays)),
                                              "Deleted %1 old outbox events", "Failed to delete old outbox events: %1");

    const QString folder = artifactSweepFolder(databasePath);
    report.purged_temp_files = purgeOrphanedTempFiles(folder, now, tempFileMinAge);
    report.purged_pdf_files = purgeExpiredPdfArtifacts(folder, now);

    // Comes after the deletes so that the pages they freed can be returned in the same pass.
    report.incremental_vacuum_ok = runPragma(pool, "incremental_vacuum");
    report.optimize_ok = runPragma(pool, "optimize");
    return report;
}

// The parameters are taken by value because the coroutine outlives the call that started it;
// references could dangle after the first suspension.
QCoro::Task<void> runDbMaintenance(DbPool pool, QString databasePath, common::CancellationToken token,
                                   MaintenanceOptions options) {
    qCInfo(lcMaintenance) << "Starting database & filesystem maintenance background task";
    common::Clock &clock = pool.clock();
    std::chrono::milliseconds wait = options.firstPassDelay;
    // Every awaited task and future is a named local: GCC 12 destroys
    // temporaries inside a co_await expression twice.
    while (true) {
        QCoro::Task<bool> sleeping = common::sleepUnlessCancelled(clock, wait, token);
        // The token is only looked at while sleeping, so a pass that has begun runs to its end
        // before the loop stops.
        const bool slept = co_await sleeping;
        if (!slept) co_return;
        // Read once per pass, after the sleep, so all cut-offs and file ages of a pass are
        // measured from the same moment.
        const QDateTime now = clock.now();
        MaintenanceReport report;
        if (options.passOffThread) {
            // The worker gets copies of its own and touches nothing in the coroutine's frame.
            auto pass = [pool, databasePath, now, minAge = options.tempFileMinAge] {
                return runMaintenancePass(pool, databasePath, now, minAge);
            };
            QFuture<MaintenanceReport> running = QtConcurrent::run(std::move(pass));
            report = co_await running;
        } else {
            report = runMaintenancePass(pool, databasePath, now, options.tempFileMinAge);
        }
        if (options.onPassFinished) options.onPassFinished(report);
        // The interval counts from the end of a pass, so a slow pass delays the next one and two
        // never overlap within this loop.
        wait = options.interval;
    }
}

void startDbMaintenance(DbPool pool, QString databasePath, common::CancellationToken token,
                        MaintenanceOptions options) {
    QCoro::Task<void> loop =
        runDbMaintenance(std::move(pool), std::move(databasePath), std::move(token), std::move(options));
    common::spawn(std::move(loop), QStringLiteral("database maintenance"));
}

} // namespace qiro::agent
