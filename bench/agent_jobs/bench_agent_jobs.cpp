// Print queue figures: time from a stored RECEIVED job to the last byte at
// the printer, and throughput of 300 jobs over three printers, one of them
// dead (a host that never answers the connection).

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

#include <benchmark/benchmark.h>

using namespace qiro::agent;
using qiro::common::json::Json;
using qiro::testkit::PrinterSimulator;

namespace {

// Handles this thread's events between checks, so work that lives on its event loop goes on during
// the wait. The condition is checked before the clock, so one that already holds returns true
// whatever the timeout.
bool waitUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        // This does not sleep: with no event pending it returns at once and the condition is
        // checked again. The 5 ms only limits how long a run of events can put off the next check.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Members are destroyed in reverse order, so the temporary directory, declared first, outlasts the
// pool whose database file lies in it.
struct Queue {
    QTemporaryDir dir;
    DbPool pool;
    qiro::common::CancellationToken shutdown;
    std::shared_ptr<QueueOrchestrator> orchestrator;
    int serial = 0;

    Queue() {
        pool = initDatabase(dir.filePath(QStringLiteral("agent.db"))).pool;
        auto registry = PrinterBackendRegistry::create(pool);
        orchestrator = QueueOrchestrator::create(pool, pool, pool, registry, QStringLiteral("bench"), {}, shutdown,
                                                 dir.filePath(QStringLiteral("art")));
        // The task captures its own shared pointer rather than this, so it shares ownership of the
        // orchestrator and does not reach through the Queue.
        auto o = orchestrator;
        qiro::common::spawn([o]() -> QCoro::Task<void> { co_await o->run(); }, QStringLiteral("scheduler"));
    }
    ~Queue() {
        shutdown.cancel();
        // The condition is never true, so this simply handles events for about 50 ms, giving the
        // scheduler a chance to notice the cancellation before the members go.
        waitUntil([] { return false; }, 50);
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
    // The job is stored before the wake, so a scheduler that looks straight away can find it. The
    // serial runs across all printers of this queue, which keeps the bench ids distinct; the id
    // returned is the stored job's, not the bench text.
    QUuid job(const QUuid &printer) {
        ServerPrintJob j;
        j.id = QStringLiteral("bench-%1").arg(++serial);
        j.location_id = QStringLiteral("loc");
        j.kind = QStringLiteral("kitchen_ticket");
        j.target_printer_id = printer.toString(QUuid::WithoutBraces);
        j.created_at = QDateTime::currentDateTimeUtc();
        j.payload = Json{{"order_id", serial},
                         {"status", "approved"},
                         {"items", Json::array({Json{{"name", "چلوکباب"}, {"quantity", 2}, {"total_price", 480000}}})}};
        const QUuid id = ingestPrintJob(pool, j).job.id;
        orchestrator->wake();
        return id;
    }
};

// One queue and one printer serve all passes, and each pass waits for its ticket before the next
// job is stored, so jobs never pile up. The time includes storing the job.
void BM_ReceivedToLastByte(benchmark::State &state) {
    PrinterSimulator sim;
    Queue q;
    const QUuid printer = q.printer(sim.port());
    int cuts = 0;
    for (auto _ : state) {
        q.job(printer);
        ++cuts;
        // The count is cumulative: pass 3 waits until the simulator has cut 3 tickets in all.
        if (!sim.waitForCut(cuts, 10000)) {
            state.SkipWithError("ticket did not arrive");
            break;
        }
    }
    // The max keeps the division defined if no pass ran.
    state.counters["bytes_per_ticket"] = double(sim.totalBytes()) / std::max(1, cuts);
}
BENCHMARK(BM_ReceivedToLastByte)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

void BM_Throughput300JobsOneDeadPrinter(benchmark::State &state) {
    for (auto _ : state) {
        PrinterSimulator a, b, dead;
        dead.setMode(PrinterSimulator::Mode::Blackhole);
        // Declared after the simulators, so the queue is torn down while its printers still exist.
        Queue q;
        const QUuid pa = q.printer(a.port()), pb = q.printer(b.port()), pd = q.printer(dead.port());
        std::vector<QUuid> live;
        // The dead printer's job goes in first in each round, so a queue that served strictly in
        // order and waited on it would hold up both live printers.
        for (int i = 0; i < 100; ++i) {
            q.job(pd);
            live.push_back(q.job(pa));
            live.push_back(q.job(pb));
        }
        QElapsedTimer t;
        t.start();
        // Only the 2 x 100 live jobs are waited for; the dead printer's 100 cannot finish. The
        // limit is ten minutes.
        const bool ok = waitUntil([&] { return a.cutCount() + b.cutCount() >= 200; }, 600000);
        const double secs = t.elapsed() / 1000.0;
        // With manual time this is the figure reported, so creating the queue, storing the jobs
        // and tearing down are left out. If the 200 tickets took 40 s, the rate below would be 5
        // jobs a second.
        state.SetIterationTime(secs);
        if (!ok) state.SkipWithError("live printers did not finish");
        const auto counts = jobQueueCounts(q.pool);
        state.counters["live_jobs_per_s"] = 200.0 / secs;
        state.counters["completed"] = double(counts.completed_today);
    }
}
BENCHMARK(BM_Throughput300JobsOneDeadPrinter)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    // Must come before the application object, which picks its platform plugin when constructed. A
    // value the caller has set is kept; otherwise no display is needed.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QT_LOGGING_RULES", "qiro_print_agent_lib.*.info=false;qiro_print_agent_lib.*.warning=false");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
