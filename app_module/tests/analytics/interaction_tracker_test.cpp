/*
 * Checks how InteractionTracker batches usage events, when it sends them and to which account they
 * belong. Each test wires a tracker to a FakeClock and a FakeUsageSender, records events, then
 * moves the clock or flushes and reads the bodies the sender kept. With autoAnswer on, a send ends
 * at once; with it off, the send stays open until the test resolves its entry in pending, which
 * lets a test act in the middle of a send. The clock and sender are declared before the tracker
 * because it works on them by reference and must go first.
 */
#include <QtTest>

#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "common/json/json.h"
#include "core/analytics/interaction_tracker.h"
#include "tests/analytics/fake_usage_sender.h"

using namespace qiro::app;
using namespace std::chrono_literals;
using qiro::app::test::FakeUsageSender;
using qiro::common::FakeClock;
using qiro::common::json::dumpOrdered;
using qiro::common::json::Json;

namespace {
// Joins the entity ids in sending order, so one string compares both content and order. An event
// whose id is null would make get() throw, so use it on batches where each event has an id.
QString idsOf(const Json &body) {
    QStringList ids;
    for (const auto &e : body["interactions"])
        ids << QString::fromStdString(e["entity_id"].get<std::string>());
    return ids.join(u',');
}

// Sets the flag after the flush has fully ended, which lets a test see whether a flush is still
// waiting. Both pointers must stay valid until then.
QCoro::Task<void> flushThenMark(InteractionTracker *tracker, bool *done) {
    co_await tracker->flush();
    *done = true;
}
} // namespace

class InteractionTrackerTest : public QObject {
    Q_OBJECT
private slots:
    void wireFormat() {
        // A fixed UTC time with 250 ms makes the timestamps predictable and shows that
        // milliseconds are written.
        FakeClock clock(QDateTime(QDate(2024, 5, 1), QTime(8, 30, 15, 250), Qt::UTC));
        FakeUsageSender sender;
        sender.signIn("u1");
        InteractionTracker tracker(sender, clock);
        // The metadata brings its own action_name, "old"; the expected text has "open", so the
        // name passed to trackAction wins while "from" is kept.
        tracker.trackAction("open", "f1", "food", Json{{"action_name", "old"}, {"from", "list"}});
        // Without an id the event still carries entity_id as null, whereas absent metadata leaves
        // out its key altogether.
        tracker.trackClick(std::nullopt, "hub_navigation");
        tracker.trackView("new", "venue", Json{{"step", 2}});
        qiro::common::waitFor(tracker.flush());
        QCOMPARE(sender.bodies.size(), 1);
        // Compared as text rather than as Json, so the order of the keys is checked too.
        QCOMPARE(
            QString::fromStdString(dumpOrdered(sender.bodies[0])),
            QStringLiteral(
                R"({"interactions":[)"
                R"({"entity_type":"food","entity_id":"f1","type":"action","metadata":{"action_name":"open","from":"list"},"timestamp":"2024-05-01T08:30:15.250Z"},)"
                R"({"entity_type":"hub_navigation","entity_id":null,"type":"click","timestamp":"2024-05-01T08:30:15.250Z"},)"
                R"({"entity_type":"venue","entity_id":"new","type":"view","metadata":{"step":2},"timestamp":"2024-05-01T08:30:15.250Z"}]})"));
        QCOMPARE(tracker.pendingCount(), 0);
    }

    void actionAlwaysHasMetadata() {
        // An event built by hand without metadata writes no such key; the tracker adds it for
        // actions, as the second half shows.
        InteractionEvent e{std::nullopt, std::nullopt, "action", std::nullopt, QDateTime::currentDateTimeUtc()};
        QVERIFY(!e.toJson().contains("metadata"));
        FakeClock clock;
        FakeUsageSender sender;
        sender.signIn("u1");
        InteractionTracker tracker(sender, clock);
        tracker.trackAction("x", "1", "t");
        qiro::common::waitFor(tracker.flush());
        QCOMPARE(QString::fromStdString(dumpOrdered(sender.bodies[0]["interactions"][0]["metadata"])),
                 QStringLiteral(R"({"action_name":"x"})"));
    }

