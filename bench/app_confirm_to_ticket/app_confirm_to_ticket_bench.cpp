// The counter confirms an order; how soon the kitchen printer gets the ticket.
// Through the real composition root (this desktop is the branch's hub and
// print station, as `make run` brings it up), the stand-in cloud, a real print
// agent process paired with it on loopback and the printer simulator. Each
// iteration places a pending order (untimed), then confirms it as the detail
// sheet's button does and waits for the ticket's cut.
// - "first_byte_p50_ms", "first_byte_p95_ms": the confirm to the first byte
//   the printer receives (goal: p95 <= 300 ms);
// - "cut_p50_ms", "cut_p95_ms": to the ticket's cut (its last byte).
// "cloud:1" runs with the stand-in answering, "cloud:0" with it away (the app
// already knows it is away).

#include "agent/tests/e2e/agent_process.h"
#include "app/composition_root.h"
#include "app_module/tests/printers/paired_agent_fixture.h"
#include "common/async/wait_for.h"
#include "core/networking/api_client.h"
#include "core/networking/network_service.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/secure_storage.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/orders/state/orders_providers.h"
#include "features/printers/data/print_agent_repository.h"
#include "features/printers/data/printer_registry.h"
#include "features/printers/state/printers_feature.h"
#include "testkit/printer/printer_simulator.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace qiro::app;
using namespace qiro::app::orders;
using qiro::common::waitFor;
using qiro::common::json::Json;
namespace e2e = qiro::agent::e2e;
namespace tk = qiro::testkit;
namespace standin = qiro::testkit::standin;

namespace {

PlaceOrderRequest pendingOrder(int n) {
    PlaceOrderRequest r;
    r.branchId = standin::kBranchCenterId;
    r.venueName = QStringLiteral("کافه نارنج");
    r.status = QStringLiteral("pending");
    r.fulfillmentType = QStringLiteral("dine_in");
    PlaceOrderItemRequest item;
    item.foodId = QStringLiteral("fd-0006");
    item.foodName = QStringLiteral("چلوکباب کوبیده");
    item.quantity = 1 + n % 3;
    item.unitPrice = 180000;
    item.subtotal = item.unitPrice * item.quantity;
    item.totalPrice = item.subtotal;
    r.items = {item};
    r.subtotal = item.subtotal;
    r.total = item.subtotal;
    return r;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size())))];
}

struct Station {
    QTemporaryDir dir;
    std::unique_ptr<tk::StandInCloud> cloud;
    std::unique_ptr<CompositionRoot> root;
    tk::PrinterSimulator kitchen;
    e2e::AgentProcess agent;
    QString error;

    Station() {
        tk::StandInCloud::Options o;
        o.dataDirectory = dir.filePath(QStringLiteral("cloud"));
        o.quiet = true;
        cloud = std::make_unique<tk::StandInCloud>(o);
        tk::installDefaultRoutes(*cloud);
        CompositionRootOptions ro;
        ro.env = AppEnv::forBaseUrl(cloud->baseUrl().toString());
        ro.paths = std::make_unique<FixedAppPaths>(dir.filePath(QStringLiteral("app")));
        ro.secureStorage = std::make_unique<FakeSecureStorage>();
        ro.agentStarter = [](const QString &, const QStringList &) { return true; };
        root = std::make_unique<CompositionRoot>(std::move(ro));
        waitFor(root->authController().bootstrap());
        const AuthSession session =
            waitFor(root->authRepository().signinWithPassword(standin::kOwnerPhone, standin::kOwnerPassword));
        waitFor(root->authController().setSession(session));
        root->vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
        pairAgent();
    }

