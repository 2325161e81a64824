// Orders through the real composition root against the stand-in cloud.

#include "tests/auth/app_window_harness.h"

#include "core/errors/app_error.h"
#include "core/networking/api_client.h"
#include "core/notifications/notification_payload.h"
#include "core/realtime/realtime_service.h"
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

int postsOfOrders(StandInCloud &cloud) {
    int n = 0;
    for (const auto &r : cloud.fake().requests())
        if (r.method == u"POST" && r.path == u"/v1/vendor/orders") ++n;
    return n;
}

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

    void placesOnlineAndOfflineAcrossARestart() {
        Harness h;
        waitFor(h.auth().bootstrap());
        h.signInWithCode();

        // Online: the cloud numbers it.
        auto online = waitFor(h.live->placeOrder().placeOrder(latte()));
        QVERIFY(online);
        QVERIFY(!h.live->placeOrder().lastWasOffline());
        QVERIFY(online->orderNumber.value_or(0) > 0);

        // Unreachable: kept on this PC with a temporary number.
        h.cloud->fake().dropNext(QStringLiteral("/v1/vendor/orders"), 20, QStringLiteral("POST"));
        auto offline = waitFor(h.live->placeOrder().placeOrder(latte()));
        QVERIFY(offline);
        QVERIFY(h.live->placeOrder().lastWasOffline());
        QCOMPARE(offline->displayNumber(), QStringLiteral("موقتی"));
        const QString clientId = offline->id;
        h.cloud->fake().clearFaults();

        // A restart on the same data folder still holds it, and sends it once.
        // The credentials store outlives the app, as the system's store does.
        const auto kept = dynamic_cast<FakeSecureStorage &>(h.live->secureStorage()).values;
        h.root.reset();
        CompositionRootOptions again = h.options({});
        auto store = std::make_unique<FakeSecureStorage>(&h.clock);
        store->values = kept;
        again.secureStorage = std::move(store);
        h.root = std::make_unique<CompositionRoot>(std::move(again));
        h.live = h.root.get();
        waitFor(h.auth().bootstrap());
        QVERIFY(h.auth().isAuthenticated());
        OrdersRepository &repo = h.live->ordersRepository();
        QCOMPARE(repo.pendingCreates().size(), std::size_t(1));

        // The list's next load sends it before reading.
        OrdersListNotifier &list = h.live->ordersList();
        QVERIFY(reloaded(list));
        QVERIFY(repo.pendingCreates().empty());
        const Order *synced = findByClientOrId(list.orders(), clientId);
        QVERIFY(synced);
        QVERIFY(synced->orderNumber.value_or(0) > 0);
        // Sent once: nothing is left to send again.
        const int posts = postsOfOrders(*h.cloud);
        QCOMPARE(waitFor(repo.flushPendingCreates()), 0);
        QCOMPARE(postsOfOrders(*h.cloud), posts);
        QVERIFY(synced->id != clientId);
    }

    void refusedOrderIsShownNotQueued() {
        Harness h;
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        OrdersRepository &repo = h.live->ordersRepository();

        // Refused while online: the cloud's message, nothing stored for later.
        auto refused = waitFor(h.live->placeOrder().placeOrder(latte(QStringLiteral("brn-unknown"))));
        QVERIFY(!refused);
        QCOMPARE(h.live->placeOrder().error().value_or(QString()),
                 QStringLiteral("شعبه انتخاب‌شده معتبر نیست."));
        QVERIFY(repo.pendingCreates().empty());

        // Refused when a stored create is sent: kept with the message, not resent, discardable.
        h.cloud->fake().dropNext(QStringLiteral("/v1/vendor/orders"), 20, QStringLiteral("POST"));
        auto offline = waitFor(h.live->placeOrder().placeOrder(latte(QStringLiteral("brn-unknown"))));
        QVERIFY(offline);
        h.cloud->fake().clearFaults();
        QCOMPARE(waitFor(repo.flushPendingCreates()), 0);
        auto refusedList = repo.refusedCreates();
        QCOMPARE(refusedList.size(), std::size_t(1));
        QCOMPARE(refusedList[0].refusedMessage.value_or(QString()),
                 QStringLiteral("شعبه انتخاب‌شده معتبر نیست."));
        const int posts = postsOfOrders(*h.cloud);
        QCOMPARE(waitFor(repo.flushPendingCreates()), 0);
        QCOMPARE(postsOfOrders(*h.cloud), posts);
        repo.discardPendingCreate(refusedList[0].clientOrderId);
        QVERIFY(repo.pendingCreates().empty());
    }

    void undecodableStoredCreateIsKeptAside() {
        Harness h;
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        Json row = Json::object();
        row["id"] = "local-broken";
        row["client_order_id"] = "local-broken";
        row["branch_id"] = "brn-0001";
        row["pending_create"] = Json::object({{"branch_id", "brn-0001"}, {"items", "not a list"}});
        h.live->appDatabase().upsertLocalOrder(row);
        OrdersRepository &repo = h.live->ordersRepository();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("stored create .*local-broken.* cannot be decoded"));
        QCOMPARE(waitFor(repo.flushPendingCreates()), 0);
        QCOMPARE(repo.unreadableCreates(), QStringList{QStringLiteral("local-broken")});
        QVERIFY(h.live->appDatabase().getLocalOrderById(QStringLiteral("local-broken")));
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
