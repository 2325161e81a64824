// A business day of 1,000 orders on the hub: how long one more order takes
// to be numbered and written, and how long the day's list takes (filtered
// and turned into the maps the list route answers with).

#include "tests/lan_hub_orders/hub_orders_fixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace hubtest;

namespace {

// Measures an order store holding a simulated day of orders kept in a temporary directory. The
// first benchmark to run builds that day through day(), outside its timed loop, and the others
// reuse it. State carries over: in a full run the storing benchmark goes first and adds 200
// orders, so the later ones work on 1,200.
Json benchOrderBody() {
    Json body = Json::object();
    body["status"] = "pending";
    body["items"] = Json::array({Json::object({{"name", "Tea"}, {"unit_price", 120000}, {"quantity", 2}}),
                                 Json::object({{"name", "Cake"}, {"unit_price", 90000}, {"quantity", 1}})});
    return body;
}

struct BenchDay {
    QTemporaryDir dir;
    // Starting at 9:00 with 30 seconds per order, 1,000 orders take 8 hours 20 minutes and end at
    // 17:20, so all fall on one date.
    FakeClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::LocalTime)};
    // Declared after the directory and the clock because it is built from both and must be
    // destroyed before them.
    Station hub{dir.path(), clock};
    BenchDay() {
        hub.load();
        for (int i = 0; i < 1000; ++i) {
            hub.store().createLocalOrder(benchOrderBody());
            clock.advance(std::chrono::seconds(30));
        }
    }
};

BenchDay &day() {
    static BenchDay d;
    return d;
}

void BM_NumberAndStoreOneMoreOrder(benchmark::State &state) {
    BenchDay &d = day();
    const Json body = benchOrderBody();
    for (auto _ : state)
        benchmark::DoNotOptimize(d.hub.store().createLocalOrder(body).order.orderNumber);
    state.counters["orders"] = d.hub.store().size();
}
BENCHMARK(BM_NumberAndStoreOneMoreOrder)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_RecountTheDay(benchmark::State &state) {
    // A restart on the same day: the numbers of every order are read again.
    BenchDay &d = day();
    for (auto _ : state) {
        // Uses the same directory and clock, so it finds the same day's orders. Construction,
        // loading and destruction are all timed.
        Station restarted(d.dir.path(), d.clock);
        restarted.load();
        benchmark::DoNotOptimize(restarted.store().sequence());
    }
}
BENCHMARK(BM_RecountTheDay)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ListTheDay(benchmark::State &state) {
    BenchDay &d = day();
    orders::OrdersQuery query;
    query.branchId = QStringLiteral("b1");
    query.dateFrom = QStringLiteral("2026-03-10");
    query.dateTo = QStringLiteral("2026-03-10");
    for (auto _ : state)
        benchmark::DoNotOptimize(d.hub.store().getOrdersJson(query));
    // Counted by a separate query after the loop, so it adds nothing to the time.
    state.counters["listed"] = double(d.hub.store().getOrders(query).size());
}
BENCHMARK(BM_ListTheDay)->Iterations(50)->Unit(benchmark::kMillisecond);

// Runs the same query as BM_ListTheDay but stops at the orders themselves, so comparing the two
// shows what building the maps costs.
void BM_FilterTheDay(benchmark::State &state) {
    BenchDay &d = day();
    orders::OrdersQuery query;
    query.branchId = QStringLiteral("b1");
    query.dateFrom = QStringLiteral("2026-03-10");
    query.dateTo = QStringLiteral("2026-03-10");
    for (auto _ : state)
        benchmark::DoNotOptimize(d.hub.store().getOrders(query));
}
BENCHMARK(BM_FilterTheDay)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
