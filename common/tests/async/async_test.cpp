#include "common/async/abandoned.h"
#include "common/async/async_mutex.h"
#include "common/async/cancellation_token.h"
#include "common/async/clock.h"
#include "common/async/handoff.h"
#include "common/async/notifier.h"
#include "common/async/shared_task.h"
#include "common/async/spawn.h"
#include "common/async/wait_for.h"
#include "common/async/within.h"

#include <QSignalSpy>
#include <QtTest>

#include <stdexcept>
#include <thread>

using namespace qiro::common;
using namespace std::chrono_literals;

namespace {

QStringList g_messages;

void captureHandler(QtMsgType, const QMessageLogContext &context, const QString &message) {
    g_messages << QStringLiteral("%1: %2").arg(QString::fromUtf8(context.category ? context.category : ""), message);
}

// Counts the coroutine frames that hold one: a frame freed destroys it.
struct FrameProbe {
    int &alive;
    explicit FrameProbe(int &counter) : alive(counter) { ++alive; }
    ~FrameProbe() { --alive; }
    FrameProbe(const FrameProbe &) = delete;
    FrameProbe &operator=(const FrameProbe &) = delete;
};

// Owns a notifier and a task waiting on it that touches the owner when woken.
class WaitingOwner {
public:
    explicit WaitingOwner(int &frames) : m_frames(frames) { spawn(run(), QStringLiteral("owner wait")); }
    int wakeUps = 0;
    Notifier notifier;

private:
    QCoro::Task<void> run() {
        FrameProbe probe(m_frames);
        co_await notifier.wait();
        ++wakeUps; // only ever reached with the owner alive
    }
    int &m_frames;
};

} // namespace

class AsyncTest : public QObject {
    Q_OBJECT

private slots:
    void sharedTaskRunsOnceForConcurrentCallers() {
        FakeClock clock;
        // A type with a moved-from state: every caller must get the whole value.
        SharedTask<QString> shared;
        int runs = 0;
        auto factory = [&]() -> QCoro::Task<QString> {
            ++runs;
            co_await clock.sleep(100ms);
            co_return QStringLiteral("token-42");
        };
        std::vector<QString> results;
        for (int i = 0; i < 100; ++i)
            spawn([&]() -> QCoro::Task<void> { results.push_back(co_await shared.run(factory)); }, "caller");
        QVERIFY(shared.isRunning());
        QCOMPARE(runs, 1);
        QVERIFY(results.empty());
        clock.advance(100ms);
        QCOMPARE(results, std::vector<QString>(100, QStringLiteral("token-42")));
        QVERIFY(!shared.isRunning());
        // The next call after completion starts a new run.
        spawn([&]() -> QCoro::Task<void> { results.push_back(co_await shared.run(factory)); }, "late");
        QCOMPARE(runs, 2);
        clock.advance(100ms);
        QCOMPARE(results.size(), std::size_t(101));
    }

    void sharedTaskExceptionReachesEveryWaiter() {
        FakeClock clock;
        SharedTask<void> shared;
        int runs = 0;
        QStringList errors;
        auto factory = [&]() -> QCoro::Task<void> {
            ++runs;
            co_await clock.sleep(10ms);
            throw std::runtime_error("refresh failed");
        };
        for (int i = 0; i < 100; ++i) {
            spawn(
                [&]() -> QCoro::Task<void> {
                    try {
                        co_await shared.run(factory);
                    } catch (const std::runtime_error &e) {
                        errors << QString::fromUtf8(e.what());
                    }
                },
                "caller");
        }
        clock.advance(10ms);
        QCOMPARE(runs, 1);
        QCOMPARE(errors, QStringList(100, QStringLiteral("refresh failed")));
        // A factory that fails before its first suspension reaches the caller too.
        SharedTask<int> immediate;
        QVERIFY_THROWS_EXCEPTION(std::logic_error, waitFor(immediate.run([]() -> QCoro::Task<int> {
                                     throw std::logic_error("bad");
                                     co_return 1;
                                 })));
    }

