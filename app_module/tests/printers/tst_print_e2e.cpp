// Printing end to end, inside a network namespace of its own: the stand-in
// cloud, two simulated printers, the real agent program announcing itself on
// the namespace's network, and the app's real composition root, signed in.
// The app finds the agent by DNS-SD and by the UDP probe, pairs it, lists its
// printers, routes an order's kitchen ticket and receipt to the two printers
// when the order is confirmed, suppresses a second confirmation, and with the
// agent stopped hands the order to the cloud once with its attempt id.

#include "../auth/app_window_harness.h"

#include "agent/tests/e2e/agent_process.h"

#include "core/networking/api_client.h"
#include "features/orders/data/orders_models.h"
#include "features/printers/runtime/agent_discovery.h"
#include "features/printers/runtime/print_agent_cloud_source.h"
#include "features/printers/runtime/print_job_envelope.h"
#include "features/printers/runtime/print_orchestrator.h"
#include "features/printers/runtime/printer_registry.h"
#include "testkit/printer/printer_simulator.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

using namespace apptest;
using namespace qiro::app::printers;
using qiro::app::orders::Order;
using qiro::common::json::Json;
using qiro::testkit::PrinterSimulator;
namespace e2e = qiro::agent::e2e;

namespace {

bool inNamespaceChild() { return qEnvironmentVariableIsSet("QIRO_PRINT_E2E_NETNS_CHILD"); }

bool run(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

// Runs the named test function again inside a new network namespace.
void runInNetworkNamespace(const char *function) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QIRO_PRINT_E2E_NETNS_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("-n"), QCoreApplication::applicationFilePath(), QString::fromLatin1(function)});
    QVERIFY(child.waitForFinished(240000));
    const QByteArray output = child.readAll();
    if (output.contains("unshare failed")) QSKIP("no permission to create a network namespace");
    QVERIFY2(child.exitCode() == 0, output.constData());
}

// A raw JSON call, as the agent makes its own cloud calls.
Json httpJson(const QString &method, const QUrl &url, const Json &body = nullptr) {
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = method == QLatin1String("POST")
                               ? network.post(request, QByteArray::fromStdString(body.dump()))
                               : network.get(request);
    QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
    const QByteArray bytes = reply->readAll();
    reply->deleteLater();
    return Json::parse(bytes.isEmpty() ? QByteArray("null").toStdString() : bytes.toStdString());
}

QUuid addPrinter(e2e::AgentProcess &agent, const QString &name, quint16 port) {
    qiro::agent::DbPool pool = qiro::agent::initDatabase(agent.dbPath()).pool;
    qiro::agent::PrinterConfig c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.endpoint = qiro::agent::PrinterEndpoint::escPosTcp(QStringLiteral("127.0.0.1"), port, {});
    c.paper = qiro::agent::PaperProfile::thermal58mm();
    c.enabled = true;
    c.created_at = c.updated_at = QDateTime::currentDateTimeUtc();
    qiro::agent::savePrinterConfig(pool, c);
    return c.id;
}

// Writes into the agent's own files what its pairing poll would commit.
void commitPairing(e2e::AgentProcess &agent, qiro::testkit::FakeCloud &cloud, const Json &token) {
    using namespace qiro::agent;
    agent.pointAt(cloud);
    auto protection = std::make_shared<SodiumDataProtection>(
        agent.home.filePath(QStringLiteral("config/qiro-print-agent/data-protection.key")));
    DbPool pool = initDatabase(agent.dbPath()).pool;
    AuthManager::Options options;
    options.pool = pool;
    options.protection = protection;
    options.credentialStore = TokenStore::create(agent.dataDir() + QStringLiteral("/tokens.json"), nullptr, protection);
    const QString url = e2e::AgentProcess::cloudUrl(cloud);
    options.environment.serverBaseUrl = url;
    options.environment.localAgentKey = e2e::kLanKey;
    options.defaults = AuthManager::Endpoints{url, e2e::AgentProcess::wsUrl(cloud), cloud.appKey()};
    auto auth = AuthManager::load(options);
    auto text = [&token](const char *key) { return QString::fromStdString(token.value(key, std::string())); };
    PairingCredentials c;
    c.device_id = text("device_id");
    c.location_id = text("location_id");
    c.vendor_id = text("vendor_id");
    c.access_token = text("access_token");
    c.refresh_token = text("refresh_token");
    c.access_token_expires_at = text("access_token_expires_at");
    c.ws_url = e2e::AgentProcess::wsUrl(cloud);
    c.reverb_app_key = cloud.appKey();
    qiro::common::waitFor(auth->commitPairing(c, url));
}

