// A waiter's order on its way to paper, with the parts `make run` brings up:
// the stand-in cloud with its sample floor, the real print agent on loopback
// with a simulated kitchen printer, and the app's composition root as the
// branch's station (its hub on). The waiter seats a table and orders from the
// floor; the order waits as pending and prints nothing until the till
// confirms it, then its kitchen ticket prints once, and settling the bill
// later prints nothing more. A bill settled before the till confirmed the
// order prints its ticket once, with the payment. An order a waiter takes on
// a worker tablet is numbered by the station's hub and prints there once on
// confirmation.

#include "../lan/lan_hub_fixture.h"
#include "../lan/lan_worker_fixture.h"
#include "../printers/paired_agent_fixture.h"
#include "harness/app_window_harness.h"

#include "core/networking/api_client.h"
#include "features/lan/coordinator/lan_services_module.h"
#include "features/lan/hub/lan_hub_server.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/lan/worker/hub_worker_client.h"
#include "features/orders/state/orders_providers.h"
#include "features/printers/data/print_agent_repository.h"
#include "features/printers/data/printer_registry.h"
#include "features/printers/state/printers_feature.h"
#include "features/waiter/module/waiter_module.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "testkit/printer/printer_simulator.h"
#include "testkit/printer/ticket_text_finder.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

using namespace apptest;
using namespace qiro::app::waiter;
using qiro::common::json::Json;
namespace e2e = qiro::agent::e2e;
namespace tk = qiro::testkit;
namespace orders = qiro::app::orders;

namespace {

constexpr int kWait = 30000;

bool ticketShows(const QImage &ticket, const QString &food) {
    return tk::TicketTextFinder(ticket).contains(food, tk::TicketTextStyle{18.0f, false, tk::TicketTextAlign::Right});
}

// Cuts stay at `count` for a while (a second print would have arrived by then).
bool staysAt(tk::PrinterSimulator &printer, int count) {
    QTest::qWait(1500);
    return printer.cutCount() == count;
}

using apptest::tap;

} // namespace

class WaiterPrintTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // As scripts/run-with-stand-in.sh sets it for the app and the agent.
        qputenv("QIRO_AGENT_PRESENCE", "loopback");
    }

    void waiterOrdersPrintOnceThroughTheAgent();
};

