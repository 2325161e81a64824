/*
 * Lets a test drive the hub's order code from outside and look at each thing it leaves behind. A
 * request made with send() goes over the loopback into TestRoutes, which makes a caller from the
 * test headers and runs the handler HubOrders registered. What the handler did is then read from
 * Station: rows and queue in the database, events in RecordingEvents, prints in FakePrinter. Much
 * of the work ends on the test thread's event loop, so a test must let that loop run, by send(),
 * settle() or waitFor, before it checks.
 */
#pragma once

// A hub station's order part on a real local database file, a real sync
// queue and a real HTTP server on 127.0.0.1, with small stand-ins for the
// hub server's routes and event stream and for the printers.

#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "common/http/http_server.h"
#include "common/sqlite/statement.h"
#include "core/database/app_database.h"
#include "core/platform/database/database_connection.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/shared_preferences.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_engine.h"
#include "features/lan/hub_orders/hub_orders.h"
#include "tests/sync/sync_test_support.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <map>
#include <memory>
#include <vector>

namespace hubtest {

using namespace qiro::app;
using namespace qiro::app::lan;
using qiro::common::FakeClock;
using qiro::common::http::HttpRequest;
using qiro::common::http::HttpResponse;
using Json = qiro::common::json::Json;

// Keeps the events in the order they were sent, with their data, so a test can check both what was
// announced and how often.
class RecordingEvents final : public HubEvents {
public:
    void broadcastEvent(const LanEventPayload &event) override {
        events.push_back(event);
        // Runs inside the broadcast, after the event is kept. A test can thus look at the database
        // at the very moment the workers would hear of a change.
        if (onEvent) onEvent(event);
    }
    void notifyOrdersChanged() override { ++ordersChanged; }
    // Differs from the scope's deviceId, hub-user, so a test can tell which of the two an event
    // carries.
    QString hubDeviceId() const override { return QStringLiteral("hub-device"); }

    QStringList names() const {
        QStringList out;
        for (const auto &e : events)
            out << e.event;
        return out;
    }

    std::vector<LanEventPayload> events;
    int ordersChanged = 0;
    std::function<void(const LanEventPayload &)> onEvent;
};

// The hub server's routes in small: the caller is who the test headers say,
// refused with 403 without one of the route's permissions.
class TestRoutes final : public HubRoutes {
public:
    // Port 0 lets the system pick a free one, so runs side by side do not clash; port() tells
    // which it is.
    TestRoutes() { server.listen(QHostAddress::LocalHost, {0}); }
    void add(const QString &method, const QString &path, QStringList anyOf, HubHandler handler) override {
        // The request is taken by value and so lives in the coroutine's frame, whatever the
        // handler waits for.
        server.route(method, path, [anyOf, handler](HttpRequest request) -> QCoro::Task<HttpResponse> {
            HubCaller caller;
            caller.deviceId = QString::fromUtf8(request.header("X-Qiro-Device-Id"));
            caller.userId = QString::fromUtf8(request.header("X-Test-User"));
            caller.employeeId = QString::fromUtf8(request.header("X-Test-Employee"));
            caller.role = QStringLiteral("waiter");
            // Empty parts are skipped so that an empty header means no permissions, not one
            // permission with an empty name.
            caller.permissions =
                QString::fromUtf8(request.header("X-Test-Permissions")).split(u',', Qt::SkipEmptyParts);
            if (!caller.hasAnyPermission(anyOf)) co_return hubError(403, QStringLiteral("forbidden"));
            HttpResponse response = co_await handler(std::move(request), caller);
            co_return response;
        });
    }
    quint16 port() const { return server.port(); }

    qiro::common::http::HttpServer server;
};

class FakePrinter final : public HubOrderPrinter {
public:
    QCoro::Task<std::optional<printers::PrintResult>> printReceivedOrder(Order order) override {
        received.push_back(order);
        // Copied before beforeAnswer runs, so what that hook changes in result counts from the
        // next print on.
        std::optional<printers::PrintResult> r = result;
        if (beforeAnswer) beforeAnswer();
        co_return r;
    }
    // Kept apart from received, so a test can tell the prints a worker asked for from those the
    // hub made by itself.
    QCoro::Task<printers::PrintResult> printForWorker(Order order, printers::PrintOrderOptions options) override {
        requests.emplace_back(order, options);
        printers::PrintResult r = result;
        co_return r;
    }

