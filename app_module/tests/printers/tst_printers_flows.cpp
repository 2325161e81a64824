#include "harness/app_window_harness.h"

#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/ui_presentation/presentation_queue.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/orders/presentation/order_payment_actions.h"
#include "features/orders/presentation/orders_list_page.h"
#include "features/orders/state/orders_filter.h"
#include "features/orders/state/orders_providers.h"
#include "features/printers/domain/order_printing.h"
#include "features/printers/presentation/printer_sheets.h"
#include "features/printers/runtime/print_routing_engine.h"
#include "features/printers/state/post_pair_rule_prompt_coordinator.h"
#include "features/printers/state/printers_feature.h"
#include "shared/components/app_radio.h"
#include "shared/components/app_text_field.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/search_select.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/themed_label.h"
#include "testkit/stand_in_cloud/printer_routes.h"
#include "testkit/stand_in_print_agent/print_agent_pairing_routes.h"

#include <QLineEdit>
#include <QVariantAnimation>

#include <algorithm>

using namespace apptest;
using namespace qiro::app::printers;
using qiro::app::orders::Order;
namespace tk = qiro::testkit;

namespace {

// Milliseconds, and an upper limit rather than a delay: qWaitFor returns as soon as its condition
// holds.
constexpr int kWait = 15000;

// The ids are the agent's local ones. Rules and selects hold cloud ids, which standInPrinterId()
// derives from the device id and one of these. Adding a printer here breaks the checks that expect
// two tiles or two printers.
std::vector<tk::StandInPrinterState::Printer> samplePrinters() {
    return {{QStringLiteral("p-cash"), QStringLiteral("صندوق")},
            {QStringLiteral("p-kitchen"), QStringLiteral("آشپزخانه")}};
}

// Tests that look for extra traffic take this count before a step and compare it afterwards, so
// what matters is the difference and not the number itself.
int requests(Harness &h, const QString &path, const char *method = "GET") {
    return static_cast<int>(h.cloud->fake().requestsTo(path, QString::fromLatin1(method)).size());
}

// The member order matters: members are destroyed in reverse, so the window run goes before the
// harness it was built on.
struct Run {
    Harness h;
    // A pointer, because the constructor must set the harness clock before the window run is made.
    std::unique_ptr<WindowRun> run;
    const QString branch = standin::kBranchCenterId;

    // The clock is set first, so the app comes up with the present time. The filters come last,
    // because they are reached through the root that the window run provides.
    Run() {
        h.clock.setNow(QDateTime::currentDateTime());
        run = std::make_unique<WindowRun>(h);
        h.signInWithCode();
        root().ordersFilter().reset();
        root().vendorContext().setBranchFilter(branch, standin::kVenueId);
    }
    // Usable only once run is set, which is why the constructor calls it after make_unique.
    CompositionRoot &root() { return run->root(); }
    QWidget *window() { return &h.window; }
    PrintAgentRepository &repo() { return root().printers().repository(); }

    // The agent shows a code and reports its two printers; the app confirms the code.
    QString pairInRepository() {
        // Pairs without any sheet, for tests where pairing is only the starting point. The
        // printers are reported last because the report needs the device id that pairDevice()
        // returns.
        const QString code = tk::standInRegisterAgent(*h.cloud, QStringLiteral("inst-1"), QStringLiteral("Qiro"),
                                                      QStringLiteral("127.0.0.1"), 9, QStringLiteral("local-key-1"));
        const auto device = waitFor(repo().pairDevice(branch, std::nullopt, code));
        tk::standInReportPrinters(*h.cloud, device.id, samplePrinters());
        return device.id;
    }

