// The hub's tables and seatings over real HTTP: each action's reply, its
// event to the workers and its queued change for the cloud; the refusals;
// clusters freed with their primary; joins that add; a refresh from the
// cloud that drops deleted tables but keeps changes not yet synced.

#include "features/lan/hub_tables/hub_tables_part.h"
#include "hub_part_harness.h"

using namespace hubtest;
using qiro::app::tables::TableGroupModel;
using qiro::app::tables::TableModel;

namespace {

// Builds a table record with just four fields, so whatever else a test reads from it comes from
// TableModel's defaults. The branch is "b1" unless given; the floor's x1 passes "b2" to get a
// table outside the hub's branch.
Json tableJson(const char *id, const char *number, int capacity, const char *branch = "b1") {
    return Json::object({{"id", id}, {"table_number", number}, {"branch_id", branch}, {"capacity", capacity}});
}

// The seating names its table a second time in table_id, so both ids come from the one argument
// and cannot drift apart. Capacity 2 and 90 minutes are fixed here, and later cases count on them:
// extending by 15 gives 105, and a cluster's total capacity starts from 2.
Json seatedTableJson(const char *id, const char *number, const char *sessionId) {
    Json t = tableJson(id, number, 2);
    t["active_session"] = Json::object({{"id", sessionId},
                                        {"table_id", id},
                                        {"status", "occupied"},
                                        {"occupied_seats", 2},
                                        {"session_duration_minutes", 90}});
    return t;
}

// Keeps the order of the input, so comparing the result with {"t3","t4"} checks the order of
// getTables() as well as which tables are children.
QStringList childTables(const std::vector<TableModel> &tables) {
    QStringList ids;
    for (const TableModel &t : tables)
        if (t.isJoinedChild) ids << t.id;
    return ids;
}

} // namespace

class HubTablesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<HubHarness> hub;
    // Built from the hub's own members, with raw pointers to its storage and clock, so it must be
    // destroyed before the hub. Being declared after it gives that order, and cleanup() keeps to
    // it explicitly.
    std::unique_ptr<HubTablesPart> part;

    // The floor that the tests count on: t1 is free with 4 seats, t2 has 2 seats and the seating
    // s2, t3 has 6 seats and t4 has 2, both free. x1 carries the same number "1" as t1 but belongs
    // to b2, so a list that lets another branch in shows a second "1".
    void seedFloor() {
        part->seedTables({TableModel::fromJson(tableJson("t1", "1", 4)),
                          TableModel::fromJson(seatedTableJson("t2", "2", "s2")),
                          TableModel::fromJson(tableJson("t3", "3", 6)), TableModel::fromJson(tableJson("t4", "4", 2)),
                          TableModel::fromJson(tableJson("x1", "1", 4, "b2"))});
        // Leaves the event list empty whatever the seeding did, so a test that expects exactly one
        // event, or none, counts only what its own requests caused.
        hub->events.sent.clear();
    }

    // Reads the row from the database and not from the part's memory, so a change that was never
    // written shows up as a difference. An unknown id gives nullopt; callers that dereference the
    // result directly rely on the row being there.
    std::optional<TableModel> storedTable(const QString &id) {
        const auto row = hub->db.getLocalTableById(id);
        if (!row) return std::nullopt;
        return TableModel::fromJson(*row);
    }

