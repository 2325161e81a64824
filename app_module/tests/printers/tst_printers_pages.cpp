#include "agent/tests/e2e/agent_process.h"
#include "harness/app_window_harness.h"

#include "common/async/spawn.h"
#include "common/desktop/local_single_instance.h"
#include "common/http/http_server.h"
#include "core/analytics/interaction_tracker.h"
#include "core/database/app_database.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/foundation_providers.h"
#include "core/platform/supervisor/desktop_print_agent_supervisor.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/sync/sync_types.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/printers/data/printer_registry.h"
#include "features/printers/module/printers_module.h"
#include "features/printers/presentation/print_agent_details_sheet.h"
#include "features/printers/presentation/printer_cards.h"
#include "features/printers/presentation/printer_sheets.h"
#include "features/printers/presentation/printers_page.h"
#include "features/printers/runtime/agent_client.h"
#include "features/printers/runtime/endpoint_resolver.h"
#include "features/printers/runtime/printer_registry_lifecycle.h"
#include "features/printers/state/printers_feature.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_card_options_overlay.h"
#include "shared/components/search_select.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/section_cards.h"
#include "testkit/stand_in_cloud/printer_routes.h"
#include "testkit/stand_in_print_agent/print_agent_pairing_routes.h"

#include "shared/widgets/app_icon_button.h"
#include <QLabel>

#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

using namespace apptest;
using namespace qiro::app::printers;
namespace tk = qiro::testkit;

namespace {

// The first printer gives just an id and a name and leaves the remaining fields at their defaults,
// while the second is spelled out as a network printer. Tests rely on there being two of them, on
// the id p-kitchen and on its name coming back inside a saved rule, so a change here has to be
// carried through to those checks.
std::vector<tk::StandInPrinterState::Printer> samplePrinters() {
    return {{QStringLiteral("p-cash"), QStringLiteral("صندوق")},
            {QStringLiteral("p-kitchen"), QStringLiteral("آشپزخانه"), QStringLiteral("network"), true, false}};
}

} // namespace

// Qt Test runs the private slots one after another on a single object. The class has no fields, so
// nothing is handed from one test to the next through it; what a test needs it sets up in its own
// body.
class PrintersPagesTest : public QObject {
    Q_OBJECT
private slots:
    void pairListAndManageRules();
    void ruleFormKeepsItsRules();
    void rulesTabFollowsItsBranchAndMarksPendingRules();
    void hubInvalidationForgetsVerifiedAgents();
    void openLocalAgentShowsTheRunningAgent();
    void agentSheetsDoWhatTheySay();
    void agentRemovalKeepsItsStateInTheRegistry();
    void aRemovalTheCloudLeavesUnansweredGivesUpAfterFourSeconds();
    void aBranchTheCloudDroppedIsClearedFromThePage();
    // The _data suffix is Qt Test's convention: this slot is not run as a test but fills the table
    // from which the slot of the same name without the suffix is run once per row.
    void printerTilesShowTheirRole_data();
    void printerTilesShowTheirRole();
};

