// The worker's side of the branch LAN against the app's real hub (the
// composition root of a signed-in desktop station and the stand-in cloud):
// the checked connection, where the token may go, order creates that lose
// their reply, the hub's events in the worker's caches, and a waiter's order
// from a tablet running the app as the hub's worker.

#include "lan_hub_fixture.h"
#include "lan_worker_fixture.h"

#include "app/lan_hub_parts.h"
#include "common/async/spawn.h"
#include "core/database/app_database.h"
#include "core/networking/api_client.h"
#include "core/networking/network_service.h"
#include "core/storage/preferences_storage.h"
#include "core/sync/hub_sync_transport.h"
#include "core/sync/lan_worker_client.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_engine.h"
#include "features/auth/data/lookups_repository.h"
#include "features/catalog/presentation/branch_menu_tree.h"
#include "features/lan/coordinator/lan_services_module.h"
#include "features/lan/hub_orders/hub_orders.h"
#include "features/lan/hub_tables/hub_print_part.h"
#include "features/lan/hub_tables/hub_tables_part.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/lan/presentation/lan_devices_page.h"
#include "features/orders/data/order_lan_ports.h"
#include "features/orders/data/orders_repository.h"
#include "features/orders/state/orders_providers.h"
#include "features/printers/data/print_agent_repository.h"
#include "features/tables/data/tables_repository.h"
#include "features/tables/module/tables_module.h"
#include "features/waiter/data/waiter_floor_order.h"
#include "features/waiter/module/waiter_module.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "shared/components/qiro_toast.h"

#include <QScopeGuard>

using namespace qiro;
using namespace qiro::lantest;
using qiro::app::lan::HubWorkerClient;
using qiro::app::lan::LanConnectionState;
using qiro::app::lan::LanDeviceInfo;
namespace orders = qiro::app::orders;

namespace {

orders::PlaceOrderRequest workerLatte(const QString &clientId) {
    orders::PlaceOrderRequest r;
    r.clientOrderId = clientId;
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

// The hub station lists the branch's tables once, so its hub holds them.
bool hubHoldsTables(HubStation &station) {
    common::waitFor(station.root->tablesModule().tables().list(standin::kBranchCenterId, 1));
    return QTest::qWaitFor([&] { return station.root->lanHubParts().tables().getTables().size() >= 12; }, 10000);
}

int ordersWithClientId(HubWorkerClient &worker, const QString &clientId) {
    const auto list = common::waitFor(worker.fetchOrders(standin::kBranchCenterId));
    int n = 0;
    if (list)
        for (const auto &o : *list)
            if (o.clientOrderId == clientId) ++n;
    return n;
}

} // namespace

class LanWorkerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<HubStation> station_;
    QString waiterToken_;

    std::unique_ptr<WorkerTablet> waiter(const QString &id = QStringLiteral("tablet-a")) const {
        // Each tablet signs in anew: a token an earlier test let expire would
        // not read the branch's station keys from the cloud.
        const QString token = station_->token(standin::kWaiterPhone, standin::kWaiterPassword);
        auto tablet = std::make_unique<WorkerTablet>(standin::kVendorId, standin::kBranchCenterId, token, id);
        tablet->cloudBase = station_->cloud->baseUrl().toString();
        return tablet;
    }

private slots:
    void initTestCase() {
        station_ = std::make_unique<HubStation>(app::lan::LanHubOptions::loopbackOnly());
        QVERIFY(station_->waitRunning());
        waiterToken_ = station_->token(standin::kWaiterPhone, standin::kWaiterPassword);
        QVERIFY(!waiterToken_.isEmpty());
    }
    void cleanupTestCase() { station_.reset(); }

    // The hub's health says what it is; the worker joins, the hub lists it,
    // and the endpoint that answered is kept for the next start.
    void joinsTheCheckedHubAndKeepsIt() {
        auto w = waiter();
        QVERIFY(w->connectTo(station_->hub().port()));
        QCOMPARE(w->client->connectedHub()->port, int(station_->hub().port()));
        QVERIFY(QTest::qWaitFor([&] {
            for (const LanDeviceInfo &d : station_->hub().sockets().connectedDevices())
                if (d.deviceId == QLatin1String("tablet-a")) return true;
            return false;
        }));
        const auto saved = w->prefs.getString(HubWorkerClient::kLastHubKey);
        QVERIFY(saved && saved->contains(QString::number(station_->hub().port())));
        QCOMPARE(w->prefs.getBool(HubWorkerClient::kAutoConnectKey), std::optional<bool>(true));

        // A user's disconnect stops automatic reconnection.
        w->client->disconnect(true);
        QVERIFY(w->client->state() == LanConnectionState::disconnected);
        QVERIFY(!w->client->reconnectPending());
        QCOMPARE(w->prefs.getBool(HubWorkerClient::kAutoConnectKey), std::optional<bool>(false));
    }

    // An endpoint that has not just shown itself a hub of this vendor and
    // branch never gets the token: not a typed address, not the saved hub.
    void tokenGoesOnlyToACheckedHub_data() {
        QTest::addColumn<QByteArray>("health");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("saved");
        const auto row = [](const char *name, const Json &health, int status = 200, bool saved = false) {
            QTest::newRow(name) << QByteArray::fromStdString(health.dump()) << status << saved;
        };
        row("no role", hubHealth(standin::kVendorId, standin::kBranchCenterId, nullptr));
        row("print agent", hubHealth(standin::kVendorId, standin::kBranchCenterId, "printer"));
        row("another vendor", hubHealth(standin::kOtherVendorId, standin::kBranchCenterId));
        row("another branch", hubHealth(standin::kVendorId, standin::kBranchNorthId));
        row("no health route", hubHealth(standin::kVendorId, standin::kBranchCenterId), 404);
        row("saved hub moved", hubHealth(standin::kOtherVendorId, {}), 200, true);
    }
    void tokenGoesOnlyToACheckedHub() {
        QFETCH(QByteArray, health);
        QFETCH(int, status);
        QFETCH(bool, saved);
        LoggingEndpoint endpoint(common::json::parseStrict(health), status);
        auto w = waiter();
        if (saved) {
            // The saved hub's address now belongs to something else.
            const LanDeviceInfo old = WorkerTablet::endpoint(endpoint.server.port());
            w->prefs.setString(HubWorkerClient::kLastHubKey, QString::fromStdString(old.toJson().dump()));
            w->client->prepareForAutoConnect();
            QVERIFY(QTest::qWaitFor([&] { return !endpoint.log.isEmpty(); }));
            QVERIFY(QTest::qWaitFor([&] { return w->client->state() == LanConnectionState::disconnected; }));
        } else {
            QVERIFY(!w->connectTo(endpoint.server.port()));
        }
        QVERIFY(!endpoint.log.isEmpty()); // it was asked, without a token
        QVERIFY2(!endpoint.sawToken(), qPrintable(endpoint.log.join(u'\n')));
        QVERIFY(w->client->hubUrl().isEmpty());
        // A print agent's port is never even probed with the worker's session.
        QVERIFY(!common::waitFor(w->client->verifyHub(QStringLiteral("127.0.0.1"), 9500)));
    }

    // The hub's id heard at another endpoint (anything can repeat a beacon)
    // is not followed: nothing reaches it and the pinned connection stays.
    void movedHubIsLeftToTheUser() {
        auto w = waiter();
        QVERIFY(w->connectTo(station_->hub().port()));
        const QString hubId = w->client->connectedHub()->deviceId;
        LoggingEndpoint impostor(hubHealth(standin::kVendorId, standin::kBranchCenterId));
        LanDeviceInfo moved = WorkerTablet::endpoint(impostor.server.port(), hubId);
        moved.vendorId = standin::kVendorId; // what its beacon claims
        moved.branchId = standin::kBranchCenterId;
        w->clock.advance(std::chrono::seconds(3)); // past the gap between attempts
        w->discovery->record(moved);
        w->clock.advance(std::chrono::milliseconds(200)); // the device list is told
        QVERIFY(w->client->isConnected());
        QCOMPARE(w->client->connectedHub()->port, int(station_->hub().port()));
        QVERIFY(common::waitFor(w->client->fetchOrders()).has_value());
        QVERIFY(!impostor.sawToken());
        QVERIFY2(impostor.log.filter(QStringLiteral("/api/lan/ws")).isEmpty(), qPrintable(impostor.log.join(u'\n')));
    }

