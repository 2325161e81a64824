#pragma once

// What the LAN hub's tests share: the stand-in cloud with its sample staff,
// the app's real composition root as the hub station, and scripted workers
// (plain HTTP requests and sockets, as a worker device sends them).
//
//   HubStation station(LanHubOptions{...});            // cloud + signed-in root
//   const QString waiter = station.token(standin::kWaiterPhone, standin::kWaiterPassword);
//   const HubReply r = hubRequest(station.hubUrl(), "GET", "/api/lan/menu-tree", station.worker(waiter));

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "common/json/json.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/secure_storage.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/lan/coordinator/lan_services_module.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWidget>
#include <QtTest>

#include <map>
#include <memory>

namespace qiro::lantest {

using common::json::Json;
namespace standin = testkit::standin;

struct HubReply {
    int status = 0; // 0: no answer
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QString error;

    Json json() const {
        try {
            return common::json::parseStrict(body);
        } catch (const std::exception &) {
            return nullptr;
        }
    }
    // {"error": text} of a refusal.
    QString errorText() const {
        const Json j = json();
        return j.is_object() && j.contains("error") && j["error"].is_string()
                   ? QString::fromStdString(j["error"].get<std::string>())
                   : QString();
    }
    QByteArray header(const QByteArray &name) const {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
        return {};
    }
};

// The headers a worker sends.
struct WorkerHeaders {
    QString vendorId;
    QString branchId;
    QString deviceId = QStringLiteral("tablet-1");
    QString token; // empty: no Authorization
};

// One request, waited for on the event loop (at most `timeoutMs`).
inline HubReply hubRequest(const QUrl &base, const QByteArray &method, const QString &pathAndQuery,
                           const WorkerHeaders &who, const QByteArray &body = {}, int timeoutMs = 15000) {
    QNetworkAccessManager manager;
    QUrl url = base;
    const qsizetype q = pathAndQuery.indexOf(u'?');
    url.setPath(q < 0 ? pathAndQuery : pathAndQuery.left(q), QUrl::TolerantMode);
    if (q >= 0) url.setQuery(pathAndQuery.mid(q + 1), QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!who.vendorId.isEmpty()) request.setRawHeader("X-Qiro-Vendor-Id", who.vendorId.toUtf8());
    if (!who.branchId.isEmpty()) request.setRawHeader("X-Qiro-Branch-Id", who.branchId.toUtf8());
    if (!who.deviceId.isEmpty()) request.setRawHeader("X-Qiro-Device-Id", who.deviceId.toUtf8());
    if (!who.token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + who.token.toUtf8());
    QNetworkReply *reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    HubReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.headers = reply->rawHeaderPairs();
    if (out.status == 0) out.error = reply->errorString();
    reply->deleteLater();
    return out;
}

// A worker's socket on "/api/lan/ws", with the messages it got.
class ScriptedSocket : public QObject {
public:
    explicit ScriptedSocket(const QUrl &hub, const WorkerHeaders &who, const QString &deviceId) {
        QUrl url = hub;
        url.setScheme(QStringLiteral("ws"));
        url.setPath(QStringLiteral("/api/lan/ws"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("device_id"), deviceId);
        query.addQueryItem(QStringLiteral("device_name"), QStringLiteral("تبلت ") + deviceId);
        query.addQueryItem(QStringLiteral("platform"), QStringLiteral("android"));
        query.addQueryItem(QStringLiteral("vendor_id"), who.vendorId);
        query.addQueryItem(QStringLiteral("branch_id"), who.branchId);
        query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(who.token)));
        url.setQuery(query);
        QObject::connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &m) { messages << m; });
        QObject::connect(&socket, &QWebSocket::disconnected, this, [this] { closed = true; });
        QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                         [this](QAbstractSocket::SocketError) { failed = true; });
        socket.open(url);
    }
    bool waitOpen(int ms = 15000) {
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState || failed || closed; },
                               ms) &&
               socket.state() == QAbstractSocket::ConnectedState;
    }
    bool waitRefused(int ms = 15000) {
        return QTest::qWaitFor([this] { return failed || closed; }, ms);
    }
    bool waitMessages(int count, int ms = 15000) {
        return QTest::qWaitFor([this, count] { return messages.size() >= count; }, ms);
    }

    QWebSocket socket;
    QStringList messages;
    bool closed = false;
    bool failed = false;
};

