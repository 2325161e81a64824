// The desktop station's LAN hub through the app's real composition root and
// the stand-in cloud. The hub runs in a network namespace of its own with
// no route out; scripted workers reach it over veth pairs from namespaces
// of their own (on 127.0.0.1 where namespaces cannot be made). Admission by
// the cloud-verified token, the route's permissions and the peer's network;
// hostile requests; the workers' sockets; sign-in starts and sign-out stops
// and clears the hub.

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QtTest>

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

// A part of the hub that only records when it was loaded and cleared.
class RecordingPart : public app::lan::HubPart {
public:
    explicit RecordingPart(LanHubServer *&hub) : hub_(hub) {}
    QCoro::Task<> load() override {
        ++loads;
        listeningAtLoad = hub_ && hub_->isRunning();
        co_return;
    }
    void clearAccountData() override { ++clears; }
    int loads = 0;
    int clears = 0;
    bool listeningAtLoad = true;

private:
    LanHubServer *&hub_;
};

// A signal of our own to wait on: a private signal's hidden argument reaches
// a coroutine's slot as a null reference.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// A part whose load waits until the test opens it.
class GatedPart : public app::lan::HubPart {
public:
    QCoro::Task<> load() override {
        if (!open) co_await qCoro(&gate, &Gate::opened);
    }
    void clearAccountData() override {}
    void openGate() {
        open = true;
        emit gate.opened();
    }
    Gate gate;
    bool open = false;
};

app::lan::LanHubOptions hubOptions() {
    app::lan::LanHubOptions o;
    o.bindAddress = inHubNamespace() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QHostAddress::LocalHost);
    return o;
}

} // namespace

class LanHubE2eTest : public QObject {
    Q_OBJECT

    std::unique_ptr<NetnsLan> lan_;
    GatedPart gated_;
    WorkerDevice *tablet_ = nullptr;    // on the hub's bridge
    WorkerDevice *container_ = nullptr; // behind a docker-named adapter of the hub
    WorkerDevice *foreign_ = nullptr;   // routed, outside the hub's subnets
    std::unique_ptr<HubStation> station_;
    LanHubServer *hub_ = nullptr;
    std::unique_ptr<RecordingPart> part_;
    std::map<QString, QString> tokens_;

    // A request as the tablet sends it (over the veth, or on loopback).
    HubReply tabletRequest(const QByteArray &method, const QString &path, const WorkerHeaders &who,
                           const QByteArray &body = {}, WorkerDevice *from = nullptr,
                           const QString &hubAddress = NetnsLan::kHubAddress) {
        if (!lan_) return hubRequest(station_->hubUrl(), method, path, who, body);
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
        if (!QTest::qWaitFor([&] { return p->state() == QProcess::NotRunning; }, 30000)) {
            p->kill();
            return r;
        }
        const Json out = common::json::parseStrict(p->readAllStandardOutput().trimmed().split('\n').last());
        r.status = out["status"].get<int>();
        r.body = QByteArray::fromStdString(out["body"].get<std::string>());
        r.headers << qMakePair(QByteArrayLiteral("Access-Control-Allow-Origin"),
                               QByteArray::fromStdString(out["cors"].get<std::string>()));
        return r;
    }

    WorkerHeaders as(const QString &tokenName, const QString &branch = testkit::standin::kBranchCenterId) {
        return station_->worker(tokens_[tokenName], branch);
    }

private slots:
    void initTestCase() {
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
            QVERIFY2(lan_->hubRoute("10.88.0.0/24", "lanx", &why), qPrintable(why));
        } else {
            qWarning("network namespaces unavailable: workers run on 127.0.0.1");
        }
        station_ = std::make_unique<HubStation>(hubOptions(), false);
        hub_ = &station_->hub();
        part_ = std::make_unique<RecordingPart>(hub_);
        station_->root->lanHub().addPart(*part_);
        QVERIFY(!hub_->isRunning()); // signed out: no hub
        station_->signIn(testkit::standin::kOwnerPhone, testkit::standin::kOwnerPassword);
        QVERIFY(station_->waitRunning());
        QCOMPARE(station_->root->lanHub().guard().scope().vendorId, testkit::standin::kVendorId);
        QCOMPARE(station_->root->lanHub().guard().scope().branchId, testkit::standin::kBranchCenterId);

