// The hub's order part made from the real app's services (database, sync
// engine, print orchestrator, orders repository) over the stand-in cloud.

#include "harness/app_window_harness.h"

#include "hub_orders_fixture.h"

#include "core/networking/foundation_providers.h"
#include "core/storage/preferences_storage.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/orders/data/orders_repository.h"
#include "features/orders/module/orders_module.h"
#include "features/orders/module/pending_orders_counter.h"

using namespace apptest;
using hubtest::Answer;
using Json = qiro::common::json::Json;
using hubtest::RecordingEvents;
using hubtest::TestRoutes;
using qiro::app::lan::HubOrders;
using qiro::app::lan::HubScope;
using qiro::app::lan::OrchestratorHubPrinter;

namespace {

// One line of 1 x 95000, so the unit price, item subtotal, item total and order total all agree.
// Both tests place it as the station's own order and expect it to count as pending, which is why
// the status is set here.
orders::PlaceOrderRequest rootLatte() {
    orders::PlaceOrderRequest r;
    r.branchId = standin::kBranchCenterId;
    r.status = QStringLiteral("pending");
    orders::PlaceOrderItemRequest item;
    item.foodId = QStringLiteral("food-latte");
    item.foodName = QStringLiteral("لاته");
    item.quantity = 1;
    item.unitPrice = 95000;
    item.subtotal = 95000;
    item.totalPrice = 95000;
    r.items = {item};
    r.subtotal = 95000;
    r.total = 95000;
    return r;
}

// The owner's station as the hub of the centre branch.
HubScope ownerStationAtTheCentre() {
    // The user id is left unset here; a test that needs it fills it in before the scope is
    // captured.
    HubScope scope;
    scope.vendorId = standin::kVendorId;
    scope.branchId = standin::kBranchCenterId;
    scope.deviceId = standin::kOwnerUserId;
    return scope;
}

// The station's own orders go through its hub; the routing is given back so
// the test can undo it.
orders::OrderRouting routeThroughHub(orders::OrdersRepository &repository, HubOrders &hub) {
    // The returned copy already has the hub pointer set, so handing it back unchanged undoes
    // nothing: the caller must null the pointer first, then set the routing again.
    orders::OrderRouting routing = repository.routing();
    routing.hub = &hub;
    repository.setRouting(routing);
    return routing;
}

} // namespace

// Qt Test runs each private slot as its own test. Both slots build a fresh harness, hub and
// routes, so neither relies on orders left by the other.
class HubOrdersRootTest : public QObject {
    Q_OBJECT

private slots:
    void ordersOfStationAndWorkerReachTheCloudOnce() {
        Harness h;
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        CompositionRoot &root = *h.live;

        // Declared before the hub because the hub is built on them: locals are destroyed in
        // reverse order, so the hub goes first and the harness last.
        RecordingEvents events;
        TestRoutes routes;
        HubScope scope = ownerStationAtTheCentre();
        // Must be set before the hub is built, since the scope lambda captures a copy and later
        // changes would not reach it.
        scope.userId = standin::kOwnerUserId;
        // The orchestrator is looked up through the root when the lambda is called, not when the
        // printer is constructed.
        OrchestratorHubPrinter printer([&root] { return root.printOrchestrator(); });
        HubOrders::Deps deps{root.appDatabase(), root.clock()};
        deps.sync = &root.syncEngine();
        deps.printer = &printer;
        deps.branchesCache = [&root] { return root.preferences().getBranchesCache(); };
        orders::OrdersApi ordersApi(root.cloud().apiClient());
        deps.cloudOrder = HubOrders::cloudOrderReader(ordersApi);
        deps.preferences = &root.preferences().store();
        HubOrders hub(
            routes, events, [scope] { return scope; }, std::move(deps));
        waitFor(hub.load());

        // The station's own order goes through the hub.
        orders::OrdersRepository &repository = root.ordersRepository();
        orders::OrderRouting routing = routeThroughHub(repository, hub);
        const auto placed = waitFor(repository.createOrder(rootLatte()));
        // A missing number becomes 0 and fails the comparison.
        QCOMPARE(placed.data.orderNumber.value_or(0), 100);

        // A worker's order over the hub's route, sent twice.
        Json body = Json::object();
        // Both sends carry this same id, which is what lets the second be recognised as a replay.
        // It is also the local id looked up after the sync.
        body["client_order_id"] = "worker-order-1";
        body["branch_id"] = standin::kBranchCenterId.toStdString();
        body["items"] = Json::array({Json::object({{"name", "Tea"}, {"unit_price", 50000}, {"quantity", 1}})});
        const QByteArray text = QByteArray::fromStdString(body.dump());
        const Answer first = hubtest::send(routes.port(), "POST", QStringLiteral("/api/lan/orders"), text);
        QCOMPARE(first.status, 201);
        // 101 follows the station's 100, so both ways in draw from one number sequence.
        QCOMPARE(first.body["data"]["order_number"].get<int>(), 101);
        // The replay also answers 201, so the status alone cannot show a duplicate; the row count
        // in the cloud's database does that below.
        QCOMPARE(hubtest::send(routes.port(), "POST", QStringLiteral("/api/lan/orders"), text).status, 201);

        // The sync pushes both once; the hub takes the cloud's ids.
        waitFor(root.syncEngine().triggerSync());
        hubtest::settle();
        // The client's id still finds the order after the sync, although the order's own id has
        // been replaced by then.
        const auto worker = hub.store().getOrder(QStringLiteral("worker-order-1"));
        QVERIFY(worker);
        QVERIFY2(worker->id != u"worker-order-1", qPrintable(worker->id));
        QCOMPARE(worker->orderNumber.value_or(0) > 0, true);
        QVERIFY(events.names().contains(QStringLiteral("order_id_updated")));
        // Stays 0 if the query yields no row, so the comparison fails rather than passing by
        // accident.
        int creates = 0;
        auto st = h.cloud->db().prepare("SELECT COUNT(*) FROM sync_local_ids WHERE local_id = 'worker-order-1'");
        if (st.step()) creates = int(st.get<std::int64_t>(0));
        QCOMPARE(creates, 1);

        // The hub is destroyed before the harness that owns the repository, so the raw pointer is
        // cleared while both still exist.
        routing.hub = nullptr;
        repository.setRouting(routing);
    }

