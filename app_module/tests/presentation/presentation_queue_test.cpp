/*
 * Checks the order, timing and results of a queue that shows sheets, dialogs and tutorials one at
 * a time. Fixture wires the parts together: the host reports its routes to the observer, and the
 * queue holds its tasks back while the observer sees a modal route. Tests enqueue through
 * collect(), which runs up to the point where the task has to wait and fills an Outcome once it
 * ends. Closing the top route or advancing the fake clock then moves the queue on, so nothing here
 * sleeps in real time.
 */
#include <QLabel>
#include <QtTest>

#include "common/async/clock.h"
#include "core/state/value_state.h"
#include "core/ui_presentation/modal_host.h"
#include "core/ui_presentation/modal_observer.h"
#include "core/ui_presentation/presentation_queue.h"
#include "tests/presentation/usage_log.h"

using namespace qiro::app;
using namespace std::chrono_literals;
using qiro::common::FakeClock;

namespace {

// A window with its modal host, the observer and the queue, on virtual time.
struct Fixture {
    // Declared first because the usage log, the host and the queue are built on it; members are
    // destroyed in reverse order, so it also goes last.
    FakeClock clock;
    qiro::app::test::UsageLog usage{clock};
    QWidget window;
    UiModalObserver observer; // outlives the host, which tells it of what it closes on the way out
    ModalHost host{&window, clock};
    std::optional<QString> path = QStringLiteral("/dashboard");
    // The lambdas capture this, so a Fixture has to stay where it was built. The path is read anew
    // on each call, which lets a test change it after construction.
    UiPresentationQueue queue{observer, [this] { return &window; }, [this](QWidget *) { return path; }, &usage.tracker,
                              clock};

    Fixture() {
        window.resize(800, 600);
        window.show();
        // The link the queue depends on: the observer learns of the host's routes through it, and
        // an open sheet would otherwise not hold anything back.
        host.addObserver(&observer);
    }

    // Returns a builder, not a widget. The queue takes the builder itself, while host.present()
    // takes a finished widget, hence the extra () where a test opens a sheet directly. The object
    // name is what top() reads back.
    static std::function<QWidget *()> sheet(const QString &name) {
        return [name] {
            auto *label = new QLabel(name);
            label->setObjectName(name);
            return label;
        };
    }
    // The name of the content on top, "" when no route is open.
    QString top() const {
        ModalRoute *route = host.topRoute();
        if (!route) return {};
        const auto children = route->widget()->findChildren<QLabel *>();
        // "?" marks an open route that has no label in it, so it cannot be confused with the empty
        // string for no route.
        return children.isEmpty() ? QStringLiteral("?") : children.first()->objectName();
    }
    // Needs an open route, as the result of topRoute() is used unchecked.
    void closeTop(const QVariant &result = {}) { host.topRoute()->close(result); }
};

// Collects a presentation result.
struct Outcome {
    // Set on success and on failure alike, so a test can tell a task that ended with an invalid
    // value from one that still waits.
    bool done = false;
    QVariant value;
    QString error;
};
// The task is taken by value, so it lives in the coroutine's frame while this waits. QCoro tasks
// start eagerly: a sheet that may open at once is already open when collect() returns.
QCoro::Task<void> collect(QCoro::Task<QVariant> task, Outcome *out) {
    try {
        out->value = co_await std::move(task);
    } catch (const std::exception &e) {
        out->error = QString::fromUtf8(e.what());
    }
    out->done = true;
}

// A tutorial here lasts from startTutorial() until a test sets active to false. state() exposes
// that same value, so whoever listens to it learns of the end without polling.
class FakeTutorials : public TutorialHost {
public:
    bool enabled = true;
    QSet<QString> completed;
    ValueState<bool> active{false};
    int starts = 0;
    bool isTutorialEnabled() const override { return enabled; }
    bool isCompleted(const QString &id) const override { return completed.contains(id); }
    bool startTutorial(const QString &) override {
        ++starts;
        active.set(true);
        return true;
    }
    bool isActive() const override { return active.value(); }
    const StateBase &state() const override { return active; }
};

} // namespace

