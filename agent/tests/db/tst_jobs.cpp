/*
 * Drives stored jobs through their states and checks the result against plain SQL on the same
 * file. storeJob writes a row directly, the test moves it with updateJobState or
 * transitionJobState, and the returned record is compared with the row, its job_events and the
 * outbox. The second half covers what builds on those moves: the scheduler's due set, the commit
 * queue, the syncs of the log, the kept counts and list, and the log's size. Stored stamps follow
 * the database's clock, which the tests move by hand, while waits, syncs and threads run in real
 * time.
 */
#include "tst_jobs.h"

#include "db/intake.h"
#include "db/jobs.h"
#include "db/log_sync.h"
#include "db/outbox.h"
#include "db/stored_time.h"
#include "domain/uuid_text.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <future>
#include <map>
#include <mutex>
#include <numeric>
#include <thread>

using namespace qiro::agent;
using namespace qiro::agent::test;
namespace json = qiro::common::json;
using qiro::common::sqlite::Statement;

namespace {

// Runs f and gives the text of the AgentError it threw, or a null string when it returned
// normally, so an empty result means success. Other exception types pass through and fail the
// test. kind is written only when an AgentError was caught.
QString failureText(const std::function<void()> &f, AgentError::Kind *kind = nullptr) {
    try {
        f();
    } catch (const AgentError &e) {
        if (kind) *kind = e.kind();
        return e.toString();
    }
    return QString();
}

// Rows: from-state; columns: to-state, both in state order. '1' legal,
// '.' illegal, 'r' legal only under the reconciliation code.
constexpr const char *kExpectedMoves[12] = {
    "111......111", // RECEIVED
    ".1111...1111", // VALIDATED
    "..111...1111", // WAITING_FOR_PRINTER
    ".1111...1111", // RENDERING
    ".1..11..1111", // READY
    ".1...111111.", // SUBMITTING
    "......11....", // SUBMITTED
    ".......1....", // CONFIRMED
    ".11111..1111", // RETRY_WAIT
    ".1.....r.1..", // FAILED
    ".1........1.", // CANCELLED
    "...........1", // EXPIRED
};

} // namespace

// Qt Test calls this before each data row too. The first row of transitionTable finds no database
// and makes one; the later rows return early and go on with it.
void TstJobs::init() {
    // The rows of the transition table share one file (each moves a job of its own).
    if (m_db && QByteArray(QTest::currentTestFunction()) == "transitionTable") return;
    // The counter restarts with the database, so the first job of a test is srv-1 again and tests
    // may name it so. In transitionTable it runs on, which keeps the server ids of the rows apart.
    m_db = std::make_unique<TestDatabase>();
    m_seq = 0;
}

// The file of transitionTable outlives its rows. It goes when the next init puts a new database in
// its place, or with the test object.
void TstJobs::cleanup() {
    if (QByteArray(QTest::currentTestFunction()) != "transitionTable") m_db.reset();
}

// Inserts a row without the intake or the transition rules, so a test can start from whichever
// state it needs, even a text that is no known state. A null lastErrorCode is stored as NULL. The
// payload is not empty, which keeps a retry from FAILED clear of the check for pruned payloads.
// The jobs of a test share their three times, so tests that need an order must change them.
QUuid TstJobs::storeJob(const QString &state, const QString &lastErrorCode) {
    const QUuid id = QUuid::createUuid();
    // The writer lease ends with this function, before the caller asks for a move that needs the
    // writer itself.
    auto lease = m_db->pool.writer();
    lease
        ->prepare("INSERT INTO print_jobs (id, server_job_id, schema_version, location_id, kind, payload_json, state, "
                  "last_error_code, server_created_at, received_at, updated_at) "
                  "VALUES (?, ?, 1, ?, 'kitchen_ticket', '{\"a\":1}', ?, ?, ?, ?, ?)")
        .bindAll(uuidText(id), QStringLiteral("srv-%1").arg(++m_seq), newUuidText(), state,
                 lastErrorCode.isNull() ? std::optional<QString>() : std::optional<QString>(lastErrorCode),
                 "2024-05-01T09:00:00+00:00", "2024-05-01T09:00:01+00:00", "2024-05-01T09:00:01+00:00")
        .exec();
    return id;
}

// The column expected holds either kind of outcome, because the test compares one string: the
// state's stored text when parsing worked, the error otherwise.
void TstJobs::parseJobState_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // stored text, or the failure text
    QTest::newRow("upper") << "RECEIVED"
                           << "RECEIVED";
    QTest::newRow("lower") << "received"
                           << "RECEIVED";
    QTest::newRow("mixed") << "Retry_Wait"
                           << "RETRY_WAIT";
    // Blanks are not trimmed, so the message carries two spaces in a row: its own after the colon
    // and the one from the input.
    QTest::newRow("leading blank") << " RECEIVED"
                                   << "Unknown job state:  RECEIVED";
    // The message quotes the text after upper-casing: done comes back as DONE.
    QTest::newRow("unknown") << "done"
                             << "Unknown job state: DONE";
}

void TstJobs::parseJobState() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QString error;
    // The qualified name is needed: inside the class the plain name means this test method, which
    // hides the function under test.
    const auto state = qiro::agent::parseJobState(text, &error);
    QCOMPARE(state ? jobStateText(*state) : error, expected);
}

// Makes 12 x 12 = 144 rows, one for each pair of states. The casts rely on the enum running from 0
// to 11 in the order of the table: row 9, column 7 is FAILED to CONFIRMED, the one cell marked r.
void TstJobs::transitionTable_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QChar>("expected");
    for (int from = 0; from < 12; ++from)
        for (int to = 0; to < 12; ++to)
            QTest::addRow("%s -> %s", qPrintable(jobStateText(JobState(from))), qPrintable(jobStateText(JobState(to))))
                << from << to << QChar::fromLatin1(kExpectedMoves[from][to]);
}

// Checks each pair twice: first against the rule alone, then by moving a stored job. The second
// part shows that a legal move writes state, event and outbox row together, and that a refused one
// leaves all three as they were.
void TstJobs::transitionTable() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QChar, expected);
    // Without a code, r counts as illegal; with the reconciliation code, both 1 and r are legal.
    QCOMPARE(isLegalTransition(JobState(from), JobState(to), std::nullopt), expected == u'1');
    QCOMPARE(isLegalTransition(JobState(from), JobState(to), QStringLiteral("RESTART_RECONCILIATION_REQUIRED")),
             expected != u'.');

    // This job has no stored error code, so the r cell is refused below, with the longer text that
    // names the missing code.
    const QUuid id = storeJob(jobStateText(JobState(from)));
    const std::string where = " WHERE id = '" + uuidText(id).toStdString() + "'";
    // The file is shared by the 144 rows of the table, so the counts must be limited to this job
    // and its server id.
    const std::string events = "SELECT COUNT(*) FROM job_events WHERE job_id = '" + uuidText(id).toStdString() + "'";
    const std::string outbox = "SELECT COUNT(*) FROM pending_server_events WHERE server_job_id = '" +
                               m_db->text("SELECT server_job_id FROM print_jobs" + where).toStdString() + "'";
    // Joining with NULL gives NULL in SQL, hence the COALESCE. A refused move that still wrote
    // would show here: updated_at would go from 09:00:01 to the clock's 10:00:00.
    const std::string rowText = "SELECT state || updated_at || COALESCE(completed_at, '') FROM print_jobs" + where;
    const QString rowBefore = m_db->text(rowText);
    const json::Json body = makeJobEventBody("dev", JobState(to), m_db->clock->now(), json::Json::object());
    QString error = failureText([&] { transitionJobState(m_db->pool, id, JobState(to), {}, body); });
    // A move from a state to itself, where the table allows it, is held to the same result: one
    // event and one outbox row.
    if (expected == u'1') {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(m_db->text("SELECT state FROM print_jobs" + where), jobStateText(JobState(to)));
        QCOMPARE(m_db->scalar(events), 1);
        QCOMPARE(m_db->scalar(outbox), 1);
        return;
    }
    // The two refusals spell the states differently: Failed and Confirmed in the reconciliation
    // text, the stored upper-case form in the general one. The comparison is exact, so a change of
    // either wording fails here.
    const QString expectedText =
        expected == u'r'
            ? QStringLiteral("Internal error: Illegal state transition from Failed to Confirmed for job %1: only jobs "
                             "with RESTART_RECONCILIATION_REQUIRED may be reconciled")
                  .arg(uuidText(id))
            : QStringLiteral("Internal error: Illegal state transition from %1 to %2 for job %3")
                  .arg(jobStateText(JobState(from)), jobStateText(JobState(to)), uuidText(id));
    QCOMPARE(error, expectedText);
    QCOMPARE(m_db->text(rowText), rowBefore);
    QCOMPARE(m_db->scalar(events), 0);
    QCOMPARE(m_db->scalar(outbox), 0);
}

