// Order changes with the cloud cut, through the real composition root and the
// stand-in cloud on loopback.
// - "tap_to_screen_ms": a status change made offline, from the tap to the
//   orders list painted with it (the change is kept here first).
// - "drain_s": 1,000 waiting order changes sent by the sync engine once the
//   cloud answers again, until the queue is empty.

#include "app/composition_root.h"
#include "common/async/wait_for.h"
#include "core/database/app_database.h"
#include "core/networking/api_client.h"
#include "core/networking/network_service.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/secure_storage.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_engine.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/orders/data/orders_repository.h"
#include "features/orders/presentation/order_card.h"
#include "features/orders/presentation/orders_list_page.h"
#include "features/orders/state/orders_filter.h"
#include "features/orders/state/orders_providers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

using namespace qiro::app;
using namespace qiro::app::orders;
using qiro::common::waitFor;
namespace standin = qiro::testkit::standin;

namespace {

// Used twice: as the number of orders placed in set-up and, through the list of ids, as the number
// of changes made in each drain round.
constexpr int kOrders = 1000;

// Members are destroyed in reverse order: the root goes before the cloud it talks to, and the
// directory that holds the data of both goes last.
struct OfflineSetup {
    QTemporaryDir dir;
    std::unique_ptr<qiro::testkit::StandInCloud> cloud;
    std::unique_ptr<CompositionRoot> root;
    // The ids the cloud gave, in the order of placing, not the client ids sent with the orders.
    QStringList ids;

    OfflineSetup() {
        qiro::testkit::StandInCloud::Options o;
        o.dataDirectory = dir.filePath(QStringLiteral("cloud"));
        o.quiet = true;
        cloud = std::make_unique<qiro::testkit::StandInCloud>(o);
        qiro::testkit::installDefaultRoutes(*cloud);
        CompositionRootOptions ro;
        ro.env = AppEnv::forBaseUrl(cloud->baseUrl().toString());
        ro.paths = std::make_unique<FixedAppPaths>(dir.filePath(QStringLiteral("app")));
        ro.secureStorage = std::make_unique<FakeSecureStorage>();
        ro.agentStarter = [](const QString &, const QStringList &) { return true; };
        root = std::make_unique<CompositionRoot>(std::move(ro));
        // Start-up of the sign-in state is finished first, so that it cannot overlap with the
        // session set below.
        waitFor(root->authController().bootstrap());
        const AuthSession session =
            waitFor(root->authRepository().signinWithPassword(standin::kOwnerPhone, standin::kOwnerPassword));
        waitFor(root->authController().setSession(session));

        // 1,000 orders of today on the cloud, each also kept on this PC.
        Json body = Json::object();
        body["branch_id"] = standin::kBranchCenterId.toStdString();
        body["status"] = "pending";
        body["items"] = Json::array(
            {Json::object({{"food_id", "food-latte"}, {"food_name", "لاته"}, {"quantity", 1}, {"unit_price", 95000}})});
        body["total"] = 95000;
        std::vector<Json> kept;
        for (int i = 0; i < kOrders; ++i) {
            // The only field that changes between orders; the rest of the body is reused.
            body["client_order_id"] = QStringLiteral("bench-%1").arg(i).toStdString();
            const ApiResponse<> placed = waitFor(root->apiClient().post(QStringLiteral("/v1/vendor/orders"), body));
            // The local copies are made from the cloud's answer, so they carry the same ids that
            // the later status changes name.
            const Order order = Order::fromJson(placed.data);
            ids << order.id;
            kept.push_back(order.toJson());
        }
        root->appDatabase().upsertLocalOrders(kept);
    }