private slots:
    // Qt Test runs this before each test function and again before each data row, so rows of the
    // same test never see each other's seatings, events or queued changes.
    void init() {
        hub = std::make_unique<HubHarness>();
        part = std::make_unique<HubTablesPart>(hub->routes, hub->events, hub->scope, hub->db, nullptr, &hub->storage,
                                               &hub->clock);
        // Listening starts only once the part has been given the routes, so a request cannot
        // arrive before there is something to answer it.
        hub->listen();
        seedFloor();
    }

    // Qt Test calls this after a failed test too. The server stops first so that no request
    // reaches a part being torn down, and the part goes before the hub because it holds pointers
    // into it.
    void cleanup() {
        hub->server.stop();
        part.reset();
        hub.reset();
    }

    // One row for each action, all run through the same checks in sessionAction(). eventKeys and
    // payloadKeys hold just the keys particular to the action, in the order they are written; the
    // shared ones are added there. pointer and expected pick out one telling value from the
    // reply's data.
    void sessionAction_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QStringList>("eventKeys");
        QTest::addColumn<QString>("mutation");
        QTest::addColumn<QStringList>("payloadKeys");
        QTest::addColumn<QString>("tableId");
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QByteArray>("expected");

        // The seat count is sent as the text "3" and must come back as the number 3. The table is
        // t1 because it is free in the seed; t2 would be refused as occupied.
        QTest::newRow("start") << QByteArray("POST") << "/api/lan/tables/t1/sessions"
                               << QByteArray(R"({"occupied_seats":"3","customer_name":"Sara"})") << 201
                               << "table_session_started" << QStringList{"session", "table_id"} << "start_session"
                               << QStringList{"table_id", "session"} << "t1"
                               << "/occupied_seats" << QByteArray("3");
        // The path names only the seating s2, yet the event and the queued change are filed under
        // t2, so the hub has to find the table from the session.
        QTest::newRow("update") << QByteArray("PATCH") << "/api/lan/table-sessions/s2"
                                << QByteArray(R"({"status":"bill_requested","table_notes":"window"})") << 200
                                << "table_session_updated" << QStringList{"session", "table_id"} << "update_session"
                                << QStringList{"session_id", "session"} << "t2"
                                << "/status" << QByteArray(R"("bill_requested")");
        // The seeded 90 minutes plus 15 give 105. The queued change carries both the minutes added
        // and the resulting duration.
        QTest::newRow("extend") << QByteArray("POST") << "/api/lan/table-sessions/s2/extend-time"
                                << QByteArray(R"({"add_minutes":15})") << 200 << "table_time_extended"
                                << QStringList{"session", "table_id"} << "extend_time"
                                << QStringList{"session_id", "add_minutes", "session_duration_minutes"} << "t2"
                                << "/session_duration_minutes" << QByteArray("105");
        // Sent without a body, so final_status, which both the event and the queued change must
        // carry, is filled in by the hub.
        QTest::newRow("close") << QByteArray("POST") << "/api/lan/table-sessions/s2/close" << QByteArray() << 200
                               << "table_session_closed" << QStringList{"session_id", "final_status", "table_id"}
                               << "close_session" << QStringList{"session_id", "final_status"} << "t2"
                               << "/id" << QByteArray(R"("s2")");
        // The request calls the field "status", while the event and the queued change call it
        // "final_status".
        QTest::newRow("release") << QByteArray("POST") << "/api/lan/tables/t2/release"
                                 << QByteArray(R"({"status":"needs_cleaning"})") << 200 << "table_released"
                                 << QStringList{"table_id", "final_status"} << "release"
                                 << QStringList{"table_id", "final_status"} << "t2"
                                 << "/active_orders_count" << QByteArray("0");
        // Table numbers "2" and "3" give the label "2 + 3", primary first. The guest count goes in
        // as text, and the queued change also holds a "status" that the request did not send.
        QTest::newRow("join") << QByteArray("POST") << "/api/lan/tables/t2/join"
                              << QByteArray(R"({"secondary_table_ids":["t3"],"guest_count":"6"})") << 200
                              << "table_tables_joined"
                              << QStringList{"primary_table_id", "secondary_table_ids", "session"} << "join_tables"
                              << QStringList{"primary_table_id", "secondary_table_ids", "guest_count", "status"} << "t2"
                              << "/all_table_numbers" << QByteArray(R"("2 + 3")");
        // t2 has no joined tables here and the body names none, yet the call succeeds and is still
        // announced and queued. The table taken out is "unjoined_table_id" in the event but
        // "table_id" in the queued change.
        QTest::newRow("unjoin") << QByteArray("POST") << "/api/lan/tables/t2/unjoin" << QByteArray("{}") << 200
                                << "table_tables_unjoined"
                                << QStringList{"primary_table_id", "unjoined_table_id", "session"} << "unjoin_table"
                                << QStringList{"primary_table_id", "table_id"} << "t2"
                                << "/is_joined_cluster" << QByteArray("false");
        QTest::newRow("assign") << QByteArray("POST") << "/api/lan/table-sessions/s2/assign-waiter"
                                << QByteArray(R"({"lead_waiter_id":"w9"})") << 200 << "table_waiter_assigned"
                                << QStringList{"session_id", "lead_waiter_id"} << "assign_waiter"
                                << QStringList{"session_id", "lead_waiter_id"} << "t2"
                                << "/lead_waiter_id" << QByteArray(R"("w9")");
    }

    // Makes one request and follows it through each place it must reach: the reply, the event to
    // the workers, the queue for the cloud, then the database and the branch cache.
    void sessionAction() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, event);
        QFETCH(QStringList, eventKeys);
        QFETCH(QString, mutation);
        QFETCH(QStringList, payloadKeys);
        QFETCH(QString, tableId);
        QFETCH(QString, pointer);
        QFETCH(QByteArray, expected);

        const Answer answer = hub->call(method, path, body);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.body.value("success", false), true);
        // Both sides are compared as parsed JSON, so the type counts too: the number 3 does not
        // match the text "3". A pointer to a key that is absent throws instead of comparing as
        // null.
        QCOMPARE(answer.body["data"].at(Json::json_pointer(pointer.toStdString())),
                 qiro::common::json::parseStrict(expected));

        // Exactly one event for each action, so workers do not handle the same change twice.
        QCOMPARE(hub->events.sent.size(), size_t(1));
        const LanEventPayload &sent = hub->events.sent.front();
        QCOMPARE(sent.event, event);
        QCOMPARE(sent.branchId, QStringLiteral("b1"));
        const QStringList commonKeys{"entity_type",        "action", "entity_id", "id", "actor_device_id",
                                     "is_local_initiator", "origin"};
        // A comparison of ordered lists: the common keys come first and the action's own keys
        // follow in the row's order. An extra, missing or moved key fails it.
        QCOMPARE(keysOf(sent.data), commonKeys + eventKeys);
        // The entity is the table even when the path names a session; closing s2 reports "t2".
        QCOMPARE(sent.data["entity_id"], Json(tableId.toStdString()));
        QCOMPARE(sent.data["actor_device_id"], Json("tab-7"));
        QCOMPARE(sent.data["is_local_initiator"], Json(false));
        QCOMPARE(sent.data["origin"], Json("worker"));

        const auto rows = hub->queued();
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows.front().entityType, QStringLiteral("table"));
        QCOMPARE(rows.front().action, mutation);
        QVERIFY(rows.front().localId.startsWith(QStringLiteral("table_mut_")));
        // The table's id stands between underscores inside the local id, after the "table_mut_"
        // prefix, so a queued row can be matched to its table by that id.
        QVERIFY(rows.front().localId.contains(QLatin1Char('_') + tableId + QLatin1Char('_')));
        Json payload = payloadOf(rows.front());
        // The sync data is added beside the action's own fields, so it is taken out before the
        // exact key comparison below.
        payload.erase("_sync_meta");
        // Pushed to the cloud as the worker's own action.
        const QStringList actorKeys{"actor_user_id", "actor_employee_id", "actor_device_id", "initiator_role"};
        QCOMPARE(keysOf(payload), payloadKeys + actorKeys);
        QCOMPARE(payload["actor_user_id"], Json("u-worker"));
        QCOMPARE(payload["initiator_role"], Json("worker"));

        // Written through to the database and the branch's cache.
        const auto stored = storedTable(tableId);
        QVERIFY(stored);
        // Compares the whole record, so a field changed in memory but left out of the write fails
        // here, whichever action caused it.
        QCOMPARE(stored->toJson(), part->getTable(tableId)->toJson());
        QVERIFY(hub->storage.getBranchTablesCache(QStringLiteral("b1"))->contains(tableId));
    }

    // A table or seating the hub does not know is a 404, and nothing is
    // made up for it (a seating on no table was taken and pushed before).
    void missingRecordsAre404_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("release") << "/api/lan/tables/nope/release" << QByteArray();
        // %2F is an encoded slash, so the id part of the path is not a plain table id. It must end
        // in the same 404 as any unknown table, with no seating created for it.
        QTest::newRow("seating") << "/api/lan/tables/..%2F/sessions" << QByteArray(R"({"status":"occupied"})");
        // The primary t1 exists and only the secondary does not, so a join is refused as a whole
        // when one of its tables is unknown.
        QTest::newRow("join with an unknown table")
            << "/api/lan/tables/t1/join" << QByteArray(R"({"secondary_table_ids":["nope"]})");
        QTest::newRow("close") << "/api/lan/table-sessions/nope/close" << QByteArray();
        // The body is a valid one, which leaves the unknown seating as the only ground for
        // refusal.
        QTest::newRow("extend") << "/api/lan/table-sessions/nope/extend-time" << QByteArray(R"({"add_minutes":5})");
    }
    // Besides the status, it checks that nothing was announced and nothing queued, since a change
    // queued for an unknown record would be sent on to the cloud.
    void missingRecordsAre404() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        const Answer answer = hub->call("POST", path, body);
        QCOMPARE(answer.status, 404);
        QVERIFY(hub->events.sent.empty());
        QVERIFY(hub->queued().empty());
    }

    // Three ways to be wrong: valid JSON that is not an object, text that does not parse, and an
    // object with one field of the wrong type. In the last, "t3" is a real table, so the type
    // alone causes the refusal.
    void badBodiesChangeNothing_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("list body") << "/api/lan/tables/t1/sessions" << QByteArray("[]");
        QTest::newRow("not json") << "/api/lan/tables/t1/sessions" << QByteArray("{oops");
        QTest::newRow("ids not a list") << "/api/lan/tables/t2/join" << QByteArray(R"({"secondary_table_ids":"t3"})");
    }

    // The body has to be read in full before anything is changed: after the failure there is no
    // event, no queued change and no seating on t1, which the seed left free.
    void badBodiesChangeNothing() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        const Answer answer = hub->call("POST", path, body);
        QCOMPARE(answer.status, 500);
        QVERIFY(answer.body.contains("error"));
        QVERIFY(hub->events.sent.empty());
        QVERIFY(hub->queued().empty());
        QVERIFY(!part->getTable(QStringLiteral("t1"))->activeSession);
    }

    // Each row replaces the caller's permissions with its own. Seating is open to waiter.access
    // and to tables.manage, each enough alone, while tables.view and orders.view are not.
    void seatingNeedsPermission_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("permissions");
        QTest::addColumn<int>("status");
        QTest::newRow("start without rights")
            << QByteArray("POST") << "/api/lan/tables/t1/sessions" << QByteArray("orders.view") << 403;
        QTest::newRow("close without rights")
            << QByteArray("POST") << "/api/lan/table-sessions/s2/close" << QByteArray("") << 403;
        QTest::newRow("waiter may seat") << QByteArray("POST") << "/api/lan/tables/t1/sessions"
                                         << QByteArray("waiter.access") << 201;
        QTest::newRow("a viewer may not seat")
            << QByteArray("POST") << "/api/lan/tables/t1/sessions" << QByteArray("tables.view") << 403;
        QTest::newRow("a table manager may seat")
            << QByteArray("POST") << "/api/lan/tables/t1/sessions" << QByteArray("tables.manage") << 201;
        // Branch membership alone reads nothing: the floor is waiter mode's or the tables page's.
        QTest::newRow("a read without rights") << QByteArray("GET") << "/api/lan/tables" << QByteArray("") << 403;
        QTest::newRow("a waiter reads the floor")
            << QByteArray("GET") << "/api/lan/tables" << QByteArray("waiter.access") << 200;
    }

    void seatingNeedsPermission() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, permissions);
        QFETCH(int, status);
        // The request has no body, so the 201 rows also show that a seating can start without any
        // field given.
        const Answer answer = hub->call(method, path, {}, permissions);
        QCOMPARE(answer.status, status);
        // Only refusals must leave no trace; the accepted start rows do send an event and queue a
        // change.
        if (status == 403) {
            QVERIFY(hub->events.sent.empty());
            QVERIFY(hub->queued().empty());
        }
    }

    // Goes through three requests in turn on t2, each relying on the state the last one left:
    // refused with s2 kept, replaced by s9, then an update refused with s9 kept.
    void occupiedTableIsRefusedUnlessReplaced() {
        const Answer refused = hub->call("POST", "/api/lan/tables/t2/sessions", R"({"customer_name":"Late"})");
        QCOMPARE(refused.status, 409);
        QCOMPARE(part->getTable(QStringLiteral("t2"))->activeSession->id, QStringLiteral("s2"));
        QVERIFY(hub->events.sent.empty());
        QVERIFY(hub->queued().empty());

        const Answer replaced =
            hub->call("POST", "/api/lan/tables/t2/sessions", R"({"replace_existing":true,"id":"s9"})");
        QCOMPARE(replaced.status, 201);
        // The id given in the request becomes the new seating's id, and s9 takes the place of s2.
        QCOMPARE(part->getTable(QStringLiteral("t2"))->activeSession->id, QStringLiteral("s9"));
        // The refused request queued nothing, so this one row is the replacement. It goes to the
        // cloud as a single change and not as a close followed by a start.
        QCOMPARE(hub->queued().size(), size_t(1));

        // An update that would seat a table through another session is refused alike.
        const Answer moved = hub->call("PATCH", "/api/lan/table-sessions/s-other", R"({"table_id":"t2"})");
        // No session "s-other" exists, yet the answer is 409 and not 404: the table named in the
        // body is already held by s9, and that decides it.
        QCOMPARE(moved.status, 409);
        QCOMPARE(part->getTable(QStringLiteral("t2"))->activeSession->id, QStringLiteral("s9"));
    }

    void closingThePrimaryFreesItsCluster_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("close") << "/api/lan/table-sessions/s2/close";
        QTest::newRow("release") << "/api/lan/tables/t2/release";
    }

    // Joins t3 and t4 to t2, then ends the seating by either path and expects the children to be
    // freed in memory, in the database and in the event. Were a child left marked as joined, it
    // would stay tied to a primary that is no longer seated.
    void closingThePrimaryFreesItsCluster() {
        QFETCH(QString, path);
        QCOMPARE(hub->call("POST", "/api/lan/tables/t2/join", R"({"secondary_table_ids":["t3","t4"]})").status, 200);
        QCOMPARE(childTables(part->getTables()), QStringList({"t3", "t4"}));
        // Drops the join's own event, so the last event read below can only come from the close or
        // the release.
        hub->events.sent.clear();

        QCOMPARE(hub->call("POST", path).status, 200);
        QVERIFY(childTables(part->getTables()).isEmpty());
        // The children's rows have to be written as well as the primary's, otherwise they would
        // come back as joined on the next load.
        QVERIFY(!storedTable(QStringLiteral("t3"))->isJoinedChild);
        QVERIFY(!storedTable(QStringLiteral("t4"))->isJoinedChild);
        // The event lists the freed tables, so workers learn about t3 and t4 from the primary's
        // event.
        QCOMPARE(hub->events.sent.back().data["unjoined_table_ids"], Json::parse(R"(["t3","t4"])"));
    }

    // The second request names t3, which is already joined, the primary t2 itself, and t4 twice.
    // Only t4 is new, so the cluster ends as t3 and t4, each once.
    void aSecondJoinAddsToTheCluster() {
        QCOMPARE(hub->call("POST", "/api/lan/tables/t2/join", R"({"secondary_table_ids":["t3"]})").status, 200);
        const Answer second =
            hub->call("POST", "/api/lan/tables/t2/join", R"({"secondary_table_ids":["t3","t2","t4","t4"]})");
        QCOMPARE(second.status, 200);
        const Json session = second.body["data"];
        QCOMPARE(session["joined_table_ids"], Json::parse(R"(["t3","t4"])"));
        QCOMPARE(session["joined_tables"].size(), size_t(2));
        QCOMPARE(session["all_table_numbers"], Json("2 + 3 + 4"));
        // 2 for t2, 6 for t3 and 2 for t4 make 10. Counting the repeated t4 or the primary a
        // second time would give 12.
        QCOMPARE(session["total_capacity"], Json(2 + 6 + 2));
        // Joining keeps the seating that was already there and does not start a new one.
        QCOMPARE(session["id"], Json("s2"));
        QCOMPARE(childTables(part->getTables()), QStringList({"t3", "t4"}));
        // The primary was in its own list of secondaries; had it been taken as one, t2 would be
        // marked as its own child.
        QVERIFY(!part->getTable(QStringLiteral("t2"))->isJoinedChild);
        Json payload = payloadOf(hub->queued().back());
        // The queued change holds the whole cluster after clean-up, neither the raw list from the
        // request nor only the added t4.
        QCOMPARE(payload["secondary_table_ids"], Json::parse(R"(["t3","t4"])"));
    }

    // Replaces a branch's tables and groups with the cloud's lists while one local seating is
    // still queued, then again with the queue empty. A replace removes what the list leaves out,
    // unlike seedTables(), which adds to what is there.
    void aRefreshReplacesTheBranchKeepingUnsyncedSeatings() {
        part->seedTableGroups(
            {TableGroupModel::fromJson(Json::parse(R"({"id":"g1","branch_id":"b1","name":"Hall"})")),
             TableGroupModel::fromJson(Json::parse(R"({"id":"g2","branch_id":"b1","name":"Roof"})"))});
        // t1 is seated here and the cloud has not heard of it yet.
        QCOMPARE(hub->call("POST", "/api/lan/tables/t1/sessions").status, 201);

        // The cloud's list: t1 without a seating, t2; t3 and t4 were deleted there.
        part->replaceBranchTables(QStringLiteral("b1"), {TableModel::fromJson(tableJson("t1", "1", 8)),
                                                         TableModel::fromJson(tableJson("t2", "2", 2))});
        part->replaceBranchTableGroups(
            QStringLiteral("b1"),
            {TableGroupModel::fromJson(Json::parse(R"({"id":"g1","branch_id":"b1","name":"Hall"})"))});

        QStringList ids;
        for (const TableModel &t : part->getTables(QStringLiteral("b1")))
            ids << t.id;
        QCOMPARE(ids, QStringList({"t1", "t2"}));
        // The two sources are merged for t1: the queued seating survives although the cloud's
        // record has none, while the capacity goes from 4 to the cloud's 8.
        QVERIFY(part->getTable(QStringLiteral("t1"))->activeSession);
        QCOMPARE(part->getTable(QStringLiteral("t1"))->capacity, std::optional(8));
        QVERIFY(part->getTable(QStringLiteral("x1"))); // another branch stays
        // Dropped tables must leave the database too, or the next load would bring them back.
        QVERIFY(!storedTable(QStringLiteral("t3")));
        QVERIFY(!storedTable(QStringLiteral("t4")));
        // Two rows remain for b1, t1 and t2; x1 is not counted because it belongs to b2.
        QCOMPARE(hub->db.getLocalTables(QStringLiteral("b1")).size(), size_t(2));
        QCOMPARE(part->getTableGroups(QStringLiteral("b1")).size(), size_t(1));
        QCOMPARE(hub->db.getLocalTableGroups(QStringLiteral("b1")).size(), size_t(1));
        // The cache is searched as text, so the quotes are part of the pattern: they make it match
        // t3 only as a whole JSON string.
        QVERIFY(!hub->storage.getBranchTablesCache(QStringLiteral("b1"))->contains(QStringLiteral("\"t3\"")));

        // Once nothing waits, the cloud's word holds.
        for (const SyncMutation &row : hub->queued())
            hub->db.deleteRows(AppDatabase::syncMutations(), QStringLiteral("\"local_id\" = ?"), {row.localId});
        // The list leaves t1 out, and with its queued change gone nothing holds it any more, so
        // the table is removed together with its seating.
        part->replaceBranchTables(QStringLiteral("b1"), {TableModel::fromJson(tableJson("t2", "2", 2))});
        QVERIFY(!part->getTable(QStringLiteral("t1")));
    }

    // A list the cloud answered before a release here reached it still shows
    // the seating: it does not seat the freed table again. A read made after
    // the change has the last word.
    void aReadOlderThanAChangeHereLeavesTheTable() {
        // t2 has to start out seated, or the checks below that it is free would prove nothing
        // about the release.
        QVERIFY(part->getTable(QStringLiteral("t2"))->activeSession);
        // The same list is offered three times with different read marks, so only the mark and the
        // queue decide whether it is believed. It also raises t1 to 8 seats, to show that a late
        // list still updates tables not changed here.
        const std::vector<TableModel> stale{TableModel::fromJson(seatedTableJson("t2", "2", "s2")),
                                            TableModel::fromJson(tableJson("t1", "1", 8))};
        // Asked before the release.
        const qiro::app::tables::TablesReadMark before = part->readMark();
        QCOMPARE(hub->call("POST", "/api/lan/tables/t2/release").status, 200);
        QVERIFY(!part->getTable(QStringLiteral("t2"))->activeSession);
        // The mark is older than the release, so for t2 the list is passed over while the rest of
        // it is used. The check is made table by table, not for the list as a whole.
        part->seedTables(stale, &before);
        QVERIFY(!part->getTable(QStringLiteral("t2"))->activeSession);
        // The old seating must not slip into the database either, where a later load would pick it
        // up.
        QVERIFY(!storedTable(QStringLiteral("t2"))->activeSession);
        QCOMPARE(part->getTable(QStringLiteral("t1"))->capacity, std::optional(8)); // untouched here: taken
        // Asked after it, while the release still waits for the cloud.
        const qiro::app::tables::TablesReadMark waiting = part->readMark();
        // This mark is newer than the release, so age no longer protects t2; the change still
        // waiting in the queue does.
        part->seedTables(stale, &waiting);
        QVERIFY(!part->getTable(QStringLiteral("t2"))->activeSession);
        // Once the cloud has it, a list asked after that has the last word.
        for (const SyncMutation &row : hub->queued())
            hub->db.deleteRows(AppDatabase::syncMutations(), QStringLiteral("\"local_id\" = ?"), {row.localId});
        const qiro::app::tables::TablesReadMark after = part->readMark();
        // The mark is newer than the release and the queue is empty, so neither ground for keeping
        // the local state is left and the list seats t2 again.
        part->seedTables(stale, &after);
        QVERIFY(part->getTable(QStringLiteral("t2"))->activeSession);
    }

    // Numbers are text but sort by value: as plain text "10" would come straight after "1". A
    // single "1" also shows that x1 of branch b2 is left out of the hub's list.
    void listsComeFromTheHubSortedByNumber() {
        // Seeding adds t10 to the floor laid out by init(); the other tables stay.
        part->seedTables({TableModel::fromJson(tableJson("t10", "10", 2))});
        const Answer answer = hub->call("GET", "/api/lan/tables");
        QCOMPARE(answer.status, 200);
        QStringList numbers;
        for (const Json &t : answer.body["data"])
            numbers << QString::fromStdString(t["table_number"].get<std::string>());
        QCOMPARE(numbers, QStringList({"1", "2", "3", "4", "10"}));
    }

    // Builds a second part on the same database and storage, as after a restart, and expects it to
    // load the state the first one wrote. It gets its own server, which never listens, and its own
    // routes and events, so it does not mix with the running hub.
    void loadReadsWhatWasWritten() {
        QCOMPARE(hub->call("POST", "/api/lan/tables/t2/join", R"({"secondary_table_ids":["t3"]})").status, 200);
        HarnessEvents events;
        qiro::common::http::HttpServer other;
        HarnessRoutes otherRoutes(other);
        HubTablesPart reloaded(otherRoutes, events, hub->scope, hub->db, nullptr, &hub->storage, &hub->clock);
        // Runs the event loop until the load has finished; without the wait the checks below could
        // read an empty part.
        QCoro::waitFor(reloaded.load());
        // Comparing the full JSON covers the seating and its joined tables too, not just the
        // table's own fields.
        QCOMPARE(reloaded.getTable(QStringLiteral("t2"))->toJson(), part->getTable(QStringLiteral("t2"))->toJson());
        QVERIFY(reloaded.getTable(QStringLiteral("t3"))->isJoinedChild);
        QVERIFY(!reloaded.getTable(QStringLiteral("x1"))); // the hub's branch only
        reloaded.clearAccountData();
        QVERIFY(reloaded.getTables().empty());
    }
};

// Runs the tests with a QCoreApplication: there is an event loop for the HTTP calls, but no
// display is needed.
QTEST_GUILESS_MAIN(HubTablesTest)
#include "tst_hub_tables.moc"
