/*
 * Tests the state classes one by one, with the loads under the test's control. ScriptedLoader
 * gives each load of an AsyncState a Deferred of its own, so a test can answer loads in any order,
 * fail them or leave them open. Answers take effect at once, and the state is checked on the next
 * line. The account-reset test calls static functions that act on several states together, and the
 * family and derived-state tests use small loaders or plain values.
 */
#include <QSignalSpy>
#include <QtTest>

#include "common/async/wait_for.h"
#include "core/state/async_state.h"
#include "core/state/derived_state.h"
#include "core/state/state_family.h"
#include "core/state/value_state.h"
#include "tests/state/deferred.h"
#include "tests/state/state_tests.h"

using namespace qiro::app;
using qiro::app::test::Deferred;

namespace {

// A loader whose every run waits for the test to answer.
struct ScriptedLoader {
    // The index is the order in which loads started, and the size tells how many there were. Tests
    // declare the script before the state, so a load still open is ended only after the state is
    // gone.
    std::vector<std::shared_ptr<Deferred<int>>> runs;
    AsyncState<int>::Loader loader() {
        // Holds `this`, so the ScriptedLoader must stay where it is for as long as the state can
        // load.
        return [this]() -> QCoro::Task<int> {
            // Owned by the loader, not by this frame (see Deferred).
            Deferred<int> *run = runs.emplace_back(std::make_shared<Deferred<int>>()).get();
            co_return co_await run->wait();
        };
    }
};

} // namespace

class StatePatternsTest : public QObject {
    Q_OBJECT
private slots:
    void valueStateEmitsOnlyOnChange() {
        ValueState<QString> state(QStringLiteral("a"));
        QSignalSpy spy(&state, &StateBase::changed);
        state.set(QStringLiteral("a"));
        QCOMPARE(spy.count(), 0);
        state.set(QStringLiteral("b"));
        state.update([](const QString &v) { return v + u'!'; });
        // One signal for "b" and one for "b!"; setting the equal value sent none.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(state.value(), QStringLiteral("b!"));
        // Goes back to the value given at construction, not to the previous one.
        state.invalidate();
        QCOMPARE(state.value(), QStringLiteral("a"));

        QObject view;
        int renders = 0;
        state.watch(&view, [&] { ++renders; });
        QCOMPARE(renders, 1); // drawn once at once
        state.set(QStringLiteral("c"));
        QCOMPARE(renders, 2);
    }

    void asyncStateKeepsDataWhileReloadingAndAfterFailure() {
        ScriptedLoader script;
        AsyncState<int> state(script.loader());
        QVERIFY(!state.wasStarted());
        state.ensureLoaded();
        state.ensureLoaded(); // a second watcher starts nothing
        QCOMPARE(script.runs.size(), size_t(1));
        QVERIFY(state.state().isLoading());
        QVERIFY(!state.hasValue());

        script.runs[0]->resolve(7);
        QVERIFY(state.state().isData());
        QCOMPARE(state.state().value(), 7);

        // Starts a second load while 7 stays readable, which is refreshing and not loading from
        // nothing.
        state.refresh();
        QVERIFY(state.state().isRefreshing());
        QCOMPARE(state.state().value(), 7);

        script.runs[1]->reject(std::runtime_error("offline"));
        QVERIFY(state.state().hasError());
        // The message is the what() text of the exception that the loader threw.
        QCOMPARE(state.state().errorMessage(), QStringLiteral("offline"));
        QCOMPARE(*state.valueOrNull(), 7); // the failed reload kept the earlier data
    }

    void staleLoadIsDropped() {
        ScriptedLoader script;
        AsyncState<int> state(script.loader());
        state.ensureLoaded();
        // Does not wait for the first load to end: both are open from here on.
        state.invalidate(); // reload while the first load runs
        QCOMPARE(script.runs.size(), size_t(2));
        // The newer load is answered first, so the older answer arrives when 2 is already in place
        // and must not replace it.
        script.runs[1]->resolve(2);
        script.runs[0]->resolve(1); // late answer of the voided load
        QCOMPARE(state.state().value(), 2);
        QVERIFY(!state.isLoading());
    }

    void invalidateBeforeFirstWatchLoadsNothing() {
        ScriptedLoader script;
        AsyncState<int> state(script.loader());
        // Nobody has asked for the value yet, so there is nothing to reload.
        state.invalidate();
        QCOMPARE(script.runs.size(), size_t(0));
    }

    void futureAwaitsTheRunningLoad() {
        ScriptedLoader script;
        AsyncState<int> state(script.loader());
        std::optional<int> got;
        auto reader = [&]() -> QCoro::Task<void> { got = co_await state.future(); };
        // No ensureLoaded() here: future() itself starts the load when none has run.
        reader();
        QCOMPARE(script.runs.size(), size_t(1));
        QVERIFY(!got);
        script.runs[0]->resolve(42);
        QCOMPARE(got, std::optional(42));
        QCOMPARE(qiro::common::waitFor(state.future()), 42); // settled: no new load
        QCOMPARE(script.runs.size(), size_t(1));
    }

