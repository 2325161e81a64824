// The station's notice of a waiter's order, through the app's real
// composition root, its hub on 127.0.0.1 and the stand-in cloud: one notice
// per order, whether it came live, held by the waiter while the station was
// down and delivered in a batch after the station's restart, or created anew
// after it. A pending waiter order prints only on the station's confirm, so
// a notice missed is a ticket never printed.

#include <QApplication>
#include <QRegularExpression>
#include <QtTest>

#include "app/lan_hub_parts.h"
#include "common/text/persian_digits.h"
#include "core/database/app_database.h"
#include "core/notifications/notification_sound_service.h"
#include "core/platform/notifications/desktop_notifier.h"
#include "core/realtime/realtime_service.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/sync/sync_engine.h"
#include "features/lan/coordinator/lan_services_module.h"
#include "features/lan/hub/lan_hub_server.h"
#include "features/lan/hub_orders/hub_orders.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/orders/data/place_order_request.h"
#include "features/orders/module/orders_module.h"
#include "features/orders/module/pending_orders_counter.h"
#include "features/orders/state/orders_providers.h"
#include "lan_hub_fixture.h"

using namespace qiro;
using namespace qiro::lantest;
namespace standin = testkit::standin;

namespace {

constexpr int kWait = 15000;
const QString kArrivalsKey = QStringLiteral("orders.arrivals_awaiting_confirm");

Json teaOrder(const QString &clientId, const char *table) {
    Json body = Json::object({{"client_order_id", clientId.toStdString()}, {"status", "pending"}});
    body["table_number"] = table;
    body["fulfillment_type"] = "dine_in";
    body["items"] = Json::array({Json::object({{"name", "چای"}, {"unit_price", 40000}, {"quantity", 1}})});
    return body;
}

// The keys the app keeps between runs: one store the test holds for both roots.
class SharedKeys final : public app::SecureStorage {
public:
    explicit SharedKeys(app::SecureStorage &inner) : inner_(inner) {}
    QCoro::Task<std::optional<QString>> read(QString key) override { co_return co_await inner_.read(key); }
    QCoro::Task<void> write(QString key, QString value) override { co_await inner_.write(key, value); }
    QCoro::Task<void> remove(QString key) override { co_await inner_.remove(key); }
    QString backendName() const override { return inner_.backendName(); }

private:
    app::SecureStorage &inner_;
};

// A station whose app can be shut and started again over the same files and
// keys, as a restart of the program finds them (the session is restored).
class RestartableStation {
public:
    RestartableStation() {
        testkit::StandInCloud::Options o;
        o.dataDirectory = cloudDir.path();
        o.quiet = true;
        cloud = std::make_unique<testkit::StandInCloud>(o);
        testkit::installDefaultRoutes(*cloud);
        start();
    }
    ~RestartableStation() { root.reset(); }

    void start() {
        app::CompositionRootOptions a;
        a.env = app::AppEnv::forBaseUrl(cloud->baseUrl().toString());
        a.paths = std::make_unique<app::FixedAppPaths>(appDir.path());
        a.secureStorage = std::make_unique<SharedKeys>(keys);
        a.agentStarter = [](const QString &, const QStringList &) { return true; };
        a.desktop.supervisor.isAgentAlive = []() -> QCoro::Task<bool> { co_return false; };
        a.desktop.supervisor.isProcessRunning = [](const QStringList &) { return false; };
        app::lan::LanHubOptions hub;
        hub.bindAddress = QHostAddress(QHostAddress::LocalHost);
        a.lanHub = hub;
        auto fake = std::make_unique<app::FakeDesktopNotifier>();
        notifier = fake.get();
        a.desktopNotifier = std::move(fake);
        a.chimePlayer = [] { return std::make_unique<app::FakeChimePlayer>(); };
        a.clock = &clock;
        root = std::make_unique<app::CompositionRoot>(std::move(a));
        common::waitFor(root->authController().bootstrap());
        if (!root->authController().isAuthenticated()) {
            const app::AuthSession session = common::waitFor(
                root->authRepository().signinWithPassword(standin::kOwnerPhone, standin::kOwnerPassword));
            common::waitFor(root->authController().setSession(session));
        }
        root->vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
    }
    void restart() {
        stop();
        start();
    }
    void stop() {
        notifier = nullptr;
        root.reset();
    }

