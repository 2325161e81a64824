/*
 * Runs a ReverbWebSocketClient against an in-process FakeCloud, or against a local server that
 * ignores pings, and checks the address it builds, the channels it authorises, the events it
 * passes on and how it pings, retries and stops. Two kinds of time are in play. Socket and HTTP
 * traffic is awaited in real time through the event loop, while ping, pong and back-off delays
 * pass when a test advances the FakeClock. A test therefore waits for a state first and advances
 * the clock second. The cloud is declared before its clients, because a Client keeps a reference
 * to it.
 */
#include <QSignalSpy>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

#include "common/async/clock.h"
#include "core/notifications/notification_service.h"
#include "core/platform/networking/http_client.h"
#include "core/platform/notifications/desktop_notifier.h"
#include "core/realtime/reverb_web_socket_client.h"
#include "testkit/cloud/fake_cloud.h"

using namespace qiro::app;
using namespace std::chrono_literals;
using qiro::common::FakeClock;
using qiro::testkit::FakeCloud;

namespace {

// Upper bound in milliseconds for a real-time wait. The waits return as soon as their condition
// holds, so a large value costs time only when a test fails.
constexpr int kWait = 10000;
// The data member is a JSON string that itself holds JSON, hence the double escaping. %1 takes the
// connection number, so the second connection gets the socket id "1.2".
const QString kHandshake =
    QStringLiteral("{\"event\":\"pusher:connection_established\","
                   "\"data\":\"{\\\"socket_id\\\":\\\"1.%1\\\",\\\"activity_timeout\\\":120}\"}");

// A client on a fake clock against the fake cloud, with a notification
// service on fakes behind it.
struct Client {
    // Held by reference, so the cloud must outlive this struct.
    FakeCloud &cloud;
    // Members are built in declaration order and the later ones take references to the earlier
    // ones: http needs the clock, notifications need clock and notifier, and the client needs all
    // of them. Reordering them would hand out references to objects not yet constructed.
    FakeClock clock;
    HttpClient http{clock};
    FakeDesktopNotifier notifier;
    NotificationService notifications;
    ReverbWebSocketClient client;

    // The suffix is appended to the base URL as it is, so a test can give the client an untidy
    // address. The token callback returns "tok-live" while settings() carries "tok-1", which lets
    // a test tell which of the two an auth request used.
    explicit Client(FakeCloud &c, QString baseUrlSuffix = {})
        : cloud(c),
          notifications(NotificationService::Deps{
              clock, notifier, {}, {}, {}, {}, {}, [] { return std::make_unique<FakeChimePlayer>(); }, nullptr}),
          client(ReverbWebSocketClient::Deps{AppEnv::forBaseUrl(c.baseUrl().toString() + baseUrlSuffix),
                                             &notifications,
                                             [] { return std::optional<QString>(QStringLiteral("tok-live")); },
                                             clock,
                                             http,
                                             {}}) {}

    // The smallest useful session: a vendor without branches, venues or employee, which leads to
    // the single channel private-vendor.ven. Tests change the returned copy.
    RealtimeConnectionSettings settings() const {
        RealtimeConnectionSettings s;
        s.token = QStringLiteral("tok-1");
        s.vendorId = QStringLiteral("ven");
        s.appKey = cloud.appKey();
        return s;
    }

    // Keeps the event loop running while it polls, since the handshake can't arrive otherwise.
    // Returns false after kWait.
    bool waitConnected() {
        return QTest::qWaitFor([this] { return client.isConnected(); }, kWait);
    }
};

// A Pusher-protocol server that shakes hands and then never answers.
class SilentServer : public QObject {
public:
    SilentServer() : server(QStringLiteral("silent"), QWebSocketServer::NonSecureMode) {
        // Port 0 lets the system pick a free port; the test reads it back with serverPort().
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QWebSocketServer::newConnection, this, [this] {
            QWebSocket *s = server.nextPendingConnection();
            s->setParent(this); // the server hands its sockets over unowned
            // Counted before the handshake is sent, so the ids start at 1 and a test can recognise
            // a reconnect by the count reaching 2.
            ++connections;
            // Frames are recorded but never answered, which leaves every ping of the client
            // without a pong.
            connect(s, &QWebSocket::textMessageReceived, this, [this](const QString &t) { frames << t; });
            s->sendTextMessage(kHandshake.arg(connections));
        });
    }
    QWebSocketServer server;
    int connections = 0;
    QStringList frames;
};

} // namespace

