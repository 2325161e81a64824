// Idle cost of the real agent program: it runs with nothing to do, unpaired
// or paired to the fake cloud, for QIRO_BENCH_IDLE_SECONDS (60 unless set).
// Wake-ups are the context switches of all its threads over the second half
// of that time; resident memory is read at the end.
#include "../../agent/tests/e2e/agent_process.h"

#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>

using namespace qiro::agent;
using namespace qiro::agent::e2e;

namespace {

qint64 statusField(const QString &path, const QByteArray &name) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(name + ':')) return line.mid(name.size() + 1).trimmed().split(' ').front().toLongLong();
    return 0;
}

// Voluntary and involuntary switches of every thread, living or not.
qint64 contextSwitches(qint64 pid) {
    qint64 total = 0;
    QDirIterator it(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString status = it.next() + QStringLiteral("/status");
        total += statusField(status, "voluntary_ctxt_switches") + statusField(status, "nonvoluntary_ctxt_switches");
    }
    return total;
}

int idleSeconds() {
    const int s = qEnvironmentVariableIntValue("QIRO_BENCH_IDLE_SECONDS");
    return s > 0 ? s : 60;
}

void runIdle(benchmark::State &state, bool paired) {
    std::unique_ptr<qiro::testkit::FakeCloud> cloud;
    AgentProcess agent;
    if (paired) {
        cloud = std::make_unique<qiro::testkit::FakeCloud>();
        agent.pair(*cloud);
        cloud->answerJson(QStringLiteral("GET"), QStringLiteral("/v1/print-agent/jobs"), 200, "{\"jobs\":[]}");
        cloud->answerJson(QStringLiteral("POST"), QStringLiteral("/v1/print-agent/heartbeat"), 200, "{}");
    }
    if (!agent.start()) {
        state.SkipWithError("agent did not start");
        return;
    }
    const qint64 pid = agent.process.processId();
    const int total = idleSeconds();
    for (auto _ : state) {
        QTest::qWait(total * 1000 / 2);
        const qint64 before = contextSwitches(pid);
        QElapsedTimer t;
        t.start();
        QTest::qWait(total * 1000 - total * 1000 / 2);
        const qint64 after = contextSwitches(pid);
        state.counters["wakeups_per_s"] = double(after - before) / (t.elapsed() / 1000.0);
        state.counters["rss_mb"] = statusField(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS") / 1024.0;
        state.counters["threads"] = statusField(QStringLiteral("/proc/%1/status").arg(pid), "Threads");
    }
    agent.terminate();
}

void BM_IdleUnpaired(benchmark::State &state) { runIdle(state, false); }
void BM_IdlePaired(benchmark::State &state) { runIdle(state, true); }
BENCHMARK(BM_IdleUnpaired)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_IdlePaired)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