    // An account reset: what was loaded goes at once, a load still running
    // for the previous account is voided and its reader fails, nothing reloads
    // without a session; a watched state reloads once there is one, the others
    // at their next watch.
    void forgottenStatesDropTheirValueAndReloadForTheNextAccount() {
        // Four situations at the moment of the reset: loaded with a watcher, still loading with a
        // reader, loaded without a watcher, and never started.
        ScriptedLoader watchedScript, loadingScript, idleScript, neverScript;
        AsyncState<int> watched(watchedScript.loader()), loading(loadingScript.loader()), idle(idleScript.loader()),
            never(neverScript.loader());
        QObject view;
        watched.watch(
            &view, [] {}, false);
        watched.ensureLoaded();
        watchedScript.runs[0]->resolve(1);
        idle.ensureLoaded();
        idleScript.runs[0]->resolve(2);
        std::optional<QString> readerFailed;
        auto reader = [&]() -> QCoro::Task<void> {
            try {
                (void)co_await loading.future();
            } catch (const std::exception &e) {
                readerFailed = QString::fromUtf8(e.what());
            }
        };
        reader();

        AsyncStateBase::forgetAllLoaded();
        for (AsyncState<int> *s : {&watched, &loading, &idle}) {
            QVERIFY(!s->hasValue());
            QVERIFY(!s->isLoading());
        }
        // Already set, without an event loop in between: the reset itself ends the waiting reader
        // with an exception.
        QVERIFY(readerFailed);
        loadingScript.runs[0]->resolve(3); // the previous account's answer
        QVERIFY(!loading.hasValue());
        watched.invalidate();
        idle.invalidate();
        // Still one load each: after the reset, invalidate() starts nothing until the states are
        // released again.
        QCOMPARE(watchedScript.runs.size() + idleScript.runs.size(), size_t(2));

        AsyncStateBase::reloadForgottenWatched();
        // Only the state with a watcher loads again by itself; the idle one stays at one load
        // until ensureLoaded() below.
        QCOMPARE(watchedScript.runs.size(), size_t(2));
        QCOMPARE(idleScript.runs.size(), size_t(1));
        QVERIFY(!never.wasStarted());
        idle.ensureLoaded();
        QCOMPARE(idleScript.runs.size(), size_t(2));
        idleScript.runs[1]->resolve(20);
        QCOMPARE(idle.state().value(), 20);
        idle.ensureLoaded(); // loaded again: a watch starts nothing more
        QCOMPARE(idleScript.runs.size(), size_t(2));
    }

    void stateDestroyedWhileLoading() {
        ScriptedLoader script;
        auto state = std::make_unique<AsyncState<int>>(script.loader());
        state->ensureLoaded();
        // The state goes while its load is suspended. The Deferred belongs to the script, so the
        // load can still be answered afterwards.
        state.reset();
        script.runs[0]->resolve(1); // must not touch the dead state
    }

    void familyCreatesOnDemandAndInvalidates() {
        int built = 0;
        std::map<QString, int> loads;
        StateFamily<QString, AsyncState<int>> family([&](const QString &branch) {
            ++built;
            // Copies `branch`, because the loader runs again long after this factory call, whose
            // parameter is only a reference. The value loaded is the number of loads so far for
            // that branch.
            return std::make_unique<AsyncState<int>>(
                [&loads, branch]() -> QCoro::Task<int> { co_return ++loads[branch]; });
        });
        family.get("b1").ensureLoaded();
        family.get("b1");
        family.get("b2"); // created, never watched
        // Three calls to get() but two members: the second "b1" returns the existing one.
        QCOMPARE(built, 2);
        family.invalidate("b1");
        // The first watch loaded 1 and the invalidation loaded 2; invalidateAll() then makes it 3.
        QCOMPARE(family.get("b1").state().value(), 2);
        family.invalidateAll();
        QCOMPARE(loads["b1"], 3);
        // Uses count(), since loads["b2"] would insert the key it is looking for.
        QCOMPARE(loads.count("b2"), size_t(0)); // unwatched members stay unloaded
        family.invalidate("missing");           // no member: nothing
        QVERIFY(!family.contains("missing"));
    }

    void derivedStateFollowsSources() {
        ValueState<int> a(1);
        ValueState<int> b(2);
        // The sources are declared first and so outlive the state that follows them.
        DerivedState<bool> greater([&] { return a.value() > b.value(); }, {&a, &b});
        QSignalSpy spy(&greater, &StateBase::changed);
        QVERIFY(!greater.value());
        a.set(5);
        QVERIFY(greater.value());
        a.set(6); // still true: no change signal
        // 1 > 2 is false, 5 > 2 turns it true and sends the one signal, and 6 > 2 changes nothing.
        QCOMPARE(spy.count(), 1);
    }
};

// Built during static initialisation, so it is in place before main() starts the tests.
static qiro::app::test::RegisterStateTest<StatePatternsTest> registerStatePatterns;
#include "state_patterns_test.moc"