    app::lan::LanHubServer &hub() const { return root->lanHub().server(); }
    bool waitServing() const {
        return QTest::qWaitFor(
            [this] {
                return hub().isRunning() && root->lanHubParts().orders().isRunning() &&
                       root->lanHub().guard().scope().branchId == standin::kBranchCenterId;
            },
            kWait);
    }
    QString arrivalsPath() const {
        return QString::fromStdString(root->appDatabase().database().path()) + QStringLiteral(".arrivals");
    }
    QByteArray arrivalsFile() const {
        QFile file(arrivalsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QUrl hubUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(hub().port())); }

    // The notices posted since the app last started that name this order.
    int noticesOf(const QString &clientId) const {
        if (clientId.isEmpty()) return 0;
        int n = 0;
        for (const auto &notice : notifier->posted)
            if (notice.id.contains(clientId)) ++n;
        return n;
    }

    common::FakeClock clock{QDateTime::currentDateTimeUtc()};
    QTemporaryDir cloudDir;
    QTemporaryDir appDir;
    app::FakeSecureStorage keys{&clock};
    std::unique_ptr<testkit::StandInCloud> cloud;
    std::unique_ptr<app::CompositionRoot> root;
    app::FakeDesktopNotifier *notifier = nullptr;
};

} // namespace

class LanHubNoticesTest : public QObject {
    Q_OBJECT

private slots:
    void everyWaiterOrderRingsTheStationOnce() {
        RestartableStation station;
        QVERIFY(station.waitServing());
        const QString waiter = signInToken(*station.cloud, standin::kWaiterPhone, standin::kWaiterPassword);
        QVERIFY(!waiter.isEmpty());
        const auto as = [&] {
            return WorkerHeaders{standin::kVendorId, standin::kBranchCenterId, QStringLiteral("tablet-1"), waiter};
        };
        // The cloud has had every order and echoed it back: a late echo would show here.
        const auto settled = [&] {
            common::waitFor(station.root->syncEngine().triggerSync());
            QTest::qWait(0);
        };

        // Live.
        QCOMPARE(hubRequest(station.hubUrl(), "POST", "/api/lan/orders", as(),
                            QByteArray::fromStdString(teaOrder("held-live-1", "7").dump()))
                     .status,
                 201);
        QTRY_COMPARE_WITH_TIMEOUT(station.noticesOf("held-live-1"), 1, kWait);
        // Its number in Persian digits, as the cloud's notice says it.
        const auto live = std::find_if(station.notifier->posted.begin(), station.notifier->posted.end(),
                                       [](const auto &n) { return n.id.contains(QStringLiteral("held-live-1")); });
        QVERIFY(live != station.notifier->posted.end());
        QVERIFY2(live->title.startsWith(QChar(0x200F) + QStringLiteral("سفارش جدید ")), qPrintable(live->title));
        QVERIFY2(live->title != common::toAsciiDigits(live->title), qPrintable(live->title));
        QVERIFY2(!live->title.contains(QRegularExpression(QStringLiteral("[0-9]"))), qPrintable(live->title));
        settled();
        QCOMPARE(station.noticesOf("held-live-1"), 1);
        // Still waiting for the till: marked so on the station's list, also after its restart below.
        app::orders::Order waiting;
        waiting.id = QStringLiteral("srv-unknown");
        waiting.clientOrderId = QStringLiteral("held-live-1");
        QVERIFY(station.root->ordersList().awaitsConfirmHere(waiting));
        // Kept in its own file beside the database, not in the preferences
        // (a rush's marks are written once at the end of its window).
        station.clock.advance(std::chrono::seconds(3));
        QTRY_VERIFY_WITH_TIMEOUT(station.arrivalsFile().contains("held-live-1"), kWait);
        QCOMPARE(station.root->preferences().store().getStringList(kArrivalsKey), std::nullopt);

        // Held on the waiter while the station was down, delivered in a batch
        // after its restart; then one more taken after it.
        station.restart();
        QVERIFY(station.waitServing());
        QVERIFY(station.root->ordersList().awaitsConfirmHere(waiting));
        const Json batch =
            Json::object({{"device_id", "tablet-1"}, {"orders", Json::array({teaOrder("held-after-restart-1", "8")})}});
        const HubReply delivered = hubRequest(station.hubUrl(), "POST", "/api/lan/orders/sync-batch", as(),
                                              QByteArray::fromStdString(batch.dump()));
        QCOMPARE(delivered.status, 200);
        QCOMPARE(delivered.json()["data"].size(), size_t(1));
        QTRY_COMPARE_WITH_TIMEOUT(station.noticesOf("held-after-restart-1"), 1, kWait);
        QCOMPARE(hubRequest(station.hubUrl(), "POST", "/api/lan/orders", as(),
                            QByteArray::fromStdString(teaOrder("after-restart-2", "9").dump()))
                     .status,
                 201);
        QTRY_COMPARE_WITH_TIMEOUT(station.noticesOf("after-restart-2"), 1, kWait);
        settled();
        settled();
        // Delivered again (the waiter never heard the answer): no second notice.
        QCOMPARE(hubRequest(station.hubUrl(), "POST", "/api/lan/orders/sync-batch", as(),
                            QByteArray::fromStdString(batch.dump()))
                     .status,
                 200);
        settled();
        QCOMPARE(station.noticesOf("held-after-restart-1"), 1);
        QCOMPARE(station.noticesOf("after-restart-2"), 1);
    }

