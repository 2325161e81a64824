/*
 * Drives the print job intake against a real SQLite store and checks both the answer and the rows
 * left behind. A ServerPrintJob goes in through ingestPrintJob, ingestPrintJobs or an
 * IntakeBatcher; the record that comes back is then held against the tables, by plain SQL or by
 * reading the job again. Much of it turns on recognising a print: an attempt id in the payload
 * ties together deliveries that arrive under different server ids, provided kind and destination
 * agree. Tests share nothing but m_db, which init replaces, so counts over whole tables are exact.
 * Some tests run threads of their own, and one reads thread priorities from /proc, which ties it
 * to Linux.
 */
#include "tst_intake.h"

#include "db/intake.h"
#include "db/intake_sources.h"
#include "db/jobs.h"
#include "db/stored_time.h"
#include "db/thread_niceness.h"
#include "domain/uuid_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sqlite3.h>
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace qiro::agent;
using namespace qiro::agent::test;
namespace json = qiro::common::json;

namespace {

// One sum over four tables, so a single comparison shows that a repeat wrote nothing: a new job
// with its event would raise it by 2, an alias by 1. It cannot see a row replaced by another.
std::int64_t rowsEverywhere(const TestDatabase &db) {
    return db.scalar(
        "SELECT (SELECT COUNT(*) FROM print_jobs) + (SELECT COUNT(*) FROM job_events) + "
        "(SELECT COUNT(*) FROM print_job_delivery_aliases) + (SELECT COUNT(*) FROM pending_server_events)");
}

// Milliseconds are kept so that a time which lost its fraction on the way to the row shows up as a
// difference; an unset time gets a mark that no formatted time can equal.
QString timeText(const std::optional<QDateTime> &time) {
    return time ? time->toString(Qt::ISODateWithMs) : QStringLiteral("-");
}
QString text(const std::optional<QString> &value) { return value.value_or(QStringLiteral("-")); }
QString uuid(const std::optional<QUuid> &value) { return value ? value->toString() : QStringLiteral("-"); }

// Every member of a record, to hold an intake's answer against its stored row.
QStringList fieldsOf(const PrintJobRecord &r) {
    // The order matters only in that both sides of a comparison use it, and QCOMPARE names the
    // index of the first difference. A member added to PrintJobRecord has to be added here too, or
    // no test that compares records will notice when its stored value is wrong.
    return {r.id.toString(),
            r.server_job_id,
            r.location_id.toString(),
            r.kind,
            uuid(r.target_printer_id),
            uuid(r.template_id),
            text(r.printer_role),
            r.payload_json,
            QString::number(r.schema_version),
            QString::number(r.copies),
            QString::number(r.priority),
            QString::number(r.attempt_count),
            jobStateText(r.state),
            timeText(r.next_attempt_at),
            text(r.last_error_code),
            text(r.last_error_message),
            uuid(r.printer_config_id),
            text(r.backend_name),
            timeText(r.server_created_at),
            timeText(r.expires_at),
            timeText(r.received_at),
            timeText(r.updated_at),
            timeText(r.completed_at)};
}

// Reads the row through getJob, so the comparison covers the conversion from columns to record as
// well as the write. A missing row gives an empty list, which cannot equal the 23 entries of
// fieldsOf.
QStringList storedFields(const TestDatabase &db, const QUuid &id) {
    const std::optional<PrintJobRecord> stored = getJob(db.pool, id);
    return stored ? fieldsOf(*stored) : QStringList();
}

} // namespace

// Qt Test calls this before each test function, and again for every row of a data-driven one, so
// the "2" and "0" schema versions, for example, run on separate stores.
void TstIntake::init() { m_db = std::make_unique<TestDatabase>(); }

// The store goes after the test function has returned, so a batcher or queue that a test keeps as
// a local is destroyed before the pool it was given.
void TstIntake::cleanup() { m_db.reset(); }

