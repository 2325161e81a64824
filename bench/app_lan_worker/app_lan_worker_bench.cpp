// The worker's LAN figures: an order placed on one worker until the hub's
// event reaches a second worker (p50 and p99 over 200 orders), with the
// workers in this process beside the hub station, and as devices of their
// own (this program again, one process each, each in a network namespace
// joined to the hub's as on a branch LAN; on loopback where namespaces
// cannot be made); a hub found by its beacon until the worker is connected,
// and the wake-ups of an idle connected worker (the process also runs the hub).
// In the round trips the stand-in cloud runs on a thread of its own: it
// writes its whole store after every request, work a cloud away from the
// station never puts on the station's event loop.

#include "tests/lan/lan_hub_fixture.h"
#include "tests/lan/lan_netns.h"
#include "tests/lan/lan_worker_fixture.h"

#include "common/async/spawn.h"
#include "common/time/local_time_zone.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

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

// The machine's monotonic clock, the same in every process.
qint64 monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Child: one worker device connected to the hub on `port`. On "order <id>"
// it places the order and says "SENT <id> <ns>" as it starts; every order
// event it hears it says as "SEEN <id> <ns>".
int runBenchWorker(const QByteArray &scriptText) {
    const Json script = common::json::parseStrict(scriptText);
    const auto text = [&script](const char *key) { return QString::fromStdString(script[key].get<std::string>()); };
    WorkerTablet w(text("vendor"), text("branch"), text("token"), text("device"), {}, true);
    app::lan::LanDeviceInfo hub = WorkerTablet::endpoint(quint16(script["port"].get<int>()));
    hub.ipAddress = text("host");
    common::waitFor(w.client->connectToHub(hub));
    if (!w.client->isConnected()) return 2;
    const auto say = [](const QString &line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    };
    QObject::connect(w.client.get(), &app::lan::HubWorkerClient::hubEvent, qApp,
                     [say](const app::lan::LanEventPayload &e) {
                         const qint64 at = monotonicNs();
                         if (e.event == u"new_order")
                             say(QStringLiteral("SEEN %1 %2")
                                     .arg(QString::fromStdString(e.data.value("client_order_id", std::string())))
                                     .arg(at));
                     });
    say(QStringLiteral("READY"));
    QSocketNotifier in(0, QSocketNotifier::Read);
    QObject::connect(&in, &QSocketNotifier::activated, qApp, [&w, say] {
        char line[256] = {};
        if (!std::fgets(line, sizeof line, stdin)) {
            QCoreApplication::quit();
            return;
        }
        const QString command = QString::fromUtf8(line).trimmed();
        if (!command.startsWith(QLatin1String("order "))) {
            QCoreApplication::quit();
            return;
        }
        const QString id = command.section(u' ', 1, 1);
        say(QStringLiteral("SENT %1 %2").arg(id).arg(monotonicNs()));
        common::spawn(
            [&w, id]() -> QCoro::Task<void> {
                const orders::PlaceOrderRequest request = benchLatte(id);
                co_await w.client->createOrder(request);
            },
            QStringLiteral("bench order"));
    });
    return QCoreApplication::exec();
}

// A worker device's process and the lines it said.
struct BenchWorkerProcess {
    QProcess process;
    QStringList lines;
    std::optional<QString> take(const QString &prefix, int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                if (line.startsWith(prefix)) return line;
                lines << line;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            process.waitForReadyRead(1);
        }
        return std::nullopt;
    }
};

// QIRO_BENCH_CLOUD_IN_HUB=1 puts the stand-in back on the hub's event loop,
// for figures comparable with runs before it had a thread of its own.
bool cloudApart() { return qEnvironmentVariableIsEmpty("QIRO_BENCH_CLOUD_IN_HUB"); }

quint16 freeUdpPort() {
    QUdpSocket s;
    s.bind(QHostAddress::LocalHost, 0);
    return s.localPort();
}

