#pragma once

// What the worker's tests share: a worker client over real discovery and
// sockets, a pass-through TCP relay in front of the hub that can lose a
// reply (the hub did the work, the worker never heard) or vanish, and a
// stand-in endpoint that answers the health route as told and logs every
// request it gets, so a test can see whether a token ever reached it.

#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "common/http/http_server.h"
#include "common/json/json.h"
#include "core/networking/api_path.h"
#include "core/storage/shared_preferences.h"
#include "features/lan/discovery/lan_discovery_service.h"
#include "features/lan/hub/hub_station_proof.h"
#include "features/lan/worker/hub_station_keys.h"
#include "features/lan/worker/hub_worker_client.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <variant>

namespace qiro::lantest {

using common::json::Json;

// A TCP relay to the hub (or any server) on 127.0.0.1.
class LanRelay : public QObject {
public:
    // On 127.0.0.1, or on `at` (an address, or a listening descriptor made elsewhere).
    explicit LanRelay(quint16 hubPort, std::variant<QHostAddress, qintptr> at = QHostAddress(QHostAddress::LocalHost))
        : hubPort_(hubPort) {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = server_.nextPendingConnection()) {
                if (refuse) {
                    client->abort();
                    client->deleteLater();
                    continue;
                }
                pipe(client);
            }
        });
        if (const auto *address = std::get_if<QHostAddress>(&at))
            server_.listen(*address, 0);
        else
            server_.setSocketDescriptor(std::get<qintptr>(at));
    }
    quint16 port() const { return server_.serverPort(); }
    // New connections go to `hubPort` from now on (a hub that came back on another port).
    void retarget(quint16 hubPort) { hubPort_ = hubPort; }
    // Replies to the next `n` order creates are lost after the hub answered.
    int loseOrderReplies = 0;
    // The hub goes away with the next lost reply.
    bool vanishWithLostReply = false;
    // Connections are dropped as they come.
    bool refuse = false;
    // Request heads seen: "GET /api/lan/tables?... auth" ("auth" when a bearer token was sent).
    QStringList heads;
    // The bytes of every request seen, as they came.
    QList<QByteArray> requests;

    void vanish() {
        server_.close();
        for (const QPointer<QTcpSocket> &s : sockets_)
            if (s) s->abort();
    }

private:
    void pipe(QTcpSocket *client) {
        auto *upstream = new QTcpSocket(client);
        sockets_ << client << upstream;
        auto lose = std::make_shared<bool>(false);
        connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream, lose] {
            const QByteArray bytes = client->readAll();
            requests << bytes;
            const qsizetype end = bytes.indexOf("\r\n");
            if (end > 0 && (bytes.startsWith("GET ") || bytes.startsWith("POST ") || bytes.startsWith("PATCH ") ||
                            bytes.startsWith("DELETE "))) {
                const bool auth =
                    bytes.contains("\r\nAuthorization: Bearer ") || bytes.contains("\r\nauthorization: Bearer ");
                heads << QString::fromLatin1(bytes.left(end)) + (auth ? QStringLiteral(" auth") : QString());
                if (bytes.startsWith("POST /api/lan/orders ") && loseOrderReplies > 0) {
                    --loseOrderReplies;
                    *lose = true;
                }
            }
            upstream->write(bytes);
        });
        connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream, lose] {
            const QByteArray bytes = upstream->readAll();
            if (*lose) {
                client->abort(); // the hub did the work; its answer never arrives
                if (vanishWithLostReply) vanish();
                return;
            }
            client->write(bytes);
        });
        connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->disconnectFromHost(); });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        upstream->connectToHost(QHostAddress::LocalHost, hubPort_);
    }

    quint16 hubPort_;
    QTcpServer server_;
    QList<QPointer<QTcpSocket>> sockets_;
};

// An endpoint that answers "/api/lan/health" with `health` and logs what it gets.
class LoggingEndpoint {
public:
    explicit LoggingEndpoint(Json health, int status = 200) {
        server.setRequestObserver([this](const common::http::HttpRequest &r) {
            const bool auth = !r.header("Authorization").isEmpty();
            const bool token = r.hasQuery(u"token");
            log << r.method + u' ' + QString::fromUtf8(r.rawPath) +
                       (auth || token ? QStringLiteral(" token") : QString());
        });
        const QByteArray body = QByteArray::fromStdString(health.dump());
        server.route(QStringLiteral("GET"), QStringLiteral("/api/lan/health"),
                     [body, status](common::http::HttpRequest) -> QCoro::Task<common::http::HttpResponse> {
                         co_return common::http::HttpResponse::json(status, body);
                     });
        server.webSocket(QStringLiteral("/api/lan/ws"), [](QWebSocket *, const common::http::HttpRequest &) {});
        server.listen(QHostAddress::LocalHost, {0});
    }
    bool sawToken() const {
        for (const QString &line : log)
            if (line.endsWith(QLatin1String(" token"))) return true;
        return false;
    }
    common::http::HttpServer server;
    QStringList log;
};