    // By itself a worker connects only to the hub it was given before (its
    // device id, address and port): never to the first hub-like device it
    // hears, nor to a copy of the given hub's beacon at another endpoint.
    void connectsByItselfOnlyToThePinnedHub() {
        LoggingEndpoint lookalike(hubHealth(standin::kVendorId, standin::kBranchCenterId));
        auto w = waiter();
        const auto hear = [&](const QString &id) {
            LanDeviceInfo copy = WorkerTablet::endpoint(lookalike.server.port(), id);
            copy.vendorId = standin::kVendorId;
            copy.branchId = standin::kBranchCenterId;
            w->discovery->record(copy);
            w->clock.advance(std::chrono::seconds(3));
        };
        hear(QStringLiteral("hub-device"));
        w->client->prepareForAutoConnect();
        QVERIFY(!w->client->pinnedHub());
        QVERIFY(w->client->state() == LanConnectionState::disconnected); // no attempt started
        QVERIFY(lookalike.log.isEmpty());

        // The user picks the station's hub in the finder: it is pinned.
        QVERIFY(w->connectTo(station_->hub().port()));
        const std::optional<LanDeviceInfo> pin = w->client->pinnedHub();
        QVERIFY(pin);
        QCOMPARE(pin->port, int(station_->hub().port()));

        // The link drops; the copy of its beacon elsewhere is not taken, the pinned hub is.
        hear(pin->deviceId);
        w->client->disconnect(false);
        w->clock.advance(std::chrono::seconds(4)); // the first reconnect
        QTRY_VERIFY_WITH_TIMEOUT(w->client->isConnected(), 15000);
        QCOMPARE(w->client->connectedHub()->port, int(station_->hub().port()));
        QVERIFY(!lookalike.sawToken());
        QVERIFY2(lookalike.log.filter(QStringLiteral("/api/lan/ws")).isEmpty(), qPrintable(lookalike.log.join(u'\n')));
    }

    // The hub the user picked refused at first (its station had no branch
    // yet): the worker tries that hub again by itself, and only it, until
    // it answers; the user's disconnect ends that.
    void aPickedHubThatRefusedIsTriedAgain() {
        LanRelay relay(station_->hub().port());
        relay.refuse = true;
        auto w = waiter();
        QVERIFY(!w->connectTo(relay.port()));
        QVERIFY(!w->client->pinnedHub());
        relay.refuse = false;
        QVERIFY(QTest::qWaitFor([&] { return w->client->reconnectPending(); }));
        w->clock.advance(std::chrono::seconds(3));
        QTRY_VERIFY_WITH_TIMEOUT(w->client->isConnected(), 15000);
        QCOMPARE(w->client->connectedHub()->port, int(relay.port()));

        auto other = waiter(QStringLiteral("tablet-b"));
        relay.refuse = true;
        QVERIFY(!other->connectTo(relay.port()));
        other->client->disconnect(true);
        relay.refuse = false;
        other->clock.advance(std::chrono::seconds(60));
        QTest::qWait(200);
        QVERIFY(!other->client->isConnected());
    }

    // A hub whose station is on all branches refuses the waiter: the
    // finder's card says why in the hub's own words, until it lets it in.
    void theFinderShowsWhyTheHubRefused() {
        using app::lan::HubSecurityGuard;
        const auto serves = [this](const QString &branch) {
            if (branch.isEmpty())
                station_->root->vendorContext().setBranchFilter(std::nullopt, std::nullopt);
            else
                station_->root->vendorContext().setBranchFilter(branch, standin::kVenueId);
            return QTest::qWaitFor([&] { return station_->root->lanHub().guard().scope().branchId == branch; }, 5000);
        };
        QVERIFY(serves(QString()));
        auto restore = qScopeGuard([&] { serves(standin::kBranchCenterId); });
        auto w = waiter();
        app::lan::LanDevicesPage finder(
            app::lan::LanDevicesPageDeps{app::lan::LanRole::worker, *w->discovery, *w->client, nullptr, nullptr});
        const auto line = [&] {
            const auto *l = finder.findChild<QLabel *>(QStringLiteral("lanConnectionLine"));
            return l ? l->text() : QString();
        };
        QVERIFY(!w->connectTo(station_->hub().port()));
        QCOMPARE(w->client->refusalText(), HubSecurityGuard::kNoBranchText);
        QTRY_COMPARE(line(), HubSecurityGuard::kNoBranchText); // the card is rebuilt, the old one deleted later

        // A dropped connection is no refusal: nothing of the hub's is made up.
        LanRelay relay(station_->hub().port());
        relay.refuse = true;
        auto other = waiter(QStringLiteral("tablet-b"));
        QVERIFY(!other->connectTo(relay.port()));
        QVERIFY(other->client->refusalText().isEmpty());

        QVERIFY(serves(standin::kBranchCenterId));
        QVERIFY(QTest::qWaitFor([&] { return w->client->reconnectPending(); }));
        w->clock.advance(std::chrono::seconds(3));
        QTRY_VERIFY_WITH_TIMEOUT(w->client->isConnected(), 15000);
        QVERIFY(w->client->refusalText().isEmpty());
        QTRY_VERIFY(line() != HubSecurityGuard::kNoBranchText);
        w->client->disconnect(true);
    }

    // A print agent of the same vendor and branch, found before the hub,
    // never stands in for the hub: the reconnect goes back to the hub.
    void reconnectGoesToTheHubNotTheBranchAgent() {
        auto w = waiter();
        LanDeviceInfo agent = WorkerTablet::endpoint(9500, QStringLiteral("local_print_agent_127.0.0.1"));
        agent.role = app::lan::LanDeviceRole::printer;
        agent.vendorId = standin::kVendorId;
        agent.branchId = standin::kBranchCenterId;
        w->discovery->record(agent);
        QVERIFY(w->connectTo(station_->hub().port()));
        station_->hub().sockets().removeClient(QStringLiteral("tablet-a"));
        QVERIFY(QTest::qWaitFor([&] { return w->client->reconnectPending(); }));
        w->clock.advance(std::chrono::seconds(3));
        QVERIFY(QTest::qWaitFor([&] { return w->client->isConnected(); }));
        QCOMPARE(w->client->connectedHub()->port, int(station_->hub().port()));
    }

    // An order create whose reply is lost goes again under the same client
    // order id while the hub still answers: the hub holds it once.
    void lostOrderReplyIsSentAgainUnderTheSameId() {
        LanRelay relay(station_->hub().port());
        auto w = waiter();
        QVERIFY(w->connectTo(relay.port()));
        const QString id = QStringLiteral("order_tablet-a_lost_1");
        relay.loseOrderReplies = 1;
        const orders::Order order = common::waitFor(w->client->createOrder(workerLatte(id)));
        QCOMPARE(order.clientOrderId, std::optional<QString>(id));
        QVERIFY(order.orderNumber.value_or(0) > 0);
        QCOMPARE(relay.heads.filter(QStringLiteral("POST /api/lan/orders ")).size(), 2);
        QCOMPARE(ordersWithClientId(*w->client, id), 1);

        // Never an answer while the hub still shows itself: the order may
        // exist, so it is placed nowhere else.
        const QString unsure = QStringLiteral("order_tablet-a_unsure_1");
        relay.loseOrderReplies = 100;
        bool uncertain = false;
        try {
            common::waitFor(w->client->createOrder(workerLatte(unsure)));
        } catch (const orders::HubOrderUncertain &) {
            uncertain = true;
        }
        QVERIFY(uncertain);
        relay.loseOrderReplies = 0;
        QCOMPARE(ordersWithClientId(*w->client, unsure), 1);

        // The hub gone with the reply: a plain failure, so the caller may use
        // the cloud (under the same id).
        relay.loseOrderReplies = 1;
        relay.vanishWithLostReply = true;
        bool gone = false;
        try {
            common::waitFor(w->client->createOrder(workerLatte(QStringLiteral("order_tablet-a_gone_1"))));
        } catch (const orders::HubOrderUncertain &) {
            QFAIL("a hub that is gone is no uncertain hub");
        } catch (const std::exception &) {
            gone = true;
        }
        QVERIFY(gone);
        QVERIFY(!w->client->isConnected());
    }

    // Ids in request paths are percent-encoded.
    void idsInPathsAreEncoded() {
        QCOMPARE(HubWorkerClient::idPath(QStringLiteral("/api/lan/orders/"), QStringLiteral("a/../b?x=1#y"),
                                         QStringLiteral("/status")),
                 QStringLiteral("/api/lan/orders/a%2F..%2Fb%3Fx%3D1%23y/status"));
        LanRelay relay(station_->hub().port());
        auto w = waiter();
        QVERIFY(w->connectTo(relay.port()));
        common::waitFor(w->client->updateOrderStatus(QStringLiteral("x/../../tables"), QStringLiteral("ready")));
        QVERIFY(
            relay.heads.contains(QStringLiteral("PATCH /api/lan/orders/x%2F..%2F..%2Ftables/status HTTP/1.1 auth")));
    }