void TstIntake::storesANewJob() {
    // Members are out of alphabetical order at the top, inside "a" and inside the array's object,
    // so that sorting at every depth can be seen in the stored text.
    ServerPrintJob job =
        makeJob("cloud-1", json::parseStrict(R"({"z": 1, "a": {"y": [1, {"d": 2, "c": 3}], "b": "x y"}})"));
    job.location_id = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    job.printer_id = "p-2";
    job.template_id = "t-1";
    job.printer_role = "kitchen";
    job.copies = 2;
    job.priority = 150;
    job.expires_at = utc(2024, 5, 1, 12, 0, 0, 500);
    const IntakeResult result = ingestPrintJob(m_db->pool, job);
    QVERIFY(result.created);
    QCOMPARE(result.job.state, JobState::RECEIVED);
    QCOMPARE(result.job.server_job_id, QStringLiteral("cloud-1"));
    QCOMPARE(result.job.id.version(), QUuid::Random);
    // The id was sent in upper case; the column holds the lower-case form, so comparisons of the
    // stored text do not depend on how a sender spells it.
    QCOMPARE(m_db->text("SELECT location_id FROM print_jobs"), QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
    // Only printer_id was set, yet target_printer_id holds its value. "p-2" and "t-1" are no UUIDs
    // and are still stored as sent.
    QCOMPARE(m_db->text("SELECT target_printer_id || '|' || template_id || '|' || printer_role FROM print_jobs"),
             QStringLiteral("p-2|t-1|kitchen"));
    // Keys are sorted and the spaces between tokens are gone, while the array keeps its order and
    // "x y" its space.
    QCOMPARE(m_db->text("SELECT payload_json FROM print_jobs"),
             QStringLiteral(R"({"a":{"b":"x y","y":[1,{"c":3,"d":2}]},"z":1})"));
    // The fraction is written only where there is one: 12:00:00.500 keeps it, whole seconds have
    // none. In SQL a NULL makes the whole concatenation NULL, so this also shows that all four
    // columns are filled.
    QCOMPARE(
        m_db->text(
            "SELECT server_created_at || '|' || expires_at || '|' || received_at || '|' || updated_at FROM print_jobs"),
        QStringLiteral("2024-05-01T09:00:00+00:00|2024-05-01T12:00:00.500+00:00|2024-05-01T10:00:00+00:00|"
                       "2024-05-01T10:00:00+00:00"));
    // Two columns in one number: 2 copies * 1000 + priority 150 = 2150.
    QCOMPARE(m_db->scalar("SELECT copies * 1000 + priority FROM print_jobs"), 2150);
    // SQLite answers 1 only if every part holds. The payload carries no attempt id, hence the NULL
    // in attempt_id.
    QCOMPARE(m_db->scalar("SELECT printer_config_id IS NULL AND backend_name IS NULL AND completed_at IS NULL AND "
                          "attempt_id IS NULL AND attempt_count = 0 FROM print_jobs"),
             1);
    QCOMPARE(m_db->text("SELECT state || details_json || created_at FROM job_events"),
             QStringLiteral(R"(RECEIVED{"source":"server_intake"}2024-05-01T10:00:00+00:00)"));
    // The answer is what a read of the row gives, not only what was sent.
    QCOMPARE(fieldsOf(result.job), storedFields(*m_db, result.job.id));
    // These ids are real UUIDs, so the record's optional UUID members are filled and take part in
    // the comparison, which "p-2" and "t-1" could not bring about. The expiry of one millisecond
    // past midnight checks that the finest digit survives.
    ServerPrintJob full = makeJob("cloud-3", json::parseStrict(R"({"attempt_id": "a-1"})"));
    full.target_printer_id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    full.template_id = "7a4f7c2e-1b2c-4d5e-8f90-0123456789ab";
    full.expires_at = utc(2024, 5, 2, 0, 0, 0, 1);
    const IntakeResult fullResult = ingestPrintJob(m_db->pool, full);
    QVERIFY(fullResult.job.target_printer_id && fullResult.job.template_id);
    QCOMPARE(fieldsOf(fullResult.job), storedFields(*m_db, fullResult.job.id));

    // A location id that does not parse does not cost the print: the job is stored under the nil
    // UUID.
    ServerPrintJob bad = makeJob("cloud-2");
    bad.location_id = "abc";
    ingestPrintJob(m_db->pool, bad);
    QCOMPARE(m_db->text("SELECT location_id FROM print_jobs WHERE server_job_id = 'cloud-2'"), nilUuidText());
}

void TstIntake::unsupportedSchemaVersion_data() {
    // One version on either side of 1, since a check that looked only for newer versions would let
    // 0 through.
    QTest::addColumn<int>("version");
    QTest::newRow("2") << 2;
    QTest::newRow("0") << 0;
}

void TstIntake::unsupportedSchemaVersion() {
    QFETCH(int, version);
    ServerPrintJob job = makeJob("v");
    job.schema_version = version;
    // The list form is used because storedRunnableJob, checked at the end, takes a list of
    // outcomes.
    const std::vector<IntakeOutcome> outcomes = ingestPrintJobs(m_db->pool, {job});
    // A version that is not supported is no intake error: the job counts as created and its row
    // carries the failure, with code and message.
    QVERIFY(outcomes[0].result && outcomes[0].result->created);
    QCOMPARE(outcomes[0].result->job.state, JobState::FAILED);
    QCOMPARE(outcomes[0].result->job.last_error_code, std::optional<QString>("UNSUPPORTED_SCHEMA_VERSION"));
    QCOMPARE(outcomes[0].result->job.last_error_message,
             std::optional<QString>(QStringLiteral("Unsupported schema_version: %1").arg(version)));
    // FAILED at intake leaves completed_at unset, so that column alone does not tell whether a job
    // still has work ahead.
    QCOMPARE(outcomes[0].result->job.completed_at, std::nullopt);
    QCOMPARE(fieldsOf(outcomes[0].result->job), storedFields(*m_db, outcomes[0].result->job.id));
    QCOMPARE(m_db->text("SELECT state FROM job_events"), QStringLiteral("FAILED"));
    QVERIFY(!storedRunnableJob(outcomes)); // nothing for the queue to wake up for
}

void TstIntake::sameDeliveryTwice_data() {
    // With an attempt id the repeat can be known by it; without one the delivery id "lan-1" has to
    // be enough.
    QTest::addColumn<bool>("hasAttempt");
    QTest::newRow("with attempt id") << true;
    QTest::newRow("without attempt id") << false;
}

void TstIntake::sameDeliveryTwice() {
    QFETCH(bool, hasAttempt);
    const ServerPrintJob job = makeJob("lan-1", hasAttempt ? withAttempt("att-1") : json::Json::object());
    const IntakeResult first = ingestPrintJob(m_db->pool, job);
    QVERIFY(first.created);
    // Taken after the first delivery, so an unchanged sum means that the second added no job,
    // event, alias or server event.
    const auto rows = rowsEverywhere(*m_db);
    const IntakeResult second = ingestPrintJob(m_db->pool, job);
    QVERIFY(!second.created);
    QCOMPARE(second.job.id, first.job.id);
    QCOMPARE(rowsEverywhere(*m_db), rows);
}

void TstIntake::cloudDeliveryOfALanJobBecomesAnAlias() {
    const IntakeResult lan = ingestPrintJob(m_db->pool, makeJob("lan-1", withAttempt("att-1")));
    const IntakeResult cloud = ingestPrintJob(m_db->pool, makeJob("cloud-9", withAttempt("att-1")));
    QVERIFY(!cloud.created);
    QCOMPARE(cloud.job.id, lan.job.id);
    // The alias maps the new delivery's id to the job already stored, in that order: cloud-9
    // points at the row that came in as lan-1.
    QCOMPARE(m_db->text("SELECT server_job_id || '>' || job_id FROM print_job_delivery_aliases"),
             "cloud-9>" + uuidText(lan.job.id));
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM print_jobs"), 1);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM pending_server_events"), 0); // not CONFIRMED
    // No row of print_jobs carries "cloud-9", so this look-up can succeed only through the alias.
    QCOMPARE(findJobByServerJobId(m_db->pool, "cloud-9")->id, lan.job.id);
}

