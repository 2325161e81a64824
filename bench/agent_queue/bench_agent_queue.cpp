// Queue throughput: N jobs queued at once over three live printers and one
// dead one (a host that never answers), at 300, 5,000 and 20,000 jobs.
// Counts the live jobs printed per second (from the start, and from the
// first ticket on), the scheduler's pick cost per job (reading the due set
// and claiming from it), the event thread's CPU per printed job, the most
// jobs a printer had in a task at once, the process's peak memory, the bytes
// written to storage per printed job, and how many waits each of the dead
// printer's jobs stored (one per failed probe of it: the longer a drain, the
// more rounds). The printers run in a child process: they keep every ticket
// they print, which is not the agent's memory. QUEUE_TIMELINE=1 prints the
// rate second by second.

#include "db/stored_time.h"
#include "printers/blocking_io.h"
#include "queue_bench_fixture.h"
#include "testkit/printer/printer_simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/prctl.h>
#include <sys/resource.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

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

constexpr const char *kPrinterHostFlag = "--printer-host";

// The child: three printers and a dead one; writes their ports, then a
// "c" for every ticket cut, until the parent ends it.
int runPrinterHost() {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::array<PrinterSimulator, 3> live;
    PrinterSimulator dead;
    dead.setMode(PrinterSimulator::Mode::Blackhole);
    for (PrinterSimulator &p : live)
        QObject::connect(&p, &PrinterSimulator::ticketCut, [] {
            std::fputc('c', stdout);
            std::fflush(stdout);
        });
    std::printf("%u %u %u %u\n", live[0].port(), live[1].port(), live[2].port(), dead.port());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// The parent's side of the printer host.
class PrinterHost {
public:
    PrinterHost() {
        m_process.setProgram(QCoreApplication::applicationFilePath());
        m_process.setArguments({QString::fromLatin1(kPrinterHostFlag)});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        m_process.waitForStarted();
        QByteArray line;
        while (!line.endsWith('\n') && m_process.waitForReadyRead(10000))
            line += m_process.readLine();
        for (const QByteArray &port : line.trimmed().split(' '))
            m_ports.push_back(static_cast<quint16>(port.toUInt()));
    }
    ~PrinterHost() {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool ready() const { return m_ports.size() == 4; }
    quint16 port(int i) const { return m_ports.at(i); }
    int cuts() {
        m_cuts += static_cast<int>(m_process.readAllStandardOutput().count('c'));
        return m_cuts;
    }

private:
    QProcess m_process;
    std::vector<quint16> m_ports;
    int m_cuts = 0;
};

// Bytes this process has had written to storage (the log, its syncs and
// the checkpoints' writes into the file).
double writtenKb() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("write_bytes:")) return line.mid(12).trimmed().toDouble() / 1024.0;
    return 0;
}

// The process's peak resident memory since the last reset: the runs of the
// sizes are shuffled, so each run starts its own count.
void resetPeakRss() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

double peakRssMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

struct Drain {
    double secs = 0;
    // The first tickets seen and when: the drain from then on leaves out
    // the start (the scheduler's first look, each printer's first probe).
    int firstCuts = 0;
    double firstCutSecs = 0;
    double cpuMs = 0;
    double writtenKb = 0;
    int printed = 0;
    bool ok = false;
    quint64 sweeps = 0;
    quint64 picked = 0;
    quint64 pickNanos = 0;
    quint64 pickCpuNanos = 0;
    int peakPrinterTasks = 0;
    // The dead printer's jobs: how many stored a wait, and the time from
    // the first to the last of their first waits (one round of the queue).
    int deadWaiting = 0;
    int deadWaits = 0;
    double deadRoundSecs = 0;
};

// With QUEUE_TIMELINE set: the tickets cut each second and the log's size,
// to stderr, to see where in a drain the rate falls.
class Timeline {
public:
    Timeline(int queued, QString logPath)
        : m_on(qEnvironmentVariableIsSet("QUEUE_TIMELINE")), m_logPath(std::move(logPath)) {
        if (m_on) std::fprintf(stderr, "drain of %d\n", queued);
        m_since.start();
    }
    void note(const QElapsedTimer &drain, int cuts) {
        if (!m_on || m_since.elapsed() < 1000) return;
        std::fprintf(stderr, "t=%.1f s cut=%d per_s=%.0f log_kb=%lld\n", drain.elapsed() / 1e3, cuts,
                     (cuts - m_cuts) * 1000.0 / m_since.elapsed(), QFileInfo(m_logPath).size() / 1024);
        m_cuts = cuts;
        m_since.restart();
    }

private:
    bool m_on;
    QString m_logPath;
    QElapsedTimer m_since;
    int m_cuts = 0;
};

// The first wait each of the printer's jobs stored, and how many waits
// they stored in all (a round per failed probe of the printer).
void deadRound(const DbPool &pool, const QUuid &printer, Drain &out) {
    auto lease = pool.reader();
    auto st = lease->prepare("SELECT MIN(e.created_at) FROM job_events e JOIN print_jobs j ON j.id = e.job_id "
                             "WHERE j.target_printer_id = ? AND e.state = 'RETRY_WAIT' GROUP BY e.job_id");
    st.bindAll(printer.toString(QUuid::WithoutBraces));
    std::optional<QDateTime> first, last;
    while (st.step()) {
        const std::optional<QDateTime> at = parseStoredTime(st.qtextAt(0));
        if (!at) continue;
        ++out.deadWaiting;
        if (!first || *at < *first) first = at;
        if (!last || *at > *last) last = at;
    }
    if (first && last) out.deadRoundSecs = first->msecsTo(*last) / 1e3;
    auto all = lease->prepare("SELECT COUNT(*) FROM job_events e JOIN print_jobs j ON j.id = e.job_id "
                              "WHERE j.target_printer_id = ? AND e.state = 'RETRY_WAIT'");
    all.bindAll(printer.toString(QUuid::WithoutBraces));
    if (all.step()) out.deadWaits = static_cast<int>(all.int64At(0));
}

