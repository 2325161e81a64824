// The outbox: one pass delivers what it can, whatever a single row does.
#include "cloud_link_fixture.h"

#include "cloud_link/outbox_uploader.h"

#include <QTest>

using namespace qiro::agent;
using namespace qiro::agent::test;
using qiro::common::waitFor;

namespace {
// The form without braces is the one the uploader can read back as a row id.
QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
// Pads to two digits so that the texts sort in time order: at(3) gives 2024-01-01T00:03:00+00:00.
// The minute has to stay within 0 to 59.
QString at(int minute) { return QStringLiteral("2024-01-01T00:%1:00+00:00").arg(minute, 2, 10, QLatin1Char('0')); }
} // namespace

class OutboxUploaderTest : public QObject {
    Q_OBJECT
private slots:
    // Unreadable rows, a refused event and rows of another pairing do not
    // keep the good rows from the cloud, and only a delivered row leaves.
    void flushDeliversAroundBadRows() {
        CloudLinkFixture f;
        f.addRawOutboxRow(uuid(), QStringLiteral("job-a"), f.eventBody(QStringLiteral("dev-1")), at(1));
        // Only the id is unreadable here, while the next row has a good id and a broken body, so
        // each kind of damage is tried by itself.
        f.addRawOutboxRow(QStringLiteral("not-a-uuid"), QStringLiteral("job-bad-id"),
                          f.eventBody(QStringLiteral("dev-1")), at(2));
        f.addRawOutboxRow(uuid(), QStringLiteral("job-bad-json"), QStringLiteral("{oops"), at(3));
        f.addRawOutboxRow(uuid(), QStringLiteral("job-fail"), f.eventBody(QStringLiteral("dev-1")), at(4));
        // The body names dev-old while the fixture is paired as dev-1; that mismatch is what makes
        // the row foreign.
        f.addRawOutboxRow(uuid(), QStringLiteral("job-foreign"), f.eventBody(QStringLiteral("dev-old")), at(5));
        f.addRawOutboxRow(uuid(), QStringLiteral("job-b"), f.eventBody(QStringLiteral("dev-1")), at(6));
        // Recorded while unpaired: not sent under this pairing, but kept.
        f.addRawOutboxRow(uuid(), QStringLiteral("job-unpaired"), f.eventBody(QString()), at(6));
        // The only row with a next attempt time. It lies far ahead, so the row is not due and must
        // be neither posted nor logged as a failure.
        f.addRawOutboxRow(uuid(), QStringLiteral("job-later"), f.eventBody(QStringLiteral("dev-1")), at(7),
                          QStringLiteral("2099-01-01T00:00:00+00:00"));
        // The refusal sits between job-a and job-b in time, so job-b arriving shows that the pass
        // went on after it.
        f.cloud.failNext(QStringLiteral("/v1/print-agent/jobs/job-fail/events"), 422, 1,
                         "{\"message\":\"Unknown job\"}");
        LogCapture log;

        auto uploader = OutboxUploader::create(f.pool, f.client, {});
        waitFor(uploader->flush_pending_events());

        // Split at the slashes, /v1/print-agent/jobs/job-a/events has an empty part 0, then v1,
        // print-agent and jobs, so part 4 is the job id.
        QStringList posted;
        for (const auto &r :
             f.cloud.requestsTo(QStringLiteral("/v1/print-agent/jobs/{id}/events"), QStringLiteral("POST")))
            posted << r.path.section(u'/', 4, 4);
        // Oldest first. job-fail is in the list because the fake cloud records a request even when
        // it refuses it.
        QCOMPARE(posted, (QStringList{"job-a", "job-fail", "job-b"}));
        // job-b and job-unpaired share minute 6, but job-b has been delivered and deleted, so the
        // order of the rest is settled.
        QCOMPARE(f.outboxJobIds(),
                 (QStringList{"job-bad-id", "job-bad-json", "job-fail", "job-foreign", "job-unpaired", "job-later"}));
        QVERIFY(log.contains(QStringLiteral("Failed to flush status event for job job-fail")));
        QVERIFY(log.contains(QStringLiteral("Job event upload failed")));
        QVERIFY(log.contains(QStringLiteral("Unknown job")));
        QVERIFY(log.contains(QStringLiteral("Failed to flush status event for job job-foreign")));
        QVERIFY(log.contains(QStringLiteral("Failed to flush status event for job job-unpaired")));
        // The failed row keeps its bookkeeping.
        auto lease = f.pool.reader();
        auto st = lease->prepare("SELECT attempt_count, next_attempt_at FROM pending_server_events WHERE "
                                 "server_job_id IN ('job-fail', 'job-foreign', 'job-unpaired')");
        int kept = 0;
        for (; st.step(); ++kept) {
            // This is where a flush differs from the loop's pass: a failure here raises no attempt
            // count and sets no next attempt, so the row stays due.
            QCOMPARE(st.get<qint64>(0), 0);
            QVERIFY(st.isNull(1));
        }
        // Without this count an empty result would pass, as the loop would have checked nothing.
        QCOMPARE(kept, 3);
    }