    // An older station kept the waiting marks in its preferences: carried
    // into the file on the first start, once, and dropped from there.
    void anOlderStationsWaitingMarksCarryIntoTheirFile() {
        RestartableStation station;
        QVERIFY(station.waitServing());
        const QString at = QString::number(station.clock.now().toSecsSinceEpoch());
        station.root->preferences().store().setStringList(kArrivalsKey, {at + QStringLiteral("|from-prefs-1")});
        const QString file = station.arrivalsPath();
        station.stop();
        QFile::remove(file);

        station.start();
        QVERIFY(station.waitServing());
        app::orders::Order waiting;
        waiting.id = QStringLiteral("from-prefs-1");
        QVERIFY(station.root->ordersList().awaitsConfirmHere(waiting));
        QVERIFY(station.arrivalsFile().contains("from-prefs-1"));
        QCOMPARE(station.root->preferences().store().getStringList(kArrivalsKey), std::nullopt);
        // Renamed into place by its writer's thread, with no half-written copy left.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(station.arrivalsPath() + QStringLiteral(".new")), kWait);

        // Read from the file alone after that.
        station.restart();
        QVERIFY(station.waitServing());
        QVERIFY(station.root->ordersList().awaitsConfirmHere(waiting));
    }

    // The station's own order, whose cloud notice names only the cloud's id
    // and comes before the push's answer gives that id: never a waiter's
    // order waiting for the till, also after a restart and told of again.
    void theStationsOwnOrderIsNoArrivalWhenTheCloudTellsItFirst() {
        RestartableStation station;
        QVERIFY(station.waitServing());
        QString cloudId;
        testkit::addStandInOrderHook(*station.cloud, [&station, &cloudId](Json &order) {
            cloudId = QString::fromStdString(order.value("id", std::string()));
            app::NotificationPayload echo;
            echo.id = QStringLiteral("cloud-") + cloudId;
            echo.type = app::NotificationType::newOrder;
            echo.title = QStringLiteral("سفارش جدید");
            echo.orderId = cloudId;
            emit station.root->realtimeService().eventReceived(echo);
        });
        app::orders::PlaceOrderRequest own;
        own.branchId = standin::kBranchCenterId;
        own.status = QStringLiteral("pending");
        app::orders::PlaceOrderItemRequest item;
        item.foodId = QStringLiteral("food-latte");
        item.foodName = QStringLiteral("لاته");
        item.quantity = 1;
        item.unitPrice = item.totalPrice = 95000;
        own.items = {item};
        own.subtotal = own.total = 95000;
        const std::optional<app::orders::Order> placed = common::waitFor(station.root->placeOrder().placeOrder(own));
        QVERIFY(placed && placed->clientOrderId);
        QSignalSpy renamed(&station.root->syncEngine(), &app::SyncEngine::orderRenamed);
        QVERIFY(QTest::qWaitFor(
            [&] {
                common::waitFor(station.root->syncEngine().triggerSync());
                return renamed.count() > 0;
            },
            kWait));
        QVERIFY(!cloudId.isEmpty());
        QCOMPARE(renamed.first().at(1).toString(), cloudId);
        app::orders::Order synced = *placed;
        synced.id = cloudId;
        synced.status = QStringLiteral("pending");
        QVERIFY(!station.root->ordersList().awaitsConfirmHere(synced));
        // Kept as placed here, not as an arrival (the file is written on a pool thread: its last write).
        QTRY_VERIFY_WITH_TIMEOUT(!station.arrivalsFile().contains("|" + cloudId.toUtf8()) &&
                                     station.arrivalsFile().contains("|placed:" + cloudId.toUtf8()),
                                 kWait);

        station.restart();
        QVERIFY(station.waitServing());
        QVERIFY(!station.root->ordersList().awaitsConfirmHere(synced));
        // Told of again after the restart, by both its names (as the hub tells
        // of a waiting order it does not hold): still this station's own.
        app::NotificationPayload again;
        again.id = QStringLiteral("again-") + cloudId;
        again.type = app::NotificationType::newOrder;
        again.title = QStringLiteral("سفارش جدید");
        again.orderId = cloudId;
        again.clientOrderId = placed->clientOrderId;
        emit station.root->realtimeService().eventReceived(again);
        QVERIFY(!station.root->ordersList().awaitsConfirmHere(synced));
    }

