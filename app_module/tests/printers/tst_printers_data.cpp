#include "harness/app_window_harness.h"

#include "app/lan_hub_parts.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/lan/hub_tables/hub_print_part.h"
#include "features/printers/data/printer_registry.h"
#include "features/printers/module/printers_module.h"
#include "features/printers/presentation/pair_print_agent_sheet.h"
#include "features/printers/runtime/printer_registry_lifecycle.h"
#include "features/printers/state/local_agent_state.h"
#include "features/printers/state/printers_feature.h"
#include "testkit/stand_in_cloud/printer_routes.h"

#include "core/errors/app_error.h"
#include "core/errors/state_error.h"
#include "core/storage/auth_storage.h"
#include "core/storage/preferences_storage.h"
#include "core/undo/undo_delete_manager.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/data/local_account_data.h"
#include "features/auth/state/auth_controller.h"

#include <QApplication>

using namespace qiro::app;
using namespace qiro::app::printers;
using qiro::common::waitFor;
namespace standin = qiro::testkit::standin;
namespace tk = qiro::testkit;

namespace {

const QString kAgentKey = QStringLiteral("agent-local-key-1234");

// The shared app harness, signed in as the sample owner, with the printer
// side of the stand-in at hand.
struct Harness : apptest::Harness {
    Harness() { clock.setNow(QDateTime::currentDateTimeUtc()); }

    void signIn() { signInWithCode(); }
    PrintersFeature &feature() { return live->printers(); }
    PrintAgentRepository &repo() { return live->printers().repository(); }
    tk::StandInPrinterState &cloudPrinters() { return tk::standInPrinterState(*cloud); }

    // An agent shows a code; the pairing confirms it (as the pair sheet does).
    QString registerAgent(const QString &name = QStringLiteral("Qiro Print Agent")) {
        return tk::standInRegisterAgent(*cloud, QStringLiteral("inst-%1").arg(++agents), name,
                                        QStringLiteral("127.0.0.1"), 9600, kAgentKey);
    }
    // The agent reports a cashier and a kitchen printer.
    void reportPrinters(const QString &deviceId) {
        tk::standInReportPrinters(*cloud, deviceId,
                                  {{QStringLiteral("p-cash"), QStringLiteral("صندوق")},
                                   {QStringLiteral("p-kitchen"), QStringLiteral("آشپزخانه")}});
    }
    QString printerId(const QString &deviceId, const char *agentPrinterId) {
        return tk::standInPrinterId(deviceId, QString::fromLatin1(agentPrinterId));
    }
    QStringList cloudRuleIds() {
        QStringList ids;
        for (const auto &rule : cloudPrinters().rules)
            ids << QString::fromStdString(rule["id"].get<std::string>());
        return ids;
    }

    int agents = 0;
};

Json rulePayload(const QString &branch, const QString &printerId, const char *kind) {
    Json p = Json::object();
    p["branch_id"] = branch.toStdString();
    p["printer_id"] = printerId.toStdString();
    p["template_kind"] = kind;
    p["copies"] = 1;
    p["is_active"] = true;
    return p;
}

QStringList idsOf(const PrintRules &rules) {
    QStringList ids;
    for (const auto &r : rules)
        ids << r.id;
    return ids;
}

} // namespace

class PrintersDataTest : public QObject {
    Q_OBJECT
private slots:
    void pairingListsAgentAndKeepsKeyInSecureStorage();
    void pairingKeepsToTheAccountAndBranchAskedFor_data();
    void pairingKeepsToTheAccountAndBranchAskedFor();
    void rulesReachTheCloudAndLocalStores();
    void presetFailureKeepsPreviousRules();
    void localAgentKeyNames_data();
    void localAgentKeyNames();
    void legacyDefaultKeyMovesToTheVendor_data();
    void legacyDefaultKeyMovesToTheVendor();
    void localAgentStateSavesAndRereads();
    void agentAddressFromReport_data();
    void agentAddressFromReport();
    void accountResetForgetsSavedAgentData();
    void aBranchTheAccountLostLosesItsPrinterState();
    void aStalledCloudFailsTheAgentListSoon();
    void printerListFollowsTheRegistry();
    void idsStayOneSegmentOfThePath();
    void optimisticRuleChangeShowsAtOnceAndGoesBack();
    void ruleDeleteLeavesTheListThatShowsIt_data();
    void ruleDeleteLeavesTheListThatShowsIt();
    void theRulesBranchChoiceGoesWithItsVendor();
    void agentCacheAnswersWhileFresh_data();
    void agentCacheAnswersWhileFresh();
    void removedAgentLeavesTheHubsPrinters();
    void aRetriedRemovalLeavesTheStoredPrinters();

private:
    // A client for repositories that only use their local stores.
    Harness &local() {
        if (!local_) local_ = std::make_unique<Harness>();
        return *local_;
    }
    std::unique_ptr<Harness> local_;
};