// Argument 1: the cloud is away (the hub only queues what it would send).
void BM_WorkerOrderRoundTrip(benchmark::State &state) {
    HubStation station(app::lan::LanHubOptions::loopbackOnly(), true, std::nullopt, cloudApart());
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
        // A plain loop, as the app's: QTest::qWaitFor sleeps 10 ms between
        // its passes, so the event would be read up to 10 ms late.
        QEventLoop seeing;
        const auto c = QObject::connect(b.client.get(), &app::lan::HubWorkerClient::hubEvent,
                                        [&](const app::lan::LanEventPayload &e) {
                                            if (e.data.value("client_order_id", std::string()) != id.toStdString())
                                                return;
                                            seen = true;
                                            seeing.quit();
                                        });
        QElapsedTimer t;
        t.start();
        common::waitFor(a.client->createOrder(benchLatte(id)));
        created.push_back(t.nsecsElapsed() / 1e6);
        if (!seen) {
            QTimer::singleShot(5000, &seeing, &QEventLoop::quit);
            seeing.exec();
        }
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

// The branch LAN of the namespaces, when this process runs in the hub's.
std::unique_ptr<NetnsLan> benchLan;

// The workers as devices of their own. Argument 1: the cloud is away.
void BM_WorkerOrderRoundTripApart(benchmark::State &state) {
    app::lan::LanHubOptions hubOptions = app::lan::LanHubOptions::loopbackOnly();
    if (benchLan) hubOptions.bindAddress = QHostAddress(QHostAddress::AnyIPv4);
    HubStation station(hubOptions, true, std::nullopt, cloudApart());
    station.waitRunning();
    const QString token = station.token(standin::kWaiterPhone, standin::kWaiterPassword);
    const auto start = [&](BenchWorkerProcess &w, const char *device) {
        const Json script =
            Json::object({{"vendor", standin::kVendorId.toStdString()},
                          {"branch", standin::kBranchCenterId.toStdString()},
                          {"token", token.toStdString()},
                          {"device", device},
                          {"host", (benchLan ? NetnsLan::kHubAddress : QStringLiteral("127.0.0.1")).toStdString()},
                          {"port", station.hub().port()}});
        const QStringList args{QStringLiteral("--bench-worker"), QString::fromStdString(script.dump())};
        if (!benchLan) {
            w.process.start(QCoreApplication::applicationFilePath(), args);
        } else {
            // A device of its own on the hub's bridge.
            static int made = 0;
            ++made;
            const WorkerDevice *where =
                benchLan->addWorker(QStringLiteral("bw%1").arg(made), QStringLiteral("10.77.0.%1/24").arg(10 + made));
            if (!where) return false;
            w.process.start(
                QStringLiteral("nsenter"),
                QStringList{"-t", QString::number(where->pid()), "-n", QCoreApplication::applicationFilePath()} + args);
        }
        return w.take(QStringLiteral("READY"), 20000).has_value();
    };
    BenchWorkerProcess a, b;
    if (!start(a, "tablet-a") || !start(b, "tablet-b")) {
        state.SkipWithError("a worker did not connect");
        return;
    }
    if (state.range(0) == 1) station.cutCloud();
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        const QString id = QStringLiteral("bench_apart_%1").arg(++n);
        a.process.write(QStringLiteral("order %1\n").arg(id).toUtf8());
        const std::optional<QString> sent = a.take(QStringLiteral("SENT ") + id + u' ');
        const std::optional<QString> seen = b.take(QStringLiteral("SEEN ") + id + u' ');
        if (!sent || !seen) {
            // What each worker said and logged, to tell a lost event from a slow one.
            for (BenchWorkerProcess *w : {&a, &b}) {
                std::fprintf(stderr, "--- %s said:\n%s\n--- and logged:\n%s\n", w == &a ? "tablet-a" : "tablet-b",
                             qPrintable(w->lines.mid(std::max<qsizetype>(0, w->lines.size() - 20)).join(u'\n')),
                             w->process.readAllStandardError().right(6000).constData());
            }
            state.SkipWithError("an order was not seen");
            break;
        }
        ms.push_back((seen->section(u' ', 2).toLongLong() - sent->section(u' ', 2).toLongLong()) / 1e6);
    }
    for (BenchWorkerProcess *w : {&a, &b}) {
        w->process.closeWriteChannel();
        w->process.waitForFinished(5000);
    }
    if (ms.empty()) return;
    state.counters["namespaces"] = benchLan ? 1 : 0;
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}
BENCHMARK(BM_WorkerOrderRoundTripApart)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);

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
    // As the app's entry does, in the hub's process and each worker's.
    common::pinLocalTimeZoneFile();
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--bench-worker") == 0) {
            QCoreApplication app(argc, argv);
            return runBenchWorker(QByteArray(argv[i + 1]));
        }
    // Into a network namespace of its own where that works (the workers join it by a bridge).
    lantest::enterHubNamespace(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (lantest::inHubNamespace()) {
        benchLan = std::make_unique<NetnsLan>();
        QString why;
        if (!benchLan->setUpHub(&why)) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchLan.reset();
    return 0;
}
