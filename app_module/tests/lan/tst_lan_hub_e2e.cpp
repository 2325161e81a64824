// The desktop station's LAN hub through the app's real composition root and
// the stand-in cloud. The hub runs in a network namespace of its own with
// no route out; scripted workers reach it over veth pairs from namespaces
// of their own (on 127.0.0.1 where namespaces cannot be made). Admission by
// the cloud-verified token, the route's permissions and the peer's network;
// hostile requests; the workers' sockets; sign-in starts and sign-out stops
// and clears the hub.

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QtTest>

#include "common/async/spawn.h"
#include "features/lan/hub/lan_hub_server.h"
#include "features/lan/module/lan_hub_module.h"
#include "lan_netns.h"

using namespace qiro;
using namespace qiro::lantest;
using app::lan::HubCaller;
using app::lan::HubSecurityGuard;
using app::lan::HubWorkerVerifier;
using app::lan::LanHubServer;
using common::http::HttpRequest;
using common::http::HttpResponse;

namespace {

// Every line the process logs, for the checks of what the hub writes.
QStringList &capturedLog() {
    // A function-local static is built on first use, so a message logged at any point finds the
    // list ready. It only grows during the run; a test that cares for its own lines notes the size
    // first and reads from there.
    static QStringList lines;
    return lines;
}
// The handler that was in place before captureLog. It is null until initTestCase has installed
// captureLog, and cleanupTestCase puts it back.
QtMessageHandler previousHandler = nullptr;
// Stores the bare message text, then hands the call on, so QtTest still prints and judges the
// message as it would without the capture.
void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    capturedLog() << message;
    if (previousHandler) previousHandler(type, context, message);
}

// A staff member of the centre branch who may only look (no waiter mode, no order rights).
const QString kViewerPhone = QStringLiteral("09121000003");

// A socket spoken to byte by byte, for frames QWebSocket would never send.
class RawSocket {
public:
    // Performs the WebSocket upgrade by hand and tells whether the hub switched protocols. False
    // covers a failed connection, no full answer header within 10 s, and any status but 101. The
    // query goes out as given, so the caller must percent-encode its values, as
    // anUnmaskedFrameIsClosedWith1002 does with the token.
    bool open(const QUrl &hub, const QString &query) {
        socket.connectToHost(hub.host(), quint16(hub.port()));
        if (!socket.waitForConnected(5000)) return false;
        socket.write("GET /api/lan/ws?" + query.toUtf8() +
                     " HTTP/1.1\r\nHost: hub\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        // The hub answers from this same process, so the wait has to keep the event loop turning;
        // a blocking read here would hold up the very answer it waits for.
        if (!QTest::qWaitFor([this] { return received().contains("\r\n\r\n"); }, 10000)) return false;
        // The 4 is the length of the blank line that ends the header. The status has to be read
        // before the header is cut off, and what follows it stays in `got`, since the first frame
        // may arrive in the same read.
        const qsizetype end = got.indexOf("\r\n\r\n") + 4;
        const bool upgraded = got.startsWith("HTTP/1.1 101");
        got = got.mid(end);
        return upgraded;
    }
    // One text frame, masked with `mask` or sent bare.
    void sendText(const QByteArray &text, bool masked) {
        // Builds a single unfragmented frame: one byte for the kind, one for mask bit and length,
        // the key if masked, then the text.
        QByteArray frame;
        // 0x81 is the final-fragment bit plus opcode 1, a text frame.
        frame.append(char(0x81));
        // The length sits in the low seven bits, so the text may be at most 125 bytes; 126 and 127
        // would announce a longer length field. The 15 bytes of {"type":"ping"} give 0x8F when
        // masked and 0x0F when bare.
        frame.append(char((masked ? 0x80 : 0) | text.size()));
        // The WebSocket protocol requires a client to mask what it sends; the key itself is free,
        // so a fixed one keeps the bytes repeatable. It must stand before the payload, where the
        // receiver looks for it.
        const char key[4] = {0x12, 0x34, 0x56, 0x78};
        if (masked) frame.append(key, 4);
        // Masking XORs byte i with key byte i % 4: an opening brace, 0x7B, goes out as 0x7B ^ 0x12
        // = 0x69. The receiver applies the same step to get the text back.
        for (qsizetype i = 0; i < text.size(); ++i)
            frame.append(masked ? char(text[i] ^ key[i % 4]) : text[i]);
        socket.write(frame);
    }
    // Lets pending events run, then adds whatever has arrived to `got` and returns all of it.
    // Because it accumulates, a test that asks what came after a certain moment has to clear `got`
    // itself.
    QByteArray received() {
        QCoreApplication::processEvents();
        got += socket.readAll();
        return got;
    }
    QTcpSocket socket;
    QByteArray got;
};

// A part of the hub that only records when it was loaded and cleared.
class RecordingPart : public app::lan::HubPart {
public:
    // Takes a reference to the fixture's pointer, not a copy of it, so load() sees whatever hub
    // the fixture holds at that time. The pointer must outlive this part.
    explicit RecordingPart(LanHubServer *&hub) : hub_(hub) {}
    QCoro::Task<> load() override {
        ++loads;
        // Taken inside load(), since the question is whether the hub accepts connections while its
        // parts are still loading. A null hub counts as not listening.
        listeningAtLoad = hub_ && hub_->isRunning();
        co_return;
    }
    void clearAccountData() override { ++clears; }
    int loads = 0;
    int clears = 0;
    // Starts as true, the failing value: a part that was never loaded then fails the tests'
    // !listeningAtLoad checks instead of slipping through.
    bool listeningAtLoad = true;

private:
    LanHubServer *&hub_;
};

// A signal of our own to wait on: a private signal's hidden argument reaches
// a coroutine's slot as a null reference.
class Gate : public QObject {
    Q_OBJECT
signals:
    // An emission is not remembered: a coroutine that begins to wait afterwards misses it.
    // GatedPart therefore keeps a flag beside its gate.
    void opened();
};

// A part whose load waits until the test opens it.
class GatedPart : public app::lan::HubPart {
public:
    // Suspends the hub's start until the gate opens. Once `open` is set, later loads finish at
    // once, so sign-ins after the test's own are not held up.
    QCoro::Task<> load() override {
        if (!open) co_await qCoro(&gate, &Gate::opened);
    }
    void clearAccountData() override {}
    // The flag is set before the signal, because the signal may resume the waiting load at once
    // and a load that starts later looks at the flag alone.
    void openGate() {
        open = true;
        emit gate.opened();
    }
    Gate gate;
    bool open = false;
};

// In the namespace the hub listens on every IPv4 address, so that peers on the container adapter
// and behind the route do reach it and are turned away by its own peer rule, not by a closed port.
// Without namespaces it keeps to loopback.
app::lan::LanHubOptions hubOptions() {
    app::lan::LanHubOptions o;
    o.bindAddress = inHubNamespace() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QHostAddress::LocalHost);
    return o;
}

} // namespace

class LanHubE2eTest : public QObject {
    Q_OBJECT

    std::unique_ptr<NetnsLan> lan_;
    // Handed to the hub by reference in the last test, so it must outlive the station. Members are
    // destroyed in reverse order, and this one is declared before station_.
    GatedPart gated_;
    // The three devices are borrowed from lan_ and stay null when the run has no namespaces;
    // tabletRequest does not touch them in that case.
    WorkerDevice *tablet_ = nullptr;    // on the hub's bridge
    WorkerDevice *container_ = nullptr; // behind a docker-named adapter of the hub
    WorkerDevice *foreign_ = nullptr;   // routed, outside the hub's subnets
    std::unique_ptr<HubStation> station_;
    // Borrowed from station_, and dangling once cleanupTestCase has reset it.
    LanHubServer *hub_ = nullptr;
    std::unique_ptr<RecordingPart> part_;
    // Tokens by the name the test rows use. Looking up an unknown name with [] yields an empty
    // token, which is how the rows "" and "basic" work, and leaves an empty entry in the map that
    // later loops have to expect.
    std::map<QString, QString> tokens_;

