#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

#include "harness/app_window_harness.h"

#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/notifications/notification_preferences.h"
#include "core/notifications/notification_service.h"
#include "core/realtime/realtime_coordinator.h"
#include "core/realtime/reverb_web_socket_client.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/orders/data/place_order_request.h"
#include "features/orders/state/orders_providers.h"
#include "features/venues/state/venues_feature.h"

using namespace qiro::app;
using namespace std::chrono_literals;
using qiro::common::FakeClock;
using qiro::common::waitFor;
using qiro::common::json::Json;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;

namespace {

// Upper limit in milliseconds for one wait; a wait ends as soon as its condition holds.
constexpr int kWait = 15000;

// The desktop notifier the root is given, made before it.
struct Fakes {
    // Not owned: the fake itself is moved into the root's options, so this pointer is good only
    // while its new owner lives.
    FakeDesktopNotifier *notifier = nullptr;
};

// Fakes must stay first in the base list. The options hook is handed to the apptest::Harness
// constructor and writes notifier; if notifier were a member of this struct, its own initialiser
// would run after that base and set it back to null.
struct Harness : Fakes, apptest::Harness {
    // Without `hub`, a till that places its orders on the cloud itself.
    explicit Harness(bool hub = true)
        : apptest::Harness(Setup{{},
                                 {},
                                 false,
                                 [this, hub](CompositionRootOptions &options) {
                                     auto fake = std::make_unique<FakeDesktopNotifier>();
                                     notifier = fake.get();
                                     options.desktopNotifier = std::move(fake);
                                     // Called when a player is wanted, not while the options are
                                     // filled in. It appends to chimes, a member constructed after
                                     // the base, so it must not be called before this constructor
                                     // is done.
                                     options.chimePlayer = [this] {
                                         auto player = std::make_unique<FakeChimePlayer>();
                                         chimes.push_back(player.get());
                                         return player;
                                     };
                                     // With a hub, lanHub is left just as the options came in.
                                     if (!hub) {
                                         lan::LanHubOptions off = lan::LanHubOptions::loopbackOnly();
                                         off.enabled = false;
                                         options.lanHub = off;
                                     }
                                 },
                                 {}}) {}

    std::vector<FakeChimePlayer *> chimes;
    // Counts the sounds of the first player made. Zero can mean a silent player or that no player
    // was asked for.
    qsizetype chimed() const { return chimes.empty() ? 0 : chimes.front()->played.size(); }

    void signIn() { signInWithCode(); }

    bool subscribed(const QString &channel) { return cloud->fake().waitForSubscription(channel, kWait); }

    int publish(const QString &channel, const char *event, const char *json) {
        // The event name is read as Latin-1, byte for byte, so Persian text belongs in the JSON
        // and not in the name.
        return qiro::testkit::publishRealtimeEvent(*cloud, channel, QString::fromLatin1(event),
                                                   qiro::common::json::parseStrict(json));
    }

    // A JSON POST to the stand-in; the answer's "data", or null on a failure.
    Json post(const QString &path, const Json &body, const QString &token = {}) {
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(cloud->baseUrl().toString() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        QNetworkReply *reply = nam.post(request, QByteArray::fromStdString(body.dump()));
        // On a timeout the unfinished reply is left to nam, its parent, which deletes it on
        // return.
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, kWait)) return nullptr;
        const QByteArray answer = reply->readAll();
        delete reply;
        // Exceptions are off, so an answer that is not JSON becomes a discarded value, fails
        // is_object and ends as null. The HTTP status is not looked at: an error answer counts as
        // a failure because it has no "data".
        const Json parsed = Json::parse(answer.toStdString(), nullptr, false);
        return parsed.is_object() && parsed.contains("data") ? parsed["data"] : Json();
    }

    // POST "/broadcasting/auth" as the signed-in owner, for any channel.
    int authorise(const QString &channel) {
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(cloud->baseUrl().toString() + QStringLiteral("/broadcasting/auth")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // Needs a signed-in session, as session() is dereferenced unchecked; a session without a
        // token sends an empty bearer.
        request.setRawHeader("Authorization",
                             "Bearer " + live->authController().session()->accessToken.value_or(QString()).toUtf8());
        Json body = Json::object();
        // A fixed id in the protocol's form; no socket is opened for this request.
        body["socket_id"] = "1.1";
        body["channel_name"] = channel.toStdString();
        QNetworkReply *reply = nam.post(request, QByteArray::fromStdString(body.dump()));
        // -1 stands for a timeout and cannot be mistaken for an HTTP status. A request that
        // finishes without an HTTP answer gives 0, as the attribute is then unset.
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, kWait)) return -1;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        delete reply;
        return status;
    }
};

} // namespace

