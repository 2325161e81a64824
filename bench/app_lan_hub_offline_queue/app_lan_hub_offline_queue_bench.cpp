// The signed-in station (the real composition root) serves its branch's hub
// on 127.0.0.1 with the cloud cut. Its offline queue is filled to 0, 100 and
// 1,000 waiting order changes, then a waiter posts orders one at a time on
// "/api/lan/orders" while its orders list is shown. Reported per queue size:
// the round trip's p50 and p99 in ms and the station's CPU per order (this
// process: the waiter's client is a plain HTTP request and costs little
// beside the station's work).

#include "tests/lan/lan_hub_fixture.h"

#include "core/database/app_database.h"
#include "core/networking/network_service.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_engine.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/orders/state/orders_providers.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

using namespace qiro::lantest;
using qiro::app::LocalDbTransport;
using qiro::app::SyncMutation;
using qiro::app::SyncMutationEnvelope;

namespace {

QByteArray orderBody(const QString &clientOrderId) {
    Json body = Json::object();
    body["client_order_id"] = clientOrderId.toStdString();
    body["status"] = "pending";
    body["items"] = Json::array({Json::object({{"name", "چای"}, {"unit_price", 120000}, {"quantity", 2}}),
                                 Json::object({{"name", "کیک"}, {"unit_price", 90000}, {"quantity", 1}})});
    return QByteArray::fromStdString(body.dump());
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto at = static_cast<std::size_t>(p * double(v.size() - 1) + 0.5);
    return v[std::min(at, v.size() - 1)];
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Sitting {
    std::unique_ptr<HubStation> station;
    WorkerHeaders waiter;
    QString error;
    int posted = 0;

    Sitting() {
        station = std::make_unique<HubStation>(qiro::app::lan::LanHubOptions::loopbackOnly(), true, std::nullopt, true);
        if (!station->waitRunning()) {
            error = QStringLiteral("the hub did not start");
            return;
        }
        waiter = station->worker(station->token(standin::kWaiterPhone, standin::kWaiterPassword));
        if (hubRequest(station->hubUrl(), "GET", QStringLiteral("/api/lan/orders?limit=1"), waiter).status != 200) {
            error = QStringLiteral("the hub refused the waiter");
            return;
        }
        station->cutCloud();
        for (int i = 0; i < 2; ++i)
            qiro::common::waitFor(station->root->networkService().checkReachability(false));
        if (station->root->networkService().cloudAvailable()) {
            error = QStringLiteral("the station still takes the cloud for reachable");
            return;
        }
        // The station shows its orders list, and its pending count, as at the till.
        qiro::app::orders::OrdersQuery query;
        query.branchId = standin::kBranchCenterId;
        station->root->ordersList().setQuery(query);
        QTest::qWaitFor([this] { return !station->root->ordersList().isLoading(); }, 15000);
    }

    LocalDbTransport &queue() const { return station->root->syncEngine().localTransport(); }

    int post() {
        const QString id = QStringLiteral("bench-%1").arg(++posted);
        return hubRequest(station->hubUrl(), "POST", QStringLiteral("/api/lan/orders"), waiter, orderBody(id)).status;
    }

    // Tops the queue up to `size` waiting order creates, copies of a real
    // one the hub queued (each under an id of its own, with its stored order).
    bool fillTo(int size) {
        std::vector<SyncMutation> rows = queue().getUnsettledMutations();
        if (rows.empty()) {
            if (post() != 201) return false;
            rows = queue().getUnsettledMutations();
        }
        if (rows.empty()) return false;
        const SyncMutationEnvelope model = SyncMutationEnvelope::fromDatabase(rows.front());
        const std::optional<Json> stored = station->root->appDatabase().getLocalOrderById(model.localId);
        std::vector<Json> orders;
        for (int n = int(rows.size()); n < size; ++n) {
            const QString id = QStringLiteral("filled-%1-%2").arg(size).arg(n);
            SyncMutationEnvelope e = model;
            e.mutationId = QStringLiteral("m-") + id;
            e.idempotencyKey = QStringLiteral("k-") + id;
            e.localId = id;
            e.queueKey.clear();
            e.data["id"] = id.toStdString();
            e.data["client_order_id"] = id.toStdString();
            queue().queueMutation(e);
            if (stored) {
                Json o = *stored;
                o["id"] = id.toStdString();
                o["client_order_id"] = id.toStdString();
                orders.push_back(std::move(o));
            }
        }
        if (!orders.empty()) station->root->appDatabase().upsertLocalOrders(orders);
        QCoreApplication::processEvents();
        return int(queue().getUnsettledMutations().size()) >= size;
    }
};

Sitting *sitting = nullptr;

void BM_OneMoreOrderWithTheQueue(benchmark::State &state) {
    Sitting &s = *sitting;
    if (!s.error.isEmpty()) {
        state.SkipWithError(qPrintable(s.error));
        return;
    }
    const int size = int(state.range(0));
    if (size > 0 && !s.fillTo(size)) {
        state.SkipWithError("the queue could not be filled");
        return;
    }
    const int before = int(s.queue().getUnsettledMutations().size());
    std::vector<double> trips;
    // The whole round: what the order's answer waits for, and what the
    // station does after it (the list and counts read again) before the next.
    const double c0 = cpuSeconds();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const int status = s.post();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (status != 201) {
            state.SkipWithError(qPrintable(QStringLiteral("answer %1").arg(status)));
            return;
        }
        trips.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        QCoreApplication::processEvents();
    }
    const double cpu = cpuSeconds() - c0;
    state.counters["queued_before"] = before;
    state.counters["round_trip_p50_ms"] = percentile(trips, 0.50);
    state.counters["round_trip_p99_ms"] = percentile(trips, 0.99);
    state.counters["cpu_per_order_ms"] = trips.empty() ? 0 : cpu * 1000.0 / double(trips.size());
}
BENCHMARK(BM_OneMoreOrderWithTheQueue)
    ->Arg(0)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Sitting s;
    sitting = &s;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sitting = nullptr;
    return 0;
}
