// The realtime link against the fake cloud's Pusher endpoint, and the
// readers of its frames.
#include "cloud_link_fixture.h"

#include "cloud_link/ws_supervisor.h"
#include "common/async/spawn.h"

#include <QTest>

using namespace qiro::agent;
using namespace qiro::agent::test;
using qiro::common::waitFor;
using qiro::common::json::Json;

namespace {

// Drives the realtime link against a fake cloud living in the same process, and checks the frame
// readers on literal texts. Each link test starts a supervisor as a background coroutine, makes
// the cloud send or refuse something, then polls the supervisor's state, its counters or its event
// receiver. The polling macros keep the event loop turning, so the cloud and the link can both
// move while a test waits. The reader tests need neither and run from tables. The link tests build
// a new cloud each, so what one counts or leaves behind cannot reach the next.
const QString kChannel = QStringLiteral("private-print-agent.dev-1");

// Members are destroyed in reverse order: receiver, supervisor and token go before the fixture, so
// the cloud and the client outlast the link that uses them. Keep the fixture first.
struct Running {
    CloudLinkFixture f;
    qiro::common::CancellationToken token;
    std::shared_ptr<WsSupervisor> ws;
    std::shared_ptr<WsEventReceiver> events;
    explicit Running(bool paired = true) : f(paired) {
        ws = WsSupervisor::create(f.auth, f.client, token, CloudLinkFixture::fastSettings());
        // Subscribing comes before the run starts, because a receiver gets nothing that was
        // broadcast before it existed; the last test of the class shows that.
        events = ws->subscribe();
        qiro::common::spawn(ws->run(), QStringLiteral("ws"));
    }
    ~Running() {
        token.cancel();
        // The body runs before any member is destroyed, so these 50 ms let the cancelled run wind
        // down while the cloud is still there.
        QTest::qWait(50);
    }
    // Returns the waiting events of one kind and throws away the others, so two calls in a row for
    // different kinds would find nothing the second time. It never waits.
    std::vector<WsEvent> drain(WsEvent::Kind kind) {
        std::vector<WsEvent> out;
        while (auto e = events->tryRecv())
            if (e->kind == kind) out.push_back(*e);
        return out;
    }
};

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once for each row.
class WsSupervisorTest : public QObject {
    Q_OBJECT
private slots:
    void readsDataMembers_data() {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("socketId"); // "-" for none
        // C++ escaping comes off first, leaving a data member that is itself a text holding JSON,
        // so the reader has to parse twice to reach 1.2.
        QTest::newRow("text data") << "{\"data\":\"{\\\"socket_id\\\":\\\"1.2\\\"}\"}"
                                   << "1.2";
        QTest::newRow("object data") << "{\"data\":{\"socket_id\":\"3.4\"}}"
                                     << "3.4";
        // The broken inner text must end as no id. An exception would fail the row, since the test
        // catches none.
        QTest::newRow("not json text") << "{\"data\":\"{nope\"}"
                                       << "-";
        // A number is not turned into the text "5"; only a text counts as an id.
        QTest::newRow("number id") << "{\"data\":{\"socket_id\":5}}"
                                   << "-";
        // The member lookup finds nothing here, and the reader must take that result as well.
        QTest::newRow("no data") << "{}"
                                 << "-";
        QTest::newRow("kept untrimmed") << "{\"data\":{\"socket_id\":\" 7 \"}}"
                                        << " 7 ";
    }
    void readsDataMembers() {
        QFETCH(QString, frame);
        QFETCH(QString, socketId);
        const Json value = qiro::common::json::parseStrict(frame.toStdString());
        const auto id = read_socket_id(qiro::common::json::findMember(value, "data"));
        // An absent id is compared as "-", so no row may use "-" as a real id.
        QCOMPARE(id.value_or(QStringLiteral("-")), socketId);
    }