    void reachable(bool on) {
        qiro::testkit::setStandInReachable(*cloud, on);
        for (int i = 0; i < 50 && root->networkService().cloudAvailable() != on; ++i)
            waitFor(root->networkService().checkReachability(false));
    }
};

// Benchmark functions receive only their state, so the shared set-up reaches them through this
// pointer. It is valid only while main runs the benchmarks.
OfflineSetup *offline = nullptr;

void BM_OfflineStatusChangeTapToScreen(benchmark::State &state) {
    CompositionRoot &root = *offline->root;
    OrdersListNotifier &list = root.ordersList();
    OrdersQuery query;
    query.branchId = standin::kBranchCenterId;
    list.setQuery(query);
    // The load advances through the event loop, so events are run here until it ends, while the
    // cloud still answers.
    while (list.isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    OrdersPageDeps deps{list, root.ordersFilter(), root.vendorContext()};
    OrdersListPage page(std::move(deps));
    page.resize(1280, 800);
    page.show();
    QCoreApplication::processEvents();
    // Cut only after the list is loaded and the page shown, so that the loop measures nothing but
    // changes made offline.
    offline->reachable(false);
    // A copy, so the ids stay in place while the changes alter the list. It must hold at least one
    // order, since the index below is taken modulo its size.
    const std::vector<Order> shown = page.shownOrders();
    size_t at = 0;
    double worst = 0;
    double sum = 0;
    int n = 0;
    std::vector<double> all;
    for (auto _ : state) {
        const QString id = shown[at++ % shown.size()].id;
        QElapsedTimer t;
        t.start();
        // The status alternates with the tap: the first sets confirmed, the second preparing. The
        // wait ends when the change has gone through the list, not when the cloud has it.
        waitFor(list.changeStatus(id, n % 2 ? QStringLiteral("preparing") : QStringLiteral("confirmed"), std::nullopt));
        // repaint() paints before it returns, while update() would only queue the paint and leave
        // it outside the measured time.
        page.repaint(); // painted with the change
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        // The library expects seconds, so the milliseconds are divided by 1,000.
        state.SetIterationTime(ms / 1e3);
        worst = std::max(worst, ms);
        sum += ms;
        all.push_back(ms);
        ++n;
    }
    // The median and the 95th of the taps: one slow disk flush on a busy
    // machine moves the mean alone.
    std::sort(all.begin(), all.end());
    state.counters["tap_to_screen_ms"] = sum / n;
    state.counters["median_ms"] = all[all.size() / 2];
    // With 50 taps the index is 50 * 95 / 100 = 47, the 48th fastest, and the median above is
    // index 25. Both need at least one tap, which the fixed iteration count provides.
    state.counters["p95_ms"] = all[std::min(all.size() - 1, all.size() * 95 / 100)];
    state.counters["worst_ms"] = worst;
}
// Only the time handed to SetIterationTime is reported. The cloud stays cut afterwards, and the
// drain benchmark cuts it again for itself.
BENCHMARK(BM_OfflineStatusChangeTapToScreen)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_DrainThousandOrderChanges(benchmark::State &state) {
    CompositionRoot &root = *offline->root;
    LocalDbTransport &queue = root.syncEngine().localTransport();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The cloud must be cut before the changes are made, so that they wait in the queue
        // instead of being sent one by one.
        offline->reachable(false);
        ++round;
        for (const QString &id : offline->ids)
            waitFor(root.ordersRepository().updateOrderStatus(id, round % 2 ? QStringLiteral("preparing")
                                                                            : QStringLiteral("ready")));
        // Read while the cloud is still cut, because the queue starts to shrink once it answers.
        const int waiting = queue.waitingCount();
        state.ResumeTiming();
        QElapsedTimer t;
        // Starts before the cloud is switched back on, so the result includes noticing the
        // connection as well as sending the changes.
        t.start();
        offline->reachable(true);
        waitFor(root.syncEngine().triggerSync());
        // The sync call may return with changes still waiting, so events are run until the queue
        // is empty.
        while (queue.waitingCount() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        const double s = static_cast<double>(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(s);
        state.counters["waiting_before"] = waiting;
        state.counters["drain_s"] = s;
        state.counters["pushes"] =
            static_cast<double>(offline->cloud->fake().requestsTo(QStringLiteral("/v1/vendor/sync/push")).size());
    }
}
// One round is enough, as it already sends 1,000 changes and each further round would have to
// queue them all again.
BENCHMARK(BM_DrainThousandOrderChanges)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Lives on the stack after the QApplication, so it is destroyed first, once the benchmarks are
    // over and the pointer is cleared.
    OfflineSetup s;
    offline = &s;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    offline = nullptr;
    return 0;
}