// One long walk through the page: empty list, pairing, agent details, setup guide, direct print,
// then a rule created, refused as a duplicate, edited, replaced by a preset and deleted. The order
// matters, because the device id from the pairing leads to the kitchen printer's id, and the saved
// rule's id finds its card in the later steps.
void PrintersPagesTest::pairListAndManageRules() {
    Harness h;
    // Declared after the harness it is built on, so it is destroyed first when the test leaves the
    // function, including when a failed check returns early.
    WindowRun run(h);
    h.signInWithCode();
    QWidget *window = &h.window;
    // A slow agent list: the page stands in with two staggered card skeletons,
    // side by side on this wide window.
    h.cloud->fake().delayNext(QStringLiteral("/v1/vendor/print-agents"), std::chrono::milliseconds(1500));
    // The delay has to be armed before the route changes, because opening the page is what asks
    // for the agents. Its 1.5 seconds are the span in which the skeletons can be seen and
    // measured.
    run.router().go(QStringLiteral("/printers"));
    QVERIFY(waitForPath(run.router(), QStringLiteral("/printers")));
    PrintersPage *page = nullptr;
    // The condition assigns as well as tests: the lookup is repeated until it finds the page, and
    // the pointer then stays set for the steps below. On a timeout it is null, and QVERIFY returns
    // from the test before anything uses it.
    QVERIFY(QTest::qWaitFor(
        [&] { return (page = findShown<PrintersPage>(*window, QStringLiteral("printersPage"), Which::topmost)); },
        10000));
    QWidget *loading = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (loading = findShown(*window, QStringLiteral("printAgentsLoading"), Which::topmost)); }, 5000));
    const auto skeletons = loading->findChildren<QWidget *>(QStringLiteral("printAgentCardSkeleton"));
    QCOMPARE(skeletons.size(), 2);
    // Positions are settled by the layout some time after the widgets exist, so this retries. An
    // equal y with a different x is what side by side means here; two stacked cards would share x
    // and differ in y.
    QTRY_VERIFY(skeletons[0]->width() > 0 && skeletons[0]->y() == skeletons[1]->y() &&
                skeletons[0]->x() != skeletons[1]->x());
    // The delayed answer holds no agents, so the skeletons must give way to the empty state and
    // not to a blank list.
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("printAgentsEmpty"), Which::topmost) != nullptr; }, 10000));
    shootAll(page, QStringLiteral("agents_empty"), QStringLiteral("printers"));

    // The agent shows a code; the pair sheet confirms it for the centre branch.
    const QString code =
        tk::standInRegisterAgent(*h.cloud, QStringLiteral("inst-1"), QStringLiteral("Qiro Print Agent"),
                                 QStringLiteral("127.0.0.1"), 9500, QStringLiteral("local-key-1"));
    // Another program's window in front (the agent's, showing its code).
    QWidget agentWindow;
    agentWindow.resize(300, 200);
    agentWindow.show();
    agentWindow.activateWindow();
    // Waiting until the other window really is active gives the later check on the sheet its
    // meaning. Had the app's window kept the focus, that check would pass without the sheet having
    // raised anything.
    QVERIFY(QTest::qWaitForWindowActive(&agentWindow));
    // The speed dial entry is picked by its visible label, so a change of the wording in the app
    // has to be repeated here.
    QVERIFY(tapDialOption(run.root(), QStringLiteral("اتصال سرویس ابری جدید")));
    PairPrintAgentSheet *sheet = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            return (sheet =
                        findShown<PairPrintAgentSheet>(*window, QStringLiteral("pairPrintAgentSheet"), Which::topmost));
        },
        15000));
    // The sheet comes to the front with the app's window.
    QVERIFY(QTest::qWaitForWindowActive(sheet->window()));
    agentWindow.hide();
    // The branch is the shared branch select over the vendor's two branches.
    BranchSelectorField *pairBranch = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The field and its inner select are waited for together, because the steps below call
            // choose() on the select and need it to exist.
            pairBranch = findShown<BranchSelectorField>(*window, QStringLiteral("pairBranchField"), Which::topmost);
            return pairBranch && pairBranch->select();
        },
        10000));
    QCOMPARE(pairBranch->params().label, QStringLiteral("شعبه *"));
    QCOMPARE(pairBranch->params().hint, QStringLiteral("انتخاب شعبه..."));
    QCOMPARE(pairBranch->params().title, QStringLiteral("انتخاب شعبه"));
    QCOMPARE(pairBranch->offeredBranches().size(), 2);
    // Picking a branch rebuilds the sheet; the code field the user types in stays the same widget.
    const QPointer<QWidget> codeFieldAtOpen = findShown(*window, QStringLiteral("pairCodeField"), Which::topmost);
    // The QPointer turns null if the field is destroyed. A rebuild that swapped the widget would
    // therefore fail the comparison further down, even if a new field with the same object name
    // stood in its place.
    QVERIFY(codeFieldAtOpen);
    // The branch goes to north and back to centre, so the sheet is rebuilt twice before the code
    // field is compared. The field is looked up again for the second choice, since the first one
    // may have replaced it.
    pairBranch->select()->choose(standin::kBranchNorthId);
    QTRY_COMPARE_WITH_TIMEOUT(sheet->selectedBranch(), standin::kBranchNorthId, 15000);
    findShown<BranchSelectorField>(*window, QStringLiteral("pairBranchField"), Which::topmost)
        ->select()
        ->choose(standin::kBranchCenterId);
    QTRY_COMPARE_WITH_TIMEOUT(sheet->selectedBranch(), standin::kBranchCenterId, 15000);
    // Without a code nothing is sent.
    tap(findShown(*window, QStringLiteral("pairSubmitButton"), Which::topmost));
    QTest::qWait(50);
    QCOMPARE(findShown(*window, QStringLiteral("pairCodeField"), Which::topmost), codeFieldAtOpen.data());
    QVERIFY(tk::standInPrinterState(*h.cloud).names.empty());
    auto *codeField = findShown<AppTextField>(*window, QStringLiteral("pairCodeField"), Which::topmost);
    QCOMPARE(codeField->label(), QStringLiteral("کد اتصال (۶ رقمی)"));
    // The code goes in as lower case with a blank at each end, the way a person may type or paste
    // it. The pairing below must still succeed, so the form between this field and the cloud has
    // to tolerate both.
    QTest::keyClicks(codeField->lineEdit(), QStringLiteral(" ") + code.toLower() + QStringLiteral(" "));
    findShown<AppTextField>(*window, QStringLiteral("pairNameField"), Which::topmost)
        ->controller()
        ->setText(QStringLiteral("پیشخوان"));
    shootAll(sheet, QStringLiteral("pair_sheet"), QStringLiteral("printers"));
    tap(findShown(*window, QStringLiteral("pairSubmitButton"), Which::topmost));
    // The sheet closing by itself is the sign that the pairing was accepted, and the cloud's store
    // is read after that.
    QVERIFY(QTest::qWaitFor([&] { return !findShown(*window, QStringLiteral("pairPrintAgentSheet"), Which::topmost); },
                            10000));
    // Exactly one device proves that the earlier submit without a code registered nothing, and it
    // makes front() on the next line valid.
    QCOMPARE(tk::standInPairingStore(*h.cloud)->devices().size(), 1);
    const QString deviceId = tk::standInPairingStore(*h.cloud)->devices().front().deviceId;
    // The agent's heartbeat brings its printers; the page picks them up.
    tk::standInReportPrinters(*h.cloud, deviceId, samplePrinters());
    // The card is looked up afresh on each poll, because the page may build a new one when the
    // printers arrive. Two tiles match the two entries of samplePrinters().
    QVERIFY(QTest::qWaitFor(
        [&] {
            auto *card = findShown(*window, QStringLiteral("printAgentCard_") + deviceId, Which::topmost);
            return card && card->findChildren<QWidget *>(QStringLiteral("printerTile")).size() == 2;
        },
        15000));
    shootAll(page, QStringLiteral("agents"), QStringLiteral("printers"));

    // Details of the agent: its printers and address.
    auto *agentCard = findShown(*window, QStringLiteral("printAgentCard_") + deviceId, Which::topmost);
    tap(agentCard->findChild<AppCard *>());
    QWidget *details = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (details = findShown(*window, QStringLiteral("printAgentDetailsSheet"), Which::topmost)); },
        15000));
    shootAll(details, QStringLiteral("agent_details"), QStringLiteral("printers"));
    // The count on this label is in ASCII digits, unlike the date below it, and it comes from the
    // same two reported printers.
    QCOMPARE(findShown<QLabel>(*details, QStringLiteral("agentPrinterCount"), Which::topmost)->text(),
             QStringLiteral("2 چاپگر متصل به این دستگاه"));
    // The last contact as every date of the app: Jalali, in Persian digits.
    if (auto *seen = findShown(*details, QStringLiteral("agentLastSeen"), Which::topmost))
        QVERIFY2(!static_cast<QLabel *>(seen)->text().contains(QRegularExpression(QStringLiteral("[0-9]"))),
                 qPrintable(static_cast<QLabel *>(seen)->text()));
    // Closing with nullopt ends the sheet without a result. The wait after it keeps a sheet that
    // is still on its way out from being found as the topmost one in the next step.
    static_cast<QiroBottomSheet *>(details)->closeWith(std::nullopt);
    QVERIFY(QTest::qWaitFor(
        [&] { return !findShown(*window, QStringLiteral("printAgentDetailsSheet"), Which::topmost); }, 15000));

    auto &feature = run.root().printers();
    QCOMPARE(feature.vendorId(), standin::kVendorId);
    // The rules tab already stands on the branch that was paired, which the rule form relies on
    // later when it offers this agent's printers.
    QCOMPARE(feature.rulesSelectedBranchId().value_or(QString()), standin::kBranchCenterId);
    // Paired through the cloud, the agent's key is the registry's credential of
    // it; the branch's own key is what the direct-print sheet saves.
    QCOMPARE(
        waitFor(feature.repository().registry()->credential(standin::kVendorId, standin::kBranchCenterId, deviceId)),
        std::optional<QString>(QStringLiteral("local-key-1")));
    // The key must be found in one place only: the registry holds it for this device, and the
    // lookup of the branch's own key has to come back empty.
    QVERIFY(!feature.repository().getLocalAgentKey(standin::kBranchCenterId, standin::kVendorId, false));

    // Setup guide, then its hand-over to the direct print sheet.
    tap(findShown(*window, QStringLiteral("printersHelpButton"), Which::topmost));
    QWidget *guide = nullptr;
    // The guide is kept in a pointer because it is photographed before the test moves on through
    // its direct-print button.
    QVERIFY(QTest::qWaitFor(
        [&] { return (guide = findShown(*window, QStringLiteral("printSetupGuideSheet"), Which::topmost)); }, 15000));
    QVERIFY(findShown(*window, QStringLiteral("guidePrintMark"),
                      Which::topmost)); // the large print mark above the four steps
    shootAll(guide, QStringLiteral("setup_guide"), QStringLiteral("printers"));
    tap(findShown(*window, QStringLiteral("guideDirectButton"), Which::topmost));
    DirectPrintConfigSheet *direct = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            return (direct = findShown<DirectPrintConfigSheet>(*window, QStringLiteral("directPrintConfigSheet"),
                                                               Which::topmost));
        },
        5000));
    // Checked without a wait: by the time the direct-print sheet can be found, the guide must
    // already be gone, so the two are not stacked on one another.
    QVERIFY(!findShown(*window, QStringLiteral("printSetupGuideSheet"), Which::topmost));
    // A pairing through the cloud saves no direct address or key for the branch:
    // the registry keeps what its prints use, and the sheet is the user's own.
    QCOMPARE(findShown<AppTextField>(*window, QStringLiteral("directIpField"), Which::topmost)->text(), QString());
    // The registry does hold local-key-1 for the agent at this point, so an empty field shows that
    // the sheet does not fill itself from there.
    QCOMPARE(findShown<AppTextField>(*window, QStringLiteral("directKeyField"), Which::topmost)->text(), QString());
    shootAll(direct, QStringLiteral("direct_print"), QStringLiteral("printers"));
    direct->closeWith(std::nullopt);
    QVERIFY(QTest::qWaitFor(
        [&] { return !findShown(*window, QStringLiteral("directPrintConfigSheet"), Which::topmost); }, 15000));
    // Both sheets count their opening as a view: the agent's details and the direct print set-up.
    waitFor(run.root().interactionTracker().flush());
    // This is a snapshot taken after the flush. Events that the app records later in the test are
    // not in it, so the checks below concern the sheets opened so far.
    const auto sent = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/interactions"), QStringLiteral("POST"));
    // The match is on raw text in the request body, so it depends on the tracker writing compact
    // JSON with no blank after the colon. For the direct-print sheet the two pieces are
    // "entity_type":"printer_config" and "entity_id":"direct_print_sheet", both within one
    // request.
    const auto viewed = [&](const char *entityType, const QString &entityId) {
        const QByteArray type = QByteArray(R"("entity_type":")") + entityType + '"';
        const QByteArray id = QByteArray(R"("entity_id":")") + entityId.toUtf8() + '"';
        return std::any_of(sent.begin(), sent.end(),
                           [&](const auto &req) { return req.body.contains(type) && req.body.contains(id); });
    };
    QVERIFY(viewed("printer_agent", deviceId));
    QVERIFY(viewed("printer_config", QStringLiteral("direct_print_sheet")));
    QVERIFY(viewed("printer_agent", QStringLiteral("pair_sheet")));
    // Pairing is recorded as an action and not just as a view of the sheet, and it names the
    // device id that the cloud gave out.
    QVERIFY(std::any_of(sent.begin(), sent.end(), [&](const auto &req) {
        return req.body.contains(R"("action_name":"pair")") && req.body.contains(deviceId.toUtf8());
    }));

    // Rules: none yet; a new one through the form reaches the cloud.
    page->selectTab(PrinterTab::rules);
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("printRulesEmpty"), Which::topmost) != nullptr; }, 10000));
    shootAll(page, QStringLiteral("rules_empty"), QStringLiteral("printers"));
    QVERIFY(tapDialOption(run.root(), QStringLiteral("تعریف قانون چاپ جدید")));
    PrintRuleFormSheet *form = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            return (form =
                        findShown<PrintRuleFormSheet>(*window, QStringLiteral("printRuleFormSheet"), Which::topmost));
        },
        15000));
    // The cloud's id for a printer is derived from the device id and the agent's own printer id,
    // so it can be worked out here without reading it off the page.
    const QString kitchenPrinter = tk::standInPrinterId(deviceId, QStringLiteral("p-kitchen"));
    QVERIFY(QTest::qWaitFor([&] { return findShown(*window, QStringLiteral("rulePrinterSelect"), Which::topmost); },
                            10000));
    findShown<AppSelectInputField>(*window, QStringLiteral("rulePrinterSelect"), Which::topmost)
        ->choose(kitchenPrinter);
    // candidate() is the rule as the form holds it at this moment. Waiting until the choice shows
    // there keeps the next tap from landing on a form that is still taking in the last one.
    QTRY_COMPARE_WITH_TIMEOUT(form->candidate().printerId, kitchenPrinter, 15000);
    // A new rule starts with the three order types switched on, so this tap switches delivery off
    // and leaves dine_in and takeaway, in that order.
    tapWhenShown(*window, QStringLiteral("ruleFulfillment_delivery"));
    QTRY_COMPARE_WITH_TIMEOUT(form->candidate().fulfillmentTypes, (QStringList{"dine_in", "takeaway"}), 15000);
    shootAll(form, QStringLiteral("rule_form"), QStringLiteral("printers"));
    tapWhenShown(*window, QStringLiteral("ruleSaveButton"));
    auto &cloudRules = tk::standInPrinterState(*h.cloud).rules;
    QVERIFY(QTest::qWaitFor([&] { return cloudRules.size() == 1; }, 10000));
    // The printer's name is stored in the rule next to its id. The template kind was not touched
    // in the form, so kitchen_ticket is what the form supplied for this printer.
    QCOMPARE(QString::fromStdString(cloudRules[0]["printer_name"].get<std::string>()), QStringLiteral("آشپزخانه"));
    QCOMPARE(QString::fromStdString(cloudRules[0]["template_kind"].get<std::string>()),
             QStringLiteral("kitchen_ticket"));
    // The cloud gives the rule its id on saving, and the card's object name ends in that id, so
    // the card cannot be looked for any earlier.
    const QString ruleId = QString::fromStdString(cloudRules[0]["id"].get<std::string>());
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("printRuleCard_") + ruleId, Which::topmost) != nullptr; },
        10000));
    QVERIFY(QTest::qWaitFor([&] { return !findShown(*window, QStringLiteral("printRuleFormSheet"), Which::topmost); },
                            15000));
    // The card's service modes, each chip with its icon, in the rule's order.
    {
        QWidget *types = findShown(*window, QStringLiteral("printRuleCard_") + ruleId, Which::topmost)
                             ->findChild<QWidget *>(QStringLiteral("printRuleTypes"));
        QVERIFY(types);
        using qiro::app::AppIcon;
        using qiro::app::AppIconView;
        // The icons are gathered in child order, so the comparison covers their sequence too:
        // dine_in gives the restaurant icon and takeaway the shopping bag. A third entry would
        // mean that delivery had been saved after all.
        QList<AppIcon> icons;
        for (auto *icon : types->findChildren<AppIconView *>(QStringLiteral("tintChipIcon")))
            icons << icon->icon();
        QCOMPARE(icons, (QList<AppIcon>{AppIcon::restaurant, AppIcon::shoppingBag}));
    }
    shootAll(page, QStringLiteral("rules"), QStringLiteral("printers"));

    // The same routing again is refused before anything is sent.
    QVERIFY(tapDialOption(run.root(), QStringLiteral("تعریف قانون چاپ جدید")));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return (form =
                        findShown<PrintRuleFormSheet>(*window, QStringLiteral("printRuleFormSheet"), Which::topmost));
        },
        15000));
    QVERIFY(QTest::qWaitFor([&] { return findShown(*window, QStringLiteral("rulePrinterSelect"), Which::topmost); },
                            10000));
    // The same branch, printer and order types are chosen as in the saved rule, since it is this
    // match that the form has to recognise.
    findShown<AppSelectInputField>(*window, QStringLiteral("rulePrinterSelect"), Which::topmost)
        ->choose(kitchenPrinter);
    QTRY_COMPARE_WITH_TIMEOUT(form->candidate().printerId, kitchenPrinter, 15000);
    tapWhenShown(*window, QStringLiteral("ruleFulfillment_delivery"));
    QTRY_COMPARE_WITH_TIMEOUT(form->candidate().fulfillmentTypes, (QStringList{"dine_in", "takeaway"}), 15000);
    tapWhenShown(*window, QStringLiteral("ruleSaveButton"));
    // Again an absence is tested, so a fixed pause stands in for a condition. The form stays open
    // after the refusal and has to be closed by hand.
    QTest::qWait(200);
    QCOMPARE(cloudRules.size(), std::size_t(1));
    // The unsaved mark is cleared before closing, so that the choices left in the form play no
    // part in how the sheet closes.
    form->setHasUnsavedChanges(false);
    form->closeWith(std::nullopt);
    QVERIFY(QTest::qWaitFor([&] { return !findShown(*window, QStringLiteral("printRuleFormSheet"), Which::topmost); },
                            15000));

    // One copy goes unsaid on the card; two are named.
    QVERIFY(!findShown(*window, QStringLiteral("printRuleCard_") + ruleId, Which::topmost)
                 ->findChild<QWidget *>(QStringLiteral("printRuleCopies")));
    // Edit: one more copy.
    tap(findShown(*window, QStringLiteral("printRuleCard_") + ruleId, Which::topmost)->findChild<AppCard *>());
    QVERIFY(QTest::qWaitFor(
        [&] {
            return (form =
                        findShown<PrintRuleFormSheet>(*window, QStringLiteral("printRuleFormSheet"), Which::topmost));
        },
        15000));
    tapWhenShown(*window, QStringLiteral("ruleCopiesPlus"));
    // The rule was saved with one copy, so a single tap on plus gives two.
    QTRY_COMPARE_WITH_TIMEOUT(form->candidate().copies, 2, 15000);
    tapWhenShown(*window, QStringLiteral("ruleSaveButton"));
    // The size is checked along with the value: an edit has to change the rule in place. A save
    // that added a second rule with two copies would fail here.
    QVERIFY(QTest::qWaitFor([&] { return cloudRules.size() == 1 && cloudRules[0]["copies"] == 2; }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return !findShown(*window, QStringLiteral("printRuleFormSheet"), Which::topmost); },
                            15000));
    // The card names the number in Persian digits, whereas the form's counter uses ASCII ones. The
    // lookup tolerates a missing card or label, because the list may be rebuilding itself between
    // polls.
    QVERIFY(QTest::qWaitFor(
        [&] {
            QWidget *card = findShown(*window, QStringLiteral("printRuleCard_") + ruleId, Which::topmost);
            auto *copies = card ? card->findChild<QWidget *>(QStringLiteral("printRuleCopies")) : nullptr;
            return copies && copies->findChild<QLabel *>() &&
                   copies->findChild<QLabel *>()->text() == QStringLiteral("۲ نسخه");
        },
        10000));

    // A preset replaces the branch's rules.
    tap(findShown(*window, QStringLiteral("printPresetButton"), Which::topmost));
    QWidget *presets = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (presets = findShown(*window, QStringLiteral("printRouteSetupSheet"), Which::topmost)); }, 15000));
    // The sheet appears before its apply button is enabled, and a click on a disabled button is
    // dropped, so the tap has to wait for this.
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("presetApplyButton"), Which::topmost)->isEnabled(); }, 10000));
    shootAll(presets, QStringLiteral("route_setup"), QStringLiteral("printers"));
    tap(findShown(*window, QStringLiteral("presetApplyButton"), Which::topmost));
    // The count alone would not tell replacing from adding: one old rule plus one new one also
    // makes two. The first rule's id must differ from the old id as well.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return cloudRules.size() == 2 && QString::fromStdString(cloudRules[0]["id"].get<std::string>()) != ruleId;
        },
        10000));
    QVERIFY(QTest::qWaitFor([&] { return !findShown(*window, QStringLiteral("printRouteSetupSheet"), Which::topmost); },
                            15000));
    QVERIFY(QTest::qWaitFor(
        [&] { return !findShown(*window, QStringLiteral("printRuleCard_") + ruleId, Which::topmost); }, 10000));

    // Delete one rule with undo: it leaves the list at once, the cloud after the undo window.
    const QString doomed = QString::fromStdString(cloudRules[0]["id"].get<std::string>());
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("printRuleCard_") + doomed, Which::topmost) != nullptr; },
        10000));
    // The model is built from the cloud's JSON, so the delete below can be handed to the feature
    // directly, without going through the card's menu.
    const PrintRoutingRuleModel doomedRule = PrintRoutingRuleModel::fromJson(cloudRules[0]);
    run.root().printers().deleteRuleWithUndo(page, doomedRule, doomedRule.printerName.value_or(QString()));
    QVERIFY(QTest::qWaitFor(
        [&] { return !findShown(*window, QStringLiteral("printRuleCard_") + doomed, Which::topmost); }, 15000));
    // The page has dropped the card, but the cloud still holds both rules: the delete request
    // waits for the undo window to end.
    QCOMPARE(cloudRules.size(), std::size_t(2));
    // A reload answered inside the undo window (the cloud still holds the rule) keeps it out.
    waitFor(feature.refreshBranchRules(standin::kBranchCenterId));
    QVERIFY(!findShown(*window, QStringLiteral("printRuleCard_") + doomed, Which::topmost));
    // A rule another device added meanwhile, read by a second reload inside the window.
    Json extra = cloudRules[1];
    // A copy with a new id counts as a different rule. It has to be a copy and not a reference,
    // because push_back may move the vector's elements.
    extra["id"] = "rule-added-elsewhere";
    cloudRules.push_back(extra);
    waitFor(feature.refreshBranchRules(standin::kBranchCenterId));
    // The added card is waited for first. Its arrival proves that this reload reached the list,
    // and only then does the absence of the deleted card say something about the reload.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return findShown(*window, QStringLiteral("printRuleCard_rule-added-elsewhere"), Which::topmost) != nullptr;
        },
        10000));
    QVERIFY(!findShown(*window, QStringLiteral("printRuleCard_") + doomed, Which::topmost));
    // Undo puts the rule back into the list as it stands now: the added one stays.
    auto &undo = run.root().undoDeleteManager();
    // The pending action is checked before its id is read, since the manager has none once a
    // window has ended or been undone.
    QVERIFY(undo.pendingAction());
    undo.undo(undo.pendingAction()->id);
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("printRuleCard_") + doomed, Which::topmost) != nullptr; },
        10000));
    QVERIFY(findShown(*window, QStringLiteral("printRuleCard_rule-added-elsewhere"), Which::topmost));
    // Takes the borrowed rule out of the cloud again. Two rules remain, so the final delete must
    // bring the count to exactly one.
    cloudRules.pop_back();
    // The second delete goes to the cloud at the window's end.
    run.root().printers().deleteRuleWithUndo(page, doomedRule, doomedRule.printerName.value_or(QString()));
    QVERIFY(QTest::qWaitFor(
        [&] { return !findShown(*window, QStringLiteral("printRuleCard_") + doomed, Which::topmost); }, 15000));
    // flushAll() ends the open undo windows at once and sends what they held back, so the test
    // does not have to sit out the real delay.
    run.root().undoDeleteManager().flushAll();
    QVERIFY(QTest::qWaitFor([&] { return cloudRules.size() == 1; }, 10000));
}

