// The servicing stop: intake closed, outbox flushed within its limit, token
// cancelled; and the safe point before an update.
#include "cloud_link_fixture.h"

#include "app_state/app_state.h"
#include "windows_servicing/servicing_shutdown.h"

#include <QElapsedTimer>
#include <QTest>

using namespace qiro::agent;
using namespace qiro::agent::test;
using qiro::common::waitFor;

namespace {

// Puts together the parts of the agent state that the stop and the update use, on the fixture's
// pool, auth and client. The registry has to exist before the orchestrator that is built on it.
// Orchestrator and outbox get the state's own shutdown token, so the cancel that the tests look
// for on the state is the one these parts see.
std::shared_ptr<AppState> appState(CloudLinkFixture &f) {
    auto state = std::make_shared<AppState>();
    state->pool = f.pool;
    state->auth = f.auth;
    state->client = f.client;
    state->registry = PrinterBackendRegistry::create(f.pool);
    state->orchestrator = QueueOrchestrator::create(
        f.pool, f.pool, f.pool, state->registry, QStringLiteral("dev-1"),
        [] { return std::optional<QString>(QStringLiteral("dev-1")); }, state->shutdownToken,
        f.path(QStringLiteral("pdf")));
    state->outbox = OutboxUploader::create(f.pool, f.client, state->shutdownToken);
    // Shorter than the 3500 ms delay in flushIsBoundedByItsLimit, which relies on the limit
    // running out first.
    state->settings.servicingFlushTimeout = std::chrono::milliseconds(2000);
    return state;
}

// Takes at most ten events: the seconds are written as 0 followed by the index, so index 10 would
// give the malformed 010. job-0 is the oldest and goes out first.
void addEvents(CloudLinkFixture &f, int count) {
    for (int i = 0; i < count; ++i)
        f.addRawOutboxRow(QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("job-%1").arg(i),
                          f.eventBody(QStringLiteral("dev-1")), QStringLiteral("2024-01-01T00:00:0%1+00:00").arg(i));
}

} // namespace

class ServicingTest : public QObject {
    Q_OBJECT
private slots:
    void stopClosesIntakeFlushesAndCancels() {
        CloudLinkFixture f;
        auto state = appState(f);
        addEvents(f, 3);
        waitFor(run_servicing_shutdown(state));
        QVERIFY(state->orchestrator->servicing_in_progress());
        QVERIFY(state->orchestrator->claims_halted());
        QVERIFY(state->shutdownToken.isCancelled());
        QCOMPARE(f.cloud.requestsTo(QStringLiteral("/v1/print-agent/jobs/{id}/events")).size(), 3);
        // A row leaves the outbox only once it is delivered, so an empty outbox shows that the
        // posts were also confirmed.
        QVERIFY(f.outboxJobIds().isEmpty());
    }

    // A cloud that does not answer holds the stop no longer than the limit.
    void flushIsBoundedByItsLimit() {
        CloudLinkFixture f;
        auto state = appState(f);
        addEvents(f, 2);
        // The oldest event gets its answer after 3500 ms, past the 2000 ms flush limit, so the
        // pass is still waiting on it when the stop moves on.
        f.cloud.delayNext(QStringLiteral("/v1/print-agent/jobs/job-0/events"), std::chrono::milliseconds(3500));
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        // The 15 seconds bound the test's own wait; the flush is held to the limit in the
        // settings.
        waitFor(run_servicing_shutdown(state), std::chrono::milliseconds(15000));
        qInfo("servicing stop took %lld ms", timer.elapsed());
        QVERIFY(state->shutdownToken.isCancelled());
        QVERIFY(log.contains(QStringLiteral("outbox flush cut short by its time limit")));
        QCOMPARE(f.outboxJobIds().size(), 2); // nothing was confirmed yet
        // The cut-short pass goes on in the background; let it end before
        // the fixture goes.
        QTRY_COMPARE_WITH_TIMEOUT(f.outboxJobIds().size(), 0, 15000);
    }

    void updateSafePointHaltsAndFlushesFirst() {
        CloudLinkFixture f;
        auto state = appState(f);
        addEvents(f, 2);
        bool installed = false;
        // Starts at -1 so that an install that never ran cannot be mistaken for one that ran
        // before any delivery.
        int deliveredBeforeInstall = -1;
        // Counts the requests from inside the install step, so a count of 2 proves that the flush
        // came first. It captures locals by reference, which works because waitFor keeps this
        // function alive until the step is done.
        auto install = [&]() -> QCoro::Task<void> {
            installed = true;
            deliveredBeforeInstall = f.cloud.requestsTo(QStringLiteral("/v1/print-agent/jobs/{id}/events")).size();
            co_return;
        };
        waitFor(install_update_safely(state, install));
        QVERIFY(installed);
        QCOMPARE(deliveredBeforeInstall, 2);
        QVERIFY(state->orchestrator->claims_halted());
        // Unlike the servicing stop, the update path halts claims and flushes but leaves the token
        // alone, so whatever listens to it keeps running.
        QVERIFY(!state->shutdownToken.isCancelled());
    }
};

QTEST_MAIN(ServicingTest)
#include "test_servicing.moc"