    // A request as the tablet sends it (over the veth, or on loopback).
    HubReply tabletRequest(const QByteArray &method, const QString &path, const WorkerHeaders &who,
                           const QByteArray &body = {}, WorkerDevice *from = nullptr,
                           const QString &hubAddress = NetnsLan::kHubAddress) {
        // On loopback the request goes out from this process, and `from` and `hubAddress` have no
        // effect. Tests that depend on where the peer stands must skip themselves when lan_ is
        // null.
        if (!lan_) return hubRequest(station_->hubUrl(), method, path, who, body);
        // In a namespace the request is described as JSON and carried out by a worker process
        // there, so the hub sees that device's real address as its peer.
        Json script = Json::object();
        script["kind"] = "http";
        script["url"] = station_->hubUrl(hubAddress).toString().toStdString();
        script["method"] = method.toStdString();
        script["path"] = path.toStdString();
        script["vendor"] = who.vendorId.toStdString();
        script["branch"] = who.branchId.toStdString();
        script["device"] = who.deviceId.toStdString();
        script["token"] = who.token.toStdString();
        script["body"] = body.toStdString();
        auto p = lan_->startWorker(from ? *from : *tablet_, script);
        HubReply r;
        // The hub serves from this process, so the wait for the worker must run the event loop, or
        // the worker would never get its answer.
        if (!QTest::qWaitFor([&] { return p->state() == QProcess::NotRunning; }, 30000)) {
            // A worker still running after 30 s is killed, and the untouched reply goes back for
            // the caller's status check to judge.
            p->kill();
            return r;
        }
        // The result is the last line the worker prints; anything printed before it is passed
        // over.
        const Json out = common::json::parseStrict(p->readAllStandardOutput().trimmed().split('\n').last());
        r.status = out["status"].get<int>();
        r.body = QByteArray::fromStdString(out["body"].get<std::string>());
        // This is the one response header the worker reports. A test that needs another has to
        // extend the worker's output and this line together, or it will find nothing in namespace
        // runs.
        r.headers << qMakePair(QByteArrayLiteral("Access-Control-Allow-Origin"),
                               QByteArray::fromStdString(out["cors"].get<std::string>()));
        return r;
    }

    // Headers for a named person, on the centre branch unless told otherwise. The branch is only
    // what the device claims; a test that wants a false claim passes another one.
    WorkerHeaders as(const QString &tokenName, const QString &branch = testkit::standin::kBranchCenterId) {
        return station_->worker(tokens_[tokenName], branch);
    }

private slots:
    // The steps build on each other: the log capture first, so the setup's own lines are checked
    // as well; the network before the station that listens on it; the recording part before the
    // first sign-in; the viewer's rows before that person's token. A failed check here ends the
    // setup, and QtTest then does not run the tests.
    void initTestCase() {
        // After QtTest's own handler, which it installs when the run starts.
        previousHandler = qInstallMessageHandler(captureLog);
        if (inHubNamespace()) {
            lan_ = std::make_unique<NetnsLan>();
            QString why;
            QVERIFY2(lan_->setUpHub(&why), qPrintable(why));
            tablet_ = lan_->addWorker("tab", "10.77.0.11/24", {}, {}, {}, &why);
            QVERIFY2(tablet_, qPrintable(why));
            container_ = lan_->addWorker("ctr", "172.17.0.2/24", "docker-ctr", "172.17.0.1/24", {}, &why);
            QVERIFY2(container_, qPrintable(why));
            foreign_ = lan_->addWorker("fgn", "10.88.0.2/24", "lanx", {}, {"10.77.0.0/24"}, &why);
            QVERIFY2(foreign_, qPrintable(why));
            // The way back. Without this route the hub's refusal could not reach the foreign
            // worker, and the test would see a timeout where it expects a 403.
            QVERIFY2(lan_->hubRoute("10.88.0.0/24", "lanx", &why), qPrintable(why));
        } else {
            qWarning("network namespaces unavailable: workers run on 127.0.0.1");
        }
        station_ = std::make_unique<HubStation>(hubOptions(), false);
        hub_ = &station_->hub();
        part_ = std::make_unique<RecordingPart>(hub_);
        // Added while signed out, so the first start already loads it; signOutStopsAndClears
        // counts on at least one load.
        station_->root->lanHub().addPart(*part_);
        QVERIFY(!hub_->isRunning()); // signed out: no hub
        // Nothing here starts the hub directly: the sign-in alone must bring it up, and
        // waitRunning waits for that.
        station_->signIn(testkit::standin::kOwnerPhone, testkit::standin::kOwnerPassword);
        QVERIFY(station_->waitRunning());
        QCOMPARE(station_->root->lanHub().guard().scope().vendorId, testkit::standin::kVendorId);
        QCOMPARE(station_->root->lanHub().guard().scope().branchId, testkit::standin::kBranchCenterId);

        // Stand-ins for the parts' routes: one open to every worker of the
        // branch, one for order managers only, one that reads its body.
        app::lan::HubRoutes &routes = station_->root->lanHub().routes();
        // Returns the caller as the hub worked it out, so tests can compare it with the token's
        // owner. The empty permission list means that being admitted is enough.
        routes.add("GET", "/api/lan/whoami", {}, [](HttpRequest, HubCaller caller) -> QCoro::Task<HttpResponse> {
            co_return app::lan::hubData(200, Json::object({{"user_id", caller.userId.toStdString()},
                                                           {"role", caller.role.toStdString()},
                                                           {"device_id", caller.deviceId.toStdString()}}));
        });
        // Sends the {id} part back as the route received it, which lets hostileInput see whether
        // the hub decoded it on the way.
        routes.add("PATCH", "/api/lan/orders/{id}/status", {"orders.manage"},
                   [](HttpRequest r, HubCaller) -> QCoro::Task<HttpResponse> {
                       co_return app::lan::hubData(200, Json::object({{"id", r.param("id").toStdString()}}));
                   });
        routes.add("POST", "/api/lan/echo", {}, [](HttpRequest r, HubCaller) -> QCoro::Task<HttpResponse> {
            const Json body = app::lan::readHubBody(r); // bad JSON throws: a 500
            co_return app::lan::hubData(200, body);
        });

        // Adds the viewer to the cloud's own tables, with the sample waiters' password, so that
        // the ordinary sign-in below works for this person too. The two rights are for looking
        // only; routesTakeTheirPermissions depends on there being no others. An existing row with
        // the same key is left as it is.
        station_->cloud->db().exec(
            "INSERT OR IGNORE INTO users (id, first_name, last_name, phone_number, username, email, password, "
            "vendor_id) VALUES ('usr-0103', 'سارا', 'امینی', '09121000003', 'sara', 'viewer@naranj.example', "
            "'qiro-waiter-1234', 'ven-0001');"
            "INSERT OR IGNORE INTO staff (user_id, role, branch_ids, permissions) VALUES ('usr-0103', 'viewer', "
            "'[\"brn-0001\"]', '[\"orders.view\",\"tables.view\"]');");
        using namespace testkit::standin;
        tokens_["viewer"] = station_->token(kViewerPhone, kWaiterPassword);
        tokens_["owner"] = station_->token(kOwnerPhone, kOwnerPassword);
        tokens_["waiter"] = station_->token(kWaiterPhone, kWaiterPassword);
        tokens_["north waiter"] = station_->token(kNorthWaiterPhone, kWaiterPassword);
        tokens_["other vendor"] = station_->token(kOtherOwnerPhone, kOtherOwnerPassword);
        // A second sign-in of the same waiter, kept apart for one row of admission. If an earlier
        // test used it, the hub could vouch for it from memory and the "cloud down, unknown token"
        // row would lose its point.
        tokens_["unknown"] = station_->token(kWaiterPhone, kWaiterPassword); // never shown to the hub before the cut
        // A failed sign-in is reported here by name; otherwise it would show up later as a
        // puzzling refusal in some unrelated test.
        for (const auto &[name, token] : tokens_)
            QVERIFY2(!token.isEmpty(), qPrintable(name));
    }

    void cleanupTestCase() {
        // The station goes first: its hub was given part_ and gated_ by reference and listens in
        // the network lan_ stands for. The log handler is restored last, so lines written during
        // the shutdown are still captured.
        station_.reset();
        lan_.reset();
        qInstallMessageHandler(previousHandler);
    }

    void healthAndPreflightNeedNoAdmission() {
        // The empty headers carry no vendor, branch, device or token, so a 200 shows that the
        // route asks for none of them.
        const HubReply health = tabletRequest("GET", "/api/lan/health", WorkerHeaders{});
        QCOMPARE(health.status, 200);
        const Json h = health.json();
        QVERIFY(h["status"] == "ok");
        // Named after the vendor the hub serves, and what it is.
        QVERIFY(h["device_id"] == "hub_ven-0001");
        QVERIFY(h["role"] == "hub");
        QVERIFY(h["vendor_id"] == "ven-0001");
        QVERIFY(h["branch_id"] == "brn-0001");
        QCOMPARE(h["port"].get<int>(), int(hub_->port()));
        QCOMPARE(health.header("Access-Control-Allow-Origin"), QByteArray("*"));
        if (lan_) {
            // Advertised on the LAN, never on the container's adapter.
            const Json &ips = h["ip_addresses"];
            QVERIFY(std::find(ips.begin(), ips.end(), Json("10.77.0.1")) != ips.end());
            QVERIFY(std::find(ips.begin(), ips.end(), Json("172.17.0.1")) == ips.end());
        }
        const HubReply preflight = tabletRequest("OPTIONS", "/api/lan/orders", WorkerHeaders{});
        // A browser sends its preflight without the Authorization header, so the hub has to answer
        // OPTIONS before it checks for a token, even on a path whose real requests need one.
        QCOMPARE(preflight.status, 204);
        QVERIFY(preflight.body.isEmpty());
    }