void PrintersDataTest::pairingListsAgentAndKeepsKeyInSecureStorage() {
    Harness h;
    h.signIn();
    waitFor(h.repo().ready());
    const QString branch = standin::kBranchCenterId;
    const QString code = h.registerAgent();
    QVERIFY(!code.isEmpty());

    // A wrong code is refused by the cloud.
    QVERIFY_THROWS_EXCEPTION(AppError, waitFor(h.repo().pairDevice(branch, std::nullopt, QStringLiteral("ZZZZZZ"))));

    const auto device = waitFor(h.repo().pairDevice(branch, QStringLiteral("پیشخوان"), code.toLower()));
    QCOMPARE(device.branchId, branch);
    QCOMPARE(device.name, QStringLiteral("پیشخوان"));
    QVERIFY(h.repo().hasPendingPostPairRulePrompt(branch, standin::kVendorId));

    h.reportPrinters(device.id);
    const auto agents = waitFor(h.repo().listDevices(branch, true));
    QCOMPARE(agents.size(), std::size_t(1));
    QCOMPARE(agents[0].id, device.id);
    QVERIFY(agents[0].isOnline);
    QCOMPARE(agents[0].printers.size(), std::size_t(2));
    // The other branch has none.
    QVERIFY(waitFor(h.repo().listDevices(standin::kBranchNorthId, true)).empty());

    // The key lives in secure storage only, as the registry's credential of
    // the agent; the branch's own key and address are for pairings without a registry.
    const QString keyName =
        QStringLiteral("printer_registry_v1/") + standin::kVendorId + "/" + branch + "/" + device.id;
    QCOMPARE(h.secure->values[keyName], kAgentKey);
    QCOMPARE(waitFor(h.repo().registry()->credential(standin::kVendorId, branch, device.id)),
             std::optional<QString>(kAgentKey));
    QVERIFY(!h.repo().getLocalAgentKey(branch, standin::kVendorId, false));
    QCOMPARE(agents[0].localIp, std::optional<QString>(QStringLiteral("127.0.0.1")));

    // Printers from the cloud carry the key; the registry's copies, and what the app stores, do not.
    const auto printers = waitFor(h.repo().fetchPrinters(branch, true));
    QCOMPARE(printers.size(), std::size_t(2));
    QVERIFY(!printers[0].deviceLocalPairingKey);
    const auto cached = h.root->preferences().getBranchPrintersCache(branch);
    QVERIFY(cached && cached->contains(QStringLiteral("صندوق")));
    QVERIFY(!cached->contains(kAgentKey));
    for (const Json &row : h.root->appDatabase().getLocalPrinters(branch))
        QVERIFY(!row.contains("device_local_pairing_key"));
    for (const QString &key : h.root->sharedPreferences().getKeys()) {
        const auto text = h.root->sharedPreferences().getString(key);
        QVERIFY2(!text || !text->contains(kAgentKey), qPrintable(key));
    }

    // Removing the agent forgets it here and at the cloud.
    waitFor(h.repo().deleteDevice(device.id, branch));
    QVERIFY(waitFor(h.repo().listDevices(branch, true)).empty());
    QVERIFY(!h.repo().getLocalAgentKey(branch, standin::kVendorId));
    QVERIFY(h.root->appDatabase().getLocalPrinters(branch).empty());
}

void PrintersDataTest::pairingKeepsToTheAccountAndBranchAskedFor_data() {
    QTest::addColumn<QString>("replyVendor");
    QTest::addColumn<QString>("replyBranch");
    QTest::addColumn<bool>("removalRunning");
    QTest::addColumn<bool>("signedOutMeanwhile");
    QTest::addColumn<QString>("refusal"); // empty: paired
    const QString scope = QStringLiteral("Printer agent pairing scope changed");
    QTest::newRow("another vendor's agent")
        << standin::kOtherVendorId << standin::kBranchCenterId << false << false << scope;
    QTest::newRow("another branch's agent") << standin::kVendorId << standin::kBranchNorthId << false << false << scope;
    QTest::newRow("its removal still running")
        << standin::kVendorId << standin::kBranchCenterId << true << false
        << QStringLiteral("Wait for printer agent removal to finish before pairing again");
    QTest::newRow("account cleared meanwhile")
        << standin::kVendorId << standin::kBranchCenterId << false << true << QStringLiteral("Printer account changed");
    QTest::newRow("no branch in the reply") << standin::kVendorId << QString() << false << false << QString();
}

// The cloud's reply is checked against what was asked: an agent of another
// vendor or branch, one whose removal has not finished, or a reply that comes
// after the account's data was cleared is refused and recorded nowhere.
void PrintersDataTest::pairingKeepsToTheAccountAndBranchAskedFor() {
    QFETCH(QString, replyVendor);
    QFETCH(QString, replyBranch);
    QFETCH(bool, removalRunning);
    QFETCH(bool, signedOutMeanwhile);
    QFETCH(QString, refusal);
    Harness h;
    h.signIn();
    waitFor(h.repo().ready());
    const QString branch = standin::kBranchCenterId;
    const QString vendor = *h.repo().registryVendor();
    QString deviceId = QStringLiteral("dev-reply-1");
    std::optional<QCoro::Task<void>> removal;
    if (removalRunning) {
        deviceId = waitFor(h.repo().pairDevice(branch, std::nullopt, h.registerAgent())).id;
        h.repo().clearPendingPostPairRulePrompt(branch, vendor);
        // The cloud takes its time over the removal; the pairing comes meanwhile.
        h.cloud->fake().delayNext(QStringLiteral("/v1/vendor/print-agents/") + deviceId,
                                  std::chrono::milliseconds(3000), 1, QStringLiteral("DELETE"));
        removal.emplace(h.repo().deleteDevice(deviceId, branch));
    }
    Json device = Json::object({{"id", deviceId.toStdString()},
                                {"vendor_id", replyVendor.toStdString()},
                                {"location_id", replyBranch.toStdString()},
                                {"name", "Counter PC"},
                                {"local_pairing_key", kAgentKey.toStdString()},
                                {"local_ip", "127.0.0.1"},
                                {"local_port", 9600},
                                {"printers", Json::array()}});
    h.cloud->fake().answerJson(
        QStringLiteral("POST"), QStringLiteral("/v1/vendor/print-agents/pair"), 200,
        QByteArray::fromStdString(Json::object({{"success", true}, {"data", {{"device", device}}}}).dump()));
    if (signedOutMeanwhile)
        h.cloud->fake().delayNext(QStringLiteral("/v1/vendor/print-agents/pair"), std::chrono::milliseconds(1500));
    const auto agentsBefore = h.repo().registry()->agents(vendor, branch).size();

    auto pairing = h.repo().pairDevice(branch, std::nullopt, QStringLiteral("ab12cd"));
    if (signedOutMeanwhile) waitFor(h.repo().resetAccount());
    std::exception_ptr failure;
    try {
        waitFor(std::move(pairing));
    } catch (...) {
        failure = std::current_exception();
    }
    if (removal) waitFor(std::move(*removal));

    if (refusal.isEmpty()) {
        QVERIFY(!failure);
        // The branch asked for stands in for the one the reply left out.
        QVERIFY(h.repo().hasPendingPostPairRulePrompt(branch, vendor));
        return;
    }
    QVERIFY(failure);
    QCOMPARE(PairPrintAgentSheet::pairingFailureText(failure), QStringLiteral("Bad state: ") + refusal);
    // Nothing of the refused agent is recorded: no prompt, no registry entry, no key.
    const QString now = h.repo().registryVendor().value_or(QString());
    QVERIFY(!h.repo().hasPendingPostPairRulePrompt(branch, vendor));
    QVERIFY(!h.repo().hasPendingPostPairRulePrompt(standin::kBranchNorthId, vendor));
    QCOMPARE(h.repo().registry()->agents(vendor, branch).size(),
             signedOutMeanwhile || removalRunning ? std::size_t(0) : agentsBefore);
    QVERIFY(h.repo().registry()->agents(vendor, standin::kBranchNorthId).empty());
    QVERIFY(!h.repo().getLocalAgentKey(branch, now, false));
    if (!removalRunning) QVERIFY(!waitFor(h.repo().registry()->credential(vendor, branch, deviceId)));
}