    // The order list's query and a status change's body in the hub's order:
    // the venue before the branch; the status, the print attempt (twice, only
    // when there is one), then who made the change.
    void orderRequestsInTheHubsOrder() {
        LanRelay relay(station_->hub().port());
        auto w = waiter();
        QVERIFY(w->connectTo(relay.port()));
        orders::OrdersQuery query;
        query.venueId = standin::kVenueId;
        query.status = QStringLiteral("pending");
        common::waitFor(w->client->fetchHubOrders(query));
        QVERIFY2(relay.heads.contains(QStringLiteral("GET /api/lan/orders?venue_id=vnu-0001&branch_id=brn-0001&status="
                                                     "pending HTTP/1.1 auth")),
                 qPrintable(relay.heads.join(u'\n')));
        const auto bodyOf = [&relay](const QByteArray &head) {
            for (const QByteArray &r : relay.requests)
                if (r.startsWith(head)) return r.mid(r.indexOf("\r\n\r\n") + 4);
            return QByteArray();
        };
        common::waitFor(
            w->client->updateOrderStatus(QStringLiteral("ord-x1"), QStringLiteral("ready"), QStringLiteral("att-1")));
        QCOMPARE(bodyOf("PATCH /api/lan/orders/ord-x1/status"),
                 QByteArray(R"({"status":"ready","print_attempt_id":"att-1","attempt_id":"att-1",)"
                            R"("device_id":"tablet-a","actor_device_id":"tablet-a"})"));
        common::waitFor(w->client->updateOrderStatus(QStringLiteral("ord-x2"), QStringLiteral("ready")));
        QCOMPARE(bodyOf("PATCH /api/lan/orders/ord-x2/status"),
                 QByteArray(R"({"status":"ready","device_id":"tablet-a","actor_device_id":"tablet-a"})"));
    }

    // A worker station's sync pushes its status changes and payments through
    // the station's own hub client: the hub hears which employee made them.
    void workerStationSyncPushesNameTheEmployee() {
        LanRelay relay(station_->hub().port());
        WorkerStation tablet(*station_->cloud, standin::kWaiterPhone, standin::kWaiterPassword);
        HubWorkerClient &client = tablet.root->lanServices().worker();
        common::waitFor(client.connectToHub(WorkerTablet::endpoint(relay.port())));
        QVERIFY(client.isConnected());
        app::LanWorkerClient &sync = tablet.root->lanWorkerClient();
        QVERIFY(sync.state() == LanConnectionState::connected);
        const orders::Order placed =
            common::waitFor(client.createOrder(workerLatte(QStringLiteral("order_tablet-w_actor_1"))));
        common::waitFor(sync.updateOrderStatus(placed.id, QStringLiteral("ready")));
        common::waitFor(sync.recordPayment(placed.id, Json::object({{"amount", 1000}, {"payment_method", "cash"}})));
        QStringList pushes;
        for (const QByteArray &r : relay.requests)
            if (r.startsWith("PATCH /api/lan/orders/") || r.startsWith("POST /api/lan/orders/" + placed.id.toUtf8()))
                pushes << QString::fromUtf8(r);
        QCOMPARE(pushes.size(), 2);
        for (const QString &push : pushes)
            QVERIFY2(push.contains(QLatin1String(R"("actor_employee_id":"emp-usr-0101")")), qPrintable(push));
        // The socket names the device after its user, on the platform the hub records.
        const auto socket = std::find_if(relay.heads.begin(), relay.heads.end(),
                                         [](const QString &h) { return h.contains(QLatin1String("token=")); });
        QVERIFY(socket != relay.heads.end());
        const QUrlQuery query(QUrl(socket->section(u' ', 1, 1)).query());
        QCOMPARE(query.queryItemValue(QStringLiteral("device_name"), QUrl::FullyDecoded), QStringLiteral("رضا کریمی"));
        QCOMPARE(query.queryItemValue(QStringLiteral("platform")), QStringLiteral("windows"));
    }

    // A worker station's queued order changes go to the hub it is connected
    // to, through its one worker client, and not to the cloud: the create,
    // then its status change and its payment land on the hub's order.
    void workerStationSyncsOrderChangesThroughTheHub() {
        WorkerStation till(*station_->cloud, standin::kOwnerPhone, standin::kOwnerPassword);
        HubWorkerClient &client = till.root->lanServices().worker();
        common::waitFor(client.connectToHub(WorkerTablet::endpoint(station_->hub().port())));
        QVERIFY(client.isConnected());
        app::SyncEngine &engine = till.root->syncEngine();
        QVERIFY(!engine.isHubStation());
        station_->cloud->fake().clearRequests();
        const QString local = QStringLiteral("offline_sync_w1");
        const auto envelope = [](const char *action, const QString &id, const Json &data) {
            return app::SyncMutationEnvelope::create(QString::fromLatin1(action), QStringLiteral("order"), id, data,
                                                     app::SyncStrategy::hubFirst);
        };
        const Json status = Json::object({{"order_id", local.toStdString()}, {"status", "ready"}});
        const Json payment =
            Json::object({{"order_id", local.toStdString()}, {"amount", 95000}, {"payment_method", "cash"}});
        for (const auto &e :
             {envelope("create", local, workerLatte(local).toJson()), envelope("update_status", "st_w1", status),
              envelope("record_payment", "pay_w1", payment)})
            QVERIFY(common::waitFor(engine.stageAndSync(e)));
        QCOMPARE(engine.localTransport().waitingCount(), 0);
        QVERIFY(station_->cloud->fake().requestsTo(QStringLiteral("/v1/vendor/orders/%1/status").arg(local)).isEmpty());
        const auto onHub = station_->root->lanHubParts().orders().store().getOrder(local);
        QVERIFY(onHub);
        QCOMPARE(onHub->status, QStringLiteral("ready"));
        QCOMPARE(int(onHub->payments.size()), 1);
    }

    // One batch of the sync's hub transport: each change settles on its own,
    // a change the hub does not take (a table's) is refused with the reason,
    // and a device that runs the hub itself never pushes to it.
    void hubTransportSettlesEachChangeOfABatch() {
        LanRelay relay(station_->hub().port());
        WorkerStation tablet(*station_->cloud, standin::kOwnerPhone, standin::kOwnerPassword);
        HubWorkerClient &client = tablet.root->lanServices().worker();
        common::waitFor(client.connectToHub(WorkerTablet::endpoint(relay.port())));
        QVERIFY(tablet.root->lanWorkerClient().state() == LanConnectionState::connected);
        Json order = workerLatte(QStringLiteral("offline_h2")).toJson();
        order["client_order_id"] = nullptr;
        const Json unknown = Json::object({{"order_id", "no-such-order"}, {"status", "ready"}});
        const Json payment = Json::object({{"order_id", "offline_h2"}, {"amount", 100}});
        const auto envelope = [](const char *action, const char *entity, const char *id, const Json &data) {
            return app::SyncMutationEnvelope::create(QString::fromLatin1(action), QString::fromLatin1(entity),
                                                     QString::fromLatin1(id), data, app::SyncStrategy::hubFirst);
        };
        const std::vector<app::SyncMutationEnvelope> batch{
            envelope("create", "order", "offline_h2", order), envelope("update_status", "order", "status_h2", unknown),
            envelope("record_payment", "order", "pay_h2", payment),
            envelope("release_table", "table", "tbl-h2", Json::object())};

        app::HubSyncTransport own(&tablet.root->lanWorkerClient(), [] { return true; });
        const auto refused = common::waitFor(own.pushBatch(batch));
        QCOMPARE(refused.retryableIds, (QStringList{"offline_h2", "status_h2", "pay_h2", "tbl-h2"}));
        QVERIFY(refused.succeededIds.isEmpty());

        app::HubSyncTransport hub(&tablet.root->lanWorkerClient(), nullptr);
        const auto r = common::waitFor(hub.pushBatch(batch));
        QCOMPARE(r.succeededIds, (QStringList{"offline_h2", "pay_h2"}));
        QVERIFY(r.retryableIds.isEmpty());
        QCOMPARE(r.failureReason(QStringLiteral("status_h2")),
                 QStringLiteral("هاب سفارش را برای تغییر وضعیت پیدا نکرد"));
        QCOMPARE(r.failureReason(QStringLiteral("tbl-h2")), app::HubSyncTransport::onlyOrdersReason());
        // A payment without its own keys is sent under the change's local id, with who made it.
        QByteArray paid;
        for (const QByteArray &request : relay.requests)
            if (request.startsWith("POST /api/lan/orders/offline_h2/payments")) paid = request;
        const Json body = Json::parse(paid.mid(paid.indexOf("\r\n\r\n") + 4).toStdString(), nullptr, false);
        QCOMPARE(body.value("operation_id", std::string()), std::string("pay_h2"));
        QCOMPARE(body.value("idempotency_key", std::string()), std::string("pay_h2"));
        QCOMPARE(body.value("id", std::string()), std::string("pay_h2"));
        QVERIFY(!body.value("actor_device_id", std::string()).empty());
    }

