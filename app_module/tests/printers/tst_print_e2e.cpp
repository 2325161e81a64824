// Printing end to end, inside a network namespace of its own: the stand-in
// cloud, two simulated printers, the real agent program announcing itself on
// the namespace's network, and the app's real composition root, signed in.
// The app finds the agent by DNS-SD and by the UDP probe; the agent, asked by
// a second start with --pair, opens a pairing session whose code the app
// confirms, and takes its credentials by its own poll. The app lists its
// printers, routes an order's kitchen ticket and receipt to the two printers
// when the order is confirmed (the printed tickets show the order's items),
// suppresses a second confirmation, and with the agent stopped hands the
// order to the cloud once with its attempt id.

#include "harness/app_window_harness.h"

#include "agent/tests/e2e/agent_process.h"

#include "core/networking/api_client.h"
#include "features/orders/data/orders_models.h"
#include "features/printers/data/print_agent_repository.h"
#include "features/printers/data/printer_registry.h"
#include "features/printers/runtime/agent_discovery.h"
#include "features/printers/runtime/print_job_envelope.h"
#include "features/printers/runtime/print_orchestrator.h"
#include "features/printers/state/printers_feature.h"
#include "qiro_test_paths.h"
#include "testkit/printer/printer_simulator.h"
#include "testkit/printer/ticket_text_finder.h"
#include "testkit/stand_in_cloud/printer_routes.h"
#include "testkit/stand_in_print_agent/print_agent_pairing_routes.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QProcess>

using namespace apptest;
using namespace qiro::app::printers;
using qiro::app::orders::Order;
using qiro::common::json::Json;
using qiro::testkit::PrintAgentPairingStore;
using qiro::testkit::PrinterSimulator;
using qiro::testkit::TicketTextAlign;
using qiro::testkit::TicketTextFinder;
using qiro::testkit::TicketTextStyle;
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
    // Inside its own namespace the app may browse the "LAN" (only loopback is up there).
    env.insert(QStringLiteral("QIRO_AGENT_PRESENCE"), QStringLiteral("lan"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("-n"), QCoreApplication::applicationFilePath(), QString::fromLatin1(function)});
    QVERIFY(child.waitForFinished(240000));
    const QByteArray output = child.readAll();
    if (output.contains("unshare failed")) QSKIP("no permission to create a network namespace");
    QVERIFY2(child.exitCode() == 0, output.constData());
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

// The item grids' text sizes: 18 px on the kitchen ticket, 15 px on the
// classic receipt (the printers have no font scale).
constexpr float kKitchenSize = 18.0f, kReceiptSize = 15.0f;

TicketTextStyle cell(float size, TicketTextAlign align) { return TicketTextStyle{size, false, align}; }

// The places `name` (a right-aligned cell) is printed on a row that prints
// `other` (a centred cell) to its left: the item grids read right to left and
// put the quantity and the amounts in the columns after the name's.
int rowsWith(const TicketTextFinder &ticket, float size, const QString &name, const QString &other) {
    int rows = 0;
    const auto others = ticket.find(other, cell(size, TicketTextAlign::Center));
    for (const QRect &n : ticket.find(name, cell(size, TicketTextAlign::Right)))
        rows += std::any_of(others.begin(), others.end(), [&n](const QRect &o) {
            return o.top() <= n.bottom() && o.bottom() >= n.top() && o.right() < n.left();
        });
    return rows;
}