void TstIntake::confirmedLanJobGetsAReconciliationEventPerDelivery() {
    const IntakeResult lan = ingestPrintJob(m_db->pool, makeJob("lan-1", withAttempt("att-1")));
    // Takes the job step by step to CONFIRMED, the state in which a further delivery has to tell
    // the server about the completed print. The test before this one covers the same delivery
    // without it.
    for (JobState s : {JobState::VALIDATED, JobState::READY, JobState::SUBMITTING, JobState::CONFIRMED})
        updateJobState(m_db->pool, lan.job.id, s);
    // The cloud keeps delivering until it hears of the completion: each
    // delivery queues its own event, the alias only once.
    for (int i = 0; i < 3; ++i)
        QVERIFY(!ingestPrintJob(m_db->pool, makeJob("cloud-9", withAttempt("att-1"))).created);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM pending_server_events WHERE server_job_id = 'cloud-9'"), 3);
    // Distinct ids show that the three events are separate ones, not one event queued under the
    // same id again.
    QCOMPARE(m_db->scalar("SELECT COUNT(DISTINCT id) FROM pending_server_events"), 3);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM print_job_delivery_aliases"), 1);
    // LIMIT 1 without an order may pick any of the three; the checks below avoid the values that
    // differ between them, such as event_id.
    const json::Json body =
        json::parseStrict(m_db->text("SELECT body_json FROM pending_server_events LIMIT 1").toStdString());
    QCOMPARE(body.at("state").get<std::string>(), std::string("confirmed"));
    QVERIFY(!body.contains("device_id"));
    QCOMPARE(json::dumpOrdered(body.at("details")),
             std::string(
                 R"({"reconciliation":"delivery_alias_convergence","source":"cloud_delivery_after_lan_completion"})"));
    // Comparing the full list of keys fails on an extra member as well as on a missing one. Json
    // keeps members in the order they were read, so the order in the stored text is fixed here
    // too.
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    QCOMPARE(keys, (std::vector<std::string>{"details", "event_id", "occurred_at", "state"}));
    // Another cloud id for the same print gets its own event.
    ingestPrintJob(m_db->pool, makeJob("cloud-10", withAttempt("att-1")));
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM pending_server_events WHERE server_job_id = 'cloud-10'"), 1);
}

void TstIntake::otherKindOrDestinationIsNoMatch() {
    // All three jobs below share att-1 and each later one differs from this one in a single
    // respect, so a match on the attempt id alone would lose a ticket that belongs to another
    // printer or is of another kind.
    ServerPrintJob lan = makeJob("lan-1", withAttempt("att-1"));
    lan.target_printer_id = "printer-a";
    const IntakeResult first = ingestPrintJob(m_db->pool, lan);

    ServerPrintJob otherKind = makeJob("cloud-1", withAttempt("att-1"), "customer_receipt");
    otherKind.target_printer_id = "printer-a";
    QVERIFY(ingestPrintJob(m_db->pool, otherKind).created);

    ServerPrintJob otherPrinter = makeJob("cloud-2", withAttempt("att-1"));
    otherPrinter.target_printer_id = "printer-b";
    QVERIFY(ingestPrintJob(m_db->pool, otherPrinter).created);

    // The destination may also match the stored role.
    ServerPrintJob byRole = makeJob("cloud-3", withAttempt("att-2"));
    byRole.printer_role = "bar";
    const IntakeResult roleJob = ingestPrintJob(m_db->pool, byRole);
    // The second delivery names "bar" as printer_id while the stored job has it as printer_role;
    // they still meet, because the wanted destination is held against the role as well.
    ServerPrintJob sameRole = makeJob("cloud-4", withAttempt("att-2"));
    sameRole.printer_id = "bar";
    QCOMPARE(ingestPrintJob(m_db->pool, sameRole).job.id, roleJob.job.id);
    // lan-1, cloud-1, cloud-2 and cloud-3 have rows of their own; cloud-4 was answered with the
    // job of cloud-3.
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM print_jobs"), 4);
    Q_UNUSED(first);
}

void TstIntake::defaultDestination() {
    // Two deliveries that name no destination go to the same place, so the shared attempt makes
    // them one print.
    const IntakeResult plain = ingestPrintJob(m_db->pool, makeJob("a", withAttempt("x")));
    QCOMPARE(ingestPrintJob(m_db->pool, makeJob("b", withAttempt("x"))).job.id, plain.job.id);

    // A stored role of "default" and no destination at all also count as the same place, here with
    // the named one stored first.
    ServerPrintJob named = makeJob("c", withAttempt("y"));
    named.printer_role = "default";
    const IntakeResult namedDefault = ingestPrintJob(m_db->pool, named);
    QCOMPARE(ingestPrintJob(m_db->pool, makeJob("d", withAttempt("y"))).job.id, namedDefault.job.id);
}

void TstIntake::reprintWithoutAttemptId() {
    const IntakeResult original = ingestPrintJob(m_db->pool, makeJob("job-1", withAttempt("att-1")));
    // The id is known, but the stored job has an attempt id and this delivery has none, so it is
    // taken as a new print. Since "job-1" is in use, the row gets a derived id with the suffix
    // "_reprint".
    const IntakeResult reprint = ingestPrintJob(m_db->pool, makeJob("job-1"));
    QVERIFY(reprint.created);
    QCOMPARE(reprint.job.server_job_id, QStringLiteral("job-1_reprint"));
    QVERIFY(reprint.job.id != original.job.id);
    QCOMPARE(m_db->scalar("SELECT attempt_id IS NULL FROM print_jobs WHERE server_job_id = 'job-1_reprint'"), 1);

    // The same delivery again is that reprint again, not a failure.
    const IntakeResult again = ingestPrintJob(m_db->pool, makeJob("job-1"));
    QVERIFY(!again.created);
    QCOMPARE(again.job.id, reprint.job.id);
    // Three deliveries leave two rows: the original and one reprint. A derived id counted up on
    // every delivery would have printed the ticket a third time.
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM print_jobs"), 2);
}