// A health reply as the hub gives it.
inline Json hubHealth(const QString &vendor, const QString &branch, const char *role = "hub") {
    Json j = Json::object({{"status", "ok"}, {"host_name", "Test POS Hub"}, {"device_id", "hub-device"}});
    if (role) j["role"] = role;
    j["vendor_id"] = vendor.toStdString();
    j["branch_id"] = branch.isEmpty() ? Json(nullptr) : Json(branch.toStdString());
    return j;
}

// The branch's station keys asked of the cloud at `baseUrl` with a bearer
// token: a tablet of these tests has no app cloud client of its own.
inline app::lan::HubKeysFetch bareHubKeys(std::function<QString()> baseUrl, std::function<QString()> token) {
    auto manager = std::make_shared<QNetworkAccessManager>();
    manager->setProxy(QNetworkProxy::NoProxy);
    return [manager, baseUrl, token](QString branchId) -> QCoro::Task<app::lan::HubKeysAnswer> {
        app::lan::HubKeysAnswer answer;
        QString base = baseUrl ? baseUrl() : QString();
        while (base.endsWith(u'/'))
            base.chop(1);
        if (base.isEmpty()) co_return answer;
        QNetworkRequest request(QUrl(base + app::lan::hub_proof::kCloudKeysRoute + QStringLiteral("?branch_id=") +
                                     app::apiQueryValue(branchId)));
        request.setRawHeader("Accept", "application/json");
        if (token) request.setRawHeader("Authorization", "Bearer " + token().toUtf8());
        request.setTransferTimeout(5000);
        QNetworkReply *raw = manager->get(request);
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw,
                                                                        [](QNetworkReply *r) { r->deleteLater(); });
        co_await qCoro(raw).waitForFinished();
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status >= 300) {
            answer.answered = app::lan::hubKeysAnswered(status == 0 ? std::nullopt : std::optional<int>(status));
            co_return answer;
        }
        try {
            const common::json::Json doc = common::json::parseStrict(raw->readAll());
            answer.answered = true;
            answer.keys = app::lan::hubKeysOf(doc.is_object() && doc.contains("data") ? doc["data"] : doc);
        } catch (const std::exception &) {
            answer.answered = false;
        }
        co_return answer;
    };
}

// A worker device: its own preferences, discovery (no UDP unless told) and
// client, on a fake clock unless told otherwise (the namespace tests' children).
struct WorkerTablet {
    WorkerTablet(QString vendor, QString branch, QString token, QString deviceId = QStringLiteral("tablet-a"),
                 app::lan::LanDiscoveryOptions discoveryOptions = {}, bool realClock = false)
        : prefs(std::make_unique<app::MemoryPreferencesBackend>()),
          vendor(std::move(vendor)),
          branch(std::move(branch)),
          token(std::move(token)) {
        common::Clock &time = realClock ? common::systemClock() : static_cast<common::Clock &>(clock);
        app::lan::LanDiscoveryScope scope;
        scope.deviceId = deviceId;
        scope.vendorId = this->vendor;
        scope.branchId = this->branch;
        discovery = std::make_unique<app::lan::LanDiscoveryService>(time, std::move(discoveryOptions), scope);
        app::lan::LanWorkerIdentity who;
        who.deviceId = deviceId;
        who.deviceName = QStringLiteral("تبلت ") + deviceId;
        who.accessToken = [this] { return std::optional<QString>(this->token); };
        who.vendorId = [this] { return std::optional<QString>(this->vendor); };
        who.branchId = [this] { return std::optional<QString>(this->branch); };
        // The branch's station keys from the cloud at `cloudBase` (none set: no hub can prove itself).
        who.hubKeys = bareHubKeys([this] { return cloudBase; }, [this] { return this->token; });
        app::lan::LanWorkerOptions options;
        if (!realClock) {
            options.fallbackPorts = {}; // only the endpoint a test names
            options.probeLimit = std::chrono::milliseconds(5000);
            options.socketLimit = std::chrono::milliseconds(5000);
            options.requestLimit = std::chrono::milliseconds(10000);
        }
        client = std::make_unique<app::lan::HubWorkerClient>(
            time, *discovery, &prefs, who, [] { return false; }, options);
    }
    static app::lan::LanDeviceInfo endpoint(quint16 port, const QString &id = QStringLiteral("hub-device")) {
        app::lan::LanDeviceInfo hub;
        hub.deviceId = id;
        hub.deviceName = QStringLiteral("هاب");
        hub.ipAddress = QStringLiteral("127.0.0.1");
        hub.port = port;
        hub.role = app::lan::LanDeviceRole::hub;
        hub.isSameVendor = true;
        hub.isSameBranch = true;
        return hub;
    }
    bool connectTo(quint16 port) {
        common::waitFor(client->connectToHub(endpoint(port)));
        return client->isConnected();
    }

    common::FakeClock clock{QDateTime::currentDateTimeUtc()};
    app::SharedPreferences prefs;
    QString vendor;
    QString branch;
    QString token;
    QString cloudBase; // the cloud that lists the branch's station keys
    std::unique_ptr<app::lan::LanDiscoveryService> discovery;
    std::unique_ptr<app::lan::HubWorkerClient> client;
};

} // namespace qiro::lantest
