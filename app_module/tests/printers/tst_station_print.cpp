// The desktop as its branch's print station, as `make run` brings it up: the
// stand-in cloud, the real print agent on loopback with a simulated kitchen
// printer, and the app's real composition root, signed in. Confirming an
// order, placing one already confirmed and placing one while the cloud is
// away each print the kitchen ticket once; the sync of the offline order
// prints nothing more. A template the cloud changes reaches the agent and
// the next ticket, and the cloud's print request becomes a job the agent
// fetches and prints. A waiter's tablet order sent to the station's hub
// prints once there; a till in the worker role hands its prints to the hub.

#include "../lan/lan_hub_fixture.h"
#include "../lan/lan_worker_fixture.h"
#include "harness/app_window_harness.h"

#include "app/lan_hub_parts.h"
#include "common/async/spawn.h"
#include "core/networking/api_client.h"
#include "core/sync/sync_engine.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/lan/coordinator/lan_services_module.h"
#include "features/lan/hub/lan_hub_server.h"
#include "features/lan/hub_orders/hub_orders.h"
#include "features/lan/hub_tables/hub_print_part.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/orders/data/orders_repository.h"
#include "features/orders/presentation/orders_list_page.h"
#include "features/orders/state/orders_filter.h"
#include "features/orders/state/orders_providers.h"
#include "features/printers/data/print_agent_repository.h"
#include "features/printers/data/printer_registry.h"
#include "features/printers/domain/print_outcomes.h"
#include "features/printers/runtime/print_orchestrator.h"
#include "features/printers/state/printers_feature.h"
#include "paired_agent_fixture.h"
#include "testkit/printer/printer_simulator.h"
#include "testkit/printer/ticket_text_finder.h"
#include "testkit/stand_in_cloud/printer_routes.h"
#include "testkit/stand_in_print_agent/print_agent_pairing_routes.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace apptest;
using namespace qiro::app::printers;
using namespace qiro::app::orders;
using qiro::common::json::Json;
namespace e2e = qiro::agent::e2e;
namespace tk = qiro::testkit;

namespace {

constexpr int kWait = 30000;

PlaceOrderRequest kitchenOrder(const QString &status, const QString &food) {
    PlaceOrderRequest r;
    r.branchId = standin::kBranchCenterId;
    r.venueName = QStringLiteral("کافه نارنج");
    r.status = status;
    r.fulfillmentType = QStringLiteral("dine_in");
    PlaceOrderItemRequest item;
    item.foodId = QStringLiteral("food-") + food;
    item.foodName = food;
    item.quantity = 2;
    item.unitPrice = 95000;
    item.subtotal = 190000;
    item.totalPrice = 190000;
    r.items = {item};
    r.subtotal = 190000;
    r.total = 190000;
    return r;
}

// The kitchen ticket's item grid sets names at 18 px, right-aligned.
bool ticketShows(const QImage &ticket, const QString &food) {
    return tk::TicketTextFinder(ticket).contains(food, tk::TicketTextStyle{18.0f, false, tk::TicketTextAlign::Right});
}

// Cuts stay at `count` for a while (a second print would have arrived by then).
bool staysAt(tk::PrinterSimulator &printer, int count) {
    QTest::qWait(1500);
    return printer.cutCount() == count;
}

} // namespace

class StationPrintTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // As scripts/run-with-stand-in.sh sets it for the app and the agent.
        qputenv("QIRO_AGENT_PRESENCE", "loopback");
    }

    void ordersPrintTheirKitchenTicketOnceEach();
};