    void notificationVocabulary_data() {
        QTest::addColumn<QString>("text");
        // One int column carries both the event kinds and the two negative codes, which is why the
        // rows cast the enum.
        QTest::addColumn<int>("kind"); // -1: nothing, -2: unreadable
        QTest::addColumn<QString>("cursor");
        QTest::newRow("jobs with cursor")
            << "{\"type\":\"jobs_available\",\"cursor\":\"c9\"}" << int(WsEvent::Kind::JobsAvailable) << "c9";
        // The array form goes by position: type, cursor, reason. The null cursor reads as absent
        // and so compares as empty text.
        QTest::newRow("array form") << "[\"force_sync\",null,\"manual\"]" << int(WsEvent::Kind::ForceSync) << "";
        // The text parses but maps to no event. The same prefixed name does raise one when it
        // comes as a channel event, as subscribesAndBroadcastsNotices shows.
        QTest::newRow("prefixed is not a notification") << "{\"type\":\"print-agent.jobs_available\"}" << -1 << "";
        QTest::newRow("no type") << "{\"cursor\":\"c\"}" << -2 << "";
        QTest::newRow("trailing text") << "{\"type\":\"force_sync\"} x" << -2 << "";
        // The second type does not silently win; a repeated member makes the whole text
        // unreadable.
        QTest::newRow("duplicate member") << "{\"type\":\"force_sync\",\"type\":\"x\"}" << -2 << "";
        // A bad cursor spoils the notification. It is not dropped to leave a jobs notice without a
        // cursor.
        QTest::newRow("cursor of wrong type") << "{\"type\":\"jobs_available\",\"cursor\":3}" << -2 << "";
    }
    void notificationVocabulary() {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, cursor);
        try {
            const auto n = parse_ws_notification(text);
            // Reaching this line means the text was readable, so a row marked -2 fails here
            // instead of passing unnoticed.
            QVERIFY(kind != -2);
            const auto event = wsEventForNotification(n);
            // No event compares as -1, the code of a readable notification that the agent does not
            // act on.
            QCOMPARE(event ? int(event->kind) : -1, kind);
            if (event) QCOMPARE(event->cursor.value_or(QString()), cursor);
        } catch (const qiro::common::json::JsonError &error) {
            QVERIFY2(kind == -2, error.what());
            // Errors in the JSON itself, such as trailing text, must name the struct too, not only
            // errors about its members.
            QVERIFY(QString::fromUtf8(error.what()).contains(QLatin1String("struct WsNotification")));
        }
    }