    // Right after a token refresh the worker asks the hub once with it.
    void refreshedTokenIsShownToTheHub() {
        LanRelay relay(station_->hub().port());
        auto w = waiter();
        QVERIFY(w->connectTo(relay.port()));
        w->token = station_->token(standin::kWaiterPhone, standin::kWaiterPassword);
        const qsizetype before = relay.heads.size();
        w->client->tokenRefreshed();
        QVERIFY(QTest::qWaitFor([&] { return relay.heads.size() > before; }));
        QVERIFY(relay.heads.last().startsWith(QLatin1String("GET /api/lan/tables?branch_id=")));
        QVERIFY(relay.heads.last().endsWith(QLatin1String(" auth")));
    }

    // A worker's order reaches the other worker as the hub's event.
    void otherWorkerSeesTheOrder() {
        auto a = waiter(QStringLiteral("tablet-a"));
        auto b = waiter(QStringLiteral("tablet-b"));
        QVERIFY(a->connectTo(station_->hub().port()));
        QVERIFY(b->connectTo(station_->hub().port()));
        QSignalSpy events(b->client.get(), &HubWorkerClient::hubEvent);
        const QString id = QStringLiteral("order_tablet-a_shared_1");
        const orders::Order order = common::waitFor(a->client->createOrder(workerLatte(id)));
        QVERIFY(QTest::qWaitFor([&] {
            for (const Json &o : b->client->cachedOrders(standin::kBranchCenterId))
                if (o.value("client_order_id", std::string()) == id.toStdString()) return true;
            return false;
        }));
        QVERIFY(events.count() >= 1);
        QCOMPARE(order.orderNumber.has_value(), true);
    }

    // The six seating writes go to the hub with their ids encoded and who
    // made them; a refusal reaches the caller with the hub's own text.
    void seatingGoesThroughTheHub() {
        QVERIFY(hubHoldsTables(*station_));
        app::lan::HubTablesPart &hubTables = station_->root->lanHubParts().tables();
        LanRelay relay(station_->hub().port());
        auto w = waiter();
        QVERIFY(w->connectTo(relay.port()));

        const auto listed = common::waitFor(w->client->fetchTables({}, QStringLiteral("  12 ")));
        QVERIFY(listed.has_value());
        QVERIFY2(relay.heads.contains(QStringLiteral("GET /api/lan/tables?branch_id=brn-0001&search=12 HTTP/1.1 auth")),
                 qPrintable(relay.heads.join(u'\n')));
        QVERIFY(w->prefs.getString(HubWorkerClient::kTablesCachePrefix + standin::kBranchCenterId));
        const auto groups = common::waitFor(w->client->fetchTableGroups());
        QVERIFY(groups.has_value());
        QVERIFY(w->prefs.getString(HubWorkerClient::kTableGroupsCachePrefix + standin::kBranchCenterId));

        const Json seated = common::waitFor(
            w->client->startTableSession(QStringLiteral("tbl-0110"), Json::object({{"occupied_seats", 2}})));
        QCOMPARE(seated.value("table_id", std::string()), std::string("tbl-0110"));
        QVERIFY(hubTables.getTable(QStringLiteral("tbl-0110"))->activeSession);
        const QString session = QString::fromStdString(seated.value("id", std::string()));
        QVERIFY(std::any_of(relay.requests.begin(), relay.requests.end(), [](const QByteArray &r) {
            return r.contains("\"occupied_seats\":2") && r.contains("\"actor_device_id\":\"tablet-a\"");
        }));

        QString refusal;
        try {
            common::waitFor(w->client->startTableSession(QStringLiteral("tbl-0110"), Json::object()));
        } catch (const app::lan::HubRefusal &e) {
            refusal = QString::fromUtf8(e.what());
        }
        QCOMPARE(refusal, QStringLiteral("این میز هم‌اکنون مهمان دارد"));

        const Json longer = common::waitFor(w->client->extendTableTime(session, 150));
        QCOMPARE(longer.value("session_duration_minutes", 0), 150);
        const Json named = common::waitFor(
            w->client->updateTableSession(session, Json::object({{"customer_name", "مهمان"}, {"occupied_seats", 3}})));
        QCOMPARE(named.value("occupied_seats", 0), 3);
        common::waitFor(w->client->joinTables(QStringLiteral("tbl-0110"), {QStringLiteral("tbl-0111")}, 6,
                                              QStringLiteral("occupied")));
        QVERIFY(hubTables.getTable(QStringLiteral("tbl-0111"))->isJoinedChild);
        common::waitFor(w->client->unjoinTable(QStringLiteral("tbl-0110"), QStringLiteral("tbl-0111")));
        QVERIFY(!hubTables.getTable(QStringLiteral("tbl-0111"))->isJoinedChild);
        common::waitFor(w->client->releaseTable(QStringLiteral("tbl-0110")));
        QVERIFY(!hubTables.getTable(QStringLiteral("tbl-0110"))->activeSession);

        // A table id cannot walk the hub's paths.
        try {
            common::waitFor(w->client->releaseTable(QStringLiteral("x/../9")));
        } catch (const std::exception &) {
        }
        QVERIFY(relay.heads.contains(QStringLiteral("POST /api/lan/tables/x%2F..%2F9/release HTTP/1.1 auth")));
    }

    // A worker station whose hub took an order and went away before it
    // answered: with the cloud up the order goes there under the same
    // client order id, and the cloud holds it once after the hub's own
    // push of it too.
    void hubGoneWithTheReplyCloudGetsTheOrderOnce() {
        WorkerStation tablet(*station_->cloud, standin::kWaiterPhone, standin::kWaiterPassword);
        app::lan::HubWorkerClient &client = tablet.root->lanServices().worker();
        LanRelay relay(station_->hub().port());
        common::waitFor(client.connectToHub(WorkerTablet::endpoint(relay.port())));
        QVERIFY(client.isConnected());
        relay.loseOrderReplies = 1;
        relay.vanishWithLostReply = true;
        testkit::FakeCloud &cloud = station_->cloud->fake();
        cloud.clearRequests();

        const QString id = QStringLiteral("order_tablet-w_gone_1");
        const auto placed = common::waitFor(tablet.root->ordersRepository().createOrder(workerLatte(id)));
        QVERIFY(!placed.isOffline);
        QCOMPARE(placed.data.clientOrderId, std::optional<QString>(id));
        QCOMPARE(relay.heads.filter(QStringLiteral("POST /api/lan/orders ")).size(), 1);
        QVERIFY(station_->root->lanHubParts().orders().store().getOrder(id)); // the hub did take it
        common::waitFor(station_->root->syncEngine().triggerSync());

        int creates = 0;
        for (const auto &r : cloud.requestsTo(QStringLiteral("/v1/vendor/orders"), QStringLiteral("POST")))
            if (r.json().value("client_order_id", std::string()) == id.toStdString()) ++creates;
        QCOMPARE(creates, 1);
        int pushed = 0; // the hub's own copy went up too
        for (const auto &r : cloud.requestsTo(QStringLiteral("/v1/vendor/sync/push")))
            for (const Json &m : r.json().value("mutations", Json::array()))
                if (m.value("local_id", std::string()) == id.toStdString()) ++pushed;
        QVERIFY(pushed >= 1);
        int held = 0;
        for (const Json &o : testkit::standInOrders(*station_->cloud))
            if (o.value("client_order_id", std::string()) == id.toStdString()) ++held;
        QCOMPARE(held, 1);
    }