class RealtimeFlowTest : public QObject {
    Q_OBJECT

private slots:
    void signedInAppReceivesEvents();
    void channelAuthorisationIsTheOwnersOnly();
    void clickedNoticeOpensOrders();
    void employeeScopeTakesItsVenuesBranches();
    void anOrderPlacedElsewhereIsAnnounced();
    void theTillsOwnOrderIsSilentWhenTheCloudTellsItFirst();
};

void RealtimeFlowTest::signedInAppReceivesEvents() {
    Harness h;
    QVERIFY(!h.root->realtimeService().isConnected());
    // Set up before signing in, so the counts of 1 and 2 below cover every event since the start.
    QSignalSpy handled(&h.root->realtimeCoordinator(), &RealtimeCoordinator::eventHandled);
    h.signIn();
    const QString vendorChannel = QStringLiteral("private-vendor.") + standin::kVendorId;
    QVERIFY(h.subscribed(vendorChannel));
    QVERIFY(h.root->realtimeService().isConnected());

    // A new order reaches the coordinator, and the user sees a notice.
    QCOMPARE(h.publish(vendorChannel, "App\\Events\\VendorOrderPlaced",
                       R"({"order_id":"ord-1","title":"سفارش #12","body":"دو قلم","total_price":150000})"),
             1);
    QVERIFY(QTest::qWaitFor([&] { return handled.count() == 1; }, kWait));
    const auto order = handled.first().at(0).value<NotificationPayload>();
    QCOMPARE(int(order.type), int(NotificationType::newOrder));
    QCOMPARE(order.orderId, QStringLiteral("ord-1"));
    // The notice may come after eventHandled, so it gets a wait of its own.
    QTRY_COMPARE_WITH_TIMEOUT(h.notifier->posted.size(), 1, kWait);
    // The title as the cloud wrote it, without the "#" before its number.
    QCOMPARE(h.notifier->posted.first().title, QChar(0x200F) + QStringLiteral("سفارش 12"));

    // Muted: the event still refreshes, but no notice.
    h.root->notificationPreferences().muteFor(1h);
    h.publish(vendorChannel, "order_status_changed", R"({"order_id":"ord-1","status":"ready"})");
    QVERIFY(QTest::qWaitFor([&] { return handled.count() == 2; }, kWait));
    // A notice that must not come cannot be waited for, so the test gives it a short while to
    // appear after the event was handled.
    QTest::qWait(50);
    QCOMPARE(h.notifier->posted.size(), 1);
    h.root->notificationPreferences().unmute();

    // Choosing a branch moves the subscription to that branch's channel.
    h.root->vendorContext().setBranchFilter(standin::kBranchNorthId, standin::kVenueId);
    const QString branchChannel = vendorChannel + QStringLiteral(".branch.") + standin::kBranchNorthId;
    QVERIFY(h.subscribed(branchChannel));
    // One connection has to be left once the move settles; a second would mean the old socket
    // stayed open beside the new one.
    QTRY_COMPARE_WITH_TIMEOUT(h.cloud->fake().connectionCount(), 1, kWait);
    QCOMPARE(h.root->realtimeClient().settings()->branchId, standin::kBranchNorthId);

    // A permission change for everyone refreshes the session from the cloud.
    h.cloud->fake().clearRequests();
    h.publish(branchChannel, "EmployeePermissionsUpdated", R"({"reason":"roles"})");
    QVERIFY(h.cloud->fake().waitForRequest(QStringLiteral("/v1/vendor/me"), kWait));

    // Signing out closes the socket.
    waitFor(h.root->authController().signout());
    QTRY_COMPARE_WITH_TIMEOUT(h.cloud->fake().connectionCount(), 0, kWait);
    QVERIFY(!h.root->realtimeService().isConnected());
}

void RealtimeFlowTest::channelAuthorisationIsTheOwnersOnly() {
    Harness h;
    h.signIn();
    // Each refused name below has the same form as an accepted one and differs in a single id, so
    // a 403 comes from whose channel it is and not from a malformed name. The unknown branch is
    // even asked for under the owner's own vendor.
    QCOMPARE(h.authorise(QStringLiteral("private-vendor.") + standin::kVendorId), 200);
    QCOMPARE(
        h.authorise(QStringLiteral("private-vendor.%1.branch.%2").arg(standin::kVendorId, standin::kBranchCenterId)),
        200);
    QCOMPARE(h.authorise(QStringLiteral("private-vendor.ven-9999")), 403);
    QCOMPARE(h.authorise(QStringLiteral("private-vendor.%1.branch.brn-9999").arg(standin::kVendorId)), 403);
    QCOMPARE(h.authorise(QStringLiteral("private-employee.") + standin::kOwnerUserId), 200);
    QCOMPARE(h.authorise(QStringLiteral("private-employee.usr-9999")), 403);
}

void RealtimeFlowTest::clickedNoticeOpensOrders() {
    Harness h;
    // The view takes the root over, so h.root must not be used from here on; the test goes on
    // through view->root(). The window is the view's parent and deletes it.
    auto *view = new RootView(std::move(h.root), &h.window);
    h.window.setCentralWidget(view);
    h.window.show();
    CompositionRoot &root = view->root();
    QVERIFY(QTest::qWaitFor([&] { return !root.authController().isLoading(); }, kWait));
    // The splash runs on the fake clock, so moving that by 1500 ms completes it without a real
    // wait.
    h.clock.advance(1500ms);
    QVERIFY(root.splashCompleted().isCompleted());
    AuthRepository &repo = root.authRepository();
    waitFor(repo.requestOtp(standin::kOwnerPhone));
    waitFor(root.authController().setSession(
        waitFor(repo.verifySigninOtp(*h.cloud->lastCodeFor(standin::kOwnerPhone), standin::kOwnerPhone))));
    const QString vendorChannel = QStringLiteral("private-vendor.") + standin::kVendorId;
    QVERIFY(h.subscribed(vendorChannel));
    h.publish(vendorChannel, "new_order", R"({"id":"n-7","order_id":"ord-7","title":"سفارش جدید"})");
    QTRY_COMPARE_WITH_TIMEOUT(h.notifier->posted.size(), 1, kWait);
    // Shows that the app is not on the orders page already, without which the later check would
    // prove nothing.
    QVERIFY(!view->router().location().startsWith(QStringLiteral("/orders")));
    h.notifier->click(h.notifier->posted.first().id, 1); // "بستن" does nothing
    // Time for a wrong navigation to show itself, as there is no event to wait for.
    QTest::qWait(100);
    QVERIFY(!view->router().location().startsWith(QStringLiteral("/orders")));
    h.notifier->click(h.notifier->posted.first().id, 0);
    QVERIFY(QTest::qWaitFor([&] { return view->router().location().startsWith(QStringLiteral("/orders")); }, kWait));

    // A finished menu import opens the import over the menus.
    h.publish(vendorChannel, "notification",
              R"({"id":"n-8","type":"catalog_import_completed","title":"منو آماده شد"})");
    QTRY_COMPARE_WITH_TIMEOUT(h.notifier->posted.size(), 2, kWait);
    // -1 is a click on the notice itself, not on one of its buttons.
    h.notifier->click(h.notifier->posted.last().id, -1);
    QVERIFY(QTest::qWaitFor([&] { return view->router().location() == QStringLiteral("/catalog/import"); }, kWait));
}

void RealtimeFlowTest::employeeScopeTakesItsVenuesBranches() {
    Harness h;
    h.signIn();
    // Works on a copy of the owner's session and hands it back with an employee added, so no
    // employee sign-in is needed.
    AuthSession session = *h.root->authController().session();
    EmployeeInfo employee;
    employee.id = QStringLiteral("emp-1");
    // Names a venue and no branches, so the branch ids expected below have to come from the loaded
    // venues.
    employee.assignedVenueIds = {standin::kVenueId};
    session.employee = employee;
    waitFor(h.root->authController().setSession(session));
    // The coordinator reads every venue of every page by itself, and joins the branches once they are in.
    QVERIFY(h.root->venues().allVenuesScope().wasStarted());
    // wasStarted is checked before this call, so the start cannot be put down to the test asking
    // for the future.
    waitFor(h.root->venues().allVenuesScope().future());

    const auto settings = h.root->realtimeCoordinator().currentSettings();
    QVERIFY(settings);
    QVERIFY(settings->branchIds.contains(standin::kBranchCenterId));
    QVERIFY(settings->branchIds.contains(standin::kBranchNorthId));
    QVERIFY(
        h.subscribed(QStringLiteral("private-vendor.%1.branch.%2").arg(standin::kVendorId, standin::kBranchNorthId)));
}

// A waiter's order at another till reaches the owner's PC as a notice that
// says which order it is, of what kind and for how much.
void RealtimeFlowTest::anOrderPlacedElsewhereIsAnnounced() {
    Harness h;
    h.signIn();
    QVERIFY(h.subscribed(QStringLiteral("private-vendor.") + standin::kVendorId));
    // The other till is no second app, just two HTTP requests: a sign-in as the waiter and an
    // order placed with that token.
    Json signin = Json::object();
    signin["identifier"] = standin::kWaiterPhone.toStdString();
    signin["password"] = standin::kWaiterPassword.toStdString();
    const Json session = h.post(QStringLiteral("/v1/vendor/signin"), signin);
    // A failed sign-in leaves session null, and indexing that throws, which ends the test here.
    const QString token = QString::fromStdString(session["auth"]["access_token"].get<std::string>());
    const Json placed = h.post(QStringLiteral("/v1/vendor/orders"), Json::parse(R"({"branch_id":"brn-0001",
        "fulfillment_type":"takeaway","order_source":"pos_app","total":130000,
        "items":[{"food_id":"fd-0001","quantity":2}]})"),
                               token);
    QVERIFY(placed.is_object());
    QTRY_COMPARE_WITH_TIMEOUT(h.notifier->posted.size(), 1, kWait);
    const auto notice = h.notifier->posted.first();
    // The cloud gives the number, so it is read from the answer. The notice shows it in Persian
    // digits, for example 12 as ۱۲.
    const QString number = qiro::common::toPersianDigits(placed["order_number"].get<qint64>());
    QCOMPARE(notice.title, QChar(0x200F) + QStringLiteral("سفارش جدید ") + number);
    // The right-to-left mark and the zero-width non-joiner U+200C cannot be seen in print, but the
    // text does not match without them.
    QVERIFY2(notice.body.startsWith(QChar(0x200F) + QStringLiteral("سفارش بیرون\u200Cبر")), qPrintable(notice.body));
    QVERIFY2(notice.body.endsWith(QStringLiteral(" تومان")), qPrintable(notice.body));
}