// A fresh access token of a sample user, straight from the cloud.
inline QString signInToken(testkit::StandInCloud &cloud, const QString &phone, const QString &password) {
    const Json body = Json::object({{"identifier", phone.toStdString()}, {"password", password.toStdString()}});
    const HubReply r = hubRequest(cloud.baseUrl(), "POST", QStringLiteral("/v1/vendor/signin"),
                                  WorkerHeaders{{}, {}, {}, {}}, QByteArray::fromStdString(body.dump()));
    const Json j = r.json();
    if (!j.is_object() || !j.contains("data")) return {};
    return QString::fromStdString(j["data"]["auth"]["access_token"].get<std::string>());
}

// The stand-in cloud on 127.0.0.1 and the app's composition root signed in
// as the owner, on a desktop station whose hub serves the centre branch.
class HubStation {
public:
    // Signed in as the owner unless told otherwise. The app runs on `clock`,
    // so a test can age the hub's checks of workers' tokens.
    // `cloudApart`: the cloud runs on a thread of its own, as a cloud away
    // from the station would; its own work (it writes its whole store after
    // every request) then does not hold up the station's event loop.
    explicit HubStation(app::lan::LanHubOptions hub, bool signInNow = true,
                        std::optional<app::lan::LanServicesOptions> lanServices = std::nullopt,
                        bool cloudApart = false) {
        testkit::StandInCloud::Options o;
        o.dataDirectory = cloudDir.path();
        o.quiet = true;
        const auto makeCloud = [this, o] {
            cloud = std::make_unique<testkit::StandInCloud>(o);
            testkit::installDefaultRoutes(*cloud);
        };
        if (cloudApart) {
            cloudThread = std::make_unique<QThread>();
            cloudThread->start();
            cloudAnchor = std::make_unique<QObject>();
            cloudAnchor->moveToThread(cloudThread.get());
            QMetaObject::invokeMethod(cloudAnchor.get(), makeCloud, Qt::BlockingQueuedConnection);
        } else {
            makeCloud();
        }
        app::CompositionRootOptions a;
        a.env = app::AppEnv::forBaseUrl(cloud->baseUrl().toString());
        a.paths = std::make_unique<app::FixedAppPaths>(appDir.path());
        a.preferencesBackend = std::make_unique<app::MemoryPreferencesBackend>();
        a.secureStorage = std::make_unique<app::FakeSecureStorage>();
        a.agentStarter = [](const QString &, const QStringList &) { return true; };
        a.desktop.supervisor.isAgentAlive = []() -> QCoro::Task<bool> { co_return false; };
        a.desktop.supervisor.isProcessRunning = [](const QStringList &) { return false; };
        a.lanHub = std::move(hub);
        a.lanServices = std::move(lanServices);
        a.clock = &clock;
        root = std::make_unique<app::CompositionRoot>(std::move(a));
        if (signInNow) signIn(standin::kOwnerPhone, standin::kOwnerPassword);
    }

    ~HubStation() {
        root.reset();
        if (!cloudThread) return;
        QMetaObject::invokeMethod(
            cloudAnchor.get(), [this] { cloud.reset(); }, Qt::BlockingQueuedConnection);
        cloudThread->quit();
        cloudThread->wait();
        cloudAnchor.reset();
    }
    HubStation(const HubStation &) = delete;
    HubStation &operator=(const HubStation &) = delete;