    // A station in the worker role reads and writes the branch's tables,
    // print rules and menu through the hub it is connected to.
    void workerStationUsesTheHub() {
        QVERIFY(hubHoldsTables(*station_));
        WorkerStation till(*station_->cloud, standin::kOwnerPhone, standin::kOwnerPassword);
        app::lan::HubWorkerClient &link = till.root->lanServices().worker();
        common::waitFor(link.connectToHub(WorkerTablet::endpoint(station_->hub().port())));
        QVERIFY(link.isConnected());
        testkit::FakeCloud &cloud = station_->cloud->fake();
        const QString center = standin::kBranchCenterId;

        // Tables: listed and seated on the hub, never on the cloud.
        cloud.clearRequests();
        app::tables::TablesRepository &tables = till.root->tablesModule().tables();
        const auto listed = common::waitFor(tables.list(center, 1));
        QCOMPARE(int(listed.tables.size()), 12);
        const auto seated = common::waitFor(tables.startSession(QStringLiteral("tbl-0109"), {}));
        QVERIFY(!seated.isOffline);
        QVERIFY(station_->root->lanHubParts().tables().getTable(QStringLiteral("tbl-0109"))->activeSession);
        // The hub's refusal of a second seating reaches the caller with its own text, not the cloud.
        QString refusal;
        try {
            common::waitFor(tables.startSession(QStringLiteral("tbl-0109"), {}));
        } catch (const std::exception &e) {
            refusal = QString::fromUtf8(e.what());
        }
        QCOMPARE(refusal, QStringLiteral("این میز هم‌اکنون مهمان دارد"));
        common::waitFor(tables.releaseTable(QStringLiteral("tbl-0109")));
        QVERIFY(!station_->root->lanHubParts().tables().getTable(QStringLiteral("tbl-0109"))->activeSession);
        QVERIFY(cloud.requestsTo(QStringLiteral("/v1/vendor/tables")).isEmpty());
        QVERIFY(cloud.requestsTo(QStringLiteral("/v1/vendor/tables/tbl-0109/sessions")).isEmpty());

        // Print rules: the hub's store holds each change as soon as the call returns.
        app::printers::PrintAgentRepository &rules = till.root->printersModule().agentSource();
        const app::lan::HubPrintPart &hubPrint = station_->root->lanHubParts().print();
        const auto held = [&](const QString &id) {
            for (const auto &r : hubPrint.getPrintRules(center))
                if (r.id == id) return true;
            return false;
        };
        const Json rule = Json::object(
            {{"branch_id", center.toStdString()}, {"printer_id", "prn-hub-1"}, {"template_kind", "kitchen_ticket"}});
        const auto made = common::waitFor(rules.createPrintRule(rule));
        QVERIFY(held(made.id));
        const auto changed = common::waitFor(
            rules.updatePrintRule(made.id, Json::object({{"branch_id", center.toStdString()}, {"copies", 2}})));
        QCOMPARE(changed.copies, 2);
        const std::optional<QString> branch = center;
        const auto read = common::waitFor(rules.fetchPrintRules(branch, true));
        QVERIFY(std::any_of(read.begin(), read.end(), [&](const auto &r) { return r.id == made.id && r.copies == 2; }));
        common::waitFor(rules.deletePrintRule(made.id, center));
        QVERIFY(!held(made.id));
        const auto preset =
            common::waitFor(rules.applyPrintPreset(Json::object({{"branch_id", center.toStdString()},
                                                                 {"preset_type", "cashierOnly"},
                                                                 {"cashier_printer_id", "prn-hub-1"}})));
        QCOMPARE(int(preset.size()), 1);
        QVERIFY(held(preset.front().id));
        // A read without a branch stores nothing: the hub answers for its own
        // branch only, and the rules this till keeps for the other branch stay.
        const QString north = standin::kBranchNorthId;
        till.root->appDatabase().replaceLocalPrintRulesForBranch(
            north, {Json::object({{"id", "rul-north"}, {"branch_id", north.toStdString()}, {"printer_id", "prn-n"}})});
        const auto bare = common::waitFor(link.fetchPrintRules(QString()));
        QVERIFY(bare && !bare->empty());
        QCOMPARE(int(till.root->appDatabase().getLocalPrintRules(north).size()), 1);
        QVERIFY(!till.root->sharedPreferences().containsKey(app::lan::HubWorkerClient::kRulesCachePrefix));

        // The menu: from the hub when the cloud has none for the branch.
        station_->root->preferences().setBranchMenuTreeCache(
            center,
            QStringLiteral(R"({"menus":[{"id":"m-hub","categories":[{"id":"cat-hub","name":"هاب","foods":[]}]}]})"));
        cloud.failNext(QStringLiteral("/v1/vendor/branches/brn-0001/menu-tree"), 404);
        const std::vector<Json> menu = common::waitFor(till.root->branchMenuTree().fetchBranchMenuTree(center));
        QVERIFY(!menu.empty());
        QCOMPARE(menu.front().value("id", std::string()), std::string("cat-hub"));
    }

    // A worker tablet in the store leans on its hub when the cloud lets it
    // down: the branch list names the hub's branch, the tables come from the
    // hub, and a refused token refresh keeps the session for in-store work.
    void workerTabletFallsBackToItsHub() {
        QVERIFY(hubHoldsTables(*station_));
        WorkerStation tablet(*station_->cloud, standin::kWaiterPhone, standin::kWaiterPassword);
        app::lan::HubWorkerClient &link = tablet.root->lanServices().worker();
        common::waitFor(link.connectToHub(WorkerTablet::endpoint(station_->hub().port())));
        QVERIFY(link.isConnected());
        QVERIFY(link.connectedHub());
        testkit::FakeCloud &cloud = station_->cloud->fake();
        const QString center = standin::kBranchCenterId;
        app::LookupsRepository &lookups = tablet.root->lookupsRepository();

        // No usable copy kept: the hub's branch stands in for the list.
        tablet.root->preferences().setBranchesCache(QStringLiteral("not json"));
        cloud.failNext(QStringLiteral("/v1/vendor/lookups/branches"), 500, 3);
        const auto branches = common::waitFor(lookups.fetchBranches());
        QCOMPARE(int(branches.size()), 1);
        QCOMPARE(branches.front().id, center);
        QCOMPARE(branches.front().name, link.connectedHub()->deviceName);
        cloud.clearFaults();

        cloud.failNext(QStringLiteral("/v1/vendor/lookups/tables"), 500, 3);
        const auto tables = common::waitFor(lookups.fetchTables(center));
        QCOMPARE(int(tables.size()), 12);
        QVERIFY(tablet.root->preferences().getBranchTablesCache(center).has_value());
        cloud.clearFaults();

        // The cloud refuses the tablet's tokens: the hub keeps it working.
        auto revoke =
            station_->cloud->db().prepare("UPDATE tokens SET access_expires_at = 0, revoked = 1 WHERE user_id = ?");
        revoke.bind(1, standin::kWaiterUserId.toStdString());
        revoke.step();
        QVERIFY(!common::waitFor(tablet.root->authController().handleRefreshToken()));
        QVERIFY(tablet.root->authController().session().has_value());
    }

    // A waiter's order taken on a worker tablet goes through its app to the
    // hub: the hub numbers it, holds it once and hands it to the cloud once.
    void workerWaiterOrderIsNumberedByTheHub() {
        WorkerStation tablet(*station_->cloud, standin::kWaiterPhone, standin::kWaiterPassword);
        app::lan::HubWorkerClient &client = tablet.root->lanServices().worker();
        app::waiter::WaiterOrdering &ordering = tablet.root->waiterModule().ordering();
        // Without its hub the waiter's floor says so; with it, nothing.
        QVERIFY(ordering.hubNotice && ordering.hubNotice());
        common::waitFor(client.connectToHub(WorkerTablet::endpoint(station_->hub().port())));
        QVERIFY(client.isConnected());
        QVERIFY(!ordering.hubNotice());
        QCOMPARE(tablet.root->ordersRepository().routing().worker, &client);

        orders::PlaceOrderRequest request = workerLatte(QStringLiteral("order_tablet-w_table_1"));
        request.fulfillmentType = QStringLiteral("dine_in");
        request.tableId = QStringLiteral("tbl-0001");
        const std::optional<orders::Order> placed = common::waitFor(ordering.place(request));
        QVERIFY2(placed, qPrintable(ordering.placeError ? ordering.placeError() : QString()));
        QVERIFY(placed->orderNumber.value_or(0) > 0);
        // The source the waiter's order carries to the hub and the cloud.
        QCOMPARE(placed->orderSource, QStringLiteral("pos_app"));
        QCOMPARE(placed->status, QStringLiteral("pending"));
        QCOMPARE(placed->clientOrderId, request.clientOrderId);
        QCOMPARE(ordersWithClientId(client, *request.clientOrderId), 1);

        // The station sends it on: one create, under one key, whatever the retries.
        common::waitFor(station_->root->syncEngine().triggerSync());
        QSet<std::string> keys;
        for (const auto &r : station_->cloud->fake().requests()) {
            if (r.path != u"/v1/vendor/sync/push") continue;
            for (const Json &m : r.json().value("mutations", Json::array()))
                if (m.value("local_id", std::string()) == "order_tablet-w_table_1" &&
                    m.value("action", std::string()) == "create")
                    keys.insert(m.value("idempotency_key", std::string()));
        }
        QCOMPARE(keys.size(), 1);
    }