    void flushTakesTheOldestFifty() {
        CloudLinkFixture f;
        // Creates job-00 to job-50, one second apart. Fifty fit in a pass, so the newest, job-50,
        // is the one left over.
        for (int i = 0; i < 51; ++i)
            f.addRawOutboxRow(uuid(), QStringLiteral("job-%1").arg(i, 2, 10, QLatin1Char('0')),
                              f.eventBody(QStringLiteral("dev-1")),
                              QStringLiteral("2024-01-01T00:00:%1+00:00").arg(i, 2, 10, QLatin1Char('0')));
        auto uploader = OutboxUploader::create(f.pool, f.client, {});
        waitFor(uploader->flush_pending_events());
        QCOMPARE(f.outboxJobIds(), QStringList{QStringLiteral("job-50")});
    }

    // The loop's pass reschedules failures with back-off and moves an
    // unreadable row out of the way.
    void loopPassReschedules() {
        CloudLinkFixture f;
        // The id is not a UUID, which makes the row unreadable although its body is fine.
        f.addRawOutboxRow(QStringLiteral("broken"), QStringLiteral("job-bad"), f.eventBody(QStringLiteral("dev-1")),
                          at(1));
        f.addRawOutboxRow(uuid(), QStringLiteral("job-down"), f.eventBody(QStringLiteral("dev-1")), at(2));
        f.addRawOutboxRow(uuid(), QStringLiteral("job-ok"), f.eventBody(QStringLiteral("dev-1")), at(3));
        f.addRawOutboxRow(uuid(), QStringLiteral("job-foreign"), f.eventBody(QStringLiteral("dev-old")), at(4));
        f.cloud.failNext(QStringLiteral("/v1/print-agent/jobs/job-down/events"), 503, 1);
        // Calls one pass directly instead of starting the loop, so the outcome does not depend on
        // the loop's timing.
        auto uploader = OutboxUploader::create(f.pool, f.client, {}, CloudLinkFixture::fastSettings());
        waitFor(uploader->runPass());
        QCOMPARE(f.outboxJobIds(), (QStringList{"job-bad", "job-down", "job-foreign"}));
        auto lease = f.pool.reader();
        auto st = lease->prepare(
            "SELECT server_job_id, attempt_count, next_attempt_at FROM pending_server_events ORDER BY created_at");
        while (st.step()) {
            // Holds for all three rows that remain: the unreadable one, the one answered with 503
            // and the foreign one each count as one attempt.
            QCOMPARE(st.get<qint64>(1), 1);
            // Both texts begin with the same ISO layout, so comparing them as strings compares the
            // times.
            QVERIFY2(st.get<QString>(2) > QStringLiteral("2024-01-01T00:00:00"), qPrintable(st.get<QString>(2)));
        }
        // Nothing is due now: the next pass posts nothing.
        f.cloud.clearRequests();
        // The requests of the first pass were cleared just before, so the count covers this pass
        // alone.
        waitFor(uploader->runPass());
        QCOMPARE(f.cloud.requests().size(), 0);
    }

    // A failed row waits as a failed job does, jitter included.
    void retryDelayFollowsTheJobsSchedule_data() {
        QTest::addColumn<qint64>("attempts");
        // The lowest delay in milliseconds. The jitter adds up to 999, so the third attempt must
        // give 30000 to 30999.
        QTest::addColumn<int>("base");
        QTest::newRow("first") << qint64(1) << 5000;
        QTest::newRow("third") << qint64(3) << 30000;
        QTest::newRow("fifth") << qint64(5) << 120000;
        // A huge count checks that the delay levels off at 300000 ms instead of growing or
        // overflowing.
        QTest::newRow("beyond") << qint64(1000000) << 300000;
    }
    void retryDelayFollowsTheJobsSchedule() {
        QFETCH(qint64, attempts);
        QFETCH(int, base);
        // The jitter varies from call to call, so one sample would say little about the range.
        for (int i = 0; i < 20; ++i) {
            const auto delay = OutboxUploader::retryDelay(attempts).count();
            QVERIFY2(delay >= base && delay <= base + 999, qPrintable(QString::number(delay)));
        }
    }
};

QTEST_GUILESS_MAIN(OutboxUploaderTest)
#include "test_outbox_uploader.moc"
