// Orders through the real composition root against the stand-in cloud.

#include "harness/app_window_harness.h"

#include "app/lan_hub_parts.h"
#include "core/errors/app_error.h"
#include "core/logging/order_logger.h"
#include "core/networking/api_client.h"
#include "core/networking/network_service.h"
#include "core/notifications/notification_payload.h"
#include "core/notifications/notification_service.h"
#include "core/realtime/realtime_service.h"
#include "core/storage/preferences_storage.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_engine.h"
#include "features/lan/hub/lan_hub_server.h"
#include "features/lan/hub_orders/hub_orders.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/orders/data/order_payload_builder.h"
#include "features/orders/data/orders_repository.h"
#include "features/orders/state/orders_providers.h"

using namespace apptest;
using namespace qiro::app::orders;

namespace {

PlaceOrderRequest latte(const QString &branch = standin::kBranchCenterId) {
    PlaceOrderRequest r;
    r.branchId = branch;
    r.venueName = QStringLiteral("کافه نارنج");
    r.status = QStringLiteral("pending");
    PlaceOrderItemRequest item;
    item.foodId = QStringLiteral("food-latte");
    item.foodName = QStringLiteral("لاته");
    item.quantity = 2;
    item.unitPrice = 95000;
    item.subtotal = 190000;
    item.totalPrice = 190000;
    r.items = {item};
    r.subtotal = 190000;
    r.total = 190000;
    return r;
}

const Order *findByClientOrId(const std::vector<Order> &orders, const QString &id) {
    for (const Order &o : orders)
        if (o.id == id || o.clientOrderId == id) return &o;
    return nullptr;
}

int countWithClientId(const std::vector<Order> &orders, const QString &id) {
    return static_cast<int>(
        std::count_if(orders.begin(), orders.end(), [&](const Order &o) { return o.clientOrderId == id; }));
}

// A till that is not the branch's hub: its orders go to the cloud, else to
// the offline queue.
void standalone(CompositionRootOptions &o) {
    qiro::app::lan::LanHubOptions off;
    off.enabled = false;
    o.lanHub = std::move(off);
}

int syncPushes(StandInCloud &cloud) {
    int n = 0;
    for (const auto &r : cloud.fake().requests())
        if (r.method == u"POST" && r.path == u"/v1/vendor/sync/push") ++n;
    return n;
}

// A hub reached as a worker, as far as placing uses it.
struct FakeWorker : OrderWorkerPort {
    bool connected = true;
    int batches = 0;
    std::optional<QString> refusal;
    bool uncertain = false; // the hub may hold the order
    bool isConnected() const override { return connected; }
    QCoro::Task<Order> createOrder(PlaceOrderRequest request) override {
        if (uncertain) throw HubOrderUncertain("no answer from a hub that is still there");
        if (refusal) throw std::runtime_error(refusal->toStdString());
        Order o = OrderPayloadBuilder::build(QStringLiteral("hub-") + request.clientOrderId.value_or(QString()),
                                             request.toJson());
        co_return o;
    }
    // The hub's answer to a payment (none: it did not take it).
    std::optional<Order> paid;
    std::vector<Json> payments;
    QCoro::Task<std::optional<Order>> recordPayment(QString, Json payment) override {
        payments.push_back(payment);
        co_return paid;
    }
    QCoro::Task<std::vector<Order>> syncOfflineOrders(std::vector<Json> orders) override {
        ++batches;
        std::vector<Order> out;
        for (const Json &o : orders)
            out.push_back(OrderPayloadBuilder::build(QStringLiteral("hub-x"), o));
        co_return out;
    }
};

// The hub on this desktop, as far as placing uses it.
struct FakeHub : OrderHubPort {
    bool running = true;
    std::vector<Order> synced;
    bool isRunning() const override { return running; }
    Order createLocalOrder(const Json &request) override {
        OrderBuildOptions o;
        o.orderNumber = 7;
        return OrderPayloadBuilder::build(QString::fromStdString(request.value("client_order_id", std::string())),
                                          request, o);
    }
    void syncOrder(const Order &order) override { synced.push_back(order); }
    // The hub's table as the station's reads see it.
    std::vector<Order> held;
    std::vector<Order> getOrders(const OrdersQuery &query) const override {
        return OrdersRepository::filterOrdersLocally(held, query);
    }
    std::optional<Order> getOrder(const QString &key) override {
        for (const Order &o : held)
            if (o.id == key || o.clientOrderId == key) return o;
        return std::nullopt;
    }
};

// A worker whose hub connection is still being made when it is asked.
struct ConnectingWorker : FakeWorker {
    ConnectingWorker() { connected = false; }
    bool isConnecting() const override { return !connected; }
    QCoro::Task<bool> waitForConnection() override {
        connected = true;
        co_return true;
    }
    QCoro::Task<std::optional<std::vector<Order>>> fetchHubOrders(OrdersQuery) override {
        co_return std::vector<Order>{};
    }
};

// The order pipeline's trace lines, as they are written.
struct TraceLines {
    TraceLines() {
        sink = this;
        previous = qInstallMessageHandler(&TraceLines::handle);
    }
    ~TraceLines() {
        qInstallMessageHandler(previous);
        sink = nullptr;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (sink && QLatin1String(context.category) == QLatin1String("qiro.orders")) sink->lines << message;
        if (sink && sink->previous) sink->previous(type, context, message);
    }
    bool has(const QString &pattern) const {
        const QRegularExpression re(pattern);
        return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return re.match(l).hasMatch(); });
    }
    QStringList lines;
    QtMessageHandler previous = nullptr;
    static inline TraceLines *sink = nullptr;
};

bool reloaded(OrdersListNotifier &list) {
    const int before = list.loadCount();
    list.invalidate();
    return QTest::qWaitFor([&] { return list.loadCount() > before && !list.isLoading(); }, 15000);
}

} // namespace