    // The station's hub goes away and comes back, as after a restart: the
    // waiter's tablet (the app's root in the worker role), which met it
    // before, finds it again within 10 s of its return however long it was
    // gone. Its floor shows the hub's list as the hub orders it and, while
    // the hub is gone, keeps the tables it knew, in the order of their numbers.
    void waiterFindsTheRestartedHubAndKeepsItsFloor() {
        QVERIFY(hubHoldsTables(*station_));
        // The station's address and port, whichever port its hub gets after the restart.
        LanRelay station(station_->hub().port());
        WorkerStation tablet(*station_->cloud, standin::kWaiterPhone, standin::kWaiterPassword);
        HubWorkerClient &client = tablet.root->lanServices().worker();
        common::waitFor(client.connectToHub(WorkerTablet::endpoint(station.port())));
        QVERIFY(client.isConnected());
        app::waiter::WaiterFloorState &floor = tablet.root->waiterModule().floor();
        common::waitFor(floor.refresh());
        const auto numbers = [&floor] {
            QStringList out;
            for (const app::waiter::WaiterTableSession &e : floor.floor())
                out << e.table.tableNumber;
            return out;
        };
        const QStringList known = numbers();
        QVERIFY(known.size() >= 12);
        QStringList listed;
        for (const app::tables::TableModel &t :
             station_->root->lanHubParts().tables().getTables(standin::kBranchCenterId))
            listed << t.tableNumber;
        QCOMPARE(known, listed);
        QStringList byNumber = known;
        std::stable_sort(byNumber.begin(), byNumber.end(), app::waiter::waiterTableNumberBefore);
        const int busy = floor.metrics().occupiedCount;

        // Gone for a while: attempt after attempt fails and the back-off grows.
        station_->hub().stop();
        QVERIFY(QTest::qWaitFor([&] { return !client.isConnected(); }));
        for (int i = 0; i < 6; ++i) {
            QVERIFY(QTest::qWaitFor([&] { return client.reconnectPending(); }));
            const int attempts = client.reconnectAttempts();
            tablet.clock.advance(std::chrono::seconds(60));
            QVERIFY(
                QTest::qWaitFor([&] { return client.reconnectAttempts() > attempts && client.reconnectPending(); }));
        }
        common::waitFor(floor.refresh());
        QCOMPARE(numbers(), byNumber);
        QVERIFY(floor.metrics().occupiedCount >= busy);

        // Back: found again within 10 s of its return.
        common::waitFor(station_->hub().start());
        QVERIFY(station_->hub().isRunning());
        station.retarget(station_->hub().port());
        int seconds = 0;
        while (!client.isConnected() && seconds < 10) {
            tablet.clock.advance(std::chrono::seconds(1));
            ++seconds;
            QTest::qWaitFor([&] { return client.isConnected(); }, 2000);
        }
        QVERIFY2(client.isConnected(), qPrintable(QString::number(seconds)));
        QVERIFY(QTest::qWaitFor([&] { return !floor.isLoading(); }));
        QCOMPARE(numbers(), known);
    }

    // A hub that holds more tables than the floor's hundred lists them all:
    // the waiter's floor shows the first hundred, and they are the lowest
    // numbers, so tables 2 to 9 stay on it.
    void waiterFloorOfALargeHubKeepsItsLowNumbers() {
        testkit::growStandInFloor(*station_->cloud, 130);
        common::waitFor(station_->root->tablesModule().tables().list(standin::kBranchCenterId, 1, 200));
        const app::lan::HubTablesPart &hubTables = station_->root->lanHubParts().tables();
        QVERIFY(QTest::qWaitFor([&] { return hubTables.getTables(standin::kBranchCenterId).size() > 100; }, 10000));
        QStringList lowest;
        for (const app::tables::TableModel &t : hubTables.getTables(standin::kBranchCenterId))
            lowest << t.tableNumber;
        std::stable_sort(lowest.begin(), lowest.end(), app::waiter::waiterTableNumberBefore);
        lowest = lowest.mid(0, 100);

        WorkerStation tablet(*station_->cloud, standin::kWaiterPhone, standin::kWaiterPassword);
        HubWorkerClient &client = tablet.root->lanServices().worker();
        common::waitFor(client.connectToHub(WorkerTablet::endpoint(station_->hub().port())));
        QVERIFY(client.isConnected());
        app::waiter::WaiterFloorState &floor = tablet.root->waiterModule().floor();
        common::waitFor(floor.refresh());
        QCOMPARE(int(floor.floor().size()), 100);
        QStringList shown;
        for (const app::waiter::WaiterTableSession &e : floor.floor())
            shown << e.table.tableNumber;
        for (const QString &n : lowest)
            QVERIFY2(shown.contains(n), qPrintable(n));
    }