// The rule form as the printers page opens it: copies 1 to 5, the order
// sources as the cloud stores them, save only after a change, delete only
// after a yes.
void PrintersPagesTest::ruleFormKeepsItsRules() {
    Harness h;
    WindowRun run(h);
    h.signInWithCode();
    QWidget *window = &h.window;
    auto &feature = run.root().printers();
    // The agent is paired through the feature instead of the sheet, because the pairing sheet is
    // covered by the walk above and here is just the way to a branch with printers.
    const QString code =
        tk::standInRegisterAgent(*h.cloud, QStringLiteral("inst-2"), QStringLiteral("Qiro Print Agent"),
                                 QStringLiteral("127.0.0.1"), 9500, QStringLiteral("local-key-2"));
    waitFor(feature.pairDevice(standin::kBranchCenterId, QStringLiteral("پیشخوان"), code));
    const QString deviceId = tk::standInPairingStore(*h.cloud)->devices().front().deviceId;
    tk::standInReportPrinters(*h.cloud, deviceId, samplePrinters());
    // The printers were reported to the cloud behind the app's back, so the branch is read again
    // before the form opens. Without this the form could start from a list that is older than the
    // report.
    waitFor(feature.refreshBranchPrinters(standin::kBranchCenterId));
    const PrintAgentPrinters printers = waitFor(feature.branchPrinters(standin::kBranchCenterId).future());
    QCOMPARE(printers.size(), std::size_t(2));
    // The first printer in the feature's own order is remembered, because the form is expected to
    // pick the same one by itself.
    const QString firstPrinter = printers.front().id;
    auto &cloudRules = tk::standInPrinterState(*h.cloud).rules;
    // The request log is read anew on each call, so last() is the body of the save that has just
    // been made.
    const auto rulePosts = [&] {
        return h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/print-routing-rules"), QStringLiteral("POST"));
    };

    run.router().go(QStringLiteral("/printers"));
    PrintersPage *page = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (page = findShown<PrintersPage>(*window, QStringLiteral("printersPage"), Which::topmost)); },
        10000));
    page->selectTab(PrinterTab::rules);
    // Returns null on failure instead of using QVERIFY, whose failure path is a plain return and
    // does not compile in a lambda that returns a value. The caller checks the pointer.
    const auto openNew = [&]() -> PrintRuleFormSheet * {
        PrintRuleFormSheet *form = nullptr;
        if (!tapDialOption(run.root(), QStringLiteral("تعریف قانون چاپ جدید"))) return nullptr;
        // The result of this wait is not needed, because a timeout leaves form null and the test
        // below catches that.
        QTest::qWaitFor(
            [&] {
                return (form = findShown<PrintRuleFormSheet>(*window, QStringLiteral("printRuleFormSheet"),
                                                             Which::topmost));
            },
            15000);
        // The first printer is taken by itself, and that is no change.
        if (!form || !QTest::qWaitFor([&] { return !form->candidate().printerId.isEmpty(); }, 10000)) return nullptr;
        return form;
    };

    // A new rule with every order type and no source: sources null, the first printer.
    PrintRuleFormSheet *form = openNew();
    QVERIFY(form);
    QCOMPARE(form->candidate().printerId, firstPrinter);
    // A new rule can be saved although nothing was changed in it, since the preselected printer
    // does not count as a change. An existing rule behaves differently and is checked further
    // down.
    QVERIFY(!form->isDirty());
    QVERIFY(findShown(*window, QStringLiteral("ruleSaveButton"), Which::topmost)->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(findShown(*window, QStringLiteral("ruleCopies"), Which::topmost), 15000);
    QVERIFY(!findShown(*window, QStringLiteral("ruleDangerZone"), Which::topmost));
    // Copies stay within 1 to 5.
    QTRY_VERIFY_WITH_TIMEOUT(findShown(*window, QStringLiteral("ruleCopiesMinus"), Which::topmost) &&
                                 !findShown(*window, QStringLiteral("ruleCopiesMinus"), Which::topmost)->isEnabled(),
                             15000);
    // Starting from one copy, four taps lead through 2, 3, 4 and 5. Each value is awaited before
    // the next tap, because the form may rebuild its buttons in between.
    for (int copies = 2; copies <= 5; ++copies) {
        tapWhenShown(*window, QStringLiteral("ruleCopiesPlus"));
        QTRY_COMPARE_WITH_TIMEOUT(form->candidate().copies, copies, 15000);
    }
    // The upper bound mirrors the lower one: at 5 the plus button is disabled, as minus was at 1.
    // Both look the button up before asking its state, since it can be missing for a moment during
    // a rebuild.
    QTRY_VERIFY_WITH_TIMEOUT(findShown(*window, QStringLiteral("ruleCopiesPlus"), Which::topmost) &&
                                 !findShown(*window, QStringLiteral("ruleCopiesPlus"), Which::topmost)->isEnabled(),
                             15000);
    QCOMPARE(findShown<QLabel>(*window, QStringLiteral("ruleCopies"), Which::topmost)->text(),
             QStringLiteral("5")); // in ASCII digits
    shootAll(form, QStringLiteral("rule_form_new"), QStringLiteral("printers"));
    tapWhenShown(*window, QStringLiteral("ruleSaveButton"));
    QVERIFY(QTest::qWaitFor([&] { return cloudRules.size() == 1; }, 10000));
    // The body that was sent is read here and not the stored rule, so what the form itself writes
    // is under test. With no source chosen it sends null, not an empty array.
    const Json firstBody = Json::parse(rulePosts().last().body.toStdString());
    QVERIFY(firstBody["order_sources"].is_null());
    QCOMPARE(firstBody["copies"], Json(5));
    QCOMPARE(firstBody["printer_id"], Json(firstPrinter.toStdString()));
    // The printer's name and device travel with its id although the user picked just one printer.
    QVERIFY(firstBody.contains("printer_name") && firstBody.contains("device_id"));
    QVERIFY(QTest::qWaitFor([&] { return !findShown(*window, QStringLiteral("printRuleFormSheet"), Which::topmost); },
                            15000));

    // Another branch: its own printers (none here), the choice cleared.
    QVERIFY((form = openNew()));
    // The branch of a new rule can still be changed. Once a rule exists its form locks the branch,
    // which is checked on the edit form below.
    QVERIFY(!form->isBranchLocked());
    // No agent was paired for the north branch. The old printer belongs to the centre and must not
    // stay selected, so the choice is emptied within this very call, as the unwaited comparison
    // shows.
    form->chooseBranch(standin::kBranchNorthId);
    QCOMPARE(form->candidate().printerId, QString());
    QVERIFY(form->isDirty());
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("rulePrintersEmpty"), Which::topmost) != nullptr; }, 10000));
    QVERIFY(findShown(*window, QStringLiteral("ruleRefreshPrinters"), Which::topmost));
    // The Save button is tapped with no printer chosen. The pause gives a wrongly sent request
    // time to arrive, and the count must stay at one.
    tapWhenShown(*window, QStringLiteral("ruleSaveButton"));
    QTest::qWait(100);
    QCOMPARE(cloudRules.size(), std::size_t(1)); // no printer: nothing is sent
    // Coming back to a branch with printers selects the first one again, just as on opening. This
    // takes a wait, because the printers may have to be loaded once more.
    form->chooseBranch(standin::kBranchCenterId);
    QVERIFY(QTest::qWaitFor([&] { return form->candidate().printerId == firstPrinter; }, 10000));
    form->setHasUnsavedChanges(false);
    form->closeWith(std::nullopt);
    QVERIFY(QTest::qWaitFor([&] { return !findShown(*window, QStringLiteral("printRuleFormSheet"), Which::topmost); },
                            15000));

    // The till, then online: each with its twin, in the order chosen.
    QVERIFY((form = openNew()));
    tapWhenShown(*window, QStringLiteral("ruleSource_pos_app"));
    QTRY_COMPARE_WITH_TIMEOUT(form->candidate().orderSources, QStringList{QStringLiteral("pos_app")}, 15000);
    tapWhenShown(*window, QStringLiteral("ruleSource_online_app"));
    // The form holds two chosen sources, but four are saved. Here pos_app brings pos_lan and
    // online_app brings online_web, with each twin directly behind its partner: pos_app, pos_lan,
    // online_app, online_web.
    QTRY_COMPARE_WITH_TIMEOUT(form->candidate().orderSources.size(), 2, 15000);
    QCOMPARE(form->sourcesToSave(), (QStringList{QStringLiteral("pos_app"), QStringLiteral("pos_lan"),
                                                 QStringLiteral("online_app"), QStringLiteral("online_web")}));
    tapWhenShown(*window, QStringLiteral("ruleSaveButton"));
    // This rule has the same printer and the same order types as the first one and is saved all
    // the same. It differs in its sources and its number of copies.
    QVERIFY(QTest::qWaitFor([&] { return cloudRules.size() == 2; }, 10000));
    QCOMPARE(Json::parse(rulePosts().last().body.toStdString())["order_sources"],
             Json::array({"pos_app", "pos_lan", "online_app", "online_web"}));
    QVERIFY(QTest::qWaitFor([&] { return !findShown(*window, QStringLiteral("printRuleFormSheet"), Which::topmost); },
                            15000));

    // A rule stored for the customer app opens as online, and saves as online.
    cloudRules[1]["order_sources"] = Json::array({"customer_app"});
    const QString ruleId = QString::fromStdString(cloudRules[1]["id"].get<std::string>());
    // The stored rule was altered directly in the cloud, so the page has to read the rules again
    // before its card opens with the changed source.
    waitFor(feature.refreshBranchRules(standin::kBranchCenterId));
    QVERIFY(QTest::qWaitFor(
        [&] {
            auto *card = findShown(*window, QStringLiteral("printRuleCard_") + ruleId, Which::topmost);
            return card && card->findChild<AppCard *>();
        },
        10000));
    tap(findShown(*window, QStringLiteral("printRuleCard_") + ruleId, Which::topmost)->findChild<AppCard *>());
    QVERIFY(QTest::qWaitFor(
        [&] {
            return (form =
                        findShown<PrintRuleFormSheet>(*window, QStringLiteral("printRuleFormSheet"), Which::topmost));
        },
        15000));
    // The stored customer_app is translated when the rule is read, so the form knows just the one
    // name for online and the old one disappears with the next save.
    QCOMPARE(form->candidate().orderSources, QStringList{QStringLiteral("online_app")});
    QVERIFY(form->isBranchLocked());
    // Save waits for a change; putting the value back disables it again.
    auto *save = findShown(*window, QStringLiteral("ruleSaveButton"), Which::topmost);
    QVERIFY(!save->isEnabled());
    // The copies go from 1 to 2 and back to 1. Save must be disabled again at the end, which shows
    // that the form compares with the rule it opened and does not merely remember that something
    // was touched.
    tapWhenShown(*window, QStringLiteral("ruleCopiesPlus"));
    QTRY_VERIFY_WITH_TIMEOUT(findShown(*window, QStringLiteral("ruleSaveButton"), Which::topmost)->isEnabled(), 15000);
    // Minus is disabled while the form stands at one copy, so the test waits for it to come alive
    // before tapping.
    QTRY_VERIFY_WITH_TIMEOUT(findShown(*window, QStringLiteral("ruleCopiesMinus"), Which::topmost) &&
                                 findShown(*window, QStringLiteral("ruleCopiesMinus"), Which::topmost)->isEnabled(),
                             15000);
    tapWhenShown(*window, QStringLiteral("ruleCopiesMinus"));
    QTRY_VERIFY_WITH_TIMEOUT(!findShown(*window, QStringLiteral("ruleSaveButton"), Which::topmost)->isEnabled(), 15000);
    // This source has no twin, unlike online_app. The rule is saved as online_app, online_web,
    // qr_scan: three entries from two choices.
    tapWhenShown(*window, QStringLiteral("ruleSource_qr_scan"));
    QTRY_VERIFY_WITH_TIMEOUT(findShown(*window, QStringLiteral("ruleSaveButton"), Which::topmost)->isEnabled(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(findShown(*window, QStringLiteral("ruleDangerZone"), Which::topmost), 15000);
    shootAll(form, QStringLiteral("rule_form_edit"), QStringLiteral("printers"));
    tapWhenShown(*window, QStringLiteral("ruleSaveButton"));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return cloudRules[1]["order_sources"] == Json::array({"online_app", "online_web", "qr_scan"});
        },
        10000));
    QVERIFY(QTest::qWaitFor([&] { return !findShown(*window, QStringLiteral("printRuleFormSheet"), Which::topmost); },
                            15000));

    // Delete asks first: "no" keeps the rule and the form.
    tap(findShown(*window, QStringLiteral("printRuleCard_") + ruleId, Which::topmost)->findChild<AppCard *>());
    QVERIFY(QTest::qWaitFor(
        [&] {
            return (form =
                        findShown<PrintRuleFormSheet>(*window, QStringLiteral("printRuleFormSheet"), Which::topmost));
        },
        15000));
    // Watches whether the form survives a refused delete. A raw pointer could not tell a living
    // form from a destroyed one.
    QPointer<PrintRuleFormSheet> editing(form);
    QTRY_VERIFY_WITH_TIMEOUT(findShown(*window, QStringLiteral("ruleDangerZone"), Which::topmost), 15000);
    tap(findShown<AppDangerZoneSection>(*window, QStringLiteral("ruleDangerZone"), Which::topmost)->button());
    QiroBottomSheet *confirm = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The question is found by elimination: it is the visible bottom sheet that is not the
            // form behind it.
            for (auto *sheet : window->findChildren<QiroBottomSheet *>())
                if (sheet != editing && sheet->isVisible() && sheet != form) confirm = sheet;
            return confirm != nullptr;
        },
        5000));
    shootAll(confirm, QStringLiteral("rule_delete_confirm"), QStringLiteral("printers"));
    confirm->closeWith(QVariant(false));
    // A refusal sends nothing that could be awaited, so the test pauses and then checks that the
    // form is still open and the cloud still has both rules.
    QTest::qWait(300);
    QVERIFY(editing && editing->isVisible());
    QCOMPARE(cloudRules.size(), std::size_t(2));
    // "Yes": the form closes and the rule leaves the list; the cloud hears after the undo window.
    QTRY_VERIFY_WITH_TIMEOUT(findShown(*window, QStringLiteral("ruleDangerZone"), Which::topmost), 15000);
    tap(findShown<AppDangerZoneSection>(*window, QStringLiteral("ruleDangerZone"), Which::topmost)->button());
    // Has to be reset, since the wait below tests this pointer. Left at the first question's sheet
    // it would succeed at once and hand back a sheet that is already closed.
    confirm = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (auto *sheet : window->findChildren<QiroBottomSheet *>())
                if (sheet != editing && sheet->isVisible()) confirm = sheet;
            return confirm != nullptr;
        },
        5000));
    confirm->closeWith(QVariant(true));
    QVERIFY(QTest::qWaitFor([&] { return !findShown(*window, QStringLiteral("printRuleFormSheet"), Which::topmost); },
                            15000));
    QVERIFY(QTest::qWaitFor(
        [&] { return !findShown(*window, QStringLiteral("printRuleCard_") + ruleId, Which::topmost); }, 15000));
    // Ends the undo window early. Of the two rules the deleted one goes, and the rule saved first
    // remains.
    run.root().undoDeleteManager().flushAll();
    QVERIFY(QTest::qWaitFor([&] { return cloudRules.size() == 1; }, 10000));
}