class OrdersFlowTest : public QObject {
    Q_OBJECT
private slots:
    void sampleOrdersOfTodayAreListed() {
        Harness h;
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        OrdersListNotifier &list = h.live->ordersList();
        OrdersQuery q;
        q.branchId = standin::kBranchCenterId;
        list.setQuery(q);
        QTRY_VERIFY_WITH_TIMEOUT(list.loadCount() > 0 && !list.isLoading(), 15000);
        QVERIFY(!list.error());
        QVERIFY(list.orders().size() >= 3);
        QCOMPARE(list.orders().front().effectiveBusinessDate(), calculateBusinessDate(QDateTime::currentDateTime()));
    }

    // The station is its branch's hub: its order is numbered and kept there
    // first, pushed to the cloud once, and still found under the id it was
    // placed with after the cloud renamed it. A change made here is the hub's
    // at once and reaches the cloud, also with the internet down.
    // The stand-in writes its sample day once per data folder: a second start
    // (as a second `make run` does) shows the same orders. Another vendor's
    // owner, signed in through the real root, sees none of this café's.
    void standInSeedsOnceAndKeepsEachVendorsOrders() {
        QTemporaryDir folder;
        qiro::testkit::StandInCloud::Options o;
        o.dataDirectory = folder.filePath(QStringLiteral("cloud"));
        o.quiet = true;
        std::size_t first = 0;
        {
            qiro::testkit::StandInCloud cloud(o);
            qiro::testkit::installDefaultRoutes(cloud);
            qiro::testkit::seedStandInWaiterFloor(cloud);
            first = qiro::testkit::standInOrders(cloud).size();
            QVERIFY(first > 100);
        }
        auto again = std::make_shared<qiro::testkit::StandInCloud>(o);
        qiro::testkit::installDefaultRoutes(*again);
        qiro::testkit::seedStandInWaiterFloor(*again);
        QCOMPARE(qiro::testkit::standInOrders(*again).size(), first);
        // Numbers count per branch and day from 100, each once, in the order
        // the orders were placed; an order at a table names it and its branch,
        // as the cloud's orders do (the kitchen ticket prints both).
        QSet<qint64> numbers;
        std::map<qint64, std::string> placedByNumber;
        int today = 0;
        for (const Json &order : qiro::testkit::standInOrders(*again))
            if (order.value("branch_id", std::string()) == standin::kBranchCenterId.toStdString() &&
                order.value("business_date", std::string()) ==
                    calculateBusinessDate(QDateTime::currentDateTime()).toStdString()) {
                ++today;
                numbers.insert(order.value("order_number", qint64(0)));
                placedByNumber[order.value("order_number", qint64(0))] = order.value("placed_at", std::string());
                QCOMPARE(QString::fromStdString(order.value("branch_name", std::string())),
                         QStringLiteral("شعبه مرکزی"));
                if (order.contains("table_id")) QVERIFY(!order.value("table_name", std::string()).empty());
            }
        QCOMPARE(numbers.size(), today);
        QVERIFY(*std::min_element(numbers.begin(), numbers.end()) >= 100);
        std::string previous;
        for (const auto &[number, placed] : placedByNumber) {
            QVERIFY2(placed >= previous,
                     qPrintable(QStringLiteral("order %1 placed before a lower number").arg(number)));
            previous = placed;
        }

        Harness h(Harness::Setup{nullptr, again, false, {}, {}});
        waitFor(h.auth().bootstrap());
        const AuthSession other = waitFor(
            h.live->authRepository().signinWithPassword(standin::kOtherOwnerPhone, standin::kOtherOwnerPassword));
        waitFor(h.auth().setSession(other));
        OrdersQuery everything;
        const auto listed = waitFor(h.live->ordersRepository().getOrders(everything));
        QVERIFY(!listed.isOffline);
        QVERIFY(listed.data.empty());
        const QString ours =
            QString::fromStdString(qiro::testkit::standInOrders(*again).front().value("id", std::string()));
        bool refused = false;
        try {
            waitFor(h.live->ordersRepository().getOrder(ours));
        } catch (const AppError &) {
            refused = true;
        }
        QVERIFY(refused);
    }