    void asyncMutexIsFifo() {
        FakeClock clock;
        AsyncMutex mutex;
        QList<int> order;
        auto worker = [&](int id) {
            spawn(
                [&, id]() -> QCoro::Task<void> {
                    auto guard = co_await mutex.lock();
                    order << id;
                    co_await clock.sleep(10ms);
                },
                "worker");
        };
        for (int id = 0; id < 5; ++id)
            worker(id);
        QCOMPARE(order, QList<int>({0}));
        QCOMPARE(mutex.waiterCount(), std::size_t(4));
        // Nobody overtakes the queue, not even with tryLock.
        QVERIFY(!mutex.tryLock().has_value());
        clock.advance(25ms);
        worker(5);
        clock.advance(100ms);
        QCOMPARE(order, QList<int>({0, 1, 2, 3, 4, 5}));
        QVERIFY(!mutex.isLocked());

        // Many waiters releasing without suspending: handed over in order, no deep nesting.
        QList<int> quick;
        {
            auto first = mutex.tryLock();
            QVERIFY(first.has_value());
            for (int id = 0; id < 2000; ++id)
                spawn(
                    [&, id]() -> QCoro::Task<void> {
                        auto guard = co_await mutex.lock();
                        quick << id;
                    },
                    "quick");
        }
        QCOMPARE(quick.size(), 2000);
        QVERIFY(std::is_sorted(quick.begin(), quick.end()));
        QVERIFY(!mutex.isLocked());
    }

    void notifier() {
        FakeClock clock;
        Notifier notifier(&clock);
        // A notify with nobody waiting is kept once.
        notifier.notify();
        notifier.notify();
        QVERIFY(notifier.hasPermit());
        QVERIFY(waitFor(notifier.wait(1s)));
        QList<QString> events;
        spawn([&]() -> QCoro::Task<void> { events << (co_await notifier.wait(50ms) ? "a:notified" : "a:timeout"); },
              "a");
        spawn([&]() -> QCoro::Task<void> { events << (co_await notifier.wait(80ms) ? "b:notified" : "b:timeout"); },
              "b");
        spawn([&]() -> QCoro::Task<void> { events << (co_await notifier.wait(80ms) ? "c:notified" : "c:timeout"); },
              "c");
        QCOMPARE(notifier.waiterCount(), std::size_t(3));
        clock.advance(50ms);
        QCOMPARE(events, QList<QString>({"a:timeout"}));
        notifier.notify(); // wakes the oldest waiter only
        QCOMPARE(events, QList<QString>({"a:timeout", "b:notified"}));
        clock.advance(100ms);
        QCOMPARE(events, QList<QString>({"a:timeout", "b:notified", "c:timeout"}));
        QVERIFY(!notifier.hasPermit());
        QCOMPARE(clock.activeTimers(), std::size_t(0));

        int woken = 0;
        for (int i = 0; i < 3; ++i)
            spawn(
                [&]() -> QCoro::Task<void> {
                    co_await notifier.wait();
                    ++woken;
                },
                "all");
        notifier.notifyAll();
        QCOMPARE(woken, 3);
        QVERIFY(!notifier.hasPermit());
    }