// The code that permits this move is the one stored in the row. The second job has another code
// stored, and passing the right one in the arguments does not open the way.
void TstJobs::failedToConfirmedNeedsReconciliationCode() {
    const QUuid id = storeJob("FAILED", "RESTART_RECONCILIATION_REQUIRED");
    const auto job = transitionJobState(m_db->pool, id, JobState::CONFIRMED);
    QCOMPARE(job.state, JobState::CONFIRMED);
    // The move was made without an error, so it also clears the code that allowed it; a second
    // reconciliation could not rely on it.
    QCOMPARE(job.last_error_code, std::nullopt);
    const QUuid other = storeJob("FAILED", "MAX_RETRIES_EXCEEDED");
    QVERIFY(failureText([&] {
                transitionJobState(m_db->pool, other, JobState::CONFIRMED,
                                   {QStringLiteral("RESTART_RECONCILIATION_REQUIRED")});
            }).contains("from Failed to Confirmed"));
}

// A state text that cannot be read is treated as FAILED, so the row obeys the rules of FAILED:
// READY is refused and VALIDATED, the retry, is allowed.
void TstJobs::unknownStoredStateCountsAsFailed() {
    const QUuid id = storeJob("PAUSED");
    const QString error = failureText([&] { updateJobState(m_db->pool, id, JobState::READY); });
    QVERIFY2(error.contains("from FAILED to READY"), qPrintable(error));
    const auto job = getJob(m_db->pool, id);
    QCOMPARE(job->state, JobState::FAILED);
    // Reading and the refused move leave the odd text in the row; the first legal move replaces
    // it.
    QCOMPARE(m_db->text("SELECT state FROM print_jobs"), QStringLiteral("PAUSED"));
    QCOMPARE(updateJobState(m_db->pool, id, JobState::VALIDATED).state, JobState::VALIDATED);
}

// The count goes up on the way into SUBMITTING from another state. Repeating SUBMITTING keeps 1,
// leaving for RETRY_WAIT keeps 1, and coming back makes it 2.
void TstJobs::attemptCountRisesOnEnteringSubmitting() {
    const QUuid id = storeJob("READY");
    QCOMPARE(updateJobState(m_db->pool, id, JobState::SUBMITTING).attempt_count, 1);
    QCOMPARE(updateJobState(m_db->pool, id, JobState::SUBMITTING).attempt_count, 1);
    QCOMPARE(updateJobState(m_db->pool, id, JobState::RETRY_WAIT).attempt_count, 1);
    QCOMPARE(updateJobState(m_db->pool, id, JobState::SUBMITTING).attempt_count, 2);
}

// Follows one row through a failed try and a good one, to show which columns a move sets, which it
// clears and which it leaves alone when the arguments are empty.
void TstJobs::rowValuesFollowTheArguments() {
    const QUuid id = storeJob("READY");
    const QUuid printer = QUuid::createUuid();
    TransitionArgs failure;
    failure.error_code = "SUBMIT_FAILED";
    failure.error_message = "offline";
    failure.next_attempt_at = utc(2024, 5, 1, 10, 0, 5);
    failure.printer_config_id = printer;
    failure.backend_name = "escpos_tcp";
    auto job = updateJobState(m_db->pool, id, JobState::RETRY_WAIT, failure);
    QCOMPARE(job.next_attempt_at, std::optional<QDateTime>(utc(2024, 5, 1, 10, 0, 5)));
    // Whole seconds are stored without a fraction; after the clock has moved 1250 ms the same
    // format carries .250, as the check on updated_at below expects.
    QCOMPARE(m_db->text("SELECT next_attempt_at FROM print_jobs"), QStringLiteral("2024-05-01T10:00:05+00:00"));
    QCOMPARE(job.last_error_code, std::optional<QString>("SUBMIT_FAILED"));
    QCOMPARE(job.completed_at, std::nullopt);

    // A move without an error clears error and retry time, keeps printer and backend.
    m_db->clock->advance(std::chrono::milliseconds(1250));
    // An empty argument means two things here: error code, message and retry time become NULL,
    // while printer and backend keep their last value. Callers need not repeat the printer on each
    // step.
    job = updateJobState(m_db->pool, id, JobState::SUBMITTING);
    QCOMPARE(job.next_attempt_at, std::nullopt);
    QCOMPARE(job.last_error_code, std::nullopt);
    QCOMPARE(job.last_error_message, std::nullopt);
    QCOMPARE(job.printer_config_id, std::optional<QUuid>(printer));
    QCOMPARE(job.backend_name, std::optional<QString>("escpos_tcp"));
    QCOMPARE(m_db->text("SELECT updated_at FROM print_jobs"), QStringLiteral("2024-05-01T10:00:01.250+00:00"));

    // SUBMITTED already stamps completed_at, with the clock's time of the move; the RETRY_WAIT
    // step above left it empty.
    job = updateJobState(m_db->pool, id, JobState::SUBMITTED);
    QCOMPARE(m_db->text("SELECT completed_at FROM print_jobs"), QStringLiteral("2024-05-01T10:00:01.250+00:00"));
    QCOMPARE(job.completed_at, std::optional<QDateTime>(utc(2024, 5, 1, 10, 0, 1, 250)));
}

// Shows how the error arguments become details_json and that the outbox body is stored with its
// keys in sorted order. The moves from RETRY_WAIT to itself are legal and give a new event each
// time.
void TstJobs::eventDetailsAndOutboxBody() {
    const QUuid id = storeJob("READY");
    TransitionArgs codeOnly;
    codeOnly.error_code = "PROBE_ERROR";
    updateJobState(m_db->pool, id, JobState::RETRY_WAIT, codeOnly);
    // The newest event is found by rowid, since the clock stands still here and the events share
    // one time. A code without a message gives an empty message, not a missing key.
    QCOMPARE(m_db->text("SELECT details_json FROM job_events ORDER BY rowid DESC LIMIT 1"),
             QStringLiteral(R"({"error_code":"PROBE_ERROR","error_message":""})"));

    TransitionArgs awkward;
    awkward.error_code = "SUBMIT_FAILED";
    awkward.error_message = "said \"no\"\\\nتمام";
    updateJobState(m_db->pool, id, JobState::RETRY_WAIT, awkward);
    const QString details = m_db->text("SELECT details_json FROM job_events ORDER BY rowid DESC LIMIT 1");
    // The message holds quotes, a backslash, a line break and non-ASCII letters. Parsing the
    // stored text and comparing the value tests the escaping without fixing one spelling of it.
    QCOMPARE(QString::fromStdString(json::parseStrict(details.toStdString()).at("error_message").get<std::string>()),
             *awkward.error_message);

    TransitionArgs messageOnly;
    messageOnly.error_message = "no code";
    // The code decides whether details are written: a message alone leaves details_json NULL.
    updateJobState(m_db->pool, id, JobState::RETRY_WAIT, messageOnly);
    QCOMPARE(m_db->scalar("SELECT details_json IS NULL FROM job_events ORDER BY rowid DESC LIMIT 1"), 1);

    // The keys are put in out of order on purpose for the check below: submission_id before
    // backend, and state before details and event_id. The null value must survive as null.
    json::Json details2 = json::Json::object();
    details2["submission_id"] = nullptr;
    details2["backend"] = "ipp";
    json::Json body = json::Json::object();
    body["state"] = "submitted";
    body["details"] = details2;
    body["event_id"] = "e";
    updateJobState(m_db->pool, id, JobState::READY);
    updateJobState(m_db->pool, id, JobState::SUBMITTING);
    transitionJobState(m_db->pool, id, JobState::SUBMITTED, {}, body);
    QCOMPARE(
        m_db->text("SELECT body_json FROM pending_server_events"),
        QStringLiteral(R"({"details":{"backend":"ipp","submission_id":null},"event_id":"e","state":"submitted"})"));
    // The expected text is three columns run together: srv-1, then an attempt_count of 0, then the
    // dash for a NULL next_attempt_at.
    QCOMPARE(m_db->text(
                 "SELECT server_job_id || attempt_count || COALESCE(next_attempt_at, '-') FROM pending_server_events"),
             QStringLiteral("srv-10-"));
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM pending_server_events"), 1); // update* writes none
}

// A move to the state the job already has is a full write: it adds an event and takes a new
// completed_at.
void TstJobs::sameStateMoveWritesAgain() {
    const QUuid id = storeJob("SUBMITTING");
    updateJobState(m_db->pool, id, JobState::CONFIRMED);
    const QString first = m_db->text("SELECT completed_at FROM print_jobs");
    m_db->clock->advance(std::chrono::seconds(3));
    updateJobState(m_db->pool, id, JobState::CONFIRMED);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM job_events"), 2);
    // Comparing as text works because both stamps have the same form and offset: 10:00:00 against
    // 10:00:03.
    QVERIFY(m_db->text("SELECT completed_at FROM print_jobs") > first);

    // Leaving a completion state keeps the old completed_at.
    const QUuid failed = storeJob("FAILED");
    // storeJob leaves completed_at empty, so this move from FAILED to itself is what stamps it.
    // FAILED gets a stamp although the counts for today leave it out.
    updateJobState(m_db->pool, failed, JobState::FAILED);
    const QString stamp = m_db->text("SELECT completed_at FROM print_jobs WHERE state = 'FAILED'");
    updateJobState(m_db->pool, failed, JobState::VALIDATED);
    QCOMPARE(m_db->text(("SELECT completed_at FROM print_jobs WHERE id = '" + uuidText(failed) + "'").toStdString()),
             stamp);
}