    std::vector<Order> received;
    std::vector<std::pair<Order, printers::PrintOrderOptions>> requests;
    // Run as a print is answered (what happens meanwhile).
    std::function<void()> beforeAnswer;
    printers::PrintResult result = [] {
        printers::PrintResult r;
        r.success = true;
        r.outcome = printers::PrintOutcome::complete;
        r.jobIds = {QStringLiteral("job-1")};
        return r;
    }();
};

// Several rounds, because handling one event may post the next. It does not wait for time to pass
// or for another thread; a test that needs those uses waitFor or QTRY_COMPARE.
inline void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// One run of the station over the database file under `root`.
struct Station {
    Station(const QString &root, FakeClock &clock, SharedPreferences *preferences = nullptr,
            HubScope scopeIn = defaultScope())
        : clock(clock), paths(root), connection(paths), db(connection, &clock), local(db), scope(std::move(scopeIn)) {
        // Cloud, hub transport and network all start switched off, so queued changes stay in the
        // queue until a test turns them on.
        cloud.available = false;
        hubTransport.available = false;
        net.available = false;
        engine = std::make_unique<SyncEngine>(
            SyncEngine::Deps{local, cloud, hubTransport, net, nullptr, [] { return true; }, clock});
        HubOrders::Deps deps{db, clock};
        deps.sync = engine.get();
        deps.printer = &printer;
        deps.preferences = preferences;
        deps.orderPlaced = [this](const Order &o) { placed << o.id; };
        // An id the test did not put into cloudOrders gives nullopt, the answer for an order the
        // cloud does not know.
        deps.cloudOrder = [this](QString id) -> QCoro::Task<std::optional<Order>> {
            const auto it = cloudOrders.find(id);
            std::optional<Order> found;
            if (it != cloudOrders.end()) found = it->second;
            co_return found;
        };
        // The scope is handed over as a function, so a test can change hub.scope and load() again,
        // as after signing in to another branch.
        orders = std::make_unique<HubOrders>(
            routes, events, [this] { return scope; }, std::move(deps));
    }

    static HubScope defaultScope() {
        HubScope s;
        s.vendorId = QStringLiteral("v1");
        s.branchId = QStringLiteral("b1");
        s.deviceId = QStringLiteral("hub-user");
        s.userId = QStringLiteral("hub-user");
        s.vendorName = QStringLiteral("Qiro Cafe");
        s.branchName = QStringLiteral("Main");
        return s;
    }

    // Not part of the constructor: until it has run, the orders are not running and a test can
    // check that state.
    void load() { qiro::common::waitFor(orders->load()); }
    HubOrderStore &store() { return orders->store(); }

    // Rows of the sync queue: "local id/action".
    QStringList queue() {
        QStringList out;
        // The rowid gives the order in which the changes were queued.
        auto st = db.database().prepare("SELECT local_id, action FROM sync_mutations ORDER BY rowid");
        while (st.step())
            out << st.get<QString>(0) + u'/' + st.get<QString>(1);
        return out;
    }
    QString queuePayloads() {
        QString out;
        auto st = db.database().prepare("SELECT payload FROM sync_mutations ORDER BY rowid");
        while (st.step())
            out += st.get<QString>(0) + u'\n';
        return out;
    }
    QString storedOrders() {
        QString out;
        for (const Json &row : db.getLocalOrders())
            out += QString::fromStdString(row.dump()) + u'\n';
        return out;
    }

    // Members are built in the order they stand here: paths, then the connection, then the
    // database over it.
    FakeClock &clock;
    FixedAppPaths paths;
    DatabaseConnection connection;
    AppDatabase db;
    LocalDbTransport local;
    synctest::FakeTransport cloud{QStringLiteral("cloud")};
    synctest::FakeTransport hubTransport{QStringLiteral("hub")};
    synctest::FakeReachability net;
    std::unique_ptr<SyncEngine> engine;
    RecordingEvents events;
    TestRoutes routes;
    FakePrinter printer;
    HubScope scope;
    std::map<QString, Order> cloudOrders; // what the cloud answers for an order id
    QStringList placed;                   // new orders the post-pairing prompt heard of
    // Last, so it is destroyed first, while the engine, routes, events and printer it was given
    // still exist.
    std::unique_ptr<HubOrders> orders;
};

// Status 0 means no HTTP answer came; body stays null when the answer was empty.
struct Answer {
    int status = 0;
    Json body;
};

// One request to the station's routes, as a worker with the given permissions.
inline Answer send(quint16 port, const QByteArray &method, const QString &path, const QByteArray &body = {},
                   const QString &permissions = QStringLiteral("orders.manage,waiter.access"),
                   const QByteArray &device = "w1") {
    QNetworkAccessManager nam;
    // Keeps a proxy set on the machine from catching a request meant for the loopback.
    nam.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("X-Qiro-Device-Id", device);
    request.setRawHeader("X-Test-User", "worker-user");
    request.setRawHeader("X-Test-Employee", "worker-emp");
    request.setRawHeader("X-Test-Permissions", permissions.toUtf8());
    QNetworkReply *reply = nam.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the reply were already finished, its signal would be past and the loop would never quit.
    // While it runs, this loop serves the hub's side too.
    if (!reply->isFinished()) loop.exec();
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray text = reply->readAll();
    if (!text.isEmpty()) a.body = qiro::common::json::parseStrict(text);
    reply->deleteLater();
    // The hub may have work left after it has answered, such as a print; this lets it run before
    // the test checks.
    settle();
    return a;
}

// A missing key and a value that is no string both read as empty, so a test can compare without
// checking first.
inline QString text(const Json &j, const char *key) {
    if (!j.contains(key) || !j[key].is_string()) return {};
    return QString::fromStdString(j[key].get<std::string>());
}

} // namespace hubtest
