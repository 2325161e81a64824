/*
 * Checks database maintenance, both as single passes and as the timed loop that repeats them. Each
 * test stores rows or files with dates set against a fixed test clock, runs a pass, then compares
 * the report with what is left in the database or folder. Time moves only when a test advances
 * that clock, so ages and waits can be checked to the day or second. The loop tests also need real
 * event loop time, because passes finish asynchronously.
 */
#include "tst_maintenance.h"

#include "common/async/cancellation_token.h"
#include "db/jobs.h"
#include "db/maintenance.h"
#include "domain/uuid_text.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace qiro::agent;
using namespace qiro::agent::test;
using namespace std::chrono_literals;

namespace {

// setFileTime needs an open file, so the time is set before the QFile closes. A failed QVERIFY
// marks the running test as failed but returns only from this helper.
void touch(const QString &path, const QDateTime &modified) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.flush(); // a later flush would stamp the real time again
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

// A new database per test, with the clock at 10:00 UTC on 20 May 2024. The literal dates below are
// chosen against this moment; moving it shifts the expected counts.
void TstMaintenance::init() { m_db = std::make_unique<TestDatabase>(utc(2024, 5, 20, 10, 0, 0)); }

void TstMaintenance::cleanup() { m_db.reset(); }

// Stores a job and one event for it, so a test can see whether events go with their job. The other
// time columns hold just 't', which leaves completed_at as the one real date on the row.
void TstMaintenance::addJob(const QString &server, const QString &state, const QString &completedAt,
                            const QString &payload) {
    const QString id = newUuidText();
    auto lease = m_db->pool.writer();
    lease
        ->prepare("INSERT INTO print_jobs (id, server_job_id, schema_version, location_id, kind, payload_json, state, "
                  "server_created_at, received_at, updated_at, completed_at) "
                  "VALUES (?, ?, 1, 'l', 'k', ?, ?, 't', 't', 't', ?)")
        .bindAll(id, server, payload, state,
                 completedAt.isNull() ? std::optional<QString>() : std::optional(completedAt))
        .exec();
    // A null completedAt, as from QString(), is bound as SQL NULL, meaning not completed; an empty
    // but non-null string would be stored as text.
    lease->prepare("INSERT INTO job_events (id, job_id, state, created_at) VALUES (?, ?, ?, 't')")
        .bindAll(newUuidText(), id, state)
        .exec();
}

void TstMaintenance::retentionFollowsTheClock() {
    // Fourteen days before the clock is 6 May 10:00. This job ended an hour earlier than that and
    // still stays, so whole days are compared, not times.
    addJob("same-day", "CONFIRMED", "2024-05-06T09:00:00+00:00"); // the cut-off's own day: not yet
    addJob("day-before", "CONFIRMED", "2024-05-05T23:00:00+00:00");
    addJob("failed", "FAILED", "2024-05-01T00:00:00+00:00");
    // At 61 days old this job is past the limit for deletion, while "blank" at 49 days is not.
    addJob("old", "SUBMITTED", "2024-03-20T00:00:00+00:00");
    addJob("blank", "CONFIRMED", "2024-04-01T00:00:00+00:00", "{}");
    // These two are older than both limits but keep row and payload: their states are not ones
    // that retention acts on.
    addJob("cancelled", "CANCELLED", "2024-01-01T00:00:00+00:00");
    addJob("expired", "EXPIRED", "2024-01-01T00:00:00+00:00");
    addJob("open", "CONFIRMED", QString());
    m_db->exec("INSERT INTO print_job_delivery_aliases SELECT 'alias-old', id, 't' FROM print_jobs WHERE server_job_id "
               "= 'old'");
    m_db->exec("INSERT INTO pending_server_events (id, server_job_id, body_json, created_at) VALUES "
               "('o1', 's', '{}', '2024-05-05T00:00:00+00:00'), ('o2', 's', '{}', '2024-05-19T00:00:00+00:00')");

    MaintenanceReport report = runMaintenancePass(m_db->pool, m_db->path, m_db->clock->now());
    // The three are day-before, failed and old. The last counts although its row is deleted in the
    // same pass, so blanking comes before deletion. "blank" already holds '{}' and is not counted
    // again.
    QCOMPARE(report.pruned_payloads, std::optional<std::int64_t>(3));
    QCOMPARE(report.deleted_jobs, std::optional<std::int64_t>(1));
    QCOMPARE(report.deleted_outbox_events, std::optional<std::int64_t>(1));
    QVERIFY(report.incremental_vacuum_ok && report.optimize_ok);
    QCOMPARE(m_db->text("SELECT group_concat(server_job_id, ',') FROM (SELECT server_job_id FROM print_jobs "
                        "WHERE payload_json = '{}' ORDER BY server_job_id)"),
             QStringLiteral("blank,day-before,failed"));
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM print_jobs WHERE server_job_id = 'old'"), 0);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM job_events"), 7); // the deleted job's event went with it
    // The alias outlives the job it pointed to.
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM print_job_delivery_aliases"), 1);
    QCOMPARE(m_db->text("SELECT id FROM pending_server_events"), QStringLiteral("o2"));
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM print_jobs WHERE payload_json != '{}' AND server_job_id IN "
                          "('cancelled', 'expired', 'open', 'same-day')"),
             4);

    // The next day the cut-off's day has passed.
    m_db->clock->advance(24h);
    // The cut-off is now 7 May, so "same-day" is blanked; the jobs blanked yesterday add nothing
    // to the count.
    report = runMaintenancePass(m_db->pool, m_db->path, m_db->clock->now());
    QCOMPARE(report.pruned_payloads, std::optional<std::int64_t>(1));
    QCOMPARE(report.deleted_jobs, std::optional<std::int64_t>(0));
}

