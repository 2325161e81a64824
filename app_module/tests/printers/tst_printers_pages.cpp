#include "agent/tests/e2e/agent_process.h"
#include "harness/app_window_harness.h"

#include "common/async/spawn.h"
#include "common/desktop/local_single_instance.h"
#include "core/analytics/interaction_tracker.h"
#include "core/platform/supervisor/desktop_print_agent_supervisor.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/printers/data/printer_registry.h"
#include "features/printers/module/printers_module.h"
#include "features/printers/presentation/printer_sheets.h"
#include "features/printers/presentation/printers_page.h"
#include "features/printers/runtime/printer_registry_lifecycle.h"
#include "features/printers/state/printers_feature.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_text_field.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/search_select.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/section_cards.h"
#include "testkit/stand_in_cloud/printer_routes.h"
#include "testkit/stand_in_print_agent/print_agent_pairing_routes.h"

#include "shared/widgets/app_icon_button.h"
#include <QLabel>

#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <algorithm>

using namespace apptest;
using namespace qiro::app::printers;
namespace tk = qiro::testkit;

namespace {

// Runs the speed dial's option with this label, as a tap on it does.
template <class Root>
bool tapDialOption(Root &root, const QString &label) {
    if (!QTest::qWaitFor([&] { return root.speedDialOptions().hasConfig(); }, 10000)) return false;
    for (const auto &o : root.speedDialOptions().value()->options)
        if (o.label == label && o.onTap) {
            o.onTap();
            return true;
        }
    return false;
}

// The newest visible widget of that name in the window.
QWidget *named(QWidget *window, const QString &name) {
    const auto all = window->findChildren<QWidget *>(name);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->isVisible()) return *it;
    return nullptr;
}

template <class T>
T *namedAs(QWidget *window, const QString &name) {
    return static_cast<T *>(named(window, name));
}

void click(QWidget *w) { apptest::tap(w); }

// The form builds its parts again after each change: waits for the new one
// to be laid out (see apptest::tap), looking it up again as it may be rebuilt.
void clickWhenShown(QWidget *window, const QString &name) {
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     auto *w = named(window, name);
                     return w && !w->rect().isEmpty();
                 },
                 15000),
             qPrintable(name));
    click(named(window, name));
}

void shootAll(QWidget *w, const QString &name) { apptest::shootAll(w, name, QStringLiteral("printers")); }

std::vector<tk::StandInPrinterState::Printer> samplePrinters() {
    return {{QStringLiteral("p-cash"), QStringLiteral("صندوق")},
            {QStringLiteral("p-kitchen"), QStringLiteral("آشپزخانه"), QStringLiteral("network"), true, false}};
}

} // namespace

class PrintersPagesTest : public QObject {
    Q_OBJECT
private slots:
    void pairListAndManageRules();
    void ruleFormKeepsItsRules();
    void openLocalAgentShowsTheRunningAgent();
    void agentSheetsDoWhatTheySay();
    void agentRemovalKeepsItsStateInTheRegistry();
    void aBranchTheCloudDroppedIsClearedFromThePage();
};

