// The hub's table and print parts built from the running app's services
// (the real composition root, signed in to the stand-in cloud): a worker's
// seating and rule change reach the cloud through the app's sync engine, as
// that worker's actions, and leave nothing waiting.

#include "app/lan_hub_parts.h"
#include "common/async/wait_for.h"
#include "core/networking/api_client.h"
#include "core/notifications/notification_payload.h"
#include "core/realtime/realtime_service.h"
#include "core/sync/sync_engine.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/lan/hub/lan_hub_server.h"
#include "features/lan/hub_tables/hub_print_part.h"
#include "features/lan/hub_tables/hub_tables_part.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/orders/data/orders_models.h"
#include "features/printers/data/print_agent_repository.h"
#include "features/printers/module/printers_module.h"
#include "features/printers/runtime/print_orchestrator.h"
#include "features/printers/state/printers_feature.h"
#include "harness/app_window_harness.h"
#include "hub_part_harness.h"
#include "testkit/stand_in_cloud/printer_routes.h"

using apptest::Harness;
using qiro::app::CompositionRoot;
using qiro::common::waitFor;
using qiro::common::json::Json;
namespace standin = qiro::testkit::standin;

namespace {

struct RootHub {
    Harness app;
    qiro::common::http::HttpServer server;
    hubtest::HarnessRoutes routes{server};
    hubtest::HarnessEvents events;
    QNetworkAccessManager network;
    std::unique_ptr<qiro::app::lan::HubTablesPart> tables;
    std::unique_ptr<qiro::app::lan::HubPrintPart> print;

    RootHub() {
        app.signInWithCode();
        CompositionRoot &root = *app.live;
        const std::function<qiro::app::lan::HubScope()> scope = [] {
            qiro::app::lan::HubScope s;
            s.vendorId = standin::kVendorId;
            s.branchId = standin::kBranchCenterId;
            s.venueId = standin::kVenueId;
            s.deviceId = QStringLiteral("hub-device");
            return s;
        };
        tables = std::make_unique<qiro::app::lan::HubTablesPart>(
            routes, events, scope, root.appDatabase(), &root.syncEngine(), &root.preferences(), &root.clock());
        print = std::make_unique<qiro::app::lan::HubPrintPart>(routes, events, scope, root.appDatabase(),
                                                               &root.syncEngine(), &root.preferences(), &root.clock());
        network.setProxy(QNetworkProxy::NoProxy);
        server.listen(QHostAddress::LocalHost, {0});
    }

    int post(const QString &path, const QByteArray &body) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(path)));
        request.setRawHeader("X-Qiro-Device-Id", "tab-7");
        request.setRawHeader("X-Test-Permissions", "tables.manage,printers.manage");
        request.setRawHeader("X-Test-User", "usr-0042");
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = network.post(request, body);
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished()) done.wait(20000);
        reply->deleteLater();
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
};

} // namespace

class HubPartsRootTest : public QObject {
    Q_OBJECT

private slots:
    void workerChangesReachTheCloud() {
        RootHub hub;
        CompositionRoot &root = *hub.app.live;
        hub.tables->seedTables({qiro::app::tables::TableModel::fromJson(
            Json::parse(R"({"id":"t1","table_number":"1","branch_id":"brn-0001","capacity":4})"))});

        QCOMPARE(hub.post(QStringLiteral("/api/lan/tables/t1/sessions"), R"({"occupied_seats":2})"), 201);
        QCOMPARE(hub.post(QStringLiteral("/api/lan/printers/rules"),
                          R"({"id":"hub-rule-1","printer_id":"prn-x","template_kind":"kitchen_ticket"})"),
                 201);

        QVERIFY(QTest::qWaitFor([&] { return root.appDatabase().getUnsettledMutations().empty(); }, 20000));
        const auto &rules = qiro::testkit::standInPrinterState(*hub.app.cloud).rules;
        const auto rule = std::find_if(rules.begin(), rules.end(),
                                       [](const Json &r) { return r.value("id", Json()) == Json("hub-rule-1"); });
        QVERIFY(rule != rules.end());
        QCOMPARE((*rule)["branch_id"], Json("brn-0001"));
        QCOMPARE((*rule)["template_kind"], Json("kitchen_ticket"));
        QVERIFY(!rule->contains("actor_user_id"));
        hub.server.stop();
    }