void TstMaintenance::retryAfterRetentionIsRefused() {
    addJob("failed", "FAILED", "2024-05-01T00:00:00+00:00");
    // The job ended 19 days ago, so this pass blanks its payload but keeps the row, which the
    // lookup below relies on.
    runMaintenancePass(m_db->pool, m_db->path, m_db->clock->now());
    const auto job = findJobByServerJobId(m_db->pool, "failed");
    try {
        updateJobState(m_db->pool, job->id, JobState::VALIDATED);
        QFAIL("a retry of a blanked job must not go through");
    } catch (const AgentError &e) {
        QVERIFY2(e.toString().contains(kPayloadPrunedCode), qPrintable(e.toString()));
    }
    // The refused move must leave the stored state as it was.
    QCOMPARE(getJob(m_db->pool, job->id)->state, JobState::FAILED);
}

void TstMaintenance::artifactSweep() {
    const QString folder = artifactSweepFolder(m_db->path);
    QCOMPARE(folder, QFileInfo(m_db->path).path() + "/cache/print-artifacts");
    QVERIFY(QDir().mkpath(folder + "/sub"));
    const QDateTime now = m_db->clock->now();
    // Both this limit and the pass use the same now, so the one-second difference between
    // expired.pdf and exactly.pdf is exact.
    const QDateTime fourteenDays = now.addSecs(-kPdfArtifactMaxAgeSeconds);
    touch(folder + "/old.tmp", now.addSecs(-2 * 3600));
    touch(folder + "/writing.tmp", now.addSecs(-60)); // a download in progress
    // Suffixes are matched by case and at the end of the name, so this file, old.tmp.part and
    // upper.PDF stay despite being 30 days old.
    touch(folder + "/old.TMP", now.addDays(-30));
    touch(folder + "/old.tmp.part", now.addDays(-30));
    touch(folder + "/expired.pdf", fourteenDays.addSecs(-1));
    // A file exactly at the limit stays; it must be older to go.
    touch(folder + "/exactly.pdf", fourteenDays);
    touch(folder + "/upper.PDF", now.addDays(-30));
    touch(folder + "/future.pdf", now.addDays(2));
    // The sweep does not go down into subfolders.
    touch(folder + "/sub/deep.pdf", now.addDays(-30));

    const MaintenanceReport report = runMaintenancePass(m_db->pool, m_db->path, now);
    QCOMPARE(report.purged_temp_files, 1);
    QCOMPARE(report.purged_pdf_files, 1);
    QStringList left = QDir(folder).entryList(QDir::Files);
    // The default sort is case-sensitive, which puts old.TMP before old.tmp.part as the list below
    // expects.
    left.sort();
    QCOMPARE(left, QStringList({"exactly.pdf", "future.pdf", "old.TMP", "old.tmp.part", "upper.PDF", "writing.tmp"}));
    QVERIFY(QFile::exists(folder + "/sub/deep.pdf"));
}