void TstIntake::reprintWithAnotherAttemptId() {
    ingestPrintJob(m_db->pool, makeJob("job-1", withAttempt("A")));
    // Same delivery id, other attempt: a new print, whose row id is built from the delivery id and
    // the attempt, "job-1" and "B" giving "job-1_B".
    const IntakeResult second = ingestPrintJob(m_db->pool, makeJob("job-1", withAttempt("B")));
    QVERIFY(second.created);
    QCOMPARE(second.job.server_job_id, QStringLiteral("job-1_B"));
    QCOMPARE(m_db->text("SELECT attempt_id FROM print_jobs WHERE server_job_id = 'job-1_B'"), QStringLiteral("B"));

    // The repeat still arrives as "job-1", which is also the server id of the job with attempt A.
    // The attempt decides, so the answer is the second job, and the alias for "job-1" points there
    // although a row with that very id exists.
    const IntakeResult repeat = ingestPrintJob(m_db->pool, makeJob("job-1", withAttempt("B")));
    QVERIFY(!repeat.created);
    QCOMPARE(repeat.job.id, second.job.id);
    QCOMPARE(m_db->text("SELECT job_id FROM print_job_delivery_aliases WHERE server_job_id = 'job-1'"),
             uuidText(second.job.id));

    // A derived id the sender itself already used for another print: the next free one.
    ingestPrintJob(m_db->pool, makeJob("job-2_C", withAttempt("Z")));
    ingestPrintJob(m_db->pool, makeJob("job-2", withAttempt("D")));
    // "job-2" belongs to attempt D and "job-2_C" to attempt Z, so the derived id gets a counter on
    // top: "job-2_C_2". Without it the print would collide with a row that is not its own.
    const IntakeResult taken = ingestPrintJob(m_db->pool, makeJob("job-2", withAttempt("C")));
    QVERIFY(taken.created);
    QCOMPARE(taken.job.server_job_id, QStringLiteral("job-2_C_2"));
}

void TstIntake::legacyRowsAreFoundThroughTheirPayload() {
    const IntakeResult old = ingestPrintJob(m_db->pool, makeJob("old-1", withAttempt("att-7")));
    m_db->exec("UPDATE print_jobs SET attempt_id = NULL"); // as stored before the column existed
    // Rows without an attempt id in either column or payload, which the search through payloads
    // has to pass over.
    for (int i = 0; i < 3; ++i)
        ingestPrintJob(m_db->pool, makeJob(QStringLiteral("noise-%1").arg(i)));
    // This row matches in attempt and kind, but its id is no UUID, so it cannot be answered as a
    // job. Its received_at of '9999' sorts after every real time as text, which puts it at the
    // newest end. The search must go on past it to the readable row.
    m_db->exec("INSERT INTO print_jobs (id, server_job_id, schema_version, location_id, kind, payload_json, state, "
               "server_created_at, received_at, updated_at) VALUES ('bad-id', 'bad', 1, 'l', 'kitchen_ticket', "
               "'{\"attempt_id\":\"att-7\"}', 'RECEIVED', 'x', '9999', 'x')");
    const IntakeResult found = ingestPrintJob(m_db->pool, makeJob("cloud-7", withAttempt("att-7")));
    QVERIFY(!found.created);
    QCOMPARE(found.job.id, old.job.id);
}

void TstIntake::attemptLookupKeepsItsIndexUnderStatisticsOfATinyTable() {
    // A new store's first maintenance pass analyses a table of a few jobs;
    // the planner then took a scan of the whole table as the cheapest way
    // to find a delivery's attempt, for every job, until the next pass.
    ingestPrintJob(m_db->pool, makeJob("first", withAttempt("a-1")));
    ingestPrintJob(m_db->pool, makeJob("second", withAttempt("a-2")));
    m_db->exec("ANALYZE");
    // Pins the premise: the statistics say 2 rows in the index and one row per key, on the first
    // column and on both together. If the index or its columns change, this line fails before the
    // page counts can mislead.
    QCOMPARE(m_db->text("SELECT stat FROM sqlite_stat1 WHERE idx = 'idx_print_jobs_attempt_dest'"),
             QStringLiteral("2 1 1"));
    // Grows the table to 3002 rows without a new ANALYZE, so the planner still believes in 2. Each
    // note is 500 random bytes as 1000 hex characters, which makes a scan of the table costly
    // enough to stand out.
    m_db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
               "INSERT INTO print_jobs (id, server_job_id, schema_version, location_id, kind, payload_json, state, "
               "server_created_at, received_at, updated_at, attempt_id) "
               "SELECT lower(hex(randomblob(16))), 'bulk-' || i, 1, 'l', 'kitchen_ticket', "
               "'{\"note\":\"' || hex(randomblob(500)) || '\"}', 'SUBMITTED', '2024-05-01T09:00:00+00:00', "
               "'2024-05-01T09:00:00+00:00', '2024-05-01T09:00:00+00:00', 'bulk-' || i FROM n");

    // The writer's page reads, counted afresh: reset (1) before, read (0) after.
    auto pageCounts = [&](int reset) {
        // SQLite keeps these counters per connection, so they have to be read on the writer, where
        // the intake does its work. The lease ends when the lambda returns, before the measured
        // intake needs the writer for itself.
        auto lease = m_db->pool.writer();
        int hits = 0, misses = 0, high = 0;
        sqlite3_db_status(lease->handle(), SQLITE_DBSTATUS_CACHE_HIT, &hits, &high, reset);
        sqlite3_db_status(lease->handle(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &high, reset);
        // Hits and misses together are the pages asked for, so the figure does not depend on how
        // much of the table is already in the cache.
        return hits + misses;
    };
    // The count covers all that the writer does during the work, inserts and index updates
    // included, not just the look-up.
    auto pagesRead = [&](auto &&work) {
        pageCounts(1);
        work();
        return pageCounts(0);
    };
    // The table is some 800 pages; a look-up through the index reads a few.
    std::optional<IntakeResult> fresh, again;
    // The first delivery looks for an attempt that is not there, where a scan would have to run to
    // the end; the second looks for the one just stored.
    const int freshPages = pagesRead([&] { fresh = ingestPrintJob(m_db->pool, makeJob("fresh", withAttempt("f-1"))); });
    const int againPages = pagesRead([&] { again = ingestPrintJob(m_db->pool, makeJob("cloud", withAttempt("f-1"))); });
    QVERIFY(fresh && fresh->created);
    QVERIFY(again && !again->created);
    QCOMPARE(again->job.id, fresh->job.id);
    // The bound sits between the two plans: far above an indexed look-up with its inserts, far
    // below the roughly 800 pages of a scan.
    QVERIFY2(freshPages < 150, qPrintable(QString::number(freshPages)));
    QVERIFY2(againPages < 150, qPrintable(QString::number(againPages)));
}