    // A pending order of the branch, from the real orders list.
    std::optional<Order> listedOrder() {
        // Leaves the window on the orders list. An unreached route, a load that does not finish, a
        // missing page and a list with no matching order all give nullopt, so callers check the
        // result before using it.
        run->router().go(QStringLiteral("/orders/list"));
        if (!waitForPath(run->router(), QStringLiteral("/orders/list"))) return std::nullopt;
        auto &list = root().ordersList();
        // Both halves are needed: before the first load starts, the list may not be loading
        // either, and an empty page would be read as the result.
        if (!QTest::qWaitFor([&] { return list.loadCount() > 0 && !list.isLoading(); }, kWait)) return std::nullopt;
        auto *page = window()->findChild<qiro::app::orders::OrdersListPage *>(QStringLiteral("orders_list_page"));
        if (!page) return std::nullopt;
        // The order is returned as a copy, so it stays usable after the window moves to another
        // page.
        for (const Order &o : page->shownOrders())
            if (o.branchId == branch && o.status == QLatin1String("pending")) return o;
        return std::nullopt;
    }
};

} // namespace

// Qt Test calls initTestCase() first, then the other private slots in the order they are declared.
class PrintersFlowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void postPairPromptComesOnceForTheNextOrder();
    void orderBoundRouteSetupMakesTheOrderReady();
    void pagesAndRuntimeShareOneFetch();
};

// The variable belongs to the whole process, so it is set once, before the first Run brings up the
// app.
void PrintersFlowsTest::initTestCase() {
    // Agent discovery stays on this machine.
    qputenv("QIRO_AGENT_PRESENCE", "loopback");
}