class RealtimeSocketTest : public QObject {
    Q_OBJECT

private slots:
    void socketAddress_data();
    void socketAddress();
    void connectsAndAuthorisesChannels();
    void vendorWideChannel();
    void businessEvents_data();
    void businessEvents();
    void pingAndPong();
    void missingPongReconnects();
    void failedChannelAuthRetriesWithBackoff();
    void reconnectsAfterServerDrop();
    void disconnectStopsRetries();
};

// Each row pairs an API address and environment values with optional session overrides and the
// exact address expected from them.
void RealtimeSocketTest::socketAddress_data() {
    QTest::addColumn<QString>("api");
    QTest::addColumn<QString>("envHost");
    QTest::addColumn<int>("envPort");
    QTest::addColumn<QString>("envScheme");
    QTest::addColumn<int>("port");       // session override, 0: none
    QTest::addColumn<QString>("scheme"); // session override
    QTest::addColumn<QString>("expected");
    const QString q = QStringLiteral("?protocol=7&client=js&version=8.4.0-reverb&flash=false");
    QTest::newRow("production") << "https://api.qiro.app"
                                << "api.qiro.app" << 443 << "https" << 0 << ""
                                << "wss://api.qiro.app/app/key" + q;
    // The session asks for port 8081, but with a remote https API the override is dropped and the
    // result equals the production row.
    QTest::newRow("8081 on a remote https host") << "https://api.qiro.app"
                                                 << "api.qiro.app" << 443 << "https" << 8081 << ""
                                                 << "wss://api.qiro.app/app/key" + q;
    // The environment names localhost while the API lives on another host, so the API's host is
    // taken and the environment's port 8080 is kept.
    QTest::newRow("emulator host") << "http://10.0.2.2:8000"
                                   << "localhost" << 8080 << "http" << 0 << ""
                                   << "ws://10.0.2.2:8080/app/key" + q;
    // Here the API is itself on loopback, so the environment's host stays as written: localhost,
    // not 127.0.0.1.
    QTest::newRow("loopback api keeps localhost") << "http://127.0.0.1:8000"
                                                  << "localhost" << 8080 << "http" << 0 << ""
                                                  << "ws://localhost:8080/app/key" + q;
    QTest::newRow("remote api replaces loopback") << "https://api.qiro.app"
                                                  << "127.0.0.1" << 443 << "https" << 0 << ""
                                                  << "wss://api.qiro.app/app/key" + q;
    // Without an environment host or port the host comes from the API address, the scheme from the
    // session, and the port falls back to 8081.
    QTest::newRow("http override, default port") << "http://192.0.2.1"
                                                 << "" << 0 << "" << 0 << "http"
                                                 << "ws://192.0.2.1:8081/app/key" + q;
}

// Checks the static address function alone; no socket is opened.
void RealtimeSocketTest::socketAddress() {
    QFETCH(QString, api);
    QFETCH(QString, envHost);
    QFETCH(int, envPort);
    QFETCH(QString, envScheme);
    QFETCH(int, port);
    QFETCH(QString, scheme);
    QFETCH(QString, expected);
    AppEnv env;
    env.apiBaseUrl = api;
    env.realtimeHost = envHost;
    env.realtimePort = envPort;
    env.realtimeScheme = envScheme;
    env.realtimeAppKey = QStringLiteral("key");
    RealtimeConnectionSettings s;
    s.token = QStringLiteral("t");
    // Zero and the empty string stand for "no override": the optional setting stays unset and the
    // environment decides.
    if (port) s.port = port;
    if (!scheme.isEmpty()) s.scheme = scheme;
    QCOMPARE(ReverbWebSocketClient::resolveWebSocketUri(s, env).toString(), expected);
}