void TstIntake::batchedIntakeFindsLegacyRowsWhenTheStoreHasThem() {
    // The batching intake looks for payload-only attempts only when it
    // started on a store that has them; either way a repeated attempt is
    // answered with its first job.
    const IntakeResult old = ingestPrintJob(m_db->pool, makeJob("old-1", withAttempt("att-7")));
    m_db->exec("UPDATE print_jobs SET attempt_id = NULL"); // as stored before the column existed
    {
        // Built after the UPDATE, so at its start the store holds an attempt known only from a
        // payload. The scope ends this batcher before the next one is made.
        IntakeBatcher intake(m_db->pool);
        const IntakeOutcome found = intake.submit(makeJob("cloud-7", withAttempt("att-7"))).result();
        QVERIFY(found.result && !found.result->created);
        QCOMPARE(found.result->job.id, old.job.id);
    }
    // With the table empty, the second batcher starts on a store without such rows and has to find
    // repeats by the column alone. The DELETE must come before its construction, since that is
    // when it looks.
    m_db->exec("DELETE FROM print_jobs");
    IntakeBatcher intake(m_db->pool);
    // Waiting for the first answer before handing in the second makes sure the job is stored when
    // its repeat arrives.
    const IntakeOutcome first = intake.submit(makeJob("lan-8", withAttempt("att-8"))).result();
    const IntakeOutcome again = intake.submit(makeJob("cloud-8", withAttempt("att-8"))).result();
    QVERIFY(first.result && first.result->created);
    QVERIFY(again.result && !again.result->created);
    QCOMPARE(again.result->job.id, first.result->job.id);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM print_jobs"), 1);
}

void TstIntake::attemptIdForms_data() {
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("attempt"); // null: none
    QTest::newRow("snake") << R"({"attempt_id":"a1"})"
                           << "a1";
    QTest::newRow("camel only") << R"({"attemptId":"a2"})"
                                << "a2";
    // A number is not taken as an attempt id; the reader moves on to the other spelling instead of
    // giving up.
    QTest::newRow("number then camel") << R"({"attempt_id":5,"attemptId":"a3"})"
                                       << "a3";
    // An empty string is an attempt id like any other. It differs from the null QString() of the
    // rows below, which stands for none: the test asks isNull(), not isEmpty().
    QTest::newRow("empty string") << R"({"attempt_id":""})"
                                  << "";
    QTest::newRow("number only") << R"({"attempt_id":5})" << QString();
    QTest::newRow("not an object") << R"(["attempt_id"])" << QString();
}

void TstIntake::attemptIdForms() {
    QFETCH(QString, payload);
    QFETCH(QString, attempt);
    const json::Json value = json::parseStrict(payload.toStdString());
    // Read directly first, then through the stored column, so the reader and the intake have to
    // agree on every form.
    const auto read = payloadAttemptId(value);
    QCOMPARE(read.has_value(), !attempt.isNull());
    ingestPrintJob(m_db->pool, makeJob("j", value));
    if (attempt.isNull()) {
        QCOMPARE(m_db->scalar("SELECT attempt_id IS NULL FROM print_jobs"), 1);
    } else {
        QCOMPARE(QString::fromStdString(*read), attempt);
        QCOMPARE(m_db->text("SELECT attempt_id FROM print_jobs"), attempt);
    }
}

void TstIntake::failedJobDoesNotStopTheDelivery() {
    // A payload text that is no UTF-8 cannot be written as JSON.
    json::Json broken = json::Json::object();
    broken["name"] = std::string("\xff\xfe");
    // Outcomes keep the order of the jobs. The broken one sits between good ones, and the last
    // repeats the first, so the list also shows that a job finds a match stored earlier in the
    // same call.
    const std::vector<IntakeOutcome> outcomes =
        ingestPrintJobs(m_db->pool, {makeJob("a"), makeJob("b", broken), makeJob("c"), makeJob("a")});
    QCOMPARE(outcomes.size(), std::size_t(4));
    QVERIFY(outcomes[0].result && outcomes[0].result->created);
    QVERIFY(outcomes[1].error);
    QCOMPARE(outcomes[1].error->kind(), AgentError::Kind::Internal);
    QVERIFY(outcomes[1].error->message().startsWith("Failed to serialize payload: "));
    QVERIFY(outcomes[2].result && outcomes[2].result->created);
    QVERIFY(outcomes[3].result && !outcomes[3].result->created);
    // One runnable job is enough to wake the queue, whatever failed beside it.
    QVERIFY(storedRunnableJob(outcomes));
    // Rows for "a" and "c" only: "b" failed and the second "a" was a repeat. The event count
    // agrees, so "b" left nothing behind there either.
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM print_jobs"), 2);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM job_events"), 2);
}

void TstIntake::twoThreadsDeliverTheSameAttempt() {
    // The LAN route and the cloud fetch deliver the same prints at the same moment.
    constexpr int kPrints = 40;
    // The workers only count; the checks come after the joins, because QVERIFY in a worker would
    // merely return from the lambda. Exceptions are caught there as well, since one that leaves a
    // std::thread ends the whole process.
    std::atomic<int> created{0};
    std::atomic<int> failures{0};
    auto deliver = [&](const QString &prefix) {
        for (int i = 0; i < kPrints; ++i) {
            try {
                if (ingestPrintJob(m_db->pool,
                                   makeJob(prefix + QString::number(i), withAttempt("att-" + std::to_string(i))))
                        .created)
                    ++created;
            } catch (const std::exception &e) {
                qWarning() << e.what();
                ++failures;
            }
        }
    };
    std::thread lan(deliver, QStringLiteral("lan-"));
    std::thread cloud(deliver, QStringLiteral("cloud-"));
    lan.join();
    cloud.join();
    QCOMPARE(failures.load(), 0);
    // 80 deliveries for 40 prints: for each attempt one thread creates the job and the other is
    // answered with it, whichever comes first. A look-up and insert that were not one step would
    // push this above 40 or raise failures.
    QCOMPARE(created.load(), kPrints);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM print_jobs"), kPrints);
    QCOMPARE(m_db->scalar("SELECT COUNT(DISTINCT attempt_id) FROM print_jobs"), kPrints);
    // The loser of each race leaves an alias, so there are 40 as well, with a mix of "lan-" and
    // "cloud-" ids that depends on timing.
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM print_job_delivery_aliases"), kPrints);
}