    // The station was down when the waiter's order was taken: the waiter,
    // finding no hub, filed it with the cloud. The station, started again,
    // reads the branch's waiting orders and rings once; later reads ring no more.
    void aWaitersOrderFiledWhileTheStationWasDownRingsOnceAfterItsRestart() {
        RestartableStation station;
        QVERIFY(station.waitServing());
        const QString waiter = signInToken(*station.cloud, standin::kWaiterPhone, standin::kWaiterPassword);
        QVERIFY(!waiter.isEmpty());
        station.stop();

        Json order = teaOrder("filed-while-down-1", "12");
        order["branch_id"] = standin::kBranchCenterId.toStdString();
        const HubReply filed =
            hubRequest(station.cloud->baseUrl(), "POST", QStringLiteral("/v1/vendor/orders"),
                       WorkerHeaders{standin::kVendorId, standin::kBranchCenterId, QStringLiteral("tablet-1"), waiter},
                       QByteArray::fromStdString(order.dump()));
        QVERIFY2(filed.status == 201 || filed.status == 200, filed.body.constData());
        const QString cloudId = QString::fromStdString(filed.json()["data"].value("id", std::string()));
        QVERIFY(!cloudId.isEmpty());
        const auto notices = [&] { return station.noticesOf(cloudId) + station.noticesOf("filed-while-down-1"); };

        station.start();
        QVERIFY(station.waitServing());
        QTRY_COMPARE_WITH_TIMEOUT(notices(), 1, kWait);
        const auto posted = station.notifier->posted;
        const auto it =
            std::find_if(posted.begin(), posted.end(), [&](const auto &n) { return n.id.contains(cloudId); });
        QVERIFY(it != posted.end());
        // The order's number as the cloud gave it, in Persian digits.
        const auto number = filed.json()["data"].value("order_number", qint64(0));
        QCOMPARE(it->title, QChar(0x200F) + QStringLiteral("سفارش جدید ") + common::toPersianDigits(number));
        // The list and the pending count read the orders again, and the cloud echoes.
        station.root->ordersModule().pendingOrders().refresh();
        common::waitFor(station.root->ordersList().reload());
        common::waitFor(station.root->syncEngine().triggerSync());
        QTest::qWait(0);
        common::waitFor(station.root->ordersList().reload());
        QCOMPARE(notices(), 1);
    }
};

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    LanHubNoticesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lan_hub_notices.moc"