// The rules tab: its branch field, the loading of another branch's rules
// side by side on a wide window, the mark of a rule with a local change not
// yet synced, and a card's options (the action button hidden meanwhile).
void PrintersPagesTest::rulesTabFollowsItsBranchAndMarksPendingRules() {
    Harness h;
    WindowRun run(h);
    h.signInWithCode();
    // The width is fixed here because the test later expects two placeholders next to each other,
    // and that arrangement depends on the room there is.
    h.window.resize(1400, 871);
    QWidget *window = &h.window;
    auto &feature = run.root().printers();
    const QString code =
        tk::standInRegisterAgent(*h.cloud, QStringLiteral("inst-3"), QStringLiteral("Qiro Print Agent"),
                                 QStringLiteral("127.0.0.1"), 9500, QStringLiteral("local-key-3"));
    waitFor(feature.pairDevice(standin::kBranchCenterId, QStringLiteral("پیشخوان"), code));
    const QString deviceId = tk::standInPairingStore(*h.cloud)->devices().front().deviceId;
    tk::standInReportPrinters(*h.cloud, deviceId, samplePrinters());
    waitFor(feature.refreshBranchPrinters(standin::kBranchCenterId));
    const PrintAgentPrinters printers = waitFor(feature.branchPrinters(standin::kBranchCenterId).future());
    QVERIFY(!printers.empty());
    // Built by hand and sent through the feature, so the rule exists before the page is opened and
    // its fields are known exactly: one copy, dine-in, active.
    Json payload = Json::object({{"branch_id", standin::kBranchCenterId.toStdString()},
                                 {"printer_id", printers.front().id.toStdString()},
                                 {"template_kind", "kitchen_ticket"},
                                 {"fulfillment_types", Json::array({"dine_in"})},
                                 {"copies", 1},
                                 {"is_active", true}});
    const PrintRoutingRuleModel created = waitFor(feature.createRule(payload));
    auto &cloudRules = tk::standInPrinterState(*h.cloud).rules;
    QCOMPARE(cloudRules.size(), std::size_t(1));

    run.router().go(QStringLiteral("/printers"));
    PrintersPage *page = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (page = findShown<PrintersPage>(*window, QStringLiteral("printersPage"), Which::topmost)); },
        10000));
    page->selectTab(PrinterTab::rules);
    // The card is looked up often and may be rebuilt between lookups, so its name is kept here and
    // not a pointer to it.
    const QString cardName = QStringLiteral("printRuleCard_") + created.id;
    QVERIFY(QTest::qWaitFor([&] { return findShown(*window, cardName, Which::topmost) != nullptr; }, 10000));

    // Two branches: the field offers both, the centre chosen.
    BranchSelectorField *field = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            return (field = findShown<BranchSelectorField>(*window, QStringLiteral("printRulesBranchField"),
                                                           Which::topmost));
        },
        10000));
    QCOMPARE(field->params().label, QStringLiteral("شعبه *"));
    QCOMPARE(field->params().hint, QStringLiteral("انتخاب شعبه..."));
    QCOMPARE(field->params().title, QStringLiteral("انتخاب شعبه"));
    QVERIFY(field->params().enabled);
    QCOMPARE(field->offeredBranches().size(), 2);
    QCOMPARE(field->params().selectedBranchId.value_or(QString()), standin::kBranchCenterId);

    // A local change of the rule not yet synced marks its card until it settles.
    AppDatabase &db = run.root().appDatabase();
    // The card is tied to this row by the rule's id together with the entity type. The status is
    // failed, which shows that a change that could not be sent still counts as not synced.
    db.insert(SyncMutationsCompanion{.localId = created.id,
                                     .entityType = QStringLiteral("print_routing_rule"),
                                     .action = QStringLiteral("update"),
                                     .payload = QStringLiteral("{}"),
                                     .syncStatus = std::int64_t(SyncStatus::failed),
                                     .updatedAt = QDateTime::currentDateTime()});
    // A chip that exists but is hidden counts as no chip, so the helper works whether the card
    // removes the mark or just hides it.
    const auto pendingChip = [&]() -> QWidget * {
        QWidget *card = findShown(*window, cardName, Which::topmost);
        QWidget *chip = card ? card->findChild<QWidget *>(QStringLiteral("printRulePending")) : nullptr;
        return chip && chip->isVisible() ? chip : nullptr;
    };
    QVERIFY(QTest::qWaitFor([&] { return pendingChip() != nullptr; }, 10000));
    shootAll(page, QStringLiteral("rules_pending"), QStringLiteral("printers"));
    // Settling the change is played by deleting its row. No refresh follows, so the card has to
    // follow the table on its own.
    db.deleteRows(AppDatabase::syncMutations(), QStringLiteral("\"local_id\" = ?"), {created.id});
    // The card must be present while its mark is absent. Without the first part a card that is
    // being rebuilt would pass for a settled one.
    QVERIFY(QTest::qWaitFor([&] { return findShown(*window, cardName, Which::topmost) && !pendingChip(); }, 10000));

    // The card's options: the action button steps aside while they are open;
    // deactivating is recorded with its branch.
    auto *fab = &run.root().fabVisibility();
    // Fixes the starting state, so that the later false value can be put down to the open overlay.
    QVERIFY(fab->value());
    // On a short window the card and its menu are scrolled into view before
    // the overlay opens (the menu has no room below the card here).
    h.window.resize(1400, 400);
    QWidget *card = nullptr;
    QScrollArea *area = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            card = findShown(*window, cardName, Which::topmost);
            area = nullptr;
            // Climbs from the card through its parents to the nearest scroll area. It is looked
            // for again on each poll, because both may change while the page adapts to the new
            // window height.
            for (QWidget *p = card; p && !area; p = p->parentWidget())
                area = qobject_cast<QScrollArea *>(p);
            // A maximum above zero means that the content is taller than the viewport, so the
            // smaller window has taken effect and there is something to scroll.
            return area && area->verticalScrollBar()->maximum() > 0;
        },
        10000));
    // Starts from the very top, so a value above zero after the tap can only have come from
    // opening the options.
    area->verticalScrollBar()->setValue(0);
    tap(card->findChild<QWidget *>(QStringLiteral("printRuleMore")));
    QiroCardOptionsOverlay *overlay = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (auto *o : window->findChildren<QiroCardOptionsOverlay *>())
                if (o->isVisible()) overlay = o;
            return overlay != nullptr;
        },
        10000));
    QVERIFY(!fab->value());
    QVERIFY(area->verticalScrollBar()->value() > 0);
    // The card's lower edge is converted into the viewport's coordinates and must not lie beneath
    // it. In a viewport 300 high, for example, an edge at 310 fails and one at 300 passes.
    QVERIFY(card->mapTo(area->viewport(), QPoint(0, card->height())).y() <= area->viewport()->height());
    shootAll(window, QStringLiteral("rules_options_short"), QStringLiteral("printers"));
    QCOMPARE(overlay->tiles().size(), 3);
    // The raised card is the rule's own card: its options button closes the overlay with no choice.
    auto *raised = overlay->findChild<PrintRuleCard *>();
    QVERIFY(raised);
    QCOMPARE(raised->ruleId(), created.id);
    // The overlay may delete itself on closing, so the wait accepts both a vanished and a hidden
    // one. Asking a raw pointer for its visibility would not be allowed after that.
    QPointer<QiroCardOptionsOverlay> first(overlay);
    tap(raised->findChild<QWidget *>(QStringLiteral("printRuleMore")));
    QVERIFY(QTest::qWaitFor([&] { return !first || !first->isVisible(); }, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(fab->value(), 10000);
    // Closing by the card's own button chose nothing, so the rule must still be active before the
    // second round switches it off.
    QCOMPARE(cloudRules[0]["is_active"], true);
    // Cleared so that the search below cannot end with the overlay that was just closed.
    overlay = nullptr;
    tap(findShown(*window, cardName, Which::topmost)->findChild<QWidget *>(QStringLiteral("printRuleMore")));
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (auto *o : window->findChildren<QiroCardOptionsOverlay *>())
                if (o->isVisible()) overlay = o;
            return overlay != nullptr;
        },
        10000));
    // The tiles are addressed by position: the second of the three switches the rule on or off. A
    // new order of the menu would make this click do something else.
    QTest::mouseClick(overlay->tiles().at(1), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return cloudRules.size() == 1 && cloudRules[0]["is_active"] == false; }, 10000));
    QVERIFY(fab->value());
    h.window.resize(1400, 871);

    // Opening the rule's sheet counts as a view of the rule.
    QVERIFY(QTest::qWaitFor([&] { return findShown(*window, cardName, Which::topmost) != nullptr; }, 10000));
    tap(findShown(*window, cardName, Which::topmost)->findChild<AppCard *>());
    PrintRuleFormSheet *form = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            return (form =
                        findShown<PrintRuleFormSheet>(*window, QStringLiteral("printRuleFormSheet"), Which::topmost));
        },
        15000));
    QTRY_VERIFY_WITH_TIMEOUT(findShown(*window, QStringLiteral("ruleCopies"), Which::topmost), 15000);
    QCOMPARE(findShown<QLabel>(*window, QStringLiteral("ruleCopies"), Which::topmost)->text(), QStringLiteral("1"));
    // Nothing was edited. The flag is cleared all the same, so the sheet closes the same way
    // whatever the form thinks of its state.
    form->setHasUnsavedChanges(false);
    form->closeWith(std::nullopt);
    QVERIFY(QTest::qWaitFor([&] { return !findShown(*window, QStringLiteral("printRuleFormSheet"), Which::topmost); },
                            15000));
    // Both reach the cloud (the toggle's event once its change is answered).
    const auto sentWith = [&](std::initializer_list<QByteArray> parts) {
        // Flushes before reading the log, so each call sees events recorded up to that point. This
        // is what lets the check be used as a polling condition.
        waitFor(run.root().interactionTracker().flush());
        const auto sent = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/interactions"), QStringLiteral("POST"));
        // The parts must all occur in the body of a single request; pieces spread over two
        // requests do not count as a match.
        return std::any_of(sent.begin(), sent.end(), [&](const auto &req) {
            return std::all_of(parts.begin(), parts.end(), [&](const QByteArray &p) { return req.body.contains(p); });
        });
    };
    QVERIFY(QTest::qWaitFor(
        [&] {
            return sentWith({QByteArray(R"("action_name":"deactivate")"), R"("entity_type":"printer_rule")",
                             QByteArray(R"("branch_id":")") + standin::kBranchCenterId.toUtf8() + '"'});
        },
        10000));
    // No wait is needed here, as the view was recorded when the sheet opened and the helper
    // flushes before it looks.
    QVERIFY(sentWith({QByteArray(R"("type":"view")"), R"("entity_type":"printer_rule")",
                      QByteArray(R"("entity_id":")") + created.id.toUtf8() + '"'}));

    // Another branch: its rules load with two placeholders side by side, then its empty state.
    for (const QString &path :
         {QStringLiteral("/v1/vendor/branches/") + standin::kBranchNorthId + QStringLiteral("/print-routing-rules"),
          QStringLiteral("/v1/vendor/print-routing-rules")})
        h.cloud->fake().delayNext(path, std::chrono::milliseconds(1500));
    // The field is looked up again because the page has changed since it was first found. The
    // delays above cover two paths to a branch's rules, and they have to be armed before the
    // choice starts the loading.
    field = findShown<BranchSelectorField>(*window, QStringLiteral("printRulesBranchField"), Which::topmost);
    QVERIFY(field && field->select());
    field->select()->choose(standin::kBranchNorthId);
    QTRY_COMPARE_WITH_TIMEOUT(feature.rulesSelectedBranchId().value_or(QString()), standin::kBranchNorthId, 10000);
    QWidget *loading = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (loading = findShown(*window, QStringLiteral("printRulesLoading"), Which::topmost)); }, 5000));
    const auto skeletons = loading->findChildren<QWidget *>(QStringLiteral("printRuleCardSkeleton"));
    QCOMPARE(skeletons.size(), 2);
    // An equal top edge with a different left edge puts the two placeholders in one row, which the
    // wide window of this test has room for.
    QCOMPARE(skeletons[0]->geometry().top(), skeletons[1]->geometry().top());
    QVERIFY(skeletons[0]->geometry().left() != skeletons[1]->geometry().left());
    QVERIFY(findShown(*window, QStringLiteral("printRulesCountSkeleton"), Which::topmost));
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("printRulesEmpty"), Which::topmost) != nullptr; }, 10000));
    // The centre's rule must not stay visible under the other branch, neither during loading nor
    // after the empty answer.
    QVERIFY(!findShown(*window, cardName, Which::topmost));
}