void TstIntake::batchedIntakeAnswersEachJobOnceItIsStored() {
    // Two senders hand the same prints to the batching intake at once; its
    // answers come from batches written and synced apart, and each print is
    // stored once whichever batch took it.
    constexpr int kPrints = 40;
    std::vector<qiro::common::Handoff<IntakeOutcome>> answers;
    std::mutex answersLock;
    {
        IntakeBatcher intake(m_db->pool);
        auto deliver = [&](const QString &prefix) {
            for (int i = 0; i < kPrints; ++i) {
                qiro::common::Handoff<IntakeOutcome> f =
                    intake.submit(makeJob(prefix + QString::number(i), withAttempt("att-" + std::to_string(i))));
                // The lock guards only the vector. It is taken after submit, so the two senders
                // really do reach the batcher at the same time.
                std::lock_guard lock(answersLock);
                answers.push_back(f);
            }
        };
        std::thread lan(deliver, QStringLiteral("lan-"));
        std::thread cloud(deliver, QStringLiteral("cloud-"));
        lan.join();
        cloud.join();
        int created = 0;
        for (qiro::common::Handoff<IntakeOutcome> &f : answers) {
            const IntakeOutcome outcome = f.result();
            // The message can be evaluated even when the check holds, so it has to test for an
            // error before reading it.
            QVERIFY2(!outcome.error, qPrintable(outcome.error ? outcome.error->toString() : QString()));
            QVERIFY(outcome.result);
            // Answered only once its row is there for any other connection.
            QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM print_jobs WHERE id = '" +
                                  uuidText(outcome.result->job.id).toStdString() + "'"),
                     1);
            if (outcome.result->created) ++created;
        }
        // Counted from the answers, not the table: of two answers for one print, exactly one may
        // say created.
        QCOMPARE(created, kPrints);
    }
    QCOMPARE(int(answers.size()), 2 * kPrints);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM print_jobs"), kPrints);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM print_job_delivery_aliases"), kPrints);
}

void TstIntake::aFailingJobLeavesTheRestOfItsBatch() {
    // The middle job of one batch fails after its row is written (its first
    // event is refused): its row goes, the others are stored once each, with
    // their events, and answered as new.
    m_db->exec("CREATE TRIGGER refuse_event BEFORE INSERT ON job_events WHEN "
               "(SELECT server_job_id FROM print_jobs WHERE id = NEW.job_id) = 'bad' "
               "BEGIN SELECT RAISE(ABORT, 'event refused'); END");
    std::mutex lock;
    std::condition_variable changed;
    // Both flags are guarded by the lock and, like the gate, declared before the batcher, so they
    // outlive any thread that still calls into them.
    bool writing = false, handedIn = false;
    IntakeGate gate;
    // Refuses nothing: the gate serves only as a place to hold the first batch. Later calls find
    // writing already set and pass straight through.
    gate.refuse = [&]() -> std::optional<AgentError> {
        std::unique_lock held(lock);
        if (!writing) {
            // The first batch waits for the rest to queue up behind it.
            writing = true;
            changed.notify_all();
            changed.wait(held, [&] { return handedIn; });
        }
        return std::nullopt;
    };
    std::vector<qiro::common::Handoff<IntakeOutcome>> answers;
    {
        IntakeBatcher intake(m_db->pool, gate);
        answers.push_back(intake.submit(makeJob("first", withAttempt("b-0"))));
        {
            std::unique_lock held(lock);
            // Without this wait the next three could still join the first batch, and the test
            // would no longer show a failure in the middle of one.
            changed.wait(held, [&] { return writing; });
        }
        answers.push_back(intake.submit(makeJob("a", withAttempt("b-1"))));
        answers.push_back(intake.submit(makeJob("bad", withAttempt("b-2"))));
        answers.push_back(intake.submit(makeJob("c", withAttempt("b-3"))));
        {
            // Set under the lock, so the waiting gate cannot check the flag and go to sleep
            // between the change and the notification.
            std::lock_guard held(lock);
            handedIn = true;
        }
        changed.notify_all();
        for (qiro::common::Handoff<IntakeOutcome> &f : answers)
            f.result();
    }
    // Positions 0, 1 and 3 are "first", "a" and "c"; position 2 is the refused job. Reading a
    // result a second time gives the same outcome, so the loop above does not use the answers up.
    for (int i : {0, 1, 3}) {
        const IntakeOutcome outcome = answers[i].result();
        QVERIFY2(!outcome.error, qPrintable(outcome.error ? outcome.error->toString() : QString()));
        QVERIFY(outcome.result && outcome.result->created);
        QCOMPARE(storedFields(*m_db, outcome.result->job.id), fieldsOf(outcome.result->job));
    }
    const IntakeOutcome bad = answers[2].result();
    QVERIFY(bad.error && !bad.result);
    // The trigger's own text has to reach the sender, which also shows that the job failed for the
    // intended reason.
    QVERIFY2(bad.error->toString().contains("event refused"), qPrintable(bad.error->toString()));
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM print_jobs WHERE server_job_id = 'bad'"), 0);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM print_jobs"), 3);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM job_events"), 3);
    // Three events for three different jobs: writing the rest of the batch again after the failure
    // must not give a job a second event.
    QCOMPARE(m_db->scalar("SELECT COUNT(DISTINCT job_id) FROM job_events"), 3);
}

