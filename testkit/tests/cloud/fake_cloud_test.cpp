/*
 * Exercises FakeCloud from the outside: Qt's network and WebSocket clients, a raw socket and a
 * node process connect to it on the loopback address, and the tests compare what arrives, mostly
 * byte for byte. fetch runs one HTTP request to its end and returns an Answer, while PusherClient
 * queues WebSocket frames for a test to take in order. Tests that need a server build their own,
 * so recorded requests, faults and socket ids start fresh in each. Waiting goes through Qt's event
 * loop, without which the client objects would receive nothing.
 */
#include "qiro_test_paths.h"
#include "testkit/cloud/fake_cloud.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <memory>

using namespace qiro::testkit;
using namespace std::chrono_literals;
using qiro::common::json::Json;

namespace {

// What fetch brings back. It owns the reply so that headers can still be read after the call; the
// content has already been drained into body.
struct Answer {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    std::unique_ptr<QNetworkReply> reply;
    QByteArray header(const char *name) const { return reply ? reply->rawHeader(name) : QByteArray(); }
};

// Sends one request and waits up to ten seconds for its end. A refused request still fills status;
// a connection that closes without an answer leaves status 0 and shows in error.
Answer fetch(QNetworkAccessManager &nam, const QByteArray &method, const QUrl &url, const QByteArray &body = {},
             const QList<QPair<QByteArray, QByteArray>> &headers = {}) {
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    Answer a;
    // Qt makes the reply a child of nam, so an Answer has to be destroyed before nam is. The tests
    // get this by declaring nam first.
    a.reply.reset(nam.sendCustomRequest(request, method, body));
    QSignalSpy done(a.reply.get(), &QNetworkReply::finished);
    // A reply that had already finished would not emit the signal again, and the wait would run
    // its full ten seconds.
    if (!a.reply->isFinished()) (void)done.wait(10000);
    a.status = a.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.error = a.reply->error();
    a.body = a.reply->readAll();
    return a;
}

// A Pusher-protocol client on QWebSocket that keeps every frame it receives.
class PusherClient {
public:
    // The handler is connected before open, so the greeting the server sends on connect is not
    // missed.
    explicit PusherClient(const QUrl &url) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &m) { frames << m; });
        socket.open(url);
    }
    // The next frame not yet taken.
    QString next(int timeoutMs = 5000) {
        // Spins the event loop until an untaken frame exists. A timeout gives a null string, so a
        // comparison with the expected frame fails instead of hanging.
        if (!QTest::qWaitFor([&] { return frames.size() > taken; }, timeoutMs)) return {};
        return frames.at(taken++);
    }
    Json nextJson() { return qiro::common::json::parseStrict(next().toStdString()); }
    void send(const QByteArray &json) { socket.sendTextMessage(QString::fromUtf8(json)); }
    QString socketId() const { return m_socketId; }
    // Takes the next frame as the greeting and keeps its socket id, so call it before reading any
    // other frame. The frame's data is JSON text inside JSON, hence the second parse.
    bool establish() {
        const Json f = nextJson();
        if (f.value("event", "") != "pusher:connection_established") return false;
        m_socketId = QString::fromStdString(
            qiro::common::json::parseStrict(f["data"].get<std::string>())["socket_id"].get<std::string>());
        return true;
    }
    // Lets late frames arrive for settleMs and then checks that none are left untaken. Take the
    // expected frames first, since one left over also makes this false.
    bool nothingMore(int settleMs = 100) {
        QTest::qWait(settleMs);
        return frames.size() == taken;
    }

    QWebSocket socket;
    QStringList frames;
    qsizetype taken = 0;

private:
    QString m_socketId;
};

// An empty auth leaves the field out altogether, which is how the tests send a public subscription
// or a private one lacking its signature.
QByteArray subscribeFrame(const QString &channel, const QString &auth = {}) {
    Json data = Json::object();
    if (!auth.isEmpty()) data["auth"] = auth.toStdString();
    data["channel"] = channel.toStdString();
    Json f = Json::object();
    f["event"] = "pusher:subscribe";
    f["data"] = data;
    return QByteArray::fromStdString(f.dump());
}