    // A table the hub frees is free in the cloud too: the hub's "release"
    // reaches it, and nothing is refused.
    void aReleaseOnTheHubFreesTheTableInTheCloud() {
        RootHub hub;
        CompositionRoot &root = *hub.app.live;
        hub.tables->seedTables({qiro::app::tables::TableModel::fromJson(
            Json::parse(R"({"id":"tbl-0001","table_number":"1","branch_id":"brn-0001","capacity":4})"))});
        QCOMPARE(hub.post(QStringLiteral("/api/lan/tables/tbl-0001/sessions"), R"({"occupied_seats":2})"), 201);
        QVERIFY(QTest::qWaitFor([&] { return root.appDatabase().getUnsettledMutations().empty(); }, 20000));
        // Seated in the cloud as on the hub: its guests too, not the default one.
        const Json seated =
            waitFor(root.apiClient().get(QStringLiteral("/v1/vendor/tables/tbl-0001"))).data["active_session"];
        QVERIFY2(seated.is_object(), seated.dump().c_str());
        QCOMPARE(seated.value("occupied_seats", 0), 2);
        // Seated in the cloud: a second start is refused there.
        QVERIFY(qiro::testkit::applyStandInTableSync(*hub.app.cloud, QStringLiteral("start_session"),
                                                     Json::parse(R"({"table_id":"tbl-0001"})"))
                    .contains("code"));
        QCOMPARE(hub.post(QStringLiteral("/api/lan/tables/tbl-0001/release"), R"({"final_status":"completed"})"), 200);
        QVERIFY(QTest::qWaitFor([&] { return root.appDatabase().getUnsettledMutations().empty(); }, 20000));
        const Json again = qiro::testkit::applyStandInTableSync(*hub.app.cloud, QStringLiteral("start_session"),
                                                                Json::parse(R"({"table_id":"tbl-0001"})"));
        QVERIFY2(!again.contains("code"), again.dump().c_str());
        hub.server.stop();
    }

    // The station's rules have one home, its local rule table, and the app's
    // own hub serves it: a rule made in the cloud (told by a realtime event),
    // on the station's pages or by a worker through the hub reaches the other two.
    void printRulesMeetOnTheStation() {
        Harness app;
        app.signInWithCode();
        CompositionRoot &root = *app.live;
        root.vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
        QTRY_VERIFY_WITH_TIMEOUT(root.lanHub().server().isRunning(), 15000);
        // Its own running hub makes this station the hub station: its changes go to the cloud.
        QVERIFY(root.syncEngine().isHubStation());
        const QString center = standin::kBranchCenterId;
        qiro::app::lan::HubPrintPart &hub = root.lanHubParts().print();
        const auto hubHolds = [&](const QString &id) {
            const auto rules = hub.getPrintRules(center);
            return std::any_of(rules.begin(), rules.end(), [&](const auto &r) { return r.id == id; });
        };

        // The cloud's change, told by its event: the running hub reads the branch's rules again.
        Json cloudRule = Json::parse(
            R"({"id":"cloud-rule-1","vendor_id":"ven-0001","branch_id":"brn-0001","printer_id":"prn-c","template_kind":"kitchen_ticket",
                "copies":1,"is_active":true})");
        qiro::testkit::standInPrinterState(*app.cloud).rules.push_back(cloudRule);
        qiro::app::NotificationPayload event;
        event.type = qiro::app::NotificationType::printRulesUpdated;
        event.branchId = center;
        emit root.realtimeService().eventReceived(event);
        QTRY_VERIFY_WITH_TIMEOUT(hubHolds(QStringLiteral("cloud-rule-1")), 15000);

        // The station's page makes a rule for a paired agent's printer: the hub holds it too.
        qiro::app::printers::PrintersFeature &printers = root.printersModule().feature();
        const QString code = qiro::testkit::standInRegisterAgent(
            *app.cloud, QStringLiteral("inst-rules"), QStringLiteral("Qiro Print Agent"), QStringLiteral("127.0.0.1"),
            9600, QStringLiteral("k"));
        const auto device = waitFor(printers.repository().pairDevice(center, std::nullopt, code));
        qiro::testkit::standInReportPrinters(*app.cloud, device.id,
                                             {{QStringLiteral("p-cash"), QStringLiteral("صندوق")}});
        Json body =
            Json::object({{"branch_id", "brn-0001"}, {"template_kind", "classic_boxed_receipt"}, {"copies", 1}});
        body["printer_id"] = qiro::testkit::standInPrinterId(device.id, QStringLiteral("p-cash")).toStdString();
        const auto made = waitFor(printers.createRule(body));
        QTRY_VERIFY_WITH_TIMEOUT(hubHolds(made.id), 15000);