void WaiterPrintTest::waiterOrdersPrintOnceThroughTheAgent() {
    Harness h;
    h.clock.setNow(QDateTime::currentDateTime());
    tk::seedStandInWaiterFloor(*h.cloud);
    WindowRun run(h);
    h.signInWithCode();
    CompositionRoot &root = run.root();
    const QString vendor = standin::kVendorId, branch = standin::kBranchCenterId;
    root.vendorContext().setBranchFilter(branch, standin::kVenueId);
    QWidget *window = &h.window;
    tk::StandInCloud &cloud = *h.cloud;
    tk::PrinterSimulator kitchen;

    // The agent with the kitchen printer, paired with the cloud for the branch.
    e2e::AgentProcess agent;
    agent.pointAt(cloud.fake());
    agent.setting(QStringLiteral("QIRO_AGENT_PRESENCE"), QStringLiteral("loopback"));
    agent.setting(QStringLiteral("QIRO_LOCAL_SERVER_ADDRESS"), QStringLiteral("127.0.0.1"));
    agent.setting(QStringLiteral("QIRO_HEARTBEAT_INTERVAL_MS"), QStringLiteral("300"));
    agent.addPrinter(kitchen.port());
    QVERIFY2(agent.start(), agent.output.constData());
    const QUrl cloudUrl = cloud.baseUrl();
    const Json session =
        agentHttpJson(QStringLiteral("POST"), cloudUrl.resolved(QUrl(QStringLiteral("/v1/print-agent/register"))),
                      Json::object({{"installation_id", "inst-waiter"},
                                    {"device_name", "Counter PC"},
                                    {"local_ip", "127.0.0.1"},
                                    {"local_port", agent.port},
                                    {"local_pairing_key", e2e::kLanKey.toStdString()}}));
    const QString code = QString::fromStdString(session["data"]["pairing_identifier"].get<std::string>());
    waitFor(root.printers().pairDevice(branch, QStringLiteral("Counter PC"), code));
    const Json token = agentHttpJson(
        QStringLiteral("GET"),
        cloudUrl.resolved(QUrl(QStringLiteral("/v1/print-agent/token?pairing_identifier=") + code)))["data"];
    QVERIFY(agent.terminate() >= 0);
    commitAgentPairing(agent, cloud.fake(), token);
    agent.setting(QStringLiteral("QIRO_LOCAL_SERVER_PORTS"), QString::number(agent.port));
    agent.output.clear();
    QVERIFY2(agent.start(), agent.output.constData());
    qiro::app::printers::PrintAgentRepository &source = root.printAgentSource();
    qiro::app::printers::PrinterRegistry &registry = *source.registry();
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
    waitFor(root.apiClient().post(QStringLiteral("/v1/vendor/print-routing-rules"),
                                  Json::object({{"branch_id", branch.toStdString()},
                                                {"printer_id", printerId.toStdString()},
                                                {"printer_name", "آشپزخانه"},
                                                {"template_kind", "kitchen_ticket"},
                                                {"copies", 1},
                                                {"is_active", true}})));

    // 1. The floor: seat a table, order a cappuccino whose milk is required.
    run.router().go(QStringLiteral("/waiter"));
    WaiterFloorPage *page = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (page = run.find<WaiterFloorPage>()) != nullptr; }, 10000));
    WaiterFloorState &floor = root.waiterModule().floor();
    QVERIFY(
        QTest::qWaitFor([&] { return floor.hasValue() && !floor.isLoading() && floor.floor().size() >= 100; }, kWait));
    WaiterSessionSheet *seat = page->openSession(QStringLiteral("tbl-0001"));
    QVERIFY(seat && seat->isCreation());
    seat->selectSeatCount(2);
    seat->startSessionAndOrder();
    auto *sheet = window->findChild<WaiterOrderSheet *>(QStringLiteral("waiter_order_sheet"));
    QVERIFY(sheet);
    QVERIFY(QTest::qWaitFor([&] { return !sheet->foods().empty(); }, kWait));
    QVERIFY(sheet->tapFood(QStringLiteral("fd-0002")));
    QWidget *picker = apptest::waitFind(*window, QStringLiteral("modifierPickerSheet"), 5000, apptest::Which::topmost);
    QVERIFY(picker);
    // Without its milk the picker keeps the line back.
    tap(apptest::waitFind(*window, QStringLiteral("modifierConfirm"), 5000, apptest::Which::topmost));
    QTest::qWait(200);
    QVERIFY(sheet->cart().empty());
    tap(apptest::waitFind(*window, QStringLiteral("modifier_0_1"), 5000, apptest::Which::topmost));
    tap(apptest::waitFind(*window, QStringLiteral("modifierConfirm"), 5000, apptest::Which::topmost));
    QVERIFY(QTest::qWaitFor([&] { return sheet->cart().size() == 1; }, 5000));
    QCOMPARE(int(sheet->cart().front().modifiers.size()), 1);
    std::optional<orders::Order> placed;
    connect(sheet, &WaiterOrderSheet::placed, this, [&placed](const orders::Order &o) { placed = o; });
    sheet->setStep(1);
    QVERIFY(waitFor(sheet->submit()));
    QVERIFY(placed);
    QCOMPARE(placed->status, QStringLiteral("pending"));
    // Pending: the kitchen waits for the till.
    QVERIFY(staysAt(kitchen, 0));

    // The till confirms it: one kitchen ticket, through the agent.
    waitFor(root.ordersList().changeStatus(placed->id, QStringLiteral("confirmed"), {}));
    QVERIFY2(kitchen.waitForCut(1, kWait), agent.output.right(3000).constData());
    QVERIFY(ticketShows(kitchen.tickets().at(0), QStringLiteral("کاپوچینو")));
    QCOMPARE(cloud.fake().requestsTo(QStringLiteral("/v1/vendor/orders/") + placed->id + "/print", "POST").size(), 0);

    // Half an hour later the waiter frees the table: the bill stays for the
    // till, and the kitchen gets nothing more.
    h.clock.advance(std::chrono::minutes(30));
    waitFor(page->refreshFloor(false));
    WaiterSessionSheet *settle = page->openSession(QStringLiteral("tbl-0001"));
    QVERIFY(settle && !settle->isCreation());
    QCOMPARE(int(settle->entry().orders.size()), 1);
    waitFor(settle->release(true));
    QVERIFY(QTest::qWaitFor(
        [&] {
            const std::optional<WaiterTableSession> e = floor.entry(QStringLiteral("tbl-0001"));
            return e && e->status == qiro::app::tables::WaiterTableStatus::available;
        },
        kWait));
    const auto unpaid = waitFor(root.ordersRepository().getOrder(placed->id)).data;
    QVERIFY(!unpaid.isPaid);
    QVERIFY(staysAt(kitchen, 1));

    // 2. A table freed before the till saw its order: nothing prints until
    // the till takes the payment, which confirms it and prints its ticket, once.
    WaiterOrderStart start;
    start.table = *floor.entry(QStringLiteral("tbl-0104"));
    start.createSessionOnSubmit = true;
    WaiterOrderSheet *second = page->openOrder(start);
    QVERIFY(second);
    QVERIFY(QTest::qWaitFor([&] { return !second->foods().empty(); }, kWait));
    QVERIFY(second->tapFood(QStringLiteral("fd-0001")));
    QCOMPARE(int(second->cart().size()), 1);
    second->setStep(1);
    QVERIFY(waitFor(second->submit()));
    QVERIFY(staysAt(kitchen, 1));
    WaiterSessionSheet *settleFirst = page->openSession(QStringLiteral("tbl-0104"));
    QVERIFY(settleFirst && !settleFirst->isCreation());
    const orders::Order waiting = settleFirst->entry().orders.front();
    QCOMPARE(waiting.status, QStringLiteral("pending"));
    waitFor(settleFirst->release(true));
    QVERIFY(staysAt(kitchen, 1));
    Json payment = Json::object({{"amount", waiting.total}, {"payment_method", "cash"}});
    waitFor(root.ordersList().recordPayment(waiting.id, payment));
    QVERIFY2(kitchen.waitForCut(2, kWait), agent.output.right(3000).constData());
    QVERIFY(ticketShows(kitchen.tickets().at(1), QStringLiteral("اسپرسو")));
    QVERIFY(staysAt(kitchen, 2));

    // 3. A waiter's tablet as the hub's worker: the hub numbers the order,
    // and the till's confirmation prints it there once.
    qiro::lantest::WorkerStation tablet(cloud, standin::kWaiterPhone, standin::kWaiterPassword);
    qiro::app::lan::HubWorkerClient &client = tablet.root->lanServices().worker();
    waitFor(client.connectToHub(qiro::lantest::WorkerTablet::endpoint(root.lanHub().server().port())));
    QVERIFY(client.isConnected());
    orders::PlaceOrderRequest request;
    request.clientOrderId = QStringLiteral("order_tablet-w_table_2");
    request.branchId = branch;
    request.status = QStringLiteral("pending");
    request.fulfillmentType = QStringLiteral("dine_in");
    request.tableId = QStringLiteral("tbl-0002");
    request.tableName = QStringLiteral("میز 2");
    orders::PlaceOrderItemRequest item;
    item.foodId = QStringLiteral("fd-0003");
    item.foodName = QStringLiteral("چای زعفرانی");
    item.quantity = 1;
    item.unitPrice = 70000;
    item.subtotal = 70000;
    item.totalPrice = 70000;
    request.items = {item};
    request.subtotal = 70000;
    request.total = 70000;
    WaiterOrdering &ordering = tablet.root->waiterModule().ordering();
    const std::optional<orders::Order> fromTablet = waitFor(ordering.place(request));
    QVERIFY2(fromTablet, qPrintable(ordering.placeError ? ordering.placeError() : QString()));
    QVERIFY(fromTablet->orderNumber.value_or(0) > 0);
    QVERIFY(staysAt(kitchen, 2));
    waitFor(root.ordersList().changeStatus(fromTablet->id, QStringLiteral("confirmed"), {}));
    QVERIFY2(kitchen.waitForCut(3, kWait), agent.output.right(3000).constData());
    QVERIFY(ticketShows(kitchen.tickets().at(2), QStringLiteral("چای زعفرانی")));
    QVERIFY(staysAt(kitchen, 3));
    QVERIFY(agent.terminate() >= 0);
}

QTEST_MAIN(WaiterPrintTest)
#include "tst_waiter_print.moc"
