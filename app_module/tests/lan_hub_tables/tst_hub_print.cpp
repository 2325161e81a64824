// The hub's print rules and printers over real HTTP: presets that check
// their type first and make the new rules before the old ones go, updates
// and deletes of unknown rules refused, the hub's vendor and branch forced,
// rights checked, and an agent's pairing key kept out of every store and
// every reply.

#include "features/lan/hub_tables/hub_print_part.h"
#include "hub_part_harness.h"

using namespace hubtest;
using qiro::app::printers::PrintAgentPrinterModel;
using qiro::app::printers::PrintRoutingRuleModel;

namespace {

// Only the fields that identify and route a rule. Copies and the active flag are left out, and the
// default branch is the harness hub's own.
Json ruleJson(const char *id, const char *printer, const char *kind, const char *branch = "b1") {
    return Json::object(
        {{"id", id}, {"vendor_id", "v1"}, {"branch_id", branch}, {"printer_id", printer}, {"template_kind", kind}});
}

// Keeps the order of the rules, so comparisons with it check order too.
QStringList ruleIds(const std::vector<PrintRoutingRuleModel> &rules) {
    QStringList ids;
    for (const PrintRoutingRuleModel &r : rules)
        ids << r.id;
    return ids;
}

} // namespace

// Each test starts from the same branch b1: rule r1 sends kitchen tickets to p1, rule r2 sends
// receipts to p2, and both printers belong to agent d1. A change is checked in up to four places:
// the part's memory, the local table, the mutation queue and the broadcast events.
class HubPrintTest : public QObject {
    Q_OBJECT

    std::unique_ptr<HubHarness> hub;
    // Refers to the hub's database, storage, routes and events, so it is declared after hub and
    // must be destroyed first.
    std::unique_ptr<HubPrintPart> part;

private slots:
    void init() {
        hub = std::make_unique<HubHarness>();
        // The null stands where a sync engine would go. Nothing pushes the queue, so mutations
        // stay there for the tests to read.
        part = std::make_unique<HubPrintPart>(hub->routes, hub->events, hub->scope, hub->db, nullptr, &hub->storage,
                                              &hub->clock);
        hub->listen();
        // Seeding fills both memory and the local table but queues no mutation, so a test that
        // expects an empty queue can start from here.
        part->seedPrintRules({PrintRoutingRuleModel::fromJson(ruleJson("r1", "p1", "kitchen_ticket")),
                              PrintRoutingRuleModel::fromJson(ruleJson("r2", "p2", "classic_boxed_receipt"))});
        // Both printers carry a pairing key, which pairingKeysStayInMemory looks for later. Only
        // p1 has an agent_printer_id, which rulesTakeTheHubsVendorAndBranch expects to find copied
        // into its rule.
        QCoro::waitFor(part->replacePrintersForBranch(
            QStringLiteral("b1"),
            {PrintAgentPrinterModel::fromJson(Json::parse(
                 R"({"id":"p1","device_id":"d1","name":"Kitchen","branch_id":"b1","agent_printer_id":"ap1",
                     "device_local_pairing_key":"secret-key-1"})")),
             PrintAgentPrinterModel::fromJson(Json::parse(
                 R"({"id":"p2","device_id":"d1","name":"Till","branch_id":"b1","device_local_pairing_key":"secret-key-1"})"))}));
        // Replacing the printers broadcasts an event. Dropping it here makes sent.front() the
        // first event of the test's own action.
        hub->events.sent.clear();
    }

    void cleanup() {
        // The server stops first so that no request can reach a handler whose part is gone. The
        // part then goes before the hub it refers to.
        hub->server.stop();
        part.reset();
        hub.reset();
    }