// Follows the one-time prompt through its life: pairing leaves it pending, a placed order opens
// the sheet and spends it, and a later order gets nothing.
void PrintersFlowsTest::postPairPromptComesOnceForTheNextOrder() {
    Run r;
    QWidget *window = r.window();
    // Taken before pairing, since listedOrder() moves the window to the orders list and the next
    // steps need the printers page.
    const auto order = r.listedOrder();
    QVERIFY(order);

    // Pairing through the pair sheet, as on the printers page.
    r.run->router().go(QStringLiteral("/printers"));
    QVERIFY(waitForPath(r.run->router(), QStringLiteral("/printers")));
    const QString code = tk::standInRegisterAgent(*r.h.cloud, QStringLiteral("inst-1"), QStringLiteral("Qiro"),
                                                  QStringLiteral("127.0.0.1"), 9, QStringLiteral("local-key-1"));
    QVERIFY(tapDialOption(r.root(), QStringLiteral("اتصال سرویس ابری جدید")));
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("pairCodeField"), Which::topmost) != nullptr; }, kWait));
    // The keys go to the inner line edit, the widget that takes typing, and not to the
    // AppTextField around it.
    QTest::keyClicks(static_cast<QWidget *>(static_cast<AppTextField *>(
                                                findShown(*window, QStringLiteral("pairCodeField"), Which::topmost))
                                                ->lineEdit()),
                     code);
    tap(findShown(*window, QStringLiteral("pairSubmitButton"), Which::topmost));
    // The sheet closing is the sign that the code was accepted. The device list is read only after
    // this, because front() needs at least one device.
    QVERIFY(QTest::qWaitFor([&] { return !findShown(*window, QStringLiteral("pairPrintAgentSheet"), Which::topmost); },
                            kWait));
    const QString deviceId = tk::standInPairingStore(*r.h.cloud)->devices().front().deviceId;
    tk::standInReportPrinters(*r.h.cloud, deviceId, samplePrinters());
    // The card is looked up again on each pass, so a page that rebuilds itself meanwhile does no
    // harm. Two tiles mean that both sample printers have arrived.
    QVERIFY(QTest::qWaitFor(
        [&] {
            auto *card = findShown(*window, QStringLiteral("printAgentCard_") + deviceId, Which::topmost);
            return card && card->findChildren<QWidget *>(QStringLiteral("printerTile")).size() == 2;
        },
        kWait));
    // The pending mark is kept per branch and vendor, so both are needed to ask for it.
    QVERIFY(r.repo().hasPendingPostPairRulePrompt(r.branch, standin::kVendorId));
    // Pairing itself shows nothing: the prompt waits for an order.
    QTest::qWait(400);
    // Absence has no event to wait for, hence the fixed wait before it. Checked at once, this
    // would pass even with a sheet just about to open.
    QVERIFY(!findShown(*window, QStringLiteral("printRouteSetupSheet"), Which::topmost));

    // The branch's next order, with no rules yet, brings up the set-up for that order.
    r.root().placeOrder().afterPlaced(*order, false);
    // Filled in by the assignment inside the wait below, so it points at the sheet once that wait
    // succeeds.
    QWidget *sheet = nullptr;
    // The prompt waits a moment (virtual time here) before the sheet is queued.
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Each poll moves the app's clock on by 60 ms, so a delay of 300 ms would be over
            // after five polls. Without this the virtual clock would stand still and the prompt's
            // delay would not run out.
            r.h.clock.advance(std::chrono::milliseconds(60));
            return (sheet = findShown(*window, QStringLiteral("printRouteSetupSheet"), Which::topmost));
        },
        kWait));
    // The sheet can be up before its content is. The apply button shows that the presets are ready
    // to be checked.
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("presetApplyButton"), Which::topmost) != nullptr; }, kWait));
    QCOMPARE(sheetTitle(sheet), QStringLiteral("تنظیمات و هدایت فیش سفارشات"));
    // The mark is gone while the sheet is still open and before anything is applied, so it is the
    // showing that spends it, not the choice.
    QVERIFY(!r.repo().hasPendingPostPairRulePrompt(r.branch, standin::kVendorId));
    // Spent for good: nothing a restart would read brings it back.
    for (const QString &key : r.root().sharedPreferences().getKeys())
        QVERIFY2(!key.startsWith(QLatin1String("print_agent_pending_rule_init_")), qPrintable(key));
    // Two printers: the separate layout is proposed, all four presets offered.
    for (const char *preset : {"separateKitchenAndCashier", "allInOneShared", "cashierOnly", "kitchenOnly"})
        QVERIFY2(findShown(*window, QStringLiteral("preset_") + QLatin1String(preset), Which::topmost), preset);
    shootAll(sheet, QStringLiteral("post_pair"), QStringLiteral("printers"));
    // The split layout picks both printers, each in its own select; its radio is on.
    auto *kitchenSelect =
        qobject_cast<AppSelectInputField *>(findShown(*window, QStringLiteral("presetKitchenSelect"), Which::topmost));
    // Stops the test on a null select before the lines below dereference it.
    QVERIFY(kitchenSelect && findShown(*window, QStringLiteral("presetCashierSelect"), Which::topmost));
    QCOMPARE(kitchenSelect->dialogTitle(), QStringLiteral("چاپگر آشپزخانه"));
    // The select holds the cloud id, not "p-kitchen" itself. QCOMPARE wants the same type on both
    // sides, hence the wrapped optional.
    QCOMPARE(kitchenSelect->value(), std::optional<QString>(tk::standInPrinterId(deviceId, "p-kitchen")));
    QVERIFY(qobject_cast<AppRadio *>(
                findShown(*window, QStringLiteral("presetRadio_separateKitchenAndCashier"), Which::topmost))
                ->isSelected());

    // The user's choice is what the branch gets.
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("preset_cashierOnly"), Which::topmost) != nullptr; }, kWait));
    tap(findShown(*window, QStringLiteral("preset_cashierOnly"), Which::topmost));
    // One printer for the one-printer preset: the kitchen select goes.
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("presetKitchenSelect"), Which::topmost) == nullptr; }, kWait));
    // The chosen card takes its highlight over 180 ms and ends in the primary colour.
    AppCard *chosen = nullptr;
    // Card and animation are fetched in the same pass, so the fade that is waited for belongs to
    // the card whose colour is compared.
    QVariantAnimation *fade = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            chosen = qobject_cast<AppCard *>(findShown(*window, QStringLiteral("preset_cashierOnly"), Which::topmost));
            fade = chosen ? chosen->findChild<QVariantAnimation *>() : nullptr;
            return fade != nullptr;
        },
        kWait));
    QCOMPARE(fade->duration(), 180);
    // In mid-fade the border has a colour between the two ends, so it is read only after the
    // animation has stopped.
    QTRY_COMPARE_WITH_TIMEOUT(fade->state(), QAbstractAnimation::Stopped, kWait);
    QCOMPARE(chosen->effectiveBorderColor(), AppTheme::of(chosen).colors.primary);
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("presetCashierSelect"), Which::topmost) != nullptr; }, kWait));
    tap(findShown(*window, QStringLiteral("presetApplyButton"), Which::topmost));
    // A reference to the cloud's live list, bound before the save has finished. A copy taken here
    // could miss the new rule.
    auto &rules = tk::standInPrinterState(*r.h.cloud).rules;
    QVERIFY(QTest::qWaitFor([&] { return !findShown(*window, QStringLiteral("printRouteSetupSheet"), Which::topmost); },
                            kWait));
    // cashierOnly makes a single rule, although the branch has two printers.
    QCOMPARE(rules.size(), std::size_t(1));
    // A missing key gives the empty default, so the comparison fails with a readable message
    // instead of an exception.
    QCOMPARE(rules[0].value("template_kind", std::string()), std::string("classic_boxed_receipt"));
    QCOMPARE(QString::fromStdString(rules[0].value("printer_id", std::string())),
             tk::standInPrinterId(deviceId, QStringLiteral("p-cash")));
    // ... and the order was sent to print (the agent is not running: through the cloud).
    QTRY_COMPARE_WITH_TIMEOUT(requests(r.h, QStringLiteral("/v1/vendor/orders/") + order->id + "/print", "POST"), 1,
                              kWait);

    // The next order of the branch is not prompted again.
    Order next = *order;
    // Same branch and content, only a new id. By now the prompt is spent and the branch has a
    // rule, and the answer must be false.
    next.id = QStringLiteral("ord-after-prompt");
    QVERIFY(!waitFor(r.root().postPairRulePrompt().maybePromptForPlacedOrder(next)));
}

