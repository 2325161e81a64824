// Queue throughput: N jobs queued at once over three live printers and one
// dead one (a host that never answers), at 300, 5,000 and 20,000 jobs.
// Counts the live jobs printed per second, the scheduler's pick cost per job
// (reading the due set and claiming from it) and the event thread's CPU per
// printed job.

#include "queue_bench_fixture.h"
#include "testkit/printer/printer_simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <array>
#include <ctime>
#include <memory>

using namespace qiro::agent;
using qiro::common::json::Json;
using qiro::testkit::PrinterSimulator;

namespace {

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

using Queue = qiro::agent::bench::QueueBenchFixture;
using qiro::agent::bench::waitUntil;

// state.range(0) jobs, one in four for the dead printer.
void BM_QueueThroughput(benchmark::State &state) {
    const int queued = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::array<PrinterSimulator, 3> live;
        PrinterSimulator dead;
        dead.setMode(PrinterSimulator::Mode::Blackhole);
        Queue q;
        std::array<QUuid, 4> printers = {q.printer(live[0].port()), q.printer(live[1].port()),
                                         q.printer(live[2].port()), q.printer(dead.port())};
        for (int i = 0; i < queued; ++i)
            q.job(printers[i % 4]);
        const int liveJobs = queued - queued / 4;
        const auto printed = [&] { return live[0].cutCount() + live[1].cutCount() + live[2].cutCount(); };
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuMs();
        q.start();
        q.orchestrator->wake();
        const bool ok = waitUntil([&] { return printed() >= liveJobs; }, 900000);
        const double secs = t.nsecsElapsed() / 1e9;
        const double cpu = threadCpuMs() - cpu0;
        state.SetIterationTime(secs);
        if (!ok) state.SkipWithError("live printers did not finish");
        state.counters["queued"] = queued;
        state.counters["live_jobs_per_s"] = printed() / secs;
        state.counters["sweeps"] = double(q.orchestrator->sweep_count());
        state.counters["event_cpu_ms_per_job"] = cpu / std::max(1, printed());
        const double picked = double(std::max<quint64>(1, q.orchestrator->picked_count()));
        state.counters["pick_us_per_job"] = q.orchestrator->pick_nanoseconds() / 1e3 / picked;
        state.counters["picks_per_s"] = 1e9 / std::max(1.0, q.orchestrator->pick_nanoseconds() / picked);
    }
}
BENCHMARK(BM_QueueThroughput)
    ->Arg(300)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QT_LOGGING_RULES", "qiro_print_agent_lib.*.info=false;qiro_print_agent_lib.*.warning=false");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