        // A worker's rule through the hub is what the station's printers read.
        qiro::app::lan::HubCaller waiter;
        waiter.deviceId = QStringLiteral("tab-7");
        waiter.permissions = {QStringLiteral("printers.manage")};
        const auto worker = waitFor(hub.addOrUpdatePrintRule(
            Json::parse(R"({"id":"worker-rule-1","printer_id":"prn-w","template_kind":"kitchen_ticket"})"), true,
            waiter));
        const std::optional<QString> branch = center;
        const auto stationRules = waitFor(printers.repository().fetchPrintRules(branch));
        QVERIFY(
            std::any_of(stationRules.begin(), stationRules.end(), [&](const auto &r) { return r.id == worker.id; }));
        QVERIFY(hubHolds(QStringLiteral("cloud-rule-1")));
    }

    // The station's printers, as it takes them from the cloud, are the hub's
    // and reach its workers in "printers_updated" without the agent's key; a
    // rule only the station's table holds fills the hub when the station reads it.
    void stationPrintersAndRulesReachTheHub() {
        Harness app;
        app.signInWithCode();
        CompositionRoot &root = *app.live;
        root.vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
        QTRY_VERIFY_WITH_TIMEOUT(root.lanHub().server().isRunning(), 15000);
        const QString center = standin::kBranchCenterId;
        qiro::app::lan::HubPrintPart &hub = root.lanHubParts().print();
        std::vector<qiro::app::LanEventPayload> told;
        QObject listening; // goes before `told`
        QObject::connect(&root.lanHub().server(), &qiro::app::LanHubEventSource::eventReceived, &listening,
                         [&told](const qiro::app::LanEventPayload &e) {
                             if (e.event == u"printers_updated") told.push_back(e);
                         });

        qiro::app::printers::PrintAgentRepository &agents = root.printersModule().feature().repository();
        const QString code = qiro::testkit::standInRegisterAgent(*app.cloud, QStringLiteral("inst-printers"),
                                                                 QStringLiteral("Qiro Print Agent"),
                                                                 QStringLiteral("127.0.0.1"), 1, QStringLiteral("k"));
        const auto device = waitFor(agents.pairDevice(center, std::nullopt, code));
        qiro::testkit::standInReportPrinters(*app.cloud, device.id, {{QStringLiteral("p-bar"), QStringLiteral("بار")}});
        const QString printerId = qiro::testkit::standInPrinterId(device.id, QStringLiteral("p-bar"));
        waitFor(agents.fetchPrinters(center, true));
        const auto hubHoldsPrinter = [&] {
            const auto held = hub.getPrinters(center);
            return std::any_of(held.begin(), held.end(), [&](const auto &p) { return p.id == printerId; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(hubHoldsPrinter(), 15000);
        QVERIFY(!told.empty());
        const qiro::app::LanEventPayload &last = told.back();
        QCOMPARE(last.branchId, center);
        QCOMPARE(last.data["action"], Json("replace"));
        QCOMPARE(last.data["actor_device_id"], Json(root.lanHub().server().hubDeviceId().toStdString()));
        QVERIFY(last.data["printers"].dump().find(printerId.toStdString()) != std::string::npos);
        QVERIFY(last.data["printers"].dump().find("device_local_pairing_key") == std::string::npos);

        // A rule written to the station's table beside the hub: reading it fills the empty hub.
        QVERIFY(hub.getPrintRules(center).empty());
        Json rule = Json::parse(
            R"({"id":"table-rule-1","vendor_id":"ven-0001","branch_id":"brn-0001","template_kind":"kitchen_ticket"})");
        rule["printer_id"] = printerId.toStdString();
        root.appDatabase().upsertLocalPrintRule(rule);
        const std::optional<QString> branch = center;
        waitFor(agents.fetchPrintRules(branch));
        const auto rules = hub.getPrintRules(center);
        QVERIFY(std::any_of(rules.begin(), rules.end(), [](const auto &r) { return r.id == u"table-rule-1"; }));
    }

    // A print the station hands to the cloud is routed by the cloud's rules:
    // a rule a worker set through the hub while the cloud was away reaches the
    // cloud before that print does, not at the queue's next round.
    void cloudPrintOnTheHubGoesAfterItsWorkersRules() {
        Harness app;
        app.signInWithCode();
        CompositionRoot &root = *app.live;
        root.vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
        QTRY_VERIFY_WITH_TIMEOUT(root.lanHub().server().isRunning(), 15000);
        QVERIFY(QTest::qWaitFor([&] { return root.appDatabase().getUnsettledMutations().empty(); }, 20000));
        const auto cloudHolds = [&](const std::string &id) {
            const auto &rules = qiro::testkit::standInPrinterState(*app.cloud).rules;
            return std::any_of(rules.begin(), rules.end(),
                               [&](const Json &r) { return r.value("id", Json()) == Json(id); });
        };

        // The branch's agent and its kitchen printer; the agent does not answer on this machine.
        const QString code = qiro::testkit::standInRegisterAgent(*app.cloud, QStringLiteral("inst-away"),
                                                                 QStringLiteral("Qiro Print Agent"),
                                                                 QStringLiteral("127.0.0.1"), 1, QStringLiteral("k"));
        const auto device = waitFor(
            root.printersModule().feature().repository().pairDevice(standin::kBranchCenterId, std::nullopt, code));
        qiro::testkit::standInReportPrinters(*app.cloud, device.id,
                                             {{QStringLiteral("p-kitchen"), QStringLiteral("آشپزخانه")}});
        Json rule = Json::parse(R"({"id":"away-rule-1","template_kind":"kitchen_ticket"})");
        rule["printer_id"] = qiro::testkit::standInPrinterId(device.id, QStringLiteral("p-kitchen")).toStdString();

        qiro::testkit::setStandInReachable(*app.cloud, false);
        qiro::app::lan::HubCaller waiter;
        waiter.deviceId = QStringLiteral("tab-7");
        waiter.permissions = {QStringLiteral("printers.manage")};
        waitFor(root.lanHubParts().print().addOrUpdatePrintRule(rule, true, waiter));
        // The queue tried while the cloud was away and keeps the rule.
        waitFor(root.syncEngine().flushPendingSync());
        QVERIFY(!root.appDatabase().getUnsettledMutations().empty());
        qiro::testkit::setStandInReachable(*app.cloud, true);
        QVERIFY(!cloudHolds("away-rule-1"));

        // The order's kept rule names a printer no agent here serves: the print goes to the cloud,
        // after the push that carries the rule.
        const auto sampleOrders = qiro::testkit::standInOrders(*app.cloud);
        QVERIFY(!sampleOrders.empty());
        qiro::app::orders::Order order = qiro::app::orders::Order::fromJson(sampleOrders.front());
        order.branchId = standin::kBranchCenterId;
        order.status = QStringLiteral("confirmed");
        const auto printed = waitFor(root.printOrchestrator()->printOrder(order));
        QVERIFY(cloudHolds("away-rule-1"));
        QVERIFY(root.appDatabase().getUnsettledMutations().empty());
        const auto requests = app.cloud->fake().requests();
        qsizetype push = -1, print = -1;
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const QString &path = requests[i].path;
            if (path == u"/v1/vendor/sync/push" && requests[i].body.contains("away-rule-1")) push = i;
            if (print < 0 && path == QStringLiteral("/v1/vendor/orders/%1/print").arg(order.id)) print = i;
        }
        QVERIFY2(print >= 0, qPrintable(printed.error.value_or(QString())));
        QVERIFY(push >= 0 && push < print);
        // The cloud routed it by that rule: a job for the branch's agent.
        QVERIFY(printed.success);
        QCOMPARE(qiro::testkit::standInPrinterState(*app.cloud).pendingJobs[device.id].size(), size_t(1));
    }
};

QTEST_MAIN(HubPartsRootTest)
#include "tst_hub_parts_root.moc"