class PresentationQueueTest : public QObject {
    Q_OBJECT
private slots:
    // The user's sheet holds back all three tasks. Once it closes, priority decides and not the
    // order of arrival: urgent, high, normal. The first task starts without delay, but 220 ms must
    // pass between two queued ones: after urgent closes there is still nothing at 219 ms, and high
    // appears at 220 ms.
    void priorityOrderAfterUserSheetInVirtualTime() {
        Fixture f;
        f.host.present(NavigatorRoute::Kind::Sheet, Fixture::sheet("user")(), {}); // opened by the user
        Outcome normal, high, urgent;
        collect(f.queue.enqueueBottomSheet(Fixture::sheet("normal"), "n", "welcome", UiPresentationPriority::normal),
                &normal);
        collect(f.queue.enqueueBottomSheet(Fixture::sheet("high"), "h", "print_rule", UiPresentationPriority::high),
                &high);
        // No id and no priority are passed; the log below expects this dialog as
        // dev_sim_urgent_alert with priority urgent.
        collect(f.queue.enqueueDialog(Fixture::sheet("urgent")), &urgent);
        QCOMPARE(f.top(), QStringLiteral("user"));
        QCOMPARE(f.queue.queuedCount(), 3);

        f.closeTop();
        QCOMPARE(f.top(), QStringLiteral("urgent")); // at once
        f.closeTop(QStringLiteral("ok"));
        QVERIFY(urgent.done);
        QCOMPARE(urgent.value.toString(), QStringLiteral("ok"));
        QCOMPARE(f.top(), QString());
        f.clock.advance(219ms);
        QCOMPARE(f.top(), QString());
        f.clock.advance(1ms);
        QCOMPARE(f.top(), QStringLiteral("high"));
        f.closeTop();
        f.clock.advance(220ms);
        QCOMPARE(f.top(), QStringLiteral("normal"));
        f.closeTop(42);
        QCOMPARE(normal.value.toInt(), 42);
        f.clock.advance(220ms);
        QVERIFY(!f.queue.isProcessing());

        QStringList enqueued;
        for (const auto &e : f.usage.events()) {
            if (e["metadata"]["action_name"] == "enqueued") {
                enqueued << QString::fromStdString(e["entity_id"].get<std::string>() + "@" +
                                                   e["metadata"]["priority"].get<std::string>() + "#" +
                                                   std::to_string(e["metadata"]["queue_position"].get<int>()));
            }
        }
        // The position is 0 each time because each newcomer outranks those already waiting:
        // welcome finds the queue empty, high goes ahead of normal, and urgent goes ahead of both.
        QCOMPARE(enqueued, (QStringList{"welcome@normal#0", "print_rule@high#0", "dev_sim_urgent_alert@urgent#0"}));
    }

    // With nothing open even a low priority task starts inside the enqueue call: the clock is not
    // advanced before the check.
    void startsAtOnceWithoutModal() {
        Fixture f;
        Outcome out;
        collect(f.queue.enqueueBottomSheet(Fixture::sheet("now"), "d", "now", UiPresentationPriority::low), &out);
        QCOMPARE(f.top(), QStringLiteral("now"));
        QStringList actions = f.usage.actions();
        QCOMPARE(actions, (QStringList{"enqueued:now", "started:now"}));
    }