void PrintersDataTest::rulesReachTheCloudAndLocalStores() {
    Harness h;
    h.signIn();
    const QString branch = standin::kBranchCenterId;
    const auto device = waitFor(h.repo().pairDevice(branch, std::nullopt, h.registerAgent()));
    h.reportPrinters(device.id);
    waitFor(h.repo().fetchPrinters(branch, true));
    const QString cashier = h.printerId(device.id, "p-cash");

    // The payload names only the printer: its name and agent ids are filled in here.
    auto created = waitFor(h.repo().createPrintRule(rulePayload(branch, cashier, "classic_boxed_receipt")));
    QCOMPARE(created.printerName, std::optional<QString>(QStringLiteral("صندوق")));
    QCOMPARE(h.cloudPrinters().rules.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(h.cloudPrinters().rules[0]["agent_printer_id"].get<std::string>()),
             QStringLiteral("p-cash"));
    QVERIFY(!h.repo().hasPendingPostPairRulePrompt(branch, standin::kVendorId));
    QCOMPARE(idsOf(waitFor(h.repo().fetchPrintRules(branch))), QStringList{created.id});

    Json patch = Json::object();
    patch["branch_id"] = branch.toStdString();
    patch["copies"] = 3;
    patch["printer_id"] = h.printerId(device.id, "p-kitchen").toStdString();
    patch["printer_name"] = "";
    const auto updated = waitFor(h.repo().updatePrintRule(created.id, patch));
    QCOMPARE(updated.copies, 3);
    QCOMPARE(updated.printerName, std::optional<QString>(QStringLiteral("آشپزخانه")));
    const auto local = h.root->appDatabase().getLocalPrintRules(branch);
    QCOMPARE(local.size(), std::size_t(1));
    QCOMPARE(local[0]["copies"].get<int>(), 3);

    // A rule for an unknown printer is refused and nothing is stored.
    QVERIFY_THROWS_EXCEPTION(AppError,
                             waitFor(h.repo().createPrintRule(rulePayload(branch, "missing", "kitchen_ticket"))));
    QCOMPARE(h.root->appDatabase().getLocalPrintRules(branch).size(), std::size_t(1));

    waitFor(h.repo().deletePrintRule(created.id, branch));
    QVERIFY(h.cloudPrinters().rules.empty());
    QVERIFY(h.root->appDatabase().getLocalPrintRules(branch).empty());
    QCOMPARE(h.root->preferences().getBranchPrintRulesCache(branch).value_or(QString()), QStringLiteral("[]"));
}

void PrintersDataTest::presetFailureKeepsPreviousRules() {
    Harness h;
    h.signIn();
    const QString branch = standin::kBranchCenterId;
    const auto device = waitFor(h.repo().pairDevice(branch, std::nullopt, h.registerAgent()));
    h.reportPrinters(device.id);
    waitFor(h.repo().fetchPrinters(branch, true));
    const QString cashier = h.printerId(device.id, "p-cash");
    const QString kitchen = h.printerId(device.id, "p-kitchen");
    waitFor(h.repo().createPrintRule(rulePayload(branch, cashier, "classic_boxed_receipt")));
    waitFor(h.repo().createPrintRule(rulePayload(branch, kitchen, "kitchen_ticket")));
    const QStringList before = h.cloudRuleIds();
    QCOMPARE(before.size(), 2);

    // The kitchen rule is created, then the receipt rule fails (unknown cashier printer).
    Json preset = Json::object();
    preset["branch_id"] = branch.toStdString();
    preset["preset_type"] = "separateKitchenAndCashier";
    preset["cashier_printer_id"] = "no-such-printer";
    preset["kitchen_printer_id"] = kitchen.toStdString();
    QVERIFY_THROWS_EXCEPTION(AppError, waitFor(h.repo().applyPrintPreset(preset)));
    QCOMPARE(h.cloudRuleIds(), before);
    QCOMPARE(idsOf(waitFor(h.repo().fetchPrintRules(branch, true))), before);
    QCOMPARE(h.root->appDatabase().getLocalPrintRules(branch).size(), std::size_t(2));

    // The same preset with both printers replaces the old rules.
    preset["cashier_printer_id"] = cashier.toStdString();
    const auto rules = waitFor(h.repo().applyPrintPreset(preset));
    QCOMPARE(rules.size(), std::size_t(2));
    QCOMPARE(rules[0].templateKind, std::optional<QString>(QStringLiteral("kitchen_ticket")));
    QCOMPARE(rules[0].printerId, kitchen);
    QCOMPARE(rules[1].templateKind, std::optional<QString>(QStringLiteral("classic_boxed_receipt")));
    QCOMPARE(h.cloudRuleIds(), idsOf(rules));
    QCOMPARE(idsOf(waitFor(h.repo().fetchPrintRules(branch))), idsOf(rules));
}

