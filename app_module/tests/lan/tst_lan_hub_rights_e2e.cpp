// What a worker's token may do at the desktop station's LAN hub, through the
// app's real composition root and the stand-in cloud, with the hub in a
// network namespace of its own and scripted workers on a veth pair (on
// 127.0.0.1 where namespaces cannot be made): a create takes only what its
// caller's rights allow, every route and the socket ask a right, an open
// socket follows its person, seatings take sane numbers and ids of their
// own, and another branch's order is as unknown.

#include <QApplication>
#include <QtTest>

#include "app/lan_hub_parts.h"
#include "core/database/app_database.h"
#include "core/networking/network_service.h"
#include "features/lan/hub/lan_hub_server.h"
#include "features/lan/hub_orders/hub_orders.h"
#include "features/lan/hub_tables/hub_tables_part.h"
#include "features/lan/module/lan_hub_module.h"
#include "lan_netns.h"

using namespace qiro;
using namespace qiro::lantest;
using app::lan::LanHubServer;
namespace standin = testkit::standin;

namespace {

// A staff member of the centre branch whose roles were taken away: still an
// employee of the branch, with no right left.
const QString kNoRightsPhone = QStringLiteral("09121000004");
// One who manages the centre's orders (the till of a second station).
const QString kCashierPhone = QStringLiteral("09121000005");

const QString kStatusRefusal =
    QStringLiteral("ثبت سفارش با وضعیتی جز «در انتظار تایید» به دسترسی مدیریت سفارش\u200cها نیاز دارد");
const QString kPaymentRefusal = QStringLiteral("ثبت پرداخت همراه سفارش به دسترسی مدیریت سفارش\u200cها نیاز دارد");

app::lan::LanHubOptions hubOptions() {
    app::lan::LanHubOptions o;
    o.bindAddress = inHubNamespace() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QHostAddress::LocalHost);
    return o;
}

Json teaOrder(const QString &clientId) {
    Json body = Json::object({{"client_order_id", clientId.toStdString()}});
    body["items"] = Json::array({Json::object({{"name", "چای"}, {"unit_price", 40000}, {"quantity", 1}})});
    return body;
}

} // namespace

class LanHubRightsE2eTest : public QObject {
    Q_OBJECT

    std::unique_ptr<NetnsLan> lan_;
    WorkerDevice *tablet_ = nullptr;
    std::unique_ptr<HubStation> station_;
    std::map<QString, QString> tokens_;

    HubReply request(const QByteArray &method, const QString &path, const QString &token, const QByteArray &body = {}) {
        // Each asks for the branch the hub serves now.
        const WorkerHeaders who = station_->worker(tokens_[token], station_->root->lanHub().guard().scope().branchId);
        if (!lan_) return hubRequest(station_->hubUrl(), method, path, who, body);
        return scriptedRequest(*lan_, *tablet_, station_->hubUrl(NetnsLan::kHubAddress), method, path, who, body);
    }
    HubReply request(const QByteArray &method, const QString &path, const QString &token, const Json &body) {
        return request(method, path, token, QByteArray::fromStdString(body.dump()));
    }

    // The orders the hub lists to the owner, by client order id.
    QStringList listedClientIds() {
        QStringList out;
        const Json listed = request("GET", "/api/lan/orders", "owner").json();
        for (const Json &o : listed["data"])
            if (o.contains("client_order_id") && o["client_order_id"].is_string())
                out << QString::fromStdString(o["client_order_id"].get<std::string>());
        return out;
    }

    bool stationServes(const QString &branch) {
        station_->root->vendorContext().setBranchFilter(branch, standin::kVenueId);
        return QTest::qWaitFor([this, branch] { return station_->root->lanHub().guard().scope().branchId == branch; },
                               5000);
    }