// The decoded ticket, and beside it the same with the texts found outlined.
void saveTicket(const QImage &ticket, const QString &name, const QList<QRect> &found) {
    const QString dir = qiro_test_paths::binaryDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    ticket.save(dir + QStringLiteral("/printers_e2e_ticket_%1.png").arg(name));
    QImage marked = ticket.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&marked);
    painter.setPen(QColor(220, 30, 30));
    for (const QRect &r : found)
        painter.drawRect(r.adjusted(-1, -1, 0, 0));
    painter.end();
    marked.save(dir + QStringLiteral("/printers_e2e_ticket_%1_found.png").arg(name));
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

        // Pairing as a user does it: a second start of the agent with --pair has
        // the running agent open a pairing session (the code its window shows is
        // read here from the cloud's pairing store); the app pairs with that code
        // through its printers state; the agent's own poll takes its credentials.
        QProcess pairStart;
        pairStart.setProcessEnvironment(agent.env);
        pairStart.setProcessChannelMode(QProcess::MergedChannels);
        pairStart.start(qiro_test_paths::binDir() + QStringLiteral("/qiro_print_agent"), {QStringLiteral("--pair")});
        QVERIFY(QTest::qWaitFor([&] { return pairStart.state() == QProcess::NotRunning; }, 30000));
        QVERIFY2(pairStart.exitCode() == 0, pairStart.readAll().constData());
        PrintAgentPairingStore &pairings = *qiro::testkit::standInPairingStore(*h.cloud);
        std::optional<PrintAgentPairingStore::Session> session;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         for (const auto &s : pairings.sessions())
                             if (s.installationId == *found->installationId) session = s;
                         return session.has_value();
                     },
                     30000),
                 agent.output.constData());
        QCOMPARE(session->localPort, int(agent.port));
        const QString vendor = standin::kVendorId, branch = standin::kBranchCenterId;
        const PrintAgentDeviceModel pairedDevice =
            waitFor(root.printers().pairDevice(branch, QStringLiteral("Kitchen PC"), session->code.toLower()));
        const QString deviceId = pairedDevice.id;
        QVERIFY(!deviceId.isEmpty());
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const auto s = pairings.session(session->code);
                         return s && s->status == PrintAgentPairingStore::Status::Consumed;
                     },
                     30000),
                 agent.output.constData());
        QCOMPARE(pairings.session(session->code)->deviceId, deviceId);

        // The registry takes the paired agent and, once its heartbeat reported
        // them, its two printers.
        PrintAgentRepository &source = root.printAgentSource();
        PrinterRegistry &registry = *source.registry();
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

        // The tickets show the order's items, each on one row with its quantity
        // (and on the receipt its line total, in rial);
        // the kitchen ticket has no prices; nothing that was not ordered is
        // on either.
        saveTicket(kitchenTicket, QStringLiteral("kitchen"), {});
        saveTicket(receipt, QStringLiteral("receipt"), {});
        const TicketTextFinder onKitchen(kitchenTicket), onReceipt(receipt);
        const QString latte = QStringLiteral("لاته"), cake = QStringLiteral("کیک شکلاتی");
        const QString almondMilk = QStringLiteral("  + شیر بادام"), notOrdered = QStringLiteral("چای ماسالا");
        const QString latteTotal = QStringLiteral("۱٬۹۰۰٬۰۰۰"), cakeTotal = QStringLiteral("۲۵۰٬۰۰۰");
        QCOMPARE(rowsWith(onKitchen, kKitchenSize, latte, QStringLiteral("۲")), 1);
        // The kitchen reads a modifier under its dish, in the dish's cell: no
        // row of its own with a quantity, which would read as a second dish.
        QCOMPARE(rowsWith(onKitchen, kKitchenSize, almondMilk, QStringLiteral("۱")), 0);
        {
            const auto dish = onKitchen.find(latte, cell(kKitchenSize, TicketTextAlign::Right));
            const auto modifier = onKitchen.find(almondMilk, cell(kKitchenSize, TicketTextAlign::Right));
            QCOMPARE(dish.size(), 1);
            QCOMPARE(modifier.size(), 1);
            QVERIFY(modifier.first().top() > dish.first().bottom());
            QVERIFY(modifier.first().top() - dish.first().bottom() <
                    3 * kKitchenSize); // the next line, not a row apart
        }
        QCOMPARE(rowsWith(onKitchen, kKitchenSize, cake, QStringLiteral("۱")), 1);
        QCOMPARE(rowsWith(onReceipt, kReceiptSize, latte, QStringLiteral("۲")), 1);
        QCOMPARE(rowsWith(onReceipt, kReceiptSize, latte, latteTotal), 1);
        QCOMPARE(rowsWith(onReceipt, kReceiptSize, cake, cakeTotal), 1);
        QVERIFY(onReceipt.contains(almondMilk, cell(kReceiptSize, TicketTextAlign::Right)));
        for (const QString &price : {QStringLiteral("۹۵۰٬۰۰۰"), latteTotal, cakeTotal})
            QVERIFY2(!onKitchen.contains(price, cell(kKitchenSize, TicketTextAlign::Center)), qPrintable(price));
        QVERIFY(!onKitchen.contains(notOrdered, cell(kKitchenSize, TicketTextAlign::Right)));
        QVERIFY(!onReceipt.contains(notOrdered, cell(kReceiptSize, TicketTextAlign::Right)));
        QList<QRect> kitchenFound, receiptFound;
        for (const QString &name : {latte, cake, almondMilk}) {
            kitchenFound += onKitchen.find(name, cell(kKitchenSize, TicketTextAlign::Right));
            receiptFound += onReceipt.find(name, cell(kReceiptSize, TicketTextAlign::Right));
        }
        for (const QString &amount : {latteTotal, cakeTotal})
            receiptFound += onReceipt.find(amount, cell(kReceiptSize, TicketTextAlign::Center));
        saveTicket(kitchenTicket, QStringLiteral("kitchen"), kitchenFound);
        saveTicket(receipt, QStringLiteral("receipt"), receiptFound);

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