// Frames exactly as the server writes them.
const char *const kEstablished = "{\"event\":\"pusher:connection_established\",\"data\":\"{\\\"socket_id\\\":\\\"123."
                                 "456\\\",\\\"activity_timeout\\\":30}\"}";
// In these frames data is a string holding JSON, not an object, so its inner quotes are escaped
// twice in the C++ literal.
const char *const kUnauthorized =
    "{\"event\":\"pusher:error\",\"data\":\"{\\\"code\\\":4009,\\\"message\\\":\\\"Connection is unauthorized\\\"}\"}";
const char *const kOrderCreated =
    "{\"event\":\"order.created\",\"channel\":\"private-orders.5\",\"data\":\"{\\\"id\\\":9}\"}";
const char *const kClientTyping =
    "{\"event\":\"client-typing\",\"channel\":\"private-orders.5\",\"data\":\"{\\\"who\\\":\\\"b\\\"}\"}";
const char *const kNoSuchApp =
    "{\"event\":\"pusher:error\",\"data\":\"{\\\"code\\\":4001,\\\"message\\\":\\\"Application does not exist\\\"}\"}";

} // namespace

class FakeCloudTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recordsRequestsAndAnswers() {
        FakeCloud cloud;
        QVERIFY(cloud.isListening());
        QCOMPARE(cloud.baseUrl().host(), QString("127.0.0.1"));
        cloud.answerJson("GET", "/v1/ping", 200, R"({"data":"pong"})");
        cloud.answerWith("PUT", "/v1/items/{id}", [](const HttpRequest &r) {
            return HttpResponse::json(200, "{\"id\":\"" + r.param("id").toUtf8() + "\"}");
        });
        QNetworkAccessManager nam;
        Answer ping = fetch(nam, "GET", cloud.baseUrl().resolved(QUrl("/v1/ping?page=2&q=a%20b")), {},
                            {{"Authorization", "Bearer t0k"}});
        QCOMPARE(ping.status, 200);
        QCOMPARE(ping.body, QByteArray(R"({"data":"pong"})"));
        QCOMPARE(ping.header("Content-Type"), QByteArray("application/json"));
        Answer put = fetch(nam, "PUT", cloud.baseUrl().resolved(QUrl("/v1/items/42")), R"({"name":"tea"})",
                           {{"Content-Type", "application/json"}});
        QCOMPARE(put.body, QByteArray(R"({"id":"42"})"));
        // No route is registered for this path: the answer is 404, but the request is still
        // recorded, which makes three in all.
        Answer missing = fetch(nam, "GET", cloud.baseUrl().resolved(QUrl("/v1/nothing")));
        QCOMPARE(missing.status, 404);