// An id without a row must end as a database error, and without an event that belongs to no job.
void TstJobs::missingJobFailsWithNoRow() {
    AgentError::Kind kind{};
    const QString error =
        failureText([&] { updateJobState(m_db->pool, QUuid::createUuid(), JobState::VALIDATED); }, &kind);
    QCOMPARE(kind, AgentError::Kind::Database);
    QCOMPARE(error,
             QStringLiteral("Database error: no rows returned by a query that expected to return at least one row"));
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM job_events"), 0);
}

// A FAILED job whose payload is the empty object and whose end lies far back cannot be printed
// again, so the retry is refused before anything is written. With the clock at 1 May, an end on 10
// April is old enough and one on 30 April is not.
void TstJobs::retryOfPrunedPayloadIsRefused() {
    const QUuid id = storeJob("FAILED");
    // The UPDATE needs no WHERE while there is one row; the one for the second job has it, so that
    // the first stays as it is.
    m_db->exec("UPDATE print_jobs SET payload_json = '{}', completed_at = '2024-04-10T08:00:00+00:00'");
    AgentError::Kind kind{};
    const QString error = failureText([&] { updateJobState(m_db->pool, id, JobState::VALIDATED); }, &kind);
    QCOMPARE(kind, AgentError::Kind::Config);
    QVERIFY2(error.contains(kPayloadPrunedCode), qPrintable(error));
    QCOMPARE(m_db->text("SELECT state FROM print_jobs"), QStringLiteral("FAILED"));
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM job_events"), 0);

    // A recent failure with an empty payload of its own still retries.
    const QUuid recent = storeJob("FAILED");
    m_db->exec(("UPDATE print_jobs SET payload_json = '{}', completed_at = '2024-04-30T08:00:00+00:00' WHERE id = '" +
                uuidText(recent) + "'")
                   .toStdString());
    QCOMPARE(updateJobState(m_db->pool, recent, JobState::VALIDATED).state, JobState::VALIDATED);
}

// Eight threads move one job each, so no move can be illegal because of another thread. What they
// compete for is the database, and no call may fail because it is busy.
void TstJobs::concurrentTransitionsNeverFailBusy() {
    constexpr int kJobs = 8;
    std::vector<QUuid> ids;
    for (int i = 0; i < kJobs; ++i)
        ids.push_back(storeJob("VALIDATED"));
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kJobs; ++t) {
        // t is captured by value, since the loop goes on changing it while the threads start. An
        // exception must be caught inside the thread: leaving it would end the whole process.
        threads.emplace_back([&, t] {
            try {
                for (int round = 0; round < 20; ++round) {
                    updateJobState(m_db->pool, ids[t], JobState::RENDERING);
                    updateJobState(m_db->pool, ids[t], JobState::READY);
                    updateJobState(m_db->pool, ids[t], JobState::VALIDATED);
                }
            } catch (const std::exception &e) {
                qWarning() << e.what();
                ++failures;
            }
        });
    }
    // The counts are asked for the whole time; done is set after the writers are joined, so this
    // load covers their full run.
    std::thread reader([&] {
        while (!done)
            jobQueueCounts(m_db->pool);
    });
    for (auto &t : threads)
        t.join();
    done = true;
    reader.join();
    QCOMPARE(failures.load(), 0);
    // Twenty rounds of three moves make 60 events per job, 480 in all.
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM job_events"), kJobs * 60);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM print_jobs WHERE state = 'VALIDATED'"), kJobs);
}

// Reads a row full of unreadable values. Optional fields become empty, the location becomes a null
// id, received_at falls back to the clock's time, and an upper-case id is read and given back in
// lower case.
void TstJobs::recordDegradesUnreadableValues() {
    const QUuid id = storeJob("WEIRD");
    m_db->exec("UPDATE print_jobs SET location_id = 'abc', target_printer_id = 'nope', next_attempt_at = 'soon', "
               "received_at = 'yesterday', printer_config_id = 'A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11'");
    const auto job = getJob(m_db->pool, id);
    QVERIFY(job);
    QCOMPARE(job->state, JobState::FAILED);
    QVERIFY(job->location_id.isNull());
    QCOMPARE(job->target_printer_id, std::nullopt);
    QCOMPARE(job->next_attempt_at, std::nullopt);
    QCOMPARE(job->received_at, m_db->clock->now());
    QCOMPARE(uuidText(*job->printer_config_id), QStringLiteral("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"));
    QCOMPARE(m_db->text("SELECT state FROM print_jobs"), QStringLiteral("WEIRD")); // nothing written back

    // The job's own id has no fallback: a record under a made-up id would point to no row, so this
    // read throws instead.
    m_db->exec("UPDATE print_jobs SET id = 'not-a-uuid', server_job_id = 'bad'");
    AgentError::Kind kind{};
    QVERIFY(failureText([&] { findJobByServerJobId(m_db->pool, "bad"); }, &kind)
                .startsWith("Internal error: Invalid job UUID in DB: "));
    QCOMPARE(kind, AgentError::Kind::Internal);
}

// A server id is looked up among the jobs themselves and among the delivery aliases. An alias
// whose job id is unreadable, or whose job does not exist, counts as not found and is no error,
// unlike a job row with a broken id.
void TstJobs::findByServerJobIdFollowsAliases() {
    const QUuid id = storeJob("RECEIVED");
    m_db->exec(("INSERT INTO print_job_delivery_aliases VALUES ('cloud-1', '" + uuidText(id) +
                "', 'x'),"
                "('cloud-bad', 'not-a-uuid', 'x'), ('cloud-gone', '" +
                newUuidText() + "', 'x')")
                   .toStdString());
    QCOMPARE(findJobByServerJobId(m_db->pool, "srv-1")->id, id);
    QCOMPARE(findJobByServerJobId(m_db->pool, "cloud-1")->id, id);
    QCOMPARE(findJobByServerJobId(m_db->pool, "cloud-bad"), std::nullopt);
    QCOMPARE(findJobByServerJobId(m_db->pool, "cloud-gone"), std::nullopt);
    QCOMPARE(findJobByServerJobId(m_db->pool, "never"), std::nullopt);
}

// Sets the process to a zone ahead of UTC, so that counting by the local day would give another
// number than counting by the UTC day.
void TstJobs::queueCountsUseTheUtcDay() {
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Asia/Tehran"); // +03:30 all year since 2022
    // The C library takes up a changed TZ when tzset is called, so it is needed after setting the
    // variable and again after restoring it.
    tzset();
    // A failed check returns from the function at once; the guard still puts the zone back for the
    // tests that follow. A null value means TZ was not set, which differs from set but empty.
    auto restore = qScopeGuard([&] {
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
    });

    // The first count is taken on 30 April with no jobs, so the second one also crosses a change
    // of day.
    m_db->clock->setNow(utc(2024, 4, 30, 10, 0));
    const auto empty = jobQueueCounts(m_db->pool);
    QCOMPARE(empty.queued, 0);
    QCOMPARE(empty.in_flight, 0);
    QCOMPARE(empty.completed_today, 0);
    // 10:00 UTC on 1 May is 13:30 on 1 May in Tehran.
    m_db->clock->setNow(utc(2024, 5, 1, 10, 0));
    // The first five are the queued states, RENDERING and SUBMITTING are in flight, and FAILED and
    // CANCELLED count in neither group.
    for (const char *state : {"RECEIVED", "VALIDATED", "WAITING_FOR_PRINTER", "READY", "RETRY_WAIT", "RENDERING",
                              "SUBMITTING", "FAILED", "CANCELLED"})
        storeJob(state);
    const auto done = [&](const char *state, const char *completedAt) {
        const QUuid id = storeJob(state);
        m_db->exec(
            ("UPDATE print_jobs SET completed_at = '" + QString(completedAt) + "' WHERE id = '" + uuidText(id) + "'")
                .toStdString());
    };
    done("CONFIRMED", "2024-05-01T09:45:00+00:00");     // today
    // 13:00 at +03:30 is 09:30 UTC, so this stamp falls on 1 May. The next one, 23:30 UTC on 30
    // April, is 03:00 on 1 May in Tehran and would be counted by a local day.
    done("SUBMITTED", "2024-05-01T13:00:00.250+03:30"); // another offset, today
    done("CONFIRMED", "2024-04-30T23:30:00+00:00");     // yesterday in UTC, though 1 May in Tehran
    done("FAILED", "2024-05-01T09:50:00+00:00");        // not a completion that counts
    storeJob("CONFIRMED");                              // no completed_at
    const auto counts = jobQueueCounts(m_db->pool);
    QCOMPARE(counts.queued, 5);
    QCOMPARE(counts.in_flight, 2);
    QCOMPARE(counts.completed_today, 2);
}