    void addStaff(const char *userId, const QString &phone, const char *role, const char *permissions) {
        station_->cloud->db().exec(
            QStringLiteral("INSERT OR IGNORE INTO users (id, first_name, last_name, phone_number, "
                           "username, email, password, vendor_id) VALUES ('%1', 'نگار', 'کاظمی', "
                           "'%2', '%1', '%1@naranj.example', 'qiro-waiter-1234', 'ven-0001');"
                           "INSERT OR REPLACE INTO staff (user_id, role, branch_ids, permissions) "
                           "VALUES ('%1', '%3', '[\"brn-0001\"]', '%4');")
                .arg(QLatin1String(userId), phone, QLatin1String(role), QLatin1String(permissions))
                .toStdString());
    }

private slots:
    void initTestCase() {
        if (inHubNamespace()) {
            lan_ = std::make_unique<NetnsLan>();
            QString why;
            QVERIFY2(lan_->setUpHub(&why), qPrintable(why));
            tablet_ = lan_->addWorker("tab", "10.77.0.11/24", {}, {}, {}, &why);
            QVERIFY2(tablet_, qPrintable(why));
        } else {
            qWarning("network namespaces unavailable: workers run on 127.0.0.1");
        }
        station_ = std::make_unique<HubStation>(hubOptions());
        QVERIFY(station_->waitRunning());
        addStaff("usr-0104", kNoRightsPhone, "waiter", "[]");
        addStaff("usr-0105", kCashierPhone, "cashier", "[\"orders.manage\"]");
        tokens_["owner"] = station_->token(standin::kOwnerPhone, standin::kOwnerPassword);
        tokens_["waiter"] = station_->token(standin::kWaiterPhone, standin::kWaiterPassword);
        tokens_["north waiter"] = station_->token(standin::kNorthWaiterPhone, standin::kWaiterPassword);
        tokens_["no rights"] = station_->token(kNoRightsPhone, standin::kWaiterPassword);
        tokens_["cashier"] = station_->token(kCashierPhone, standin::kWaiterPassword);
        for (const auto &[name, token] : tokens_)
            QVERIFY2(!token.isEmpty(), qPrintable(name));
        // Two tables of the centre, as the station's floor gives them to its hub.
        std::vector<app::tables::TableModel> floor;
        for (const char *id : {"tbl-0001", "tbl-0002"})
            floor.push_back(app::tables::TableModel::fromJson(Json::object({{"id", id},
                                                                            {"table_number", std::string(id).substr(7)},
                                                                            {"branch_id", "brn-0001"},
                                                                            {"capacity", 4}})));
        station_->root->lanHubParts().tables().seedTables(floor);
    }

    void cleanupTestCase() {
        station_.reset();
        lan_.reset();
    }

    void cleanup() {
        if (station_ && station_->hub().isRunning()) QVERIFY(stationServes(standin::kBranchCenterId));
    }

    // ---- a create takes what its caller may do ----

