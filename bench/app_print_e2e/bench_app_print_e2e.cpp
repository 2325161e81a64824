// Order confirmed to the last byte at the printer: the app's print
// orchestrator sends a confirmed order's kitchen ticket to a real agent
// process on loopback, which prints it on the printer simulator. Each
// iteration is one new order; p50 and p99 over the iterations.

#include "agent/tests/e2e/agent_process.h"

#include "common/async/wait_for.h"
#include "features/printers/data/print_agent_source.h"
#include "features/printers/runtime/agent_discovery.h"
#include "features/printers/runtime/print_deduplicator.h"
#include "features/printers/runtime/print_orchestrator.h"
#include "testkit/printer/printer_simulator.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>

using namespace qiro::app::printers;
using qiro::app::orders::Order;
using Json = qiro::common::json::Json;

namespace {

// The branch as the orchestrator reads it: one agent, one kitchen rule.
class BenchSource : public PrintAgentSource {
public:
    // Both lists are filled by the benchmark before the first order is printed, and each query
    // answers with a copy of them.
    std::vector<PrintAgentDeviceModel> devices;
    std::vector<PrintRoutingRuleModel> rules;
    std::optional<QString> registryVendor() const override { return std::nullopt; }
    PrinterRegistry *registry() override { return nullptr; }
    QCoro::Task<std::vector<PrintAgentDeviceModel>> listDevices(QString, bool) override {
        auto copy = devices; // QCoro moves from an lvalue given to co_return
        co_return copy;
    }
    std::optional<std::vector<PrintAgentDeviceModel>> getCachedDevices(QString) override { return devices; }
    QCoro::Task<std::vector<PrintAgentPrinterModel>> fetchPrinters(QString, bool) override { co_return {}; }
    QCoro::Task<std::vector<PrintRoutingRuleModel>> fetchPrintRules(QString) override {
        auto copy = rules; // QCoro moves from an lvalue given to co_return
        co_return copy;
    }
    // Every device gets the key from the agent's own test harness, so the calls carry the key that
    // the agent process knows.
    QCoro::Task<std::optional<QString>> getLocalAgentKey(QString, std::optional<QString>) override {
        co_return qiro::agent::e2e::kLanKey;
    }
    // No address is remembered, which leaves the device's localIp as the only one this source
    // offers.
    std::optional<QString> getLocalAgentIp(QString) override { return std::nullopt; }
    void setLocalAgentIp(QString, QString) override {}
    void clearLocalAgentIp(QString) override {}
    // Answers with an empty object and prints nothing, so a job sent this way brings no cut and
    // cannot pass for a local print.
    QCoro::Task<Json> triggerCloudPrint(QString, std::optional<QString>, std::optional<QStringList>, bool) override {
        co_return Json::object();
    }
};

// Finds nothing and returns at once, so no search of the network enters the timing.
class EmptyDiscovery : public PrintDiscovery {
public:
    QCoro::Task<std::vector<QVariantMap>> discoverRawAgents(std::chrono::milliseconds) override { co_return {}; }
};

// Only the id depends on n. A new id for each order keeps the deduplicator from taking it for one
// already printed, while the same table and items keep the tickets alike.
Order confirmedOrder(int n) {
    Json j = Json::object({{"id", QStringLiteral("bench-%1").arg(n).toStdString()},
                           {"branch_id", "b1"},
                           {"status", "confirmed"},
                           {"table_name", "میز ۴"}});
    j["items"] =
        Json::array({Json::object({{"id", "i1"}, {"food_name", "لاته"}, {"quantity", 2}, {"unit_price", 95000}}),
                     Json::object({{"id", "i2"}, {"food_name", "کیک"}, {"quantity", 1}, {"unit_price", 60000}})});
    return Order::fromJson(j);
}

// Takes a sample by rank, without interpolation, from a sorted copy. For 200 samples, 0.50 gives
// index 100 and 0.99 gives index 198; the min keeps 1.0 inside the list. An empty list, as when
// the first order fails, gives 0.
double percentile(const std::vector<double> &v, double p) {
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    if (s.empty()) return 0;
    return s[std::min(s.size() - 1, static_cast<std::size_t>(p * double(s.size())))];
}

void BM_OrderConfirmedToLastByte(benchmark::State &state) {
    qiro::testkit::PrinterSimulator printer;
    qiro::agent::e2e::AgentProcess agent;
    // The simulator comes first because the agent needs its port, and the printer is added before
    // the agent process starts.
    const QUuid kitchen = agent.addPrinter(printer.port());
    if (!agent.start()) {
        state.SkipWithError("the agent did not start");
        return;
    }
    BenchSource source;
    PrintAgentDeviceModel device;
    device.id = QStringLiteral("dev-bench");
    device.branchId = QStringLiteral("b1");
    device.localIp = QStringLiteral("127.0.0.1:%1").arg(agent.port);
    source.devices = {device};
    PrintRoutingRuleModel rule;
    rule.id = QStringLiteral("r1");
    rule.branchId = QStringLiteral("b1");
    // QUuid writes braces by default. Both id fields of the rule carry the same text without them.
    rule.printerId = kitchen.toString(QUuid::WithoutBraces);
    rule.agentPrinterId = rule.printerId;
    rule.printerName = QStringLiteral("Kitchen");
    rule.templateKind = QStringLiteral("kitchen_ticket");
    source.rules = {rule};
    PrintDeduplicator dedup;
    // The dependencies are filled by position, so a field added or moved in Deps shifts the values
    // here. The source and the deduplicator are declared earlier and so outlive the orchestrator.
    PrintOrchestrator orchestrator(
        PrintOrchestrator::Deps{QiroPrintAgentClient(),
                                source,
                                dedup,
                                nullptr,
                                std::make_shared<MdnsDiscoveryService>(std::make_shared<EmptyDiscovery>()),
                                nullptr,
                                false,
                                {},
                                {},
                                {},
                                {},
                                {},
                                nullptr,
                                nullptr});
    // The cache is shared by the whole process, so an address left from an earlier run, with
    // another port, must not be used for this agent.
    PrintAgentEndpointResolver::clearCache();
    std::vector<double> times;
    int n = 0;
    for (auto _ : state) {
        // Counted before the order is sent, so the wait is for this ticket's own cut: after 7 cuts
        // it waits for the eighth.
        const int cuts = printer.cutCount();
        QElapsedTimer timer;
        timer.start();
        const PrintResult r = qiro::common::waitFor(orchestrator.printOrder(confirmedOrder(++n)));
        // Both checks are needed: the result tells what the orchestrator reports, the cut tells
        // that the ticket's end reached the printer. A success without a cut within 20 seconds
        // ends as "no cut".
        if (!r.success || !printer.waitForCut(cuts + 1, 20000)) {
            const std::string why = r.error.value_or(QStringLiteral("no cut")).toStdString();
            state.SkipWithError(why.c_str());
            // Leaves the loop but not the function, so the counters are still written and the
            // agent process is still ended.
            break;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        times.push_back(seconds * 1000.0);
        state.SetIterationTime(seconds);
    }
    state.counters["p50_ms"] = percentile(times, 0.50);
    state.counters["p99_ms"] = percentile(times, 0.99);
    agent.terminate();
}

} // namespace

// The fixed 200 iterations give the percentiles a known sample size; p99 then has one slower
// sample above it.
BENCHMARK(BM_OrderConfirmedToLastByte)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