// One bad row must not cost the list its good ones. Two rows are spoiled in different ways, an id
// that is no UUID and a text in a number column, and each is reported with its id as stored and
// its own error.
void TstJobs::unreadableRowsAreReported() {
    const QUuid good1 = storeJob("RECEIVED");
    storeJob("RECEIVED");
    const QUuid good2 = storeJob("READY");
    // srv-2 is the second job stored above, as the numbering starts at 1 in each test.
    m_db->exec("UPDATE print_jobs SET id = 'broken' WHERE server_job_id = 'srv-2'");
    const QUuid typed = storeJob("READY");
    // SQLite keeps the word three as text in this column, so the failure comes when the row is
    // read, not here.
    m_db->exec(("UPDATE print_jobs SET copies = 'three' WHERE id = '" + uuidText(typed) + "'").toStdString());

    const JobList list = listRecentJobs(m_db->pool);
    QCOMPARE(list.jobs.size(), std::size_t(2));
    QVERIFY(std::any_of(list.jobs.begin(), list.jobs.end(), [&](const auto &j) { return j.id == good1; }));
    QVERIFY(std::any_of(list.jobs.begin(), list.jobs.end(), [&](const auto &j) { return j.id == good2; }));
    QCOMPARE(list.unreadable.size(), std::size_t(2));
    QStringList ids;
    for (const auto &bad : list.unreadable) {
        ids << bad.id;
        if (bad.id == "broken")
            QVERIFY2(bad.error.startsWith("Internal error: Invalid job UUID in DB: "), qPrintable(bad.error));
        else
            QVERIFY2(bad.error.startsWith("Database error: ") && bad.error.contains("copies"), qPrintable(bad.error));
    }
    // The rows share one received_at, so their order in the list is not fixed; both sides are
    // sorted before the comparison.
    QStringList expected({"broken", uuidText(typed)});
    ids.sort();
    expected.sort();
    QCOMPARE(ids, expected);
}

// Unreadable times in an outbox row are replaced, while an unreadable id or body makes the row
// fail. The three rows are read in the order they were inserted: bad times, bad id, bad body.
void TstJobs::outboxRowConversion() {
    m_db->exec("INSERT INTO pending_server_events (id, server_job_id, body_json, attempt_count, next_attempt_at, "
               "created_at) VALUES "
               "('a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', 's', '{\"state\":\"failed\"}', 2, 'later', 'bad'),"
               "('nope', 's', '{}', 0, NULL, '2024-05-01T00:00:00+00:00'),"
               "('b0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', 's', '{oops', 0, NULL, '2024-05-01T00:00:00+00:00')");
    auto lease = m_db->pool.reader();
    Statement st = lease->prepare("SELECT * FROM pending_server_events ORDER BY rowid");
    QVERIFY(st.step());
    // The second argument stands in for an unreadable created_at. The other two rows have a
    // readable one, so an empty time is enough for them.
    const auto event = PendingServerEvent::fromRow(PendingServerEventRow::fromRow(st), m_db->clock->now());
    QCOMPARE(event.body.at("state").get<std::string>(), std::string("failed"));
    QCOMPARE(event.attempt_count, 2);
    QCOMPARE(event.next_attempt_at, std::nullopt);
    QCOMPARE(event.created_at, m_db->clock->now());
    QVERIFY(st.step());
    QVERIFY(failureText([&] {
                PendingServerEvent::fromRow(PendingServerEventRow::fromRow(st), {});
            }).startsWith("Internal error: Invalid outbox event UUID: "));
    QVERIFY(st.step());
    QVERIFY(failureText([&] {
                PendingServerEvent::fromRow(PendingServerEventRow::fromRow(st), {});
            }).startsWith("Internal error: Invalid outbox JSON body: "));
}

// Makes a main with a QCoreApplication, so no display is needed. The tests defined further down
// run as well, because Qt Test takes the slots from the class declaration.
QTEST_GUILESS_MAIN(TstJobs)

namespace {
// Keeps the order in which due() gives the jobs, so comparing the result checks the order as well
// as the members.
std::vector<QUuid> dueIds(const DueJobIndex &index) {
    std::vector<QUuid> out;
    for (const DueJob &due : index.due())
        out.push_back(due.id);
    return out;
}
} // namespace

// The scheduler's due set: pick order (priority, then creation), waiting
// jobs joining when due, claimed jobs passed over until released, and rows
// stored behind its back read at the next look.
void TstJobs::dueSetKeepsPickOrderAndFollowsChanges() {
    // Four jobs are stored, three of them runnable; the SUBMITTED one must not show up in the set.
    const QUuid low = storeJob(QStringLiteral("RECEIVED"));
    const QUuid high = storeJob(QStringLiteral("VALIDATED"));
    const QUuid early = storeJob(QStringLiteral("RECEIVED"));
    storeJob(QStringLiteral("SUBMITTED"));
    {
        // The block gives the writer back before the moves below need it.
        auto lease = m_db->pool.writer();
        lease->prepare("UPDATE print_jobs SET priority = 200 WHERE id = ?").bindAll(uuidText(high)).exec();
        lease->prepare("UPDATE print_jobs SET server_created_at = '2024-05-01T08:00:00+00:00' WHERE id = ?")
            .bindAll(uuidText(early))
            .exec();
    }
    const QDateTime t0 = QDateTime::fromString(QStringLiteral("2024-05-01T10:00:00Z"), Qt::ISODate);
    DueJobIndex &index = m_db->pool.dueJobs();
    auto lease = m_db->pool.reader();
    // rebuild loads the set from the file and refresh sorts it against the given time. The order
    // is then high with priority 200, early created at 08:00, and low created at 09:00.
    index.rebuild(*lease);
    index.refresh(*lease, storedTime(t0));
    QCOMPARE(dueIds(index), (std::vector<QUuid>{high, early, low}));

    // A claimed job is no longer offered although its row is still VALIDATED; this is what keeps
    // two tasks from taking the same job.
    index.claim(high);
    QCOMPARE(dueIds(index), (std::vector<QUuid>{early, low}));

    TransitionArgs wait;
    wait.next_attempt_at = t0.addSecs(300);
    // The wait ends at 10:05. At 10:00 the job is missing from the due list and gives the next due
    // time; at 10:05 exactly it is due, so the bound is inclusive.
    updateJobState(m_db->pool, early, JobState::WAITING_FOR_PRINTER, wait);
    index.refresh(*lease, storedTime(t0));
    QCOMPARE(dueIds(index), (std::vector<QUuid>{low}));
    QCOMPARE(index.nextDueTime(), std::optional<QDateTime>(t0.addSecs(300)));
    index.refresh(*lease, storedTime(t0.addSecs(300)));
    QCOMPARE(dueIds(index), (std::vector<QUuid>{early, low}));

    // The job ends while it is claimed. It keeps its place in the set until release, which is why
    // the size is still 3: high, early and low.
    updateJobState(m_db->pool, high, JobState::CANCELLED);
    index.refresh(*lease, storedTime(t0));
    QCOMPARE(index.size(), std::size_t(3)); // still held
    index.release(high);
    // Stored by plain SQL, yet the next refresh finds it. It has the same priority and creation
    // time as low and comes after it. The size is 3 again, now early, low and late.
    const QUuid late = storeJob(QStringLiteral("RECEIVED"));
    index.refresh(*lease, storedTime(t0.addSecs(300)));
    QCOMPARE(dueIds(index), (std::vector<QUuid>{early, low, late}));
    QCOMPARE(index.size(), std::size_t(3));
}

namespace {
// The new cursor starts at the head of the order on each call, so this gives the best due job and
// not the one after the last answer.
std::optional<QUuid> bestDue(const DueJobIndex &index) {
    DueJobIndex::Cursor cursor;
    const std::optional<DueJob> due = index.nextDue(cursor);
    return due ? std::optional<QUuid>(due->id) : std::nullopt;
}
} // namespace