void PrintersDataTest::localAgentKeyNames_data() {
    QTest::addColumn<QStringList>("stored"); // name=value pairs already in secure storage
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<QString>("expected"); // "<none>" for none
    QTest::addColumn<QStringList>("namesAfter");
    QTest::newRow("branch-only entry moves to the vendor name")
        << QStringList{"print_agent_local_key_b1= k1 "} << "b1"
        << "v1" << true << "k1" << QStringList{"print_agent_local_key_v1_b1"};
    QTest::newRow("vendor never falls back to the plain default")
        << QStringList{"print_agent_local_key_default=plain"} << "b1"
        << "v1" << true << "<none>" << QStringList{"print_agent_local_key_default"};
    QTest::newRow("vendor default") << QStringList{"print_agent_local_key_v1_default=vd"} << "b1"
                                    << "v1" << true << "vd" << QStringList{"print_agent_local_key_v1_default"};
    QTest::newRow("no fallback for a branch without entry")
        << QStringList{"print_agent_local_key_v1_default=vd"} << "b1"
        << "v1" << false << "<none>" << QStringList{"print_agent_local_key_v1_default"};
    QTest::newRow("blank branch entry gives the default")
        << QStringList{"print_agent_local_key_b1=  ", "print_agent_local_key_default=d"} << "b1"
        << "" << true << "d" << QStringList{"print_agent_local_key_b1", "print_agent_local_key_default"};
}

void PrintersDataTest::localAgentKeyNames() {
    QFETCH(QStringList, stored);
    QFETCH(QString, branch);
    QFETCH(QString, vendor);
    QFETCH(bool, fallback);
    QFETCH(QString, expected);
    QFETCH(QStringList, namesAfter);
    // Keys that an older release left in the plain preferences are moved into secure storage at start.
    std::map<QString, PreferenceValue> prefs;
    for (const QString &pair : stored)
        prefs[pair.section(u'=', 0, 0)] = pair.section(u'=', 1);
    SharedPreferences shared(std::make_unique<MemoryPreferencesBackend>(prefs));
    FakeSecureStorage secure;
    PrintAgentApi api(local().root->apiClient());
    PrintAgentRepository repo({api, nullptr, shared, nullptr, secure, {}});
    waitFor(repo.ready());
    for (const auto &[key, value] : prefs)
        QVERIFY(!shared.containsKey(key));
    const auto key = repo.getLocalAgentKey(branch, vendor, fallback);
    QCOMPARE(key.value_or(QStringLiteral("<none>")), expected);
    QTRY_COMPARE(secure.writeCount + secure.removeCount >= int(stored.size()), true);
    QTest::qWait(0);
    QStringList names;
    for (const auto &[name, value] : secure.values)
        names << name;
    QCOMPARE(names, namesAfter);
}

void PrintersDataTest::legacyDefaultKeyMovesToTheVendor_data() {
    QTest::addColumn<QString>("legacy");
    QTest::addColumn<bool>("beforeStartUp"); // read while the key is still in the plain preferences
    QTest::addColumn<QString>("expected");   // "<none>" for none
    QTest::newRow("moved into secure storage at start") << " old-key " << false << "old-key";
    QTest::newRow("still in the plain preferences") << "old-key" << true << "old-key";
    QTest::newRow("blank entry is no key") << "  " << false << "<none>";
}

void PrintersDataTest::legacyDefaultKeyMovesToTheVendor() {
    QFETCH(QString, legacy);
    QFETCH(bool, beforeStartUp);
    QFETCH(QString, expected);
    const QString unscoped = QStringLiteral("print_agent_local_key_default");
    const QString vendorDefault = QStringLiteral("print_agent_local_key_v1_default");
    std::map<QString, PreferenceValue> prefs{{unscoped, legacy}};
    SharedPreferences shared(std::make_unique<MemoryPreferencesBackend>(prefs));
    FakeSecureStorage secure;
    PrintAgentApi api(local().root->apiClient());
    PrintAgentRepository repo({api, nullptr, shared, nullptr, secure, {}});
    if (!beforeStartUp) waitFor(repo.ready());
    const LocalAgentScope scope{[&repo]() -> PrintAgentRepository & { return repo; },
                                [] { return QStringLiteral("b1"); }, [] { return QStringLiteral("v1"); }};
    // The first build with a vendor already finds the moved key.
    LocalAgentKeyNotifier key(scope);
    QCOMPARE(key.value().value_or(QStringLiteral("<none>")), expected);
    waitFor(repo.ready());
    QTRY_VERIFY(!secure.values.count(unscoped) || expected == QLatin1String("<none>"));
    QVERIFY(!shared.containsKey(unscoped));
    if (expected == QLatin1String("<none>")) {
        QVERIFY(!secure.values.count(vendorDefault));
        return;
    }
    QTRY_COMPARE(secure.values.count(vendorDefault), size_t(1));
    QCOMPARE(secure.values.at(vendorDefault), expected);
    QVERIFY(!secure.values.count(unscoped));
    QVERIFY(!repo.migrateLegacyDefaultKeyToVendor(QStringLiteral("v1")));
    // A repository started afterwards reads the same key.
    PrintAgentRepository again({api, nullptr, shared, nullptr, secure, {}});
    waitFor(again.ready());
    QCOMPARE(again.getLocalAgentKey(QStringLiteral("b2"), QStringLiteral("v1")), std::optional<QString>(expected));
}

