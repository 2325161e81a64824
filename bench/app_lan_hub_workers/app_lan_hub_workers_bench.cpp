// The signed-in station (the real composition root) serves its branch's hub
// on 127.0.0.1 with 20 workers' sockets open. Each round one worker sends an
// order; the figure is the time from its request to the last of the other 19
// sockets hearing "new_order", with the internet cut. Reported as counters:
// p50 and p99 in ms.

#include "tests/lan/lan_hub_fixture.h"

#include "features/lan/module/lan_hub_module.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace qiro::lantest;

namespace {

constexpr int kWorkers = 20;

QByteArray orderBody(int n) {
    Json body = Json::object();
    body["client_order_id"] =
        QStringLiteral("bench-%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(n).toStdString();
    body["status"] = "pending";
    body["branch_id"] = standin::kBranchCenterId.toStdString();
    body["items"] = Json::array({Json::object({{"name", "چای"}, {"unit_price", 120000}, {"quantity", 2}})});
    body["total"] = 240000;
    return QByteArray::fromStdString(body.dump());
}

int newOrdersIn(const ScriptedSocket &s) {
    int n = 0;
    for (const QString &m : s.messages)
        if (m.contains(QLatin1String("\"new_order\""))) ++n;
    return n;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto at = static_cast<std::size_t>(p * double(v.size() - 1) + 0.5);
    return v[std::min(at, v.size() - 1)];
}

void BM_OrderAnnouncedToNineteenWorkers(benchmark::State &state) {
    HubStation station(qiro::app::lan::LanHubOptions::loopbackOnly());
    if (!station.waitRunning()) {
        state.SkipWithError("the hub did not start");
        return;
    }
    const QString token = station.token(standin::kWaiterPhone, standin::kWaiterPassword);
    std::vector<std::unique_ptr<ScriptedSocket>> sockets;
    for (int i = 0; i < kWorkers; ++i) {
        WorkerHeaders who = station.worker(token);
        who.deviceId = QStringLiteral("tablet-%1").arg(i + 1);
        sockets.push_back(std::make_unique<ScriptedSocket>(station.hubUrl(), who, who.deviceId));
    }
    for (auto &s : sockets)
        if (!s->waitOpen()) {
            state.SkipWithError("a worker's socket did not open");
            return;
        }
    // The stand-in cloud shares this process: with it answering, each round
    // would also time its handling of the sync push and its realtime echo.
    // Cut, the figure is the hub's own path (tokens are already vouched for).
    station.cutCloud();
    WorkerHeaders sender = station.worker(token);
    sender.deviceId = QStringLiteral("tablet-1");

    std::vector<double> ms;
    int round = 0;
    for (auto _ : state) {
        ++round;
        QElapsedTimer timer;
        timer.start();
        const HubReply r =
            hubRequest(station.hubUrl(), "POST", QStringLiteral("/api/lan/orders"), sender, orderBody(round));
        if (r.status != 200 && r.status != 201) {
            state.SkipWithError(qPrintable(QStringLiteral("the hub answered %1").arg(r.status)));
            return;
        }
        const bool heard = QTest::qWaitFor(
            [&] {
                for (std::size_t i = 1; i < sockets.size(); ++i)
                    if (newOrdersIn(*sockets[i]) < round) return false;
                return true;
            },
            5000);
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        if (!heard) {
            state.SkipWithError("a worker did not hear of the order");
            return;
        }
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
    }
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["workers"] = kWorkers;
}
BENCHMARK(BM_OrderAnnouncedToNineteenWorkers)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