// Ties on priority and creation, waits in the past, at the bound and in the
// future, jobs leaving and coming back: the kept set picks, job after job,
// what the scheduler's query on the rows picks, and a set rebuilt from the
// file (as at start) holds the same jobs in the same order.
void TstJobs::dueSetPicksAsTheQueryOnAMixedQueue() {
    const QDateTime t0 = QDateTime::fromString(QStringLiteral("2024-05-01T10:00:00Z"), Qt::ISODate);
    const char *states[] = {"RECEIVED",  "VALIDATED", "WAITING_FOR_PRINTER", "RETRY_WAIT",
                            "SUBMITTED", "FAILED",    "RETRY_WAIT"};
    const std::optional<QString> waits[] = {std::nullopt, storedTime(t0.addSecs(-60)), storedTime(t0),
                                            storedTime(t0.addSecs(120)), std::nullopt};
    std::vector<QUuid> failed;
    // The remainders spread the 48 rows over 7 states, 5 waits, 3 priorities and 4 creation
    // minutes. Since 29 and 48 share no factor, each row gets a received_at minute of its own, so
    // the query's order has no ties left and its first row is a fixed answer.
    for (int i = 0; i < 48; ++i) {
        const QUuid id = QUuid::createUuid();
        const QString state = QString::fromLatin1(states[i % 7]);
        if (state == QLatin1String("FAILED")) failed.push_back(id);
        auto lease = m_db->pool.writer();
        lease
            ->prepare("INSERT INTO print_jobs (id, server_job_id, schema_version, location_id, kind, payload_json, "
                      "state, priority, server_created_at, received_at, next_attempt_at, updated_at) "
                      "VALUES (?, ?, 1, 'loc', 'kitchen_ticket', '{}', ?, ?, ?, ?, ?, ?)")
            .bindAll(uuidText(id), QStringLiteral("srv-%1").arg(i), state, (i * 7) % 3 * 100,
                     QStringLiteral("2024-05-01T08:0%1:00+00:00").arg((i * 5) % 4),
                     QStringLiteral("2024-05-01T09:%1:00+00:00").arg((i * 29) % 48, 2, 10, QLatin1Char('0')),
                     waits[i % 5], "2024-05-01T09:00:00+00:00")
            .exec();
    }
    // Reads the rows afresh each time and serves as the reference for the kept set. Comparing
    // next_attempt_at as text works because storedTime wrote both sides.
    auto queryBest = [&](const QString &nowText) -> std::optional<QUuid> {
        auto lease = m_db->pool.reader();
        Statement st = lease->prepare("SELECT id FROM print_jobs "
                                      "WHERE state IN ('RECEIVED', 'VALIDATED', 'WAITING_FOR_PRINTER', 'RETRY_WAIT') "
                                      "AND (next_attempt_at IS NULL OR next_attempt_at <= ?) "
                                      "ORDER BY priority DESC, server_created_at ASC, received_at ASC LIMIT 1");
        st.bindAll(nowText);
        if (!st.step()) return std::nullopt;
        return QUuid::fromString(st.qtextAt(0));
    };

    DueJobIndex &index = m_db->pool.dueJobs();
    auto lease = m_db->pool.reader();
    index.rebuild(*lease);
    int picks = 0;
    std::vector<QUuid> cancelled;
    // At the first time the jobs without a wait, or with one up to 10:00, are used up; the second
    // time brings in those that wait until 10:02.
    for (const QDateTime &now : {t0, t0.addSecs(120)}) {
        const QString nowText = storedTime(now);
        for (;;) {
            index.refresh(*lease, nowText);
            const std::optional<QUuid> expected = queryBest(nowText);
            QCOMPARE(bestDue(index), expected);
            if (!expected) break;
            ++picks;
            // Cancelling the picked job takes it out of both the query and the set, so the loop
            // moves on to the next one and ends when the query finds nothing.
            updateJobState(m_db->pool, *expected, JobState::CANCELLED);
            cancelled.push_back(*expected);
            if (picks == 4) updateJobState(m_db->pool, cancelled.front(), JobState::VALIDATED); // comes back
            // This row was FAILED and not among the runnable ones. Its payload is the empty
            // object, but it has no completed_at, so the retry is not refused as pruned.
            if (picks == 6) updateJobState(m_db->pool, failed.front(), JobState::VALIDATED);    // operator retry
            // In the middle of the run a second index is built from the file alone. It must agree
            // in order and in next due time with the one that followed the changes; the refresh
            // first takes in the move just made.
            if (picks == 9) {
                index.refresh(*lease, nowText);
                DueJobIndex fresh;
                fresh.rebuild(*lease);
                fresh.refresh(*lease, nowText);
                std::vector<QUuid> kept, rebuilt;
                for (const DueJob &due : index.due())
                    kept.push_back(due.id);
                for (const DueJob &due : fresh.due())
                    rebuilt.push_back(due.id);
                QCOMPARE(rebuilt, kept);
                QCOMPARE(fresh.nextDueTime(), index.nextDueTime());
            }
        }
    }
    // Of 48 rows, 14 are SUBMITTED or FAILED, which leaves 34. The cancelled job that came back
    // and the retried FAILED one add a pick each: 34 + 1 + 1.
    QCOMPARE(picks, 36); // 34 runnable rows, two of them picked twice
    QCOMPARE(index.size(), std::size_t(0));
}

// A job held by a task is placed again on release as last stored, without a
// read; a change told by its id only is read again; one that ended goes.
void TstJobs::heldJobComesBackAsLastStored() {
    const QDateTime t0 = QDateTime::fromString(QStringLiteral("2024-05-01T10:00:00Z"), Qt::ISODate);
    const QUuid a = storeJob(QStringLiteral("RECEIVED"));
    const QUuid b = storeJob(QStringLiteral("RECEIVED"));
    const QUuid c = storeJob(QStringLiteral("RECEIVED"));
    DueJobIndex &index = m_db->pool.dueJobs();
    auto lease = m_db->pool.reader();
    index.rebuild(*lease);
    index.refresh(*lease, storedTime(t0));

    // No refresh stands between release and the checks, so release itself must place the job: out
    // of the due list, with its wait as the next due time.
    index.claim(a);
    TransitionArgs wait;
    wait.next_attempt_at = t0.addSecs(300);
    updateJobState(m_db->pool, a, JobState::WAITING_FOR_PRINTER, wait);
    index.release(a);
    QCOMPARE(dueIds(index), (std::vector<QUuid>{b, c}));
    QCOMPARE(index.nextDueTime(), std::optional<QDateTime>(t0.addSecs(300)));

    index.claim(b);
    {
        auto writer = m_db->pool.writer();
        // Plain SQL bypasses updateJobState, so touchJob tells the pool the id and nothing about
        // the new state; the row has to be read again.
        writer->prepare("UPDATE print_jobs SET state = 'CANCELLED' WHERE id = ?").bindAll(uuidText(b)).exec();
    }
    m_db->pool.touchJob(b);
    index.claim(c);
    updateJobState(m_db->pool, c, JobState::CANCELLED);
    // Both ended jobs are still claimed and keep their place beside a; they leave after the
    // releases and the refresh.
    QCOMPARE(index.size(), std::size_t(3));
    index.release(b);
    index.release(c);
    index.refresh(*lease, storedTime(t0.addSecs(300)));
    QCOMPARE(dueIds(index), (std::vector<QUuid>{a}));
    QCOMPARE(index.size(), std::size_t(1));
}

namespace {
// Shared by the progress callback, the thread it starts and the test. told is atomic because the
// teller sets it while the callback polls it.
struct LookUnderWay {
    DueJobIndex *index = nullptr;
    QUuid id;
    bool started = false;
    std::atomic<bool> told{false};
    bool toldDuringLook = false;
    std::thread teller;
};
} // namespace

// A change told while the scheduler's look reads rows waits for no lock the
// look holds: told from the thread that answers stored jobs, it waited out
// the read, and the next sync of the log with it. The next look takes it.
void TstJobs::aChangeIsToldWhileALookReads() {
    const QDateTime t0 = QDateTime::fromString(QStringLiteral("2024-05-01T10:00:00Z"), Qt::ISODate);
    DueJobIndex &index = m_db->pool.dueJobs();
    auto lease = m_db->pool.reader();
    index.rebuild(*lease);
    // Stored after rebuild, so that the refresh below has a row to read and SQLite has steps in
    // which to call back.
    const QUuid id = storeJob(QStringLiteral("RECEIVED"));
    LookUnderWay look;
    look.index = &index;
    look.id = id;
    // The lambda captures nothing, since SQLite takes a plain function pointer; its state comes in
    // through the context pointer.
    const auto reading = [](void *context) -> int {
        auto *look = static_cast<LookUnderWay *>(context);
        // SQLite calls this again and again during the read, and one teller is enough. Returning 0
        // lets the query go on; another value would interrupt it.
        if (look->started) return 0;
        look->started = true;
        // The change is told from another thread while this one is held in the middle of the read,
        // which is the situation under test.
        look->teller = std::thread([look] {
            look->index->touch(look->id);
            look->told = true;
        });
        // The wait has an end because a touch blocked by the look could finish only after this
        // callback returns. Without the limit, such a failure would hang the test.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!look->told && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Recorded before returning: told becomes true later in either case, so by itself it would
        // not show when the touch got through.
        look->toldDuringLook = look->told;
        return 0;
    };
    sqlite3_progress_handler(lease->handle(), 1, reading, &look);
    index.refresh(*lease, storedTime(t0));
    // The callback points to a local object and the connection goes back to the pool, so it must
    // be taken off before this function ends.
    sqlite3_progress_handler(lease->handle(), 0, nullptr, nullptr);
    // Checked before the join, since joining a thread that was never started throws.
    QVERIFY(look.started);
    look.teller.join();
    QVERIFY(look.toldDuringLook);
    // The touch came too late for the look under way and must still be pending; the next refresh
    // consumes it and lists the job once.
    QVERIFY(index.hasTouched());
    index.refresh(*lease, storedTime(t0), false);
    QVERIFY(!index.hasTouched());
    QCOMPARE(dueIds(index), (std::vector<QUuid>{id}));
}

