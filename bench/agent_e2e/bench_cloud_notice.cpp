// Notice-to-printed: the fake cloud announces a job over the realtime channel
// and the clock stops when the printer simulator cuts the ticket.
#include "../../agent/tests/e2e/agent_process.h"

#include "testkit/printer/printer_simulator.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

using namespace qiro::agent;
using namespace qiro::agent::e2e;

namespace {

// The three values go in with one arg call, so a percent sign inside an id is not taken for a
// placeholder; %1 fills both the job id and the order id. Nothing is escaped, so the id must hold
// no quote or backslash.
QByteArray jobList(const QString &id, const QUuid &printer) {
    return QStringLiteral("{\"jobs\":[{\"id\":\"%1\",\"schema_version\":1,\"location_id\":\"loc-e2e\","
                          "\"kind\":\"kitchen_ticket\",\"target_printer_id\":\"%2\",\"created_at\":\"%3\","
                          "\"payload\":{\"order_id\":\"%1\",\"status\":\"approved\",\"items\":[{\"name\":\"Tea\","
                          "\"quantity\":1,\"total_price\":1000}]}}]}")
        .arg(id, printer.toString(QUuid::WithoutBraces), QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
        .toUtf8();
}

void BM_CloudNoticeToPrinted(benchmark::State &state) {
    qiro::testkit::FakeCloud cloud;
    qiro::testkit::PrinterSimulator sim;
    AgentProcess agent;
    agent.pair(cloud);
    const QUuid printer = agent.addPrinter(sim.port());
    // Ten minutes for both polls is far beyond the 20 s a ticket is waited for, so the fetch being
    // timed follows from the notice and not from a poll that happens to fall due.
    agent.setting(QStringLiteral("QIRO_JOB_POLL_INTERVAL_MS"), QStringLiteral("600000"));
    agent.setting(QStringLiteral("QIRO_JOB_POLL_CONNECTED_INTERVAL_MS"), QStringLiteral("600000"));
    // The list is empty until the loop fills it, so there is no job to print while the agent
    // starts up.
    cloud.answerJson(QStringLiteral("GET"), QStringLiteral("/v1/print-agent/jobs"), 200, "{\"jobs\":[]}");
    cloud.answerJson(QStringLiteral("POST"), QStringLiteral("/v1/print-agent/jobs/{id}/events"), 202, "{}");
    cloud.answerJson(QStringLiteral("POST"), QStringLiteral("/v1/print-agent/heartbeat"), 200, "{}");
    const QString channel = QStringLiteral("private-print-agent.") + kDevice;
    // A notice sent before the agent has subscribed would have no listener, so the loop must not
    // begin earlier.
    if (!agent.start() || !cloud.waitForSubscription(channel, 20000)) {
        state.SkipWithError("agent did not connect");
        return;
    }
    QTest::qWait(500);
    int serial = 0;
    for (auto _ : state) {
        // The new list has to be in place before the notice goes out, since the notice carries
        // only an empty object and the job itself is fetched. The serial gives bench-1, then
        // bench-2, so each pass is a new job.
        cloud.answerJson(QStringLiteral("GET"), QStringLiteral("/v1/print-agent/jobs"), 200,
                         jobList(QStringLiteral("bench-%1").arg(++serial), printer));
        // Read before the notice: with 3 tickets so far the wait is for a 4th, whereas a count
        // taken afterwards could already include it.
        const int cuts = sim.tickets().size();
        cloud.trigger(channel, QStringLiteral("jobs_available"), "{}");
        if (!sim.waitForCut(cuts + 1, 20000)) {
            state.SkipWithError("ticket not printed");
            return;
        }
    }
    agent.terminate();
}
// Real time, because the agent works in a process of its own and its CPU time would not show in
// this one's.
BENCHMARK(BM_CloudNoticeToPrinted)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