// Takes one order from "no rules" to "ready" by way of its print button, then repeats the path for
// an order whose branch has no agent.
void PrintersFlowsTest::orderBoundRouteSetupMakesTheOrderReady() {
    Run r;
    QWidget *window = r.window();
    const QString deviceId = r.pairInRepository();
    // Pairing leaves the one-time prompt pending, and it opens a sheet of the same name. Clearing
    // it makes sure that the sheet seen below comes from the print button.
    r.repo().clearPendingPostPairRulePrompt(r.branch, standin::kVendorId);
    const auto order = r.listedOrder();
    QVERIFY(order);
    OrderPrinting *printing = r.root().orderPrinting();
    // Agent and printers are already known here. If the pairing had not reached the app, the
    // status would be a different one, such as noAgent.
    QCOMPARE(waitFor(printing->evaluateOrder(*order)).status, PrintReadinessStatus::noRulesConfigured);

    // The order's print button leads to the set-up bound to that order.
    auto *page = window->findChild<qiro::app::orders::OrdersListPage *>(QStringLiteral("orders_list_page"));
    page->openOrder(*order);
    // The state settles some time after the order opens. The press waits for notReady, since it is
    // in that state that the button leads to the set-up.
    qiro::app::orders::OrderPrintButton *button = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            button = static_cast<qiro::app::orders::OrderPrintButton *>(
                findShown(*window, "order_print_button", Which::topmost));
            return button && button->state() == qiro::app::orders::OrderPrintButton::State::notReady;
        },
        kWait));
    button->press();
    QWidget *sheet = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (sheet = findShown(*window, QStringLiteral("printRouteSetupSheet"), Which::topmost)); }, kWait));
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("presetApplyButton"), Which::topmost) != nullptr; }, kWait));
    QCOMPARE(sheetTitle(sheet), QStringLiteral("تنظیمات و هدایت فیش سفارشات"));
    const auto subtitle = sheet->findChildren<ThemedLabel *>();
    // Finds the subtitle by its text among all labels of the sheet and requires that it has no
    // Latin digits: "سفارش ۱۲" would pass and "سفارش 12" would not.
    QVERIFY(std::any_of(subtitle.begin(), subtitle.end(), [&](ThemedLabel *l) {
        return l->text().startsWith(QStringLiteral("سفارش ")) && !l->text().contains(QRegularExpression("[0-9]"));
    }));
    shootAll(sheet, QStringLiteral("route_setup_order"), QStringLiteral("printers"));

    // The proposed separate layout is saved and the order printed.
    tap(findShown(*window, QStringLiteral("presetApplyButton"), Which::topmost));
    QVERIFY(QTest::qWaitFor([&] { return !findShown(*window, QStringLiteral("printRouteSetupSheet"), Which::topmost); },
                            kWait));
    const auto &rules = tk::standInPrinterState(*r.h.cloud).rules;
    // The separate layout saves two rules, where cashierOnly in the test above saves one.
    QCOMPARE(rules.size(), std::size_t(2));
    QTRY_COMPARE_WITH_TIMEOUT(requests(r.h, QStringLiteral("/v1/vendor/orders/") + order->id + "/print", "POST"), 1,
                              kWait);
    // Kept as the baseline for the rule count further down: if it holds two rules, the later check
    // must return three.
    const auto ready = waitFor(printing->evaluateOrder(*order));
    QCOMPARE(ready.status, PrintReadinessStatus::ready);
    // A rule made meanwhile reaches the next order's check, though no screen shows the branch's rules.
    Json payload = Json::object();
    payload["branch_id"] = r.branch.toStdString();
    payload["printer_id"] = tk::standInPrinterId(deviceId, QStringLiteral("p-kitchen")).toStdString();
    payload["template_kind"] = "bar_ticket";
    payload["copies"] = 1;
    payload["is_active"] = true;
    // Created through the app's printers feature and not put straight into the cloud's list, so
    // the app has the chance to update what it holds.
    const auto added = waitFor(r.root().printers().createRule(payload));
    const auto after = waitFor(printing->evaluateOrder(*order));
    QCOMPARE(after.rules.size(), ready.rules.size() + 1);
    // The id shows that the extra rule is the one just made; the count alone would not.
    QVERIFY(std::any_of(after.rules.begin(), after.rules.end(), [&](const auto &rule) { return rule.id == added.id; }));
    // An order without a branch is looked up nowhere.
    Order unbranched = *order;
    unbranched.branchId.clear();
    const auto none = waitFor(printing->evaluateOrder(unbranched));
    // The status is the same as for a branch that has no agent, so only the message tells the two
    // cases apart.
    QCOMPARE(none.status, PrintReadinessStatus::noAgent);
    QCOMPARE(none.message, QStringLiteral("شناسه شعبه سفارش مشخص نیست."));

    // A branch without an agent: the sheet says what is missing and re-checks on request.
    Order north = *order;
    north.id = QStringLiteral("ord-north");
    north.branchId = standin::kBranchNorthId;
    PrintRouteOrder bound{north, printing, {}, {}};
    // Started without waiting, because the test has to work with the sheet while show() is still
    // running.
    qiro::common::spawn(
        [page, &r, north, bound]() -> QCoro::Task<void> {
            // These copies live in the coroutine's own frame. Captures belong to the lambda
            // object, which may be gone by the time the coroutine resumes after a co_await.
            QString branch = north.branchId;
            PrintRouteOrder forOrder = bound;
            co_await PrintRouteSetupSheet::show(page, r.root().printers(), branch, forOrder);
        },
        QStringLiteral("route setup"));
    QVERIFY(QTest::qWaitFor(
        [&] { return (sheet = findShown(*window, QStringLiteral("routeSetupHardwareCard"), Which::topmost)); }, kWait));
    // The wait above left this pointing at the hardware card. It is set back to the whole sheet
    // for the screenshots.
    sheet = findShown(*window, QStringLiteral("printRouteSetupSheet"), Which::topmost);
    // With no agent there is nothing to route to, so the sheet offers the way to the printers page
    // in place of a layout to apply.
    QVERIFY(!findShown(*window, QStringLiteral("presetApplyButton"), Which::topmost));
    QVERIFY(findShown(*window, QStringLiteral("routeSetupManagePrinters"), Which::topmost));
    // No agent on that branch: the sheet names what is missing, not the engine's raw message.
    QCOMPARE(
        static_cast<QLabel *>(findShown(*window, QStringLiteral("routeSetupHardwareTitle"), Which::topmost))->text(),
        QStringLiteral("سرویس چاپ ثبت نشده است"));
    QVERIFY(static_cast<QLabel *>(findShown(*window, QStringLiteral("routeSetupHardwareMessage"), Which::topmost))
                ->text()
                .contains(u"Qiro Print Agent"));
    shootAll(sheet, QStringLiteral("route_setup_order_missing"), QStringLiteral("printers"));
    // Its opening is counted as a view of the order's print set-up.
    waitFor(r.root().interactionTracker().flush());
    // Read after the flush, so that views still waiting in the tracker are among these requests.
    const auto sent = r.h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/interactions"), QStringLiteral("POST"));
    // Other views may have been sent too, so one matching request is enough, but type and id must
    // be in the same body. The match is on raw text and so depends on JSON written without spaces.
    QVERIFY(std::any_of(sent.begin(), sent.end(), [](const auto &req) {
        return req.body.contains(R"("entity_type":"print_route_setup")") &&
               req.body.contains(R"("entity_id":"ord-north")");
    }));
    const int before = requests(r.h, QStringLiteral("/v1/vendor/print-agents"));
    tap(findShown(*window, QStringLiteral("routeSetupRecheckButton"), Which::topmost));
    // Asks for more requests than before, not for an exact number, and for the card to be back, so
    // the next tap does not land in the middle of the re-check.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return requests(r.h, QStringLiteral("/v1/vendor/print-agents")) > before &&
                   findShown(*window, QStringLiteral("routeSetupHardwareCard"), Which::topmost);
        },
        kWait));
    tap(findShown(*window, QStringLiteral("routeSetupCloseButton"), Which::topmost));
    QVERIFY(QTest::qWaitFor([&] { return !findShown(*window, QStringLiteral("printRouteSetupSheet"), Which::topmost); },
                            kWait));

    // From the order's own print button the missing agent leads to the
    // printers page, opened over the orders: back returns to them. Narrow,
    // the order opens in its own sheet (wide, only a listed order is selected).
    window->resize(700, 871);
    // The resize reaches the page through the event loop, so its width is polled. A window 700
    // wide has to bring the page below 720 before the order is opened.
    QTRY_VERIFY_WITH_TIMEOUT(page->width() < 720, kWait);
    page->openOrder(north);
    QVERIFY(QTest::qWaitFor(
        [&] {
            button = static_cast<qiro::app::orders::OrderPrintButton *>(
                findShown(*window, "order_print_button", Which::topmost));
            return button && button->state() == qiro::app::orders::OrderPrintButton::State::notReady;
        },
        kWait));
    button->press();
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("routeSetupManagePrinters"), Which::topmost) != nullptr; },
        kWait));
    tap(findShown(*window, QStringLiteral("routeSetupManagePrinters"), Which::topmost));
    QVERIFY(waitForPath(r.run->router(), QStringLiteral("/printers")));
    // Shows that the printers page was put on top of the orders list; had it replaced the list,
    // there would be nothing to go back to.
    QVERIFY(r.run->router().canPop());
    QVERIFY(r.run->router().pop());
    QVERIFY(waitForPath(r.run->router(), QStringLiteral("/orders/list")));
    Q_UNUSED(deviceId);
}