void PrintersDataTest::localAgentStateSavesAndRereads() {
    SharedPreferences shared(std::make_unique<MemoryPreferencesBackend>());
    FakeSecureStorage secure;
    PrintAgentApi api(local().root->apiClient());
    PrintAgentRepository repo({api, nullptr, shared, nullptr, secure, {}});
    waitFor(repo.ready());
    QString branch = QStringLiteral("b1");
    const LocalAgentScope scope{[&repo]() -> PrintAgentRepository & { return repo; }, [&branch] { return branch; },
                                [] { return QStringLiteral("v1"); }};
    LocalAgentIpNotifier ip(scope);
    LocalAgentKeyNotifier key(scope);
    QCOMPARE(ip.value(), std::nullopt);
    QCOMPARE(key.value(), std::nullopt);

    // A key saved for one branch is the vendor's default for the others.
    key.setKey(QStringLiteral(" k1 "));
    ip.setIp(QStringLiteral(" 10.0.0.5:9500 "));
    QCOMPARE(key.value(), std::optional<QString>(QStringLiteral("k1")));
    QCOMPARE(ip.value(), std::optional<QString>(QStringLiteral("10.0.0.5:9500")));
    branch = QStringLiteral("b2");
    key.rebuild();
    ip.rebuild();
    QCOMPARE(key.value(), std::optional<QString>(QStringLiteral("k1")));
    QCOMPARE(ip.value(), std::optional<QString>(QStringLiteral("10.0.0.5:9500")));

    // Clearing drops the branch's own key; the default shows again on the next read.
    key.setKey(QStringLiteral("k2"));
    key.clearKey();
    QCOMPARE(key.value(), std::nullopt);
    key.rebuild();
    QCOMPARE(key.value(), std::optional<QString>(QStringLiteral("k2")));
    QVERIFY(!repo.getLocalAgentKey(branch, QStringLiteral("v1"), false));

    // An empty address is kept as empty text, not as none.
    ip.setIp(QString());
    ip.rebuild();
    QCOMPARE(ip.value(), std::optional<QString>(QString()));

    // Without a branch only the default entries are written, and clearing removes them.
    branch.clear();
    ip.setIp(QStringLiteral("10.0.0.7"));
    QVERIFY(!shared.containsKey(QStringLiteral("print_agent_lan_ip_")));
    QCOMPARE(shared.getString(QStringLiteral("print_agent_lan_ip_default")),
             std::optional<QString>(QStringLiteral("10.0.0.7")));
    key.clearKey();
    key.rebuild();
    QCOMPARE(key.value(), std::nullopt);
    branch = QStringLiteral("b2");
    key.rebuild();
    QCOMPARE(key.value(), std::nullopt);
}

void PrintersDataTest::agentAddressFromReport_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("saved");
    QTest::newRow("default port left out") << "10.0.0.5" << 9500 << "10.0.0.5";
    QTest::newRow("other port appended") << "10.0.0.5" << 9600 << "10.0.0.5:9600";
    QTest::newRow("address with port kept") << "10.0.0.5:9700" << 9600 << "10.0.0.5:9700";
}

void PrintersDataTest::agentAddressFromReport() {
    QFETCH(QString, ip);
    QFETCH(int, port);
    QFETCH(QString, saved);
    SharedPreferences shared(std::make_unique<MemoryPreferencesBackend>());
    FakeSecureStorage secure;
    PrintAgentApi api(local().root->apiClient());
    PrintAgentRepository repo({api, nullptr, shared, nullptr, secure, {}});
    PrintAgentDeviceModel device;
    device.id = QStringLiteral("d1");
    device.branchId = QStringLiteral("b1");
    device.localIp = ip;
    device.localPort = port;
    repo.syncDevicesCredentials({device});
    QCOMPARE(repo.getLocalAgentIp(QStringLiteral("b1")), std::optional<QString>(saved));
    QCOMPARE(repo.getLocalAgentIp(QStringLiteral("other")), std::optional<QString>(saved));
    // An agent that now reports another address replaces a saved LAN address, not a loopback one.
    repo.setLocalAgentIp(QStringLiteral("192.168.1.20:9600"), QStringLiteral("b1"), false);
    repo.reconcileLocalAgentState(QStringLiteral("b1"), {device});
    QCOMPARE(repo.getLocalAgentIp(QStringLiteral("b1")), std::optional<QString>(ip));
    repo.setLocalAgentIp(QStringLiteral("127.0.0.1:9600"), QStringLiteral("b1"), false);
    repo.reconcileLocalAgentState(QStringLiteral("b1"), {device});
    QCOMPARE(repo.getLocalAgentIp(QStringLiteral("b1")), std::optional<QString>(QStringLiteral("127.0.0.1:9600")));
}

void PrintersDataTest::accountResetForgetsSavedAgentData() {
    Harness h;
    h.signIn();
    const QString branch = standin::kBranchCenterId;
    waitFor(h.repo().pairDevice(branch, std::nullopt, h.registerAgent()));
    const auto agentKeys = [&h] {
        int n = 0;
        for (const auto &[name, value] : h.secure->values)
            n += name.startsWith(QLatin1String("print_agent_local_key_")) ||
                         name.startsWith(QLatin1String("printer_registry_v1/"))
                     ? 1
                     : 0;
        return n;
    };
    QTRY_COMPARE(agentKeys(), 1);

    // A key that cannot be removed fails the reset by hand: the marker stays, so the
    // wipe runs again at the next start, and nothing reports it done.
    h.secure->failRemovals = 100;
    QVERIFY_THROWS_EXCEPTION(std::exception, waitFor(h.root->authController().flushLocalDataAndCaches()));
    QVERIFY(h.root->authStorage().isManualLocalDataResetPending());
    h.secure->failRemovals = 0;

    waitFor(h.root->localAccountData().clearPrintAgentData());
    QCOMPARE(agentKeys(), 0);
    for (const QString &key : h.root->sharedPreferences().getKeys())
        QVERIFY2(!key.startsWith(QLatin1String("print_agent_")) && !key.startsWith(QLatin1String("printer_registry_")),
                 qPrintable(key));
    QVERIFY(!h.repo().getLocalAgentKey(branch, standin::kVendorId));
    // The same repository (the printing runtime reads through it) serves the next pairing.
    const auto again = waitFor(h.repo().pairDevice(branch, std::nullopt, h.registerAgent()));
    QTRY_COMPARE(agentKeys(), 1);
    const auto listed = waitFor(h.repo().listDevices(branch, true));
    QVERIFY(std::any_of(listed.begin(), listed.end(), [&](const auto &a) { return a.id == again.id; }));
}

