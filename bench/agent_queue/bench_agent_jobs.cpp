// Print queue figures: time from a stored RECEIVED job to the last byte at
// the printer, and throughput of 300 jobs over three printers, one of them
// dead (a host that never answers the connection).

#include "queue_bench_fixture.h"
#include "testkit/printer/printer_simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace qiro::agent;
using qiro::common::json::Json;
using qiro::testkit::PrinterSimulator;

namespace {

using qiro::agent::bench::waitUntil;

// The shared fixture leaves starting the scheduler to its user; here it runs from construction on,
// so a job can be taken as soon as it is stored.
struct Queue : qiro::agent::bench::QueueBenchFixture {
    Queue() { start(); }
    // Hides the fixture's two-argument job, hence the qualified call. Passing true wakes the
    // scheduler after every store, which the fixture does not do by default.
    QUuid job(const QUuid &printer) { return QueueBenchFixture::job(printer, true); }
};

void BM_ReceivedToLastByte(benchmark::State &state) {
    PrinterSimulator sim;
    Queue q;
    const QUuid printer = q.printer(sim.port());
    int cuts = 0;
    for (auto _ : state) {
        q.job(printer);
        ++cuts;
        // Tickets are counted from the simulator's start, so the expected number grows by one each
        // pass. A miss leaves the loop but still reports the bytes below.
        if (!sim.waitForCut(cuts, 10000)) {
            state.SkipWithError("ticket did not arrive");
            break;
        }
    }
    state.counters["bytes_per_ticket"] = double(sim.totalBytes()) / std::max(1, cuts);
}
BENCHMARK(BM_ReceivedToLastByte)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

void BM_Throughput300JobsOneDeadPrinter(benchmark::State &state) {
    for (auto _ : state) {
        PrinterSimulator a, b, dead;
        dead.setMode(PrinterSimulator::Mode::Blackhole);
        // Its destructor waits for the scheduler to end, up to 10 s, while the three simulators
        // are still there.
        Queue q;
        const QUuid pa = q.printer(a.port()), pb = q.printer(b.port()), pd = q.printer(dead.port());
        std::vector<QUuid> live;
        for (int i = 0; i < 100; ++i) {
            q.job(pd);
            live.push_back(q.job(pa));
            live.push_back(q.job(pb));
        }
        QElapsedTimer t;
        t.start();
        // The shared wait sleeps between events and wakes at least about every 20 ms, so the
        // finish may be seen that much late, which is little against a drain of 200 tickets.
        const bool ok = waitUntil([&] { return a.cutCount() + b.cutCount() >= 200; }, 600000);
        const double secs = t.elapsed() / 1000.0;
        // Set on a timeout too, before the run is marked as failed, since manual timing has no
        // other source for the figure.
        state.SetIterationTime(secs);
        if (!ok) state.SkipWithError("live printers did not finish");
        const auto counts = jobQueueCounts(q.pool);
        state.counters["live_jobs_per_s"] = 200.0 / secs;
        state.counters["completed"] = double(counts.completed_today);
    }
}
// A single pass, as each one builds a fresh database and queues all 300 jobs again.
BENCHMARK(BM_Throughput300JobsOneDeadPrinter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QT_LOGGING_RULES", "qiro_print_agent_lib.*.info=false;qiro_print_agent_lib.*.warning=false");
    // Created before any benchmark runs, because the waits and the scheduler depend on Qt's event
    // handling.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