    void pairAgent() {
        agent.pointAt(cloud->fake());
        agent.setting(QStringLiteral("QIRO_AGENT_PRESENCE"), QStringLiteral("loopback"));
        agent.setting(QStringLiteral("QIRO_HEARTBEAT_INTERVAL_MS"), QStringLiteral("300"));
        agent.addPrinter(kitchen.port());
        if (!agent.start()) {
            error = QStringLiteral("the agent did not start");
            return;
        }
        const QUrl cloudUrl = cloud->baseUrl();
        const Json registered = apptest::agentHttpJson(
            QStringLiteral("POST"), cloudUrl.resolved(QUrl(QStringLiteral("/v1/print-agent/register"))),
            Json::object({{"installation_id", "inst-bench"},
                          {"device_name", "Counter PC"},
                          {"local_ip", "127.0.0.1"},
                          {"local_port", agent.port},
                          {"local_pairing_key", e2e::kLanKey.toStdString()}}));
        const QString code = QString::fromStdString(registered["data"]["pairing_identifier"].get<std::string>());
        const QString vendor = standin::kVendorId, branch = standin::kBranchCenterId;
        waitFor(root->printers().pairDevice(branch, QStringLiteral("Counter PC"), code));
        const Json token = apptest::agentHttpJson(
            QStringLiteral("GET"),
            cloudUrl.resolved(QUrl(QStringLiteral("/v1/print-agent/token?pairing_identifier=") + code)))["data"];
        agent.terminate();
        apptest::commitAgentPairing(agent, cloud->fake(), token);
        agent.setting(QStringLiteral("QIRO_LOCAL_SERVER_PORTS"), QString::number(agent.port));
        if (!agent.start()) {
            error = QStringLiteral("the paired agent did not start");
            return;
        }
        printers::PrintAgentRepository &source = root->printAgentSource();
        printers::PrinterRegistry &registry = *source.registry();
        const bool found = QTest::qWaitFor(
            [&] {
                try {
                    waitFor(source.refreshRegistry(vendor, branch));
                } catch (const std::exception &) {
                }
                return registry.printers(vendor, branch).size() == 1;
            },
            30000);
        if (!found) {
            error = QStringLiteral("the registry never listed the kitchen printer");
            return;
        }
        const QString printerId = registry.printers(vendor, branch).front().id;
        waitFor(root->apiClient().post(QStringLiteral("/v1/vendor/print-routing-rules"),
                                       Json::object({{"branch_id", branch.toStdString()},
                                                     {"printer_id", printerId.toStdString()},
                                                     {"printer_name", "آشپزخانه"},
                                                     {"template_kind", "kitchen_ticket"},
                                                     {"copies", 1},
                                                     {"is_active", true}})));
    }

    void reachable(bool on) {
        tk::setStandInReachable(*cloud, on);
        for (int i = 0; i < 50 && root->networkService().cloudAvailable() != on; ++i)
            waitFor(root->networkService().checkReachability(false));
    }
};

Station *station = nullptr;

void BM_ConfirmToTicket(benchmark::State &state) {
    if (!station->error.isEmpty()) {
        const std::string why = station->error.toStdString();
        state.SkipWithError(why.c_str());
        return;
    }
    const bool cloudUp = state.range(0) != 0;
    station->reachable(cloudUp);
    CompositionRoot &root = *station->root;
    tk::PrinterSimulator &kitchen = station->kitchen;
    std::vector<double> firstByte, cut;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto placed = waitFor(root.placeOrder().placeOrder(pendingOrder(++n)));
        if (!placed) {
            state.SkipWithError("the order was not placed");
            break;
        }
        QTest::qWait(50); // the placement's own work settles first
        const int cuts = kitchen.cutCount();
        const qint64 bytes = kitchen.totalBytes();
        QElapsedTimer sinceConfirm;
        state.ResumeTiming();
        sinceConfirm.start();
        qiro::common::spawn(
            [&root, id = placed->id]() -> QCoro::Task<void> {
                try {
                    co_await root.ordersList().changeStatus(id, QStringLiteral("confirmed"), std::nullopt);
                } catch (const std::exception &) {
                }
            }(),
            QStringLiteral("bench confirm"));
        // The simulator wakes these waits as its bytes arrive, between turns of the app's event loop.
        const bool reached = kitchen.waitForBytes(bytes + 1, 20000);
        const qint64 firstAt = sinceConfirm.nsecsElapsed();
        const bool printed = reached && kitchen.waitForCut(cuts + 1, 20000);
        const qint64 cutAt = sinceConfirm.nsecsElapsed();
        if (!printed) {
            state.SkipWithError("no ticket within 20 s");
            break;
        }
        firstByte.push_back(double(firstAt) / 1e6);
        cut.push_back(double(cutAt) / 1e6);
        state.PauseTiming();
        QTest::qWait(100); // the confirm's sync and the agent's report
        state.ResumeTiming();
    }
    state.counters["first_byte_p50_ms"] = percentile(firstByte, 0.50);
    state.counters["first_byte_p95_ms"] = percentile(firstByte, 0.95);
    state.counters["cut_p50_ms"] = percentile(cut, 0.50);
    state.counters["cut_p95_ms"] = percentile(cut, 0.95);
    station->reachable(true);
}
BENCHMARK(BM_ConfirmToTicket)->ArgName("cloud")->Arg(1)->Arg(0)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QIRO_AGENT_PRESENCE", "loopback");
    QApplication app(argc, argv);
    Station s;
    station = &s;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    station = nullptr;
    return 0;
}