    // A second request with an id that is already waiting or showing joins the first one. Its own
    // builder is dropped, so s1 shows and not s2 or s3, and the single result 7 reaches all three
    // callers.
    void sameIdSharesOneSheet() {
        Fixture f;
        f.host.present(NavigatorRoute::Kind::Dialog, Fixture::sheet("user")(), {});
        Outcome a, b;
        collect(f.queue.enqueueBottomSheet(Fixture::sheet("s1"), "d", "same", UiPresentationPriority::normal), &a);
        collect(f.queue.enqueueBottomSheet(Fixture::sheet("s2"), "d", "same", UiPresentationPriority::urgent), &b);
        QCOMPARE(f.queue.queuedCount(), 1);
        f.closeTop();
        QCOMPARE(f.top(), QStringLiteral("s1"));
        // Asked again while it shows: still the same.
        Outcome c;
        collect(f.queue.enqueueBottomSheet(Fixture::sheet("s3"), "d", "same", UiPresentationPriority::normal), &c);
        f.closeTop(7);
        QCOMPARE(a.value.toInt(), 7);
        QCOMPARE(b.value.toInt(), 7);
        QCOMPARE(c.value.toInt(), 7);
        // Well past the 220 ms gap, so a duplicate left in the queue would have shown up by now.
        f.clock.advance(1s);
        QCOMPARE(f.top(), QString());
    }

    // A task bound to /dashboard comes up while the path is /orders. It ends at once with an
    // invalid value instead of waiting for the right page, so its caller is not left hanging.
    void targetRouteMismatchIsSkipped() {
        Fixture f;
        f.path = QStringLiteral("/orders");
        Outcome out;
        collect(f.queue.enqueueBottomSheet(Fixture::sheet("dash"), "d", "dash_tip", UiPresentationPriority::normal,
                                           nullptr, QStringLiteral("/dashboard")),
                &out);
        QVERIFY(out.done);
        QVERIFY(!out.value.isValid());
        QCOMPARE(f.top(), QString());
        f.path = QStringLiteral("/dashboard");
        f.clock.advance(1s);
        QCOMPARE(f.top(), QString()); // not shown later
        bool found = false;
        for (const auto &e : f.usage.events()) {
            if (e["metadata"]["action_name"] == "skipped_route_mismatch") {
                found = e["metadata"]["expected"] == "/dashboard" && e["metadata"]["actual"] == "/orders";
            }
        }
        QVERIFY(found);
    }

    // Without a path there is nothing to compare the target with, and the task is shown instead of
    // skipped.
    void unreadablePathShowsTheTask() {
        Fixture f;
        f.path.reset();
        Outcome out;
        collect(f.queue.enqueueBottomSheet(Fixture::sheet("tip"), "d", "tip", UiPresentationPriority::normal, nullptr,
                                           QStringLiteral("/dashboard")),
                &out);
        QCOMPARE(f.top(), QStringLiteral("tip"));
    }

    // Feeds the observer by hand, without a router. A page counts as modal only if it has a
    // barrier and is not the first one.
    void pagesBlockOnlyWithBarrier() {
        Fixture f;
        NavigatorRoute first(NavigatorRoute::Kind::Page, "/home");
        // The first page has a barrier too, but it stays open underneath everything; if it
        // counted, the queue could never start.
        first.setIsFirst(true);
        first.setHasBarrier(true);
        NavigatorRoute page(NavigatorRoute::Kind::Page, "/orders");
        NavigatorRoute barrierPage(NavigatorRoute::Kind::Page, "/fullscreen");
        barrierPage.setHasBarrier(true);
        f.observer.didPush(&first);
        f.observer.didPush(&page);
        QVERIFY(!f.observer.hasActiveModalRoute());
        f.observer.didPush(&barrierPage);
        QVERIFY(f.observer.hasActiveModalRoute());

        Outcome out;
        collect(f.queue.enqueueBottomSheet(Fixture::sheet("waits"), "d", "w", UiPresentationPriority::normal), &out);
        QCOMPARE(f.top(), QString());
        // The new route is the first argument, the old one the second. With the barrier page gone
        // no blocking route is left, and the waiting sheet opens within this call.
        f.observer.didReplace(&page, &barrierPage); // the last modal route closes
        QCOMPARE(f.top(), QStringLiteral("waits"));
    }