// The cloud tells of the till's own order before it answers the placing:
// the notice is this till's and makes no sound and no desktop notice.
void RealtimeFlowTest::theTillsOwnOrderIsSilentWhenTheCloudTellsItFirst() {
    // No hub, so the order goes straight to the cloud, where the hook below can step in before the
    // answer.
    Harness h(false);
    h.signIn();
    QVERIFY(h.subscribed(QStringLiteral("private-vendor.") + standin::kVendorId));
    h.live->vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
    // Proves that the hook ran; without it, silence could simply mean that nothing was told.
    bool told = false;
    qiro::testkit::addStandInOrderHook(*h.cloud, [&h, &told](Json &order) {
        Json echo = Json::object();
        echo["type"] = "new_order";
        echo["order_id"] = order["id"];
        echo["title"] = "سفارش جدید";
        echo["order"] = order;
        // Started and not awaited, so the hook can return and let the order be answered while the
        // notice is still being handled.
        qiro::common::spawn(h.live->notificationService().handleIncomingNotification(
                                NotificationPayload::fromMap(echo, QDateTime::currentMSecsSinceEpoch())),
                            QStringLiteral("early echo"));
        told = true;
    });
    orders::PlaceOrderRequest own;
    own.branchId = standin::kBranchCenterId;
    own.status = QStringLiteral("pending");
    orders::PlaceOrderItemRequest item;
    item.foodId = QStringLiteral("food-latte");
    item.foodName = QStringLiteral("لاته");
    item.quantity = 1;
    // One item at 95000 makes 95000 for the line, the subtotal and the total alike, so the figures
    // agree.
    item.unitPrice = item.totalPrice = 95000;
    own.items = {item};
    own.subtotal = own.total = 95000;
    const std::optional<orders::Order> placed = waitFor(h.live->placeOrder().placeOrder(own));
    QVERIFY(placed && told);
    // Though sent as "pending", an order this till placed must not wait here for a confirmation.
    QVERIFY(!h.live->ordersList().awaitsConfirmHere(*placed));
    // The cloud's own notice over the socket as well.
    QTest::qWait(0);
    QCOMPARE(h.chimed(), 0);
    QCOMPARE(h.notifier->posted.size(), 0);
}

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(RealtimeFlowTest)
#include "tst_realtime_flow.moc"