    void signIn(const QString &phone, const QString &password) {
        common::waitFor(root->authController().bootstrap());
        const app::AuthSession session = common::waitFor(root->authRepository().signinWithPassword(phone, password));
        common::waitFor(root->authController().setSession(session));
        // The station works for the centre branch (the header's branch switch).
        root->vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
    }
    void signOut() { common::waitFor(root->authController().signout()); }

    app::lan::LanHubServer &hub() const { return root->lanHub().server(); }
    bool waitRunning(bool running = true, int ms = 15000) const {
        return QTest::qWaitFor([this, running] { return hub().isRunning() == running; }, ms);
    }
    // The hub as a worker on this machine reaches it.
    QUrl hubUrl(const QString &host = QStringLiteral("127.0.0.1")) const {
        return QUrl(QStringLiteral("http://%1:%2").arg(host).arg(hub().port()));
    }
    QString token(const QString &phone, const QString &password) const { return signInToken(*cloud, phone, password); }
    WorkerHeaders worker(const QString &token, const QString &branch = standin::kBranchCenterId) const {
        return WorkerHeaders{standin::kVendorId, branch, QStringLiteral("tablet-1"), token};
    }
    // The cloud stops answering (its port stays closed), and comes back.
    void cutCloud() {
        if (!cloudThread) {
            cloud->fake().server().stop();
            return;
        }
        QMetaObject::invokeMethod(
            cloudAnchor.get(), [this] { cloud->fake().server().stop(); }, Qt::BlockingQueuedConnection);
    }

    common::FakeClock clock{QDateTime::currentDateTimeUtc()};
    QTemporaryDir cloudDir;
    QTemporaryDir appDir;
    std::unique_ptr<QThread> cloudThread; // with cloudApart only
    std::unique_ptr<QObject> cloudAnchor; // lives on cloudThread
    std::unique_ptr<testkit::StandInCloud> cloud;
    std::unique_ptr<app::CompositionRoot> root;
};

// A second station of the branch in the worker role, on the hub station's
// cloud and signed in as `phone`; it runs no hub and reaches the branch's
// data through the hub it is connected to.
class WorkerStation {
public:
    // `withWindow`: the root shows its toasts and sheets on a window of its own.
    WorkerStation(testkit::StandInCloud &cloud, const QString &phone, const QString &password, bool withWindow = false)
        : WorkerStation(cloud.baseUrl(), phone, password, withWindow) {}
    WorkerStation(const QUrl &cloud, const QString &phone, const QString &password, bool withWindow = false) {
        app::CompositionRootOptions a;
        if (withWindow) {
            window = std::make_unique<QWidget>();
            a.window = window.get();
        }
        a.env = app::AppEnv::forBaseUrl(cloud.toString());
        a.paths = std::make_unique<app::FixedAppPaths>(appDir.path());
        a.preferencesBackend = std::make_unique<app::MemoryPreferencesBackend>();
        a.secureStorage = std::make_unique<app::FakeSecureStorage>();
        a.agentStarter = [](const QString &, const QStringList &) { return true; };
        a.desktop.supervisor.isAgentAlive = []() -> QCoro::Task<bool> { co_return false; };
        a.desktop.supervisor.isProcessRunning = [](const QStringList &) { return false; };
        app::lan::LanServicesOptions lan;
        lan.role = app::lan::LanRole::worker;
        lan.worker.fallbackPorts = {}; // only the hub a test names
        a.lanServices = std::move(lan);
        a.clock = &clock;
        root = std::make_unique<app::CompositionRoot>(std::move(a));
        common::waitFor(root->authController().bootstrap());
        const app::AuthSession session = common::waitFor(root->authRepository().signinWithPassword(phone, password));
        common::waitFor(root->authController().setSession(session));
        root->vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
    }

    common::FakeClock clock{QDateTime::currentDateTimeUtc()};
    QTemporaryDir appDir;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<app::CompositionRoot> root;
};

} // namespace qiro::lantest
