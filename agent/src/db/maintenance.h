#pragma once

// Once a day: blank the payloads of long-finished jobs, delete finished jobs
// and outbox rows past their retention, sweep leftover downloads from the
// artifact folder, and let SQLite reclaim pages and refresh statistics.

#include "common/async/cancellation_token.h"
#include "db/db_pool.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace qiro::agent {

// What one pass did; a step that failed leaves its count empty / flag false.
struct MaintenanceReport {
    std::optional<std::int64_t> pruned_payloads;
    std::optional<std::int64_t> deleted_jobs;
    std::optional<std::int64_t> deleted_outbox_events;
    int purged_temp_files = 0;
    int purged_pdf_files = 0;
    bool incremental_vacuum_ok = false;
    bool optimize_ok = false;
};

struct MaintenanceOptions {
    std::chrono::milliseconds firstPassDelay{std::chrono::seconds(300)};
    std::chrono::milliseconds interval{std::chrono::seconds(86400)};
    // A ".tmp" file modified more recently than this may be a download still
    // being written, and is left alone.
    std::chrono::seconds tempFileMinAge{std::chrono::hours(1)};
    // Runs each pass on a worker thread (the pass blocks on SQLite and files).
    bool passOffThread = true;
    // Called on the loop's thread after each pass.
    std::function<void(const MaintenanceReport &)> onPassFinished;
};

inline constexpr std::int64_t kPdfArtifactMaxAgeSeconds = 1'209'600; // 14 days
inline constexpr int kOutboxRetentionDays = 14;

// <folder of the database file>/cache/print-artifacts
QString artifactSweepFolder(const QString &databasePath);

// One pass at `now`; no failure stops it (each is logged).
MaintenanceReport runMaintenancePass(const DbPool &pool, const QString &databasePath, const QDateTime &now,
                                     std::chrono::seconds tempFileMinAge = std::chrono::hours(1));

// Deletes the regular files of the folder (one level) whose extension is
// exactly "tmp" and that were last modified at least `minAge` before `now`.
// Returns how many were deleted; a missing folder does nothing.
int purgeOrphanedTempFiles(const QString &folder, const QDateTime &now, std::chrono::seconds minAge);
// Deletes the regular files with the extension exactly "pdf" last modified
// more than 14 days before `now` (a file from the future stays).
int purgeExpiredPdfArtifacts(const QString &folder, const QDateTime &now);

// The loop: waits firstPassDelay, runs a pass, then waits `interval` after
// each pass, until the token is cancelled (watched during the waits only).
QCoro::Task<void> runDbMaintenance(DbPool pool, QString databasePath, common::CancellationToken token,
                                   MaintenanceOptions options = {});
// Starts the loop as a detached task.
void startDbMaintenance(DbPool pool, QString databasePath, common::CancellationToken token,
                        MaintenanceOptions options = {});

} // namespace qiro::agent