void TstIntake::aHandedInJobCanBeWaitedForAtOnce() {
    // A blocking wait right after the hand-in waits for the store: a future
    // not yet started counted as done and its result was read before it existed.
    IntakeBatcher intake(m_db->pool);
    // Each round waits before the next hand-in, so every wait meets a job that was only just
    // queued. Twenty rounds give a race several chances to show.
    for (int i = 0; i < 20; ++i) {
        qiro::common::Handoff<IntakeOutcome> f =
            intake.submit(makeJob("wait-" + QString::number(i), withAttempt("w-" + std::to_string(i))));
        const IntakeOutcome outcome = f.result();
        QVERIFY(outcome.result && outcome.result->created);
    }
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM print_jobs"), 20);
}

void TstIntake::batchedJobsJoinTheKeptRecentList() {
    // The window's newest jobs are kept in memory and moved by each batch:
    // a batch that dropped the list had it read again from the whole table,
    // with the writer held, at the tray's next look.
    QVERIFY(listRecentJobs(m_db->pool, 50).unreadable.empty());
    QVERIFY(m_db->pool.activity().recent(50));
    std::vector<QString> ids;
    {
        IntakeBatcher intake(m_db->pool);
        std::vector<qiro::common::Handoff<IntakeOutcome>> answers;
        // All twelve are handed in before any answer is awaited, so batches of more than one job
        // can form. Twelve is well under the 50 kept, so none may fall off the end.
        for (int i = 0; i < 12; ++i)
            answers.push_back(
                intake.submit(makeJob("recent-" + QString::number(i), withAttempt("r-" + std::to_string(i)))));
        for (qiro::common::Handoff<IntakeOutcome> &f : answers) {
            const IntakeOutcome outcome = f.result();
            QVERIFY(outcome.result && outcome.result->created);
            ids.push_back(outcome.result->job.server_job_id);
        }
    }
    // Asked of the memory directly: listRecentJobs would read the table if the list were gone and
    // so hide the loss.
    const auto kept = m_db->pool.activity().recent(50);
    QVERIFY(kept);
    // Sizes come first because the sets below would swallow a job listed twice. The order within
    // the list is not checked.
    QCOMPARE(kept->size(), ids.size());
    std::set<QString> keptIds;
    for (const PrintJobRecord &job : *kept)
        keptIds.insert(job.server_job_id);
    QCOMPARE(keptIds, std::set<QString>(ids.begin(), ids.end()));
}

void TstIntake::storedIdsReadAsTheCheckedParse_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("as written") << "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
    QTest::newRow("upper case") << "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    QTest::newRow("nil") << "00000000-0000-0000-0000-000000000000";
    QTest::newRow("braces") << "{3f2504e0-4f89-11d3-9a0c-0305e82c3301}";
    // This row, "hyphen moved" and "not hex" have the full 36 characters, so a quick read that
    // trusted the length alone would accept them.
    QTest::newRow("36 with a brace") << "{3f2504e0-4f89-11d3-9a0c-0305e82c330";
    QTest::newRow("no hyphens") << "3f2504e04f8911d39a0c0305e82c3301";
    QTest::newRow("urn") << "urn:uuid:3f2504e0-4f89-11d3-9a0c-0305e82c3301";
    QTest::newRow("hyphen moved") << "3f2504e04-f89-11d3-9a0c-0305e82c3301";
    QTest::newRow("not hex") << "3f2504e0-4f89-11d3-9a0c-0305e82c330g";
    QTest::newRow("short") << "3f2504e0-4f89-11d3-9a0c";
    QTest::newRow("empty") << "";
}

// The stored ids' quick read answers what the checked parse answers.
void TstIntake::storedIdsReadAsTheCheckedParse() {
    QFETCH(QString, text);
    // The table holds no expected values: the checked parse is the measure, so the quick read has
    // to follow it both in what it accepts and in what it turns down.
    QCOMPARE(storedUuid(text), parseUuid(text));
    const auto parsed = parseUuid(text);
    bool threw = false;
    try {
        // Where storedUuid answers with nothing, storedRowId throws. The nil id in value_or is
        // never compared in that case, but it keeps a parsed nil id apart from a failure: the
        // first must not throw.
        QCOMPARE(storedRowId(text, QStringLiteral("row: ")), parsed.value_or(QUuid()));
    } catch (const AgentError &) {
        threw = true;
    }
    QCOMPARE(threw, !parsed.has_value());
}

void TstIntake::storeCopiesItsLogIntoTheDatabase() {
    // The writer leaves checkpoints to a thread of the store: the log of a
    // busy evening is still copied into the database file, not kept growing.
    const qint64 before = QFileInfo(m_db->path).size();
    for (int i = 0; i < 300; ++i)
        QVERIFY(ingestPrintJob(m_db->pool, makeJob("ckpt-" + QString::number(i), withAttempt("a-" + std::to_string(i))))
                    .created);
    // Commits go to the log first, so the database file grows only when a checkpoint copies them
    // over. That happens on another thread, hence the polling for up to 30 seconds. QFileInfo
    // caches what it has read, so a new one is made for every try.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_db->path).size() > before, 30000);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM print_jobs"), 300);
}

namespace {

// Nice value of each of this process's threads named `name`.
std::vector<int> nicenessOf(const QByteArray &name) {
    // Linux lists each thread as a directory under /proc/self/task, with its name and a newline in
    // comm. The kernel cuts names to 15 characters, so a longer one would never match here.
    std::vector<int> found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        // A thread may end between the listing and the open; it is then passed over like one with
        // another name.
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name) continue;
        // -1 is a valid nice value as well as the error return of getpriority, so only errno,
        // cleared beforehand, can tell them apart. On Linux the call takes a thread id and answers
        // for that thread alone.
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid.toInt()));
        if (errno == 0) found.push_back(nice);
    }
    return found;
}

} // namespace