    // The floor's order: by number, Persian digits too, numbers before text.
    void tablesInTheOrderOfTheirNumbers_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("2 before 10") << "2"
                                     << "10";
        QTest::newRow("10 before 100") << "10"
                                       << "100";
        QTest::newRow("Persian digits") << QStringLiteral("۹") << "10";
        QTest::newRow("number before text") << "99"
                                            << "A1";
        QTest::newRow("text as text") << "A2"
                                      << "B1";
    }
    void tablesInTheOrderOfTheirNumbers() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QVERIFY(app::waiter::waiterTableNumberBefore(first, second));
        QVERIFY(!app::waiter::waiterTableNumberBefore(second, first));
    }

    // What the station reads from the cloud its hub holds for the branch's
    // workers: an order placed elsewhere (straight into the cloud, no event)
    // reaches a worker's list once the station has listed or opened it;
    // another branch's order never enters the hub.
    void hubHoldsWhatTheStationReadFromTheCloud() {
        testkit::addStandInDineInOrders(*station_->cloud, standin::kBranchCenterId, {QStringLiteral("tbl-0002")}, 1);
        testkit::addStandInDineInOrders(*station_->cloud, standin::kBranchNorthId, {QStringLiteral("tbl-0003")}, 1);
        const std::vector<Json> cloudOrders = testkit::standInOrders(*station_->cloud);
        QVERIFY(cloudOrders.size() >= 2);
        const QString center = QString::fromStdString(cloudOrders[cloudOrders.size() - 2]["id"].get<std::string>());
        const QString north = QString::fromStdString(cloudOrders.back()["id"].get<std::string>());
        app::lan::HubOrderStore &hubOrders = station_->root->lanHubParts().orders().store();
        QVERIFY(!hubOrders.getOrder(center));

        auto tablet = waiter();
        QVERIFY(tablet->connectTo(station_->hub().port()));
        const auto listedByHub = [&](const QString &id) {
            const auto list = common::waitFor(tablet->client->fetchOrders(standin::kBranchCenterId));
            return list &&
                   std::count_if(list->begin(), list->end(), [&](const orders::Order &o) { return o.id == id; }) == 1;
        };
        QVERIFY(!listedByHub(center));

        // The station on every branch's list: both come back, the hub keeps its own.
        orders::OrdersRepository &orders = station_->root->ordersRepository();
        const auto listed = common::waitFor(orders.getOrders(orders::OrdersQuery{}));
        QVERIFY(!listed.isOffline);
        const auto has = [&](const QString &id) {
            return std::any_of(listed.data.begin(), listed.data.end(),
                               [&](const orders::Order &o) { return o.id == id; });
        };
        QVERIFY(has(center));
        QVERIFY(has(north));
        QVERIFY(listedByHub(center));
        QVERIFY(!hubOrders.getOrder(north));

        // An order opened by its id alone is held as well.
        testkit::addStandInDineInOrders(*station_->cloud, standin::kBranchCenterId, {QStringLiteral("tbl-0004")}, 1);
        const QString opened =
            QString::fromStdString(testkit::standInOrders(*station_->cloud).back()["id"].get<std::string>());
        QVERIFY(!hubOrders.getOrder(opened));
        QCOMPARE(common::waitFor(orders.getOrder(opened)).data.id, opened);
        QVERIFY(listedByHub(opened));
        QCOMPARE(common::waitFor(orders.getOrder(north)).data.id, north);
        QVERIFY(!hubOrders.getOrder(north));
    }

    // The hub is away and so is the internet: the worker station's order
    // changes wait in its queue. When the hub comes back and the worker finds
    // it again they go there by themselves, each once, and none is left
    // waiting. (A station and cloud of their own: the cloud is cut while both
    // apps still hold connections to it.)
    void queuedChangesGoToTheHubWhenItComesBack() {
        HubStation station(app::lan::LanHubOptions::loopbackOnly());
        QVERIFY(station.waitRunning());
        LanRelay relay(station.hub().port()); // the station's address, whatever port its hub gets
        WorkerStation till(*station.cloud, standin::kOwnerPhone, standin::kOwnerPassword);
        HubWorkerClient &client = till.root->lanServices().worker();
        common::waitFor(client.connectToHub(WorkerTablet::endpoint(relay.port())));
        QVERIFY(client.isConnected());
        app::SyncEngine &engine = till.root->syncEngine();
        QVERIFY(!engine.isHubStation());

        station.hub().stop();
        QVERIFY(QTest::qWaitFor([&] { return !client.isConnected(); }));
        testkit::setStandInReachable(*station.cloud, false);
        app::NetworkService &network = till.root->networkService();
        for (int i = 0; i < 50 && network.cloudAvailable(); ++i)
            common::waitFor(network.checkReachability(false));
        QVERIFY(!network.cloudAvailable());

        const QString local = QStringLiteral("offline_q1");
        const auto envelope = [](const char *action, const QString &id, const Json &data) {
            return app::SyncMutationEnvelope::create(QString::fromLatin1(action), QStringLiteral("order"), id, data,
                                                     app::SyncStrategy::hubFirst);
        };
        const Json status = Json::object({{"order_id", local.toStdString()}, {"status", "ready"}});
        const Json payment =
            Json::object({{"order_id", local.toStdString()}, {"amount", 95000}, {"payment_method", "cash"}});
        for (const auto &e :
             {envelope("create", local, workerLatte(local).toJson()), envelope("update_status", "st_q1", status),
              envelope("record_payment", "pay_q1", payment)})
            (void)common::waitFor(engine.stageAndSync(e));
        QCOMPARE(engine.localTransport().waitingCount(), 3);

        relay.requests.clear();
        common::waitFor(station.hub().start());
        QVERIFY(station.hub().isRunning());
        relay.retarget(station.hub().port());
        for (int i = 0; i < 120 && !client.isConnected(); ++i) {
            till.clock.advance(std::chrono::seconds(1));
            (void)QTest::qWaitFor([&] { return client.isConnected(); }, 1000);
        }
        QVERIFY(client.isConnected());
        QVERIFY(QTest::qWaitFor([&] { return engine.localTransport().waitingCount() == 0; }, 20000));
        const auto onHub = station.root->lanHubParts().orders().store().getOrder(local);
        QVERIFY(onHub);
        QCOMPARE(onHub->status, QStringLiteral("ready"));
        QCOMPARE(int(onHub->payments.size()), 1);
        const auto sent = [&](const QByteArray &head) {
            return std::count_if(relay.requests.begin(), relay.requests.end(),
                                 [&](const QByteArray &r) { return r.startsWith(head); });
        };
        QCOMPARE(sent("POST /api/lan/orders/sync-batch "), 1);
        QCOMPARE(sent("PATCH /api/lan/orders/" + local.toUtf8()), 1);
        QCOMPARE(sent("POST /api/lan/orders/" + local.toUtf8() + "/payments"), 1);
        QCOMPARE(ordersWithClientId(client, local), 1);
    }

    // A worker settles an order at placing while the cloud takes 25,000 off
    // 320,000: the hub takes "the rest" on its copy and hands it to the cloud
    // as the rest with its operation id, so the cloud records its own total
    // once and confirms the order; the hub's repeat is no second payment. So
    // too with the cloud cut while the order is placed, and with the hub away
    // as well (the worker's queued copy reaches the hub once it is back).
    void workerSettledAtPlacingPaysTheCloudsTotal_data() {
        QTest::addColumn<int>("away"); // 0 nothing, 1 the cloud, 2 the cloud and the hub
        QTest::newRow("cloud up") << 0;
        QTest::newRow("cloud cut") << 1;
        QTest::newRow("cloud cut, hub away") << 2;
    }
    void workerSettledAtPlacingPaysTheCloudsTotal() {
        QFETCH(int, away);
        HubStation station(app::lan::LanHubOptions::loopbackOnly());
        QVERIFY(station.waitRunning());
        LanRelay relay(station.hub().port());
        const Json promotion = {
            {"name", "تخفیف کباب"},
            {"activation_type", "automatic"},
            {"is_active", true},
            {"rules", Json::array({Json{{"rule_type", "discount_order_fixed"}, {"rule_value", "25000"}},
                                   Json{{"rule_type", "min_order_amount"}, {"rule_value", "300000"}}})}};
        common::waitFor(station.root->apiClient().post(QStringLiteral("/v1/vendor/promotions"), promotion));
        WorkerStation till(*station.cloud, standin::kOwnerPhone, standin::kOwnerPassword, true);
        till.window->show();
        // The shell's fallback host: this root runs no router of its own.
        app::QiroToast::setRootWindow(till.window.get());
        const auto unhost = qScopeGuard([] { app::QiroToast::setRootWindow(nullptr); });
        HubWorkerClient &client = till.root->lanServices().worker();
        common::waitFor(client.connectToHub(WorkerTablet::endpoint(relay.port())));
        QVERIFY(client.isConnected());
        app::NetworkService &network = till.root->networkService();
        const auto cloudIs = [&](bool up) {
            for (int i = 0; i < 50 && network.cloudAvailable() != up; ++i)
                common::waitFor(network.checkReachability(false));
            return network.cloudAvailable() == up;
        };
        if (away >= 1) {
            testkit::setStandInReachable(*station.cloud, false);
            QVERIFY(cloudIs(false));
        }
        if (away == 2) {
            station.hub().stop();
            QVERIFY(QTest::qWaitFor([&] { return !client.isConnected(); }));
        }

        const QString local = QStringLiteral("offline_settled_%1").arg(away);
        orders::PlaceOrderRequest r = workerLatte(local);
        r.items[0].foodId = QStringLiteral("fd-0006");
        r.items[0].foodName = QStringLiteral("کباب کوبیده");
        r.items[0].unitPrice = r.items[0].subtotal = r.items[0].totalPrice = 320000;
        r.subtotal = r.total = 320000;
        r.status = QStringLiteral("confirmed");
        r.paymentStatus = QStringLiteral("paid");
        r.paymentMethod = QStringLiteral("cash");
        orders::PlaceOrderNotifier &placing = till.root->placeOrder();
        placing.cloudPriceWait = std::chrono::milliseconds(200);
        QSignalSpy totalChanged(&placing, &orders::PlaceOrderNotifier::cloudTotalDiffers);
        const std::optional<orders::Order> placed = common::waitFor(placing.placeOrder(r));
        QVERIFY(placed);
        const auto settled = placing.lastSettlement();
        QVERIFY(settled);
        QVERIFY2(!settled->paymentError, qPrintable(settled->paymentError.value_or(QString())));
        QVERIFY(!settled->cloudTotal);
        QCOMPARE(settled->recorded, 320000.0);

        if (away == 2) {
            common::waitFor(station.hub().start());
            QVERIFY(station.hub().isRunning());
            relay.retarget(station.hub().port());
            for (int i = 0; i < 120 && !client.isConnected(); ++i) {
                till.clock.advance(std::chrono::seconds(1));
                (void)QTest::qWaitFor([&] { return client.isConnected(); }, 1000);
            }
            QVERIFY(client.isConnected());
            QVERIFY(QTest::qWaitFor(
                [&] { return station.root->lanHubParts().orders().store().getOrder(local).has_value(); }, 20000));
        }
        if (away >= 1) {
            testkit::setStandInReachable(*station.cloud, true);
            QVERIFY(cloudIs(true));
        }
        app::SyncEngine &workerSync = till.root->syncEngine();
        app::SyncEngine &hubSync = station.root->syncEngine();
        std::optional<Json> inCloud;
        int polls = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (polls++ % 50 == 0) {
                    common::spawn(workerSync.triggerSync(), QStringLiteral("worker sync"));
                    common::spawn(hubSync.triggerSync(), QStringLiteral("hub sync"));
                }
                inCloud.reset();
                for (const Json &o : testkit::standInOrders(*station.cloud))
                    if (o.value("client_order_id", std::string()) == local.toStdString()) inCloud = o;
                return inCloud && inCloud->value("paid_amount", 0.0) > 0 &&
                       workerSync.localTransport().waitingCount() == 0 && hubSync.localTransport().waitingCount() == 0;
            },
            30000));
        QCOMPARE(inCloud->value("total", 0.0), 295000.0);
        QVERIFY2(inCloud->value("paid_amount", 0.0) == 295000.0, inCloud->dump().c_str());
        QCOMPARE(inCloud->value("payments", Json::array()).size(), std::size_t(1));
        QCOMPARE(inCloud->value("status", std::string()), std::string("confirmed"));

        // The hub's copy once it reads the order back from the cloud.
        const QString cloudId = QString::fromStdString(inCloud->value("id", std::string()));
        common::waitFor(station.root->ordersRepository().getOrder(cloudId));
        const auto onHub = station.root->lanHubParts().orders().store().getOrder(cloudId);
        QVERIFY(onHub);
        QCOMPARE(onHub->total, 295000.0);
        QCOMPARE(onHub->paidAmount, 295000.0);
        QCOMPARE(int(onHub->payments.size()), 1);
        QCOMPARE(onHub->status, QStringLiteral("confirmed"));

        // The worker's cashier hears the cloud's total and the difference once.
        QVERIFY(QTest::qWaitFor([&] { return !totalChanged.isEmpty(); }, 20000));
        QCOMPARE(qvariant_cast<orders::Order>(totalChanged.first().at(0)).total, 295000.0);
        QCOMPARE(totalChanged.first().at(1).toDouble(), 320000.0);
        const auto warningsShown = [&] {
            QStringList shown;
            for (app::QiroToastItem *t : app::QiroToast::visibleToasts(till.window.get())) {
                if (t->kind() != app::ToastKind::warning) continue;
                shown << t->accessibleName() + u' ' + t->accessibleDescription();
            }
            return shown;
        };
        const QStringList notices = warningsShown();
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].contains(QStringLiteral("۲۹۵")) && notices[0].contains(QStringLiteral("۲۵")),
                 qPrintable(notices[0]));
        common::spawn(workerSync.triggerSync(), QStringLiteral("worker sync"));
        common::spawn(hubSync.triggerSync(), QStringLiteral("hub sync"));
        QVERIFY(QTest::qWaitFor([&] { return workerSync.localTransport().waitingCount() == 0; }, 5000));
        QCOMPARE(totalChanged.size(), 1);
        QCOMPARE(warningsShown().size(), 1);
    }

    // A worker's payment above what the hub holds owed is refused with the
    // hub's reason and kept nowhere; a part payment asking to confirm reaches
    // the cloud with its operation id and the status asked for, once however
    // often it is sent.
    void workerPaymentsKeepTheHubsBounds() {
        HubStation station(app::lan::LanHubOptions::loopbackOnly());
        QVERIFY(station.waitRunning());
        WorkerStation till(*station.cloud, standin::kOwnerPhone, standin::kOwnerPassword);
        HubWorkerClient &client = till.root->lanServices().worker();
        common::waitFor(client.connectToHub(WorkerTablet::endpoint(station.hub().port())));
        QVERIFY(client.isConnected());
        orders::OrdersRepository &repo = till.root->ordersRepository();
        const QString local = QStringLiteral("offline_bounds_1");
        const orders::Order placed = common::waitFor(repo.createOrder(workerLatte(local))).data;

        QString refusal;
        try {
            common::waitFor(repo.recordPayment(placed.id, Json{{"amount", 200000}, {"payment_method", "cash"}}));
        } catch (const std::exception &e) {
            refusal = QString::fromUtf8(e.what());
        }
        QCOMPARE(refusal, QStringLiteral("مبلغ پرداخت بیش از مانده سفارش است"));
        if (const auto kept = till.root->appDatabase().getLocalOrderById(placed.id))
            QVERIFY(orders::Order::fromJson(*kept).payments.empty());
        QCOMPARE(till.root->syncEngine().localTransport().waitingCount(), 0);

        // In the cloud before the payment, so that the payment travels on its own.
        app::SyncEngine &hubSync = station.root->syncEngine();
        const auto cloudCopy = [&]() -> std::optional<Json> {
            for (const Json &o : testkit::standInOrders(*station.cloud))
                if (o.value("client_order_id", std::string()) == local.toStdString()) return o;
            return std::nullopt;
        };
        int polls = 0;
        const auto synced = [&](const std::function<bool(const Json &)> &done) {
            return QTest::qWaitFor(
                [&] {
                    if (polls++ % 50 == 0) common::spawn(hubSync.triggerSync(), QStringLiteral("hub sync"));
                    const auto o = cloudCopy();
                    return o && done(*o) && hubSync.localTransport().waitingCount() == 0;
                },
                30000);
        };
        QVERIFY(synced([](const Json &) { return true; }));

        const Json part = {{"amount", 50000},
                           {"payment_method", "cash"},
                           {"advance_to_status", "confirmed"},
                           {"operation_id", "op-part-1"}};
        for (int i = 0; i < 2; ++i)
            QCOMPARE(common::waitFor(repo.recordPayment(placed.id, part)).data.status, QStringLiteral("confirmed"));
        QVERIFY(synced([](const Json &o) { return o.value("paid_amount", 0.0) > 0; }));
        const std::optional<Json> inCloud = cloudCopy();
        QCOMPARE(inCloud->value("paid_amount", 0.0), 50000.0);
        QCOMPARE(inCloud->value("status", std::string()), std::string("confirmed"));
        const Json payments = inCloud->value("payments", Json::array());
        QCOMPARE(payments.size(), std::size_t(1));
        QCOMPARE(payments[0].value("operation_id", std::string()), std::string("op-part-1"));
    }

    // A worker station's order list comes from its hub: its own order and
    // the till's, each once, kept once here after the cloud renamed them, and
    // still listed from the hub with the cloud cut; so is the branch's menu,
    // as the station last read it. (Cuts the shared cloud: last.)
    void workerReadsTheBranchThroughItsHub() {
        WorkerStation tablet(*station_->cloud, standin::kWaiterPhone, standin::kWaiterPassword);
        app::lan::HubWorkerClient &client = tablet.root->lanServices().worker();
        common::waitFor(client.connectToHub(WorkerTablet::endpoint(station_->hub().port())));
        QVERIFY(client.isConnected());
        orders::OrdersRepository &orders = tablet.root->ordersRepository();
        const QString mine = QStringLiteral("order_tablet-w_list_1");
        const QString till = QStringLiteral("order_till_list_1");
        QVERIFY(common::waitFor(orders.createOrder(workerLatte(mine))).isOffline);
        QVERIFY(common::waitFor(station_->root->ordersRepository().createOrder(workerLatte(till))).isOffline);
        // The cloud takes both and the hub renames them.
        common::waitFor(station_->root->syncEngine().triggerSync());
        QTRY_VERIFY_WITH_TIMEOUT(
            !station_->root->lanHubParts().orders().store().getOrder(mine)->id.startsWith(QLatin1String("order_")),
            10000);

        const auto listedOnce = [&](const std::vector<orders::Order> &list, const QString &clientId) {
            return std::count_if(list.begin(), list.end(),
                                 [&](const orders::Order &o) { return o.clientOrderId == clientId; }) == 1;
        };
        orders::OrdersQuery query;
        query.branchId = standin::kBranchCenterId;
        const auto before = common::waitFor(orders.getOrders(query));
        QVERIFY(before.isOffline); // the hub's list, not the cloud's
        QVERIFY(listedOnce(before.data, mine));
        QVERIFY(listedOnce(before.data, till));
        const auto rows = tablet.root->appDatabase().getLocalOrders({});
        QCOMPARE(std::count_if(rows.begin(), rows.end(),
                               [&](const Json &r) { return orders::Order::fromJson(r).clientOrderId == mine; }),
                 1);

        // The station has read the branch's menu from the cloud; the tablet never has.
        const QString center = standin::kBranchCenterId;
        app::PreferencesStorage &stationPrefs = station_->root->preferences();
        stationPrefs.removeBranchMenuTreeCache(center);
        const std::vector<Json> menuAtStation =
            common::waitFor(station_->root->branchMenuTree().fetchBranchMenuTree(center));
        QVERIFY(!menuAtStation.empty());
        const std::optional<QString> stationTree = stationPrefs.getBranchMenuTreeCache(center);
        QVERIFY(stationTree);
        QVERIFY(!tablet.root->preferences().getBranchMenuTreeCache(center));

        station_->cutCloud();
        testkit::FakeCloud &cloud = station_->cloud->fake();
        cloud.clearRequests();
        app::NetworkService &network = tablet.root->networkService();
        for (int i = 0; i < 3 && network.cloudAvailable(); ++i)
            common::waitFor(network.checkReachability(false));
        QVERIFY(!network.cloudAvailable());
        const auto cut = common::waitFor(orders.getOrders(query));
        QVERIFY(cut.isOffline);
        QVERIFY(listedOnce(cut.data, mine));
        QVERIFY(listedOnce(cut.data, till));
        const auto one = common::waitFor(orders.getOrder(till));
        QCOMPARE(one.data.clientOrderId, std::optional<QString>(till));

        // The menu: the hub's tree, as the station read it, also kept on the tablet for later.
        const std::vector<Json> menuAtTablet =
            common::waitFor(tablet.root->branchMenuTree().fetchBranchMenuTree(center));
        const auto ids = [](const std::vector<Json> &categories) {
            QStringList out;
            for (const Json &c : categories)
                out << QString::fromStdString(c.value("id", std::string()));
            return out;
        };
        QCOMPARE(ids(menuAtTablet), ids(menuAtStation));
        const std::optional<QString> kept = tablet.root->preferences().getBranchMenuTreeCache(center);
        QVERIFY(kept);
        QCOMPARE(common::json::parseStrict(kept->toUtf8()), common::json::parseStrict(stationTree->toUtf8()));
        QVERIFY(cloud.requests().isEmpty());
    }
};

QTEST_MAIN(LanWorkerTest)
#include "tst_lan_worker.moc"