void TstMaintenance::missingFolderStillRunsThePragmas() {
    QVERIFY(!QFileInfo::exists(artifactSweepFolder(m_db->path)));
    const MaintenanceReport report = runMaintenancePass(m_db->pool, m_db->path, m_db->clock->now());
    QCOMPARE(report.purged_temp_files + report.purged_pdf_files, 0);
    QVERIFY(report.incremental_vacuum_ok);
    QVERIFY(report.optimize_ok);
    // A count of zero, not an empty optional: the step ran and found nothing.
    QCOMPARE(report.pruned_payloads, std::optional<std::int64_t>(0));
}

void TstMaintenance::loopRunsDailyUntilCancelled() {
    // On the cut-off's own day at the first pass, a day older at the second.
    addJob("failed", "FAILED", "2024-05-06T00:00:00+00:00");
    qiro::common::CancellationToken token;
    int passes = 0;
    std::int64_t pruned = 0;
    MaintenanceOptions options;
    options.onPassFinished = [&](const MaintenanceReport &report) {
        ++passes;
        pruned += report.pruned_payloads.value_or(0);
    };
    QCoro::Task<void> loop = runDbMaintenance(m_db->pool, m_db->path, token, options);

    // The first pass is due 300 seconds after the start: nothing at 299, one pass a second later.
    // The short real wait gives an early pass the chance to show up.
    m_db->clock->advance(299s);
    QTest::qWait(20);
    QCOMPARE(passes, 0);
    m_db->clock->advance(1s);
    QTRY_COMPARE(passes, 1);
    QCOMPARE(pruned, 0);
    // The same check for the daily interval of 86400 seconds, counted from the first pass.
    m_db->clock->advance(86399s);
    QTest::qWait(20);
    QCOMPARE(passes, 1);
    m_db->clock->advance(1s);
    QTRY_COMPARE(passes, 2);
    QCOMPARE(pruned, 1);
    // The next wait starts when a pass ends, which may be before or after an
    // advance returns (the pass runs on a worker thread): step a day at a time.
    m_db->clock->advance(86400s);
    QTRY_COMPARE(passes, 3);
    // The loop never ends by itself; it finishes once the token is cancelled.
    QVERIFY(!loop.isReady());
    token.cancel();
    QTRY_VERIFY(loop.isReady());
    m_db->clock->advance(86400s * 3);
    QTest::qWait(20);
    QCOMPARE(passes, 3);
    // The third pass found the payload already blanked, so the total stays at one.
    QCOMPARE(pruned, 1);
}

void TstMaintenance::cancelBeforeTheFirstPass() {
    qiro::common::CancellationToken token;
    int passes = 0;
    MaintenanceOptions options;
    options.onPassFinished = [&](const MaintenanceReport &) { ++passes; };
    QCoro::Task<void> loop = runDbMaintenance(m_db->pool, m_db->path, token, options);
    // Still inside the 300-second first wait, so the cancel has to end the wait itself. The later
    // advance goes well past the due time to show that no pass follows.
    m_db->clock->advance(100s);
    token.cancel();
    QTRY_VERIFY(loop.isReady());
    m_db->clock->advance(1000s);
    QTest::qWait(20);
    QCOMPARE(passes, 0);
}

QTEST_GUILESS_MAIN(TstMaintenance)