    void tenthEventSendsAtOnceAndTimerSendsTheRest() {
        FakeClock clock;
        FakeUsageSender sender;
        sender.signIn("u1");
        InteractionTracker tracker(sender, clock);
        // Nine events stay below the batch size of ten, so the next click is the one that triggers
        // the send.
        for (int i = 0; i < 9; ++i)
            tracker.trackClick(QString::number(i), "food");
        QCOMPARE(sender.bodies.size(), 0);
        tracker.trackClick("9", "food");
        QCOMPARE(sender.bodies.size(), 1);
        QCOMPARE(sender.bodies[0]["interactions"].size(), size_t(10));

        // A single event waits for the timer: nothing at 4999 ms, the second batch at 5000 ms.
        tracker.trackView("a", "food");
        clock.advance(4999ms);
        QCOMPARE(sender.bodies.size(), 1);
        clock.advance(1ms);
        QCOMPARE(sender.bodies.size(), 2);
        QCOMPARE(idsOf(sender.bodies[1]), QStringLiteral("a"));
        clock.advance(10s); // nothing pending: no empty sends
        QCOMPARE(sender.bodies.size(), 2);
    }

    void noTokenKeepsEvents() {
        FakeClock clock;
        FakeUsageSender sender;
        InteractionTracker tracker(sender, clock);
        // 25 events pass the batch size twice and 20 s pass the timer several times, yet without a
        // token nothing is sent or lost.
        for (int i = 0; i < 25; ++i)
            tracker.trackClick(QString::number(i), "food");
        clock.advance(20s);
        QCOMPARE(sender.bodies.size(), 0);
        QCOMPARE(tracker.pendingCount(), 25);
        // From here reading the token throws instead of returning nothing; flush() must still end
        // normally and keep the events.
        sender.throwOnToken = true;
        qiro::common::waitFor(tracker.flush());
        QCOMPARE(tracker.pendingCount(), 25);
    }

    // The same account back after its token ran out: everything goes in one batch.
    void sameAccountGetsItsSignedOutEvents() {
        FakeClock clock;
        FakeUsageSender sender;
        sender.signIn("alice");
        InteractionTracker tracker(sender, clock);
        tracker.trackClick("1", "food");
        sender.signOut();
        // Eleven events join the first one, so the single batch holds 12: ten starts a send but
        // does not cap its size.
        for (int i = 2; i <= 12; ++i)
            tracker.trackClick(QString::number(i), "food");
        QCOMPARE(sender.bodies.size(), 0);
        sender.signIn("alice");
        qiro::common::waitFor(tracker.flush());
        QCOMPARE(sender.bodies.size(), 1);
        QCOMPARE(sender.bodies[0]["interactions"].size(), size_t(12));
    }

    // Events recorded while signed out never go out under another account.
    void otherAccountNeverSendsSignedOutEvents() {
        FakeClock clock;
        FakeUsageSender sender;
        sender.signIn("alice");
        InteractionTracker tracker(sender, clock);
        tracker.trackClick("a1", "food");
        sender.signOut();
        tracker.trackClick("out1", "food");
        sender.signIn("bob");
        tracker.trackClick("b1", "food");
        // Of a1, out1 and b1 just b1 goes out. The pending count of 0 below shows that the other
        // two were dropped, not kept for a later flush.
        qiro::common::waitFor(tracker.flush());
        QCOMPARE(sender.bodies.size(), 1);
        QCOMPARE(idsOf(sender.bodies[0]), QStringLiteral("b1"));
        QCOMPARE(tracker.pendingCount(), 0);

        // Nobody was ever signed in in this process: those events belong to nobody.
        FakeUsageSender fresh;
        InteractionTracker first(fresh, clock);
        first.trackView("/login", "page");
        fresh.signIn("carol");
        qiro::common::waitFor(first.flush());
        QCOMPARE(fresh.bodies.size(), 0);
        QCOMPARE(first.pendingCount(), 0);
    }

