// Idle cost of the real agent program: started minimised (offscreen, so no
// tray) in a home of its own, with nothing to do, unpaired or paired to the
// fake cloud (its realtime link up). After QIRO_BENCH_IDLE_SETTLE_SECONDS
// (15 unless set) it is watched for QIRO_BENCH_IDLE_SECONDS (60 unless set):
// wake-ups are the context switches of all its threads over that time,
// resident memory is sampled every second. The figures are printed with
// whether they meet the idle targets (at most 2 wake-ups a second, 40 MB).
#include "../../agent/tests/e2e/agent_process.h"

#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <map>

using namespace qiro::agent;
using namespace qiro::agent::e2e;

namespace {

constexpr double kMaxWakeupsPerSecond = 2.0;
constexpr double kMaxRssMb = 40.0;

qint64 statusField(const QString &path, const QByteArray &name) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(name + ':')) return line.mid(name.size() + 1).trimmed().split(' ').front().toLongLong();
    return 0;
}

// Voluntary and involuntary switches of each living thread, by thread id.
std::map<QString, qint64> threadSwitches(qint64 pid) {
    std::map<QString, qint64> out;
    QDirIterator it(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        const QString status = dir + QStringLiteral("/status");
        out[QFileInfo(dir).fileName()] =
            statusField(status, "voluntary_ctxt_switches") + statusField(status, "nonvoluntary_ctxt_switches");
    }
    return out;
}

// The switches of all threads since the first look: a thread that started
// since counts from zero, one that ended keeps what it had at its last look
// (sampled every second, so an ending thread's last second may be missed).
class SwitchCount {
public:
    explicit SwitchCount(qint64 pid) : m_pid(pid), m_first(threadSwitches(pid)) {}
    void look() {
        for (const auto &[tid, count] : threadSwitches(m_pid))
            m_last[tid] = count;
    }
    qint64 total() const {
        qint64 sum = 0;
        for (const auto &[tid, count] : m_last) {
            const auto first = m_first.find(tid);
            sum += count - (first == m_first.end() ? 0 : first->second);
        }
        return sum;
    }

private:
    qint64 m_pid;
    std::map<QString, qint64> m_first;
    std::map<QString, qint64> m_last;
};

double rssMb(qint64 pid) { return statusField(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS") / 1024.0; }

int secondsFrom(const char *name, int fallback) {
    const int s = qEnvironmentVariableIntValue(name);
    return s > 0 ? s : fallback;
}

void runIdle(benchmark::State &state, bool paired) {
    std::unique_ptr<qiro::testkit::FakeCloud> cloud;
    AgentProcess agent;
    if (paired) {
        cloud = std::make_unique<qiro::testkit::FakeCloud>();
        agent.pair(*cloud);
        cloud->serveBroadcastingAuth();
        cloud->answerJson(QStringLiteral("GET"), QStringLiteral("/v1/print-agent/jobs"), 200, "{\"jobs\":[]}");
        cloud->answerJson(QStringLiteral("POST"), QStringLiteral("/v1/print-agent/heartbeat"), 200, "{}");
    }
    if (!agent.start()) {
        state.SkipWithError("agent did not start");
        return;
    }
    const qint64 pid = agent.process.processId();
    const int settle = secondsFrom("QIRO_BENCH_IDLE_SETTLE_SECONDS", 15);
    const int watch = secondsFrom("QIRO_BENCH_IDLE_SECONDS", 60);
    for (auto _ : state) {
        QTest::qWait(settle * 1000);
        SwitchCount switches(pid);
        QElapsedTimer t;
        t.start();
        double rssMax = 0;
        double rssSum = 0;
        int samples = 0;
        for (int s = 0; s < watch; ++s) {
            QTest::qWait(1000);
            switches.look();
            const double rss = rssMb(pid);
            rssMax = std::max(rssMax, rss);
            rssSum += rss;
            ++samples;
        }
        const double wakeups = double(switches.total()) / (t.elapsed() / 1000.0);
        const double rssEnd = rssMb(pid);
        state.counters["wakeups_per_s"] = wakeups;
        state.counters["rss_mb"] = rssEnd;
        state.counters["rss_max_mb"] = rssMax;
        state.counters["threads"] = statusField(QStringLiteral("/proc/%1/status").arg(pid), "Threads");
        std::printf("%s idle over %d s: %.2f wake-ups/s (%s %.0f/s), RSS %.1f MB, mean %.1f, max %.1f (%s %.0f MB)\n",
                    paired ? "paired" : "unpaired", watch, wakeups, wakeups <= kMaxWakeupsPerSecond ? "meets" : "above",
                    kMaxWakeupsPerSecond, rssEnd, samples ? rssSum / samples : 0.0, rssMax,
                    rssMax <= kMaxRssMb ? "meets" : "above", kMaxRssMb);
        std::fflush(stdout);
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