    void aCreateTakesOnlyWhatItsCallersRightsAllow_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("path"); // the single create or the offline batch
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // "" when the order is recorded
        const QString one = QStringLiteral("/api/lan/orders"), batch = QStringLiteral("/api/lan/orders/sync-batch");
        QTest::newRow("waiter, delivered and paid")
            << "waiter" << one
            << QByteArray(R"({"status":"delivered","payments":[{"amount":40000}],"paid_amount":40000})") << 403
            << kStatusRefusal;
        QTest::newRow("waiter, cancelled")
            << "waiter" << one << QByteArray(R"({"status":"cancelled"})") << 403 << kStatusRefusal;
        // "confirmed" alone settles an order as paid.
        QTest::newRow("waiter, confirmed")
            << "waiter" << one << QByteArray(R"({"status":"confirmed"})") << 403 << kStatusRefusal;
        QTest::newRow("waiter, pending with a payment")
            << "waiter" << one << QByteArray(R"({"status":"pending","payments":[{"amount":40000}]})") << 403
            << kPaymentRefusal;
        QTest::newRow("waiter, pending and paid in full")
            << "waiter" << one << QByteArray(R"({"paid_amount":"40000"})") << 403 << kPaymentRefusal;
        QTest::newRow("waiter, marked paid")
            << "waiter" << one << QByteArray(R"({"payment_status":"paid"})") << 403 << kPaymentRefusal;
        QTest::newRow("waiter, pending") << "waiter" << one << QByteArray(R"({"status":"pending"})") << 201 << "";
        QTest::newRow("cashier, confirmed and paid")
            << "cashier" << one << QByteArray(R"({"status":"confirmed","payments":[{"amount":40000}]})") << 201 << "";
        // In a batch a refused order is left out; the others are recorded.
        QTest::newRow("waiter's batch, delivered")
            << "waiter" << batch << QByteArray(R"({"status":"delivered"})") << 200 << kStatusRefusal;
        QTest::newRow("waiter's batch, pending")
            << "waiter" << batch << QByteArray(R"({"status":"pending"})") << 200 << "";
    }
    void aCreateTakesOnlyWhatItsCallersRightsAllow() {
        QFETCH(QString, token);
        QFETCH(QString, path);
        QFETCH(QByteArray, extra);
        QFETCH(int, status);
        QFETCH(QString, error);
        const QString clientId = QStringLiteral("rights-%1").arg(QTest::currentDataTag()).replace(u' ', u'-');
        Json order = teaOrder(clientId);
        const Json more = common::json::parseStrict(extra);
        for (auto it = more.begin(); it != more.end(); ++it)
            order[it.key()] = it.value();
        // What the hub announced about this order (earlier rows' news may still come).
        int aboutThisOrder = 0;
        const QMetaObject::Connection heard =
            QObject::connect(&station_->hub(), &app::LanHubEventSource::eventReceived, &station_->hub(),
                             [&](const app::lan::LanEventPayload &e) {
                                 if (QString::fromStdString(e.data.dump()).contains(clientId)) ++aboutThisOrder;
                             });
        const bool isBatch = path.endsWith(QLatin1String("sync-batch"));
        const HubReply r =
            request("POST", path, token, isBatch ? Json::object({{"orders", Json::array({order})}}) : order);
        QCOMPARE(r.status, status);
        const bool recorded = error.isEmpty();
        if (!isBatch && !recorded) QCOMPARE(r.errorText(), error);
        if (isBatch) QCOMPARE(r.json()["data"].size(), size_t(recorded ? 1 : 0));
        // A refused order leaves nothing: no order, no event, nothing for the cloud.
        QCOMPARE(listedClientIds().contains(clientId), recorded);
        if (!recorded) {
            QCOMPARE(aboutThisOrder, 0);
            QVERIFY(!station_->root->appDatabase().getLocalOrderById(clientId));
        }
        QObject::disconnect(heard);
    }

    // ---- every route and the socket ask a right ----

    void routesAndTheSocketAskARight_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        const QStringList reads{"/api/lan/orders",   "/api/lan/tables",         "/api/lan/table-groups",
                                "/api/lan/printers", "/api/lan/printers/rules", "/api/lan/menu-tree"};
        for (const QString &path : reads)
            QTest::addRow("no rights, GET %s", qPrintable(path)) << "no rights" << QByteArray("GET") << path << 403;
        QTest::newRow("no rights, an unknown order action")
            << "no rights" << QByteArray("PATCH") << "/api/lan/orders/o1/items" << 403;
        // An order manager reads waiter mode's data.
        QTest::newRow("cashier, GET orders") << "cashier" << QByteArray("GET") << "/api/lan/orders" << 200;
        QTest::newRow("cashier, GET tables") << "cashier" << QByteArray("GET") << "/api/lan/tables" << 200;
        QTest::newRow("waiter, GET printers") << "waiter" << QByteArray("GET") << "/api/lan/printers" << 200;
    }
    void routesAndTheSocketAskARight() {
        QFETCH(QString, token);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        const HubReply r = request(method, path, token, method == "GET" ? QByteArray() : QByteArray("{}"));
        QCOMPARE(r.status, status);
        if (status == 403) QCOMPARE(r.errorText(), LanHubServer::kNotPermittedText);
    }

    void aSocketAsksARight() {
        ScriptedSocket refused(station_->hubUrl(), station_->worker(tokens_["no rights"]), QStringLiteral("t-none"));
        QVERIFY(refused.waitRefused());
        ScriptedSocket waiter(station_->hubUrl(), station_->worker(tokens_["waiter"]), QStringLiteral("t-waiter"));
        QVERIFY(waiter.waitOpen());
        waiter.socket.close();
        QVERIFY(QTest::qWaitFor([this] { return station_->hub().sockets().connectedCount() == 0; }, 10000));
    }

    // ---- seatings ----

    void seatingsTakeOnlySaneNumbers_data() {
        QTest::addColumn<QString>("action"); // "seat" a free table, or "extend" a seated one
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("negative seats and minutes")
            << "seat" << QByteArray(R"({"occupied_seats":-5,"session_duration_minutes":-90})") << 400;
        QTest::newRow("no seats") << "seat" << QByteArray(R"({"occupied_seats":0})") << 400;
        QTest::newRow("seats past any room") << "seat" << QByteArray(R"({"occupied_seats":"100000"})") << 400;
        QTest::newRow("seats past an int") << "seat" << QByteArray(R"({"occupied_seats":1e12})") << 400;
        QTest::newRow("a seating of two days") << "seat" << QByteArray(R"({"session_duration_minutes":2880})") << 400;
        QTest::newRow("sane") << "seat" << QByteArray(R"({"occupied_seats":4,"session_duration_minutes":120})") << 201;
        QTest::newRow("minutes that wrap an int") << "extend" << QByteArray(R"({"add_minutes":2147483647})") << 400;
        QTest::newRow("a total below a minute") << "extend" << QByteArray(R"({"session_duration_minutes":-1})") << 400;
        QTest::newRow("added past a day") << "extend" << QByteArray(R"({"add_minutes":1400})") << 400;
        QTest::newRow("added") << "extend" << QByteArray(R"({"add_minutes":30})") << 200;
    }
    void seatingsTakeOnlySaneNumbers() {
        QFETCH(QString, action);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const QString table = QStringLiteral("tbl-0001");
        request("POST", QStringLiteral("/api/lan/tables/%1/release").arg(table), "waiter", QByteArray("{}"));
        QString path = QStringLiteral("/api/lan/tables/%1/sessions").arg(table);
        if (action == u"extend") {
            const HubReply seated = request("POST", path, "waiter", QByteArray("{}"));
            QCOMPARE(seated.status, 201);
            const Json session = seated.json()["data"];
            QCOMPARE(session["session_duration_minutes"].get<int>(), 90);
            path = QStringLiteral("/api/lan/table-sessions/%1/extend-time")
                       .arg(QString::fromStdString(session["id"].get<std::string>()));
        }
        QSignalSpy events(&station_->hub(), &app::LanHubEventSource::eventReceived);
        const HubReply r = request("POST", path, "waiter", body);
        QCOMPARE(r.status, status);
        if (status == 400) {
            QVERIFY(r.errorText().contains(QChar(0x06CC))); // in Persian words
            QCOMPARE(events.count(), 0);
        }
        const auto held = station_->root->lanHubParts().tables().getTable(table);
        QVERIFY(held);
        if (action == u"seat") {
            QCOMPARE(bool(held->activeSession), status == 201);
        } else {
            QCOMPARE(held->activeSession->sessionDurationMinutes, status == 200 ? 120 : 90);
        }
        if (held->activeSession) {
            QVERIFY(held->activeSession->occupiedSeats >= 1);
            QVERIFY(held->activeSession->sessionDurationMinutes >= 1);
        }
    }

    void aSessionIdBelongsToOneTable() {
        const QString first = QStringLiteral("tbl-0001"), second = QStringLiteral("tbl-0002");
        for (const QString &t : {first, second})
            request("POST", QStringLiteral("/api/lan/tables/%1/release").arg(t), "waiter", QByteArray("{}"));
        // Without an id the hub makes one.
        const HubReply made =
            request("POST", QStringLiteral("/api/lan/tables/%1/sessions").arg(first), "waiter", QByteArray("{}"));
        QCOMPARE(made.status, 201);
        const QString id = QString::fromStdString(made.json()["data"]["id"].get<std::string>());
        QVERIFY(id.startsWith(u"session_"));
        // The same id for another table is refused, by the start and by an update naming that table.
        const Json taken = Json::object({{"id", id.toStdString()}});
        const HubReply again =
            request("POST", QStringLiteral("/api/lan/tables/%1/sessions").arg(second), "waiter", taken);
        QCOMPARE(again.status, 409);
        QVERIFY(!again.errorText().isEmpty());
        const HubReply update = request("PATCH", QStringLiteral("/api/lan/table-sessions/%1").arg(id), "waiter",
                                        Json::object({{"table_id", second.toStdString()}}));
        QCOMPARE(update.status, 200); // the session's own table is updated
        QCOMPARE(QString::fromStdString(update.json()["data"]["table_id"].get<std::string>()), first);
        QVERIFY(!station_->root->lanHubParts().tables().getTable(second)->activeSession);
        // Closing it frees its one table.
        QCOMPARE(request("POST", QStringLiteral("/api/lan/table-sessions/%1/close").arg(id), "waiter", QByteArray("{}"))
                     .status,
                 200);
        QVERIFY(!station_->root->lanHubParts().tables().getTable(first)->activeSession);
    }

    // ---- another branch's order ----

    void anotherBranchsOrderIsAsUnknown() {
        const HubReply made = request("POST", "/api/lan/orders", "owner", teaOrder(QStringLiteral("rights-centre")));
        QCOMPARE(made.status, 201);
        const QString id = QString::fromStdString(made.json()["data"]["id"].get<std::string>());
        QVERIFY(stationServes(standin::kBranchNorthId));
        // The hub still holds the centre's order; the north's waiter and the
        // owner are answered as for an id nobody knows.
        const HubReply unknown = request("POST", "/api/lan/orders/o-made-up/print", "north waiter", QByteArray("{}"));
        QCOMPARE(unknown.status, 404);
        const HubReply held =
            request("POST", QStringLiteral("/api/lan/orders/%1/print").arg(id), "north waiter", QByteArray("{}"));
        QCOMPARE(held.status, 404);
        QCOMPARE(held.errorText().section(u'(', 0, 0), unknown.errorText().section(u'(', 0, 0));
        QCOMPARE(request("PATCH", QStringLiteral("/api/lan/orders/%1/status").arg(id), "owner",
                         Json::object({{"status", "confirmed"}}))
                     .status,
                 404);
        QCOMPARE(request("POST", QStringLiteral("/api/lan/orders/%1/payments").arg(id), "owner",
                         Json::object({{"amount", 1000}}))
                     .status,
                 404);
        // Placing it again under its client id gives nothing of it away.
        const HubReply replay =
            request("POST", "/api/lan/orders", "north waiter", teaOrder(QStringLiteral("rights-centre")));
        QCOMPARE(replay.status, 409);
        QVERIFY(!replay.body.contains(id.toUtf8()));
        QVERIFY(stationServes(standin::kBranchCenterId));
        // Back on its branch it is the hub's again.
        QCOMPARE(request("PATCH", QStringLiteral("/api/lan/orders/%1/status").arg(id), "owner",
                         Json::object({{"status", "confirmed"}}))
                     .status,
                 200);
    }

    // Last: it moves the station's clock by minutes.
    // An open socket is checked again: it closes once its person lost every
    // right, or the cloud no longer knows the token, within the verifier's
    // 10 minutes; one who keeps the rights stays.
    void anOpenSocketFollowsItsPerson_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("roles removed") << "UPDATE staff SET permissions = '[]' WHERE user_id = 'usr-0105'";
        QTest::newRow("deactivated") << "UPDATE tokens SET revoked = 1 WHERE user_id = 'usr-0105'";
    }
    void anOpenSocketFollowsItsPerson() {
        QFETCH(QString, change);
        station_->root->networkService().stopListening(); // the clock jumps; no ping waits on it
        addStaff("usr-0105", kCashierPhone, "cashier", "[\"orders.manage\"]");
        const QString cashier = station_->token(kCashierPhone, standin::kWaiterPassword);
        ScriptedSocket losing(station_->hubUrl(), station_->worker(cashier), QStringLiteral("t-losing"));
        ScriptedSocket keeping(station_->hubUrl(), station_->worker(tokens_["waiter"]), QStringLiteral("t-keeping"));
        QVERIFY(losing.waitOpen());
        QVERIFY(keeping.waitOpen());
        station_->cloud->db().exec(change.toStdString());
        // Within the first minutes the hub goes by the cloud's last answer.
        station_->clock.advance(std::chrono::minutes(5));
        QCoreApplication::processEvents();
        QCOMPARE(losing.socket.state(), QAbstractSocket::ConnectedState);
        station_->clock.advance(std::chrono::minutes(5));
        QVERIFY(losing.waitRefused());
        QCOMPARE(losing.socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
        // Its news stop; the other's go on.
        app::lan::LanEventPayload event;
        event.event = app::lan::hub_event::newOrder;
        event.branchId = standin::kBranchCenterId;
        event.timestamp = QDateTime::currentDateTime();
        event.data = Json::object({{"id", "o-after"}});
        station_->hub().broadcastEvent(event);
        QVERIFY(keeping.waitMessages(1));
        QCOMPARE(keeping.socket.state(), QAbstractSocket::ConnectedState);
        QVERIFY(!losing.messages.join(u' ').contains("o-after"));
        // The same token over HTTP is refused too.
        tokens_["losing"] = cashier;
        QCOMPARE(request("GET", "/api/lan/orders", "losing").status, 403);
        keeping.socket.close();
        QVERIFY(QTest::qWaitFor([this] { return station_->hub().sockets().connectedCount() == 0; }, 10000));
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
    LanHubRightsE2eTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lan_hub_rights_e2e.moc"