void TstIntake::queueWorkGivesWayToTheIntake() {
    // On a busy machine a job's 202 waits for the intake's and the log sync's
    // threads: the checkpoints and the later steps of jobs already taken
    // run below them, the intake's road at the process's own level.
    IntakeBatcher intake(m_db->pool);
    JobCommitQueue steps(m_db->pool);
    // A finished job shows that the intake's threads are up before their names are looked for.
    QVERIFY(intake.submit(makeJob("nice-1", withAttempt("att-nice"))).result().result);
    const int own = getpriority(PRIO_PROCESS, 0);
    // A thread has its name only once it has begun to run, so the look-up is repeated until
    // exactly one is found.
    QTRY_COMPARE(nicenessOf("job commits").size(), std::size_t{1});
    for (const QByteArray name : {QByteArrayLiteral("job commits"), QByteArrayLiteral("checkpoint")}) {
        const std::vector<int> lowered = nicenessOf(name);
        QVERIFY2(!lowered.empty(), name.constData());
        // If the test run itself was started with a higher nice value than kBackgroundNiceness,
        // its threads begin there, so the bound is the larger of the two.
        for (int nice : lowered)
            QVERIFY2(nice >= std::max(own, kBackgroundNiceness), name.constData());
    }
    for (const QByteArray name : {QByteArrayLiteral("job intake"), QByteArrayLiteral("log sync")}) {
        const std::vector<int> road = nicenessOf(name);
        QVERIFY2(!road.empty(), name.constData());
        for (int nice : road)
            QCOMPARE(nice, own);
    }
}

void TstIntake::lanEnvelopeMeetsItsCloudCopy() {
    LocalJobFields envelope;
    envelope.kind = "kitchen_ticket";
    envelope.printer_name = "kitchen";
    envelope.attempt_id = "att-lan";
    envelope.payload = json::parseStrict(R"({"order_id":7})");
    // The envelope has no id, so one is made up, and it has to be a UUID. printer_name becomes the
    // role.
    const ServerPrintJob local =
        localJobToServerJob(envelope, QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"), m_db->clock->now());
    QVERIFY(parseUuid(local.id));
    QCOMPARE(local.printer_role, std::optional<QString>("kitchen"));
    // Neither was set in the envelope: the defaults are 1 copy and priority 100, so 1 * 1000 +
    // 100.
    QCOMPARE(local.copies * 1000 + local.priority, 1100);
    // The envelope's attempt id is written into the payload, which is where the intake looks for
    // it.
    QCOMPARE(json::dumpOrdered(local.payload), std::string(R"({"order_id":7,"attempt_id":"att-lan"})"));
    const IntakeResult lan = ingestPrintJob(m_db->pool, local);

    // The cloud copy shares neither the id nor the spelling of the attempt key; attempt, kind and
    // role are what bring the two together.
    ServerPrintJob cloud = makeJob("cloud-77", json::parseStrict(R"({"order_id":7,"attemptId":"att-lan"})"));
    cloud.printer_role = "kitchen";
    QCOMPARE(ingestPrintJob(m_db->pool, cloud).job.id, lan.job.id);

    // The payload's own attempt id is carried over; an existing member is kept.
    envelope.attempt_id.reset();
    envelope.payload = json::parseStrict(R"({"attemptId":"p1"})");
    QCOMPARE(json::dumpOrdered(localJobToServerJob(envelope, std::nullopt, m_db->clock->now()).payload),
             std::string(R"({"attemptId":"p1","attempt_id":"p1"})"));
    // Without a location the job carries the nil UUID, the same value the intake stores for one it
    // cannot parse.
    QCOMPARE(localJobToServerJob(envelope, std::nullopt, m_db->clock->now()).location_id, nilUuidText());
}

void TstIntake::testPrintJob() {
    // Text that parses as a UUID fills target_printer_id in lower case and is kept as given in the
    // role, so the printer can be met either way. Without a location a valid UUID is put in.
    const ServerPrintJob byId =
        makeTestPrintJob("A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11", std::nullopt, m_db->clock->now());
    QVERIFY(byId.id.startsWith("test-"));
    QCOMPARE(byId.target_printer_id, std::optional<QString>("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"));
    QCOMPARE(byId.printer_role, std::optional<QString>("A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11"));
    QVERIFY(parseUuid(byId.location_id));
    // A plain name can only be a role, and a given location is passed on unchecked.
    const ServerPrintJob byRole = makeTestPrintJob("kitchen", QStringLiteral("loc"), m_db->clock->now());
    QCOMPARE(byRole.target_printer_id, std::nullopt);
    QCOMPARE(byRole.location_id, QStringLiteral("loc"));
    QCOMPARE(json::dumpOrdered(byRole.payload),
             std::string(R"({"title":"Test Print","timestamp":"2024-05-01T10:00:00+00:00"})"));
    const IntakeResult stored = ingestPrintJob(m_db->pool, byRole);
    QVERIFY(stored.created);
    // Above the default of 100 that a job from the LAN envelope gets.
    QCOMPARE(stored.job.priority, 150);
    QCOMPARE(stored.job.kind, QStringLiteral("test_print"));
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstIntake)

void TstIntake::expiryInYear9999IsKept() {
    // As the cloud sends it: "expires in 9999" must not read as a past year.
    const json::Json wire =
        json::parseStrict(R"({"id":"far","schema_version":1,"location_id":"l","kind":"kitchen_ticket",
        "created_at":"2024-05-01T09:00:00Z","expires_at":"9999-12-31T23:59:59Z","payload":{}})");
    // Goes through the wire form because the reading of the date is under test as well.
    // Nanoseconds since 1970 in 64 bits end in the year 2262, so a step that counted that way
    // could not hold this one.
    const ServerPrintJob job = ServerPrintJob::fromJson(wire);
    QCOMPARE(job.expires_at, QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC));
    const IntakeResult result = ingestPrintJob(m_db->pool, job);
    QCOMPARE(m_db->text("SELECT expires_at FROM print_jobs"), QStringLiteral("9999-12-31T23:59:59+00:00"));
    QVERIFY(result.job.expires_at);
    QCOMPARE(result.job.expires_at->date().year(), 9999);
    // Held against the store's own clock, the one that stamps received_at, so the job reads as not
    // yet expired.
    QVERIFY(*result.job.expires_at > m_db->pool.now());
}