    void stationOrdersGoThroughItsHub() {
        Harness h;
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        QTRY_VERIFY_WITH_TIMEOUT(h.live->lanHub().server().isRunning(), 15000);
        OrdersRepository &repo = h.live->ordersRepository();
        qiro::app::lan::HubOrderStore &hub = h.live->lanHubParts().orders().store();

        auto placed = waitFor(h.live->placeOrder().placeOrder(latte()));
        QVERIFY(placed);
        QVERIFY(h.live->placeOrder().lastWasOffline());
        QCOMPARE(placed->id, placed->clientOrderId.value_or(QString()));
        QVERIFY(placed->orderNumber.value_or(0) >= 100);
        QVERIFY(hub.getOrder(placed->id));

        QString cloudId;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto held = hub.getOrder(placed->id);
                if (held && held->id != placed->id) cloudId = held->id;
                return !cloudId.isEmpty();
            },
            15000));
        QVERIFY(qiro::testkit::standInOrder(*h.cloud, cloudId));
        waitFor(h.live->syncEngine().triggerSync());
        int creates = 0;
        for (const auto &r : h.cloud->fake().requests())
            if (r.path == u"/v1/vendor/sync/push" && r.body.contains(placed->id.toUtf8())) ++creates;
        QCOMPARE(creates, 1);

        const auto confirmed = waitFor(repo.updateOrderStatus(placed->id, QStringLiteral("confirmed")));
        QCOMPARE(confirmed.data.id, cloudId);
        // The hub's first (the confirm's ticket does not wait for the cloud), then pushed.
        QCOMPARE(hub.getOrder(cloudId)->status, QStringLiteral("confirmed"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                waitFor(h.live->syncEngine().triggerSync());
                return qiro::testkit::standInOrder(*h.cloud, cloudId)->value("status", std::string()) == "confirmed";
            },
            15000));

        setStandInReachable(*h.cloud, false);
        const auto preparing = waitFor(repo.updateOrderStatus(placed->id, QStringLiteral("preparing")));
        QCOMPARE(preparing.data.status, QStringLiteral("preparing"));
        QVERIFY(repo.waitingOrderIds().count(cloudId)); // queued for the cloud
        QCOMPARE(hub.getOrder(cloudId)->status, QStringLiteral("preparing"));
        QCOMPARE(h.live->appDatabase().getLocalOrderById(placed->id)->value("status", std::string()), "preparing");

        // Cancelled here, it stays cancelled: no cloud is there to refuse the next move.
        waitFor(repo.cancelOrder(placed->id, QStringLiteral("مشتری منصرف شد")));
        const int waiting = h.live->syncEngine().localTransport().waitingCount();
        QString refusal;
        try {
            waitFor(repo.updateOrderStatus(placed->id, QStringLiteral("ready")));
        } catch (const AppError &e) {
            refusal = e.message();
        }
        QCOMPARE(refusal,
                 QStringLiteral(
                     "سفارش تحویل‌شده یا لغوشده را نمی‌توان تغییر داد"));
        QCOMPARE(h.live->syncEngine().localTransport().waitingCount(), waiting);
        QCOMPARE(hub.getOrder(cloudId)->status, QStringLiteral("cancelled"));
    }

    // An order placed here while offline stays "placed here" under the id
    // the cloud gave it, so the cloud's echo of it stays silent.
    void aSyncedOrderIsStillPlacedHere() {
        Harness h(standalone);
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        setStandInReachable(*h.cloud, false);
        auto offline = waitFor(h.live->placeOrder().placeOrder(latte()));
        QVERIFY(offline && h.live->placeOrder().lastWasOffline());
        NotificationService &notifications = h.live->notificationService();
        QVERIFY(notifications.isLocallyPlacedOrder(offline->id, std::nullopt));

        setStandInReachable(*h.cloud, true);
        waitFor(h.live->syncEngine().triggerSync());
        const auto synced = h.live->appDatabase().getLocalOrderById(offline->clientOrderId.value_or(QString()));
        QVERIFY(synced);
        const QString serverId = QString::fromStdString(synced->value("id", std::string()));
        QVERIFY(serverId != offline->id);
        QVERIFY(notifications.isLocallyPlacedOrder(serverId, std::nullopt));
    }

    void placesOnlineAndOfflineAcrossARestart() {
        Harness h(standalone);
        waitFor(h.auth().bootstrap());
        h.signInWithCode();

        // Online: the cloud numbers it, as the online app's order.
        auto online = waitFor(h.live->placeOrder().placeOrder(latte()));
        QVERIFY(online);
        QVERIFY(!h.live->placeOrder().lastWasOffline());
        QVERIFY(online->orderNumber.value_or(0) > 0);
        QCOMPARE(online->orderSource, QStringLiteral("online_app"));

        // Cut off: kept here, numbered next in its business day, queued once.
        setStandInReachable(*h.cloud, false);
        auto offline = waitFor(h.live->placeOrder().placeOrder(latte()));
        QVERIFY(offline);
        QVERIFY(h.live->placeOrder().lastWasOffline());
        QVERIFY(offline->id.startsWith(QLatin1String("offline_")));
        QCOMPARE(offline->orderNumber.value_or(0), online->orderNumber.value_or(0) + 1);
        QCOMPARE(offline->effectiveBusinessDate(), calculateBusinessDate(QDateTime::currentDateTime()));
        const QString localId = offline->id;
        const QString clientId = offline->clientOrderId.value_or(QString());
        QVERIFY2(QRegularExpression(QStringLiteral("^order_\\d{13}_[0-9a-f]{5}$")).match(clientId).hasMatch(),
                 qPrintable(clientId));
        QCOMPARE(h.live->ordersRepository().pendingCreates().size(), std::size_t(1));
        const auto rows = h.live->syncEngine().localTransport().getUnsettledMutations();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].entityType, QStringLiteral("order"));
        QCOMPARE(rows[0].action, QStringLiteral("create"));
        QCOMPARE(rows[0].localId, localId);
        QVERIFY(rows[0].payload.contains(QStringLiteral("\"strategy\":\"hubFirst\"")));

        // A restart on the same data folder still holds it. The credentials
        // store outlives the app, as the system's store does.
        const auto kept = dynamic_cast<FakeSecureStorage &>(h.live->secureStorage()).values;
        h.root.reset();
        setStandInReachable(*h.cloud, true);
        CompositionRootOptions again = h.options({});
        standalone(again);
        auto store = std::make_unique<FakeSecureStorage>(&h.clock);
        store->values = kept;
        again.secureStorage = std::move(store);
        h.root = std::make_unique<CompositionRoot>(std::move(again));
        h.live = h.root.get();
        waitFor(h.auth().bootstrap());
        QVERIFY(h.auth().isAuthenticated());
        OrdersRepository &repo = h.live->ordersRepository();
        QCOMPARE(repo.pendingCreates().size(), std::size_t(1));
        QVERIFY(h.live->appDatabase().getLocalOrderById(localId));

        // The cloud is back: the sync sends it, the local copy takes the server's id and number.
        waitFor(h.live->syncEngine().triggerSync());
        QVERIFY(repo.pendingCreates().empty());
        QVERIFY(!h.live->appDatabase().getLocalOrderById(localId) ||
                h.live->appDatabase().getLocalOrderById(localId)->value("id", std::string()) != localId.toStdString());
        OrdersListNotifier &list = h.live->ordersList();
        QVERIFY(reloaded(list));
        QCOMPARE(countWithClientId(list.orders(), clientId), 1);
        const Order *synced = findByClientOrId(list.orders(), clientId);
        QVERIFY(synced);
        QVERIFY(synced->id != localId);
        QVERIFY(synced->orderNumber.value_or(0) > 0);
        QCOMPARE(synced->items.size(), std::size_t(1));

        // Sent once: another pass sends nothing and the cloud holds one order.
        const int pushes = syncPushes(*h.cloud);
        waitFor(h.live->syncEngine().triggerSync());
        QCOMPARE(syncPushes(*h.cloud), pushes);
        QVERIFY(reloaded(list));
        QCOMPARE(countWithClientId(list.orders(), clientId), 1);
    }

    void anOrderWithoutNamesTakesThemFromTheBranchesList() {
        Harness h(standalone);
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        h.live->preferences().setBranchesCache(
            QStringLiteral(
                R"([{"id":"other","name":"x"},{"id":"%1","name":"شعبه آزمون","venue_id":"v-9","venue_name":"کافه آزمون"}])")
                .arg(standin::kBranchCenterId));
        setStandInReachable(*h.cloud, false);

        PlaceOrderRequest bare = latte();
        bare.venueName.reset();
        const ApiResponse<Order> placed = waitFor(h.live->ordersRepository().createOrder(bare));
        QVERIFY(placed.isOffline);
        QCOMPARE(placed.data.branchName, OptText(QStringLiteral("شعبه آزمون")));
        QCOMPARE(placed.data.venueId, OptText(QStringLiteral("v-9")));
        QCOMPARE(placed.data.venueName, OptText(QStringLiteral("کافه آزمون")));
        const auto rows = h.live->syncEngine().localTransport().getUnsettledMutations();
        QCOMPARE(rows.size(), std::size_t(1));
        QVERIFY(rows[0].payload.contains(QStringLiteral("\"store_name\":\"کافه آزمون\"")));

        // Names the caller gave stand over the list's.
        PlaceOrderRequest named = latte();
        named.branchName = QStringLiteral("نام صندوق");
        const ApiResponse<Order> second = waitFor(h.live->ordersRepository().createOrder(named));
        QCOMPARE(second.data.branchName, OptText(QStringLiteral("نام صندوق")));
        QCOMPARE(second.data.venueName, OptText(QStringLiteral("کافه نارنج")));
    }

    void refusedOrderIsShownNotQueued() {
        Harness h(standalone);
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        OrdersRepository &repo = h.live->ordersRepository();

        // Refused while online: the cloud's message, nothing stored for later.
        auto refused = waitFor(h.live->placeOrder().placeOrder(latte(QStringLiteral("brn-unknown"))));
        QVERIFY(!refused);
        QCOMPARE(h.live->placeOrder().error().value_or(QString()),
                 QStringLiteral("شعبه انتخاب‌شده معتبر نیست."));
        QVERIFY(repo.pendingCreates().empty());
        QCOMPARE(h.live->syncEngine().localTransport().getUnsettledMutations().size(), std::size_t(0));

        // Placed offline, refused when the queue sends it: kept with the
        // message, visible, sent again with the next run, discardable.
        setStandInReachable(*h.cloud, false);
        auto offline = waitFor(h.live->placeOrder().placeOrder(latte(QStringLiteral("brn-unknown"))));
        QVERIFY(offline);
        setStandInReachable(*h.cloud, true);
        waitFor(h.live->syncEngine().triggerSync());
        auto refusedList = repo.refusedCreates();
        QCOMPARE(refusedList.size(), std::size_t(1));
        QCOMPARE(refusedList[0].refusedMessage.value_or(QString()),
                 QStringLiteral("شعبه انتخاب‌شده معتبر نیست."));
        QCOMPARE(refusedList[0].order.id, offline->id);
        QVERIFY(h.live->appDatabase().getLocalOrderById(offline->id));
        const int pushes = syncPushes(*h.cloud);
        waitFor(h.live->syncEngine().triggerSync());
        QVERIFY(syncPushes(*h.cloud) > pushes);
        QCOMPARE(repo.refusedCreates().size(), std::size_t(1));
        repo.discardPendingCreate(refusedList[0].clientOrderId);
        QVERIFY(repo.pendingCreates().empty());
        QVERIFY(!h.live->appDatabase().getLocalOrderById(offline->id));
    }

    void aFailingCloudListAnswersWhatIsStoredHere() {
        Harness h(standalone);
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        OrdersRepository &repo = h.live->ordersRepository();
        OrdersQuery today;
        today.branchId = standin::kBranchCenterId;
        today.dateFrom = today.dateTo = calculateBusinessDate(QDateTime::currentDateTime());

        // A day nothing is stored for: the cloud's failure is what the list shows.
        OrdersQuery longAgo = today;
        longAgo.dateFrom = longAgo.dateTo = QStringLiteral("2020-01-01");
        // (The app's own background reads may take faults too: enough for them all.)
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/orders"), 500, 50, {}, QStringLiteral("GET"));
        QVERIFY_THROWS_EXCEPTION(AppError, waitFor(repo.getOrders(longAgo)));
        h.cloud->fake().clearFaults();

        // Once the day's orders are stored here, a cloud fault answers them, marked offline.
        const auto listed = waitFor(repo.getOrders(today));
        QVERIFY(!listed.isOffline);
        QVERIFY(!listed.data.empty());
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/orders"), 500, 50, {}, QStringLiteral("GET"));
        const auto held = waitFor(repo.getOrders(today));
        h.cloud->fake().clearFaults();
        QVERIFY(held.isOffline);
        QCOMPARE(held.data.size(), listed.data.size());

        // A refusal of the read is not a fault of the cloud: it stands.
        h.cloud->fake().failNext(QStringLiteral("/v1/vendor/orders"), 403, 50, {}, QStringLiteral("GET"));
        QVERIFY_THROWS_EXCEPTION(AppError, waitFor(repo.getOrders(today)));
        h.cloud->fake().clearFaults();
    }

    void undecodableQueuedCreateIsKeptAside() {
        Harness h;
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        setStandInReachable(*h.cloud, false);
        Json data = Json::object({{"branch_id", "brn-0001"}, {"items", "not a list"}});
        auto broken = SyncMutationEnvelope::create(QStringLiteral("create"), QStringLiteral("order"),
                                                   QStringLiteral("offline_broken"), data, SyncStrategy::hubFirst);
        h.live->syncEngine().localTransport().queueMutation(broken);
        OrdersRepository &repo = h.live->ordersRepository();
        QCOMPARE(repo.unreadableCreates(), QStringList{QStringLiteral("offline_broken")});

        // Handing the queue to a hub leaves it in place (and says so in the log).
        FakeWorker worker;
        OrderRouting routing = repo.routing();
        routing.worker = &worker;
        repo.setRouting(routing);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("queued order .*offline_broken.* kept aside"));
        QVERIFY(waitFor(repo.flushOfflineOrdersToHub()).empty());
        QCOMPARE(worker.batches, 0);
        QCOMPARE(repo.unreadableCreates(), QStringList{QStringLiteral("offline_broken")});
    }

    // Each turn of the order road leaves its line, tagged with the
    // repository (or the placing's state) and, for a placing, the order's id;
    // a worker's wait for its hub is timed.
    void theOrderRoadIsTraced() {
        Harness h(standalone);
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        OrdersRepository &repo = h.live->ordersRepository();
        TraceLines trace;
        const auto tagged = [](const QString &id) {
            return QRegularExpression::escape(QStringLiteral("[OrdersRepository][#") +
                                              qiro::app::OrderLogger::shortId(id) + u']');
        };

        const auto online = waitFor(repo.createOrder(latte()));
        const QString onlineClient = online.data.clientOrderId.value_or(QString());
        QVERIFY(trace.has(u'^' + tagged(onlineClient) +
                          QStringLiteral(" ▶ createOrder started \\| path=Standalone, items=1, total=190000, "
                                         "fulfillment=dine_in, localId=offline_")));
        QVERIFY(trace.has(tagged(onlineClient) + QStringLiteral(" ▶ createOrder: Path 3 \\(Direct Cloud API\\)$")));
        QVERIFY(trace.has(tagged(online.data.id) +
                          QStringLiteral(" ▶ createOrder: Path 3 cloud response \\| serverOrderNumber=%1$")
                              .arg(online.data.orderNumber.value_or(-1))));

        const auto viaPage = waitFor(h.live->placeOrder().placeOrder(latte()));
        QVERIFY(viaPage);
        QVERIFY(trace.has(QStringLiteral("^\\[PlaceOrderNotifier\\] ▶ placeOrder: started \\| items=1, "
                                         "total=190000, fulfillment=dine_in, clientOrderId=\\(auto\\)$")));
        QVERIFY(trace.has(
            u'^' +
            QRegularExpression::escape(QStringLiteral("[PlaceOrderNotifier][#") +
                                       qiro::app::OrderLogger::shortId(viaPage->id) + u']') +
            QStringLiteral(" ▶ placeOrder: complete \\| isOffline=false, elapsedMs=\\d+, status=%1, orderNumber=%2$")
                .arg(viaPage->status)
                .arg(viaPage->orderNumber.value_or(-1))));

        setStandInReachable(*h.cloud, false);
        const auto offline = waitFor(repo.createOrder(latte()));
        QVERIFY(offline.isOffline);
        QVERIFY(trace.has(
            tagged(offline.data.id) +
            QStringLiteral(" ▶ createOrder: Path 4 \\(Standalone offline\\) \\| hasEngine=true, hasDb=true$")));
        QVERIFY(trace.has(tagged(offline.data.id) + QStringLiteral(" ▶ createOrder: Path 4 queued successfully$")));
        setStandInReachable(*h.cloud, true);

        OrdersQuery query;
        query.branchId = standin::kBranchCenterId;
        waitFor(repo.getOrders(query));
        QVERIFY(trace.has(QStringLiteral("^\\[OrdersRepository\\] ▶ getOrders: fetching from cloud API$")));
        QVERIFY(trace.has(QStringLiteral("^\\[OrdersRepository\\] ▶ getOrders: cloud returned \\d+ order\\(s\\)$")));

        const OrderRouting plain = repo.routing();
        ConnectingWorker worker;
        OrderRouting asWorker = plain;
        asWorker.worker = &worker;
        repo.setRouting(asWorker);
        waitFor(repo.getOrders(query));
        repo.setRouting(plain);
        QVERIFY(
            trace.has(QStringLiteral("^\\[OrdersRepository\\] ▶ getOrders: waiting for Hub connection \\(LAN\\)$")));
        QVERIFY(trace.has(QStringLiteral("^\\[OrdersRepository\\] ⏱ waitForConnection: \\d+ms$")));
        QVERIFY(trace.has(QStringLiteral("^\\[OrdersRepository\\] ▶ getOrders: LAN Hub returned 0 order\\(s\\)$")));
    }

    void lanPathsComeBeforeTheCloud() {
        Harness h(standalone);
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        OrdersRepository &repo = h.live->ordersRepository();
        const OrderRouting plain = repo.routing();
        LocalDbTransport &queue = h.live->syncEngine().localTransport();
        setStandInReachable(*h.cloud, false); // keeps the queue still for counting

        // This desktop is the hub: its order, under the client order id, queued for the cloud.
        FakeHub hub;
        OrderRouting asHub = plain;
        asHub.hub = &hub;
        repo.setRouting(asHub);
        auto onHub = waitFor(repo.createOrder(latte()));
        QVERIFY(onHub.isOffline);
        QCOMPARE(onHub.data.id, onHub.data.clientOrderId.value_or(QString()));
        QCOMPARE(onHub.data.orderNumber.value_or(0), 7);
        QCOMPARE(onHub.data.orderSource, QStringLiteral("pos_app"));
        auto rows = queue.getUnsettledMutations();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].localId, onHub.data.id);
        QVERIFY(rows[0].payload.contains(QStringLiteral("\"strategy\":\"cloudFirst\"")));
        queue.removeMutations({rows[0].localId});

        // A worker: the hub's order, nothing queued here (the hub syncs it).
        FakeWorker worker;
        OrderRouting asWorker = plain;
        asWorker.worker = &worker;
        repo.setRouting(asWorker);
        auto onWorker = waitFor(repo.createOrder(latte()));
        QVERIFY(onWorker.isOffline);
        QVERIFY(onWorker.data.id.startsWith(QLatin1String("hub-")));
        QVERIFY(queue.getUnsettledMutations().empty());

        // A worker whose hub refuses: on to the cloud when it answers.
        setStandInReachable(*h.cloud, true);
        worker.refusal = QStringLiteral("خطا در ثبت سفارش روی هاب محلی");
        PlaceOrderRequest same = latte();
        same.clientOrderId = QStringLiteral("order_worker_same_1");
        auto onCloud = waitFor(repo.createOrder(same));
        QVERIFY(!onCloud.isOffline);
        QVERIFY(onCloud.data.orderNumber.value_or(0) > 0);
        QCOMPARE(onCloud.data.clientOrderId, same.clientOrderId); // the hub's id, not a new one

        // A hub that may hold the order: the caller hears of it, nothing goes
        // to the cloud or the queue, so the order cannot exist twice.
        worker.refusal.reset();
        worker.uncertain = true;
        bool uncertain = false;
        try {
            waitFor(repo.createOrder(latte()));
        } catch (const HubOrderUncertain &) {
            uncertain = true;
        }
        QVERIFY(uncertain);
        QVERIFY(queue.getUnsettledMutations().empty());
        repo.setRouting(plain);
    }

    // A payment is recorded by the worker's hub, else on the stored order and
    // queued (the cloud hears of it from the queue); only an order not stored
    // here goes to the cloud's payment route.
    void aPaymentTakesTheHubThenTheStoredOrderThenTheCloud() {
        Harness h(standalone);
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        OrdersRepository &repo = h.live->ordersRepository();
        const OrderRouting plain = repo.routing();
        const auto placed = waitFor(h.live->placeOrder().placeOrder(latte()));
        QVERIFY(placed && placed->total > 60000);
        const QString id = placed->id;
        const auto cloudPaymentCalls = [&h] {
            int n = 0;
            for (const auto &r : h.cloud->fake().requests())
                if (r.method == u"POST" && r.path.endsWith(QLatin1String("/payments"))) ++n;
            return n;
        };
        const auto storedPaid = [&] {
            return Order::fromJson(*h.live->appDatabase().getLocalOrderById(id)).paidAmount;
        };
        Json part = Json::object({{"amount", 20000}, {"payment_method", "cash"}});

        // On this desktop's hub: kept on the stored order and queued, the
        // hub's table told at once; the cloud not asked.
        FakeHub hub;
        OrderRouting asHub = plain;
        asHub.hub = &hub;
        repo.setRouting(asHub);
        const auto onHub = waitFor(repo.recordPayment(id, part));
        QVERIFY(onHub.isOffline);
        QCOMPARE(onHub.data.paidAmount, 20000.0);
        QCOMPARE(storedPaid(), 20000.0);
        QVERIFY(!hub.synced.empty());
        QCOMPARE(hub.synced.back().paidAmount, 20000.0);
        QCOMPARE(cloudPaymentCalls(), 0);

        // Without an amount: the rest here, queued with amount 0, so the
        // cloud takes what its own total leaves owing.
        const auto rest = waitFor(repo.recordPayment(id, Json::object({{"payment_method", "cash"}})));
        QVERIFY(rest.isOffline);
        QCOMPARE(rest.data.paidAmount, placed->total);
        QVERIFY(rest.data.isPaid);
        QCOMPARE(cloudPaymentCalls(), 0);
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto cloud = qiro::testkit::standInOrder(*h.cloud, id);
                return cloud && cloud->value("paid_amount", 0.0) == placed->total &&
                       cloud->value("payments", Json::array()).size() == 2;
            },
            15000));

        // The worker's hub: recorded there; one that does not take it leaves
        // the payment to the stored order.
        repo.setRouting(plain);
        const QString second = waitFor(h.live->placeOrder().placeOrder(latte()))->id;
        FakeWorker worker;
        worker.paid = rest.data;
        OrderRouting asWorker = plain;
        asWorker.worker = &worker;
        repo.setRouting(asWorker);
        const auto onWorker = waitFor(repo.recordPayment(second, part));
        QVERIFY(onWorker.isOffline);
        QCOMPARE(onWorker.data.id, id); // the hub's answer
        QCOMPARE(int(worker.payments.size()), 1);
        worker.paid.reset();
        const auto here = waitFor(repo.recordPayment(second, part));
        QVERIFY(here.isOffline);
        QCOMPARE(here.data.id, second);
        QCOMPARE(here.data.paidAmount, 20000.0);
        QCOMPARE(int(worker.payments.size()), 2);
        QCOMPARE(cloudPaymentCalls(), 0);

        // An order not stored here: the cloud's payment route answers.
        repo.setRouting(plain);
        QTRY_COMPARE_WITH_TIMEOUT(h.live->syncEngine().localTransport().waitingCount(), 0, 15000);
        h.live->appDatabase().deleteLocalOrders({second});
        const auto onCloud = waitFor(repo.recordPayment(second, part));
        QVERIFY(!onCloud.isOffline);
        QCOMPARE(cloudPaymentCalls(), 1);
        QCOMPARE(onCloud.data.paidAmount, 40000.0);
    }

    // With the cloud away the station lists what it stored with its hub's
    // copies over it: the hub's latest status, each order once.
    void stationOfflineListTakesItsHubsCopies() {
        Harness h(standalone);
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        OrdersRepository &repo = h.live->ordersRepository();
        const OrderRouting plain = repo.routing();
        PlaceOrderRequest request = latte();
        request.placedAt = QDateTime::currentDateTime();
        const Order stored = OrderPayloadBuilder::build(QStringLiteral("ord-hub-1"), request.toJson());
        h.live->appDatabase().upsertLocalOrder(stored.toJson());
        FakeHub hub;
        OrderChanges confirmed;
        confirmed.status = QStringLiteral("confirmed");
        hub.held = {stored.copyWith(confirmed)};
        OrderRouting asHub = plain;
        asHub.hub = &hub;
        repo.setRouting(asHub);
        setStandInReachable(*h.cloud, false);

        OrdersQuery query;
        query.branchId = standin::kBranchCenterId;
        const auto listed = waitFor(repo.getOrders(query));
        QVERIFY(listed.isOffline);
        QCOMPARE(
            std::count_if(listed.data.begin(), listed.data.end(), [](const Order &o) { return o.id == u"ord-hub-1"; }),
            1);
        QCOMPARE(findByClientOrId(listed.data, QStringLiteral("ord-hub-1"))->status, QStringLiteral("confirmed"));
        QCOMPARE(waitFor(repo.getOrder(QStringLiteral("ord-hub-1"))).data.status, QStringLiteral("confirmed"));
        repo.setRouting(plain);
    }

    // A payment recorded while the cloud was away is not wiped by the
    // cloud's answer to the next status move, nor left out of the list.
    void localPaymentSurvivesTheCloudsStatusAnswer() {
        Harness h(standalone);
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        OrdersRepository &repo = h.live->ordersRepository();
        auto placed = waitFor(h.live->placeOrder().placeOrder(latte()));
        QVERIFY(placed);
        const QString id = placed->id;

        setStandInReachable(*h.cloud, false);
        Json pay = Json::object();
        pay["amount"] = 50000;
        pay["payment_method"] = "cash";
        pay["operation_id"] = "pay-offline-1";
        const auto local = waitFor(repo.recordPayment(id, pay));
        QVERIFY(local.isOffline);
        QCOMPARE(local.data.paidAmount, 50000.0);
        setStandInReachable(*h.cloud, true);

        const auto moved = waitFor(repo.updateOrderStatus(id, QStringLiteral("confirmed"), std::nullopt));
        QCOMPARE(moved.data.status, QStringLiteral("confirmed"));
        QCOMPARE(int(moved.data.payments.size()), 1);
        QCOMPARE(moved.data.payments.front().id, QStringLiteral("pay-offline-1"));
        QCOMPARE(moved.data.paidAmount, 50000.0);
        const auto stored = h.live->appDatabase().getLocalOrderById(id);
        QVERIFY(stored);
        QCOMPARE(Order::fromJson(*stored).paidAmount, 50000.0);

        OrdersQuery q;
        q.branchId = standin::kBranchCenterId;
        const auto listed = waitFor(repo.getOrders(q));
        const Order *shown = findByClientOrId(listed.data, id);
        QVERIFY(shown);
        QCOMPARE(shown->status, QStringLiteral("confirmed"));
        QCOMPARE(shown->paidAmount, 50000.0);

        // The same operation again is counted once: answered as stored.
        const auto sent = waitFor(repo.recordPayment(id, pay));
        QCOMPARE(int(sent.data.payments.size()), 1);
        QCOMPARE(sent.data.paidAmount, 50000.0);
    }

    // A status change kept here tells the screens only after the change has
    // returned to its caller (who starts the ticket): their rebuild comes after.
    void aKeptChangeTellsTheScreensOnTheNextTurn() {
        Harness h(standalone);
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        OrdersRepository &repo = h.live->ordersRepository();
        const QString id = waitFor(h.live->placeOrder().placeOrder(latte()))->id;
        setStandInReachable(*h.cloud, false);
        for (int i = 0; i < 50 && h.live->networkService().cloudAvailable(); ++i)
            waitFor(h.live->networkService().checkReachability(false));
        int told = 0;
        QObject::connect(&repo, &OrdersRepository::ordersChanged, &repo, [&told] { ++told; });
        std::optional<int> toldWhenReturned;
        auto change = [](OrdersRepository &r, QString orderId, const int &count,
                         std::optional<int> &seen) -> QCoro::Task<void> {
            const auto kept = co_await r.updateOrderStatus(orderId, QStringLiteral("confirmed"));
            seen = count;
            Q_UNUSED(kept);
        };
        waitFor(change(repo, id, told, toldWhenReturned));
        QVERIFY(toldWhenReturned);
        QCOMPARE(*toldWhenReturned, 0);
        QTRY_VERIFY(told > 0);
    }

    // A change the cloud turns down reaches the caller with its message and
    // is never queued; with the cloud away the same kind of change is kept
    // and queued; one order reads back from this PC, else the offline text.
    void refusalsReachTheCallerAndOfflineChangesWait() {
        Harness h(standalone);
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        OrdersRepository &repo = h.live->ordersRepository();
        LocalDbTransport &queue = h.live->syncEngine().localTransport();
        const QString id = waitFor(h.live->placeOrder().placeOrder(latte()))->id;
        waitFor(repo.cancelOrder(id, QStringLiteral("اشتباه ثبت شد")));
        bool refused = false;
        try {
            waitFor(repo.updateOrderStatus(id, QStringLiteral("preparing")));
        } catch (const AppError &e) {
            refused =
                e.message() == QStringLiteral("وضعیت این سفارش دیگر تغییر نمی‌کند.");
        }
        QVERIFY(refused);
        QCOMPARE(queue.waitingCount(), 0);

        const QString other = waitFor(h.live->placeOrder().placeOrder(latte()))->id;
        setStandInReachable(*h.cloud, false);
        for (int i = 0; i < 50 && h.live->networkService().cloudAvailable(); ++i)
            waitFor(h.live->networkService().checkReachability(false));
        const auto kept = waitFor(repo.updateOrderStatus(other, QStringLiteral("confirmed")));
        QVERIFY(kept.isOffline);
        QCOMPARE(kept.data.status, QStringLiteral("confirmed"));
        QVERIFY(kept.data.printAttemptId && !kept.data.printAttemptId->isEmpty());
        QVERIFY(kept.data.acceptedAt);
        QCOMPARE(kept.data.statusHistories.back().toStatus, QStringLiteral("confirmed"));
        QCOMPARE(queue.waitingCount(), 1);
        const auto row = queue.getPendingEnvelopes().front();
        QCOMPARE(row.action, QStringLiteral("update_status"));
        QCOMPARE(row.localId, other);
        QCOMPARE(row.data.value("print_attempt_id", std::string()), kept.data.printAttemptId->toStdString());
        QCOMPARE(row.data.value("attempt_id", std::string()), kept.data.printAttemptId->toStdString());
        QVERIFY(repo.waitingOrderIds().count(other));

        const auto read = waitFor(repo.getOrder(other));
        QVERIFY(read.isOffline);
        QCOMPARE(read.data.status, QStringLiteral("confirmed"));
        QString missing;
        try {
            waitFor(repo.getOrder(QStringLiteral("ord-none")));
        } catch (const AppError &e) {
            missing = e.message();
        }
        QCOMPARE(missing, QStringLiteral("سفارش مورد نظر در حالت آفلاین یافت نشد."));
    }

    // With the cloud away the list reads this PC's stored rows again on every
    // load: a row changed, narrowed to by status, or removed since the last
    // read shows as it is now, never as it was built before.
    void theOfflineListFollowsTheStoredRows() {
        Harness h(standalone);
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        OrdersRepository &repo = h.live->ordersRepository();
        const QString first = waitFor(h.live->placeOrder().placeOrder(latte()))->id;
        const QString second = waitFor(h.live->placeOrder().placeOrder(latte()))->id;
        setStandInReachable(*h.cloud, false);
        for (int i = 0; i < 50 && h.live->networkService().cloudAvailable(); ++i)
            waitFor(h.live->networkService().checkReachability(false));
        OrdersQuery all;
        all.branchId = standin::kBranchCenterId;
        const auto statusOf = [&](const OrdersQuery &q, const QString &id) {
            const auto listed = waitFor(repo.getOrders(q));
            for (const Order &o : listed.data)
                if (o.id == id) return o.status;
            return QStringLiteral("(absent)");
        };
        QCOMPARE(statusOf(all, first), QStringLiteral("pending"));
        QCOMPARE(statusOf(all, second), QStringLiteral("pending"));

        waitFor(repo.updateOrderStatus(first, QStringLiteral("confirmed")));
        QCOMPARE(statusOf(all, first), QStringLiteral("confirmed"));
        OrdersQuery pending = all;
        pending.status = QStringLiteral("pending");
        QCOMPARE(statusOf(pending, first), QStringLiteral("(absent)"));
        QCOMPARE(statusOf(pending, second), QStringLiteral("pending"));
        waitFor(repo.updateOrderStatus(second, QStringLiteral("preparing")));
        QCOMPARE(statusOf(pending, second), QStringLiteral("(absent)"));
        QCOMPARE(statusOf(all, second), QStringLiteral("preparing"));

        h.live->appDatabase().deleteRows(AppDatabase::localOrders(), QStringLiteral("id = ?"), {SqlValue(first)});
        QCOMPARE(statusOf(all, first), QStringLiteral("(absent)"));
        QCOMPARE(statusOf(all, second), QStringLiteral("preparing"));
    }

    void realtimeStatusEventRefreshesTheList() {
        Harness h;
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        OrdersListNotifier &list = h.live->ordersList();
        QVERIFY(reloaded(list));
        const auto pending = std::find_if(list.orders().begin(), list.orders().end(),
                                          [](const Order &o) { return o.status == u"pending"; });
        QVERIFY(pending != list.orders().end());
        const Order first = *pending;

        // Another device moves the order on; the cloud's event reaches this app.
        Json body = Json::object({{"status", "ready"}});
        waitFor(h.live->apiClient().patch(QStringLiteral("/v1/vendor/orders/") + first.id + QStringLiteral("/status"),
                                          body));
        NotificationPayload event;
        event.type = NotificationType::orderStatusChanged;
        event.orderId = first.id;
        event.status = QStringLiteral("ready");
        emit h.live->realtimeService().eventReceived(event);
        QTRY_VERIFY_WITH_TIMEOUT(findByClientOrId(list.orders(), first.id) &&
                                     findByClientOrId(list.orders(), first.id)->status == u"ready",
                                 15000);
    }
};

QTEST_MAIN(OrdersFlowTest)
#include "tst_orders_flow.moc"
