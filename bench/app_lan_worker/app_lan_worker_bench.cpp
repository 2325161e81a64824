// The worker's LAN figures on loopback: an order placed on one worker until
// the hub's event reaches a second worker (p50 and p99 over 200 orders),
// a hub found by its beacon until the worker is connected, and the wake-ups
// of an idle connected worker (the process also runs the hub).

#include "tests/lan/lan_hub_fixture.h"
#include "tests/lan/lan_worker_fixture.h"

#include "common/async/spawn.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace qiro;
using namespace qiro::lantest;
namespace orders = qiro::app::orders;

namespace {

orders::PlaceOrderRequest benchLatte(const QString &clientId) {
    orders::PlaceOrderRequest r;
    r.clientOrderId = clientId;
    r.branchId = standin::kBranchCenterId;
    r.status = QStringLiteral("pending");
    orders::PlaceOrderItemRequest item;
    item.foodId = QStringLiteral("food-latte");
    item.foodName = QStringLiteral("لاته");
    item.quantity = 1;
    item.unitPrice = item.subtotal = item.totalPrice = 95000;
    r.items = {item};
    r.subtotal = r.total = 95000;
    return r;
}

quint16 freeUdpPort() {
    QUdpSocket s;
    s.bind(QHostAddress::LocalHost, 0);
    return s.localPort();
}

// Argument 1: the cloud is away (the hub only queues what it would send).
void BM_WorkerOrderRoundTrip(benchmark::State &state) {
    HubStation station(app::lan::LanHubOptions::loopbackOnly());
    station.waitRunning();
    const QString token = station.token(standin::kWaiterPhone, standin::kWaiterPassword);
    WorkerTablet a(standin::kVendorId, standin::kBranchCenterId, token, QStringLiteral("tablet-a"), {}, true);
    WorkerTablet b(standin::kVendorId, standin::kBranchCenterId, token, QStringLiteral("tablet-b"), {}, true);
    a.connectTo(station.hub().port());
    b.connectTo(station.hub().port());
    if (state.range(0) == 1) station.cutCloud();
    std::vector<double> ms;
    std::vector<double> created; // the create's answer alone
    int n = 0;
    for (auto _ : state) {
        const QString id = QStringLiteral("bench_order_%1").arg(++n);
        bool seen = false;
        const auto c = QObject::connect(b.client.get(), &app::lan::HubWorkerClient::hubEvent,
                                        [&](const app::lan::LanEventPayload &e) {
                                            if (e.data.value("client_order_id", std::string()) == id.toStdString())
                                                seen = true;
                                        });
        QElapsedTimer t;
        t.start();
        common::waitFor(a.client->createOrder(benchLatte(id)));
        created.push_back(t.nsecsElapsed() / 1e6);
        QTest::qWaitFor([&] { return seen; }, 5000);
        ms.push_back(t.nsecsElapsed() / 1e6);
        QObject::disconnect(c);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    std::sort(created.begin(), created.end());
    state.counters["create_p50_ms"] = created[created.size() / 2];
}
BENCHMARK(BM_WorkerOrderRoundTrip)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_HubFoundByBeacon(benchmark::State &state) {
    const quint16 port = freeUdpPort();
    app::lan::LanServicesOptions services;
    services.discovery = app::lan::LanDiscoveryOptions::loopbackOnly(port);
    HubStation station(app::lan::LanHubOptions::loopbackOnly(), true, services);
    station.waitRunning();
    const QString token = station.token(standin::kWaiterPhone, standin::kWaiterPassword);
    for (auto _ : state) {
        app::lan::LanDiscoveryOptions o = app::lan::LanDiscoveryOptions::loopbackOnly(port);
        o.ports = {}; // the beacon only, no HTTP sweep
        QElapsedTimer t;
        t.start();
        WorkerTablet w(standin::kVendorId, standin::kBranchCenterId, token, QStringLiteral("tablet-a"), o, true);
        w.client->prepareForAutoConnect();
        common::spawn(w.discovery->startScanning(), QStringLiteral("scan"));
        QTest::qWaitFor([&] { return w.client->isConnected(); }, 10000);
        state.counters["found_ms"] = t.elapsed();
    }
}
BENCHMARK(BM_HubFoundByBeacon)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_IdleConnectedWorker(benchmark::State &state) {
    HubStation station(app::lan::LanHubOptions::loopbackOnly());
    station.waitRunning();
    const QString token = station.token(standin::kWaiterPhone, standin::kWaiterPassword);
    WorkerTablet w(standin::kVendorId, standin::kBranchCenterId, token, QStringLiteral("tablet-a"), {}, true);
    w.connectTo(station.hub().port());
    for (auto _ : state) {
        int wakes = 0;
        const auto c = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                                        [&wakes] { ++wakes; });
        QEventLoop idle; // a plain loop: QTest::qWait polls and would count itself
        QTimer::singleShot(10000, &idle, &QEventLoop::quit);
        idle.exec();
        QObject::disconnect(c);
        state.counters["wakeups_per_s"] = wakes / 10.0;
    }
}
BENCHMARK(BM_IdleConnectedWorker)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