    // A refused preset must leave all four places as init() left them: two rules in memory, two in
    // the table, nothing queued and nothing broadcast.
    void unknownPresetChangesNothing() {
        const Answer answer = hub->call("POST", "/api/lan/printers/presets", R"({"preset_type":"everything"})");
        QCOMPARE(answer.status, 400);
        QCOMPARE(ruleIds(part->getPrintRules()), QStringList({"r1", "r2"}));
        QCOMPARE(hub->db.getLocalPrintRules(QStringLiteral("b1")).size(), size_t(2));
        QVERIFY(hub->queued().empty());
        QVERIFY(hub->events.sent.empty());
    }

    // Printers and kinds are listed in the order the reply must have, pair by pair: the first
    // printer goes with the first kind.
    void presetMakesNewRulesBeforeRemovingOld_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("printers");
        QTest::addColumn<QStringList>("kinds");
        // The kitchen rule comes first although the body names the cashier first. These are the
        // same printer and kind pairs as r1 and r2, yet the preset must create new rules rather
        // than update those two.
        QTest::newRow("separate")
            << QByteArray(
                   R"({"preset_type":"separateKitchenAndCashier","cashier_printer_id":"p2","kitchen_printer_id":"p1"})")
            << QStringList{"p1", "p2"} << QStringList{"kitchen_ticket", "classic_boxed_receipt"};
        // One printer gets two rules, here with the receipt first.
        QTest::newRow("shared") << QByteArray(R"({"preset_type":"allInOneShared","cashier_printer_id":"p2"})")
                                << QStringList{"p2", "p2"} << QStringList{"classic_boxed_receipt", "kitchen_ticket"};
        // No kitchen printer is given, so the kitchen ticket goes to the cashier's p2.
        QTest::newRow("kitchen falls back to cashier")
            << QByteArray(R"({"preset_type":"kitchenOnly","cashier_printer_id":"p2"})") << QStringList{"p2"}
            << QStringList{"kitchen_ticket"};
    }

    // With the "separate" row the queue must read create, create, delete, delete; with the
    // kitchen-only row it must read create, delete, delete. Removing first would leave a time in
    // which the branch has no rule to print by.
    void presetMakesNewRulesBeforeRemovingOld() {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, printers);
        QFETCH(QStringList, kinds);
        const Answer answer = hub->call("POST", "/api/lan/printers/presets", body, "printers.manage");
        QCOMPARE(answer.status, 201);
        QStringList gotPrinters, gotKinds, newIds;
        for (const Json &r : answer.body["data"]) {
            gotPrinters << QString::fromStdString(r["printer_id"].get<std::string>());
            gotKinds << QString::fromStdString(r["template_kind"].get<std::string>());
            newIds << QString::fromStdString(r["id"].get<std::string>());
            QCOMPARE(r["branch_id"], Json("b1"));
        }
        QCOMPARE(gotPrinters, printers);
        QCOMPARE(gotKinds, kinds);
        // Equal lists show that r1 and r2 are gone and that memory keeps the order of the reply.
        QCOMPARE(ruleIds(part->getPrintRules()), newIds);
        QCOMPARE(hub->db.getLocalPrintRules(QStringLiteral("b1")).size(), size_t(newIds.size()));

        // The cloud hears of every new rule before any old one is removed.
        QStringList actions;
        for (const SyncMutation &row : hub->queued())
            actions << row.action;
        QStringList expected;
        for (int i = 0; i < newIds.size(); ++i)
            expected << QStringLiteral("create");
        // Two deletes whatever the preset, one for each seeded rule.
        expected << QStringLiteral("delete") << QStringLiteral("delete");
        QCOMPARE(actions, expected);
        QCOMPARE(hub->queued().back().syncStatus, std::int64_t(SyncStatus::pendingDelete));

        // One "replace" event carries the whole new set, so listeners never see a half-replaced
        // branch.
        QCOMPARE(hub->events.sent.size(), size_t(1));
        QCOMPARE(hub->events.sent.front().event, QStringLiteral("print_rules_updated"));
        QCOMPARE(hub->events.sent.front().data["action"], Json("replace"));
        QCOMPARE(hub->events.sent.front().data["rules"].size(), size_t(newIds.size()));
    }

    // The body claims another vendor and branch b9, and the hub's v1 and b1 must win in the reply,
    // the queued payload and the event. No seeded rule sends receipts to p1, so this is a create.
    // The permission orders.manage alone is enough for this route.
    void rulesTakeTheHubsVendorAndBranch() {
        const Answer answer = hub->call(
            "POST", "/api/lan/printers/rules",
            R"({"vendor_id":"other-vendor","branch_id":"b9","venue_id":"x","printer_id":"p1","template_kind":"classic_boxed_receipt","copies":2})",
            "orders.manage");
        QCOMPARE(answer.status, 201);
        const Json rule = answer.body["data"];
        QCOMPARE(rule["vendor_id"], Json("v1"));
        QCOMPARE(rule["branch_id"], Json("b1"));
        QCOMPARE(rule["printer_name"], Json("Kitchen")); // filled from the printer
        QCOMPARE(rule["agent_printer_id"], Json("ap1"));
        Json payload = payloadOf(hub->queued().front());
        QCOMPARE(hub->queued().front().entityType, QStringLiteral("print_routing_rule"));
        QCOMPARE(hub->queued().front().action, QStringLiteral("create"));
        QCOMPARE(payload["vendor_id"], Json("v1"));
        // The device comes from the request's header, so the queued change is recorded as the
        // worker's and not the hub's.
        QCOMPARE(payload["actor_device_id"], Json("tab-7"));
        QCOMPARE(payload["initiator_role"], Json("worker"));
        const LanEventPayload &sent = hub->events.sent.front();
        QCOMPARE(keysOf(sent.data), QStringList({"action", "rule", "rule_id", "actor_device_id"}));
        QCOMPARE(sent.branchId, QStringLiteral("b1"));
    }

    // The body has no id. Its printer and kind match r1, so r1 takes the three copies and no third
    // rule appears. The status is 201 even though the queue says "update".
    void aRuleWithTheSameRoutingUpdatesIt() {
        const Answer answer = hub->call("POST", "/api/lan/printers/rules",
                                        R"({"printer_id":"p1","template_kind":"kitchen_ticket","copies":3})");
        QCOMPARE(answer.status, 201);
        QCOMPARE(answer.body["data"]["id"], Json("r1"));
        QCOMPARE(answer.body["data"]["copies"], Json(3));
        QCOMPARE(part->getPrintRules().size(), size_t(2));
        QCOMPARE(hub->queued().front().action, QStringLiteral("update"));
    }

    // An empty mutation marks a row that must change nothing: no queue entry and no event.
    // rulesAfter lists the rules of b1 in sorted order.
    void updatesAndDeletesOfRules_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("rulesAfter");
        QTest::addColumn<QString>("mutation");
        // The id in the path wins over "elsewhere" in the body.
        QTest::newRow("update known") << QByteArray("PATCH") << "/api/lan/printers/rules/r1"
                                      << QByteArray(R"({"id":"elsewhere","copies":4})") << 200
                                      << QStringList{"r1", "r2"} << "update";
        QTest::newRow("put known") << QByteArray("PUT") << "/api/lan/printers/rules/r2"
                                   << QByteArray(R"({"is_active":false})") << 200 << QStringList{"r1", "r2"}
                                   << "update";
        // An id the hub does not hold: a rule of the body alone, in the hub's branch.
        QTest::newRow("update unknown") << QByteArray("PATCH") << "/api/lan/printers/rules/r404"
                                        << QByteArray(R"({"copies":4})") << 200 << QStringList{"r1", "r2", "r404"}
                                        << "update";
        // rb2 is held in memory for branch b2. Its id is known, so it gets 404 instead of becoming
        // a new rule as r404 does.
        QTest::newRow("update other branch") << QByteArray("PATCH") << "/api/lan/printers/rules/rb2"
                                             << QByteArray(R"({"copies":4})") << 404 << QStringList{"r1", "r2"} << "";
        // rb3 is in the local table but not in memory. A lookup in memory alone would take it for
        // unknown and make it a rule of b1.
        QTest::newRow("update other branch, stored only")
            << QByteArray("PATCH") << "/api/lan/printers/rules/rb3" << QByteArray(R"({"copies":4})") << 404
            << QStringList{"r1", "r2"} << "";
        // The text "yes" is no boolean, so the merged rule cannot be read. The failure has to come
        // before anything is stored, queued or broadcast.
        QTest::newRow("unreadable rule") << QByteArray("PATCH") << "/api/lan/printers/rules/r1"
                                         << QByteArray(R"({"is_active":"yes"})") << 500 << QStringList{"r1", "r2"}
                                         << "";
        QTest::newRow("delete known") << QByteArray("DELETE") << "/api/lan/printers/rules/r1" << QByteArray() << 200
                                      << QStringList{"r2"} << "delete";
        // Unlike an update, a delete of an unknown id is refused, and with 400 rather than 404.
        QTest::newRow("delete unknown") << QByteArray("DELETE") << "/api/lan/printers/rules/r404" << QByteArray() << 400
                                        << QStringList{"r1", "r2"} << "";
        QTest::newRow("no rights") << QByteArray("DELETE") << "/api/lan/printers/rules/r1" << QByteArray() << 403
                                   << QStringList{"r1", "r2"} << "";
    }

    void updatesAndDeletesOfRules() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QStringList, rulesAfter);
        QFETCH(QString, mutation);
        // Both extra rules belong to b2 and are added for every row, so the checks on b1 also show
        // that they do not leak into it.
        part->seedPrintRules({PrintRoutingRuleModel::fromJson(ruleJson("rb2", "p9", "kitchen_ticket", "b2"))});
        hub->db.upsertLocalPrintRule(ruleJson("rb3", "p9", "classic_boxed_receipt", "b2"));
        // The "no rights" row is the one that expects 403, so the expected status also picks the
        // caller's permission.
        const QByteArray rights = status == 403 ? QByteArray("tables.manage") : QByteArray("printers.manage");
        const Answer answer = hub->call(method, path, body, rights);
        QCOMPARE(answer.status, status);
        // Not sorted, unlike the table's ids below: an updated rule must keep its place in memory.
        QCOMPARE(ruleIds(part->getPrintRules(QStringLiteral("b1"))), rulesAfter);
        QStringList dbIds;
        for (const Json &row : hub->db.getLocalPrintRules(QStringLiteral("b1")))
            dbIds << QString::fromStdString(row["id"].get<std::string>());
        dbIds.sort(); // a rewritten row moves to the end of the table
        QCOMPARE(dbIds, rulesAfter);
        if (method == "DELETE" && status == 400)
            QCOMPARE(answer.body, Json::parse(R"({"success":false,"message":"قانون یافت نشد یا خطا در حذف"})"));
        if (mutation.isEmpty()) {
            QVERIFY(hub->queued().empty());
            QVERIFY(hub->events.sent.empty());
            return;
        }
        QCOMPARE(hub->queued().size(), size_t(1));
        QCOMPARE(hub->queued().front().action, mutation);
        QCOMPARE(hub->events.sent.size(), size_t(1));
        QCOMPARE(hub->events.sent.front().data["action"], Json(mutation.toStdString()));
        if (method == "DELETE") {
            QCOMPARE(answer.body, Json::parse(R"({"success":true,"message":"قانون هدایت چاپ حذف شد"})"));
        } else {
            QCOMPARE(answer.body["data"]["branch_id"], Json("b1"));
            // The last path segment is the expected id: ".../rules/r1" gives "r1".
            QCOMPARE(answer.body["data"]["id"], Json(path.section('/', -1).toStdString()));
            if (path.endsWith(u"r404")) {
                QCOMPARE(answer.body["data"]["copies"], Json(4));
                QCOMPARE(answer.body["data"]["vendor_id"], Json("v1"));
            }
        }
    }

    // Local changes still in the queue outrank the cloud's list. The cloud sends r1 and r2; r2 is
    // dropped because its delete is pending, and r-new is kept because its create is pending,
    // which leaves r1 followed by r-new. Without this a refresh would undo a worker's change
    // before it was sent.
    void aCloudReplaceKeepsChangesNotYetSynced() {
        QCOMPARE(hub->call("POST", "/api/lan/printers/rules", R"({"id":"r-new","printer_id":"p2","template_kind":"x"})")
                     .status,
                 201);
        QCOMPARE(hub->call("DELETE", "/api/lan/printers/rules/r2").status, 200);
        // The cloud has not seen either change: it still lists r2 and lacks r-new.
        QCoro::waitFor(part->replacePrintRulesForBranch(
            QStringLiteral("b1"), {PrintRoutingRuleModel::fromJson(ruleJson("r1", "p1", "kitchen_ticket")),
                                   PrintRoutingRuleModel::fromJson(ruleJson("r2", "p2", "classic_boxed_receipt"))}));
        QCOMPARE(ruleIds(part->getPrintRules()), QStringList({"r1", "r-new"}));
        QCOMPARE(hub->db.getLocalPrintRules(QStringLiteral("b1")).size(), size_t(2));
    }

    // The part needs the key in memory, so the first check expects it there. The rest look for it
    // in the places it could leak to: the HTTP reply, the preferences cache, the local table and
    // the broadcast event.
    void pairingKeysStayInMemory() {
        QCOMPARE(part->getPrinters().front().deviceLocalPairingKey, std::optional<QString>("secret-key-1"));
        const Answer answer = hub->call("GET", "/api/lan/printers", {}, "printers.view");
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body["data"].size(), size_t(2));
        const QByteArray replyText = QByteArray::fromStdString(answer.body.dump());
        QVERIFY(!replyText.contains("secret-key-1"));
        // The field name must be absent too, not just its value.
        QVERIFY(!replyText.contains("device_local_pairing_key"));
        QVERIFY(!hub->storage.getBranchPrintersCache(QStringLiteral("b1"))->contains(QStringLiteral("secret-key-1")));
        for (const auto &row : hub->db.select<LocalPrinterEntity>(AppDatabase::localPrinters()))
            QVERIFY(!row.payloadJson.contains(QStringLiteral("secret-key-1")));

        hub->events.sent.clear();
        // Hands back the printers with their keys still set, so the event is clean only if the
        // part strips them.
        QCoro::waitFor(part->replacePrintersForBranch(QStringLiteral("b1"), part->getPrinters()));
        QCOMPARE(hub->events.sent.front().event, QStringLiteral("printers_updated"));
        QVERIFY(!QByteArray::fromStdString(hub->events.sent.front().data.dump()).contains("secret-key-1"));
    }

    // A second part on the same database and storage stands for a restart. It gets its own server
    // and routes so that its handlers do not meet those of the first part, and it is filled by
    // load() alone. The printers come back without a key, since none was stored.
    void loadReadsTheBranchBack() {
        HarnessEvents events;
        qiro::common::http::HttpServer other;
        HarnessRoutes otherRoutes(other);
        HubPrintPart reloaded(otherRoutes, events, hub->scope, hub->db, nullptr, &hub->storage, &hub->clock);
        QCoro::waitFor(reloaded.load());
        QCOMPARE(ruleIds(reloaded.getPrintRules()), QStringList({"r1", "r2"}));
        QCOMPARE(reloaded.getPrinters().size(), size_t(2));
        QVERIFY(!reloaded.getPrinters().front().deviceLocalPairingKey);
    }
};

// No window is needed, but the network calls do need the application's event loop.
QTEST_GUILESS_MAIN(HubPrintTest)
#include "tst_hub_print.moc"