// A cloud that holds the agents' list must not hold routing for the client's
// whole default time-out (30 s): the registry's loads give up after four
// seconds of the app's clock.
// The branch check: a selected branch the cloud no longer lists is cleared from
// the context, and its registry and saved agent address go; a listed one stays.
void PrintersDataTest::aBranchTheAccountLostLosesItsPrinterState() {
    Harness h;
    h.signIn();
    const QString gone = QStringLiteral("branch-closed-1");
    const QString kept = standin::kBranchCenterId;
    const QString vendor = *h.repo().registryVendor();
    waitFor(h.repo().pairDevice(kept, std::nullopt, h.registerAgent()));
    // The pairing reads the branch's agents from the cloud again.
    QTRY_VERIFY(h.repo().registry()->confirmed(vendor, kept));
    h.repo().setLocalAgentIp(QStringLiteral("10.0.0.9:9500"), gone, true);
    h.repo().setLocalAgentIp(QStringLiteral("10.0.0.7:9500"), kept, false);
    const bool keptConfirmed = h.repo().registry()->confirmed(vendor, kept);
    h.live->vendorContext().setBranchFilter(gone);
    PrinterBranchRecovery &recovery = h.live->printersModule().branchRecovery();
    // Two checks at once share one fetch.
    auto first = recovery.check();
    auto second = recovery.check(kept);
    const auto listed = waitFor(std::move(first));
    QVERIFY(waitFor(std::move(second)).has_value());
    QCOMPARE(recovery.fetchCount(), 1);
    QVERIFY(listed && listed->is_array() && !listed->empty());
    QCOMPARE(h.live->vendorContext().state().selectedBranchId, std::optional<QString>());
    QCOMPARE(h.repo().getLocalAgentIp(gone), std::optional<QString>()); // the default it set went too
    QCOMPARE(h.repo().getLocalAgentIp(kept), std::optional<QString>(QStringLiteral("10.0.0.7:9500")));
    QCOMPARE(h.repo().registry()->confirmed(vendor, kept), keptConfirmed);
    QVERIFY(!h.repo().registry()->agents(vendor, kept).empty());
    QVERIFY(h.live->preferences().getBranchesCache().has_value());
}

void PrintersDataTest::aStalledCloudFailsTheAgentListSoon() {
    Harness h;
    h.signIn();
    waitFor(h.repo().ready());
    const QString path = QStringLiteral("/v1/vendor/print-agents");
    h.cloud->fake().delayNext(path, std::chrono::seconds(60));
    const auto before = h.cloud->fake().requestsTo(path, QStringLiteral("GET")).size();
    auto listing = h.repo().listDevices(QString(standin::kBranchNorthId), true);
    QVERIFY(QTest::qWaitFor([&] { return h.cloud->fake().requestsTo(path, QStringLiteral("GET")).size() > before; },
                            10000));
    h.clock.advance(std::chrono::seconds(5));
    // The agents' load timed out: an AppError of the client, not the 60 s stall.
    try {
        waitFor(std::move(listing), std::chrono::seconds(10));
        QFAIL("the agent list did not fail");
    } catch (const RegistryRefreshError &e) {
        QVERIFY(e.agentError);
        QVERIFY_THROWS_EXCEPTION(AppError, std::rethrow_exception(e.agentError));
    }
}

// The printers an agent reports after a branch's printer list was read reach
// that list once any refresh of the registry saw them (here the agents list,
// as the printers page's pull does); the list is not left empty until a restart.
void PrintersDataTest::printerListFollowsTheRegistry() {
    Harness h;
    h.signIn();
    waitFor(h.repo().ready());
    const QString branch = standin::kBranchCenterId;
    const auto device = waitFor(h.repo().pairDevice(branch, std::nullopt, h.registerAgent()));
    auto &printers = h.feature().branchPrinters(branch);
    QVERIFY(waitFor(printers.future()).empty());
    h.reportPrinters(device.id);
    waitFor(h.repo().listDevices(branch, true));
    QTRY_COMPARE_WITH_TIMEOUT(printers.valueOrNull() ? int(printers.valueOrNull()->size()) : -1, 2, 10000);
}

// An id from a reply goes into the path as one segment: one holding "/", "?"
// or "#" reaches its own route and finds nothing, never another record's.
void PrintersDataTest::idsStayOneSegmentOfThePath() {
    Harness h;
    h.signIn();
    PrintAgentApi api(h.root->apiClient());
    const auto fails = [](auto task) {
        try {
            waitFor(std::move(task));
        } catch (const std::exception &) {
            return true;
        }
        return false;
    };
    h.cloud->fake().clearRequests();
    fails(api.fetchPrintRules(QStringLiteral("brn-0001/../x")));
    QVERIFY(fails(api.deletePrintRule(QStringLiteral("rule-1?all=1"))));
    QVERIFY(fails(api.deleteDevice(QStringLiteral("dev-1#x"))));
    fails(api.triggerCloudPrint(QStringLiteral("ord-1/../ord-2"), QStringLiteral("att-1"), std::nullopt, false));
    QStringList sent;
    for (const auto &r : h.cloud->fake().requests())
        if (r.path.startsWith(QLatin1String("/v1/vendor/branches/")) ||
            r.path.startsWith(QLatin1String("/v1/vendor/print-")) ||
            r.path.startsWith(QLatin1String("/v1/vendor/orders/")))
            sent << r.method + u' ' + QString::fromLatin1(r.rawPath);
    QCOMPARE(sent, (QStringList{QStringLiteral("GET /v1/vendor/branches/brn-0001%2F..%2Fx/print-routing-rules"),
                                QStringLiteral("DELETE /v1/vendor/print-routing-rules/rule-1%3Fall%3D1"),
                                QStringLiteral("DELETE /v1/vendor/print-agents/dev-1%23x"),
                                QStringLiteral("POST /v1/vendor/orders/ord-1%2F..%2Ford-2/print")}));
}