void PrintersPagesTest::pairListAndManageRules() {
    Harness h;
    WindowRun run(h);
    h.signInWithCode();
    QWidget *window = &h.window;
    // A slow agent list: the page stands in with three staggered card skeletons.
    h.cloud->fake().delayNext(QStringLiteral("/v1/vendor/print-agents"), std::chrono::milliseconds(1500));
    run.router().go(QStringLiteral("/printers"));
    QVERIFY(waitForPath(run.router(), QStringLiteral("/printers")));
    PrintersPage *page = nullptr;
    QVERIFY(
        QTest::qWaitFor([&] { return (page = namedAs<PrintersPage>(window, QStringLiteral("printersPage"))); }, 10000));
    QWidget *loading = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (loading = named(window, QStringLiteral("printAgentsLoading"))); }, 5000));
    QCOMPARE(loading->findChildren<QWidget *>(QStringLiteral("printAgentCardSkeleton")).size(), 3);
    QVERIFY(QTest::qWaitFor([&] { return named(window, QStringLiteral("printAgentsEmpty")) != nullptr; }, 10000));
    shootAll(page, QStringLiteral("agents_empty"));

    // The agent shows a code; the pair sheet confirms it for the centre branch.
    const QString code =
        tk::standInRegisterAgent(*h.cloud, QStringLiteral("inst-1"), QStringLiteral("Qiro Print Agent"),
                                 QStringLiteral("127.0.0.1"), 9500, QStringLiteral("local-key-1"));
    QVERIFY(tapDialOption(run.root(), QStringLiteral("اتصال سرویس ابری جدید")));
    PairPrintAgentSheet *sheet = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (sheet = namedAs<PairPrintAgentSheet>(window, QStringLiteral("pairPrintAgentSheet"))); }, 15000));
    QVERIFY(QTest::qWaitFor(
        [&] { return named(window, QStringLiteral("pairBranch_") + standin::kBranchCenterId) != nullptr; }, 10000));
    // Picking a branch rebuilds the sheet; the code field the user types in stays the same widget.
    const QPointer<QWidget> codeFieldAtOpen = named(window, QStringLiteral("pairCodeField"));
    QVERIFY(codeFieldAtOpen);
    click(named(window, QStringLiteral("pairBranch_") + standin::kBranchCenterId));
    QTRY_COMPARE_WITH_TIMEOUT(sheet->selectedBranch(), standin::kBranchCenterId, 15000);
    // Without a code nothing is sent.
    click(named(window, QStringLiteral("pairSubmitButton")));
    QTest::qWait(50);
    QCOMPARE(named(window, QStringLiteral("pairCodeField")), codeFieldAtOpen.data());
    QVERIFY(tk::standInPrinterState(*h.cloud).names.empty());
    auto *codeField = namedAs<AppTextField>(window, QStringLiteral("pairCodeField"));
    QTest::keyClicks(codeField->lineEdit(), QStringLiteral(" ") + code.toLower() + QStringLiteral(" "));
    namedAs<AppTextField>(window, QStringLiteral("pairNameField"))->controller()->setText(QStringLiteral("پیشخوان"));
    shootAll(sheet, QStringLiteral("pair_sheet"));
    click(named(window, QStringLiteral("pairSubmitButton")));
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("pairPrintAgentSheet")); }, 10000));
    QCOMPARE(tk::standInPairingStore(*h.cloud)->devices().size(), 1);
    const QString deviceId = tk::standInPairingStore(*h.cloud)->devices().front().deviceId;
    // The agent's heartbeat brings its printers; the page picks them up.
    tk::standInReportPrinters(*h.cloud, deviceId, samplePrinters());
    QVERIFY(QTest::qWaitFor(
        [&] {
            auto *card = named(window, QStringLiteral("printAgentCard_") + deviceId);
            return card && card->findChildren<QWidget *>(QStringLiteral("printerTile")).size() == 2;
        },
        15000));
    shootAll(page, QStringLiteral("agents"));

    // Details of the agent: its printers and address.
    auto *agentCard = named(window, QStringLiteral("printAgentCard_") + deviceId);
    click(agentCard->findChild<AppCard *>());
    QWidget *details = nullptr;
    QVERIFY(
        QTest::qWaitFor([&] { return (details = named(window, QStringLiteral("printAgentDetailsSheet"))); }, 15000));
    shootAll(details, QStringLiteral("agent_details"));
    // The last contact as every date of the app: Jalali, in Persian digits.
    if (auto *seen = named(details, QStringLiteral("agentLastSeen")))
        QVERIFY2(!static_cast<QLabel *>(seen)->text().contains(QRegularExpression(QStringLiteral("[0-9]"))),
                 qPrintable(static_cast<QLabel *>(seen)->text()));
    static_cast<QiroBottomSheet *>(details)->closeWith(std::nullopt);
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("printAgentDetailsSheet")); }, 15000));

    auto &feature = run.root().printers();
    QCOMPARE(feature.vendorId(), standin::kVendorId);
    QCOMPARE(feature.rulesSelectedBranchId().value_or(QString()), standin::kBranchCenterId);
    QCOMPARE(feature.repository().getLocalAgentKey(standin::kBranchCenterId, standin::kVendorId).value_or(QString()),
             QStringLiteral("local-key-1"));

    // Setup guide, then its hand-over to the direct print sheet.
    click(named(window, QStringLiteral("printersHelpButton")));
    QWidget *guide = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (guide = named(window, QStringLiteral("printSetupGuideSheet"))); }, 15000));
    QVERIFY(named(window, QStringLiteral("guidePrintMark"))); // the large print mark above the four steps
    shootAll(guide, QStringLiteral("setup_guide"));
    click(named(window, QStringLiteral("guideDirectButton")));
    DirectPrintConfigSheet *direct = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (direct = namedAs<DirectPrintConfigSheet>(window, QStringLiteral("directPrintConfigSheet"))); },
        5000));
    QVERIFY(!named(window, QStringLiteral("printSetupGuideSheet")));
    // The saved address came from the agent's report; the key from pairing.
    QCOMPARE(namedAs<AppTextField>(window, QStringLiteral("directIpField"))->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(namedAs<AppTextField>(window, QStringLiteral("directKeyField"))->text(), QStringLiteral("local-key-1"));
    shootAll(direct, QStringLiteral("direct_print"));
    direct->closeWith(std::nullopt);
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("directPrintConfigSheet")); }, 15000));
    // Both sheets count their opening as a view: the agent's details and the direct print set-up.
    waitFor(run.root().interactionTracker().flush());
    const auto sent = h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/interactions"), QStringLiteral("POST"));
    const auto viewed = [&](const char *entityType, const QString &entityId) {
        const QByteArray type = QByteArray(R"("entity_type":")") + entityType + '"';
        const QByteArray id = QByteArray(R"("entity_id":")") + entityId.toUtf8() + '"';
        return std::any_of(sent.begin(), sent.end(),
                           [&](const auto &req) { return req.body.contains(type) && req.body.contains(id); });
    };
    QVERIFY(viewed("printer_agent", deviceId));
    QVERIFY(viewed("printer_config", QStringLiteral("direct_print_sheet")));
    QVERIFY(viewed("printer_agent", QStringLiteral("pair_sheet")));
    QVERIFY(std::any_of(sent.begin(), sent.end(), [&](const auto &req) {
        return req.body.contains(R"("action_name":"pair")") && req.body.contains(deviceId.toUtf8());
    }));

    // Rules: none yet; a new one through the form reaches the cloud.
    page->selectTab(PrinterTab::rules);
    QVERIFY(QTest::qWaitFor([&] { return named(window, QStringLiteral("printRulesEmpty")) != nullptr; }, 10000));
    shootAll(page, QStringLiteral("rules_empty"));
    QVERIFY(tapDialOption(run.root(), QStringLiteral("تعریف قانون چاپ جدید")));
    PrintRuleFormSheet *form = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (form = namedAs<PrintRuleFormSheet>(window, QStringLiteral("printRuleFormSheet"))); }, 15000));
    const QString kitchenPrinter = tk::standInPrinterId(deviceId, QStringLiteral("p-kitchen"));
    QVERIFY(QTest::qWaitFor([&] { return named(window, QStringLiteral("rulePrinterSelect")); }, 10000));
    namedAs<AppSelectInputField>(window, QStringLiteral("rulePrinterSelect"))->choose(kitchenPrinter);
    QTRY_COMPARE_WITH_TIMEOUT(form->candidate().printerId, kitchenPrinter, 15000);
    clickWhenShown(window, QStringLiteral("ruleFulfillment_delivery"));
    QTRY_COMPARE_WITH_TIMEOUT(form->candidate().fulfillmentTypes, (QStringList{"dine_in", "takeaway"}), 15000);
    shootAll(form, QStringLiteral("rule_form"));
    clickWhenShown(window, QStringLiteral("ruleSaveButton"));
    auto &cloudRules = tk::standInPrinterState(*h.cloud).rules;
    QVERIFY(QTest::qWaitFor([&] { return cloudRules.size() == 1; }, 10000));
    QCOMPARE(QString::fromStdString(cloudRules[0]["printer_name"].get<std::string>()), QStringLiteral("آشپزخانه"));
    QCOMPARE(QString::fromStdString(cloudRules[0]["template_kind"].get<std::string>()),
             QStringLiteral("kitchen_ticket"));
    const QString ruleId = QString::fromStdString(cloudRules[0]["id"].get<std::string>());
    QVERIFY(
        QTest::qWaitFor([&] { return named(window, QStringLiteral("printRuleCard_") + ruleId) != nullptr; }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("printRuleFormSheet")); }, 15000));
    // The card's service modes, each chip with its icon, in the rule's order.
    {
        QWidget *types = named(window, QStringLiteral("printRuleCard_") + ruleId)
                             ->findChild<QWidget *>(QStringLiteral("printRuleTypes"));
        QVERIFY(types);
        using qiro::app::AppIcon;
        using qiro::app::AppIconView;
        QList<AppIcon> icons;
        for (auto *icon : types->findChildren<AppIconView *>(QStringLiteral("tintChipIcon")))
            icons << icon->icon();
        QCOMPARE(icons, (QList<AppIcon>{AppIcon::restaurant, AppIcon::shoppingBag}));
    }
    shootAll(page, QStringLiteral("rules"));

    // The same routing again is refused before anything is sent.
    QVERIFY(tapDialOption(run.root(), QStringLiteral("تعریف قانون چاپ جدید")));
    QVERIFY(QTest::qWaitFor(
        [&] { return (form = namedAs<PrintRuleFormSheet>(window, QStringLiteral("printRuleFormSheet"))); }, 15000));
    QVERIFY(QTest::qWaitFor([&] { return named(window, QStringLiteral("rulePrinterSelect")); }, 10000));
    namedAs<AppSelectInputField>(window, QStringLiteral("rulePrinterSelect"))->choose(kitchenPrinter);
    QTRY_COMPARE_WITH_TIMEOUT(form->candidate().printerId, kitchenPrinter, 15000);
    clickWhenShown(window, QStringLiteral("ruleFulfillment_delivery"));
    QTRY_COMPARE_WITH_TIMEOUT(form->candidate().fulfillmentTypes, (QStringList{"dine_in", "takeaway"}), 15000);
    clickWhenShown(window, QStringLiteral("ruleSaveButton"));
    QTest::qWait(200);
    QCOMPARE(cloudRules.size(), std::size_t(1));
    form->setHasUnsavedChanges(false);
    form->closeWith(std::nullopt);
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("printRuleFormSheet")); }, 15000));

    // One copy goes unsaid on the card; two are named.
    QVERIFY(!named(window, QStringLiteral("printRuleCard_") + ruleId)
                 ->findChild<QWidget *>(QStringLiteral("printRuleCopies")));
    // Edit: one more copy.
    click(named(window, QStringLiteral("printRuleCard_") + ruleId)->findChild<AppCard *>());
    QVERIFY(QTest::qWaitFor(
        [&] { return (form = namedAs<PrintRuleFormSheet>(window, QStringLiteral("printRuleFormSheet"))); }, 15000));
    clickWhenShown(window, QStringLiteral("ruleCopiesPlus"));
    QTRY_COMPARE_WITH_TIMEOUT(form->candidate().copies, 2, 15000);
    clickWhenShown(window, QStringLiteral("ruleSaveButton"));
    QVERIFY(QTest::qWaitFor([&] { return cloudRules.size() == 1 && cloudRules[0]["copies"] == 2; }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("printRuleFormSheet")); }, 15000));
    QVERIFY(QTest::qWaitFor(
        [&] {
            QWidget *card = named(window, QStringLiteral("printRuleCard_") + ruleId);
            auto *copies = card ? card->findChild<QWidget *>(QStringLiteral("printRuleCopies")) : nullptr;
            return copies && copies->findChild<QLabel *>() &&
                   copies->findChild<QLabel *>()->text() == QStringLiteral("۲ نسخه");
        },
        10000));

    // A preset replaces the branch's rules.
    click(named(window, QStringLiteral("printPresetButton")));
    QWidget *presets = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (presets = named(window, QStringLiteral("printRouteSetupSheet"))); }, 15000));
    QVERIFY(QTest::qWaitFor([&] { return named(window, QStringLiteral("presetApplyButton"))->isEnabled(); }, 10000));
    shootAll(presets, QStringLiteral("route_setup"));
    click(named(window, QStringLiteral("presetApplyButton")));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return cloudRules.size() == 2 && QString::fromStdString(cloudRules[0]["id"].get<std::string>()) != ruleId;
        },
        10000));
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("printRouteSetupSheet")); }, 15000));
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("printRuleCard_") + ruleId); }, 10000));

    // Delete one rule with undo: it leaves the list at once, the cloud after the undo window.
    const QString doomed = QString::fromStdString(cloudRules[0]["id"].get<std::string>());
    QVERIFY(
        QTest::qWaitFor([&] { return named(window, QStringLiteral("printRuleCard_") + doomed) != nullptr; }, 10000));
    const PrintRoutingRuleModel doomedRule = PrintRoutingRuleModel::fromJson(cloudRules[0]);
    run.root().printers().deleteRuleWithUndo(page, doomedRule, doomedRule.printerName.value_or(QString()));
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("printRuleCard_") + doomed); }, 15000));
    QCOMPARE(cloudRules.size(), std::size_t(2));
    // A reload answered inside the undo window (the cloud still holds the rule) keeps it out.
    waitFor(feature.refreshBranchRules(standin::kBranchCenterId));
    QVERIFY(!named(window, QStringLiteral("printRuleCard_") + doomed));
    // A rule another device added meanwhile, read by a second reload inside the window.
    Json extra = cloudRules[1];
    extra["id"] = "rule-added-elsewhere";
    cloudRules.push_back(extra);
    waitFor(feature.refreshBranchRules(standin::kBranchCenterId));
    QVERIFY(QTest::qWaitFor(
        [&] { return named(window, QStringLiteral("printRuleCard_rule-added-elsewhere")) != nullptr; }, 10000));
    QVERIFY(!named(window, QStringLiteral("printRuleCard_") + doomed));
    // Undo puts the rule back into the list as it stands now: the added one stays.
    auto &undo = run.root().undoDeleteManager();
    QVERIFY(undo.pendingAction());
    undo.undo(undo.pendingAction()->id);
    QVERIFY(
        QTest::qWaitFor([&] { return named(window, QStringLiteral("printRuleCard_") + doomed) != nullptr; }, 10000));
    QVERIFY(named(window, QStringLiteral("printRuleCard_rule-added-elsewhere")));
    cloudRules.pop_back();
    // The second delete goes to the cloud at the window's end.
    run.root().printers().deleteRuleWithUndo(page, doomedRule, doomedRule.printerName.value_or(QString()));
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("printRuleCard_") + doomed); }, 15000));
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
    const QString code =
        tk::standInRegisterAgent(*h.cloud, QStringLiteral("inst-2"), QStringLiteral("Qiro Print Agent"),
                                 QStringLiteral("127.0.0.1"), 9500, QStringLiteral("local-key-2"));
    waitFor(feature.pairDevice(standin::kBranchCenterId, QStringLiteral("پیشخوان"), code));
    const QString deviceId = tk::standInPairingStore(*h.cloud)->devices().front().deviceId;
    tk::standInReportPrinters(*h.cloud, deviceId, samplePrinters());
    waitFor(feature.refreshBranchPrinters(standin::kBranchCenterId));
    const PrintAgentPrinters printers = waitFor(feature.branchPrinters(standin::kBranchCenterId).future());
    QCOMPARE(printers.size(), std::size_t(2));
    const QString firstPrinter = printers.front().id;
    auto &cloudRules = tk::standInPrinterState(*h.cloud).rules;
    const auto rulePosts = [&] {
        return h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/print-routing-rules"), QStringLiteral("POST"));
    };

    run.router().go(QStringLiteral("/printers"));
    PrintersPage *page = nullptr;
    QVERIFY(
        QTest::qWaitFor([&] { return (page = namedAs<PrintersPage>(window, QStringLiteral("printersPage"))); }, 10000));
    page->selectTab(PrinterTab::rules);
    const auto openNew = [&]() -> PrintRuleFormSheet * {
        PrintRuleFormSheet *form = nullptr;
        if (!tapDialOption(run.root(), QStringLiteral("تعریف قانون چاپ جدید"))) return nullptr;
        QTest::qWaitFor(
            [&] { return (form = namedAs<PrintRuleFormSheet>(window, QStringLiteral("printRuleFormSheet"))); }, 15000);
        // The first printer is taken by itself, and that is no change.
        if (!form || !QTest::qWaitFor([&] { return !form->candidate().printerId.isEmpty(); }, 10000)) return nullptr;
        return form;
    };

    // A new rule with every order type and no source: sources null, the first printer.
    PrintRuleFormSheet *form = openNew();
    QVERIFY(form);
    QCOMPARE(form->candidate().printerId, firstPrinter);
    QVERIFY(!form->isDirty());
    QVERIFY(named(window, QStringLiteral("ruleSaveButton"))->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(named(window, QStringLiteral("ruleCopies")), 15000);
    QVERIFY(!named(window, QStringLiteral("ruleDangerZone")));
    // Copies stay within 1 to 5.
    QTRY_VERIFY_WITH_TIMEOUT(named(window, QStringLiteral("ruleCopiesMinus")) &&
                                 !named(window, QStringLiteral("ruleCopiesMinus"))->isEnabled(),
                             15000);
    for (int copies = 2; copies <= 5; ++copies) {
        clickWhenShown(window, QStringLiteral("ruleCopiesPlus"));
        QTRY_COMPARE_WITH_TIMEOUT(form->candidate().copies, copies, 15000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(named(window, QStringLiteral("ruleCopiesPlus")) &&
                                 !named(window, QStringLiteral("ruleCopiesPlus"))->isEnabled(),
                             15000);
    QCOMPARE(namedAs<QLabel>(window, QStringLiteral("ruleCopies"))->text(), QStringLiteral("۵")); // in Persian digits
    shootAll(form, QStringLiteral("rule_form_new"));
    clickWhenShown(window, QStringLiteral("ruleSaveButton"));
    QVERIFY(QTest::qWaitFor([&] { return cloudRules.size() == 1; }, 10000));
    const Json firstBody = Json::parse(rulePosts().last().body.toStdString());
    QVERIFY(firstBody["order_sources"].is_null());
    QCOMPARE(firstBody["copies"], Json(5));
    QCOMPARE(firstBody["printer_id"], Json(firstPrinter.toStdString()));
    QVERIFY(firstBody.contains("printer_name") && firstBody.contains("device_id"));
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("printRuleFormSheet")); }, 15000));

    // Another branch: its own printers (none here), the choice cleared.
    QVERIFY((form = openNew()));
    QVERIFY(!form->isBranchLocked());
    form->chooseBranch(standin::kBranchNorthId);
    QCOMPARE(form->candidate().printerId, QString());
    QVERIFY(form->isDirty());
    QVERIFY(QTest::qWaitFor([&] { return named(window, QStringLiteral("rulePrintersEmpty")) != nullptr; }, 10000));
    QVERIFY(named(window, QStringLiteral("ruleRefreshPrinters")));
    clickWhenShown(window, QStringLiteral("ruleSaveButton"));
    QTest::qWait(100);
    QCOMPARE(cloudRules.size(), std::size_t(1)); // no printer: nothing is sent
    form->chooseBranch(standin::kBranchCenterId);
    QVERIFY(QTest::qWaitFor([&] { return form->candidate().printerId == firstPrinter; }, 10000));
    form->setHasUnsavedChanges(false);
    form->closeWith(std::nullopt);
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("printRuleFormSheet")); }, 15000));

    // The till, then online: each with its twin, in the order chosen.
    QVERIFY((form = openNew()));
    clickWhenShown(window, QStringLiteral("ruleSource_pos_app"));
    QTRY_COMPARE_WITH_TIMEOUT(form->candidate().orderSources, QStringList{QStringLiteral("pos_app")}, 15000);
    clickWhenShown(window, QStringLiteral("ruleSource_online_app"));
    QTRY_COMPARE_WITH_TIMEOUT(form->candidate().orderSources.size(), 2, 15000);
    QCOMPARE(form->sourcesToSave(), (QStringList{QStringLiteral("pos_app"), QStringLiteral("pos_lan"),
                                                 QStringLiteral("online_app"), QStringLiteral("online_web")}));
    clickWhenShown(window, QStringLiteral("ruleSaveButton"));
    QVERIFY(QTest::qWaitFor([&] { return cloudRules.size() == 2; }, 10000));
    QCOMPARE(Json::parse(rulePosts().last().body.toStdString())["order_sources"],
             Json::array({"pos_app", "pos_lan", "online_app", "online_web"}));
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("printRuleFormSheet")); }, 15000));

    // A rule stored for the customer app opens as online, and saves as online.
    cloudRules[1]["order_sources"] = Json::array({"customer_app"});
    const QString ruleId = QString::fromStdString(cloudRules[1]["id"].get<std::string>());
    waitFor(feature.refreshBranchRules(standin::kBranchCenterId));
    QVERIFY(QTest::qWaitFor(
        [&] {
            auto *card = named(window, QStringLiteral("printRuleCard_") + ruleId);
            return card && card->findChild<AppCard *>();
        },
        10000));
    click(named(window, QStringLiteral("printRuleCard_") + ruleId)->findChild<AppCard *>());
    QVERIFY(QTest::qWaitFor(
        [&] { return (form = namedAs<PrintRuleFormSheet>(window, QStringLiteral("printRuleFormSheet"))); }, 15000));
    QCOMPARE(form->candidate().orderSources, QStringList{QStringLiteral("online_app")});
    QVERIFY(form->isBranchLocked());
    // Save waits for a change; putting the value back disables it again.
    auto *save = named(window, QStringLiteral("ruleSaveButton"));
    QVERIFY(!save->isEnabled());
    clickWhenShown(window, QStringLiteral("ruleCopiesPlus"));
    QTRY_VERIFY_WITH_TIMEOUT(named(window, QStringLiteral("ruleSaveButton"))->isEnabled(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(named(window, QStringLiteral("ruleCopiesMinus")) &&
                                 named(window, QStringLiteral("ruleCopiesMinus"))->isEnabled(),
                             15000);
    clickWhenShown(window, QStringLiteral("ruleCopiesMinus"));
    QTRY_VERIFY_WITH_TIMEOUT(!named(window, QStringLiteral("ruleSaveButton"))->isEnabled(), 15000);
    clickWhenShown(window, QStringLiteral("ruleSource_qr_scan"));
    QTRY_VERIFY_WITH_TIMEOUT(named(window, QStringLiteral("ruleSaveButton"))->isEnabled(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(named(window, QStringLiteral("ruleDangerZone")), 15000);
    shootAll(form, QStringLiteral("rule_form_edit"));
    clickWhenShown(window, QStringLiteral("ruleSaveButton"));
    QVERIFY(QTest::qWaitFor(
        [&] {
            return cloudRules[1]["order_sources"] == Json::array({"online_app", "online_web", "qr_scan"});
        },
        10000));
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("printRuleFormSheet")); }, 15000));

    // Delete asks first: "no" keeps the rule and the form.
    click(named(window, QStringLiteral("printRuleCard_") + ruleId)->findChild<AppCard *>());
    QVERIFY(QTest::qWaitFor(
        [&] { return (form = namedAs<PrintRuleFormSheet>(window, QStringLiteral("printRuleFormSheet"))); }, 15000));
    QPointer<PrintRuleFormSheet> editing(form);
    QTRY_VERIFY_WITH_TIMEOUT(named(window, QStringLiteral("ruleDangerZone")), 15000);
    click(namedAs<AppDangerZoneSection>(window, QStringLiteral("ruleDangerZone"))->button());
    QiroBottomSheet *confirm = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (auto *sheet : window->findChildren<QiroBottomSheet *>())
                if (sheet != editing && sheet->isVisible() && sheet != form) confirm = sheet;
            return confirm != nullptr;
        },
        5000));
    shootAll(confirm, QStringLiteral("rule_delete_confirm"));
    confirm->closeWith(QVariant(false));
    QTest::qWait(300);
    QVERIFY(editing && editing->isVisible());
    QCOMPARE(cloudRules.size(), std::size_t(2));
    // "Yes": the form closes and the rule leaves the list; the cloud hears after the undo window.
    QTRY_VERIFY_WITH_TIMEOUT(named(window, QStringLiteral("ruleDangerZone")), 15000);
    click(namedAs<AppDangerZoneSection>(window, QStringLiteral("ruleDangerZone"))->button());
    confirm = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (auto *sheet : window->findChildren<QiroBottomSheet *>())
                if (sheet != editing && sheet->isVisible()) confirm = sheet;
            return confirm != nullptr;
        },
        5000));
    confirm->closeWith(QVariant(true));
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("printRuleFormSheet")); }, 15000));
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("printRuleCard_") + ruleId); }, 15000));
    run.root().undoDeleteManager().flushAll();
    QVERIFY(QTest::qWaitFor([&] { return cloudRules.size() == 1; }, 10000));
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
    const auto restore = qScopeGuard([&dataHome] {
        if (dataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", dataHome);
    });
    QVERIFY2(agent.start(), agent.output.constData());
    const QString socket = DesktopPrintAgentSupervisor::agentSocketName();
    QVERIFY(QTest::qWaitFor([&] { return qiro::common::LocalSingleInstance::isAnswering(socket); }, 60000));

    // The supervisor as the program makes it, but for the program it starts.
    Harness h([](CompositionRootOptions &o) {
        o.desktop.supervisor.isAgentAlive = {};
        o.desktop.supervisor.isProcessRunning = {};
    });
    QVERIFY(waitFor(h.root->startPrintAgentIfEnabled()));
    QVERIFY(h.agentStarts.isEmpty());
    QVERIFY(h.root->desktop().printAgentSupervisor().isKeepingRunning());

    WindowRun run(h);
    h.signInWithCode();
    run.router().go(QStringLiteral("/printers"));
    QVERIFY(waitForPath(run.router(), QStringLiteral("/printers")));
    QWidget *button = nullptr;
    QVERIFY(
        QTest::qWaitFor([&] { return (button = named(&h.window, QStringLiteral("openLocalAgentButton"))); }, 10000));
    click(button);
    QVERIFY2(QTest::qWaitFor([&] { return agent.output.contains("asked to show the window"); }, 20000),
             agent.output.constData());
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
    near.latencyMs = 4;
    qiro::app::lan::LanDeviceInfo far;
    far.deviceName = QStringLiteral("آشپزخانه");
    far.ipAddress = QStringLiteral("127.0.0.2");
    far.port = 9502;
    feature.setLanAgentScan([near, far]() -> QCoro::Task<std::vector<qiro::app::lan::LanDeviceInfo>> {
        co_return std::vector<qiro::app::lan::LanDeviceInfo>{near, far};
    });

    run.router().go(QStringLiteral("/printers"));
    PrintersPage *page = nullptr;
    QVERIFY(
        QTest::qWaitFor([&] { return (page = namedAs<PrintersPage>(window, QStringLiteral("printersPage"))); }, 10000));
    // The owner may pair and keep rules: the dial offers both, and the guide.
    QTRY_VERIFY_WITH_TIMEOUT(run.root().speedDialOptions().hasConfig(), 15000);
    QStringList labels;
    for (const auto &o : run.root().speedDialOptions().value()->options)
        labels << o.label;
    QCOMPARE(labels, (QStringList{QStringLiteral("اتصال سرویس ابری جدید"), QStringLiteral("تعریف قانون چاپ جدید"),
                                  QStringLiteral("راهنمای راه‌اندازی چاپگر")}));

    // The direct-print sheet lists the found agents; a port of 0 is 9500.
    feature.repository().setLocalAgentIp(QStringLiteral("127.0.0.9"), standin::kBranchCenterId);
    qiro::common::spawn(DirectPrintConfigSheet::show(page, feature), QStringLiteral("direct print"));
    QVERIFY(QTest::qWaitFor([&] { return named(window, QStringLiteral("directAgentRow")) != nullptr; }, 15000));
    const auto rows = [&] {
        QMap<QString, bool> out;
        for (auto *row : named(window, QStringLiteral("directPrintConfigSheet"))
                             ->findChildren<QWidget *>(QStringLiteral("directAgentRow")))
            if (row->isVisible()) out[row->property("endpoint").toString()] = row->property("selected").toBool();
        return out;
    };
    QCOMPARE(rows(), (QMap<QString, bool>{{QStringLiteral("127.0.0.1:9500"), false},
                                          {QStringLiteral("127.0.0.2:9502"), false}}));
    // A bare address selects its agent as well.
    namedAs<AppTextField>(window, QStringLiteral("directIpField"))->controller()->setText(QStringLiteral("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(rows().value(QStringLiteral("127.0.0.1:9500")), true, 15000);
    shootAll(named(window, QStringLiteral("directPrintConfigSheet")), QStringLiteral("direct_print_found"));
    // "Use" takes the other agent's address and saves it at once; the sheet stays.
    QWidget *use = nullptr;
    for (auto *b : named(window, QStringLiteral("directPrintConfigSheet"))
                       ->findChildren<QWidget *>(QStringLiteral("directUseAgentButton")))
        if (b->isVisible()) use = b;
    click(use);
    QTRY_COMPARE_WITH_TIMEOUT(feature.repository().getLocalAgentIp(standin::kBranchCenterId).value_or(QString()),
                              QStringLiteral("127.0.0.2:9502"), 15000);
    // The other printer screens read the same saved address.
    QCOMPARE(feature.localAgentIp().value(), std::optional<QString>(QStringLiteral("127.0.0.2:9502")));
    QVERIFY(named(window, QStringLiteral("directPrintConfigSheet")));
    QTRY_COMPARE_WITH_TIMEOUT(rows().value(QStringLiteral("127.0.0.2:9502")), true, 15000);
    // A test against an address where no agent listens says so, in red.
    namedAs<AppTextField>(window, QStringLiteral("directIpField"))
        ->controller()
        ->setText(QStringLiteral("127.0.0.1:1"));
    namedAs<AppTextField>(window, QStringLiteral("directKeyField"))->controller()->setText(QString());
    auto *direct = namedAs<DirectPrintConfigSheet>(window, QStringLiteral("directPrintConfigSheet"));
    QVERIFY(!waitFor(direct->testConnection()));
    QVERIFY(namedAs<QLabel>(window, QStringLiteral("directTestResult"))->text().startsWith(u"عدم پاسخگویی"));
    shootAll(direct, QStringLiteral("direct_print_failed_test"));
    direct->closeWith(std::nullopt);
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("directPrintConfigSheet")); }, 15000));

    // Disconnecting from the details sheet asks there first, then leaves the list with undo.
    QVERIFY(QTest::qWaitFor([&] { return named(window, QStringLiteral("printAgentCard_") + deviceId); }, 10000));
    qiro::common::spawn(page->openAgentDetails(deviceId), QStringLiteral("agent details"));
    QVERIFY(QTest::qWaitFor([&] { return named(window, QStringLiteral("agentDisconnectButton")); }, 15000));
    shootAll(named(window, QStringLiteral("printAgentDetailsSheet")), QStringLiteral("agent_details_danger"));
    click(named(window, QStringLiteral("agentDisconnectButton")));
    QVERIFY(QTest::qWaitFor([&] { return named(window, QStringLiteral("qiro_confirm_ok")); }, 15000));
    bool asked = false;
    for (auto *l : window->findChildren<QLabel *>())
        if (l->isVisible() && l->text().contains(QStringLiteral("برای اتصال مجدد باید کد اتصال جدید وارد شود.")))
            asked = true;
    QVERIFY(asked);
    click(named(window, QStringLiteral("qiro_confirm_ok")));
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("printAgentDetailsSheet")); }, 15000));
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("printAgentCard_") + deviceId); }, 15000));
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
    const auto state = [&] { return registry->exclusion(vendor, branch, deviceId).value_or(QStringLiteral("shown")); };

    run.router().go(QStringLiteral("/printers"));
    PrintersPage *page = nullptr;
    QVERIFY(
        QTest::qWaitFor([&] { return (page = namedAs<PrintersPage>(window, QStringLiteral("printersPage"))); }, 10000));
    const auto card = [&] { return named(window, QStringLiteral("printAgentCard_") + deviceId); };
    QVERIFY(QTest::qWaitFor([&] { return card() != nullptr; }, 10000));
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
    QCOMPARE(state(), QStringLiteral("undo"));
    QVERIFY(QTest::qWaitFor([&] { return card() == nullptr; }, 15000));
    waitFor(feature.refreshAgents());
    QVERIFY(card() == nullptr);
    QVERIFY(undo.pendingAction());
    undo.undo(undo.pendingAction()->id);
    QCOMPARE(state(), QStringLiteral("shown"));
    QVERIFY(QTest::qWaitFor([&] { return card() != nullptr; }, 10000));
    QCOMPARE(deletes(), 0);

    // The cloud refuses the delete: it waits in the registry and the page says so.
    h.cloud->fake().failNext(QStringLiteral("/v1/vendor/print-agents/") + deviceId, 503, 1,
                             QByteArrayLiteral(R"({"message":"سرویس موقتاً در دسترس نیست"})"), QStringLiteral("DELETE"));
    QVERIFY(!named(window, QStringLiteral("printAgentPendingRemoval")));
    feature.deleteDeviceWithUndo(page, device());
    undo.flushAll();
    QTRY_COMPARE_WITH_TIMEOUT(deletes(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("pending"), 15000);
    QVERIFY(
        QTest::qWaitFor([&] { return named(window, QStringLiteral("printAgentPendingRemoval")) != nullptr; }, 10000));
    QVERIFY(card() == nullptr);
    shootAll(page, QStringLiteral("agents_pending_removal"));

    // The registry's next round for waiting removals takes it to the cloud.
    waitFor(run.root().printerRegistryLifecycle().refresh(true));
    QTRY_COMPARE_WITH_TIMEOUT(deletes(), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("revoked"), 15000);
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("printAgentPendingRemoval")); }, 10000));
}