        const QList<RecordedRequest> all = cloud.requests();
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0].method, QString("GET"));
        QCOMPARE(all[0].path, QString("/v1/ping"));
        QCOMPARE(all[0].queryValue(u"q"), QString("a b"));
        QCOMPARE(all[0].header("authorization"), QByteArray("Bearer t0k"));
        // requestsTo accepts a route pattern or a literal path, and the method may be left out;
        // both forms find the same PUT.
        const QList<RecordedRequest> puts = cloud.requestsTo("/v1/items/{id}", "PUT");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(QString::fromStdString(puts[0].json()["name"].get<std::string>()), QString("tea"));
        QCOMPARE(cloud.requestsTo("/v1/items/42").size(), 1);
        QCOMPARE(cloud.requestsTo("/v1/nothing").size(), 1);
        cloud.clearRequests();
        QVERIFY(cloud.requests().isEmpty());
    }

    void injectedFaults() {
        FakeCloud cloud;
        cloud.answerJson("GET", "/v1/jobs", 200, R"({"data":[]})");
        QNetworkAccessManager nam;
        const QUrl jobs = cloud.baseUrl().resolved(QUrl("/v1/jobs"));

        // Fail twice, then the real answer; other methods are untouched.
        cloud.failNext("/v1/jobs", 503, 2, {}, "GET");
        Answer first = fetch(nam, "GET", jobs);
        QCOMPARE(first.status, 503);
        QCOMPARE(first.body, QByteArray(R"({"message":"Service Unavailable"})"));
        // The route knows GET alone, so POST gets 405. It does not use up a fault either: the GETs
        // around it run 503, 503, 200.
        QCOMPARE(fetch(nam, "POST", jobs).status, 405);
        QCOMPARE(fetch(nam, "GET", jobs).status, 503);
        QCOMPARE(fetch(nam, "GET", jobs).status, 200);

        // A delayed answer is still pending part-way.
        cloud.delayNext("/v1/{what}", 400ms);
        // Sent without fetch, which would block until the end and leave no chance to look at the
        // reply while it is pending.
        std::unique_ptr<QNetworkReply> slow(nam.get(QNetworkRequest(jobs)));
        // Four requests to this path came earlier (three GETs and a POST), so the delayed one is
        // the fifth.
        QVERIFY(cloud.waitForRequest("/v1/jobs", 5000, 5));
        // 100 ms is well inside the 400 ms delay, so the check falls while the answer is still
        // held back.
        QTest::qWait(100);
        QVERIFY(!slow->isFinished());
        QTRY_VERIFY_WITH_TIMEOUT(slow->isFinished(), 5000);
        QCOMPARE(slow->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

        // Dropped: the connection closes with no answer at all.
        cloud.dropNext("/v1/jobs");
        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, cloud.port());
        QVERIFY(raw.waitForConnected(5000));
        raw.write("GET /v1/jobs HTTP/1.1\r\nHost: x\r\n\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(raw.state(), QAbstractSocket::UnconnectedState, 5000);
        QCOMPARE(raw.readAll(), QByteArray());

        // "Always" stays until cleared.
        cloud.dropNext("/v1/jobs", -1);
        QCOMPARE(fetch(nam, "GET", jobs).error, QNetworkReply::RemoteHostClosedError);
        QCOMPARE(fetch(nam, "GET", jobs).error, QNetworkReply::RemoteHostClosedError);
        cloud.clearFaults();
        QCOMPARE(fetch(nam, "GET", jobs).status, 200);
    }

    // The file is ten bytes, 0 to 9, so each digit equals its offset. Range ends are inclusive:
    // bytes=2-4 gives the three bytes 234.
    void byteRanges_data() {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::newRow("none") << QByteArray() << 200 << QByteArray("0123456789") << QByteArray();
        QTest::newRow("middle") << QByteArray("bytes=2-4") << 206 << QByteArray("234") << QByteArray("bytes 2-4/10");
        QTest::newRow("open end") << QByteArray("bytes=7-") << 206 << QByteArray("789") << QByteArray("bytes 7-9/10");
        QTest::newRow("past the end") << QByteArray("bytes=8-99") << 206 << QByteArray("89")
                                      << QByteArray("bytes 8-9/10");
        // A suffix counts from the end: the last 3 of 10 bytes start at 10 - 3 = 7.
        QTest::newRow("suffix") << QByteArray("bytes=-3") << 206 << QByteArray("789") << QByteArray("bytes 7-9/10");
        // The last offset is 9, so a start at 10 selects nothing; the 416 names just the total
        // length.
        QTest::newRow("unsatisfiable") << QByteArray("bytes=10-") << 416 << QByteArray() << QByteArray("bytes */10");
        // A header with more than one range, or with another unit, is ignored and the full file
        // comes back as 200.
        QTest::newRow("several: whole body")
            << QByteArray("bytes=0-1,4-5") << 200 << QByteArray("0123456789") << QByteArray();
        QTest::newRow("not bytes: whole body")
            << QByteArray("items=0-1") << 200 << QByteArray("0123456789") << QByteArray();
    }

    void byteRanges() {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentRange);
        FakeCloud cloud;
        cloud.answer("GET", "/files/doc.pdf", CannedAnswer::bytes("0123456789", "application/pdf"));
        QNetworkAccessManager nam;
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!range.isEmpty()) headers.append({"Range", range});
        Answer a = fetch(nam, "GET", cloud.baseUrl().resolved(QUrl("/files/doc.pdf")), {}, headers);
        QCOMPARE(a.status, status);
        QCOMPARE(a.body, body);
        QCOMPARE(a.header("Content-Range"), contentRange);
        if (status != 416) QCOMPARE(a.header("Accept-Ranges"), QByteArray("bytes"));
    }

    void serverSentEvents() {
        FakeCloud cloud;
        // The final true keeps the stream open after the listed events. The second event waits 20
        // ms and has a newline in its text, which goes out as two data lines under one id.
        cloud.answerSse("POST", "/v1/vendor/ai/chat",
                        {SseEvent{"hello", {}, {}, 0ms}, SseEvent{"{\"t\":1}\nmore", "delta", "2", 20ms}}, true);
        QNetworkAccessManager nam;
        QNetworkRequest request(cloud.baseUrl().resolved(QUrl("/v1/vendor/ai/chat")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        std::unique_ptr<QNetworkReply> reply(nam.post(request, QByteArray("{}")));
        QByteArray got;
        // Pieces are gathered as they come, since the reply does not finish while the stream is
        // held open.
        QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] { got += reply->readAll(); });
        const QByteArray canned = "data: hello\n\nevent: delta\nid: 2\ndata: {\"t\":1}\ndata: more\n\n";
        QTRY_COMPARE_WITH_TIMEOUT(got, canned, 5000);
        QCOMPARE(reply->rawHeader("Content-Type"), QByteArray("text/event-stream"));
        QCOMPARE(cloud.openSseStreams("/v1/vendor/ai/chat"), 1);
        QCOMPARE(cloud.sendSse("/v1/vendor/ai/chat", SseEvent{"[DONE]"}), 1);
        QTRY_COMPARE_WITH_TIMEOUT(got, canned + "data: [DONE]\n\n", 5000);
        QVERIFY(!reply->isFinished());
        cloud.closeSse("/v1/vendor/ai/chat");
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
        // A stream closed by the server counts as a complete answer, not as a broken connection.
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(cloud.openSseStreams("/v1/vendor/ai/chat"), 0);

        // Without keepOpen the stream ends after the canned events.
        cloud.answerSse("GET", "/v1/stream", {SseEvent{"only"}});
        Answer once = fetch(nam, "GET", cloud.baseUrl().resolved(QUrl("/v1/stream")));
        QCOMPARE(once.body, QByteArray("data: only\n\n"));
    }

    void broadcastingAuth() {
        FakeCloud cloud;
        QNetworkAccessManager nam;
        const QUrl url = cloud.baseUrl().resolved(QUrl("/broadcasting/auth"));
        // The auth string is the app key, a colon and the signature; it depends on both the socket
        // id and the channel.
        const QString expected = cloud.pusher().authFor("1.2", "private-print-agent.d1");
        QVERIFY(expected.startsWith(cloud.appKey() + ':'));

        Answer form = fetch(nam, "POST", url, "socket_id=1.2&channel_name=private-print-agent.d1",
                            {{"Content-Type", "application/x-www-form-urlencoded"}});
        QCOMPARE(form.status, 200);
        QCOMPARE(form.body, QByteArray("{\"auth\":\"" + expected.toUtf8() + "\"}"));
        Answer json = fetch(nam, "POST", url, R"({"socket_id":"1.2","channel_name":"private-print-agent.d1"})",
                            {{"Content-Type", "application/json"}});
        QCOMPARE(json.body, form.body);
        QCOMPARE(
            fetch(nam, "POST", url, "socket_id=1.2", {{"Content-Type", "application/x-www-form-urlencoded"}}).status,
            403);

        cloud.setPresenceUser("7", R"({"name":"Sara"})");
        Answer presence = fetch(nam, "POST", url, "socket_id=1.2&channel_name=presence-branch.3",
                                {{"Content-Type", "application/x-www-form-urlencoded"}});
        const Json answer = qiro::common::json::parseStrict(presence.body);
        // For presence channels the signature also covers the channel_data text, so it is passed
        // to authFor exactly as received; a reformatted copy would give another signature.
        const QString channelData = QString::fromStdString(answer["channel_data"].get<std::string>());
        QCOMPARE(channelData, QString(R"({"user_id":"7","user_info":{"name":"Sara"}})"));
        QCOMPARE(QString::fromStdString(answer["auth"].get<std::string>()),
                 cloud.pusher().authFor("1.2", "presence-branch.3", channelData));

        cloud.serveBroadcastingAuth([](const HttpRequest &r) { return r.header("Authorization") == "Bearer ok"; });
        QCOMPARE(fetch(nam, "POST", url, "socket_id=1.2&channel_name=private-x",
                       {{"Content-Type", "application/x-www-form-urlencoded"}})
                     .status,
                 403);
        QCOMPARE(fetch(nam, "POST", url, "socket_id=1.2&channel_name=private-x",
                       {{"Content-Type", "application/x-www-form-urlencoded"}, {"Authorization", "Bearer ok"}})
                     .status,
                 200);
    }

    // The signature is HMAC-SHA256 in hex, 64 digits, over the socket id, a colon and the channel
    // name, keyed by the first argument. The function is static, so no server is needed.
    void pusherSignature() {
        // The published example of the Pusher authentication docs.
        QCOMPARE(FakePusherServer::signature("7ad3773142a6692b25b8", "1234.1234", "private-foobar"),
                 QByteArray("58df8b0c36d6982b82c3ecf6b4662e34fe8c25bba48f5369f135bf843651c3a4"));
    }

    void pusherProtocol() {
        FakeCloud cloud;
        PusherClient a(cloud.pusherUrl());
        QCOMPARE(a.next(), QString(kEstablished));
        QCOMPARE(cloud.connectionCount(), 1);
        // The greeting was taken with next() and not establish(), so a.socketId() is empty and the
        // id is repeated from kEstablished.
        const QString socketId = "123.456";

        // Private channel: wrong signature refused, right one accepted.
        a.send(subscribeFrame("private-orders.5", cloud.appKey() + ":deadbeef"));
        QCOMPARE(a.next(), QString(kUnauthorized));
        QVERIFY(!cloud.pusher().isSubscribed("private-orders.5"));
        a.send(subscribeFrame("private-orders.5", cloud.pusher().authFor(socketId, "private-orders.5")));
        QCOMPARE(
            a.next(),
            QString(R"({"event":"pusher_internal:subscription_succeeded","channel":"private-orders.5","data":"{}"})"));
        QVERIFY(cloud.waitForSubscription("private-orders.5"));
        // Missing auth on a private channel.
        a.send(subscribeFrame("private-other"));
        QVERIFY(a.next().contains("4009"));

        a.send(R"({"event":"pusher:ping","data":{}})");
        QCOMPARE(a.next(), QString(R"({"event":"pusher:pong","data":"{}"})"));

        // trigger returns how many subscribed connections got the event, 0 for a channel nobody
        // joined.
        QCOMPARE(cloud.trigger("private-orders.5", "order.created", R"({"id":9})"), 1);
        QCOMPARE(a.next(), QString(kOrderCreated));
        QCOMPARE(cloud.trigger("private-elsewhere", "order.created", "{}"), 0);

        // A second client on a public channel; client events travel only on private ones.
        PusherClient b(cloud.pusherUrl());
        QVERIFY(b.establish());
        // The second connection on one server gets an id one higher in both parts: 123.456, then
        // 124.457.
        QCOMPARE(b.socketId(), QString("124.457"));
        b.send(subscribeFrame("public-news"));
        QVERIFY(b.next().contains("subscription_succeeded"));
        b.send(R"({"event":"client-typing","channel":"public-news","data":{}})");
        QVERIFY(b.next().contains("pusher:error"));
        // Signed with b's own socket id; a signature made for a's id would not match on this
        // connection.
        b.send(subscribeFrame("private-orders.5", cloud.pusher().authFor(b.socketId(), "private-orders.5")));
        QVERIFY(b.next().contains("subscription_succeeded"));
        b.send(R"({"event":"client-typing","channel":"private-orders.5","data":{"who":"b"}})");
        QCOMPARE(a.next(), QString(kClientTyping));
        QVERIFY(b.nothingMore()); // not echoed to the sender
        // Counts both client-typing frames, as the refused one on the public channel was recorded
        // too.
        QCOMPARE(cloud.pusher().receivedFrames("client-typing").size(), 2);

        a.send(R"({"event":"pusher:unsubscribe","data":{"channel":"private-orders.5"}})");
        // Waits for the server to see the unsubscribe; a trigger sent at once could still count a
        // and return 2.
        QVERIFY(cloud.pusher().waitForFrame("pusher:unsubscribe"));
        QCOMPARE(cloud.trigger("private-orders.5", "x", "{}"), 1); // only b now
        QVERIFY(a.nothingMore());
        QVERIFY(b.next().contains(R"("event":"x")"));

        // Server ping gets the client's pong recorded.
        cloud.pusher().pingAll();
        QCOMPARE(a.next(), QString(R"({"event":"pusher:ping","data":"{}"})"));
        a.send(R"({"event":"pusher:pong","data":{}})");
        QVERIFY(cloud.pusher().waitForFrame("pusher:pong"));

        // Both spies exist before the close so that neither signal can be missed, in whichever
        // order they fire.
        QSignalSpy aGone(&a.socket, &QWebSocket::disconnected);
        QSignalSpy bGone(&b.socket, &QWebSocket::disconnected);
        cloud.disconnectAll();
        QTRY_COMPARE_WITH_TIMEOUT(aGone.size() + bGone.size(), 2, 5000);
        // Pusher's codes lie outside Qt's CloseCode enumerators: compared as numbers.
        QCOMPARE(int(a.socket.closeCode()), 4200);
        // The server's own count may fall a moment after the clients notice the close, so it is
        // polled.
        QTRY_COMPARE(cloud.connectionCount(), 0);
    }

    void pusherRefusesUnknownApp() {
        FakeCloud cloud;
        QUrl url = cloud.pusherUrl();
        // The last path part is the app key. The WebSocket still opens; the refusal comes as an
        // error frame and then close code 4001.
        url.setPath("/app/other-key");
        PusherClient c(url);
        // Placed before next(), because the close may follow the error frame while next() is still
        // running the event loop.
        QSignalSpy gone(&c.socket, &QWebSocket::disconnected);
        QCOMPARE(c.next(), QString(kNoSuchApp));
        QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, 5000);
        QCOMPARE(int(c.socket.closeCode()), 4001);
        QCOMPARE(cloud.connectionCount(), 0);
    }

    void realPusherJsClient() {
        const QString node = QStandardPaths::findExecutable("node");
        if (node.isEmpty()) QSKIP("node is not installed; scripts/install-deps.sh installs it");
        const QString dir = qiro_test_paths::testDataDir() + QStringLiteral("/pusher_js");
        QVERIFY2(QFile::exists(dir + "/node_modules/pusher-js/package.json"),
                 "pusher-js is missing: run scripts/install-deps.sh");

        FakeCloud cloud;
        const QString channel = "private-print-agent.dev-1";
        QProcess process;
        process.setWorkingDirectory(dir);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(node,
                      {dir + "/check.js", QString::number(cloud.port()), cloud.appKey(), channel, "jobs_available"});
        QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
        QByteArray out;
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] { out += process.readAllStandardOutput(); });

        QVERIFY2(cloud.waitForSubscription(channel, 20000), out.constData());
        // The server knows of the subscription before the client hears back, so the client's own
        // report is awaited before triggering.
        QTRY_VERIFY2_WITH_TIMEOUT(out.contains(R"({"step":"subscribed"})"), out.constData(), 10000);
        // It asked the fake for its signature, as the agent's server would.
        const QList<RecordedRequest> auth = cloud.requestsTo("/broadcasting/auth", "POST");
        QCOMPARE(auth.size(), 1);
        QCOMPARE(auth[0].body, QByteArray("socket_id=123.456&channel_name=private-print-agent.dev-1"));

        QCOMPARE(cloud.trigger(channel, "jobs_available", R"({"count":2})"), 1);
        // The script is expected to exit by itself after the event; qWaitFor keeps the event loop
        // running meanwhile, so its output keeps being collected.
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
        // Collects output that arrived after the last readyRead signal was handled.
        out += process.readAllStandardOutput();
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(out.contains(R"({"step":"event","data":{"count":2}})"), out.constData());
        QVERIFY(out.contains(R"({"step":"connected","socket_id":"123.456"})"));
    }
};

// Supplies main(); the moc include after it is needed because the Q_OBJECT class is declared in a
// .cpp file.
QTEST_MAIN(FakeCloudTest)
#include "fake_cloud_test.moc"