    void failingShowCompletesWithErrorAndGoesOn() {
        Fixture f;
        f.host.present(NavigatorRoute::Kind::Sheet, Fixture::sheet("user")(), {});
        UiPresentationTask broken;
        broken.id = QStringLiteral("broken");
        broken.priority = UiPresentationPriority::high;
        broken.show = [](QWidget *) -> QCoro::Task<QVariant> {
            // The co_return after the throw makes this lambda a coroutine. The exception is
            // therefore stored in the task and comes out where the task is awaited, not where show
            // is called.
            throw std::runtime_error("builder failed");
            co_return QVariant();
        };
        Outcome bad, next;
        collect(f.queue.enqueue(std::move(broken)), &bad);
        collect(f.queue.enqueueBottomSheet(Fixture::sheet("next"), "d", "next", UiPresentationPriority::normal), &next);
        // The broken task outranks the other and runs first. Its failure reaches its own caller
        // only and counts as a finished task, so the next one still waits out the 220 ms.
        f.closeTop();
        QCOMPARE(bad.error, QStringLiteral("builder failed"));
        QCOMPARE(f.top(), QString());
        f.clock.advance(220ms);
        QCOMPARE(f.top(), QStringLiteral("next"));
    }

    // The widget given as context dies while its task waits. The sheet must still open, on the
    // window that the queue gets from its own callback.
    void deadContextFallsBackToRoot() {
        Fixture f;
        f.host.present(NavigatorRoute::Kind::Sheet, Fixture::sheet("user")(), {});
        auto *page = new QWidget(&f.window);
        Outcome out;
        collect(f.queue.enqueueBottomSheet(Fixture::sheet("later"), "d", "later", UiPresentationPriority::normal, page),
                &out);
        delete page;
        f.closeTop();
        QCOMPARE(f.top(), QStringLiteral("later"));
    }

    // Three cases in turn: tutorials switched off, a tutorial that runs and ends, and one already
    // completed. The first and the last give false without waiting, so their result can be read
    // right after the call.
    void tutorials() {
        Fixture f;
        FakeTutorials tutorials;
        tutorials.enabled = false;
        bool shown = true;
        auto run = [&](FakeTutorials &t, bool *result) -> QCoro::Task<void> {
            *result = co_await f.queue.enqueueTutorial(QStringLiteral("orders_intro"), QStringLiteral("/dashboard"), t);
        };
        run(tutorials, &shown);
        QVERIFY(!shown);
        QCOMPARE(f.queue.queuedCount(), 0);
        QVERIFY(!f.queue.isProcessing());

        tutorials.enabled = true;
        bool done = false;
        shown = false;
        // Kept in a named variable because a lambda coroutine reads its captures through the
        // lambda object, which must still exist when the coroutine resumes.
        auto track = [&]() -> QCoro::Task<void> {
            shown = co_await f.queue.enqueueTutorial(QStringLiteral("orders_intro"), QStringLiteral("/dashboard"),
                                                     tutorials);
            done = true;
        };
        track();
        QCOMPARE(tutorials.starts, 1);
        Outcome after;
        collect(f.queue.enqueueBottomSheet(Fixture::sheet("after"), "d", "after", UiPresentationPriority::urgent),
                &after);
        f.clock.advance(5s);
        QCOMPARE(f.top(), QString()); // the tutorial still blocks the queue
        // Ending the tutorial resumes the waiting coroutine inside set(), so done is already true
        // on the next line. The sheet behind it still has to wait for the gap, urgent or not.
        tutorials.active.set(false);
        QVERIFY(done);
        QVERIFY(shown);
        f.clock.advance(220ms);
        QCOMPARE(f.top(), QStringLiteral("after"));

        tutorials.completed.insert("orders_intro");
        bool again = true;
        run(tutorials, &again);
        QVERIFY(!again);
    }
};

// Provides a main() of its own, so this class runs as a separate program and does not go through
// the test registry.
QTEST_MAIN(PresentationQueueTest)
#include "presentation_queue_test.moc"