    // A task waited for at most a limit: its value in time, nothing past the
    // limit (the task still runs to its end), its failure in time.
    void withinALimit_data() {
        QTest::addColumn<int>("takesMs");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("in time") << 100 << false << "value 7";
        QTest::newRow("at the limit") << 200 << false << "value 7";
        QTest::newRow("too late") << 300 << false << "nothing";
        QTest::newRow("fails in time") << 100 << true << "failed";
        QTest::newRow("fails too late") << 300 << true << "nothing";
    }
    void withinALimit() {
        QFETCH(int, takesMs);
        QFETCH(bool, fails);
        QFETCH(QString, outcome);
        FakeClock clock;
        bool ended = false;
        auto work = [&]() -> QCoro::Task<int> {
            co_await clock.sleep(std::chrono::milliseconds(takesMs));
            ended = true;
            if (fails) throw std::runtime_error("broken");
            co_return 7;
        };
        QString seen;
        auto waiting = [&]() -> QCoro::Task<void> {
            try {
                const std::optional<int> v = co_await within(work(), 200ms, clock);
                seen = v ? QStringLiteral("value %1").arg(*v) : QStringLiteral("nothing");
            } catch (const std::runtime_error &) {
                seen = QStringLiteral("failed");
            }
        };
        spawn(waiting(), QStringLiteral("within"));
        clock.advance(std::chrono::milliseconds(std::min(takesMs, 200)));
        clock.advance(std::chrono::milliseconds(std::max(0, takesMs - 200)));
        QCOMPARE(seen, outcome);
        QVERIFY(ended);
    }

    void fakeClockFiresInDeadlineOrder() {
        FakeClock clock(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
        const auto steadyStart = clock.steadyNow();
        QStringList events;
        auto record = [&](const QString &what) {
            events << QStringLiteral("%1@%2").arg(what).arg(clock.elapsed().count());
        };
        auto sleeper = [&](const QString &name, std::chrono::milliseconds d) {
            spawn(
                [&, name, d]() -> QCoro::Task<void> {
                    co_await clock.sleep(d);
                    record(name);
                },
                name);
        };
        sleeper("s30", 30ms);
        sleeper("s10", 10ms);
        sleeper("s20", 20ms);
        auto timer = clock.createTimer();
        int ticks = 0;
        timer->onTimeout([&] {
            record("t");
            if (++ticks == 3) timer->stop();
        });
        timer->start(15ms);
        // A sleeper that sleeps again fires again within the same window.
        spawn(
            [&]() -> QCoro::Task<void> {
                for (int i = 0; i < 3; ++i) {
                    co_await clock.sleep(12ms);
                    record("loop");
                }
            },
            "loop");
        QCOMPARE(clock.pendingSleepers(), std::size_t(4));
        QCOMPARE(clock.nextDeadlineIn(), std::optional(10ms));

        clock.advance(40ms);
        QCOMPARE(events, QStringList({"s10@10", "loop@12", "t@15", "s20@20", "loop@24", "s30@30", "t@30", "loop@36"}));
        QCOMPARE(clock.elapsed(), 40ms);
        QCOMPARE(clock.now(), QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 40), Qt::UTC));
        QCOMPARE(clock.steadyNow() - steadyStart, std::chrono::steady_clock::duration(40ms));

        clock.advance(100ms);
        QCOMPARE(events.last(), QStringLiteral("t@45"));
        QVERIFY(!timer->isActive());
        QCOMPARE(clock.pendingSleepers(), std::size_t(0));
        QVERIFY(!clock.advanceToNext());