// Compares request counts around each readiness check: a count that stays the same means the
// answer came from state the app already held.
void PrintersFlowsTest::pagesAndRuntimeShareOneFetch() {
    Run r;
    QWidget *window = r.window();
    const QString deviceId = r.pairInRepository();
    const QString rulesPath = QStringLiteral("/v1/vendor/branches/") + r.branch + "/print-routing-rules";

    // The printers page loads the branch's agents, printers and rules.
    r.run->router().go(QStringLiteral("/printers"));
    QVERIFY(waitForPath(r.run->router(), QStringLiteral("/printers")));
    // Two tiles on the card mean that agents and printers have both arrived, which the counts
    // below rely on.
    QVERIFY(QTest::qWaitFor(
        [&] {
            auto *card = findShown(*window, QStringLiteral("printAgentCard_") + deviceId, Which::topmost);
            return card && card->findChildren<QWidget *>(QStringLiteral("printerTile")).size() == 2;
        },
        kWait));
    auto &feature = r.root().printers();
    auto &rulesState = feature.branchRules(r.branch);
    rulesState.ensureLoaded();
    // An empty list counts as a value too, and it is what is expected here, as the branch has no
    // rules yet.
    QVERIFY(QTest::qWaitFor([&] { return rulesState.state().hasValue(); }, kWait));
    // Counted only after the loads above have ended. A page request still to come would otherwise
    // be put down to the readiness check.
    const int agents = requests(r.h, QStringLiteral("/v1/vendor/print-agents"));
    const int printers = requests(r.h, QStringLiteral("/v1/vendor/lookups/printers"));

    // The readiness check reads what the page fetched.
    const auto first = waitFor(r.root().printReadiness().evaluateBranch(r.branch));
    QCOMPARE(first.status, PrintReadinessStatus::noRulesConfigured);
    // Both printers are in the answer although no request was made for them, so they come from
    // what the page loaded.
    QCOMPARE(first.printers.size(), std::size_t(2));
    QCOMPARE(requests(r.h, QStringLiteral("/v1/vendor/print-agents")), agents);
    QCOMPARE(requests(r.h, QStringLiteral("/v1/vendor/lookups/printers")), printers);

    // A rule made on the page reaches the routing engine without another fetch.
    Json payload = Json::object();
    payload["branch_id"] = r.branch.toStdString();
    payload["printer_id"] = tk::standInPrinterId(deviceId, QStringLiteral("p-kitchen")).toStdString();
    payload["template_kind"] = "kitchen_ticket";
    payload["copies"] = 1;
    payload["is_active"] = true;
    const auto rule = waitFor(feature.createRule(payload));
    // (A branch without rules asks the cloud each time; once it has some, they are kept here.)
    const int rules = requests(r.h, rulesPath);
    // The count before this call is taken after createRule(), so a request made by the creation
    // itself is not held against the check.
    const auto second = waitFor(r.root().printReadiness().evaluateBranch(r.branch));
    QCOMPARE(second.status, PrintReadinessStatus::ready);
    QCOMPARE(second.rules.size(), std::size_t(1));
    QCOMPARE(second.rules.front().id, rule.id);
    QCOMPARE(requests(r.h, rulesPath), rules);
    // Still the number taken after the page had loaded, so neither the two checks nor the new rule
    // fetched the agents again.
    QCOMPARE(requests(r.h, QStringLiteral("/v1/vendor/print-agents")), agents);
}

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(PrintersFlowsTest)
#include "tst_printers_flows.moc"
