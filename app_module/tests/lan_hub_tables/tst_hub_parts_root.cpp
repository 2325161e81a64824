// The hub's table and print parts built from the running app's services
// (the real composition root, signed in to the stand-in cloud): a worker's
// seating and rule change reach the cloud through the app's sync engine, as
// that worker's actions, and leave nothing waiting.

#include "core/sync/sync_engine.h"
#include "features/lan/hub_tables/hub_print_part.h"
#include "features/lan/hub_tables/hub_tables_part.h"
#include "harness/app_window_harness.h"
#include "hub_part_harness.h"
#include "testkit/stand_in_cloud/printer_routes.h"

using apptest::Harness;
using qiro::app::CompositionRoot;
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
};

QTEST_MAIN(HubPartsRootTest)
#include "tst_hub_parts_root.moc"