// `queued` jobs, one in four for the dead printer, drained until every live
// job is printed.
Drain drain(int queued) {
    Drain out;
    {
        PrinterHost host;
        if (!host.ready()) return out;
        Queue q;
        std::array<QUuid, 4> printers = {q.printer(host.port(0)), q.printer(host.port(1)), q.printer(host.port(2)),
                                         q.printer(host.port(3))};
        q.storeSettled([&] {
            for (int i = 0; i < queued; ++i)
                q.job(printers[i % 4]);
        });
        const int liveJobs = queued - queued / 4;
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuMs();
        const double written0 = writtenKb();
        q.start();
        q.orchestrator->wake();
        Timeline timeline(queued, q.dir.filePath(QStringLiteral("agent.db-wal")));
        out.ok = waitUntil(
            [&] {
                const int cuts = host.cuts();
                if (cuts > 0 && out.firstCuts == 0) {
                    out.firstCuts = cuts;
                    out.firstCutSecs = t.nsecsElapsed() / 1e9;
                }
                timeline.note(t, cuts);
                return cuts >= liveJobs;
            },
            900000);
        out.secs = t.nsecsElapsed() / 1e9;
        out.cpuMs = threadCpuMs() - cpu0;
        out.writtenKb = writtenKb() - written0;
        out.printed = host.cuts();
        out.sweeps = q.orchestrator->sweep_count();
        out.picked = q.orchestrator->picked_count();
        out.pickNanos = q.orchestrator->pick_nanoseconds();
        out.pickCpuNanos = q.orchestrator->pick_cpu_nanoseconds();
        deadRound(q.pool, printers[3], out);
        for (const QUuid &p : printers)
            out.peakPrinterTasks = std::max(out.peakPrinterTasks, q.orchestrator->printer_tasks_peak(p));
    }
    return out;
}

// state.range(0) jobs over three live printers and a dead one. A pick is one
// claim of a due job, the dead printer's jobs coming round again included.
void BM_QueueThroughput(benchmark::State &state) {
    const int queued = static_cast<int>(state.range(0));
    for (auto _ : state) {
        resetPeakRss();
        const Drain d = drain(queued);
        state.SetIterationTime(d.secs);
        if (!d.ok) state.SkipWithError("live printers did not finish");
        const double picked = double(std::max<quint64>(1, d.picked));
        state.counters["queued"] = queued;
        state.counters["live_jobs_per_s"] = d.printed / d.secs;
        state.counters["steady_jobs_per_s"] = (d.printed - d.firstCuts) / std::max(1e-9, d.secs - d.firstCutSecs);
        state.counters["sweeps"] = double(d.sweeps);
        state.counters["sweeps_per_1k_jobs"] = 1000.0 * double(d.sweeps) / queued;
        state.counters["picks_per_job"] = picked / queued;
        state.counters["event_cpu_ms_per_job"] = d.cpuMs / std::max(1, d.printed);
        state.counters["written_kb_per_job"] = d.writtenKb / std::max(1, d.printed);
        state.counters["pick_us_per_job"] = double(d.pickNanos) / 1e3 / picked;
        state.counters["pick_cpu_us_per_job"] = double(d.pickCpuNanos) / 1e3 / picked;
        state.counters["picks_per_s"] = 1e9 / std::max(1.0, double(d.pickNanos) / picked);
        state.counters["peak_printer_tasks"] = d.peakPrinterTasks;
        state.counters["peak_rss_mb"] = peakRssMb();
        state.counters["dead_jobs_waiting"] = d.deadWaiting;
        state.counters["dead_round_s"] = d.deadRoundSecs;
        state.counters["dead_waits_per_job"] = double(d.deadWaits) / std::max(1, d.deadWaiting);
    }
}
// The machine is shared: every size is repeated so the medians are set side
// by side (the long run too, now that its queue is written in seconds).
BENCHMARK(BM_QueueThroughput)->Arg(300)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_QueueThroughput)->Arg(5000)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_QueueThroughput)
    ->Arg(20000)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // The agent's categories are named "qiro_print_agent_lib::...": a line
    // per job on the terminal would be what the figures measure.
    qputenv("QT_LOGGING_RULES", "qiro_print_agent_lib*.debug=false;qiro_print_agent_lib*.info=false;"
                                "qiro_print_agent_lib*.warning=false");
    QGuiApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == kPrinterHostFlag) return runPrinterHost();
    // The sizes' runs are taken in a shuffled order, so each size's median
    // comes from the same stretch of a shared machine's load: run one size
    // after the other, and the sizes differed by what the others ran
    // meanwhile (150 to 450 jobs a second at one size within an hour). A
    // flag given on the command line still has the last word.
    std::vector<char *> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    // The first queue of the process also loads the fonts and opens the
    // printers' first connections; a short one first keeps that out of the
    // smallest size's figures.
    drain(40);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