    // The navigation's pending count on the hub station with the cloud cut:
    // the hub's table, through creates, a replayed create and status changes.
    void pendingCountWithTheCloudCut() {
        Harness h;
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        CompositionRoot &root = *h.live;
        root.vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
        RecordingEvents events;
        TestRoutes routes;
        HubScope scope = ownerStationAtTheCentre();
        HubOrders::Deps deps{root.appDatabase(), root.clock()};
        deps.sync = &root.syncEngine();
        HubOrders hub(
            routes, events, [scope] { return scope; }, std::move(deps));
        waitFor(hub.load());
        orders::OrdersRepository &repository = root.ordersRepository();
        orders::OrderRouting routing = routeThroughHub(repository, hub);
        // Cut only after sign-in and the hub's load, which run with the cloud reachable.
        qiro::testkit::setStandInReachable(*h.cloud, false);

        orders::PendingOrdersCounter &counter = root.ordersModule().pendingOrders();
        // Refreshes, then polls for up to 15 seconds while events are processed. Successive calls
        // below expect different values (before, +1, +2, +1, before), so a count left from the
        // previous step cannot satisfy the next one.
        const auto counts = [&counter](int expected) {
            counter.refresh();
            return QTest::qWaitFor([&] { return counter.count() == expected; }, 15000);
        };
        orders::OrdersQuery today;
        today.branchId = standin::kBranchCenterId;
        today.status = QStringLiteral("pending");
        // Both ends are the same business date, taken from the app's clock, so the range covers a
        // single day.
        today.dateFrom = today.dateTo = orders::calculateBusinessDate(root.clock().now());
        // The checks are relative to this baseline, so pending orders already in the hub's table
        // do not matter.
        const int before = int(hub.store().getOrders(today).size());
        QVERIFY(counts(before));

        const QString station = waitFor(repository.createOrder(rootLatte())).data.id;
        QVERIFY(counts(before + 1));
        Json body = Json::object();
        body["client_order_id"] = "worker-order-2";
        body["branch_id"] = standin::kBranchCenterId.toStdString();
        body["status"] = "pending";
        body["items"] = Json::array({Json::object({{"name", "Tea"}, {"unit_price", 50000}, {"quantity", 1}})});
        const QByteArray text = QByteArray::fromStdString(body.dump());
        // Two sends of one client id must raise the count by one, from before + 1 to before + 2.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(hubtest::send(routes.port(), "POST", QStringLiteral("/api/lan/orders"), text).status, 201);
        QVERIFY(counts(before + 2));
        const QByteArray confirm = R"({"status":"confirmed"})";
        // Confirming takes the worker's order out of pending, so only the station's is left above
        // the baseline.
        QCOMPARE(hubtest::send(routes.port(), "PATCH", QStringLiteral("/api/lan/orders/worker-order-2/status"), confirm)
                     .status,
                 200);
        QVERIFY(counts(before + 1));
        // The station's order is addressed by the id that createOrder returned; cancelling it
        // brings the count back to the baseline.
        QCOMPARE(hubtest::send(routes.port(), "PATCH", QStringLiteral("/api/lan/orders/") + station + "/status",
                               R"({"status":"cancelled"})")
                     .status,
                 200);
        QVERIFY(counts(before));

        routing.hub = nullptr;
        repository.setRouting(routing);
    }
};

// Supplies main() and runs the slots. The moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(HubOrdersRootTest)
#include "tst_hub_orders_root.moc"