    // What a notification reads ("-" for no value), or its whole error text:
    // the cloud's and the agent's logs compare these.
    void notificationMembers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("outcome");
        // Null members read like absent ones, and the unknown member "x" is ignored.
        QTest::newRow("object, null members") << R"({"type":"jobs_available","cursor":null,"reason":null,"x":1})"
                                              << "jobs_available|-|-";
        QTest::newRow("object, texts") << R"({"type":"force_sync","cursor":"c","reason":"r"})"
                                       << "force_sync|c|r";
        // "t" is no known type, yet it reads: this step checks the form only, and
        // wsEventForNotification decides what the type means.
        QTest::newRow("array, texts") << R"(["t","c","r"])"
                                      << "t|c|r";
        QTest::newRow("object, type null") << R"({"type":null})"
                                           << R"(struct WsNotification: invalid type for "type", expected a string)";
        QTest::newRow("object, cursor number")
            << R"({"type":"t","cursor":3})"
            << R"(struct WsNotification: invalid type for "cursor", expected a string)";
        QTest::newRow("object, reason flag")
            << R"({"type":"t","reason":true})"
            << R"(struct WsNotification: invalid type for "reason", expected a string)";
        // Three nulls, but the complaint is about type alone, because the other two may be null.
        QTest::newRow("array, type null") << R"([null,null,null])"
                                          << R"(struct WsNotification: invalid type for "type", expected a string)";
        QTest::newRow("array, reason object")
            << R"(["t",null,{}])"
            << R"(struct WsNotification: invalid type for "reason", expected a string)";
        QTest::newRow("missing type") << R"({"cursor":"c"})"
                                      << R"(struct WsNotification: missing field "type")";
        // The array must have its three places even where the last may be null; leaving the reason
        // out is not the same as sending null.
        QTest::newRow("short array") << R"(["t",null])"
                                     << "struct WsNotification: expected an array of 3 elements";
        QTest::newRow("number") << "7"
                                << "struct WsNotification: expected an object";
    }
    void notificationMembers() {
        QFETCH(QString, text);
        QFETCH(QString, outcome);
        QString got;
        try {
            const auto n = parse_ws_notification(text);
            // A reading and an error text share one string, so a row that expects one and gets the
            // other fails with both shown.
            got = n.type + '|' + n.cursor.value_or(QStringLiteral("-")) + '|' + n.reason.value_or(QStringLiteral("-"));
        } catch (const qiro::common::json::JsonError &error) {
            got = QString::fromUtf8(error.what());
        }
        QCOMPARE(got, outcome);
    }

    void pusherUrlRules() {
        QString error;
        const auto url =
            WsSupervisor::pusherUrl(QStringLiteral("wss://ws.example.test/"), QStringLiteral("k1"), &error);
        QVERIFY(url);
        // The base address ends in a slash and the result still has a single one before "app".
        QCOMPARE(url->toString(),
                 QStringLiteral(
                     "wss://ws.example.test/app/k1?protocol=7&client=qiro-print-agent&version=0.1.0&flash=false"));
        // Three refusals: a text that is no web socket address, the https scheme, and an empty
        // key. The error text itself is not compared.
        QVERIFY(!WsSupervisor::pusherUrl(QStringLiteral("not a url"), QStringLiteral("k1"), &error));
        QVERIFY(!WsSupervisor::pusherUrl(QStringLiteral("https://ws.example.test"), QStringLiteral("k1"), &error));
        QVERIFY(!WsSupervisor::pusherUrl(QStringLiteral("wss://ws.example.test"), QString(), &error));
    }

    // Connects, authorizes the private channel with the agent's token,
    // subscribes, and broadcasts the cloud's notices in both spellings.
    void subscribesAndBroadcastsNotices() {
        Running r;
        QVERIFY(r.f.cloud.waitForSubscription(kChannel, 10000));
        // The cloud has seen the subscription, but the link's own state may follow a moment later,
        // so it is polled.
        QTRY_COMPARE_WITH_TIMEOUT(r.ws->connection_state(), WsConnectionState::Connected, 5000);
        QVERIFY(r.ws->connected());
        QCOMPARE(r.ws->failures(), 0u);
        QVERIFY(r.ws->last_connected_at());
        const auto auth = r.f.cloud.requestsTo(QStringLiteral("/broadcasting/auth"));
        // Exactly one request: the first attempt went through without a second authorization.
        QCOMPARE(auth.size(), 1);
        QCOMPARE(auth.first().header("authorization"), QByteArray("Bearer at-dev-1"));

        // Called to empty the receiver. State changes from connecting are dropped with the rest,
        // so the count below starts from zero.
        r.drain(WsEvent::Kind::JobsAvailable);
        r.f.cloud.trigger(kChannel, QStringLiteral("print-agent.jobs_available"), "{\"cursor\":\"c-1\"}");
        r.f.cloud.trigger(kChannel, QStringLiteral("jobs_available"), "{}");
        r.f.cloud.trigger(kChannel, QStringLiteral("force_sync"), "{}");
        r.f.cloud.trigger(kChannel, QStringLiteral("print-agent.config_changed"), "{}");
        r.f.cloud.trigger(kChannel, QStringLiteral("something_else"), "{}");
        // This frame has no event name or channel; it is a bare notification and takes the
        // parse_ws_notification form.
        r.f.cloud.pusher().sendToAll(QStringLiteral("{\"type\":\"jobs_available\",\"cursor\":\"n-1\"}"));
        std::vector<WsEvent> seen;
        // The lambda may run many times. Events leave the receiver when read, so they are gathered
        // outside it and survive from one try to the next.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     while (auto e = r.events->tryRecv())
                                         seen.push_back(*e);
                                     return seen.size() >= 5;
                                 }()),
                                 5000);
        // Six frames went out and five events come back: "something_else" gives none. It was sent
        // before the last frame, so an event for it would also push "n-1" out of place.
        QCOMPARE(seen.size(), 5u);
        QCOMPARE(seen[0].kind, WsEvent::Kind::JobsAvailable);
        QCOMPARE(seen[0].cursor.value_or(QString()), QStringLiteral("c-1"));
        QCOMPARE(seen[1].kind, WsEvent::Kind::JobsAvailable);
        // An empty object leaves the cursor absent, not present and empty.
        QVERIFY(!seen[1].cursor);
        QCOMPARE(seen[2].kind, WsEvent::Kind::ForceSync);
        QCOMPARE(seen[3].kind, WsEvent::Kind::ConfigChanged);
        QCOMPARE(seen[4].cursor.value_or(QString()), QStringLiteral("n-1"));
    }

    // "pusher:error" carries its data as text or as an object; both are read.
    void pusherErrorInBothForms_data() {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("expected");
        QTest::newRow("object") << "{\"event\":\"pusher:error\",\"data\":{\"message\":\"Over quota\",\"code\":4004}}"
                                << "Realtime server error 4004: Over quota";
        QTest::newRow("text")
            << "{\"event\":\"pusher:error\",\"data\":\"{\\\"message\\\":\\\"Slow down\\\",\\\"code\\\":4301}\"}"
            << "Realtime server error 4301: Slow down";
        // Words that are not JSON become the message as they are, and the text then has no code.
        QTest::newRow("bare text") << "{\"event\":\"pusher:error\",\"data\":\"plain words\"}"
                                   << "Realtime server error: plain words";
    }
    void pusherErrorInBothForms() {
        QFETCH(QString, frame);
        QFETCH(QString, expected);
        Running r;
        QVERIFY(r.f.cloud.waitForSubscription(kChannel, 10000));
        // The error frame goes only to clients that are connected, so the test waits for the link
        // first.
        QTRY_COMPARE_WITH_TIMEOUT(r.ws->connection_state(), WsConnectionState::Connected, 5000);
        r.f.cloud.pusher().sendToAll(frame);
        QTRY_COMPARE_WITH_TIMEOUT(r.ws->last_error().value_or(QString()), expected, 5000);
    }

    // A dropped connection is retried; the pong answers the server's ping.
    void reconnectsAfterDropAndOnRequest() {
        Running r;
        QVERIFY(r.f.cloud.waitForSubscription(kChannel, 10000));
        QTRY_COMPARE_WITH_TIMEOUT(r.ws->connection_state(), WsConnectionState::Connected, 5000);
        r.f.cloud.pusher().pingAll();
        QVERIFY(r.f.cloud.pusher().waitForFrame(QStringLiteral("pusher:pong"), 5000));

        r.f.cloud.disconnectAll();
        // The drop must be seen first; otherwise the next wait could pass at once on the old
        // connection's state.
        QTRY_VERIFY_WITH_TIMEOUT(r.ws->connection_state() != WsConnectionState::Connected, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(r.ws->connection_state(), WsConnectionState::Connected, 10000);
        // A new connection has to authorize the channel again, so the count of requests shows a
        // real reconnection: 1 before the drop, 2 after it.
        QTRY_COMPARE_WITH_TIMEOUT(r.f.cloud.requestsTo(QStringLiteral("/broadcasting/auth")).size(), 2, 5000);

        r.ws->request_reconnect();
        QCOMPARE(r.ws->failures(), 0u);
        // The third authorization is awaited before the state, since the state may still read
        // Connected from the connection being replaced.
        QTRY_COMPARE_WITH_TIMEOUT(r.f.cloud.requestsTo(QStringLiteral("/broadcasting/auth")).size(), 3, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(r.ws->connection_state(), WsConnectionState::Connected, 10000);
    }

    // A refused channel authorization counts as a failed attempt.
    void refusedAuthorizationIsAFailure() {
        // Built by hand instead of through Running, because the refusal must be installed before
        // the supervisor starts to run.
        CloudLinkFixture f;
        f.cloud.serveBroadcastingAuth([](const qiro::testkit::HttpRequest &) { return false; });
        qiro::common::CancellationToken token;
        auto ws = WsSupervisor::create(f.auth, f.client, token, CloudLinkFixture::fastSettings());
        qiro::common::spawn(ws->run(), QStringLiteral("ws"));
        // At least one, not exactly one: the link keeps trying, and the count may have grown
        // between two looks.
        QTRY_VERIFY_WITH_TIMEOUT(ws->failures() >= 1, 10000);
        QVERIFY(ws->last_error().value_or(QString()).contains(QLatin1String("Channel authorization failed")));
        QVERIFY(ws->connection_state() != WsConnectionState::Connected);
        token.cancel();
        // Cancelling in the middle of the retries must still end in Disconnected. Waiting for it
        // also ends the run before the fixture goes.
        QTRY_COMPARE_WITH_TIMEOUT(ws->connection_state(), WsConnectionState::Disconnected, 5000);
    }

    void unpairedStaysDisconnected() {
        Running r(false);
        // Nothing is expected to happen, so there is nothing to poll for; the link just gets time
        // in which it could wrongly connect.
        QTest::qWait(300);
        QCOMPARE(r.ws->connection_state(), WsConnectionState::Disconnected);
        QCOMPARE(r.f.cloud.connectionCount(), 0);
    }

    void stateWithoutSubscriberAndLateSubscriber() {
        CloudLinkFixture f(false);
        // This supervisor is never run; its state changes only through the calls below.
        auto ws = WsSupervisor::create(f.auth, f.client, {});
        // With no receiver subscribed the change must still be kept, not only broadcast.
        ws->set_connection_state(WsConnectionState::Reconnecting);
        QCOMPARE(ws->connection_state(), WsConnectionState::Reconnecting);
        auto late = ws->subscribe();
        // A receiver gets no replay of the present state; it has to read connection_state itself.
        QVERIFY(!late->tryRecv());
        // Setting the same state again still broadcasts a StateChanged event, so receivers must
        // cope with repeats.
        ws->set_connection_state(WsConnectionState::Reconnecting);
        auto e = late->tryRecv();
        QVERIFY(e && e->kind == WsEvent::Kind::StateChanged);
    }
};

// Runs on a plain core application, with an event loop but no display.
QTEST_GUILESS_MAIN(WsSupervisorTest)
#include "test_ws_supervisor.moc"