// A change made from a rule's card shows at once and goes back when the
// cloud refuses it; the form's save waits for the answer.
void PrintersDataTest::optimisticRuleChangeShowsAtOnceAndGoesBack() {
    Harness h;
    h.signIn();
    const QString branch = standin::kBranchCenterId;
    const auto device = waitFor(h.repo().pairDevice(branch, std::nullopt, h.registerAgent()));
    h.reportPrinters(device.id);
    waitFor(h.repo().fetchPrinters(branch, true));
    const auto created =
        waitFor(h.feature().createRule(rulePayload(branch, h.printerId(device.id, "p-cash"), "kitchen_ticket")));
    auto &rules = h.feature().branchRules(branch);
    QCOMPARE(idsOf(waitFor(rules.future())), QStringList{created.id});
    // Gone from the cloud meanwhile: the change is refused.
    h.cloudPrinters().rules.clear();

    Json patch = Json::object();
    patch["branch_id"] = branch.toStdString();
    patch["copies"] = 3;
    patch["template_kind"] = "bar_ticket";
    patch["print_on_paid"] = true;
    patch["paid_print_behavior"] = "pending_only";
    patch["is_active"] = false;
    patch["printer_id"] = nullptr; // null leaves the printer as it is
    const auto shown = [&] { return rules.valueOrNull()->front(); };
    for (const bool optimistic : {true, false}) {
        auto change = h.feature().updateRule(created.id, patch, optimistic);
        const PrintRoutingRuleModel now = shown();
        QCOMPARE(now.copies, optimistic ? 3 : 1);
        QCOMPARE(now.templateKind, std::optional<QString>(optimistic ? "bar_ticket" : "kitchen_ticket"));
        QCOMPARE(now.printOnPaid, optimistic);
        QCOMPARE(now.paidPrintBehavior, QString::fromLatin1(optimistic ? "pending_only" : "both"));
        QCOMPARE(now.isActive, !optimistic);
        QCOMPARE(now.printerId, created.printerId);
        QVERIFY_THROWS_EXCEPTION(AppError, waitFor(std::move(change)));
        QCOMPARE(shown().copies, 1);
        QCOMPARE(shown().templateKind, std::optional<QString>(QStringLiteral("kitchen_ticket")));
        QVERIFY(shown().isActive);
    }
}

void PrintersDataTest::ruleDeleteLeavesTheListThatShowsIt_data() {
    QTest::addColumn<bool>("ruleNamesBranch");
    QTest::newRow("rule of the branch") << true;
    // The rules section passes its own branch for a rule that names none.
    QTest::newRow("rule without a branch") << false;
}

void PrintersDataTest::ruleDeleteLeavesTheListThatShowsIt() {
    QFETCH(bool, ruleNamesBranch);
    Harness h;
    h.signIn();
    const QString branch = standin::kBranchCenterId;
    const auto device = waitFor(h.repo().pairDevice(branch, std::nullopt, h.registerAgent()));
    h.reportPrinters(device.id);
    waitFor(h.repo().fetchPrinters(branch, true));
    const auto created =
        waitFor(h.feature().createRule(rulePayload(branch, h.printerId(device.id, "p-cash"), "kitchen_ticket")));
    auto &rules = h.feature().branchRules(branch);
    QCOMPARE(idsOf(waitFor(rules.future())), QStringList{created.id});
    PrintRoutingRuleModel shown = created;
    if (!ruleNamesBranch) shown.branchId.clear();
    QWidget context;
    h.feature().deleteRuleWithUndo(&context, shown, QString(), branch);
    QVERIFY(idsOf(*rules.valueOrNull()).isEmpty());
    QCOMPARE(h.cloudRuleIds(), QStringList{created.id});
    // Undo puts it back in the same list; the second delete reaches the cloud.
    auto &undo = h.root->undoDeleteManager();
    QVERIFY(undo.pendingAction());
    undo.undo(undo.pendingAction()->id);
    QCOMPARE(idsOf(*rules.valueOrNull()), QStringList{created.id});
    h.feature().deleteRuleWithUndo(&context, shown, QString(), branch);
    QVERIFY(idsOf(*rules.valueOrNull()).isEmpty());
    undo.flushAll();
    QVERIFY(QTest::qWaitFor([&] { return h.cloudRuleIds().isEmpty(); }, 10000));
}

void PrintersDataTest::theRulesBranchChoiceGoesWithItsVendor() {
    Harness h;
    h.signIn();
    PrintersFeature &feature = h.feature();
    const std::optional<QString> north = standin::kBranchNorthId;
    feature.setRulesBranchOverride(north);
    QCOMPARE(feature.rulesSelectedBranchId(), north);
    // Another branch of the same vendor in the context: the rules section keeps the user's pick.
    h.live->vendorContext().setBranchFilter(standin::kBranchCenterId);
    QCOMPARE(feature.rulesSelectedBranchId(), north);
    // Another vendor signs in: the pick is not carried over to its branches.
    const AuthSession other =
        waitFor(h.live->authRepository().signinWithPassword(standin::kOtherOwnerPhone, standin::kOtherOwnerPassword));
    QVERIFY(other.vendorId() != std::optional<QString>(standin::kVendorId));
    waitFor(h.auth().setSession(other));
    QVERIFY(QTest::qWaitFor([&] { return feature.vendorId() == other.vendorId().value_or(QString()); }, 5000));
    QVERIFY(feature.rulesSelectedBranchId() != north);
}

