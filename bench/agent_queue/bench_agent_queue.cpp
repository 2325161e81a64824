// Queue throughput: N jobs queued at once over three live printers and one
// dead one (a host that never answers), at 300 and at 5,000 jobs. Counts the
// live jobs printed per second and the event thread's CPU per printed job.

#include "common/async/cancellation_token.h"
#include "common/async/spawn.h"
#include "db/database.h"
#include "db/intake.h"
#include "db/jobs.h"
#include "db/printer_configs.h"
#include "jobs/queue_orchestrator.h"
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

bool waitUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    QTimer tick; // bounds each wait below
    tick.start(20);
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        // Sleeps until something happens (a ticket cut is posted here), so
        // the event thread's CPU is the queue's, not this loop's.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct Queue {
    QTemporaryDir dir;
    DbPool pool;
    qiro::common::CancellationToken shutdown;
    std::shared_ptr<QueueOrchestrator> orchestrator;
    bool running = false;
    int serial = 0;

    Queue() {
        pool = initDatabase(dir.filePath(QStringLiteral("agent.db"))).pool;
        auto registry = PrinterBackendRegistry::create(pool);
        orchestrator = QueueOrchestrator::create(pool, pool, pool, registry, QStringLiteral("bench"), {}, shutdown,
                                                 dir.filePath(QStringLiteral("art")));
    }
    ~Queue() {
        shutdown.cancel();
        waitUntil([this] { return !running; }, 10000);
        waitUntil([] { return false; }, 100);
    }
    void start() {
        auto o = orchestrator;
        running = true;
        bool *flag = &running;
        qiro::common::spawn(
            [o, flag]() -> QCoro::Task<void> {
                co_await o->run();
                *flag = false;
            },
            QStringLiteral("scheduler"));
    }
    QUuid printer(quint16 port) {
        PrinterConfig c;
        c.id = QUuid::createUuid();
        c.name = QStringLiteral("P%1").arg(port);
        c.endpoint = PrinterEndpoint::escPosTcp(QStringLiteral("127.0.0.1"), port, {});
        c.paper = PaperProfile::thermal80mm();
        c.created_at = c.updated_at = QDateTime::currentDateTimeUtc();
        savePrinterConfig(pool, c);
        return c.id;
    }
    void job(const QUuid &printer) {
        ServerPrintJob j;
        j.id = QStringLiteral("bench-%1").arg(++serial);
        j.location_id = QStringLiteral("loc");
        j.kind = QStringLiteral("kitchen_ticket");
        j.target_printer_id = printer.toString(QUuid::WithoutBraces);
        j.created_at = QDateTime::currentDateTimeUtc();
        j.payload = Json{{"order_id", serial},
                         {"status", "approved"},
                         {"items", Json::array({Json{{"name", "چلوکباب"}, {"quantity", 2}, {"total_price", 480000}}})}};
        ingestPrintJob(pool, j);
    }
};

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
    }
}
BENCHMARK(BM_QueueThroughput)->Arg(300)->Arg(5000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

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