// A printer change the app's cache hub hears of makes the next print verify
// the agent again: both of its endpoint hooks reach the resolver's cache.
void PrintersPagesTest::hubInvalidationForgetsVerifiedAgents() {
    // A small local HTTP server plays the agent and counts how often it is asked to verify. That
    // counter tells a cached address from a fresh check, as the resolver's result looks the same
    // in both cases.
    Harness h;
    WindowRun run(h); // no one signed in: the agent is looked up without the registry
    using qiro::common::http::HttpRequest;
    using qiro::common::http::HttpResponse;
    using qiro::common::http::HttpServer;
    HttpServer agent;
    int verifies = 0;
    // Wraps a JSON object as a 200 answer. The handlers take their own copy of it.
    const auto ok = [](Json body) { return HttpResponse::json(200, QByteArray::fromStdString(body.dump())); };
    agent.route(QStringLiteral("GET"), QStringLiteral("/v1/health"), [ok](HttpRequest) -> QCoro::Task<HttpResponse> {
        co_return ok(Json::object({{"status", "ok"}}));
    });
    agent.route(QStringLiteral("GET"), QStringLiteral("/api/lan/health"),
                [ok](HttpRequest) -> QCoro::Task<HttpResponse> {
                    co_return ok(Json::object({{"device_id", "dev-1"}}));
                });
    // The device, vendor and branch in this answer are the ones that resolve() asks for below, so
    // the resolver gets the agent it expects. The counter is captured by reference and rises with
    // each request.
    agent.route(QStringLiteral("GET"), QStringLiteral("/v1/auth/verify"),
                [ok, &verifies](HttpRequest) -> QCoro::Task<HttpResponse> {
                    ++verifies;
                    co_return ok(Json::object({{"authenticated", true},
                                               {"device_id", "dev-1"},
                                               {"vendor_id", standin::kVendorId.toStdString()},
                                               {"location_id", standin::kBranchCenterId.toStdString()}}));
                });
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The endpoint can
    // be put together only after listening has begun, when port() knows the number.
    QVERIFY(agent.listen(QHostAddress::LocalHost, {0}));
    const QString endpoint = QStringLiteral("127.0.0.1:%1").arg(agent.port());
    // The cache is cleared through the class and not through an object, so it outlives a single
    // resolver. An entry left from earlier in the process could otherwise spoil the first count.
    PrintAgentEndpointResolver::clearCache();
    PrintAgentEndpointResolver resolver(QiroPrintAgentClient(), run.root().printers().repository(), nullptr, nullptr,
                                        false);
    const auto resolve = [&] {
        ResolveOptions options;
        // Without active discovery the resolver keeps to what it was given, so the outcome does
        // not depend on devices in the network where the test runs.
        options.allowActiveDiscovery = false;
        return waitFor(resolver.resolveVerifiedEndpoint(QStringLiteral("key-1"), standin::kBranchCenterId, endpoint,
                                                        std::nullopt, QStringLiteral("dev-1"), standin::kVendorId,
                                                        options));
    };
    // The counter tells the story: the first call verifies (1), the second is served from the
    // cache (still 1), forgetting the branch's endpoint leads to 2, and emptying the whole cache
    // to 3.
    QVERIFY(resolve().has_value());
    QCOMPARE(verifies, 1);
    QVERIFY(resolve().has_value());
    QCOMPARE(verifies, 1); // the verified address is kept
    auto &hub = run.root().cloud().cacheInvalidation();
    // The hub belongs to the app's root and was not told about this resolver. That it still takes
    // effect shows its hook ends in the shared cache.
    hub.invalidateVerifiedEndpoint(standin::kBranchCenterId);
    QVERIFY(resolve().has_value());
    QCOMPARE(verifies, 2);
    hub.clearEndpointCache();
    QVERIFY(resolve().has_value());
    QCOMPARE(verifies, 3);
}