// Without a vendor the agents come from the cloud through a short cache: a
// list whose agents report no printers yet (just paired) is read again after
// 2 s, any other after 20 s; a stale cache answers nothing, not an old list.
void PrintersDataTest::agentCacheAnswersWhileFresh_data() {
    QTest::addColumn<bool>("withPrinters");
    QTest::addColumn<bool>("allBranches");
    QTest::addColumn<int>("ageMs");
    QTest::addColumn<bool>("fresh");
    QTest::newRow("printers, 19.9 s") << true << false << 19999 << true;
    QTest::newRow("printers, 20 s") << true << false << 20000 << false;
    QTest::newRow("just paired, 1.9 s") << false << false << 1999 << true;
    QTest::newRow("just paired, 2 s") << false << false << 2000 << false;
    QTest::newRow("every branch, 19.9 s") << true << true << 19999 << true;
    QTest::newRow("every branch, 20 s") << true << true << 20000 << false;
}

void PrintersDataTest::agentCacheAnswersWhileFresh() {
    QFETCH(bool, withPrinters);
    QFETCH(bool, allBranches);
    QFETCH(int, ageMs);
    QFETCH(bool, fresh);
    Harness h;
    h.signIn();
    waitFor(h.repo().ready());
    const QString branch = standin::kBranchCenterId;
    const auto device = waitFor(h.repo().pairDevice(branch, std::nullopt, h.registerAgent()));
    if (withPrinters) h.reportPrinters(device.id);

    qint64 now = 1'000'000;
    PrintAgentRepository bare(PrintAgentRepository::Deps{
        h.repo().api(), nullptr, h.root->sharedPreferences(), nullptr, *h.secure, [&now] { return now; }, {}, nullptr});
    waitFor(bare.ready());
    const QString asked = allBranches ? QStringLiteral("all") : branch;
    const auto listed = allBranches ? waitFor(bare.listDevices(std::optional<QString>(), false))
                                    : waitFor(bare.listDevices(branch, false));
    QVERIFY(std::any_of(listed.begin(), listed.end(), [&](const auto &a) { return a.id == device.id; }));
    QCOMPARE(bare.getCachedDevices(asked).value_or(PrintAgentDevices{}).size(), listed.size());

    now += ageMs;
    const auto cached = bare.getCachedDevices(asked);
    QCOMPARE(cached.has_value(), fresh);
    if (cached) QCOMPARE(cached->size(), listed.size());
    // The last list stays at hand for a caller that cannot wait for a new one.
    QCOMPARE(bare.lastKnownDevices(asked).size(), listed.size());
}

// Removing an agent takes its printers out of the hub's copy too, so the
// workers are not offered printers of an agent that is gone; another
// branch's printers stay.
void PrintersDataTest::removedAgentLeavesTheHubsPrinters() {
    Harness h;
    h.signIn();
    waitFor(h.repo().ready());
    const QString branch = standin::kBranchCenterId;
    const auto device = waitFor(h.repo().pairDevice(branch, std::nullopt, h.registerAgent()));
    auto printer = [&](const char *id, const QString &deviceId, const QString &of) {
        PrintAgentPrinterModel p;
        p.id = QString::fromLatin1(id);
        p.deviceId = deviceId;
        p.name = QStringLiteral("صندوق");
        p.branchId = of;
        return p;
    };
    qiro::app::lan::HubPrintPart &hub = h.root->lanHubParts().print();
    hub.seedPrinters({printer("hub-p-1", device.id, branch),
                      printer("hub-p-2", QStringLiteral("another-agent"), standin::kBranchNorthId)});
    QCOMPARE(hub.getPrinters(QStringLiteral("all")).size(), std::size_t(2));

    waitFor(h.repo().deleteDevice(device.id, branch));
    const auto left = hub.getPrinters(QStringLiteral("all"));
    QCOMPARE(left.size(), std::size_t(1));
    QCOMPARE(left[0].id, QStringLiteral("hub-p-2"));
}

// A removal the cloud refused stays pending; once a retry gets through, the
// printers this station stores for the branch lose the agent's printers too.
void PrintersDataTest::aRetriedRemovalLeavesTheStoredPrinters() {
    Harness h;
    h.signIn();
    waitFor(h.repo().ready());
    const QString branch = standin::kBranchCenterId;
    const QString vendor = *h.repo().registryVendor();
    const auto device = waitFor(h.repo().pairDevice(branch, std::nullopt, h.registerAgent()));
    h.reportPrinters(device.id);
    QCOMPARE(waitFor(h.repo().fetchPrinters(branch, true)).size(), std::size_t(2));
    QCOMPARE(h.root->appDatabase().getLocalPrinters(branch).size(), std::size_t(2));

    h.cloud->fake().failNext(QStringLiteral("/v1/vendor/print-agents/") + device.id, 500, 1, {},
                             QStringLiteral("DELETE"));
    QVERIFY_THROWS_EXCEPTION(std::exception, waitFor(h.repo().deleteDevice(device.id, branch)));
    QCOMPARE(h.repo().registry()->pending(vendor, branch), QStringList{device.id});

    waitFor(h.repo().retryPendingRemovals(vendor, branch));
    QVERIFY(h.repo().registry()->pending(vendor, branch).isEmpty());
    QVERIFY(h.root->appDatabase().getLocalPrinters(branch).empty());
    const auto cached = h.root->preferences().getBranchPrintersCache(branch);
    QVERIFY(!cached || !cached->contains(QStringLiteral("صندوق")));
}

QTEST_MAIN(PrintersDataTest)
#include "tst_printers_data.moc"