        // Single shot, restart, and a wall-clock jump that fires nothing.
        QSignalSpy spy(timer.get(), &Timer::timeout);
        timer->start(50ms, true);
        clock.advance(49ms);
        timer->start(50ms, true);
        clock.advance(49ms);
        QCOMPARE(spy.count(), 0);
        clock.setNow(QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC));
        QCOMPARE(spy.count(), 0);
        QVERIFY(clock.advanceToNext());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(clock.now(), QDateTime(QDate(2030, 1, 1), QTime(0, 0, 0, 1), Qt::UTC));
    }

    void cancellation() {
        FakeClock clock;
        CancellationToken token;
        QList<QString> events;
        token.onCancel([&] { events << "callback"; });
        const auto removed = token.onCancel([&] { events << "removed"; });
        token.removeCallback(removed);
        spawn(
            [&]() -> QCoro::Task<void> {
                co_await token.cancelled();
                events << "awaited";
            },
            "await");
        spawn(
            [&]() -> QCoro::Task<void> {
                events << (co_await sleepUnlessCancelled(clock, 1s, token) ? "slept" : "interrupted");
            },
            "sleep");
        CancellationToken child = token.child();
        clock.advance(500ms);
        QVERIFY(events.isEmpty());
        token.cancel();
        token.cancel();
        // Callbacks (in registration order) run before awaiting coroutines resume.
        QCOMPARE(events, QList<QString>({"callback", "interrupted", "awaited"}));
        QVERIFY(child.isCancelled());
        QVERIFY_THROWS_EXCEPTION(OperationCancelled, token.throwIfCancelled());
        QCOMPARE(clock.activeTimers(), std::size_t(0));

        CancellationToken fresh;
        bool slept = false;
        spawn([&]() -> QCoro::Task<void> { slept = co_await sleepUnlessCancelled(clock, 1s, fresh); }, "full");
        clock.advance(1s);
        QVERIFY(slept);
    }

    void spawnLogsLostException() {
        FakeClock clock;
        g_messages.clear();
        const auto previous = qInstallMessageHandler(captureHandler);
        spawn(
            [&]() -> QCoro::Task<void> {
                co_await clock.sleep(5ms);
                throw std::runtime_error("printer offline");
            },
            QStringLiteral("poll printers"));
        // Captures of a lambda coroutine stay alive until it ends.
        QString seen;
        spawn(
            [&, text = QStringLiteral("captured")]() -> QCoro::Task<void> {
                co_await clock.sleep(5ms);
                seen = text;
            },
            "capture");
        QVERIFY(g_messages.isEmpty());
        clock.advance(5ms);
        qInstallMessageHandler(previous);
        QCOMPARE(g_messages, QStringList({R"(qiro.async: Task "poll printers" failed: printer offline)"}));
        QCOMPARE(seen, QStringLiteral("captured"));
    }

    // A wait whose source is destroyed ends with WaitAbandoned: the chain
    // unwinds, every frame is freed, nothing after the wait runs and spawn()
    // logs nothing.
    void abandonedWaitsUnwind() {
        g_messages.clear();
        const auto previous = qInstallMessageHandler(captureHandler);
        int frames = 0;
        int continued = 0;
        int abandonedSeen = 0;
        {
            auto clock = std::make_unique<FakeClock>();
            FakeClock *c = clock.get();
            auto inner = [c, &frames, &continued]() -> QCoro::Task<void> {
                FrameProbe probe(frames);
                co_await c->sleep(10s);
                ++continued;
            };
            spawn(
                [&frames, &continued, inner]() -> QCoro::Task<void> {
                    FrameProbe probe(frames);
                    co_await inner();
                    ++continued;
                },
                "nested sleeper");
            // A handler that sleeps again while the clock goes away ends at once.
            spawn(
                [c, &frames, &abandonedSeen]() -> QCoro::Task<void> {
                    FrameProbe probe(frames);
                    try {
                        co_await c->sleep(5s);
                    } catch (const WaitAbandoned &) {
                        ++abandonedSeen;
                    }
                    co_await c->sleep(1s);
                },
                "sleeps again");
            QCOMPARE(frames, 3);
            QCOMPARE(clock->pendingSleepers(), std::size_t(2));
            clock.reset();
        }
        QCOMPARE(frames, 0);
        QCOMPARE(continued, 0);
        QCOMPARE(abandonedSeen, 1);

        {
            auto owner = std::make_unique<WaitingOwner>(frames);
            QCOMPARE(frames, 1);
            owner->notifier.notify();
            QCOMPARE(owner->wakeUps, 1);
            QCOMPARE(frames, 0);
        }
        {
            auto owner = std::make_unique<WaitingOwner>(frames);
            QCOMPARE(owner->notifier.waiterCount(), std::size_t(1));
            owner.reset(); // ASan sees any touch of the owner after this
            QCOMPARE(frames, 0);
        }
        {
            FakeClock clock;
            auto notifier = std::make_unique<Notifier>(&clock);
            bool timedOut = false;
            spawn(
                [&]() -> QCoro::Task<void> {
                    FrameProbe probe(frames);
                    timedOut = !co_await notifier->wait(50ms);
                },
                "timed wait");
            notifier.reset();
            QCOMPARE(frames, 0);
            clock.advance(100ms); // its timer went with the wait
            QVERIFY(!timedOut);
        }
        qInstallMessageHandler(previous);
        QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join(u'\n')));
    }

    void handoffResumesOnTheWaitingThread() {
        // Sent from another thread while a coroutine here waits: it goes on
        // here, from the event loop, never inside the sender's call.
        auto [sender, answer] = Handoff<std::string>::make();
        QThread *here = QThread::currentThread();
        std::string got;
        QThread *resumedOn = nullptr;
        spawn(
            [&, answer = answer]() mutable -> QCoro::Task<void> {
                got = co_await answer;
                resumedOn = QThread::currentThread();
            },
            "hand-off wait");
        QVERIFY(!answer.isReady());
        std::thread worker([&sender] { sender.send("stored"); });
        worker.join();
        QVERIFY(answer.isReady());
        QVERIFY(!resumedOn);
        QTRY_VERIFY(resumedOn);
        QCOMPARE(resumedOn, here);
        QCOMPARE(got, std::string("stored"));

        // Sent before anyone waits: a blocking read returns at once, and a
        // coroutine's wait does not suspend.
        auto [early, ready] = Handoff<int>::make();
        early.send(7);
        early.send(8); // only the first counts
        QCOMPARE(ready.result(), 7);
        int value = 0;
        spawn([&, ready = ready]() mutable -> QCoro::Task<void> { value = co_await ready; }, "ready hand-off");
        QCOMPARE(value, 7);

        // A blocking reader on another thread wakes with the value.
        auto [later, blocking] = Handoff<int>::make();
        int read = 0;
        std::thread reader([&read, blocking = blocking] { read = blocking.result(); });
        later.send(3);
        reader.join();
        QCOMPARE(read, 3);
    }

    void handoffAbandonedBySender() {
        auto made = Handoff<int>::make();
        std::optional<Handoff<int>::Sender> sender(std::move(made.first));
        Handoff<int> answer = made.second;
        bool abandoned = false;
        bool continued = false;
        spawn(
            [&, answer]() mutable -> QCoro::Task<void> {
                try {
                    co_await answer;
                    continued = true;
                } catch (const WaitAbandoned &) {
                    abandoned = true;
                }
            },
            "abandoned hand-off");
        sender.reset(); // gone without sending
        QTRY_VERIFY(abandoned);
        QVERIFY(!continued);
        QVERIFY(answer.isReady());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, answer.result());
    }

    void waitForAndSystemClock() {
        auto value = []() -> QCoro::Task<std::unique_ptr<int>> { // move-only, not default-constructed
            co_await systemClock().sleep(5ms);
            co_return std::make_unique<int>(7);
        };
        QCOMPARE(*waitFor(value()), 7);
        auto failing = []() -> QCoro::Task<void> {
            co_await systemClock().sleep(1ms);
            throw std::runtime_error("x");
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, waitFor(failing()));
        // A task waitFor gave up on may still end later, after waitFor returned.
        FakeClock stalled;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, waitFor(stalled.sleep(10s), 20ms));
        stalled.advance(10s);
        QCOMPARE(stalled.pendingSleepers(), std::size_t(0));

        auto timer = systemClock().createTimer();
        QSignalSpy spy(timer.get(), &Timer::timeout);
        timer->start(10ms, true);
        QVERIFY(spy.wait(5000));
        QVERIFY(!timer->isActive());
        QVERIFY(waitFor(sleepUnlessCancelled(systemClock(), 5ms, CancellationToken())));
        Notifier notifier;
        QVERIFY(!waitFor(notifier.wait(5ms)));
    }
};

QTEST_GUILESS_MAIN(AsyncTest)
#include "async_test.moc"