void RealtimeSocketTest::connectsAndAuthorisesChannels() {
    FakeCloud cloud;
    // The base URL ends in two slashes here, and the path check below shows that they don't leak
    // into the request path.
    Client c(cloud, QStringLiteral("//"));
    QSignalSpy changes(&c.client, &RealtimeService::connectionChanged);
    auto s = c.settings();
    s.branchId = QStringLiteral("b1");
    // b1 is both the current branch and a member of the list, so joining it twice would show up as
    // a fourth auth request.
    s.branchIds = {QStringLiteral("b1"), QStringLiteral("b2")};
    s.employeeId = QStringLiteral("e1");
    c.client.connect(s);
    QVERIFY(c.waitConnected());
    QVERIFY(cloud.waitForSubscription(QStringLiteral("private-employee.e1"), kWait));
    QVERIFY(cloud.waitForSubscription(QStringLiteral("private-vendor.ven.branch.b1"), kWait));
    QVERIFY(cloud.waitForSubscription(QStringLiteral("private-vendor.ven.branch.b2"), kWait));
    // Once branches are given, their channels take the place of the vendor-wide one.
    QVERIFY(!cloud.pusher().isSubscribed(QStringLiteral("private-vendor.ven")));
    const auto auths = cloud.requestsTo(QStringLiteral("/broadcasting/auth"), QStringLiteral("POST"));
    // Three requests: the employee, b1 and b2.
    QCOMPARE(auths.size(), 3); // the current branch once, not twice
    QCOMPARE(auths.first().rawPath, QByteArray("/broadcasting/auth"));
    // The bearer token comes from the callback, not from the "tok-1" in the settings.
    QCOMPARE(auths.first().header("Authorization"), QByteArray("Bearer tok-live"));
    QCOMPARE(auths.first().json()["channel_name"].get<std::string>(), "private-employee.e1");
    QCOMPARE(changes.count(), 1);

    // The same settings again: nothing new. Another order of the list: a new socket.
    c.client.connect(s);
    // Nothing is supposed to happen, so there is no condition to wait for; the pause gives an
    // unwanted second socket time to appear.
    QTest::qWait(50);
    QCOMPARE(cloud.connectionCount(), 1);
    s.branchIds = {QStringLiteral("b2"), QStringLiteral("b1")};
    c.client.connect(s);
    // The new socket authorises its three channels again, so 3 + 3 = 6 requests show that the
    // switch is complete.
    QVERIFY(QTest::qWaitFor(
        [&] { return cloud.requestsTo(QStringLiteral("/broadcasting/auth")).size() == 6 && c.client.isConnected(); },
        kWait));
    // The cloud may still count the replaced socket for a moment, hence a retried comparison.
    QTRY_COMPARE_WITH_TIMEOUT(cloud.connectionCount(), 1, kWait);
}

void RealtimeSocketTest::vendorWideChannel() {
    FakeCloud cloud;
    Client c(cloud);
    c.client.connect(c.settings());
    QVERIFY(cloud.waitForSubscription(QStringLiteral("private-vendor.ven"), kWait));
    // With venues assigned but no branch list, the vendor-wide channel is not joined.
    Client d(cloud);
    auto s = d.settings();
    s.venueIds = {QStringLiteral("v1")};
    s.employeeId = QStringLiteral("e9");
    d.client.connect(s);
    QVERIFY(cloud.waitForSubscription(QStringLiteral("private-employee.e9"), kWait));
    QTest::qWait(50);
    // One request from c for the vendor channel and one from d for the employee channel. A
    // vendor-wide join by d would make it three, and the pause above gives it time to arrive.
    QCOMPARE(cloud.requestsTo(QStringLiteral("/broadcasting/auth")).size(), 2);
}