void StationPrintTest::ordersPrintTheirKitchenTicketOnceEach() {
    Harness h;
    h.clock.setNow(QDateTime::currentDateTime());
    WindowRun run(h);
    h.signInWithCode();
    CompositionRoot &root = run.root();
    root.ordersFilter().reset();
    root.vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
    QWidget *window = &h.window;
    tk::StandInCloud &cloud = *h.cloud;
    tk::PrinterSimulator kitchen;

    // The agent with the kitchen printer, on loopback as `make run` starts it.
    e2e::AgentProcess agent;
    agent.pointAt(cloud.fake());
    agent.setting(QStringLiteral("QIRO_AGENT_PRESENCE"), QStringLiteral("loopback"));
    agent.setting(QStringLiteral("QIRO_LOCAL_SERVER_ADDRESS"), QStringLiteral("127.0.0.1"));
    agent.setting(QStringLiteral("QIRO_HEARTBEAT_INTERVAL_MS"), QStringLiteral("300"));
    const QUuid kitchenPrinter = agent.addPrinter(kitchen.port());
    QVERIFY2(agent.start(), agent.output.constData());

    // Pairing: the agent's code, confirmed by the app, its credentials taken by its poll.
    const QUrl cloudUrl = cloud.baseUrl();
    const Json session =
        agentHttpJson(QStringLiteral("POST"), cloudUrl.resolved(QUrl(QStringLiteral("/v1/print-agent/register"))),
                      Json::object({{"installation_id", "inst-station"},
                                    {"device_name", "Counter PC"},
                                    {"local_ip", "127.0.0.1"},
                                    {"local_port", agent.port},
                                    {"local_pairing_key", e2e::kLanKey.toStdString()}}));
    const QString code = QString::fromStdString(session["data"]["pairing_identifier"].get<std::string>());
    const QString vendor = standin::kVendorId, branch = standin::kBranchCenterId;
    waitFor(root.printers().pairDevice(branch, QStringLiteral("Counter PC"), code));
    const Json token = agentHttpJson(
        QStringLiteral("GET"),
        cloudUrl.resolved(QUrl(QStringLiteral("/v1/print-agent/token?pairing_identifier=") + code)))["data"];
    const QString deviceId = QString::fromStdString(token.value("device_id", std::string()));
    QVERIFY(!deviceId.isEmpty());
    QVERIFY(agent.terminate() >= 0);
    commitAgentPairing(agent, cloud.fake(), token);
    // Back on the port it registered, as an agent on the first of its fixed ports comes back.
    agent.setting(QStringLiteral("QIRO_LOCAL_SERVER_PORTS"), QString::number(agent.port));
    agent.output.clear();
    QVERIFY2(agent.start(), agent.output.constData());

    // The registry takes the agent and, from its heartbeat, the kitchen printer.
    PrintAgentRepository &source = root.printAgentSource();
    PrinterRegistry &registry = *source.registry();
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     try {
                         waitFor(source.refreshRegistry(vendor, branch));
                     } catch (const std::exception &) {
                     }
                     return registry.printers(vendor, branch).size() == 1;
                 },
                 kWait),
             agent.output.right(2000).constData());
    const QString printerId = registry.printers(vendor, branch).front().id;
    QCOMPARE(registry.printers(vendor, branch).front().agentPrinterId,
             std::optional<QString>(kitchenPrinter.toString(QUuid::WithoutBraces)));

    // The kitchen-ticket route, as the route set-up saves it.
    waitFor(root.apiClient().post(QStringLiteral("/v1/vendor/print-routing-rules"),
                                  Json::object({{"branch_id", branch.toStdString()},
                                                {"printer_id", printerId.toStdString()},
                                                {"printer_name", "آشپزخانه"},
                                                {"template_kind", "kitchen_ticket"},
                                                {"copies", 1},
                                                {"is_active", true}})));

    // 1. A pending order prints nothing; confirming it prints its kitchen ticket once.
    const auto pending = waitFor(root.placeOrder().placeOrder(kitchenOrder(QStringLiteral("pending"), "لاته")));
    QVERIFY(pending);
    QVERIFY(staysAt(kitchen, 0));
    QElapsedTimer sinceConfirm; // told, not checked: the figure lives in the benchmarks
    sinceConfirm.start();
    const Order confirmed = waitFor(root.ordersList().changeStatus(pending->id, QStringLiteral("confirmed"), {}));
    QCOMPARE(confirmed.status, QStringLiteral("confirmed"));
    QVERIFY2(kitchen.waitForCut(1, kWait), agent.output.right(3000).constData());
    qInfo("confirmed to printed: %lld ms", static_cast<long long>(sinceConfirm.elapsed()));
    QVERIFY(ticketShows(kitchen.tickets().at(0), QStringLiteral("لاته")));
    QVERIFY(staysAt(kitchen, 1));
    // The order says the agent took its ticket, then (as the agent reports it) that it printed.
    PrintOutcomeBook &notes = *root.printOrchestrator()->printOutcomes();
    QVERIFY(notes.forOrder(confirmed.id));
    QVERIFY(QTest::qWaitFor(
        [&] {
            h.clock.advance(std::chrono::milliseconds(500)); // the note follows the agent on the app's clock
            const auto note = notes.forOrder(confirmed.id);
            return note && note->kind == OrderPrintNote::Kind::printed;
        },
        kWait));
    QCOMPARE(notes.forOrder(confirmed.id)->text, QStringLiteral("فیش روی «Kitchen» چاپ شد."));
    // Through the agent, not the cloud's print request.
    QCOMPARE(cloud.fake().requestsTo(QStringLiteral("/v1/vendor/orders/") + confirmed.id + "/print", "POST").size(), 0);

    // 2. An order placed already confirmed prints once.
    const auto placed = waitFor(root.placeOrder().placeOrder(kitchenOrder(QStringLiteral("confirmed"), "اسپرسو")));
    QVERIFY(placed);
    QVERIFY(root.placeOrder().lastWasOffline()); // the station's hub keeps it first, then pushes it
    QVERIFY(kitchen.waitForCut(2, kWait));
    QVERIFY(ticketShows(kitchen.tickets().at(1), QStringLiteral("اسپرسو")));
    QVERIFY(staysAt(kitchen, 2));

    // 3. With the cloud away an order placed confirmed is kept here and prints at once...
    tk::setStandInReachable(cloud, false);
    const auto offline = waitFor(root.placeOrder().placeOrder(kitchenOrder(QStringLiteral("confirmed"), "کیک")));
    QVERIFY(offline);
    QVERIFY(root.placeOrder().lastWasOffline());
    QVERIFY2(kitchen.waitForCut(3, kWait), agent.output.right(3000).constData());
    QVERIFY(ticketShows(kitchen.tickets().at(2), QStringLiteral("کیک")));
    // ...and its sync, once the cloud is back, prints nothing more.
    tk::setStandInReachable(cloud, true);
    waitFor(root.syncEngine().triggerSync());
    QVERIFY(root.ordersRepository().pendingCreates().empty());
    QVERIFY(staysAt(kitchen, 3));

    // 4. A waiter's tablet sends an order to the station's hub: a waiter files
    // it pending, so it prints once the station confirms it; the other tablet
    // hears of it, and it reaches the cloud once.
    const QString waiter = qiro::lantest::signInToken(cloud, standin::kWaiterPhone, standin::kWaiterPassword);
    QVERIFY(!waiter.isEmpty());
    const QUrl hub(QStringLiteral("http://127.0.0.1:%1").arg(root.lanHub().server().port()));
    qiro::lantest::ScriptedSocket otherTablet(hub, {vendor, branch, QStringLiteral("tablet-2"), waiter},
                                              QStringLiteral("tablet-2"));
    QVERIFY(otherTablet.waitOpen());
    Json fromTablet = kitchenOrder(QStringLiteral("pending"), QStringLiteral("دمنوش")).toJson();
    fromTablet["client_order_id"] = "tablet-1-order-1";
    const qiro::lantest::HubReply placedOnHub = qiro::lantest::hubRequest(
        hub, "POST", QStringLiteral("/api/lan/orders"), {vendor, branch, QStringLiteral("tablet-1"), waiter},
        QByteArray::fromStdString(fromTablet.dump()));
    QVERIFY2(placedOnHub.status == 201, placedOnHub.body.constData());
    QVERIFY(placedOnHub.json()["data"].value("order_number", 0) >= 100);
    QVERIFY(staysAt(kitchen, 3));
    const QString fromTabletId = QString::fromStdString(placedOnHub.json()["data"].value("id", std::string()));
    waitFor(root.ordersList().changeStatus(fromTabletId, QStringLiteral("confirmed"), {}));
    QVERIFY2(kitchen.waitForCut(4, kWait), agent.output.right(3000).constData());
    QVERIFY(ticketShows(kitchen.tickets().at(3), QStringLiteral("دمنوش")));
    QVERIFY(otherTablet.waitMessages(1));
    QVERIFY(std::any_of(otherTablet.messages.begin(), otherTablet.messages.end(), [](const QString &m) {
        return m.contains(QLatin1String("new_order")) && m.contains(QLatin1String("tablet-1-order-1"));
    }));
    waitFor(root.syncEngine().triggerSync());
    // Sent again or not, it carries one idempotency key: the cloud books it once.
    QSet<std::string> keys;
    for (const auto &r : cloud.fake().requests()) {
        if (r.path != u"/v1/vendor/sync/push") continue;
        const Json body = Json::parse(r.body.toStdString());
        for (const Json &m : body["mutations"])
            if (m.value("local_id", std::string()) == "tablet-1-order-1" &&
                m.value("action", std::string()) == "create")
                keys.insert(m.value("idempotency_key", std::string()));
    }
    QCOMPARE(keys.size(), 1);
    QVERIFY(staysAt(kitchen, 4));

    // 5. A till in the worker role, connected to this station's hub. A status
    // change of a numbered order is the hub's to print: the till prints nothing
    // itself. Its print by hand goes to the hub, which prints it on its agent.
    const auto forTill = waitFor(root.placeOrder().placeOrder(kitchenOrder(QStringLiteral("pending"), "شیرکاکائو")));
    QVERIFY(forTill && forTill->orderNumber.value_or(0) > 0);
    qiro::lantest::WorkerStation till(cloud, standin::kOwnerPhone, standin::kOwnerPassword);
    qiro::app::lan::HubWorkerClient &link = till.root->lanServices().worker();
    waitFor(link.connectToHub(qiro::lantest::WorkerTablet::endpoint(root.lanHub().server().port())));
    QVERIFY(link.isConnected());
    PrintOrchestrator &tillPrints = *till.root->printOrchestrator();
    QVERIFY(!waitFor(tillPrints.printOnStatusChange(*forTill, false, QStringLiteral("confirmed"))));
    QVERIFY(staysAt(kitchen, 4));
    Order confirmedOnTill = *forTill;
    confirmedOnTill.status = QStringLiteral("confirmed");
    const PrintResult byHand = waitFor(tillPrints.printManual(confirmedOnTill, {}));
    QVERIFY2(byHand.success, qPrintable(byHand.error.value_or(QString())));
    QVERIFY2(kitchen.waitForCut(5, kWait), agent.output.right(3000).constData());
    QVERIFY(ticketShows(kitchen.tickets().at(4), QStringLiteral("شیرکاکائو")));
    // Printed by the hub for its worker, under the id the hub keeps it by.
    qiro::app::lan::HubOrderStore &onHub = root.lanHubParts().orders().store();
    const std::optional<Order> kept = onHub.getOrder(forTill->id);
    QVERIFY(kept && onHub.isRecentlyPrinted(kept->id) && notes.forOrder(kept->id));
    QVERIFY(staysAt(kitchen, 5));
    // The hub announces a changed rule list: the till's list of the branch loads it.
    AsyncState<PrintRules> &tillRules = till.root->printers().branchRules(branch);
    QVERIFY(QTest::qWaitFor(
        [&] {
            tillRules.ensureLoaded();
            return tillRules.valueOrNull() && !tillRules.isLoading();
        },
        kWait));
    qiro::app::lan::HubPrintPart &hubRules = root.lanHubParts().print();
    const std::vector<PrintRoutingRuleModel> rulesBefore = hubRules.getPrintRules(branch);
    std::vector<PrintRoutingRuleModel> withAnother = rulesBefore;
    withAnother.push_back(PrintRoutingRuleModel::fromJson(Json::object({{"id", "rul-hub-announced"},
                                                                        {"branch_id", branch.toStdString()},
                                                                        {"printer_id", printerId.toStdString()},
                                                                        {"template_kind", "kitchen_ticket"},
                                                                        {"is_active", false}})));
    const auto tillShows = [&](const QString &id) {
        tillRules.ensureLoaded();
        const PrintRules *list = tillRules.valueOrNull();
        return list && std::any_of(list->begin(), list->end(), [&](const auto &r) { return r.id == id; });
    };
    QVERIFY(!tillShows(QStringLiteral("rul-hub-announced")));
    waitFor(hubRules.replacePrintRulesForBranch(branch, withAnother));
    QVERIFY(QTest::qWaitFor([&] { return tillShows(QStringLiteral("rul-hub-announced")); }, kWait));
    waitFor(hubRules.replacePrintRulesForBranch(branch, rulesBefore));
    QVERIFY(QTest::qWaitFor([&] { return !tillShows(QStringLiteral("rul-hub-announced")); }, kWait));

    // A template the cloud changes reaches the agent ("config_changed") and the next ticket.
    const int fetchesBefore = cloud.fake().requestsTo(QStringLiteral("/v1/print-agent/templates"), "GET").size();
    QVERIFY(fetchesBefore >= 1); // fetched after the pairing
    const QString title = QStringLiteral("فیش آشپزخانه از قالب");
    Json tmpl = Json::object();
    tmpl["id"] = "2f9a6a47-8d8c-4b4e-9a53-0c1f5d2e7a10";
    tmpl["vendor_id"] = vendor.toStdString();
    tmpl["name"] = "آشپزخانه";
    tmpl["kind"] = "kitchen_ticket";
    tmpl["is_default"] = true;
    tmpl["schema_version"] = 1;
    tmpl["template_json"] = "[{\"type\": \"Text\", \"content\": {\"text\": \"" + title.toStdString() +
                            "\", \"font_size\": 24, \"align\": \"Center\", \"bold\": true}}{% for item in items %}, "
                            "{\"type\": \"Text\", \"content\": {\"text\": \"{{ item.name }}\", \"font_size\": 18, "
                            "\"align\": \"Right\", \"bold\": false}}{% endfor %}]";
    tmpl["updated_at"] = "2026-02-01T00:00:00Z";
    tk::standInSaveReceiptTemplate(cloud, tmpl);
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return cloud.fake().requestsTo(QStringLiteral("/v1/print-agent/templates"), "GET").size() >
                            fetchesBefore;
                 },
                 kWait),
             agent.output.right(3000).constData());
    QTest::qWait(300); // the fetched list is stored right after the answer
    const auto next = waitFor(root.placeOrder().placeOrder(kitchenOrder(QStringLiteral("confirmed"), "چای")));
    QVERIFY(next);
    QVERIFY(kitchen.waitForCut(6, kWait));
    const tk::TicketTextFinder fromTemplate(kitchen.tickets().at(5));
    QVERIFY(fromTemplate.contains(title, tk::TicketTextStyle{24.0f, true, tk::TicketTextAlign::Center}));
    QVERIFY(ticketShows(kitchen.tickets().at(5), QStringLiteral("چای")));

    // The cloud's print request (what no local agent took) becomes a job the agent fetches and prints.
    const QString attempt = QStringLiteral("att-station-cloud-1");
    // Under the id the cloud gave it: the station's hub placed it under its client order id.
    Order known;
    QVERIFY(QTest::qWaitFor(
        [&] {
            known = waitFor(root.ordersRepository().getOrder(placed->id)).data;
            return known.id != placed->id;
        },
        kWait));
    const PrintResult viaCloud = waitFor(root.printOrchestrator()->triggerCloudPrint(known, true, attempt, true, {}));
    QVERIFY2(viaCloud.success, qPrintable(viaCloud.error.value_or(QString())));
    QVERIFY2(kitchen.waitForCut(7, kWait), agent.output.right(3000).constData());
    QVERIFY(staysAt(kitchen, 7));
    const auto &events = tk::standInPrinterState(cloud).jobEvents;
    QVERIFY(QTest::qWaitFor([&] { return !events.empty(); }, kWait)); // the agent reports the job's progress
    // The order's detail hears of it too: the job the cloud queued is followed through the agent.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     h.clock.advance(std::chrono::milliseconds(500));
                     const auto note = notes.forOrder(known.id);
                     return note && note->kind == OrderPrintNote::Kind::printed;
                 },
                 kWait),
             agent.output.right(3000).constData());
    QCOMPARE(notes.forOrder(known.id)->text, QStringLiteral("فیش روی «Kitchen» چاپ شد."));

    // The printer stops answering: the agent took the ticket, but the order and
    // the printers page say the printer cannot be reached.
    kitchen.setMode(tk::PrinterSimulator::Mode::Refuse);
    const auto stuck = waitFor(root.placeOrder().placeOrder(kitchenOrder(QStringLiteral("pending"), "دمنوش")));
    QVERIFY(stuck);
    waitFor(root.ordersList().changeStatus(stuck->id, QStringLiteral("confirmed"), {}));
    const QString unreachable = QStringLiteral(
        "چاپگر «Kitchen» در دسترس نیست (خاموش یا قطع است). وقتی چاپگر دوباره آماده شود، فیش خودبه‌خود چاپ می‌شود.");
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     h.clock.advance(std::chrono::milliseconds(500));
                     const auto note = notes.forOrder(stuck->id);
                     return note && note->kind == OrderPrintNote::Kind::failing;
                 },
                 kWait),
             agent.output.right(3000).constData());
    QCOMPARE(notes.forOrder(stuck->id)->text, unreachable);
    QCOMPARE(notes.problemOf(kitchenPrinter.toString(QUuid::WithoutBraces)), std::optional<QString>(unreachable));

    // The cloud may have renamed it by now: the list shows it under either id.
    const auto isStuck = [&](const Order &o) { return o.id == stuck->id || o.clientOrderId == stuck->id; };
    run.router().go(QStringLiteral("/orders/list"));
    QVERIFY(waitForPath(run.router(), QStringLiteral("/orders/list")));
    auto *page = window->findChild<OrdersListPage *>(QStringLiteral("orders_list_page"));
    QVERIFY(page);
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto shown = page->shownOrders();
            return std::any_of(shown.begin(), shown.end(), [&](const Order &o) { return isStuck(o); });
        },
        kWait));
    for (const Order &o : page->shownOrders())
        if (isStuck(o)) page->openOrder(o);
    QWidget *note = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (QWidget *w : window->findChildren<QWidget *>(QStringLiteral("order_print_note")))
                if (w->isVisible()) note = w;
            return note != nullptr;
        },
        kWait));
    shootAll(window, QStringLiteral("station_order_print_failing"), QStringLiteral("printers"));

    // The printers page: the agent's probe finds the printer gone, and the job's trouble is shown.
    run.router().go(QStringLiteral("/printers"));
    QVERIFY(waitForPath(run.router(), QStringLiteral("/printers")));
    int passes = 0;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     bool shown = false;
                     for (QWidget *w : window->findChildren<QWidget *>(QStringLiteral("printerProblem")))
                         shown = shown || w->isVisible();
                     if (!shown && ++passes % 20 == 0)
                         qiro::common::spawn(root.printers().refreshAgents(), QStringLiteral("refresh"));
                     return shown;
                 },
                 kWait),
             agent.output.right(2000).constData());
    shootAll(window, QStringLiteral("station_printer_problem"), QStringLiteral("printers"));
    QVERIFY(agent.terminate() >= 0);
}

QTEST_MAIN(StationPrintTest)
#include "tst_station_print.moc"