namespace {

// A stand-in for a store's log: a file with some bytes, in `dir`; empty
// when it could not be written.
std::string writeLogFile(const QTemporaryDir &dir) {
    if (!dir.isValid()) return {};
    // encodeName gives the bytes the file system uses for the name, as LogSync gets the path as a
    // std::string.
    const std::string path = QFile::encodeName(dir.filePath(QStringLiteral("store-wal"))).toStdString();
    QFile file(QString::fromStdString(path));
    // The file is closed, and its buffer written out, when this function returns, before a LogSync
    // is made on the path.
    if (!file.open(QIODevice::WriteOnly) || file.write("frames") != 6) return {};
    return path;
}

} // namespace

void TstJobs::queuedStepsAnswerAfterTheLogSyncInOrder() {
    // On the file store a durable step is committed without a sync of its
    // own: it is answered only once a sync of the log taken up after it has
    // ended, its answer is the row as stored, and answers keep the order of
    // the steps whether they waited for a sync or not.
    const LogSync *logSync = m_db->pool.logSync();
    QVERIFY(logSync);
    constexpr int kJobs = 6;
    std::vector<QUuid> ids;
    for (int i = 0; i < kJobs; ++i)
        ids.push_back(storeJob("VALIDATED"));
    JobCommitQueue queue(m_db->pool);

    std::mutex lock;
    std::vector<int> answered;
    std::vector<QFuture<JobCommitQueue::Outcome>> steps;
    // Each step gets its own error code and retry time, so an answer given to the wrong step would
    // be noticed when compared with the row.
    auto submit = [&](int i, bool durable) {
        TransitionArgs args;
        args.error_code = QStringLiteral("E%1").arg(i);
        args.next_attempt_at = m_db->clock->now().addSecs(30 + i);
        // With the Sync launch the continuation runs on the thread that finishes the step, or here
        // if it has finished already. That makes answered a record of the order of the answers,
        // and is why it needs the lock.
        steps.push_back(queue.submit(ids[i], JobState::RETRY_WAIT, args, std::nullopt, durable)
                            .then(QtFuture::Launch::Sync, [&, i](JobCommitQueue::Outcome outcome) {
                                std::lock_guard guard(lock);
                                answered.push_back(i);
                                return outcome;
                            }));
    };
    // A durable step, then at once one that needs no sync.
    for (int i = 0; i < kJobs; i += 2) {
        // If 3 syncs had started by now, more than 3 must have ended once the durable step is
        // answered, so at least one of them started after this line.
        const std::uint64_t begunBefore = logSync->syncsStarted();
        submit(i, true);
        submit(i + 1, false);
        steps[i].waitForFinished();
        QVERIFY2(logSync->syncsFinished() > begunBefore, "answered before a sync of its own");
        // Both steps are awaited before the next pair, so a sync from one pair cannot serve the
        // next.
        steps[i + 1].waitForFinished();
    }
    for (int i = 0; i < kJobs; ++i) {
        const JobCommitQueue::Outcome outcome = steps[i].result();
        QVERIFY(!outcome.error);
        // The answer must equal the row read back, including the values that come from the
        // arguments and the time of the move.
        const PrintJobRecord stored = *getJob(m_db->pool, ids[i]);
        QCOMPARE(outcome.job->state, stored.state);
        QCOMPARE(outcome.job->last_error_code, stored.last_error_code);
        QCOMPARE(outcome.job->next_attempt_at, stored.next_attempt_at);
        QCOMPARE(outcome.job->updated_at, stored.updated_at);
        QCOMPARE(outcome.job->payload_json, stored.payload_json);
    }
    // The futures in steps belong to the continuations and have ended, so the list is complete and
    // can be read without the lock. Step 1 needs no sync, yet does not overtake step 0.
    QCOMPARE(answered, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

void TstJobs::stepsThatRideGoWithTheNextAwaitedOne() {
    // A job's steps nobody waits for are committed with the next one that
    // is waited for: one transaction, so one stamp for all of them, taken
    // after the clock moved past the rides' submission. Each step moves the
    // row as the one before it left it; a refused one in between changes
    // nothing.
    const QUuid id = storeJob("RECEIVED");
    {
        // With a bound of an hour, a commit within the test can come only from the awaited step
        // and not from time running out.
        JobCommitQueue queue(m_db->pool, std::chrono::hours(1));
        std::vector<QFuture<JobCommitQueue::Outcome>> rides;
        // RENDERING may not go to SUBMITTING, so the third ride is refused; READY after it is
        // judged from RENDERING, the state the last good step left.
        for (JobState state : {JobState::VALIDATED, JobState::RENDERING, JobState::SUBMITTING, JobState::READY})
            rides.push_back(queue.submit(id, state, {}, std::nullopt, false, true));
        // Time enough for the queue's thread to have committed them, had it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (auto &ride : rides)
            QVERIFY(!ride.isFinished());
        // The clock moves between submission and commit, so the stamp in the events tells which of
        // the two moments was taken.
        m_db->clock->advance(std::chrono::seconds(5));
        QFuture<JobCommitQueue::Outcome> submitting = queue.submit(id, JobState::SUBMITTING, {}, std::nullopt, true);
        submitting.waitForFinished();
        QVERIFY(!submitting.result().error);
        const std::vector<JobState> states{JobState::VALIDATED, JobState::RENDERING, JobState::SUBMITTING,
                                           JobState::READY};
        for (std::size_t i = 0; i < rides.size(); ++i) {
            QVERIFY(rides[i].isFinished());
            const JobCommitQueue::Outcome outcome = rides[i].result();
            if (states[i] == JobState::SUBMITTING) {
                QVERIFY(outcome.error); // RENDERING to SUBMITTING is refused
                continue;
            }
            QVERIFY(!outcome.error);
            QCOMPARE(outcome.job->state, states[i]);
        }
        // The refused ride to SUBMITTING did not raise the count; the awaited step is the first
        // real entry.
        QCOMPARE(submitting.result().job->attempt_count, 1);
        const PrintJobRecord stored = *getJob(m_db->pool, id);
        QCOMPARE(stored.state, JobState::SUBMITTING);
        QCOMPARE(stored.attempt_count, 1);
        QCOMPARE(stored.updated_at, submitting.result().job->updated_at);
        auto lease = m_db->pool.reader();
        Statement st = lease->prepare("SELECT COUNT(*), COUNT(DISTINCT created_at), MIN(created_at) FROM job_events "
                                      "WHERE job_id = ?");
        st.bindAll(uuidText(id));
        QVERIFY(st.step());
        // Four events for four good steps: VALIDATED, RENDERING, READY and SUBMITTING. One
        // distinct time, equal to the advanced clock, shows that they were committed together and
        // late.
        QCOMPARE(st.int64At(0), 4);
        QCOMPARE(st.int64At(1), 1);
        QCOMPARE(st.qtextAt(2), storedTime(m_db->clock->now()));
    }
    // A ride that nothing follows is committed alone once its bound passed.
    const QUuid alone = storeJob("RECEIVED");
    JobCommitQueue queue(m_db->pool, std::chrono::milliseconds(20));
    QFuture<JobCommitQueue::Outcome> ride = queue.submit(alone, JobState::VALIDATED, {}, std::nullopt, false, true);
    // The database's clock is not moved here, so the 20 ms bound must run in real time; the long
    // timeout only allows for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(ride.isFinished(), 10000);
    QVERIFY(!ride.result().error);
    QCOMPARE(getJob(m_db->pool, alone)->state, JobState::VALIDATED);
}

// A sync only the queue's moves need waits while a commit is on its way,
// shares one sync with it, and still ends once nothing comes or the hold runs out.
void TstJobs::heldSyncIsSharedAndBounded() {
    QTemporaryDir dir;
    const std::string path = writeLogFile(dir);
    QVERIFY(!path.empty());
    constexpr auto kForever = std::chrono::hours(1);
    // The callback keeps a reference to the promise, so the promise must live until the answer has
    // come; each block waits for it before it ends.
    auto doneInto = [](std::promise<bool> &p) {
        return [&p](const std::optional<AgentError> &failure) { p.set_value(!failure); };
    };

    { // a client's commit joins the held sync: one sync for both
        LogSync sync(path);
        // The condition stays true and the hold is an hour, so the held sync can start in this
        // test only because the second commit needs one.
        sync.holdWhile([] { return true; }, kForever);
        std::promise<bool> move, client;
        sync.after(doneInto(move), true, /*mayWait=*/true);
        sync.after(doneInto(client), true);
        QVERIFY(client.get_future().get());
        QVERIFY(move.get_future().get());
        // A single sync shows that the first request really waited and was then covered together
        // with the second.
        QCOMPARE(sync.syncsStarted(), std::uint64_t(1));
    }
    { // nothing on its way any more: the held sync runs
        LogSync sync(path);
        std::atomic<bool> coming{true};
        sync.holdWhile([&] { return coming.load(); }, kForever);
        std::promise<bool> move;
        auto answered = move.get_future();
        sync.after(doneInto(move), true, /*mayWait=*/true);
        // Nothing wakes the LogSync here, so it has to look at the condition again by itself;
        // otherwise the answer would come only after an hour.
        coming = false;
        QVERIFY(answered.get());
        QCOMPARE(sync.syncsFinished(), std::uint64_t(1));
    }
    { // a commit that never comes holds it no longer than the bound
        LogSync sync(path);
        // Here the condition never turns false, which leaves the 5 ms limit as the one thing that
        // lets the sync go.
        sync.holdWhile([] { return true; }, std::chrono::milliseconds(5));
        std::promise<bool> move;
        sync.after(doneInto(move), true, /*mayWait=*/true);
        QVERIFY(move.get_future().get());
        QCOMPARE(sync.syncsFinished(), std::uint64_t(1));
    }
}

// A commit written while a sync runs starts its own sync at once, and that
// sync, ending first, answers what the one under way covers as well (it began
// after all of it); a failed sync fails only what it was the first to cover.
void TstJobs::aSyncUnderWayDoesNotHoldTheNext() {
    QTemporaryDir dir;
    const std::string path = writeLogFile(dir);
    QVERIFY(!path.empty());
    std::mutex lock;
    std::condition_variable changed;
    int calls = 0;
    std::map<int, int> released; // sync (1, 2, ...) -> what it returns
    std::vector<QString> answers;
    // Waits for a condition under the lock, for at most ten seconds, so an event that never comes
    // gives a failed check and not a hang.
    auto waitFor = [&](auto &&what) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), what);
    };
    auto release = [&](int call, int rc) {
        {
            std::lock_guard guard(lock);
            released[call] = rc;
        }
        changed.notify_all();
    };
    // Two threads and a sync function of the test's own: each call takes the next number and stays
    // inside until release names that number, so the test decides the order in which syncs end.
    // The wait gives up the lock, which lets the other thread enter.
    LogSync sync(path, 2, [&](int fd) {
        std::unique_lock guard(lock);
        const int call = ++calls;
        changed.notify_all();
        changed.wait(guard, [&] { return released.count(call) > 0; });
        return fd >= 0 ? released[call] : EBADF;
    });
    auto answer = [&](const char *name) {
        return [&, name](const std::optional<AgentError> &failure) {
            {
                std::lock_guard guard(lock);
                answers.push_back(QString::fromLatin1(name) +
                                  (failure ? QStringLiteral(": ") + failure->toString() : QString()));
            }
            changed.notify_all();
        };
    };

    sync.after(answer("a"));
    QVERIFY(waitFor([&] { return calls == 1; }));
    sync.after(answer("b"));
    QVERIFY2(waitFor([&] { return calls == 2; }), "the second sync waited for the first");
    // Sync 1 is still held, but sync 2 began after a was handed in and so covers it too. Both are
    // answered now, a first.
    release(2, 0);
    QVERIFY(waitFor([&] { return answers.size() == 2; }));
    QCOMPARE(answers, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));

    sync.after(answer("c"));
    QVERIFY(waitFor([&] { return calls == 3; }));
    // The other thread is still inside sync 1, so this failure comes from sync 3 and concerns c
    // alone; a and b already have their answers.
    release(3, EIO);
    QVERIFY(waitFor([&] { return answers.size() == 3; }));
    QVERIFY2(answers[2].startsWith(QStringLiteral("c: ")) && answers[2].contains(QStringLiteral("could not be synced")),
             qPrintable(answers[2]));
    // The oldest sync ends last. What it covered has been answered, so the number of answers must
    // stay at three.
    release(1, 0);
    QVERIFY(waitFor([&] { return sync.syncsFinished() == 3; }));
    QCOMPARE(answers.size(), std::size_t(3));
}