    void admission_data() {
        QTest::addColumn<QString>("token");  // a sample user's, "" none, "basic" the Basic scheme
        QTest::addColumn<QString>("vendor"); // the header; "" none
        QTest::addColumn<QString>("branch"); // the header
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("cloudDown");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // the refusal's text, "" for an admitted call
        const QString v = testkit::standin::kVendorId, b = testkit::standin::kBranchCenterId;
        const QString order = QStringLiteral("/api/lan/orders/o1/status");
        // The rows change one thing at a time from this admitted call, so the error text of a
        // refused row tells which check stopped it. Where two refusals share the status 403, only
        // that text tells them apart.
        QTest::newRow("owner") << "owner" << v << b << QByteArray("GET") << "/api/lan/whoami" << false << 200 << "";
        QTest::newRow("no token") << "" << v << b << QByteArray("GET") << "/api/lan/whoami" << false << 403
                                  << HubSecurityGuard::kInvalidAuthText;
        QTest::newRow("basic scheme") << "basic" << v << b << QByteArray("GET") << "/api/lan/whoami" << false << 403
                                      << HubSecurityGuard::kInvalidAuthText;
        QTest::newRow("no vendor header") << "owner"
                                          << "" << b << QByteArray("GET") << "/api/lan/whoami" << false << 403
                                          << HubSecurityGuard::kNoVendorHeaderText;
        QTest::newRow("header of another vendor") << "owner"
                                                  << "ven-0002" << b << QByteArray("GET") << "/api/lan/whoami" << false
                                                  << 403 << HubSecurityGuard::kVendorMismatchText;
        // The headers claim this vendor and branch: only the token counts.
        QTest::newRow("token of another vendor") << "other vendor" << v << b << QByteArray("GET") << "/api/lan/whoami"
                                                 << false << 403 << HubSecurityGuard::kVendorMismatchText;
        // Vendor and header are right here; the branch the cloud knows for this waiter is not. The
        // answer must name the branch, not the token.
        QTest::newRow("waiter of another branch") << "north waiter" << v << b << QByteArray("GET") << "/api/lan/whoami"
                                                  << false << 403 << HubSecurityGuard::kBranchMismatchText;
        QTest::newRow("waiter") << "waiter" << v << b << QByteArray("GET") << "/api/lan/whoami" << false << 200 << "";
        QTest::newRow("waiter on an owner route")
            << "waiter" << v << b << QByteArray("PATCH") << order << false << 403 << LanHubServer::kNotPermittedText;
        QTest::newRow("owner on an owner route")
            << "owner" << v << b << QByteArray("PATCH") << order << false << 200 << "";
        // Depends on the waiter rows above: they made the hub check this token while the cloud was
        // up, and that earlier answer is what admits the call now. Run alone, this row has nothing
        // to fall back on.
        QTest::newRow("cloud down, known token")
            << "waiter" << v << b << QByteArray("GET") << "/api/lan/whoami" << true << 200 << "";
        QTest::newRow("cloud down, unknown token") << "unknown" << v << b << QByteArray("GET") << "/api/lan/whoami"
                                                   << true << 403 << HubWorkerVerifier::kCloudUnreachableText;
    }
    void admission() {
        QFETCH(QString, token);
        QFETCH(QString, vendor);
        QFETCH(QString, branch);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, cloudDown);
        QFETCH(int, status);
        QFETCH(QString, error);
        // Read before the cut, because the cloud has to come back on the same port for the station
        // to find it again.
        const quint16 cloudPort = station_->cloud->port();
        if (cloudDown) station_->cutCloud();
        // Older than the 10 minutes of a fresh check: the hub must ask the cloud again.
        if (cloudDown) station_->clock.advance(std::chrono::minutes(11));
        // The names "" and "basic" are not in the map, so [] adds an empty token for them. That is
        // the wanted input for the "no token" row, and it leaves empty entries behind for the rest
        // of the run.
        WorkerHeaders who{vendor, branch, QStringLiteral("tablet-1"), tokens_[token]};
        HubReply r;
        // The helper takes a bare token and has no way to send another scheme, so this request is
        // put together by hand and goes out from this process in both kinds of run.
        if (token == QLatin1String("basic")) {
            QNetworkAccessManager m;
            QNetworkRequest req(QUrl(station_->hubUrl().toString() + path));
            req.setRawHeader("X-Qiro-Vendor-Id", vendor.toUtf8());
            req.setRawHeader("Authorization", "Basic dXNlcjpwYXNz");
            QNetworkReply *reply = m.sendCustomRequest(req, method);
            QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 15000));
            r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            r.body = reply->readAll();
            reply->deleteLater();
        } else {
            r = tabletRequest(method, path, who);
        }
        // Brought back before the comparisons: a failed QCOMPARE leaves the function at once and
        // would leave every later test without a cloud.
        if (cloudDown) QVERIFY(station_->cloud->fake().server().listen(QHostAddress::LocalHost, {cloudPort}));
        QCOMPARE(r.status, status);
        QCOMPARE(r.errorText(), error);
    }

    void callerIsTheTokensPerson() {
        // The request names no person, only vendor, branch, device and token. The user id and role
        // in the answer can therefore only stem from the token, while the device id is the one the
        // header gave.
        const HubReply r = tabletRequest("GET", "/api/lan/whoami", as("waiter"));
        QCOMPARE(r.status, 200);
        const Json data = r.json()["data"];
        QVERIFY(data["user_id"] == "usr-0101");
        QVERIFY(data["role"] == "waiter");
        QVERIFY(data["device_id"] == "tablet-1");
    }

    void hostileInput_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected"); // the error text, or the echoed id
        QTest::newRow("unknown route") << QByteArray("GET") << "/api/lan/nothing" << QByteArray() << 404
                                       << LanHubServer::kNotFoundText;
        // The path has to match in full here: one slash more is another path. The table, seating
        // and rule routes behave differently, see laterPathPartsAreNotRead.
        QTest::newRow("trailing slash") << QByteArray("GET") << "/api/lan/whoami/" << QByteArray() << 404
                                        << LanHubServer::kNotFoundText;
        QTest::newRow("socket path without upgrade")
            << QByteArray("GET") << "/api/lan/ws" << QByteArray() << 404 << LanHubServer::kNotFoundText;
        QTest::newRow("bad JSON") << QByteArray("POST") << "/api/lan/echo" << QByteArray("{\"a\":") << 500
                                  << app::lan::kHubBadBodyText;
        // Valid JSON, yet an array, which gets the same answer as text that does not parse. Route
        // code behind readHubBody can thus count on an object.
        QTest::newRow("JSON that is no object")
            << QByteArray("POST") << "/api/lan/echo" << QByteArray("[]") << 500 << app::lan::kHubBadBodyText;
        // 3 MiB of the letter x is not JSON either. Were it parsed, the answer would be a 500 like
        // the rows above, so the 413 shows that size is judged first.
        QTest::newRow("huge body") << QByteArray("POST") << "/api/lan/echo" << QByteArray(3 * 1024 * 1024, 'x') << 413
                                   << LanHubServer::kTooLargeText;
        // The id reaches the route still encoded. Decoded early it would read "a/b c", and the
        // slash would split one path part into two.
        QTest::newRow("percent-encoded id")
            << QByteArray("PATCH") << "/api/lan/orders/a%2Fb%20c/status" << QByteArray() << 200 << "a%2Fb%20c";
    }
    void hostileInput() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, expected);
        // Huge bodies go from this process: a worker's command line could not carry one.
        const HubReply r = body.size() > 4096 ? hubRequest(station_->hubUrl(), method, path, as("owner"), body)
                                              : tabletRequest(method, path, as("owner"), body);
        QCOMPARE(r.status, status);
        if (status == 200)
            QCOMPARE(QString::fromStdString(r.json()["data"]["id"].get<std::string>()), expected);
        else if (expected == QLatin1String("*"))
            QVERIFY(!r.errorText().isEmpty());
        else
            QCOMPARE(r.errorText(), expected);
    }

    void peersOutsideTheHubsNetworksAreRefused() {
        if (!lan_) QSKIP("needs network namespaces; the address rule is checked in app_lan_hub_guard_test");
        // A container reaches the hub on its own adapter; a foreign network through a route.
        const std::vector<std::pair<WorkerDevice *, QString>> peers{{container_, QStringLiteral("172.17.0.1")},
                                                                    {foreign_, NetnsLan::kHubAddress}};
        // Health needs no admission, so a 403 there must come from the peer check alone. The
        // second request shows that even the owner's token does not help a peer from outside.
        for (const auto &[from, address] : peers) {
            const HubReply r = tabletRequest("GET", "/api/lan/health", WorkerHeaders{}, {}, from, address);
            QCOMPARE(r.status, 403);
            QCOMPARE(r.errorText(), LanHubServer::kPeerRefusedText);
            const HubReply owner = tabletRequest("GET", "/api/lan/whoami", as("owner"), {}, from, address);
            QCOMPARE(owner.status, 403);
        }
        // The tablet on the hub's own network is served.
        QCOMPARE(tabletRequest("GET", "/api/lan/health", WorkerHeaders{}).status, 200);
    }

    void socketsPingAndGetEveryEvent() {
        // Listens to the hub's own event stream in this process, beside the sockets, to see that
        // one broadcast feeds both.
        QSignalSpy stream(hub_, &app::LanHubEventSource::eventReceived);
        const auto open = [this](const QString &device, const QString &token, int expect) {
            Json script = Json::object();
            script["kind"] = "ws";
            script["url"] =
                (lan_ ? station_->hubUrl(NetnsLan::kHubAddress) : station_->hubUrl()).toString().toStdString();
            script["vendor"] = testkit::standin::kVendorId.toStdString();
            script["branch"] = testkit::standin::kBranchCenterId.toStdString();
            script["device"] = device.toStdString();
            script["token"] = token.toStdString();
            // Only the ping has an answer. The other three, an unknown type, an array and plain
            // text, must neither be answered nor cost the device its connection, since the event
            // sent later still has to arrive.
            script["send"] = Json::array({"{\"type\":\"ping\"}", "{\"type\":\"hello\"}", "[1]", "not json"});
            // The number of messages the worker waits for before it reports and ends. It has to
            // match what the hub sends: set too high, the worker would wait for a message that
            // does not come.
            script["expect"] = expect;
            return script;
        };
        std::vector<std::unique_ptr<QProcess>> workers;
        std::vector<std::unique_ptr<ScriptedSocket>> local;
        const QStringList devices{"tablet-a", "tablet-b"};
        for (const QString &d : devices) {
            const Json script = open(d, tokens_["waiter"], 2); // the pong, then the event
            if (lan_) {
                workers.push_back(lan_->startWorker(*tablet_, script));
                QProcess *p = workers.back().get();
                // The worker prints OPEN once its socket is up. An early exit also ends the wait,
                // so a crashed worker fails at the next line and not after 30 s.
                QVERIFY(QTest::qWaitFor([p] { return p->canReadLine() || p->state() == QProcess::NotRunning; }, 30000));
                QCOMPARE(p->readLine().trimmed(), QByteArray("OPEN"));
            } else {
                // Without namespaces the sockets live in this process and send the same messages
                // from the same script, so both kinds of run test one exchange.
                local.push_back(std::make_unique<ScriptedSocket>(station_->hubUrl(), as("waiter"), d));
                QVERIFY(local.back()->waitOpen());
                for (const Json &m : script["send"])
                    local.back()->socket.sendTextMessage(QString::fromStdString(m.get<std::string>()));
            }
        }
        // The broadcast reaches the sockets connected at that moment, so both must be counted by
        // the hub before it is sent.
        QVERIFY(QTest::qWaitFor([this] { return hub_->sockets().connectedCount() == 2; }, 15000));
        for (auto &s : local)
            QVERIFY(s->waitMessages(1)); // the pong

        app::lan::LanEventPayload event;
        event.event = app::lan::hub_event::newOrder;
        event.branchId = testkit::standin::kBranchCenterId;
        event.timestamp = QDateTime::currentDateTime();
        event.data = Json::object({{"id", "o-77"}, {"origin", "local_desktop"}});
        hub_->broadcastEvent(event);
        // Checked with no wait in between: the signal has to be emitted within broadcastEvent
        // itself, not at a later turn of the event loop.
        QCOMPARE(stream.count(), 1); // the realtime merge's stream got it too

        QStringList got;
        if (lan_) {
            for (auto &p : workers) {
                QProcess *w = p.get();
                QVERIFY(QTest::qWaitFor([w] { return w->state() == QProcess::NotRunning; }, 30000));
                const Json out = common::json::parseStrict(w->readAllStandardOutput().trimmed().split('\n').last());
                for (const Json &m : out["messages"])
                    got << QString::fromStdString(m.get<std::string>());
            }
        } else {
            for (auto &s : local) {
                QVERIFY(s->waitMessages(2));
                got << s->messages;
            }
        }
        const QString pong = QStringLiteral("{\"type\":\"pong\"}");
        // Two devices sent one ping each, so exactly two pongs. A reply of this kind to any of the
        // other messages would raise the count.
        QCOMPARE(got.count(pong), 2); // one each; the other messages get no answer
        // Every device must get the event as exactly this text, so the comparison is on the whole
        // string, not on parsed fields.
        const QString sent = QString::fromStdString(event.toJson().dump());
        QCOMPARE(got.count(sent), 2);
        // Also fixes the order of the keys. Sorted by name, branch_id would come before event, so
        // the JSON type has to keep the order in which they were put in.
        QVERIFY(sent.startsWith(QStringLiteral("{\"event\":\"new_order\",\"branch_id\":\"brn-0001\",\"timestamp\":")));
    }

    void socketWithoutAVouchedTokenIsRefused() {
        ScriptedSocket refused(station_->hubUrl(), station_->worker(QString()), QStringLiteral("tablet-x"));
        QVERIFY(refused.waitRefused());
        QVERIFY(refused.socket.state() != QAbstractSocket::ConnectedState);
        // The headers claim this hub's vendor and branch while the token belongs to another
        // vendor's owner; the socket route must go by the token, as the HTTP routes do.
        ScriptedSocket otherVendor(station_->hubUrl(), as("other vendor"), QStringLiteral("tablet-y"));
        QVERIFY(otherVendor.waitRefused());
        QVERIFY(otherVendor.socket.state() != QAbstractSocket::ConnectedState);
        // A refused socket must not stay in the hub's count, where it would use up a place.
        QCOMPARE(hub_->sockets().connectedCount(), 0);
    }

    // ---- the hub's own branch, bodies, ids, amounts, rights, sockets, logs ----

    // The station's branch switch; "" is "all branches". True once the hub serves `branch`.
    bool stationServes(const QString &branch) {
        using namespace testkit::standin;
        // "All branches" is an absent filter on the station's side and an empty branch id in the
        // hub's scope, which is why the wait below can compare with `branch` in both cases.
        if (branch.isEmpty())
            station_->root->vendorContext().setBranchFilter(std::nullopt, std::nullopt);
        else
            station_->root->vendorContext().setBranchFilter(branch, kVenueId);
        // The hub takes up the switch on its own some time after the filter is set, so its guard's
        // scope is polled for up to 5 s. A request sent before that would be judged by the old
        // branch.
        return QTest::qWaitFor([this, branch] { return station_->root->lanHub().guard().scope().branchId == branch; },
                               5000);
    }

    HubReply ownerRequest(const QByteArray &method, const QString &path, const Json &body) {
        return tabletRequest(method, path, as("owner"), QByteArray::fromStdString(body.dump()));
    }

    // QtTest runs this after each test function and after each data row. With the hub stopped, as
    // after a failed sign-out test, there is no scope to wait for, and station_ is null if the
    // setup failed early.
    void cleanup() {
        // Every test starts with the station on the centre branch.
        if (station_ && station_->hub().isRunning()) QVERIFY(stationServes(testkit::standin::kBranchCenterId));
    }

    void admissionFollowsTheStationsBranch_data() {
        QTest::addColumn<QString>("station"); // "" all branches
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("header"); // X-Qiro-Branch-Id, "" none
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QString c = testkit::standin::kBranchCenterId, n = testkit::standin::kBranchNorthId;
        const QString none = HubSecurityGuard::kNoBranchText, other = HubSecurityGuard::kBranchMismatchText;
        // With no branch chosen the hub turns away everyone, the owner included, since there is no
        // branch to compare a worker with.
        QTest::newRow("all branches, centre waiter") << ""
                                                     << "waiter" << c << 403 << none;
        QTest::newRow("all branches, north waiter") << ""
                                                    << "north waiter"
                                                    << "" << 403 << none;
        QTest::newRow("all branches, owner") << ""
                                             << "owner"
                                             << "" << 403 << none;
        // Forging the header does not help, and the next row shows that leaving it out does not
        // either: in both the token's own branch decides.
        QTest::newRow("centre, north waiter forging the header") << c << "north waiter" << c << 403 << other;
        QTest::newRow("centre, north waiter without the header") << c << "north waiter"
                                                                 << "" << 403 << other;
        // The opposite case: the token fits, but the device names another branch. Both have to
        // agree with the hub's branch.
        QTest::newRow("centre, centre waiter naming the north") << c << "waiter" << n << 403 << other;
        QTest::newRow("centre, centre waiter") << c << "waiter" << c << 200 << "";
        QTest::newRow("north, centre waiter") << n << "waiter" << n << 403 << other;
        QTest::newRow("north, north waiter") << n << "north waiter" << n << 200 << "";
    }
    void admissionFollowsTheStationsBranch() {
        QFETCH(QString, station);
        QFETCH(QString, token);
        QFETCH(QString, header);
        QFETCH(int, status);
        QFETCH(QString, error);
        QVERIFY(stationServes(station));
        // What the hub tells the LAN is the branch it serves, or none.
        const Json health = tabletRequest("GET", "/api/lan/health", WorkerHeaders{}).json();
        // For "all branches" the health answer has to hold a JSON null, not an empty string, so a
        // device can tell "none" from a branch id.
        QVERIFY(health["branch_id"] == (station.isEmpty() ? Json(nullptr) : Json(station.toStdString())));
        const WorkerHeaders who{testkit::standin::kVendorId, header, QStringLiteral("tablet-1"), tokens_[token]};
        const HubReply r = tabletRequest("GET", "/api/lan/whoami", who);
        QCOMPARE(r.status, status);
        QCOMPARE(r.errorText(), error);
        // The same person with the same headers now asks for a socket, which must come to the same
        // verdict as the HTTP call above.
        ScriptedSocket socket(station_->hubUrl(), station_->worker(tokens_[token], header), QStringLiteral("t-adm"));
        if (status == 200) {
            QVERIFY(socket.waitOpen());
            socket.socket.close();
        } else {
            QVERIFY(socket.waitRefused());
        }
    }

    void readsAnswerForTheHubsBranchOnly_data() {
        QTest::addColumn<QString>("path");
        for (const char *path : {"/api/lan/tables", "/api/lan/table-groups", "/api/lan/printers",
                                 "/api/lan/printers/rules", "/api/lan/menu-tree", "/api/lan/orders"})
            QTest::newRow(path) << QString::fromLatin1(path);
    }
    void readsAnswerForTheHubsBranchOnly() {
        QFETCH(QString, path);
        // The waiter is admitted, so this 403 is about the branch in the query. The answer is a
        // refusal, not an empty list that would look like a branch without data.
        const HubReply foreign = tabletRequest("GET", path + "?branch_id=brn-0002", as("waiter"));
        QCOMPARE(foreign.status, 403);
        QCOMPARE(foreign.errorText(), app::lan::kHubOtherBranchText);
        // Leaving the branch out, naming the hub's own and asking for "all" must come to the same:
        // "all" never widens the answer beyond the branch the hub serves.
        for (const QString &own : {path, path + "?branch_id=brn-0001", path + "?branch_id=all"}) {
            const HubReply r = tabletRequest("GET", own, as("waiter"));
            // The menu tree alone may answer 404 as well as 200.
            QVERIFY2(r.status == 200 || (path.endsWith("menu-tree") && r.status == 404), qPrintable(own));
            // An answer without data, or with data that is no list, becomes an empty loop below.
            // Entries without a branch id, or with an empty one, are let through; one that names a
            // different branch fails the test.
            const Json data = r.json().is_object() ? r.json().value("data", Json()) : Json();
            for (const Json &item : data.is_array() ? data : Json::array())
                if (item.is_object() && item.contains("branch_id") && item["branch_id"].is_string())
                    QVERIFY(item["branch_id"] == "brn-0001" || item["branch_id"] == "");
        }
    }

    void badBodiesAre500_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        // Several paths name ids that do not exist, on purpose. With a good body they answer 404,
        // see unknownIdsAreRefused; the 500 here shows that the body is read before the id is
        // looked up.
        const std::vector<std::tuple<const char *, const char *, const char *>> routes{
            {"waiter", "POST", "/api/lan/orders"},
            {"waiter", "POST", "/api/lan/orders/sync-batch"},
            {"waiter", "POST", "/api/lan/tables/tbl-0001/sessions"},
            {"waiter", "PATCH", "/api/lan/table-sessions/s-none"},
            {"owner", "PATCH", "/api/lan/orders/o-none"},
            {"owner", "POST", "/api/lan/orders/o-none/payments"},
            {"owner", "POST", "/api/lan/orders/o-none/print"},
            {"owner", "POST", "/api/lan/printers/rules"}};
        // Each way a body can fail: broken syntax, a wrong top-level type, bytes that never occur
        // in UTF-8, half of a surrogate pair, and a number above the largest double, about
        // 1.8e308. Eight routes with five bodies make 40 rows.
        const std::vector<std::pair<const char *, QByteArray>> bodies{
            {"not JSON", QByteArray("{\"a\":")},
            {"not an object", QByteArray("[1]")},
            {"not UTF-8", QByteArray("{\"a\":\"\xff\xfe\"}")},
            {"a lone surrogate", QByteArray("{\"a\":\"\\ud800\"}")},
            {"a number past a double", QByteArray("{\"amount\":1e309}")}};
        for (const auto &[token, method, path] : routes)
            for (const auto &[kind, body] : bodies)
                QTest::addRow("%s %s, %s", method, path, kind)
                    << QString::fromLatin1(token) << QByteArray(method) << QString::fromLatin1(path) << body;
    }
    void badBodiesAre500() {
        QFETCH(QString, token);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        // From this process: the bytes go as they are.
        const HubReply r = hubRequest(station_->hubUrl(), method, path, as(token), body);
        QCOMPARE(r.status, 500);
        QCOMPARE(r.errorText(), app::lan::kHubBadBodyText);
        // The fixed text is all a worker may see; the JSON parser's own message, with its position
        // in the input, must not reach the answer.
        QVERIFY(!r.body.contains("parse error") && !r.body.contains("line 1"));
    }

    void unknownIdsAreRefused_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // The encoded slash belongs to the id and must not move the request up the path. The whole
        // part is looked up as a table id, and there is none.
        QTest::newRow("a seating on no table") << "waiter" << QByteArray("POST") << "/api/lan/tables/..%2F/sessions"
                                               << QByteArray("{\"status\":\"occupied\"}") << 404;
        // This table belongs to another branch. The answer is the same 404 as for a table that
        // does not exist, so it does not give away that the id is in use elsewhere.
        QTest::newRow("a seating on another branch's table")
            << "waiter" << QByteArray("POST") << "/api/lan/tables/tbl-0003/sessions" << QByteArray("{}") << 404;
        QTest::newRow("a release of no table")
            << "waiter" << QByteArray("POST") << "/api/lan/tables/tbl-none/release" << QByteArray("{}") << 404;
        QTest::newRow("a closing of no seating")
            << "waiter" << QByteArray("POST") << "/api/lan/table-sessions/s-none/close" << QByteArray("{}") << 404;
        QTest::newRow("a status of no order") << "owner" << QByteArray("PATCH") << "/api/lan/orders/o-none"
                                              << QByteArray("{\"status\":\"confirmed\"}") << 404;
        QTest::newRow("a payment of no order") << "owner" << QByteArray("POST") << "/api/lan/orders/o-none/payments"
                                               << QByteArray("{\"amount\":10}") << 404;
        QTest::newRow("a print of no order")
            << "waiter" << QByteArray("POST") << "/api/lan/orders/o-none/print" << QByteArray("{}") << 404;
        // Rule deletion answers 400 for an unknown id, where the table, seating and order routes
        // answer 404.
        QTest::newRow("a deletion of no rule")
            << "owner" << QByteArray("DELETE") << "/api/lan/printers/rules/r-none" << QByteArray() << 400;
    }
    void unknownIdsAreRefused() {
        QFETCH(QString, token);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // Set up before the request, so an announcement made while the hub handles it is counted.
        QSignalSpy events(hub_, &app::LanHubEventSource::eventReceived);
        const HubReply r = tabletRequest(method, path, as(token), body);
        QCOMPARE(r.status, status);
        QCOMPARE(events.count(), 0); // nothing was made, changed or announced
    }

    // The table, seating and rule routes read the path up to the action (the
    // rule id) and no further; a seating without an action is PATCH only.
    void laterPathPartsAreNotRead_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text"); // "error", else "message"
        // The text is what counts in these rows. An unknown route and an unknown id both give 404,
        // and only the wording shows whether the request got as far as the table or seating route.
        const QString noTable = QStringLiteral("میز یافت نشد");
        const QString noSeating = QStringLiteral("نشست میز یافت نشد");
        // The extra part is ignored: the answer speaks of a missing table, so the release route
        // did take the request.
        QTest::newRow("a release with a part after it")
            << QByteArray("POST") << "/api/lan/tables/tbl-none/release/x" << 404 << noTable;
        QTest::newRow("a join with a trailing slash")
            << QByteArray("POST") << "/api/lan/tables/tbl-none/join/" << 404 << noTable;
        QTest::newRow("a close with two parts after it")
            << QByteArray("POST") << "/api/lan/table-sessions/s-none/close/x/y" << 404 << noSeating;
        QTest::newRow("a rule deletion with a part after it")
            << QByteArray("DELETE") << "/api/lan/printers/rules/r-none/x" << 400
            << QStringLiteral("قانون یافت نشد یا خطا در حذف");
        // Here the general "not found" text is expected, because no route takes a PATCH with an
        // action; the seating is not even looked up.
        QTest::newRow("a seating change with an action")
            << QByteArray("PATCH") << "/api/lan/table-sessions/s-none/close" << 404 << LanHubServer::kNotFoundText;
        QTest::newRow("a seating action without one")
            << QByteArray("POST") << "/api/lan/table-sessions/s-none" << 404 << LanHubServer::kNotFoundText;
        QTest::newRow("an unknown table action")
            << QByteArray("POST") << "/api/lan/tables/tbl-none/sit/x" << 404 << LanHubServer::kNotFoundText;
    }
    void laterPathPartsAreNotRead() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, text);
        const HubReply r = tabletRequest(method, path, as("owner"), QByteArray("{}"));
        QCOMPARE(r.status, status);
        const Json answer = r.json();
        // Some of these answers carry their text under "error", others under "message". If neither
        // is there, the comparison runs against an empty string and fails.
        const char *key = answer.contains("error") ? "error" : "message";
        QCOMPARE(QString::fromStdString(answer.value(key, std::string())), text);
    }

    void aWorkersOrderIsTheHubsAndItsTotalTheItems() {
        Json body = Json::object();
        // The order claims another vendor, another branch and totals of its own. All of that must
        // give way to what the hub knows and can add up from the items.
        body["client_order_id"] = "sec-order-branch";
        body["status"] = "pending";
        body["vendor_id"] = "ven-0002";
        body["branch_id"] = "brn-0002";
        body["branch_name"] = "شعبه شمال";
        body["total"] = -1e308;
        body["subtotal"] = 5;
        // The expected total is 120000 × 2 + 50000 × 1 = 290000. The second item gives no quantity
        // and counts once, its price comes under another key, and the total_price of 1 it claims
        // is not used.
        body["items"] = Json::array({Json::object({{"name", "چای"}, {"unit_price", 120000}, {"quantity", 2}}),
                                     Json::object({{"name", "کیک"}, {"price", 50000}, {"total_price", 1}})});
        const HubReply r =
            tabletRequest("POST", "/api/lan/orders", as("waiter"), QByteArray::fromStdString(body.dump()));
        QCOMPARE(r.status, 201);
        const Json order = r.json()["data"];
        QVERIFY(order["vendor_id"] == "ven-0001");
        QVERIFY(order["branch_id"] == "brn-0001");
        QCOMPARE(order["total"].get<double>(), 290000.0);
        // Read back through the list, since the corrected values have to be in the stored order
        // and not just in the answer to the POST.
        const HubReply list = tabletRequest("GET", "/api/lan/orders", as("waiter"));
        bool found = false;
        const Json listed = list.json();
        for (const Json &o : listed["data"]) {
            if (o["client_order_id"] != "sec-order-branch") continue;
            found = true;
            QVERIFY(o["branch_id"] == "brn-0001");
            QCOMPARE(o["total"].get<double>(), 290000.0);
        }
        // Without this check a list that lacks the order would pass, as the loop would have
        // compared nothing.
        QVERIFY(found);
    }

    void orderAmountsAreBounded_data() {
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<QByteArray>("extra"); // more keys of the order, as JSON
        // Two teas at 120000 make 240000, the sum against which the rows below set their discount
        // and payment.
        const QByteArray tea = R"([{"name":"چای","unit_price":120000,"quantity":2}])";
        QTest::newRow("no quantity") << QByteArray(R"([{"name":"a","unit_price":1,"quantity":0}])") << QByteArray("{}");
        QTest::newRow("a negative quantity")
            << QByteArray(R"([{"name":"a","unit_price":1,"quantity":-1}])") << QByteArray("{}");
        QTest::newRow("a part of one") << QByteArray(R"([{"name":"a","unit_price":1,"quantity":2.5}])")
                                       << QByteArray("{}");
        QTest::newRow("a billion") << QByteArray(R"([{"name":"a","unit_price":1,"quantity":1e9}])") << QByteArray("{}");
        QTest::newRow("a negative price")
            << QByteArray(R"([{"name":"a","unit_price":-5,"quantity":1}])") << QByteArray("{}");
        QTest::newRow("a price past any bill")
            << QByteArray(R"([{"name":"a","unit_price":1e300,"quantity":1}])") << QByteArray("{}");
        QTest::newRow("a price that is no number")
            << QByteArray(R"([{"name":"a","unit_price":"free","quantity":1}])") << QByteArray("{}");
        // 10 − 50 would leave the item at −40. Each number is harmless alone, so the check has to
        // be made on the item's price after its modifiers.
        QTest::newRow("a modifier taking off more than the item costs")
            << QByteArray(R"([{"name":"a","unit_price":10,"modifiers":[{"name":"m","price_adjustment":-50}]}])")
            << QByteArray("{}");
        // One above the items' 240000, to test the limit itself and not merely some absurd value.
        QTest::newRow("a discount past the items") << tea << QByteArray(R"({"discount_amount":240001})");
        QTest::newRow("a negative fee") << tea << QByteArray(R"({"delivery_fee":-1})");
        QTest::newRow("paid more than it costs") << tea << QByteArray(R"({"paid_amount":1e12})");
        QTest::newRow("a payment of nothing") << tea << QByteArray(R"({"payments":[{"amount":0,"status":"success"}]})");
    }
    void orderAmountsAreBounded() {
        QFETCH(QByteArray, items);
        QFETCH(QByteArray, extra);
        // The row's extra keys come first and the fixed ones are set on top, so a row can add to
        // the order but not replace its id, status or items.
        Json body = common::json::parseStrict(extra);
        // Each row has a client id of its own, so none can be taken for a repeat of an order sent
        // by another row.
        body["client_order_id"] = QStringLiteral("sec-amount-%1").arg(QTest::currentDataTag()).toStdString();
        body["status"] = "pending";
        body["items"] = common::json::parseStrict(items);
        const HubReply r =
            tabletRequest("POST", "/api/lan/orders", as("waiter"), QByteArray::fromStdString(body.dump()));
        QCOMPARE(r.status, 400);
        QVERIFY(!r.errorText().isEmpty());
        // U+0645 is a common letter of the Persian alphabet, absent from any English message, so
        // finding it tells that the refusal was written for the staff.
        QVERIFY(r.errorText().contains(QChar(0x0645))); // Persian words, not the parser's
    }

    void paymentsAreBoundedByWhatIsDue() {
        // The order comes to 120000 × 2 = 240000, and none of it is paid yet.
        Json order = Json::object({{"client_order_id", "sec-pay"}, {"status", "waiting_payment"}});
        order["items"] = Json::array({Json::object({{"name", "چای"}, {"unit_price", 120000}, {"quantity", 2}})});
        const HubReply made = ownerRequest("POST", "/api/lan/orders", order);
        QCOMPARE(made.status, 201);
        const QString id = QString::fromStdString(made.json()["data"]["id"].get<std::string>());
        const QString pay = QStringLiteral("/api/lan/orders/%1/payments").arg(id);
        // 240001 misses the limit by one; the rest are too large, zero, negative or not numbers.
        // The tip is checked as strictly as the amount.
        const std::vector<Json> refused{Json::object({{"amount", 1e308}}), Json::object({{"amount", 240001}}),
                                        Json::object({{"amount", -1}}),    Json::object({{"amount", 0}}),
                                        Json::object({{"amount", "x"}}),   Json::object({{"tip", -1e308}}),
                                        Json::object({{"tip", "much"}})};
        // The refused payments run before the good one on the same order. If any of them had been
        // booked, the full 240000 below would be more than is due and would fail.
        for (const Json &body : refused) {
            const HubReply r = ownerRequest("POST", pay, body);
            QVERIFY2(r.status == 400, body.dump().c_str());
            QVERIFY(!r.errorText().isEmpty());
        }
        // The tip comes on top: 240000 settles the bill exactly, and the extra 5000 is not held
        // against what is due. The card number is sent so that its absence can be checked here in
        // the answer and later in the log.
        const HubReply paid = ownerRequest(
            "POST", pay, Json::object({{"amount", 240000}, {"tip", 5000}, {"card_pan", "6037991234567890"}}));
        QCOMPARE(paid.status, 200);
        QVERIFY(paid.json()["data"]["status"] == "confirmed");
        QVERIFY(!paid.body.contains("6037991234567890"));
        // Nothing is due any more.
        QCOMPARE(ownerRequest("POST", pay, Json::object({{"amount", 1}})).status, 400);
    }

    void routesTakeTheirPermissions_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        const QByteArray post("POST");
        // One who may only look reads, and changes nothing.
        QTest::newRow("a viewer lists orders") << "viewer" << QByteArray("GET") << "/api/lan/orders" << 200;
        QTest::newRow("a viewer places an order") << "viewer" << post << "/api/lan/orders" << 403;
        // The order does not exist, yet the answer is 403, not 404: the permission is checked
        // before the id is looked up. The waiter's rows show the 404 that follows once the
        // permission is there.
        QTest::newRow("a viewer prints") << "viewer" << post << "/api/lan/orders/o-none/print" << 403;
        QTest::newRow("a viewer seats a table") << "viewer" << post << "/api/lan/tables/tbl-none/sessions" << 403;
        QTest::newRow("a viewer closes a seating") << "viewer" << post << "/api/lan/table-sessions/s-none/close" << 403;
        // A waiter gets through to the route (which knows no such id).
        QTest::newRow("a waiter prints") << "waiter" << post << "/api/lan/orders/o-none/print" << 404;
        QTest::newRow("a waiter seats a table") << "waiter" << post << "/api/lan/tables/tbl-none/sessions" << 404;
    }
    void routesTakeTheirPermissions() {
        QFETCH(QString, token);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        // One body serves the POST rows. It need not suit the route, as these requests end at the
        // permission or at the unknown id.
        const QByteArray body = method == "GET" ? QByteArray() : QByteArray(R"({"items":[]})");
        const HubReply r = tabletRequest(method, path, as(token), body);
        QCOMPARE(r.status, status);
        if (status == 403) QCOMPARE(r.errorText(), LanHubServer::kNotPermittedText);
    }

    void aDeviceIdBelongsToItsFirstPersonAndSocketsAreCapped() {
        using app::lan::HubWebSocketManager;
        auto first = std::make_unique<ScriptedSocket>(station_->hubUrl(), as("waiter"), QStringLiteral("shared"));
        QVERIFY(first->waitOpen());
        // Another person under the same device id is refused; the first stays.
        ScriptedSocket intruder(station_->hubUrl(), as("owner"), QStringLiteral("shared"));
        QVERIFY(intruder.waitRefused());
        // Closing the first socket by mistake would take a moment to show, so the event loop gets
        // 200 ms before its state is checked.
        QTest::qWait(200);
        QCOMPARE(first->socket.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(hub_->sockets().connectedCount(), 1);
        // The same person back on that device replaces its own socket.
        auto again = std::make_unique<ScriptedSocket>(station_->hubUrl(), as("waiter"), QStringLiteral("shared"));
        QVERIFY(again->waitOpen());
        // For a socket that was already open, this waits for the hub to close it: the new
        // connection took over its device id.
        QVERIFY(first->waitRefused());
        // Sockets per person: the cap, then no more.
        std::vector<std::unique_ptr<ScriptedSocket>> more;
        // Counts from 1 because `again` already holds one place. With a cap of n this opens n − 1
        // more and stands exactly at the limit, so the next socket is the first one too many.
        for (int i = 1; i < HubWebSocketManager::kDefaultPerPerson; ++i) {
            more.push_back(
                std::make_unique<ScriptedSocket>(station_->hubUrl(), as("waiter"), QStringLiteral("capped-%1").arg(i)));
            QVERIFY(more.back()->waitOpen());
        }
        ScriptedSocket over(station_->hubUrl(), as("waiter"), QStringLiteral("capped-over"));
        QVERIFY(over.waitRefused());
        QCOMPARE(hub_->sockets().connectedCount(), HubWebSocketManager::kDefaultPerPerson);
        // Closes everything and waits for the hub to notice. A socket still counted would use up a
        // place under the cap or spoil the count in a later test.
        more.clear();
        again.reset();
        QVERIFY(QTest::qWaitFor([this] { return hub_->sockets().connectedCount() == 0; }, 10000));
    }

    void anUnmaskedFrameIsClosedWith1002() {
        RawSocket raw;
        const QString query = QStringLiteral("device_id=raw-1&vendor_id=ven-0001&branch_id=brn-0001&token=") +
                              QString::fromLatin1(QUrl::toPercentEncoding(tokens_["waiter"]));
        QVERIFY(raw.open(station_->hubUrl(), query));
        // A proper masked ping first: its pong shows that the connection works, so the close that
        // follows can only be the answer to the bare frame.
        raw.sendText(R"({"type":"ping"})", true);
        QVERIFY(QTest::qWaitFor([&raw] { return raw.received().contains("pong"); }, 10000));
        // Drops the first pong, or the final check for "pong" would find the old one. It also puts
        // the start of the next frame at index 0, where the check below reads it.
        raw.got.clear();
        raw.sendText(R"({"type":"ping"})", false);
        // 0x88 is the final-fragment bit plus opcode 8, a close frame. Byte 1 is its length, and
        // bytes 2 and 3 hold the code, high byte first: 0x03EA = 3 × 256 + 234 = 1002, protocol
        // error.
        const auto closed1002 = [&raw] {
            const QByteArray g = raw.received();
            return g.size() >= 4 && quint8(g[0]) == 0x88 && quint8(g[2]) == 0x03 && quint8(g[3]) == 0xEA;
        };
        QVERIFY(QTest::qWaitFor(closed1002, 10000));
        QVERIFY(!raw.got.contains("pong")); // the bare frame was never taken
    }

    void aSwitchOfBranchClosesTheSocketsOfTheOldOne() {
        // The waiter belongs to the centre branch alone, while the owner may work with either, so
        // one switch has to close the first socket and spare the second.
        ScriptedSocket waiter(station_->hubUrl(), as("waiter"), QStringLiteral("switch-waiter"));
        ScriptedSocket owner(station_->hubUrl(), as("owner"), QStringLiteral("switch-owner"));
        QVERIFY(waiter.waitOpen());
        QVERIFY(owner.waitOpen());
        QVERIFY(stationServes(testkit::standin::kBranchNorthId));
        QVERIFY(waiter.waitRefused());
        // The close code tells the device that it was turned away by a rule, as opposed to an
        // ordinary end of the connection.
        QCOMPARE(waiter.socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
        QCOMPARE(owner.socket.state(), QAbstractSocket::ConnectedState);
        // The north branch's news reach who may hear them, and only the north's.
        app::lan::LanEventPayload north;
        north.event = app::lan::hub_event::newOrder;
        north.branchId = testkit::standin::kBranchNorthId;
        north.timestamp = QDateTime::currentDateTime();
        north.data = Json::object({{"id", "o-north"}});
        app::lan::LanEventPayload centre = north;
        centre.branchId = testkit::standin::kBranchCenterId;
        centre.data = Json::object({{"id", "o-centre"}});
        // The centre's event goes out first. Messages on one socket arrive in order, so once
        // o-north is there, o-centre would be there as well, and its absence can be checked
        // without a further wait.
        hub_->broadcastEvent(centre);
        hub_->broadcastEvent(north);
        QVERIFY(QTest::qWaitFor([&owner] { return owner.messages.join(u' ').contains("o-north"); }, 10000));
        QVERIFY(!owner.messages.join(u' ').contains("o-centre"));
    }

    void outsideValuesAreQuotedInTheLog() {
        // Lines logged before this point belong to other tests and are left out of the search.
        const qsizetype from = capturedLog().size();
        // Written to the log as it stands, the line break would begin a new line that looks like
        // one of the hub's own.
        const QString forged = QStringLiteral("x\n[DesktopLanHubServer] FORGED");
        ScriptedSocket socket(station_->hubUrl(),
                              WorkerHeaders{forged, testkit::standin::kBranchCenterId, {}, tokens_["waiter"]},
                              QStringLiteral("forger"));
        QVERIFY(socket.waitRefused());
        // The second way in: an id from the body of an admitted request. The order is accepted, so
        // the hub must make the value harmless when it writes it, not by refusing it.
        Json order = Json::object({{"client_order_id", "sec\n[DesktopLanHubServer] FORGED"}, {"status", "pending"}});
        order["items"] = Json::array({Json::object({{"name", "چای"}, {"unit_price", 1000}, {"quantity", 1}})});
        QCOMPARE(tabletRequest("POST", "/api/lan/orders", as("waiter"), QByteArray::fromStdString(order.dump())).status,
                 201);
        bool mismatchLogged = false;
        for (qsizetype i = from; i < capturedLog().size(); ++i) {
            const QString &line = capturedLog()[i];
            if (line.contains(QStringLiteral("FORGED"))) QVERIFY2(!line.contains(u'\n'), qPrintable(line));
            if (line.contains("WS Vendor mismatch")) {
                mismatchLogged = true;
                // The break must show as a backslash and an n, within quotes, so that a reader can
                // see where the outside value begins and ends.
                QVERIFY(line.contains(QStringLiteral("\"x\\n[DesktopLanHubServer] FORGED\"")));
            }
        }
        // The loop proves nothing if the line was never written, so the refusal must have been
        // logged at least once.
        QVERIFY(mismatchLogged);
    }

    // Over all this run logged so far: no token, no full card number.
    void theLogCarriesNoSecrets() {
        QVERIFY(!capturedLog().isEmpty());
        for (const QString &line : capturedLog()) {
            // Looking up "" and "basic" has left empty tokens in the map. Every line contains the
            // empty string, so these are skipped. When a check fails, the token is replaced in the
            // message, to keep it out of the test's own output.
            for (const auto &[name, token] : tokens_)
                if (!token.isEmpty())
                    QVERIFY2(!line.contains(token),
                             qPrintable(name + QStringLiteral(": ") +
                                        QString(line).replace(token, QStringLiteral("<token>"))));
            QVERIFY(!line.contains(QStringLiteral("6037991234567890")));
            QVERIFY(!line.contains(QStringLiteral("Bearer ")));
        }
    }

    // The exit stops the hub, then waits for the requests still running, at
    // most for its limit, before the database goes under their routes.
    void exitWaitsForRunningRequestsWithinItsLimit() {
        // The route below keeps a reference to this local gate. Requests to it must be over before
        // the test returns, which the last wait for zero requests in flight makes sure of, and no
        // other test may call the path.
        Gate gate;
        station_->root->lanHub().routes().add("GET", "/api/lan/slow", {},
                                              [&gate](HttpRequest, HubCaller) -> QCoro::Task<HttpResponse> {
                                                  co_await qCoro(&gate, &Gate::opened);
                                                  co_return app::lan::hubData(200, Json::object());
                                              });
        QNetworkAccessManager manager;
        // Sends the request and returns at once, leaving the reply open. The tablet helper would
        // wait for an answer, which cannot come before the gate opens.
        const auto sendSlow = [&] {
            QNetworkRequest request(QUrl(station_->hubUrl().toString() + QStringLiteral("/api/lan/slow")));
            const WorkerHeaders who = as("owner");
            request.setRawHeader("X-Qiro-Vendor-Id", who.vendorId.toUtf8());
            request.setRawHeader("X-Qiro-Branch-Id", who.branchId.toUtf8());
            request.setRawHeader("X-Qiro-Device-Id", who.deviceId.toUtf8());
            request.setRawHeader("Authorization", "Bearer " + who.token.toUtf8());
            return manager.get(request);
        };
        // Three states: empty while the exit still waits, true when the requests ended in time,
        // false when the limit ran out first.
        std::optional<bool> drained;
        const auto stopAndWait = [&](std::chrono::milliseconds limit) {
            // Cleared before each run, or the second wait would be satisfied by the first one's
            // result.
            drained.reset();
            common::spawn(
                [hub = hub_, limit, &drained]() -> QCoro::Task<void> { drained = co_await hub->stopAndWait(limit); },
                QStringLiteral("hub exit"));
        };

        // A request that ends within the limit is waited for.
        std::unique_ptr<QNetworkReply> first(sendSlow());
        // The request must have reached its route before the stop; otherwise there would be
        // nothing to wait for and the test would prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(hub_->inFlightRequests(), 1, 15000);
        stopAndWait(std::chrono::seconds(60));
        // Read straight after the call: the hub has already stopped listening, while the wait for
        // the running request is still open.
        QVERIFY(!hub_->isRunning());
        QVERIFY(!drained);
        emit gate.opened();
        QTRY_VERIFY_WITH_TIMEOUT(drained.has_value(), 15000);
        QCOMPARE(*drained, true);
        QCOMPARE(hub_->inFlightRequests(), 0);

        // One that does not end: the exit goes on once the limit has passed.
        waitFor(hub_->start());
        QVERIFY(station_->waitRunning());
        std::unique_ptr<QNetworkReply> second(sendSlow());
        QTRY_COMPARE_WITH_TIMEOUT(hub_->inFlightRequests(), 1, 15000);
        // The gate stays shut, so the request cannot end and the 200 ms are bound to run out.
        stopAndWait(std::chrono::milliseconds(200));
        QTRY_VERIFY_WITH_TIMEOUT(drained.has_value(), 15000);
        QCOMPARE(*drained, false);
        // Still running (the client may have sent its GET again on a second connection as the hub stopped).
        QVERIFY(hub_->inFlightRequests() >= 1);
        // Lets the requests that outlived the limit finish, so they are gone before `gate` is
        // destroyed. The hub is then started again for the tests that follow.
        emit gate.opened();
        QTRY_COMPARE_WITH_TIMEOUT(hub_->inFlightRequests(), 0, 15000);
        waitFor(hub_->start());
        QVERIFY(station_->waitRunning());
    }

    // Last: sign-out stops the hub and clears it; sign-in loads the parts
    // before the hub listens again.
    void signOutStopsAndClears() {
        QVERIFY(part_->loads >= 1);
        QVERIFY(!part_->listeningAtLoad);
        const auto &prefs = station_->root->sharedPreferences();
        // The hub keeps what it learned about checked tokens in the preferences under this key.
        // The entry has to exist before the sign-out, or its absence afterwards would show
        // nothing, and it must not contain the waiter's token as such.
        QVERIFY(prefs.getString(HubWorkerVerifier::kStoreKey).has_value());
        QVERIFY(!prefs.getString(HubWorkerVerifier::kStoreKey)->contains(tokens_["waiter"]));

        // Counted from here and compared with exactly one more, so clearings from earlier in the
        // run do not matter and a double one would be noticed.
        const int clears = part_->clears;
        station_->signOut();
        QVERIFY(station_->waitRunning(false));
        QVERIFY(QTest::qWaitFor([this, clears] { return part_->clears == clears + 1; }, 15000));
        QVERIFY(!prefs.getString(HubWorkerVerifier::kStoreKey).has_value());
        // Status 0 stands for no HTTP answer at all: the port is closed, not merely refusing.
        QCOMPARE(hubRequest(station_->hubUrl(), "GET", "/api/lan/health", WorkerHeaders{}).status, 0);

        const int loads = part_->loads;
        station_->signIn(testkit::standin::kOwnerPhone, testkit::standin::kOwnerPassword);
        QVERIFY(station_->waitRunning());
        // One sign-in, one load. The flag checked next was written by this latest load, so it
        // shows that the parts were again ready before the hub listened.
        QCOMPARE(part_->loads, loads + 1);
        QVERIFY(!part_->listeningAtLoad);
        QCOMPARE(hubRequest(station_->hubUrl(), "GET", "/api/lan/health", WorkerHeaders{}).status, 200);
    }

    void signOutWhileThePartsLoadLeavesTheHubStopped() {
        // The gated part is added while the hub is stopped, so the next sign-in is the first start
        // that has to wait for it.
        station_->signOut();
        QVERIFY(station_->waitRunning(false));
        station_->root->lanHub().addPart(gated_);
        station_->signIn(testkit::standin::kOwnerPhone, testkit::standin::kOwnerPassword);
        // Without the gate the start could be over before the test looks. The shut gate holds it
        // in the middle, which is the moment the sign-out has to hit.
        QVERIFY(hub_->isStarting()); // waiting for the gated part
        station_->signOut();
        // Opened only after the sign-out: the load now completes for an account that is gone, and
        // the start must notice this and not begin to listen.
        gated_.openGate();
        QVERIFY(QTest::qWaitFor([this] { return !hub_->isStarting(); }, 15000));
        QVERIFY(!hub_->isRunning());
        // The gate stays open from now on, so this start goes through, which shows that the
        // abandoned one left nothing behind that blocks the next.
        station_->signIn(testkit::standin::kOwnerPhone, testkit::standin::kOwnerPassword);
        QVERIFY(station_->waitRunning());
    }
};

// The program plays two parts: called with --lan-worker and a script it is one scripted device,
// otherwise it is the test run with the hub in it.
int main(int argc, char **argv) {
    // Stops one short of the end because the flag needs the script after it. The check comes
    // before enterHubNamespace, since a worker has to stay in the namespace it was started in.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--lan-worker") == 0) {
            // A worker needs an event loop but no windows, so the core application is enough.
            QCoreApplication app(argc, argv);
            return qiro::lantest::runScriptedWorker(QByteArray(argv[i + 1]));
        }
    }
    // Has to come before QApplication: on Linux, sockets and threads belong to the namespace they
    // were created in, so the move must be made before Qt creates any.
    qiro::lantest::enterHubNamespace(argc, argv);
    // The station is built from the desktop app's composition root, so the test run uses the full
    // application object, which must exist before the test object does its work.
    QApplication app(argc, argv);
    LanHubE2eTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lan_hub_e2e.moc"