Order sampleOrder(const QString &id) {
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["vendor_id"] = standin::kVendorId.toStdString();
    j["branch_id"] = standin::kBranchCenterId.toStdString();
    j["status"] = "pending";
    j["fulfillment_type"] = "dine_in";
    j["order_source"] = "pos_app";
    j["table_name"] = "میز ۴";
    j["total"] = 215000;
    j["subtotal"] = 215000;
    Json latte = Json::object({{"id", "it-1"}, {"food_name", "لاته"}, {"quantity", 2}, {"unit_price", 95000}});
    latte["modifiers"] = Json::array({Json::object({{"id", "m1"}, {"modifier_name", "شیر بادام"}, {"quantity", 1}})});
    Json cake = Json::object({{"id", "it-2"}, {"food_name", "کیک شکلاتی"}, {"quantity", 1}, {"unit_price", 25000}});
    j["items"] = Json::array({latte, cake});
    return Order::fromJson(j);
}

int darkRows(const QImage &ticket) {
    int rows = 0;
    for (int y = 0; y < ticket.height(); ++y)
        for (int x = 0; x < ticket.width(); ++x)
            if (qGray(ticket.pixel(x, y)) < 128) {
                ++rows;
                break;
            }
    return rows;
}

} // namespace

class PrintE2eTest : public QObject {
    Q_OBJECT
private slots:
    void confirmedOrderPrintsOnTheAgentsPrinters() {
        if (!inNamespaceChild()) {
            runInNetworkNamespace("confirmedOrderPrintsOnTheAgentsPrinters");
            return;
        }
        QVERIFY(run(QStringLiteral("ip"), {"link", "set", "lo", "up"}));
        QVERIFY(run(QStringLiteral("ip"), {"link", "set", "lo", "multicast", "on"}));
        QVERIFY(run(QStringLiteral("ip"), {"route", "add", "224.0.0.0/4", "dev", "lo"}));

        Harness h;
        h.signInWithCode();
        CompositionRoot &root = *h.live;
        PrinterSimulator kitchen, cashier;

        // The real agent, announcing itself on this namespace's network.
        e2e::AgentProcess agent;
        agent.pointAt(h.cloud->fake());
        agent.setting(QStringLiteral("QIRO_AGENT_PRESENCE"), QStringLiteral("lan"));
        agent.setting(QStringLiteral("QIRO_LOCAL_SERVER_ADDRESS"), QStringLiteral("0.0.0.0"));
        agent.setting(QStringLiteral("QIRO_HEARTBEAT_INTERVAL_MS"), QStringLiteral("300"));
        const QUuid kitchenPrinter = addPrinter(agent, QStringLiteral("Kitchen"), kitchen.port());
        const QUuid cashierPrinter = addPrinter(agent, QStringLiteral("Cashier"), cashier.port());
        QVERIFY2(agent.start(), agent.output.constData());

        // Discovery: DNS-SD browse and the UDP probe find the agent.
        MdnsDiscoveryService mdns(std::make_shared<IoPrintDiscovery>(false));
        std::optional<DiscoveredPrintAgent> found;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const auto &a : waitFor(mdns.discoverAgents()))
                    if (a.port == agent.port) found = a;
                return found.has_value();
            },
            20000));
        QVERIFY(found->installationId && !found->installationId->isEmpty());
        QVERIFY(!found->deviceId); // not paired yet
        LanProbeDiscovery probe(false);
        const auto probed = waitFor(probe.probe(std::chrono::milliseconds(1500)));
        QVERIFY(
            std::any_of(probed.begin(), probed.end(), [&](const LanDeviceInfo &d) { return d.port == agent.port; }));

        // Pairing: the agent's pairing session, confirmed by the signed-in app;
        // the agent takes its credentials as its poll would.
        const QUrl cloudUrl = h.cloud->baseUrl();
        Json session =
            httpJson(QStringLiteral("POST"), cloudUrl.resolved(QUrl(QStringLiteral("/v1/print-agent/register"))),
                     Json::object({{"installation_id", found->installationId->toStdString()},
                                   {"device_name", "Kitchen PC"},
                                   {"local_ip", found->ip.toStdString()},
                                   {"local_port", found->port},
                                   {"local_pairing_key", e2e::kLanKey.toStdString()}}));
        const QString code = QString::fromStdString(session["data"]["pairing_identifier"].get<std::string>());
        const auto confirmed = waitFor(root.apiClient().post(
            QStringLiteral("/v1/vendor/print-agents/pairings/%1/confirm").arg(code),
            Json::object({{"branch_id", standin::kBranchCenterId.toStdString()}, {"name", "Kitchen PC"}})));
        const QString deviceId = QString::fromStdString(confirmed.data["device_id"].get<std::string>());
        const Json token = httpJson(
            QStringLiteral("GET"),
            cloudUrl.resolved(QUrl(QStringLiteral("/v1/print-agent/token?pairing_identifier=") + code)))["data"];
        QCOMPARE(QString::fromStdString(token["device_id"].get<std::string>()), deviceId);
        QVERIFY(agent.terminate() >= 0);
        commitPairing(agent, h.cloud->fake(), token);
        agent.output.clear();
        QVERIFY2(agent.start(), agent.output.constData());

        // The registry takes the paired agent and, once its heartbeat reported
        // them, its two printers.
        PrintAgentCloudSource &source = root.printAgentSource();
        PrinterRegistry &registry = *source.registry();
        const QString vendor = standin::kVendorId, branch = standin::kBranchCenterId;
        QVERIFY(QTest::qWaitFor(
            [&] {
                try {
                    waitFor(source.refreshRegistry(vendor, branch));
                } catch (const std::exception &) {
                }
                return registry.printers(vendor, branch).size() == 2;
            },
            20000));
        auto agents = registry.agents(vendor, branch);
        QCOMPARE(agents.size(), std::size_t(1));
        QCOMPARE(agents.front().id, deviceId);
        PrintAgentDeviceModel paired = agents.front();
        paired.localPairingKey = e2e::kLanKey;
        waitFor(registry.pair(paired));
        QCOMPARE(waitFor(registry.credential(vendor, branch, deviceId)), std::optional<QString>(e2e::kLanKey));
        QString kitchenId, cashierId;
        for (const auto &p : registry.printers(vendor, branch)) {
            if (p.agentPrinterId == kitchenPrinter.toString(QUuid::WithoutBraces)) kitchenId = p.id;
            if (p.agentPrinterId == cashierPrinter.toString(QUuid::WithoutBraces)) cashierId = p.id;
        }
        QVERIFY(!kitchenId.isEmpty() && !cashierId.isEmpty());

        // Routing: kitchen tickets to the kitchen printer, receipts to the cashier.
        for (const auto &[printer, kind, name] : {std::tuple{kitchenId, "kitchen_ticket", "Kitchen"},
                                                  std::tuple{cashierId, "classic_boxed_receipt", "Cashier"}})
            waitFor(root.apiClient().post(QStringLiteral("/v1/vendor/print-routing-rules"),
                                          Json::object({{"branch_id", branch.toStdString()},
                                                        {"printer_id", printer.toStdString()},
                                                        {"printer_name", name},
                                                        {"template_kind", kind},
                                                        {"copies", 1},
                                                        {"is_active", true}})));

        // The agent is found again through the DNS-SD browse, now naming the paired device.
        PrintOrchestrator &orchestrator = *root.printOrchestrator();
        PrintAgentEndpointResolver::clearCache();
        ResolveOptions discoverOnly;
        discoverOnly.expectedInstallationId = found->installationId;
        PrintAgentEndpointResolver browsing(QiroPrintAgentClient(), source, nullptr, nullptr, false);
        const auto resolved = waitFor(browsing.resolveVerifiedEndpoint(e2e::kLanKey, branch, std::nullopt, std::nullopt,
                                                                       deviceId, vendor, discoverOnly));
        QVERIFY(resolved);
        QCOMPARE(resolved->endpoint, QStringLiteral("%1:%2").arg(found->ip).arg(agent.port));
        QCOMPARE(resolved->identity.deviceId, std::optional<QString>(deviceId));

        // Confirmation: the order list's status change prints the order (it has no number yet).
        const Order order = sampleOrder(QStringLiteral("ord-e2e-1"));
        const auto printed = waitFor(orchestrator.printOnStatusChange(order, false, QStringLiteral("confirmed")));
        QVERIFY(printed);
        QVERIFY2(printed->success, qPrintable(printed->error.value_or(QString())));
        QCOMPARE(printed->deliveryMode, PrintDeliveryMode::localLan);
        QCOMPARE(printed->acceptedDestinations, QStringList({QStringLiteral("Kitchen"), QStringLiteral("Cashier")}));
        QVERIFY(kitchen.waitForCut(1, 30000));
        QVERIFY(cashier.waitForCut(1, 30000));
        const QImage kitchenTicket = kitchen.tickets().first(), receipt = cashier.tickets().first();
        QVERIFY(darkRows(kitchenTicket) > 20 && darkRows(receipt) > 20);
        QVERIFY(kitchenTicket != receipt);

        // A second confirmation within the cooldown prints nothing.
        const auto again = waitFor(orchestrator.printOnStatusChange(order, false, QStringLiteral("confirmed")));
        QVERIFY(again);
        QCOMPARE(again->deliveryMode, PrintDeliveryMode::alreadyPrinted);
        QTest::qWait(1500);
        QCOMPARE(kitchen.cutCount(), 1);
        QCOMPARE(cashier.cutCount(), 1);

        // With the agent stopped the cloud takes the order, once, with the attempt id.
        QVERIFY(agent.terminate() >= 0);
        Order synced = sampleOrder(QStringLiteral("ord-e2e-2"));
        synced.status = QStringLiteral("confirmed");
        synced.orderNumber = 17;
        PrintOrderOptions attempt;
        attempt.attemptId = QStringLiteral("att-e2e-0001");
        const PrintResult viaCloud = waitFor(orchestrator.printOrder(synced, attempt));
        QVERIFY2(viaCloud.success, qPrintable(viaCloud.error.value_or(QString())));
        QCOMPARE(viaCloud.deliveryMode, PrintDeliveryMode::cloudFallback);
        const PrintResult repeated = waitFor(orchestrator.printOrder(synced, attempt));
        QCOMPARE(repeated.deliveryMode, PrintDeliveryMode::alreadyPrinted);
        const auto requests =
            h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/orders/ord-e2e-2/print"), QStringLiteral("POST"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().header("X-Idempotency-Key"), QByteArray("att-e2e-0001"));
        QCOMPARE(requests.first().json().value("attempt_id", std::string()), std::string("att-e2e-0001"));
    }
};

QTEST_MAIN(PrintE2eTest)
#include "tst_print_e2e.moc"