        // Stand-ins for the parts' routes: one open to every worker of the
        // branch, one for order managers only, one that reads its body.
        app::lan::HubRoutes &routes = station_->root->lanHub().routes();
        routes.add("GET", "/api/lan/whoami", {}, [](HttpRequest, HubCaller caller) -> QCoro::Task<HttpResponse> {
            co_return app::lan::hubData(200, Json::object({{"user_id", caller.userId.toStdString()},
                                                           {"role", caller.role.toStdString()},
                                                           {"device_id", caller.deviceId.toStdString()}}));
        });
        routes.add("PATCH", "/api/lan/orders/{id}/status", {"orders.manage"},
                   [](HttpRequest r, HubCaller) -> QCoro::Task<HttpResponse> {
                       co_return app::lan::hubData(200, Json::object({{"id", r.param("id").toStdString()}}));
                   });
        routes.add("POST", "/api/lan/echo", {}, [](HttpRequest r, HubCaller) -> QCoro::Task<HttpResponse> {
            const Json body = app::lan::readHubBody(r); // bad JSON throws: the router's 500
            co_return app::lan::hubData(200, body);
        });

        using namespace testkit::standin;
        tokens_["owner"] = station_->token(kOwnerPhone, kOwnerPassword);
        tokens_["waiter"] = station_->token(kWaiterPhone, kWaiterPassword);
        tokens_["north waiter"] = station_->token(kNorthWaiterPhone, kWaiterPassword);
        tokens_["other vendor"] = station_->token(kOtherOwnerPhone, kOtherOwnerPassword);
        tokens_["unknown"] = station_->token(kWaiterPhone, kWaiterPassword); // never shown to the hub before the cut
        for (const auto &[name, token] : tokens_)
            QVERIFY2(!token.isEmpty(), qPrintable(name));
    }

    void cleanupTestCase() {
        station_.reset();
        lan_.reset();
    }

    void healthAndPreflightNeedNoAdmission() {
        const HubReply health = tabletRequest("GET", "/api/lan/health", WorkerHeaders{});
        QCOMPARE(health.status, 200);
        const Json h = health.json();
        QVERIFY(h["status"] == "ok");
        // This installation's LAN id (what its beacons carry), and what it is.
        QVERIFY(h["device_id"] == station_->root->lanServices().deviceId().toStdString());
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
        QTest::newRow("waiter of another branch") << "north waiter" << v << b << QByteArray("GET") << "/api/lan/whoami"
                                                  << false << 403 << HubSecurityGuard::kBranchMismatchText;
        QTest::newRow("waiter") << "waiter" << v << b << QByteArray("GET") << "/api/lan/whoami" << false << 200 << "";
        QTest::newRow("waiter on an owner route")
            << "waiter" << v << b << QByteArray("PATCH") << order << false << 403 << LanHubServer::kNotPermittedText;
        QTest::newRow("owner on an owner route")
            << "owner" << v << b << QByteArray("PATCH") << order << false << 200 << "";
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
        const quint16 cloudPort = station_->cloud->port();
        if (cloudDown) station_->cutCloud();
        // Older than the 10 minutes of a fresh check: the hub must ask the cloud again.
        if (cloudDown) station_->clock.advance(std::chrono::minutes(11));
        WorkerHeaders who{vendor, branch, QStringLiteral("tablet-1"), tokens_[token]};
        HubReply r;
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
        if (cloudDown) QVERIFY(station_->cloud->fake().server().listen(QHostAddress::LocalHost, {cloudPort}));
        QCOMPARE(r.status, status);
        QCOMPARE(r.errorText(), error);
    }

    void callerIsTheTokensPerson() {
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
        QTest::newRow("trailing slash") << QByteArray("GET") << "/api/lan/whoami/" << QByteArray() << 404
                                        << LanHubServer::kNotFoundText;
        QTest::newRow("socket path without upgrade")
            << QByteArray("GET") << "/api/lan/ws" << QByteArray() << 404 << LanHubServer::kNotFoundText;
        QTest::newRow("bad JSON") << QByteArray("POST") << "/api/lan/echo" << QByteArray("{\"a\":") << 500 << "*";
        QTest::newRow("JSON that is no object")
            << QByteArray("POST") << "/api/lan/echo" << QByteArray("[]") << 500 << "*";
        QTest::newRow("huge body") << QByteArray("POST") << "/api/lan/echo" << QByteArray(3 * 1024 * 1024, 'x') << 413
                                   << LanHubServer::kTooLargeText;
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
            script["send"] = Json::array({"{\"type\":\"ping\"}", "{\"type\":\"hello\"}", "[1]", "not json"});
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
                QVERIFY(QTest::qWaitFor([p] { return p->canReadLine() || p->state() == QProcess::NotRunning; }, 30000));
                QCOMPARE(p->readLine().trimmed(), QByteArray("OPEN"));
            } else {
                local.push_back(std::make_unique<ScriptedSocket>(station_->hubUrl(), as("waiter"), d));
                QVERIFY(local.back()->waitOpen());
                for (const Json &m : script["send"])
                    local.back()->socket.sendTextMessage(QString::fromStdString(m.get<std::string>()));
            }
        }
        QVERIFY(QTest::qWaitFor([this] { return hub_->sockets().connectedCount() == 2; }, 15000));
        for (auto &s : local)
            QVERIFY(s->waitMessages(1)); // the pong

        app::lan::LanEventPayload event;
        event.event = app::lan::hub_event::newOrder;
        event.branchId = testkit::standin::kBranchCenterId;
        event.timestamp = QDateTime::currentDateTime();
        event.data = Json::object({{"id", "o-77"}, {"origin", "local_desktop"}});
        hub_->broadcastEvent(event);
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
        QCOMPARE(got.count(pong), 2); // one each; the other messages get no answer
        const QString sent = QString::fromStdString(event.toJson().dump());
        QCOMPARE(got.count(sent), 2);
        QVERIFY(sent.startsWith(QStringLiteral("{\"event\":\"new_order\",\"branch_id\":\"brn-0001\",\"timestamp\":")));
    }

    void socketWithoutAVouchedTokenIsRefused() {
        ScriptedSocket refused(station_->hubUrl(), station_->worker(QString()), QStringLiteral("tablet-x"));
        QVERIFY(refused.waitRefused());
        QVERIFY(refused.socket.state() != QAbstractSocket::ConnectedState);
        ScriptedSocket otherVendor(station_->hubUrl(), as("other vendor"), QStringLiteral("tablet-y"));
        QVERIFY(otherVendor.waitRefused());
        QVERIFY(otherVendor.socket.state() != QAbstractSocket::ConnectedState);
        QCOMPARE(hub_->sockets().connectedCount(), 0);
    }

    // Last: sign-out stops the hub and clears it; sign-in loads the parts
    // before the hub listens again.
    void signOutStopsAndClears() {
        QVERIFY(part_->loads >= 1);
        QVERIFY(!part_->listeningAtLoad);
        const auto &prefs = station_->root->sharedPreferences();
        QVERIFY(prefs.getString(HubWorkerVerifier::kStoreKey).has_value());
        QVERIFY(!prefs.getString(HubWorkerVerifier::kStoreKey)->contains(tokens_["waiter"]));

        const int clears = part_->clears;
        station_->signOut();
        QVERIFY(station_->waitRunning(false));
        QVERIFY(QTest::qWaitFor([this, clears] { return part_->clears == clears + 1; }, 15000));
        QVERIFY(!prefs.getString(HubWorkerVerifier::kStoreKey).has_value());
        QCOMPARE(hubRequest(station_->hubUrl(), "GET", "/api/lan/health", WorkerHeaders{}).status, 0);

        const int loads = part_->loads;
        station_->signIn(testkit::standin::kOwnerPhone, testkit::standin::kOwnerPassword);
        QVERIFY(station_->waitRunning());
        QCOMPARE(part_->loads, loads + 1);
        QVERIFY(!part_->listeningAtLoad);
        QCOMPARE(hubRequest(station_->hubUrl(), "GET", "/api/lan/health", WorkerHeaders{}).status, 200);
    }

    void signOutWhileThePartsLoadLeavesTheHubStopped() {
        station_->signOut();
        QVERIFY(station_->waitRunning(false));
        station_->root->lanHub().addPart(gated_);
        station_->signIn(testkit::standin::kOwnerPhone, testkit::standin::kOwnerPassword);
        QVERIFY(hub_->isStarting()); // waiting for the gated part
        station_->signOut();
        gated_.openGate();
        QVERIFY(QTest::qWaitFor([this] { return !hub_->isStarting(); }, 15000));
        QVERIFY(!hub_->isRunning());
        station_->signIn(testkit::standin::kOwnerPhone, testkit::standin::kOwnerPassword);
        QVERIFY(station_->waitRunning());
    }
};

int main(int argc, char **argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--lan-worker") == 0) {
            QCoreApplication app(argc, argv);
            return qiro::lantest::runScriptedWorker(QByteArray(argv[i + 1]));
        }
    }
    qiro::lantest::enterHubNamespace(argc, argv);
    QApplication app(argc, argv);
    LanHubE2eTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lan_hub_e2e.moc"