void PrintersPagesTest::aBranchTheCloudDroppedIsClearedFromThePage() {
    Harness h;
    WindowRun run(h);
    h.signInWithCode();
    QWidget *window = &h.window;
    CompositionRoot &root = run.root();
    PrintersFeature &feature = root.printers();
    run.router().go(QStringLiteral("/printers"));
    QVERIFY(waitForPath(run.router(), QStringLiteral("/printers")));
    QVERIFY(QTest::qWaitFor([&] { return named(window, QStringLiteral("printAgentsEmpty")) != nullptr; }, 10000));
    // The check the registry's lifecycle made at sign-in has ended (a second check shares its fetch).
    QVERIFY(qiro::common::waitFor(root.printersModule().branchRecovery().check()).has_value());

    const QString gone = QStringLiteral("branch-closed-1");
    feature.repository().setLocalAgentIp(QStringLiteral("10.0.0.9:9500"), gone, true);
    PrinterBranchRecovery &recovery = root.printersModule().branchRecovery();
    const auto asked = [&] { return recovery.fetchCount(); };
    const auto before = asked();

    // Another failure of the list leaves the branch as it is.
    h.cloud->fake().failNext(QStringLiteral("/v1/vendor/print-agents"), 500);
    root.vendorContext().setBranchFilter(gone);
    QVERIFY(QTest::qWaitFor([&] { return feature.agentsList().state().hasError(); }, 10000));
    // The page renders the failure as it arrives; a check would have started its fetch by then.
    QCoreApplication::processEvents();
    QCOMPARE(asked(), before);
    QCOMPARE(root.vendorContext().state().selectedBranchId, std::optional<QString>(gone));

    // The cloud no longer knows the branch: the page has the branches checked, and
    // the branch's selection and saved agent address go.
    h.cloud->fake().failNext(QStringLiteral("/v1/vendor/print-agents"), 404);
    qiro::common::waitFor(feature.refreshAgents());
    QVERIFY(QTest::qWaitFor([&] { return root.vendorContext().state().selectedBranchId != gone; }, 10000));
    QCOMPARE(asked(), before + 1);
    QVERIFY(QTest::qWaitFor([&] { return !feature.repository().getLocalAgentIp(gone); }, 5000));
}

QTEST_MAIN(PrintersPagesTest)
#include "tst_printers_pages.moc"