// With real syncs on several threads, answers come in the order they were
// handed in, those that need no sync included.
void TstJobs::answersKeepTheirOrderAcrossSyncThreads() {
    QTemporaryDir dir;
    const std::string path = writeLogFile(dir);
    QVERIFY(!path.empty());
    constexpr int kWaiters = 400;
    std::mutex lock;
    std::vector<int> order;
    int failures = 0;
    std::promise<void> all;
    {
        LogSync sync(path, 3);
        for (int i = 0; i < kWaiters; ++i) {
            // The two flags mix the kinds of request: 0 needs a sync and may wait, 1 needs none, 2
            // needs one at once. An answer that needs no sync must still stay behind earlier ones
            // that do.
            sync.after(
                [&, i](const std::optional<AgentError> &failure) {
                    std::lock_guard guard(lock);
                    failures += failure ? 1 : 0;
                    order.push_back(i);
                    // Set once, by the last answer, so the test can wait for the whole set with a
                    // time limit.
                    if (int(order.size()) == kWaiters) all.set_value();
                },
                i % 3 != 1, i % 5 == 0);
            // Short pauses let syncs start between requests; handed in without a break, many
            // requests could share one sync and test little.
            if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        QVERIFY(all.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready);
    }
    std::vector<int> expected(kWaiters);
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(order, expected);
    QCOMPARE(failures, 0);
}

namespace {

// What the window would show, read from the file itself.
JobQueueCounts countedInTheFile(const TestDatabase &db) {
    JobQueueCounts c;
    c.queued = db.scalar("SELECT COUNT(*) FROM print_jobs WHERE state IN ('RECEIVED', 'VALIDATED', "
                         "'WAITING_FOR_PRINTER', 'READY', 'RETRY_WAIT')");
    c.in_flight = db.scalar("SELECT COUNT(*) FROM print_jobs WHERE state IN ('RENDERING', 'SUBMITTING')");
    // There is no date condition, so this equals the count for today only while the jobs completed
    // so far were completed on the clock's current day.
    c.completed_today = db.scalar("SELECT COUNT(*) FROM print_jobs WHERE state IN ('SUBMITTED', 'CONFIRMED')");
    return c;
}

} // namespace

// Once read, the counts and the newest jobs move with every store of the
// intake and the queue (direct and batched), and match the file without
// being read again; a change told only by id, or a new day, reads again.
void TstJobs::shownQueueFollowsTheStoresWithoutReading() {
    DbPool &pool = m_db->pool;
    // These first reads, on an empty store, set up the kept counts and list; the stores that
    // follow have to keep them right.
    QCOMPARE(jobQueueCounts(pool).queued, 0);
    QVERIFY(listRecentJobs(pool).jobs.empty());

    std::vector<QUuid> ids;
    for (int i = 0; i < 60; ++i) {
        // One millisecond between jobs gives each its own received_at, so newest first is a fixed
        // order. Sixty jobs are more than the fifty in the list, so the ten oldest drop out.
        m_db->clock->setNow(m_db->clock->now().addMSecs(1));
        ids.push_back(
            ingestPrintJob(pool, makeJob(QStringLiteral("srv-a%1").arg(i), withAttempt("a" + std::to_string(i))))
                .job.id);
    }
    const auto move = [&](int i, JobState to, TransitionArgs args = {}) { updateJobState(pool, ids[i], to, args); };
    // After these moves job 3 is SUBMITTING and jobs 4 and 5 are RENDERING, so three are in
    // flight; jobs 0 and 1 are completed and job 2 waits for a retry.
    for (int i = 0; i < 10; ++i)
        move(i, JobState::VALIDATED);
    for (int i = 0; i < 6; ++i)
        move(i, JobState::RENDERING);
    for (int i = 0; i < 4; ++i) {
        move(i, JobState::READY);
        move(i, JobState::SUBMITTING);
    }
    move(0, JobState::SUBMITTED);
    move(0, JobState::CONFIRMED); // counted once
    move(1, JobState::CONFIRMED);
    move(2, JobState::RETRY_WAIT, {QStringLiteral("SUBMIT_FAILED"), QStringLiteral("refused"), std::nullopt});
    {
        JobCommitQueue queue(pool);
        std::vector<QFuture<JobCommitQueue::Outcome>> steps;
        for (int i = 50; i < 60; ++i)
            steps.push_back(queue.submit(ids[i], JobState::VALIDATED, {}, std::nullopt, i % 2 == 0));
        // Handed in without waiting for the earlier step of the same job, so it relies on the
        // queue taking steps in order: VALIDATED first, then CANCELLED.
        steps.push_back(
            queue.submit(ids[55], JobState::CANCELLED,
                         {QStringLiteral("MANUAL_CANCEL"), QStringLiteral("Job cancelled by operator"), std::nullopt},
                         std::nullopt, true));
        for (auto &step : steps)
            step.waitForFinished();
    }

    // Empty when there is nothing valid to give, as after the change of day below, so a value here
    // means the stores kept the counts up to date.
    const auto kept = keptJobQueueCounts(pool);
    QVERIFY(kept);
    const JobQueueCounts file = countedInTheFile(*m_db);
    QCOMPARE(kept->queued, file.queued);
    QCOMPARE(kept->in_flight, file.in_flight);
    QCOMPARE(kept->completed_today, file.completed_today);
    QCOMPARE(kept->completed_today, 2);

    JobList shown = listRecentJobs(pool);
    {
        // The same fifty, newest first, as the file orders and holds them.
        auto lease = pool.reader();
        Statement st =
            lease->prepare("SELECT id, state, last_error_code FROM print_jobs ORDER BY received_at DESC LIMIT 50");
        std::size_t i = 0;
        while (st.step()) {
            QVERIFY(i < shown.jobs.size());
            const auto &job = shown.jobs[i++];
            QCOMPARE(uuidText(job.id), st.qtextAt(0));
            QCOMPARE(jobStateText(job.state), st.qtextAt(1));
            // A missing code and an empty one count as the same here. Job 55, cancelled above, is
            // in the list and brings a code to compare.
            QCOMPARE(job.last_error_code.value_or(QString()), st.isNull(2) ? QString() : st.qtextAt(2));
            // Entries in the list come without their payload.
            QVERIFY(job.payload_json.isEmpty());
        }
        QCOMPARE(i, shown.jobs.size());
    }

    // Told by id only: read again, still right.
    m_db->exec(("UPDATE print_jobs SET last_error_code = 'X' WHERE id = '" + uuidText(ids[59]) + "'").toStdString());
    pool.touchJob(ids[59]);
    shown = listRecentJobs(pool);
    QCOMPARE(shown.jobs.size(), std::size_t(50));
    QCOMPARE(shown.jobs.front().id, ids[59]);
    QCOMPARE(shown.jobs.front().last_error_code.value_or(QString()), QStringLiteral("X"));

    // A dead printer's waits made due at its next probe: the kept list
    // follows without reading the table again.
    const QUuid printer = QUuid::createUuid();
    TransitionArgs wait{QStringLiteral("PRINTER_OFFLINE"), QStringLiteral("offline"), m_db->clock->now().addSecs(60)};
    wait.printer_config_id = printer;
    move(58, JobState::RETRY_WAIT, wait);
    // Job 58 is the second newest and so stands at index 1, with its retry time set; this is the
    // state that the next call has to change.
    QVERIFY(listRecentJobs(pool).jobs.at(1).next_attempt_at);
    QCOMPARE(makeWaitingJobsDue(pool, printer, QStringLiteral("PRINTER_OFFLINE")), 1);
    // Asks the kept list directly rather than listRecentJobs, to show that the list itself was
    // changed. The retry time is gone while the state is still RETRY_WAIT.
    const auto keptRecent = pool.activity().recent(50);
    QVERIFY(keptRecent);
    QCOMPARE(keptRecent->at(1).id, ids[58]);
    QCOMPARE(keptRecent->at(1).next_attempt_at, std::nullopt);
    QCOMPARE(keptRecent->at(1).state, JobState::RETRY_WAIT);
    QVERIFY(m_db->text(("SELECT COALESCE(next_attempt_at, '-') FROM print_jobs WHERE id = '" + uuidText(ids[58]) + "'")
                           .toStdString()) == QStringLiteral("-"));

    // The next local day counts its own completions from the file.
    m_db->clock->setNow(m_db->clock->now().addDays(1));
    // The kept counts belong to one day and are not handed out on the next. Reading again gives 0
    // completed; the queued number is unchanged, since job 58 went from one queued state to
    // another.
    QVERIFY(!keptJobQueueCounts(pool));
    QCOMPARE(jobQueueCounts(pool).completed_today, 0);
    QCOMPARE(jobQueueCounts(pool).queued, file.queued);
}

void TstJobs::logStaysBoundedAndEmptiesAtRest_data() {
    QTest::addColumn<bool>("checkpointThreadHeld");
    QTest::newRow("checkpoint thread free") << false;
    // Held inside its rest listener: the writer alone keeps the bound, as
    // when a loaded machine gives that thread no time.
    QTest::newRow("checkpoint thread held") << true;
}

// A long run of commits beside readers that never pause keeps the log
// within tens of MB, and a moment of quiet empties it.
void TstJobs::logStaysBoundedAndEmptiesAtRest() {
    QFETCH(bool, checkpointThreadHeld);
    DbPool &pool = m_db->pool;
    const QString wal = m_db->path + QStringLiteral("-wal");
    // Adds one finished job in a new row. The statement is cached because it runs 20,000 times;
    // ids are new each time, so rows do not collide.
    const auto insert = [&](qiro::common::sqlite::Database &db, const std::string &payload) {
        db.prepareCached("INSERT INTO print_jobs (id, server_job_id, schema_version, location_id, kind, "
                         "payload_json, state, server_created_at, received_at, updated_at) VALUES "
                         "(?, ?, 1, ?, 'kitchen_ticket', ?, 'CONFIRMED', ?, ?, ?)")
            .bindAll(newUuidText(), newUuidText(), newUuidText(), payload, "2024-05-01T09:00:00+00:00",
                     "2024-05-01T09:00:01+00:00", "2024-05-01T09:00:01+00:00")
            .exec();
    };
    // Let go on every way out: the pool's end joins that thread.
    struct Hold {
        DbPool &pool;
        // Shared with the listener, so the flag stays valid for as long as a copy of the listener
        // exists.
        std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>>(false);
        std::promise<void> release;
        bool released = false;
        // The listener is removed first, so that the checkpoint thread does not enter it again,
        // and then the waiting call is let go. The flag makes a second call harmless: setting a
        // promise twice would throw.
        void letGo() {
            if (released) return;
            released = true;
            pool.setRestListener({});
            release.set_value();
        }
        ~Hold() { letGo(); }
    } hold{pool};
    if (checkpointThreadHeld) {
        // A shared future can be copied along with the listener and waited on more than once.
        pool.setRestListener([held = hold.held, until = hold.release.get_future().share()] {
            *held = true;
            until.wait();
        });
        // One commit followed by quiet makes the checkpoint thread call the listener. The load
        // starts once that thread is known to be held inside it.
        insert(*pool.writer(), "{}");
        QTRY_VERIFY_WITH_TIMEOUT(hold.held->load(), 20000);
    }
    std::atomic<bool> stop{false};
    // Lease and statement end with each round, but with three threads there is nearly always a
    // read under way. No check stands between here and the joins: an early return would destroy
    // running threads and end the process.
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!stop.load()) {
                auto lease = pool.reader();
                Statement st = lease->prepare("SELECT COUNT(*), MAX(length(payload_json)) FROM print_jobs");
                st.step();
            }
        });
    const std::string payload(2000, 'x');
    qint64 largest = 0;
    for (int batch = 0; batch < 400; ++batch) {
        auto lease = pool.writer();
        lease->exec("BEGIN IMMEDIATE");
        for (int i = 0; i < 50; ++i)
            insert(*lease, payload);
        lease->exec("COMMIT");
        // Measured after each commit, so the largest value covers the whole run and not only its
        // end.
        largest = std::max(largest, QFileInfo(wal).size());
    }
    stop = true;
    for (auto &t : readers)
        t.join();
    // 20,000 rows of 2 KB: left alone the log kept every page (above 240 MB).
    // Past its hard bound the committing writer starts the log again itself,
    // so the bound holds however little time the checkpoint thread gets.
    QVERIFY2(largest < 64ll * 1024 * 1024, qPrintable(QString::number(largest)));
    // Emptying the log at rest needs the checkpoint thread, so it must be free before the size is
    // checked.
    hold.letGo();
    // At rest it is emptied and started again with one page (its header and
    // one frame), so the next commit need not write and sync a header.
    constexpr qint64 kOnePageLog = 32 + 24 + 4096;
    // The expected size is 32 bytes of log header, 24 of frame header and one page of 4096,
    // together 4152. QFileInfo is made anew for each try, so it does not repeat an old size.
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(wal).size(), kOnePageLog, 10000);
    // 400 batches of 50 make 20,000 rows; the held case has one more, from the commit that led the
    // thread into the listener.
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM print_jobs"), checkpointThreadHeld ? 20001 : 20000);
}
