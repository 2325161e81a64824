// Intake latency at the agent's local API: 1, 10 and 50 clients post print
// jobs at the same time to a real agent process on 127.0.0.1; p50 and p99
// over all requests (about a thousand at each count).
#include "qiro_test_paths.h"
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

namespace {

const QByteArray kKey = "bench-lan-key-0001";

struct Agent {
    QTemporaryDir home;
    QProcess process;
    quint16 port = 0;

    bool start() {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("QIRO_AGENT_PRESENCE"), QStringLiteral("off"));
        env.insert(QStringLiteral("QIRO_LOCAL_SERVER_ADDRESS"), QStringLiteral("127.0.0.1"));
        env.insert(QStringLiteral("QIRO_LOCAL_SERVER_PORTS"), QStringLiteral("0"));
        env.insert(QStringLiteral("LOCAL_AGENT_KEY"), QString::fromLatin1(kKey));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        // QIRO_BENCH_AGENT names another build of the agent, to compare two in one sitting.
        const QString program = qEnvironmentVariableIsSet("QIRO_BENCH_AGENT")
                                    ? qEnvironmentVariable("QIRO_BENCH_AGENT")
                                    : QStringLiteral(QIRO_BIN_DIR "/qiro_print_agent");
        process.start(program, {QStringLiteral("--minimized")});
        if (!process.waitForStarted()) return false;
        static const QRegularExpression portLine(QStringLiteral("Local LAN HTTP server listening on port (\\d+)"));
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000) {
            process.waitForReadyRead(100);
            out += process.readAll();
            if (auto m = portLine.match(QString::fromUtf8(out)); m.hasMatch()) {
                port = static_cast<quint16>(m.captured(1).toUInt());
                return true;
            }
        }
        return false;
    }
    ~Agent() {
        if (process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
            process.waitForFinished(10000);
        }
    }
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * (values.size() - 1));
    return values[index];
}

void BM_LanIntake(benchmark::State &state) {
    const int clientCount = static_cast<int>(state.range(0));
    Agent agent;
    if (!agent.start()) {
        state.SkipWithError("agent did not start");
        return;
    }
    std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
    for (int i = 0; i < clientCount; ++i)
        clients.push_back(std::make_unique<QNetworkAccessManager>());
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/v1/jobs").arg(agent.port));
    std::vector<double> latencies;
    int serial = 0;
    int failures = 0;
    for (auto _ : state) {
        int pending = clientCount;
        for (int i = 0; i < clientCount; ++i) {
            QNetworkRequest request(url);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            request.setRawHeader("X-Printer-Agent-Key", kKey);
            const QByteArray body =
                QStringLiteral("{\"kind\":\"kitchen_ticket\",\"attempt_id\":\"bench-%1\","
                               "\"payload\":{\"order_id\":%1,\"status\":\"approved\",\"items\":[]}}")
                    .arg(++serial)
                    .toUtf8();
            auto timer = std::make_shared<QElapsedTimer>();
            timer->start();
            QNetworkReply *reply = clients[i]->post(request, body);
            QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, timer] {
                latencies.push_back(timer->nsecsElapsed() / 1e6);
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 202) ++failures;
                reply->deleteLater();
                --pending;
            });
        }
        while (pending > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    state.counters["p50_ms"] = percentile(latencies, 0.50);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["requests"] = static_cast<double>(latencies.size());
    state.counters["non_202"] = failures;
}
BENCHMARK(BM_LanIntake)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1000)->UseRealTime();
BENCHMARK(BM_LanIntake)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();
BENCHMARK(BM_LanIntake)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