// The real agent of this user runs (started minimised, as at log-on): the
// root's start check finds it on its own socket and starts no second one,
// and the agents tab's button brings its window forward over that socket.
void PrintersPagesTest::openLocalAgentShowsTheRunningAgent() {
    qiro::agent::e2e::AgentProcess agent;
    // No cloud for the agent: nothing answers on port 9.
    agent.setting(QStringLiteral("SERVER_BASE_URL"), QStringLiteral("http://127.1:9"));
    agent.setting(QStringLiteral("WS_BASE_URL"), QStringLiteral("ws://127.1:9"));
    // The agent's data folder, and so its socket, follow XDG_DATA_HOME: this
    // process looks where the agent lives.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", agent.home.filePath(QStringLiteral("data")).toUtf8());
    // Runs however the test is left, including through a failed check, so the changed variable
    // does not leak into later tests. If there was no value before, the variable is removed rather
    // than set to an empty string.
    const auto restore = qScopeGuard([&dataHome] {
        if (dataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", dataHome);
    });
    QVERIFY2(agent.start(), agent.output.constData());
    // Asked for after XDG_DATA_HOME was changed, because the name follows the agent's data folder.
    // Asked earlier, it would point at the user's own agent instead of the one started here.
    const QString socket = DesktopPrintAgentSupervisor::agentSocketName();
    // The process has started but listens on its socket only some time later. The root's check
    // below needs an agent that answers, or it would find none and try to start one.
    QVERIFY(QTest::qWaitFor([&] { return qiro::common::LocalSingleInstance::isAnswering(socket); }, 60000));

    // The supervisor as the program makes it, but for the program it starts.
    Harness h([](CompositionRootOptions &o) {
        // Emptying these two hooks leaves the supervisor with its own checks for a living agent.
        // What would launch the program stays with the harness, which records the attempts in
        // agentStarts.
        o.desktop.supervisor.isAgentAlive = {};
        o.desktop.supervisor.isProcessRunning = {};
    });
    QVERIFY(waitFor(h.root->startPrintAgentIfEnabled()));
    // The start check reports success, yet no launch was recorded: the running agent was
    // recognised and taken as it is.
    QVERIFY(h.agentStarts.isEmpty());
    QVERIFY(h.root->desktop().printAgentSupervisor().isKeepingRunning());

    WindowRun run(h);
    h.signInWithCode();
    run.router().go(QStringLiteral("/printers"));
    QVERIFY(waitForPath(run.router(), QStringLiteral("/printers")));
    QWidget *button = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (button = findShown(h.window, QStringLiteral("openLocalAgentButton"), Which::topmost)); }, 10000));
    tap(button);
    // The proof comes from the agent's own output, so the request really crossed the socket into
    // the other process. If it does not, the whole output is printed with the failure.
    QVERIFY2(QTest::qWaitFor([&] { return agent.output.contains("asked to show the window"); }, 20000),
             agent.output.constData());
    // Checked once more after the tap: the button too must reach the running agent without
    // launching another.
    QVERIFY(h.agentStarts.isEmpty());

    QVERIFY(agent.terminate(30000) >= 0);
}

