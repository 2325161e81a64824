/*
 * Runs hub parts against a temporary database and a listening HTTP server, so that a test can send
 * a request and then read the reply, the queued mutations and the broadcast events. A part adds
 * its handlers through HarnessRoutes, which puts a permission check in front of them, and
 * broadcasts into HarnessEvents, which keeps the events in order. HubHarness owns these pieces and
 * has to outlive the part that refers to them. listen() must come before call(), because the
 * request address uses the port the server was given.
 */
#pragma once

// A hub's parts on a real local database and a real HTTP server on
// 127.0.0.1, behind a small stand-in for the hub's admission: the caller's
// permissions come from test headers, and a caller without the route's
// permission gets 403.

#include "common/async/clock.h"
#include "common/http/http_server.h"
#include "common/json/json.h"
#include "core/database/app_database.h"
#include "core/platform/database/database_connection.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/shared_preferences.h"
#include "features/lan/contract/hub_contract.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace hubtest {

using qiro::common::json::Json;
using namespace qiro::app;
using namespace qiro::app::lan;

// Time stands still at `at` until a test moves it. Steady time does not advance either, and
// sleep() finishes without waiting. createTimer() gives null, so code run on this clock must not
// use a timer from it.
class HarnessClock final : public qiro::common::Clock {
public:
    QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    QDateTime now() const override { return at; }
    std::chrono::steady_clock::time_point steadyNow() const override { return {}; }
    QCoro::Task<void> sleep(std::chrono::milliseconds) override { co_return; }
    std::unique_ptr<qiro::common::Timer> createTimer() override { return nullptr; }
};

class HarnessRoutes final : public HubRoutes {
public:
    explicit HarnessRoutes(qiro::common::http::HttpServer &server) : server_(server) {}
    void add(const QString &method, const QString &path, QStringList anyOf, HubHandler handler) override {
        // The lambda captures by value because it runs for later requests, long after add() has
        // returned.
        server_.route(
            method, path,
            [anyOf, handler](qiro::common::http::HttpRequest request) -> QCoro::Task<qiro::common::http::HttpResponse> {
                HubCaller caller;
                caller.deviceId = QString::fromUtf8(request.header("X-Qiro-Device-Id"));
                // A request without test headers comes from the waiter u-worker. Device id and
                // permissions have no such default and stay empty.
                caller.userId = QString::fromUtf8(request.header("X-Test-User", "u-worker"));
                caller.employeeId = QString::fromUtf8(request.header("X-Test-Employee", "e-worker"));
                caller.role = QString::fromUtf8(request.header("X-Test-Role", "waiter"));
                // "a,b" gives two permissions. Without SkipEmptyParts an empty header would give a
                // list holding one empty name.
                caller.permissions =
                    QString::fromUtf8(request.header("X-Test-Permissions")).split(',', Qt::SkipEmptyParts);
                if (!caller.hasAnyPermission(anyOf)) co_return hubError(403, QStringLiteral("forbidden"));
                // Captures belong to the lambda object, not to the coroutine frame. This local
                // copy keeps the handler alive in the frame while its task is awaited.
                const HubHandler named = handler;
                co_return co_await named(std::move(request), std::move(caller));
            });
    }

private:
    qiro::common::http::HttpServer &server_;
};

class HarnessEvents final : public HubEvents {
public:
    // Grows in broadcast order until a test clears it.
    std::vector<LanEventPayload> sent;
    void broadcastEvent(const LanEventPayload &event) override { sent.push_back(event); }
    void notifyOrdersChanged() override {}
    QString hubDeviceId() const override { return QStringLiteral("hub-device"); }
};

// Status stays 0 when no HTTP reply arrived, for instance after a timeout. An empty reply leaves
// the body null.
struct Answer {
    int status = 0;
    Json body;
};

// Member order matters: paths needs dir, the connection needs paths, db needs connection and
// clock, storage needs prefs, and routes needs server. Destruction runs the other way, so db goes
// before its connection and the directory goes last.
struct HubHarness {
    QTemporaryDir dir;
    FixedAppPaths paths{dir.filePath("support"), dir.filePath("documents"), dir.filePath("keys")};
    std::unique_ptr<DatabaseConnection> connection = createDatabaseConnection(paths);
    HarnessClock clock;
    AppDatabase db{*connection, &clock};
    SharedPreferences prefs{std::make_unique<MemoryPreferencesBackend>(std::map<QString, PreferenceValue>{})};
    PreferencesStorage storage{prefs};
    qiro::common::http::HttpServer server;
    HarnessRoutes routes{server};
    HarnessEvents events;
    HubScope hubScope{.vendorId = QStringLiteral("v1"),
                      .branchId = QStringLiteral("b1"),
                      .deviceId = QStringLiteral("hub-device"),
                      .userId = QStringLiteral("u-owner"),
                      .employeeId = {},
                      .vendorName = {},
                      .venueId = QStringLiteral("venue-1"),
                      .venueName = {},
                      .branchName = {}};
    // Reads hubScope at each call, so a test can change it after the part is built. It captures
    // this, so the harness must stay where it was made.
    std::function<HubScope()> scope = [this] { return hubScope; };
    QNetworkAccessManager network;

    void listen() {
        network.setProxy(QNetworkProxy::NoProxy);
        // Port 0 lets the system pick a free port, so parallel runs do not collide.
        QVERIFY(server.listen(QHostAddress::LocalHost, {0}));
    }

    // A worker's request; `permissions` empty: a waiter holding none.
    Answer call(const QByteArray &method, const QString &path, const QByteArray &body = {},
                const QByteArray &permissions = "tables.manage,printers.manage") {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(path)));
        request.setRawHeader("X-Qiro-Device-Id", "tab-7");
        request.setRawHeader("X-Test-Permissions", permissions);
        if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = network.sendCustomRequest(request, method, body);
        QSignalSpy done(reply, &QNetworkReply::finished);
        // wait() runs this thread's event loop, which lets a server on the same thread answer. It
        // gives up after 20 seconds.
        if (!reply->isFinished()) done.wait(20000);
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray bytes = reply->readAll();
        if (!bytes.isEmpty()) answer.body = qiro::common::json::parseStrict(bytes);
        reply->deleteLater();
        return answer;
    }

    std::vector<SyncMutation> queued() { return db.getUnsettledMutations(); }
};

// Keeps the object's own iteration order, so a comparison checks the order of fields as well as
// their names.
inline QStringList keysOf(const Json &object) {
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

inline Json payloadOf(const SyncMutation &row) { return qiro::common::json::parseStrict(row.payload.toUtf8()); }

} // namespace hubtest