void RealtimeSocketTest::businessEvents_data() {
    QTest::addColumn<QString>("frame"); // %1: the channel
    QTest::addColumn<int>("type");      // -1: no event
    QTest::addColumn<QString>("orderId");
    QTest::addColumn<bool>("notified");
    // The three-argument arg() replaces all markers in one pass, so the "%1" inserted as the
    // channel survives and is filled in later by the test.
    const auto frame = [](const char *event, const char *data) {
        return QStringLiteral(R"({"event":"%1","channel":"%2","data":%3})")
            .arg(QString::fromUtf8(event), QStringLiteral("%1"), QString::fromUtf8(data));
    };
    // The data is a string containing JSON, and the event name has a leading dot; both must still
    // give newOrder with order id o1.
    QTest::newRow("leading dot") << frame(".new_order", R"("{\"order_id\":\"o1\"}")") << int(NotificationType::newOrder)
                                 << "o1" << true;
    // The raw string keeps both backslashes, which JSON reads as one, so the client sees
    // App\Events\VendorOrderStatusChanged. The data is a plain object this time.
    QTest::newRow("server class name") << frame(R"(App\\Events\\VendorOrderStatusChanged)",
                                                R"({"order_id":"o2","status":"ready"})")
                                       << int(NotificationType::orderStatusChanged) << "o2" << true;
    // For the generic "notification" event the type inside the data decides; without one, as in
    // the next row, the result is general.
    QTest::newRow("notification paid") << frame("notification", R"({"type":"order_paid","order_id":"o3"})")
                                       << int(NotificationType::orderPaymentRecorded) << "o3" << true;
    QTest::newRow("notification plain") << frame("notification", R"({"id":"n1"})") << int(NotificationType::general)
                                        << "" << true;
    // Unreadable data doesn't suppress the event: the name still gives the type, and only the
    // order id stays empty.
    QTest::newRow("data not json") << frame("order_cancelled", R"("not json")") << int(NotificationType::orderCancelled)
                                   << "" << true;
    // This row and the next reach listeners as events but post nothing on the desktop.
    QTest::newRow("print rules") << frame("PrintRulesUpdated", R"({"branch_id":"b1"})")
                                 << int(NotificationType::printRulesUpdated) << "" << false;
    QTest::newRow("print agent") << frame("print_agent_updated", "{}") << int(NotificationType::printAgentUpdated) << ""
                                 << false;
    QTest::newRow("unknown") << frame("client-typing", "{}") << -1 << "" << false;
}

void RealtimeSocketTest::businessEvents() {
    QFETCH(QString, frame);
    QFETCH(int, type);
    QFETCH(QString, orderId);
    QFETCH(bool, notified);
    FakeCloud cloud;
    Client c(cloud);
    QSignalSpy events(&c.client, &RealtimeService::eventReceived);
    c.client.connect(c.settings());
    QVERIFY(cloud.waitForSubscription(QStringLiteral("private-vendor.ven"), kWait));
    cloud.pusher().sendToAll(frame.arg(QStringLiteral("private-vendor.ven")));
    // A marker event behind it: once it is in, the frame under test was handled.
    cloud.pusher().sendToAll(QStringLiteral(R"({"event":"notification","data":{"id":"marker"}})"));
    QVERIFY(QTest::qWaitFor(
        [&] { return !events.isEmpty() && events.last().at(0).value<NotificationPayload>().id == "marker"; }, kWait));
    // An unknown event leaves only the marker, so 1; otherwise the frame under test comes in front
    // of it, so 2.
    QCOMPARE(events.count(), type < 0 ? 1 : 2);
    // The marker is posted as well, which accounts for the constant 1.
    QTRY_COMPARE_WITH_TIMEOUT(c.notifier.posted.size(), 1 + (notified ? 1 : 0), kWait);
    if (type < 0) return;
    const auto p = events.first().at(0).value<NotificationPayload>();
    QCOMPARE(int(p.type), type);
    QCOMPARE(p.orderId.value_or(QString()), orderId);
}

void RealtimeSocketTest::pingAndPong() {
    FakeCloud cloud;
    Client c(cloud);
    c.client.connect(c.settings());
    QVERIFY(cloud.waitForSubscription(QStringLiteral("private-vendor.ven"), kWait));
    cloud.pusher().pingAll();
    QVERIFY(cloud.pusher().waitForFrame(QStringLiteral("pusher:pong"), kWait));
    for (int i = 0; i < 3; ++i) {
        // Emptied in each round, so that the wait below can't be satisfied by a ping from the
        // round before.
        cloud.pusher().clearReceivedFrames();
        c.clock.advance(30s);
        QVERIFY(cloud.pusher().waitForFrame(QStringLiteral("pusher:ping"), kWait));
        // The pong must be in before the clock moves again: a further 30 s with a ping still open
        // would end the connection.
        QVERIFY(QTest::qWaitFor([&] { return !c.client.isAwaitingPong(); }, kWait));
    }
    // Answered pings keep the one connection.
    QVERIFY(c.client.isConnected());
    QCOMPARE(c.client.reconnectAttempt(), 0);
    QCOMPARE(cloud.connectionCount(), 1);
}

void RealtimeSocketTest::missingPongReconnects() {
    FakeCloud cloud;
    SilentServer silent;
    Client c(cloud);
    auto s = c.settings();
    s.vendorId.reset(); // no channels: nothing but the handshake
    // Only the socket goes to the silent server; the client's base URL still points to the cloud.
    s.host = QStringLiteral("127.0.0.1");
    s.port = silent.server.serverPort();
    c.client.connect(s);
    QVERIFY(c.waitConnected());
    c.clock.advance(30s);
    QVERIFY(QTest::qWaitFor([&] { return silent.frames.filter("pusher:ping").size() == 1; }, kWait));
    // The pong is due 30 s after the ping: at 29 s the connection holds, and one more second drops
    // it within advance(), with no wait needed.
    c.clock.advance(29s);
    QVERIFY(c.client.isConnected());
    c.clock.advance(1s);
    QVERIFY(!c.client.isConnected());
    QCOMPARE(c.client.reconnectAttempt(), 1);
    // The first back-off step is 2 s.
    c.clock.advance(2s);
    QVERIFY(QTest::qWaitFor([&] { return silent.connections == 2; }, kWait));
    QVERIFY(c.waitConnected());
}

void RealtimeSocketTest::failedChannelAuthRetriesWithBackoff() {
    FakeCloud cloud;
    Client c(cloud);
    const QString auth = QStringLiteral("/broadcasting/auth");
    // The next two auth requests fail with status 500, so the third is the first to succeed.
    cloud.failNext(auth, 500, 2);
    const QString channel = QStringLiteral("private-vendor.ven");
    c.client.connect(c.settings());
    // Wait until the retry is scheduled before advancing; time that passes on the fake clock
    // earlier would not count towards it.
    QVERIFY(QTest::qWaitFor([&] { return c.client.isAuthRetryPending(channel); }, kWait));
    QCOMPARE(cloud.requestsTo(auth).size(), 1);
    c.clock.advance(2s);
    QVERIFY(cloud.waitForRequest(auth, kWait, 2));
    QVERIFY(QTest::qWaitFor([&] { return c.client.isAuthRetryPending(channel); }, kWait));
    // 3900 ms + 100 ms reach exactly 4 s, so the request count must stay at 2 until the second
    // step.
    c.clock.advance(3900ms); // the second retry waits 4 s
    QTest::qWait(50);
    QCOMPARE(cloud.requestsTo(auth).size(), 2);
    c.clock.advance(100ms);
    QVERIFY(cloud.waitForSubscription(QStringLiteral("private-vendor.ven"), kWait));
    QCOMPARE(cloud.requestsTo(auth).size(), 3);

    // A refusal is retried too, and a new socket starts the back-off afresh.
    bool allow = false;
    // The handler reads allow by reference, so flipping the flag later changes the answer without
    // installing a new handler.
    cloud.serveBroadcastingAuth([&](const qiro::testkit::HttpRequest &) { return allow; });
    Client d(cloud);
    // Forgets the three requests above, so the count of 2 below means d's refused request and its
    // retry.
    cloud.clearRequests();
    d.client.connect(d.settings());
    QVERIFY(QTest::qWaitFor([&] { return d.client.isAuthRetryPending(channel); }, kWait));
    allow = true;
    d.clock.advance(2s);
    QVERIFY(cloud.waitForRequest(auth, kWait, 2));
    // c has already joined this channel on the same cloud, so the check looks at d's own list.
    QVERIFY(QTest::qWaitFor([&] { return d.client.subscribedChannels().contains("private-vendor.ven"); }, kWait));
}

void RealtimeSocketTest::reconnectsAfterServerDrop() {
    // The delay is twice the attempt number in seconds, capped at 10, so attempts 5 and 6 both
    // wait 10 s.
    QCOMPARE((QList<int>{ReverbWebSocketClient::backoffSeconds(1), ReverbWebSocketClient::backoffSeconds(2),
                         ReverbWebSocketClient::backoffSeconds(3), ReverbWebSocketClient::backoffSeconds(4),
                         ReverbWebSocketClient::backoffSeconds(5), ReverbWebSocketClient::backoffSeconds(6)}),
             (QList<int>{2, 4, 6, 8, 10, 10}));
    FakeCloud cloud;
    Client c(cloud);
    QSignalSpy changes(&c.client, &RealtimeService::connectionChanged);
    c.client.connect(c.settings());
    QVERIFY(cloud.waitForSubscription(QStringLiteral("private-vendor.ven"), kWait));
    cloud.disconnectAll();
    QVERIFY(QTest::qWaitFor([&] { return !c.client.isConnected(); }, kWait));
    QCOMPARE(c.client.reconnectAttempt(), 1);
    // 1900 ms is just short of the 2 s for the first attempt, so no socket may be open yet; the
    // 100 ms below complete it.
    c.clock.advance(1900ms);
    QTest::qWait(50);
    QCOMPARE(cloud.connectionCount(), 0);
    c.clock.advance(100ms);
    QVERIFY(c.waitConnected());
    // Every new socket authorises its channels again.
    QVERIFY(QTest::qWaitFor([&] { return cloud.requestsTo(QStringLiteral("/broadcasting/auth")).size() == 2; }, kWait));
    QVERIFY(cloud.waitForSubscription(QStringLiteral("private-vendor.ven"), kWait));
    // A successful reconnect resets the counter, so the next drop starts at 2 s again.
    QCOMPARE(c.client.reconnectAttempt(), 0);
    // Three changes: connected, dropped, connected again.
    QCOMPARE(changes.count(), 3);
}

void RealtimeSocketTest::disconnectStopsRetries() {
    FakeCloud cloud;
    Client c(cloud);
    c.client.connect(c.settings());
    QVERIFY(cloud.waitForSubscription(QStringLiteral("private-vendor.ven"), kWait));
    c.client.disconnect();
    QTRY_COMPARE_WITH_TIMEOUT(cloud.connectionCount(), 0, kWait);
    // One minute is longer than the 10 s back-off cap and the 30 s ping interval, so a timer left
    // running would have fired by now.
    c.clock.advance(60s);
    QTest::qWait(100);
    QCOMPARE(cloud.connectionCount(), 0);
    QVERIFY(!c.client.isConnected());
    // An empty token changes nothing.
    auto s = c.settings();
    s.token.clear();
    c.client.connect(s);
    QTest::qWait(50);
    QCOMPARE(cloud.connectionCount(), 0);
}

// The macro supplies main() and the application object. The moc output is included because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(RealtimeSocketTest)
#include "tst_realtime_socket.moc"