// The page's speed dial, an agent's details with its own disconnect
// question, and the direct-print sheet's list of agents found on the LAN.
void PrintersPagesTest::agentSheetsDoWhatTheySay() {
    Harness h;
    WindowRun run(h);
    h.signInWithCode();
    QWidget *window = &h.window;
    auto &feature = run.root().printers();
    const QString code =
        tk::standInRegisterAgent(*h.cloud, QStringLiteral("inst-3"), QStringLiteral("Qiro Print Agent"),
                                 QStringLiteral("127.0.0.1"), 9500, QStringLiteral("local-key-3"));
    waitFor(feature.pairDevice(standin::kBranchCenterId, QStringLiteral("پیشخوان"), code));
    const QString deviceId = tk::standInPairingStore(*h.cloud)->devices().front().deviceId;
    // What LAN discovery would find: two agents, one announced without a port.
    qiro::app::lan::LanDeviceInfo near;
    near.deviceName = QStringLiteral("صندوق سالن");
    near.ipAddress = QStringLiteral("127.0.0.1");
    near.port = 0;
    // Only this agent carries a measured time, so its row shows one and the other row must do
    // without.
    near.latencyMs = 4;
    qiro::app::lan::LanDeviceInfo far;
    far.deviceName = QStringLiteral("آشپزخانه");
    far.ipAddress = QStringLiteral("127.0.0.2");
    far.port = 9502;
    // Replaces the network scan with a fixed answer, so the list does not depend on real devices.
    // The two entries are copied into the lambda, which can be called repeatedly.
    feature.setLanAgentScan([near, far]() -> QCoro::Task<std::vector<qiro::app::lan::LanDeviceInfo>> {
        co_return std::vector<qiro::app::lan::LanDeviceInfo>{near, far};
    });

    run.router().go(QStringLiteral("/printers"));
    PrintersPage *page = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (page = findShown<PrintersPage>(*window, QStringLiteral("printersPage"), Which::topmost)); },
        10000));
    // The owner may pair and keep rules: the dial offers both, and the guide.
    QTRY_VERIFY_WITH_TIMEOUT(run.root().speedDialOptions().hasConfig(), 15000);
    // The options are compared as a whole list, so a missing entry, an extra one or a different
    // order is noticed.
    QStringList labels;
    for (const auto &o : run.root().speedDialOptions().value()->options)
        labels << o.label;
    QCOMPARE(labels, (QStringList{QStringLiteral("اتصال سرویس ابری جدید"), QStringLiteral("تعریف قانون چاپ جدید"),
                                  QStringLiteral("راهنمای راه‌اندازی چاپگر")}));

    // The direct-print sheet lists the found agents; a port of 0 is 9500.
    feature.repository().setLocalAgentIp(QStringLiteral("127.0.0.9"), standin::kBranchCenterId);
    // The sheet is started as a task of its own because the test has to act while it is open. The
    // address saved just before belongs to neither found agent, so both rows begin unselected.
    qiro::common::spawn(DirectPrintConfigSheet::show(page, feature), QStringLiteral("direct print"));
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("directAgentRow"), Which::topmost) != nullptr; }, 15000));
    // Reads the rows from the screen on each call as endpoint and selected mark, leaving out
    // hidden ones. The map sorts by endpoint, so the order in which the rows were built plays no
    // part.
    const auto rows = [&] {
        QMap<QString, bool> out;
        for (auto *row : findShown(*window, QStringLiteral("directPrintConfigSheet"), Which::topmost)
                             ->findChildren<QWidget *>(QStringLiteral("directAgentRow")))
            if (row->isVisible()) out[row->property("endpoint").toString()] = row->property("selected").toBool();
        return out;
    };
    QCOMPARE(rows(), (QMap<QString, bool>{{QStringLiteral("127.0.0.1:9500"), false},
                                          {QStringLiteral("127.0.0.2:9502"), false}}));
    // Each row names its endpoint, and the probe's time when one was measured.
    QStringList lines;
    for (auto *l :
         findShown(*window, QStringLiteral("directPrintConfigSheet"), Which::topmost)->findChildren<QLabel *>())
        if (l->isVisible() && l->text().startsWith(QLatin1String("127.0.0."))) lines << l->text();
    // Sorted because the order of the labels in the widget tree is not under test. The time
    // appears in Persian digits, while the endpoint stays in ASCII.
    lines.sort();
    QCOMPARE(lines, (QStringList{QStringLiteral("127.0.0.1:9500 • ۴ms"), QStringLiteral("127.0.0.2:9502")}));
    // A bare address selects its agent as well.
    findShown<AppTextField>(*window, QStringLiteral("directIpField"), Which::topmost)
        ->controller()
        ->setText(QStringLiteral("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(rows().value(QStringLiteral("127.0.0.1:9500")), true, 15000);
    shootAll(findShown(*window, QStringLiteral("directPrintConfigSheet"), Which::topmost),
             QStringLiteral("direct_print_found"), QStringLiteral("printers"));
    // "Use" takes the other agent's address and saves it at once; the sheet stays.
    QWidget *use = nullptr;
    for (auto *b : findShown(*window, QStringLiteral("directPrintConfigSheet"), Which::topmost)
                       ->findChildren<QWidget *>(QStringLiteral("directUseAgentButton")))
        if (b->isVisible()) use = b;
    tap(use);
    QTRY_COMPARE_WITH_TIMEOUT(feature.repository().getLocalAgentIp(standin::kBranchCenterId).value_or(QString()),
                              QStringLiteral("127.0.0.2:9502"), 15000);
    // The other printer screens read the same saved address.
    QCOMPARE(feature.localAgentIp().value(), std::optional<QString>(QStringLiteral("127.0.0.2:9502")));
    QVERIFY(findShown(*window, QStringLiteral("directPrintConfigSheet"), Which::topmost));
    // The row's mark follows the address that was taken over, not just the text a user types.
    QTRY_COMPARE_WITH_TIMEOUT(rows().value(QStringLiteral("127.0.0.2:9502")), true, 15000);
    // A test against an address where no agent listens says so, in red.
    findShown<AppTextField>(*window, QStringLiteral("directIpField"), Which::topmost)
        ->controller()
        ->setText(QStringLiteral("127.0.0.1:1"));
    findShown<AppTextField>(*window, QStringLiteral("directKeyField"), Which::topmost)
        ->controller()
        ->setText(QString());
    auto *direct = findShown<DirectPrintConfigSheet>(*window, QStringLiteral("directPrintConfigSheet"), Which::topmost);
    // Waited for directly, so the result label can be read without polling. Nothing listens at the
    // address typed above, and the test must report false instead of throwing.
    QVERIFY(!waitFor(direct->testConnection()));
    QVERIFY(findShown<QLabel>(*window, QStringLiteral("directTestResult"), Which::topmost)
                ->text()
                .startsWith(u"عدم پاسخگویی"));
    shootAll(direct, QStringLiteral("direct_print_failed_test"), QStringLiteral("printers"));
    direct->closeWith(std::nullopt);
    QVERIFY(QTest::qWaitFor(
        [&] { return !findShown(*window, QStringLiteral("directPrintConfigSheet"), Which::topmost); }, 15000));

    // The card's options: the action button steps aside and the agent's own card is raised, whose
    // options button closes them; making its address the direct-print one tells every printer screen.
    const auto openAgentOptions = [&](QWidget *more) -> QiroCardOptionsOverlay * {
        tap(more);
        QiroCardOptionsOverlay *shown = nullptr;
        // QVERIFY returns from the function it stands in, and that return must be without a value.
        // The inner lambda gives it such a place; on failure shown stays null and the caller's own
        // check ends the test.
        [&] {
            QVERIFY(QTest::qWaitFor(
                [&] {
                    for (auto *o : window->findChildren<QiroCardOptionsOverlay *>())
                        if (o->isVisible()) shown = o;
                    return shown != nullptr;
                },
                10000));
        }();
        return shown;
    };
    // Looked up for each use, because the card may be rebuilt once an option has been chosen. Null
    // means that the card or its button is not there yet.
    const auto agentMore = [&] {
        QWidget *card = findShown(*window, QStringLiteral("printAgentCard_") + deviceId, Which::topmost);
        return card ? card->findChild<QWidget *>(QStringLiteral("printAgentMore")) : nullptr;
    };
    auto *fab = &run.root().fabVisibility();
    QVERIFY(QTest::qWaitFor([&] { return agentMore() != nullptr; }, 10000));
    QVERIFY(fab->value());
    QiroCardOptionsOverlay *agentOverlay = openAgentOptions(agentMore());
    QVERIFY(agentOverlay);
    QVERIFY(!fab->value());
    auto *raisedAgent = agentOverlay->findChild<PrintAgentCard *>();
    QVERIFY(raisedAgent);
    QCOMPARE(raisedAgent->deviceId(), deviceId);
    shootAll(window, QStringLiteral("agent_options"), QStringLiteral("printers"));
    QPointer<QiroCardOptionsOverlay> firstAgentOverlay(agentOverlay);
    tap(raisedAgent->findChild<QWidget *>(QStringLiteral("printAgentMore")));
    QVERIFY(QTest::qWaitFor([&] { return !firstAgentOverlay || !firstAgentOverlay->isVisible(); }, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(fab->value(), 10000);
    const QString agentIp = feature.agentsList().valueOrNull()->front().localIp.value_or(QString()).trimmed();
    QVERIFY(!agentIp.isEmpty());
    // The address taken over earlier is still saved and differs from the agent's own. Without that
    // difference the next choice could do nothing and the test would not notice.
    QVERIFY(feature.localAgentIp().value() != std::optional<QString>(agentIp));
    agentOverlay = openAgentOptions(agentMore());
    QVERIFY(agentOverlay);
    QCOMPARE(agentOverlay->tiles().size(), 3);
    // The second tile makes this agent's address the direct-print one. As with the rule's menu,
    // the choice goes by position.
    QTest::mouseClick(agentOverlay->tiles().at(1), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(feature.localAgentIp().value(), std::optional<QString>(agentIp), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(fab->value(), 10000);
    // The details sheet's button saves through the same notifier.
    feature.localAgentIp().setIp(QStringLiteral("10.9.9.9"));
    // The saved address was set to an unrelated one first, so the button in the sheet has
    // something to change. The sheet runs as its own task, because the test has to operate it
    // while it is open.
    qiro::common::spawn(page->openAgentDetails(deviceId), QStringLiteral("agent details"));
    QVERIFY(QTest::qWaitFor([&] { return findShown(*window, QStringLiteral("agentTechnicalSection"), Which::topmost); },
                            15000));
    // The button for the address sits inside this section and can be found only once the section
    // is unfolded.
    findShown<AppAdvancedSectionCard>(*window, QStringLiteral("agentTechnicalSection"), Which::topmost)
        ->toggleExpansion();
    QVERIFY(QTest::qWaitFor([&] { return findShown(*window, QStringLiteral("setDirectIpButton"), Which::topmost); },
                            15000));
    tap(findShown(*window, QStringLiteral("setDirectIpButton"), Which::topmost));
    // Compared right after the tap, without a wait: the notifier has to carry the new address as
    // soon as the click has been handled.
    QCOMPARE(feature.localAgentIp().value(), std::optional<QString>(agentIp));
    findShown<PrintAgentDetailsSheet>(*window, QStringLiteral("printAgentDetailsSheet"), Which::topmost)
        ->closeWith(std::nullopt);
    QVERIFY(QTest::qWaitFor(
        [&] { return !findShown(*window, QStringLiteral("printAgentDetailsSheet"), Which::topmost); }, 15000));

    // Disconnecting from the details sheet asks there first, then leaves the list with undo.
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("printAgentCard_") + deviceId, Which::topmost); }, 10000));
    qiro::common::spawn(page->openAgentDetails(deviceId), QStringLiteral("agent details"));
    QVERIFY(QTest::qWaitFor([&] { return findShown(*window, QStringLiteral("agentDisconnectButton"), Which::topmost); },
                            15000));
    shootAll(findShown(*window, QStringLiteral("printAgentDetailsSheet"), Which::topmost),
             QStringLiteral("agent_details_danger"), QStringLiteral("printers"));
    tap(findShown(*window, QStringLiteral("agentDisconnectButton"), Which::topmost));
    QVERIFY(
        QTest::qWaitFor([&] { return findShown(*window, QStringLiteral("qiro_confirm_ok"), Which::topmost); }, 15000));
    // The question is recognised by its text, because it must tell the user that connecting again
    // takes a new code. The search covers the whole window, as the question is not tied to the
    // details sheet by name.
    bool asked = false;
    for (auto *l : window->findChildren<QLabel *>())
        if (l->isVisible() && l->text().contains(QStringLiteral("برای اتصال مجدد باید کد اتصال جدید وارد شود.")))
            asked = true;
    QVERIFY(asked);
    tap(findShown(*window, QStringLiteral("qiro_confirm_ok"), Which::topmost));
    QVERIFY(QTest::qWaitFor(
        [&] { return !findShown(*window, QStringLiteral("printAgentDetailsSheet"), Which::topmost); }, 15000));
    QVERIFY(QTest::qWaitFor(
        [&] { return !findShown(*window, QStringLiteral("printAgentCard_") + deviceId, Which::topmost); }, 15000));
    // Counts the delete requests that reached the cloud for this one device. It shows 0 while the
    // undo window is open and 1 once flushAll() has ended it.
    const auto deletes = [&] {
        return h.cloud->fake()
            .requestsTo(QStringLiteral("/v1/vendor/print-agents/") + deviceId, QStringLiteral("DELETE"))
            .size();
    };
    QCOMPARE(deletes(), 0);
    run.root().undoDeleteManager().flushAll();
    QTRY_COMPARE_WITH_TIMEOUT(deletes(), 1, 10000);
}

// An agent's removal: hidden for its undo window, back on undo; a removal
// the cloud did not take stays waiting (the page says so) until the
// registry's next round takes it to the cloud.
void PrintersPagesTest::agentRemovalKeepsItsStateInTheRegistry() {
    Harness h;
    WindowRun run(h);
    h.signInWithCode();
    // Narrows the page to the centre branch, the same one whose registry entry is followed below.
    run.root().vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
    QWidget *window = &h.window;
    auto &feature = run.root().printers();
    const QString code =
        tk::standInRegisterAgent(*h.cloud, QStringLiteral("inst-4"), QStringLiteral("Qiro Print Agent"),
                                 QStringLiteral("127.0.0.1"), 9500, QStringLiteral("local-key-4"));
    waitFor(feature.pairDevice(standin::kBranchCenterId, QStringLiteral("پیشخوان"), code));
    const QString deviceId = tk::standInPairingStore(*h.cloud)->devices().front().deviceId;
    const QString vendor = feature.vendorId();
    const QString branch = standin::kBranchCenterId;
    PrinterRegistry *registry = feature.repository().registry();
    QVERIFY(registry);
    // The registry has an entry here only for an agent that is being kept out of the list; no
    // value is written as shown. The test follows it from undo back to shown, then through pending
    // to revoked.
    const auto state = [&] { return registry->exclusion(vendor, branch, deviceId).value_or(QStringLiteral("shown")); };

    run.router().go(QStringLiteral("/printers"));
    PrintersPage *page = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (page = findShown<PrintersPage>(*window, QStringLiteral("printersPage"), Which::topmost)); },
        10000));
    const auto card = [&] { return findShown(*window, QStringLiteral("printAgentCard_") + deviceId, Which::topmost); };
    QVERIFY(QTest::qWaitFor([&] { return card() != nullptr; }, 10000));
    // Returns the agent as the list holds it now, because after undo and reloads an older copy
    // could be out of date. If the list lacks it, an empty model comes back.
    const auto device = [&] {
        for (const auto &d : *feature.agentsList().valueOrNull())
            if (d.id == deviceId) return d;
        return PrintAgentDeviceModel{};
    };
    auto &undo = run.root().undoDeleteManager();
    const auto deletes = [&] {
        return h.cloud->fake()
            .requestsTo(QStringLiteral("/v1/vendor/print-agents/") + deviceId, QStringLiteral("DELETE"))
            .size();
    };

    // The undo window: hidden in the registry too, so a reload keeps it out; undo brings it back.
    feature.deleteDeviceWithUndo(page, device());
    // The mark is in the registry as soon as the call returns, before the card disappears. That is
    // why a reload started right afterwards cannot bring the agent back.
    QCOMPARE(state(), QStringLiteral("undo"));
    QVERIFY(QTest::qWaitFor([&] { return card() == nullptr; }, 15000));
    waitFor(feature.refreshAgents());
    QVERIFY(card() == nullptr);
    QVERIFY(undo.pendingAction());
    undo.undo(undo.pendingAction()->id);
    QCOMPARE(state(), QStringLiteral("shown"));
    QVERIFY(QTest::qWaitFor([&] { return card() != nullptr; }, 10000));
    // The delete was undone in time, so the cloud must not have heard of it at all.
    QCOMPARE(deletes(), 0);

    // The cloud refuses the delete: it waits in the registry and the page says so.
    h.cloud->fake().failNext(QStringLiteral("/v1/vendor/print-agents/") + deviceId, 503, 1,
                             QByteArrayLiteral(R"({"message":"سرویس موقتاً در دسترس نیست"})"), QStringLiteral("DELETE"));
    // Makes sure that the notice is not there from the start, so its later appearance belongs to
    // the refused delete.
    QVERIFY(!findShown(*window, QStringLiteral("printAgentPendingRemoval"), Which::topmost));
    feature.deleteDeviceWithUndo(page, device());
    undo.flushAll();
    // The refused request counts too, since it did reach the cloud. The registry changes to
    // pending only after the refusal has come back, hence the separate wait.
    QTRY_COMPARE_WITH_TIMEOUT(deletes(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("pending"), 15000);
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("printAgentPendingRemoval"), Which::topmost) != nullptr; },
        10000));
    // While the removal waits, the agent stays hidden. The notice takes the place of the card, so
    // the user is not shown an agent that was already removed.
    QVERIFY(card() == nullptr);
    shootAll(page, QStringLiteral("agents_pending_removal"), QStringLiteral("printers"));

    // The registry's next round for waiting removals takes it to the cloud.
    waitFor(run.root().printerRegistryLifecycle().refresh(true));
    // The failure was armed for a single request, so this second attempt goes through. The count
    // rises from 1 to 2 and the entry ends as revoked, after which the notice goes.
    QTRY_COMPARE_WITH_TIMEOUT(deletes(), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("revoked"), 15000);
    QVERIFY(QTest::qWaitFor(
        [&] { return !findShown(*window, QStringLiteral("printAgentPendingRemoval"), Which::topmost); }, 10000));
}