    void failedSendKeepsOldestHundred() {
        FakeClock clock;
        FakeUsageSender sender;
        sender.signIn("u1");
        sender.autoAnswer = false;
        InteractionTracker tracker(sender, clock);
        tracker.trackClick("old0", "food");
        sender.signOut(); // hold back while 95 gather
        // Together with old0 this makes 95 events, old0 to old94.
        for (int i = 1; i < 95; ++i)
            tracker.trackClick(QString("old%1").arg(i), "food");
        sender.signIn("u1");
        // Not awaited: the send stays open until pending[0] is resolved, and waiting for it here
        // would never end.
        tracker.flush();
        QVERIFY(tracker.isFlushing());
        for (int i = 0; i < 10; ++i)
            tracker.trackClick(QString("new%1").arg(i), "food");
        QCOMPARE(sender.bodies.size(), 1); // no second send while one runs
        sender.pending[0]->resolve(false);
        QVERIFY(!tracker.isFlushing());
        // The 95 failed events go back in front of the 10 new ones, 105 in all. The limit of 100
        // cuts from the end, so new5 to new9 are lost.
        QCOMPARE(tracker.pendingCount(), 100);
        sender.autoAnswer = true;
        qiro::common::waitFor(tracker.flush());
        const Json &sent = sender.bodies.last()["interactions"];
        QCOMPARE(sent.size(), size_t(100));
        // Index 94 is the last of the old events and index 99 the last new one that still fitted.
        QCOMPARE(QString::fromStdString(sent[94]["entity_id"].get<std::string>()), QStringLiteral("old94"));
        QCOMPARE(QString::fromStdString(sent[99]["entity_id"].get<std::string>()), QStringLiteral("new4"));
    }

    void disposeDropsEverything() {
        FakeClock clock;
        FakeUsageSender sender;
        sender.signIn("u1");
        sender.autoAnswer = false;
        InteractionTracker tracker(sender, clock);
        // The tenth click opens a send that stays unanswered, so "late" is still queued when
        // dispose() runs.
        for (int i = 0; i < 10; ++i)
            tracker.trackClick(QString::number(i), "food");
        tracker.trackClick("late", "food");
        tracker.dispose();
        sender.pending[0]->resolve(false); // a failed send is not put back
        QCOMPARE(tracker.pendingCount(), 0);
        // A disposed tracker ignores new events and leaves no timer on the clock.
        tracker.trackClick("after", "food");
        QCOMPARE(tracker.pendingCount(), 0);
        QCOMPARE(clock.activeTimers(), size_t(0));
    }

    // A flush asked for while a batch is on its way waits for it, then sends
    // what came after: a caller that flushes before reading sees every event.
    void flushDuringSendWaitsAndSendsTheRest() {
        FakeClock clock;
        FakeUsageSender sender;
        sender.signIn("u1");
        sender.autoAnswer = false;
        InteractionTracker tracker(sender, clock);
        for (int i = 0; i < 10; ++i)
            tracker.trackClick(QString::number(i), "food");
        QVERIFY(tracker.isFlushing());
        tracker.trackView("late", "food");

        bool done = false;
        auto task = flushThenMark(&tracker, &done);
        // The second flush has not sent anything yet, because the first batch is still unanswered.
        QCOMPARE(sender.bodies.size(), 1);
        QVERIFY(!done);
        sender.pending[0]->resolve(true);
        QTRY_COMPARE(sender.bodies.size(), 2);
        QCOMPARE(idsOf(sender.bodies[1]), QStringLiteral("late"));
        // The second batch has left but has no answer, so the caller must still be waiting.
        QVERIFY(!done);
        sender.pending[1]->resolve(true);
        QTRY_VERIFY(done);
        QCOMPARE(tracker.pendingCount(), 0);
    }

    void trackerDestroyedDuringSend() {
        FakeClock clock;
        FakeUsageSender sender;
        sender.signIn("u1");
        sender.autoAnswer = false;
        // Held by pointer so that it can be destroyed while the sender, which owns the open
        // answer, lives on.
        auto tracker = std::make_unique<InteractionTracker>(sender, clock);
        for (int i = 0; i < 10; ++i)
            tracker->trackClick(QString::number(i), "food");
        tracker.reset();
        // The failure resumes the suspended send after its tracker is gone. There is nothing to
        // compare; the test passes if this does not crash.
        sender.pending[0]->resolve(false); // must not touch the destroyed tracker
    }
};

QTEST_GUILESS_MAIN(InteractionTrackerTest)
#include "interaction_tracker_test.moc"