// The cloud takes the removal but never answers: after four seconds the removal gives up and the agent
// waits in the registry for the next round, instead of holding it for the client's usual half minute.
void PrintersPagesTest::aRemovalTheCloudLeavesUnansweredGivesUpAfterFourSeconds() {
    Harness h;
    WindowRun run(h);
    h.signInWithCode();
    auto &feature = run.root().printers();
    const QString code =
        tk::standInRegisterAgent(*h.cloud, QStringLiteral("inst-5"), QStringLiteral("Qiro Print Agent"),
                                 QStringLiteral("127.0.0.1"), 9500, QStringLiteral("local-key-5"));
    waitFor(feature.pairDevice(standin::kBranchCenterId, QStringLiteral("پیشخوان"), code));
    const QString deviceId = tk::standInPairingStore(*h.cloud)->devices().front().deviceId;
    const QString vendor = feature.vendorId();
    const QString branch = standin::kBranchCenterId;
    PrinterRegistry *registry = feature.repository().registry();
    QVERIFY(registry);
    const QString path = QStringLiteral("/v1/vendor/print-agents/") + deviceId;
    // Holds back just the delete for this agent, for five minutes, which is far longer than the
    // test runs. What ends the removal can therefore not be an answer.
    h.cloud->fake().delayNext(path, std::chrono::minutes(5), 1, QStringLiteral("DELETE"));
    bool failed = false;
    // The removal runs as its own task, so the test can go on and move the clock while the request
    // hangs. Giving up shows itself as an exception, which is turned into a flag the test can
    // poll.
    qiro::common::spawn(
        [&]() -> QCoro::Task<void> {
            try {
                co_await registry->revoke(vendor, branch, deviceId);
            } catch (const std::exception &) {
                failed = true;
            }
        },
        QStringLiteral("revoke"));
    // The clock may move only once the request is on its way. Advanced too early, the time would
    // be used up before the four-second limit had begun to run.
    QVERIFY(h.cloud->fake().waitForRequest(path, 10000));
    // The agent is already marked as waiting while the answer is outstanding, so the removal is
    // not lost if the answer never comes.
    QCOMPARE(registry->exclusion(vendor, branch, deviceId).value_or(QString()), QStringLiteral("pending"));
    // Moves the harness's clock to just past the limit of 4000 milliseconds, so the test does not
    // spend four real seconds on it.
    h.clock.advance(std::chrono::milliseconds(4100));
    QTRY_VERIFY_WITH_TIMEOUT(failed, 10000);
    // Giving up must not put the agent back or count it as removed: the entry stays pending for
    // the next round.
    QCOMPARE(registry->exclusion(vendor, branch, deviceId).value_or(QString()), QStringLiteral("pending"));
}

// Tells two failures of the agent list apart. A 500 says nothing about the branch, so its
// selection stays; a 404 makes the page have the branches checked, and a branch that is no longer
// known loses its selection and its saved address.
void PrintersPagesTest::aBranchTheCloudDroppedIsClearedFromThePage() {
    Harness h;
    WindowRun run(h);
    h.signInWithCode();
    QWidget *window = &h.window;
    CompositionRoot &root = run.root();
    PrintersFeature &feature = root.printers();
    run.router().go(QStringLiteral("/printers"));
    QVERIFY(waitForPath(run.router(), QStringLiteral("/printers")));
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("printAgentsEmpty"), Which::topmost) != nullptr; }, 10000));
    // The check the registry's lifecycle made at sign-in has ended (a second check shares its fetch).
    QVERIFY(qiro::common::waitFor(root.printersModule().branchRecovery().check()).has_value());

    const QString gone = QStringLiteral("branch-closed-1");
    feature.repository().setLocalAgentIp(QStringLiteral("10.0.0.9:9500"), gone, true);
    PrinterBranchRecovery &recovery = root.printersModule().branchRecovery();
    const auto asked = [&] { return recovery.fetchCount(); };
    // The check at sign-in has already fetched, so the test compares with this starting count and
    // not with zero.
    const auto before = asked();

    // Another failure of the list leaves the branch as it is.
    h.cloud->fake().failNext(QStringLiteral("/v1/vendor/print-agents"), 500);
    // Selecting the branch makes the list load again, and that request meets the failure armed
    // just before.
    root.vendorContext().setBranchFilter(gone);
    QVERIFY(QTest::qWaitFor([&] { return feature.agentsList().state().hasError(); }, 10000));
    // The page renders the failure as it arrives; a check would have started its fetch by then.
    QCoreApplication::processEvents();
    QCOMPARE(asked(), before);
    QCOMPARE(root.vendorContext().state().selectedBranchId, std::optional<QString>(gone));

    // The cloud no longer knows the branch: the page has the branches checked, and
    // the branch's selection and saved agent address go.
    h.cloud->fake().failNext(QStringLiteral("/v1/vendor/print-agents"), 404);
    // The refresh meets the 404. Its own result is not looked at, because what counts is what the
    // page makes of the failure afterwards.
    qiro::common::waitFor(feature.refreshAgents());
    QVERIFY(QTest::qWaitFor([&] { return root.vendorContext().state().selectedBranchId != gone; }, 10000));
    // Exactly one more fetch: the failure starts a single check and does not set off repeated
    // ones.
    QCOMPARE(asked(), before + 1);
    QVERIFY(QTest::qWaitFor([&] { return !feature.repository().getLocalAgentIp(gone); }, 5000));
}

// The rows cover both a role in capitals and one in lower case, two roles that share one look, and
// an unknown role. The unknown one shows its own text as the label and falls back to the muted
// colour and the receipt icon.
void PrintersPagesTest::printerTilesShowTheirRole_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("accent"); // a hue's name, or the theme colour it falls back to
    // The icon is carried as an int and compared as one, so the rows cast the enum value.
    QTest::addColumn<int>("icon");
    QTest::newRow("kitchen in capitals") << "KITCHEN"
                                         << "آشپزخانه"
                                         << "amber" << int(qiro::app::AppIcon::kitchenPot);
    QTest::newRow("bar") << "bar"
                         << "بار و نوشیدنی"
                         << "purple" << int(qiro::app::AppIcon::localBar);
    QTest::newRow("cashier") << "cashier"
                             << "صندوق و فاکتور"
                             << "primary" << int(qiro::app::AppIcon::pointOfSale);
    QTest::newRow("pos") << "POS"
                         << "صندوق و فاکتور"
                         << "primary" << int(qiro::app::AppIcon::pointOfSale);
    QTest::newRow("another role") << "label_printer"
                                  << "label_printer"
                                  << "muted" << int(qiro::app::AppIcon::receiptLong);
}

// A tile's badge carries its role's icon in its role's colour.
void PrintersPagesTest::printerTilesShowTheirRole() {
    QFETCH(QString, role);
    QFETCH(QString, label);
    QFETCH(QString, accent);
    QFETCH(int, icon);
    // No harness or window run is needed, since a tile is built straight from the printer's data.
    AgentPrinterInfo printer;
    printer.id = QStringLiteral("p-1");
    printer.name = QStringLiteral("چاپگر");
    printer.role = role;
    printer.reachable = true;
    // Declared before the tile and passed to it as its host, so it outlives the checks made on the
    // tile.
    QWidget host;
    QWidget *tile = createPrinterTile(printer, &host, std::nullopt, {}, false);
    auto *badge = tile->findChild<card_parts::Badge *>(QStringLiteral("printerRoleBadge"));
    QVERIFY(badge);
    QCOMPARE(int(badge->icon()), icon);
    QStringList texts;
    for (auto *l : tile->findChildren<QLabel *>())
        texts << l->text();
    // The label is looked for among the texts of the whole tile, because its label has no name to
    // search by here. On failure the texts found are printed, joined by bars.
    QVERIFY2(texts.contains(label), qPrintable(texts.join(u'|')));
    const PrinterRoleVisuals visuals = PrinterRoleVisuals::of(role);
    // Maps the hue names of the table to members of the theme's colours. Pointers to members are
    // compared, so no theme has to be loaded and the actual colour values do not matter.
    const std::map<QString, QColor qiro::app::ThemeHueColors::*> hues{
        {QStringLiteral("amber"), &qiro::app::ThemeHueColors::amber},
        {QStringLiteral("purple"), &qiro::app::ThemeHueColors::purple}};
    // A role with a hue must point at that very member. The others have no hue, and known tells
    // them apart: cashier expects primary and is known, label_printer expects muted and is not, so
    // both sides of the comparison agree in either case.
    if (hues.count(accent))
        QVERIFY(visuals.accent == hues.at(accent));
    else
        QVERIFY(!visuals.accent && visuals.known == (accent == QLatin1String("primary")));
}

// Supplies main() with an application object and runs the slots. The include after it brings in
// the meta-object code for a class declared in a .cpp file; without it Q_OBJECT would leave
// undefined symbols at link time.
QTEST_MAIN(PrintersPagesTest)
#include "tst_printers_pages.moc"
