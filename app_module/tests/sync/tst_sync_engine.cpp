/*
 * Exercises the path of an offline change from envelope to stored row to cloud push, using a real
 * SQLite database in a temporary directory and fake transports, reachability and clock. Envelope
 * tests check the stored and pushed JSON forms, queue tests drive the local transport directly,
 * and engine tests stage changes and then look at what reached the fake cloud and what is still
 * queued. A change normally goes in as a waiting row, is marked as processing while it is pushed,
 * and is removed once accepted. Tests that need a push in mid-flight hold the fake cloud's answer,
 * wait until the push has arrived there, act, and then release it. Time moves only when a test
 * advances the fake clock, so back-off and watchdog intervals pass without real waiting.
 */
#include <QSignalSpy>
#include <QtTest>

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/async/wait_for.h"
#include "common/sqlite/statement.h"
#include "core/database/app_database.h"
#include "core/errors/state_error.h"
#include "core/platform/database/database_connection.h"
#include "core/platform/device/app_paths.h"
#include "core/sync/cloud_sync_transport.h"
#include "core/sync/sync_engine.h"
#include "sync_test_support.h"

using namespace qiro::app;
using namespace std::chrono_literals;
using qiro::common::FakeClock;
using qiro::common::waitFor;
using synctest::FakeReachability;
using synctest::FakeTransport;

namespace {

Json parse(const QString &text) { return qiro::common::json::parseStrict(text.toStdString()); }
// Copies the text out of a JSON value so that QCOMPARE compares two std::string values, not a JSON
// value with a string.
std::string str(const Json &j) { return j.get<std::string>(); }

// A queue in a fresh local database.
struct Queue {
    // The members build on each other in this order: directory, paths, connection, database,
    // transport. Destruction runs in reverse, so the database objects are gone before
    // QTemporaryDir deletes the files under them. Keep the order when adding a member.
    QTemporaryDir dir;
    FixedAppPaths paths{dir.path()};
    DatabaseConnection connection{paths};
    AppDatabase appDb{connection};
    qiro::common::sqlite::Database &db = appDb.database();
    LocalDbTransport local{appDb};

    // Renders the queue as "row key/action/status" in rowid order, so one comparison covers
    // content, state and position. The status numbers seen in these tests are 1 for waiting, 3 for
    // pendingDelete, 4 for processing and 5 for failed.
    QStringList rows() {
        QStringList out;
        auto st = db.prepare("SELECT local_id, action, sync_status FROM sync_mutations ORDER BY rowid");
        while (st.step())
            out << QStringLiteral("%1/%2/%3").arg(st.get<QString>(0), st.get<QString>(1)).arg(st.get<std::int64_t>(2));
        return out;
    }
    // Takes the row key, not the bare record id: the second change of ord_9 is found under
    // "ord_9#q2". A key without a row gives JSON null instead of an error.
    Json payloadOf(const QString &key) {
        auto st = db.prepare("SELECT payload FROM sync_mutations WHERE local_id = ?");
        st.bind(1, key);
        if (!st.step()) return nullptr;
        return parse(st.get<QString>(0));
    }
};

// Builds a cloudFirst order change. The id serves both as the envelope's local id and as order_id
// in the data, overwriting any order_id the caller passed, so an id replacement has a field to
// rewrite even when no data is given.
SyncMutationEnvelope order(const QString &action, const QString &id, Json data = Json::object(),
                           FakeClock *clock = nullptr) {
    data["order_id"] = id.toStdString();
    return SyncMutationEnvelope::create(action, QStringLiteral("order"), id, std::move(data), SyncStrategy::cloudFirst,
                                        SyncTargetDestination::hub, clock);
}

// The engine works on the clock, queue, transports and reachability declared above it. It is the
// last member and therefore destroyed first, while the objects it uses still exist.
struct Engine {
    FakeClock clock;
    Queue q;
    FakeTransport cloud{QStringLiteral("cloud")};
    FakeTransport hub{QStringLiteral("hub")};
    FakeReachability net;
    std::unique_ptr<SyncEngine> engine;

    Engine() {
        // With the hub unavailable from the start, pushes go to the fake cloud unless a test
        // switches the hub on.
        hub.available = false;
        engine = std::make_unique<SyncEngine>(SyncEngine::Deps{q.local, cloud, hub, net, nullptr, {}, clock});
    }
    // Runs the staging to its end. The result is empty when the change was only queued, for
    // example while offline, signed out or behind another change, and set when a push was tried,
    // even one that did not get through. An exception from the engine surfaces here, which the
    // pause test relies on.
    std::optional<SyncBatchResult> stage(SyncMutationEnvelope e) { return waitFor(engine->stageAndSync(std::move(e))); }
    // Starts a run by hand and returns when the call finishes. If a drain is already under way the
    // call comes back early, so tests that hold a push also wait for isDraining() to turn false.
    void drain() { waitFor(engine->triggerSync()); }
};

// Accepts everything; creates get the server id "srv_" + their local id.
SyncBatchResult acceptWithServerIds(const std::vector<SyncMutationEnvelope> &batch) {
    SyncBatchResult r;
    for (const auto &e : batch) {
        // Ids are reported per envelope under the local id, since that is what the engine uses to
        // match an answer to its rows.
        r.succeededIds << e.localId;
        if (e.action == u"create") r.serverIds.insert(e.localId, QStringLiteral("srv_") + e.localId);
    }
    return r;
}

// Stages a change without waiting for its push.
QCoro::Task<void> stageIn(SyncEngine &engine, SyncMutationEnvelope e) { co_await engine.stageAndSync(std::move(e)); }

} // namespace

// Qt Test runs the private slots one after another and calls a slot ending in _data first to fill
// the table for the test of the same name. There is no shared fixture: a test that needs a queue
// or engine builds its own on the stack, so no rows, timers or held pushes carry over.
class SyncEngineTest : public QObject {
    Q_OBJECT

private slots:
    // ---- envelope ----

    void envelopeStoredAndPushedForms() {
        // A fixed instant with a millisecond part makes the derived texts predictable:
        // 1700000000123 ms is 2023-11-14T22:13:20.123Z, and the last three digits show which forms
        // keep milliseconds.
        FakeClock clock(QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC));
        Json data = Json::object();
        data["total"] = 120000;
        // The caller's data already uses the key the queue reserves for its own meta. In memory
        // the value stays "old"; in the stored form the queue's object takes its place.
        data["_sync_meta"] = "old";
        const auto e =
            SyncMutationEnvelope::create(QStringLiteral("create"), QStringLiteral("order"), QStringLiteral("offline_7"),
                                         data, SyncStrategy::cloudFirst, SyncTargetDestination::hub, &clock);
        // The key is made of the local id, the clock's milliseconds and four hex digits. Only the
        // last part varies between runs, so the pattern pins the rest exactly.
        QVERIFY(QRegularExpression(QStringLiteral("^idemp_offline_7_1700000000123_[0-9a-f]{4}$"))
                    .match(e.idempotencyKey)
                    .hasMatch());
        QCOMPARE(e.data["_sync_meta"], Json("old")); // the caller's map is kept as it was

        const Json stored = e.toDatabasePayload();
        // The record's own fields come before the meta, and the total is written as a whole
        // number: the first 15 characters are exactly {"total":120000 with no fraction.
        QCOMPARE(QString::fromStdString(stored.dump()).left(15), QStringLiteral("{\"total\":120000"));
        const Json &meta = stored["_sync_meta"];
        std::vector<std::string> keys;
        for (auto it = meta.begin(); it != meta.end(); ++it)
            keys.push_back(it.key());
        // Comparing key lists in iteration order checks the order of the fields as well as their
        // presence, so adding or moving a meta field means changing this list.
        QCOMPARE(keys, (std::vector<std::string>{"mutation_id", "idempotency_key", "strategy", "target_destination",
                                                 "server_id", "retry_count", "created_at", "updated_at"}));
        QVERIFY(meta["server_id"].is_null());
        QCOMPARE(str(meta["strategy"]), std::string("cloudFirst"));
        // The stored time carries no UTC mark, unlike the pushed updated_at below, which is UTC
        // with milliseconds and a Z. The two forms must not be swapped.
        QVERIFY(!QString::fromStdString(str(meta["created_at"])).endsWith(u'Z'));

        const Json push = e.toServerPushPayload();
        keys.clear();
        for (auto it = push.begin(); it != push.end(); ++it)
            keys.push_back(it.key());
        QCOMPARE(keys,
                 (std::vector<std::string>{"entity", "action", "local_id", "idempotency_key", "data", "updated_at"}));
        QCOMPARE(str(push["updated_at"]), std::string("2023-11-14T22:13:20.123Z"));

        // Read back from its row: same keys and data, times cut to the second.
        SyncMutation row{e.localId, e.entity,    e.action,    QString::fromStdString(stored.dump()),
                         1,         e.updatedAt, std::nullopt};
        // Rebuilding from the row takes the meta out of the payload again and spreads it over the
        // envelope's fields. A creation time of 1700000000123 ms comes back as second 1700000000.
        const auto back = SyncMutationEnvelope::fromDatabase(row);
        QCOMPARE(back.mutationId, e.mutationId);
        QCOMPARE(back.idempotencyKey, e.idempotencyKey);
        QCOMPARE(back.strategy, SyncStrategy::cloudFirst);
        QCOMPARE(back.data["total"], Json(120000));
        QVERIFY(!back.data.contains("_sync_meta"));
        QCOMPARE(back.createdAt.toSecsSinceEpoch(), 1700000000);

        // A copy with another status is still the same change: it keeps its mutation id and
        // idempotency key, so a repeated send can be recognised as a repeat.
        const auto copy = e.copyWith(SyncStatus::pendingDelete);
        QCOMPARE(copy.idempotencyKey, e.idempotencyKey);
        QCOMPARE(copy.mutationId, e.mutationId);
        QCOMPARE(copy.syncStatus, SyncStatus::pendingDelete);
    }

    // Covers payloads that lack some or all of the meta. The fallbacks are the row's local_id,
    // here k1, for the mutation id, hubFirst for the strategy and 0 for the retry count.
    void envelopeFromUnusualRows_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("mutationId");
        QTest::addColumn<int>("strategy");
        QTest::addColumn<int>("retryCount");
        QTest::addColumn<QString>("dataKeys");
        // A payload that cannot be parsed gives an envelope with empty data rather than an
        // exception, so one damaged row does not stop the rest from being read.
        QTest::newRow("not json") << "{oops"
                                  << "k1" << int(SyncStrategy::hubFirst) << 0 << "";
        QTest::newRow("no meta") << R"({"table_id":"t1"})"
                                 << "k1" << int(SyncStrategy::hubFirst) << 0 << "table_id";
        QTest::newRow("only meta") << R"({"_sync_meta":{"mutation_id":"m9","strategy":"cloudFirst"}})"
                                   << "m9" << int(SyncStrategy::cloudFirst) << 0 << "";
        // Strategy names match by exact case, so "CloudFirst" is unknown and falls back to
        // hubFirst. A fractional count is cut, not rounded: 2.7 becomes 2.
        QTest::newRow("capitalised strategy, fractional count")
            << R"({"a":1,"_sync_meta":{"strategy":"CloudFirst","retry_count":2.7}})"
            << "k1" << int(SyncStrategy::hubFirst) << 2 << "a";
        // A mutation id stored as a number is taken over as its text, 7.5 becoming "7.5", while a
        // null, as in the next row, counts as absent and falls back to k1.
        QTest::newRow("numeric mutation id") << R"({"a":1,"_sync_meta":{"mutation_id":7.5}})"
                                             << "7.5" << int(SyncStrategy::hubFirst) << 0 << "a";
        QTest::newRow("null mutation id") << R"({"a":1,"_sync_meta":{"mutation_id":null,"strategy":null}})"
                                          << "k1" << int(SyncStrategy::hubFirst) << 0 << "a";
    }
    // Every entity and action the queue carries survives its row: the data as
    // written, and a change with empty data reads back empty: the cloud gets
    // the record's fields only, never the queue's meta.
    void envelopeRoundTripsEveryQueuedKind_data() {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("data");
        const char *order = R"({"order_id":"ord-1","status":"ready"})";
        QTest::newRow("order create") << "order"
                                      << "create"
                                      << R"({"client_order_id":"c1","total":1000})";
        QTest::newRow("order update_status") << "order"
                                             << "update_status" << order;
        QTest::newRow("order cancel")
            << "order"
            << "cancel"
            << R"({"order_id":"ord-1","reason":"r","inventory_disposition":"auto","items":[]})";
        QTest::newRow("order record_payment")
            << "order"
            << "record_payment"
            << R"({"order_id":"ord-1","operation_id":"pay_1","idempotency_key":"pay_1","id":"pay_1","amount":0})";
        // Six entities with three actions give 18 rows. The names hold non-Latin text, so the
        // round trip also proves that the encoding survives. The delete rows carry no data at all,
        // which is the case where stored meta could most easily be mistaken for record fields.
        for (const char *entity : {"Food", "Menu", "Category", "DietaryTag", "branch", "venue"}) {
            // The text behind qPrintable lives only until the end of the full expression, so the
            // row name is built inside the newRow call and not kept in a pointer.
            QTest::newRow(qPrintable(QStringLiteral("%1 create").arg(entity))) << entity << "create"
                                                                               << R"({"id":"temp_1","name":"چای"})";
            QTest::newRow(qPrintable(QStringLiteral("%1 update").arg(entity))) << entity << "update"
                                                                               << R"({"id":"x-1","name":"قهوه"})";
            QTest::newRow(qPrintable(QStringLiteral("%1 delete (empty data)").arg(entity))) << entity << "delete"
                                                                                            << "{}";
        }
        QTest::newRow("table release_table (empty data)") << "table"
                                                          << "release_table"
                                                          << "{}";
        QTest::newRow("table_session join") << "table_session"
                                            << "join"
                                            << R"({"table_ids":["t1","t2"]})";
        QTest::newRow("print_routing_rule delete (empty data)") << "print_routing_rule"
                                                                << "delete"
                                                                << "{}";
    }
    // Walks one change through its whole life: envelope, stored JSON, queue row, envelope again,
    // push payload. The data is compared after the read and again in the push, so a loss can be
    // placed on one side or the other.
    void envelopeRoundTripsEveryQueuedKind() {
        QFETCH(QString, entity);
        QFETCH(QString, action);
        QFETCH(QString, data);
        const Json given = qiro::common::json::parseStrict(data.toStdString());
        const auto e = SyncMutationEnvelope::create(action, entity, QStringLiteral("k-1"), given,
                                                    SyncStrategy::cloudFirst, SyncTargetDestination::cloud);
        QCOMPARE(e.data, given); // empty data stays empty until it is stored
        // For empty data the stored object holds nothing but _sync_meta. Reading it back has to
        // give {} and not treat the meta as the record.
        const Json stored = e.toDatabasePayload();
        SyncMutation row{e.localId, e.entity,    e.action,    QString::fromStdString(stored.dump()),
                         1,         e.updatedAt, std::nullopt};
        const auto back = SyncMutationEnvelope::fromDatabase(row);
        QCOMPARE(back.entity, entity);
        QCOMPARE(back.action, action);
        QCOMPARE(back.idempotencyKey, e.idempotencyKey);
        QCOMPARE(back.strategy, SyncStrategy::cloudFirst);
        const Json pushed = back.toServerPushPayload()["data"];
        QCOMPARE(back.data, given);
        QCOMPARE(pushed, given);
        QVERIFY(!pushed.contains("_sync_meta"));
        // The key travels beside the data, not in it.
        QCOMPARE(QString::fromStdString(back.toServerPushPayload()["idempotency_key"].get<std::string>()),
                 e.idempotencyKey);
        // Stored again (marked, renamed): the meta once, never nested.
        const Json again = back.toDatabasePayload();
        // Exactly one key is added to the record's own: {} is stored with 1 key, the cancel row's
        // four fields with 5.
        QCOMPARE(again.size(), given.size() + 1);
        QVERIFY(!again["_sync_meta"].contains("_sync_meta"));
    }

    void envelopeFromUnusualRows() {
        QFETCH(QString, payload);
        // Status 5 and the reason "why" are columns of the row, not part of the payload. They must
        // reach the envelope even when the payload is unreadable.
        SyncMutation row{QStringLiteral("k1"),
                         QStringLiteral("table"),
                         QStringLiteral("release_table"),
                         payload,
                         5,
                         QDateTime::fromSecsSinceEpoch(100),
                         QStringLiteral("why")};
        const auto e = SyncMutationEnvelope::fromDatabase(row);
        QTEST(e.mutationId, "mutationId");
        QCOMPARE(int(e.strategy), QTest::currentDataTag() == QByteArray("only meta") ? int(SyncStrategy::cloudFirst)
                                                                                     : int(SyncStrategy::hubFirst));
        QTEST(e.retryCount, "retryCount");
        // The key names joined by commas show both that the record's fields are kept and that
        // _sync_meta is not among them; "only meta" therefore expects an empty text.
        QStringList keys;
        for (auto it = e.data.begin(); it != e.data.end(); ++it)
            keys << QString::fromStdString(it.key());
        QTEST(keys.join(u','), "dataKeys");
        QCOMPARE(e.syncStatus, SyncStatus::failed);
        QCOMPARE(e.errorMessage, std::optional<QString>(QStringLiteral("why")));
    }

    // ---- queue ----

    // The wipe empties the queue outside the transport: its watchers (the
    // side bar's count, the orders' waiting marks) are told; a refused wipe
    // changes nothing and tells nobody.
    void wipeTellsTheQueueWatchers() {
        Queue q;
        q.local.queueMutation(order(QStringLiteral("create"), QStringLiteral("offline_1")));
        // The spy is attached after the change is queued, so signals from the queuing itself are
        // not counted and the wipe accounts for the whole number.
        QSignalSpy changed(&q.local, &LocalDbTransport::queueChanged);
        // With true the wipe throws because a change is still waiting. With false, below, the same
        // queue is emptied and the watchers get a single signal.
        QVERIFY_THROWS_EXCEPTION(std::exception, q.appDb.wipeEntireDatabase(true));
        QCOMPARE(changed.size(), 0);
        q.appDb.wipeEntireDatabase(false);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(q.local.waitingCount(), 0);
    }

    void laterChangesOfARecordQueueBehindItsCreate() {
        Queue q;
        // The envelope is kept in a variable because the same change, with the same mutation id,
        // is queued again further down.
        const auto create = order(QStringLiteral("create"), QStringLiteral("offline_1"));
        QCOMPARE(q.local.queueMutation(create), QStringLiteral("offline_1"));
        // The first change of a record uses the bare local id as row key, later ones get #q2, #q3
        // and so on. The number counts within the record: the create of offline_2 in between does
        // not use one up, so the cancel becomes offline_1#q3.
        QCOMPARE(q.local.queueMutation(order(QStringLiteral("update_status"), QStringLiteral("offline_1"))),
                 QStringLiteral("offline_1#q2"));
        q.local.queueMutation(order(QStringLiteral("create"), QStringLiteral("offline_2")));
        QCOMPARE(q.local.queueMutation(order(QStringLiteral("cancel"), QStringLiteral("offline_1"))),
                 QStringLiteral("offline_1#q3"));
        // The same change queued again keeps one row, moved last.
        QCOMPARE(q.local.queueMutation(create.copyWith(SyncStatus::pendingDelete)), QStringLiteral("offline_1"));
        QCOMPARE(q.rows(), (QStringList{"offline_1#q2/update_status/1", "offline_2/create/1", "offline_1#q3/cancel/1",
                                        "offline_1/create/3"}));
        // An envelope read from the queue has two names: localId is the record, offline_1, and
        // rowKey() is its row, offline_1#q2. Calls that mark or remove rows need the row key, or
        // they would hit another change of the same record.
        const auto waiting = q.local.getPendingEnvelopes();
        QCOMPARE(waiting[0].localId, QStringLiteral("offline_1"));
        QCOMPARE(waiting[0].rowKey(), QStringLiteral("offline_1#q2"));

        q.local.markAsProcessing({QStringLiteral("offline_2")});
        q.local.markAsFailed(QStringLiteral("offline_1#q3"), QStringLiteral("refused"));
        // Of the four rows only the one being processed is left out. The failed row and the one
        // marked pendingDelete still count as waiting, which gives 3, while the unsettled list
        // holds all 4.
        QCOMPARE(q.local.getPendingMutations().size(), size_t(3)); // processing is not waiting
        QCOMPARE(q.local.getUnsettledMutations().size(), size_t(4));
        QCOMPARE(q.local.resetStaleProcessingMutations(), 1);
        // Marking as pending skips a key that has no row, and the earlier refusal reason stays
        // readable. Index 2 is offline_1#q3, because the reset has put offline_2 back in second
        // place.
        q.local.markAsPending({QStringLiteral("offline_1#q3"), QStringLiteral("nope")});
        QCOMPARE(q.local.getPendingMutations()[2].syncErrorMessage, std::optional<QString>(QStringLiteral("refused")));
    }

    // Queuing a change does not wait for the disk: the row is in the log at
    // once (another connection, as after a crash of the program, reads it)
    // and the log's sync follows off the event thread.
    void queuedChangeIsInTheLogBeforeItsSync() {
        Queue q;
        // Nothing may be outstanding before the test starts, otherwise the false below could come
        // from an earlier commit.
        QVERIFY(q.appDb.allCommitsDurable());
        q.local.queueMutation(order(QStringLiteral("update_status"), QStringLiteral("ord_1")));
        QVERIFY(!q.appDb.allCommitsDurable());
        {
            // A second connection sees only committed rows, so finding the row proves the commit
            // and not just a pending write. With create off it opens the existing file. The block
            // closes this connection before the wait for the sync begins.
            qiro::common::sqlite::Database::Options options;
            options.create = false;
            auto other = qiro::common::sqlite::Database::open(q.db.path(), options);
            auto st = other.prepare("SELECT COUNT(*) FROM sync_mutations WHERE local_id = 'ord_1'");
            QVERIFY(st.step());
            QCOMPARE(st.get<std::int64_t>(0), 1);
        }
        bool synced = false;
        q.appDb.afterDurable([&] { synced = true; });
        // The wait keeps the event loop turning so the callback can be delivered, and gives up
        // after ten seconds. The callback writes to a local variable, which outlives the wait.
        QVERIFY(QTest::qWaitFor([&] { return synced; }, 10000));
        QVERIFY(q.appDb.allCommitsDurable());
    }

    // ---- local id replacement ----

    void replacementRewritesWholeIdsOnly() {
        // offline_12 begins with offline_1, so a replacement by plain text search would damage it.
        // The third order is reachable only through its client_order_id and has a payload that is
        // not JSON.
        Queue q;
        q.db.exec(R"(INSERT INTO local_orders (id, client_order_id, status, fulfillment_type, order_source, placed_at,
                       payload_json) VALUES ('offline_1', 'offline_1', 'pending', 'dine_in', 'pos_app', 0,
                       '{"id":"offline_1","n":1}'),
                     ('offline_12', 'offline_12', 'pending', 'dine_in', 'pos_app', 0, '{"id":"offline_12"}'),
                     ('x', 'offline_3', 'pending', 'dine_in', 'pos_app', 0, 'not json');
                     INSERT INTO foods (id, vendor_id, name, slug) VALUES ('temp_1', 'ven-0001', 'چای', 'tea');)");
        // The old id appears as a plain field, inside a longer sentence, in an array and in a
        // nested object. Only values equal to the whole id may change, so the note keeps its text
        // and offline_12 stays.
        Json edit = Json::object();
        edit["client_order_id"] = "offline_1";
        edit["note"] = "merged from offline_1";
        edit["related_order_ids"] = Json::array({"offline_1", "offline_12"});
        edit["items"] = Json::array({Json::object({{"order_id", "offline_1"}, {"id", "offline_12"}})});
        q.local.queueMutation(order(QStringLiteral("create"), QStringLiteral("offline_1")));
        const auto e = order(QStringLiteral("update_status"), QStringLiteral("offline_1"), edit);
        q.local.queueMutation(e);
        q.local.queueMutation(order(QStringLiteral("update_status"), QStringLiteral("offline_12")));
        // Removing the create leaves the later change under its key offline_1#q2. The rename
        // changes the part before # and keeps the suffix, giving ord_9#q2 although no first row
        // exists any more.
        q.local.removeMutation(QStringLiteral("offline_1")); // the create was accepted

        q.local.replaceEntityId(QStringLiteral("order"), QStringLiteral("offline_1"), QStringLiteral("ord_9"));
        QCOMPARE(q.rows(), (QStringList{"ord_9#q2/update_status/1", "offline_12/update_status/1"}));
        const Json p = q.payloadOf(QStringLiteral("ord_9#q2"));
        QCOMPARE(str(p["order_id"]), std::string("ord_9"));
        QCOMPARE(str(p["client_order_id"]), std::string("ord_9"));
        QCOMPARE(str(p["note"]), std::string("merged from offline_1"));
        QCOMPARE(p["related_order_ids"], Json::array({"ord_9", "offline_12"}));
        QCOMPARE(str(p["items"][0]["order_id"]), std::string("ord_9"));
        QCOMPARE(str(p["items"][0]["id"]), std::string("offline_12"));
        // The idempotency key was made from the old local id and still contains it. It must not be
        // rewritten with the other values, because a new key would make a resend look like a
        // different change.
        QCOMPARE(QString::fromStdString(str(p["_sync_meta"]["idempotency_key"])), e.idempotencyKey);
        QCOMPARE(str(q.payloadOf(QStringLiteral("offline_12"))["order_id"]), std::string("offline_12"));

        // In the orders table the id column and the id inside the payload change, while the
        // client_order_id column keeps offline_1. That differs from the queued payload, where
        // client_order_id is rewritten too.
        auto st = q.db.prepare("SELECT id, client_order_id, payload_json FROM local_orders ORDER BY id");
        QStringList orders;
        while (st.step())
            orders << st.get<QString>(0) + u'|' + st.get<QString>(1) + u'|' + st.get<QString>(2);
        QCOMPARE(orders, (QStringList{"offline_12|offline_12|{\"id\":\"offline_12\"}",
                                      "ord_9|offline_1|{\"id\":\"ord_9\",\"n\":1}", "x|offline_3|not json"}));
        // Found by its client order id; a payload that is no JSON keeps its text.
        q.local.replaceEntityId(QStringLiteral("order"), QStringLiteral("offline_3"), QStringLiteral("ord_3"));
        // The entity name decides which table is renamed: "Food" moves the row in foods, where
        // "order" worked on local_orders.
        q.local.replaceEntityId(QStringLiteral("Food"), QStringLiteral("temp_1"), QStringLiteral("f_1"));
        auto one = q.db.prepare("SELECT (SELECT payload_json FROM local_orders WHERE id = 'ord_3'), "
                                "(SELECT COUNT(*) FROM foods WHERE id = 'f_1')");
        QVERIFY(one.step());
        QCOMPARE(one.get<QString>(0), QStringLiteral("not json"));
        QCOMPARE(one.get<std::int64_t>(1), 1);
    }

    // ---- engine ----

    void changesOfOneRecordReachTheCloudInOrder() {
        Engine t;
        t.cloud.respond = acceptWithServerIds;
        // Offline, the four stagings only add rows and return no result, so the order in which
        // they later leave is decided by the drain alone.
        t.net.available = false;
        QVERIFY(!t.stage(order(QStringLiteral("create"), QStringLiteral("offline_1"))));
        Json status = Json::object();
        status["status"] = "preparing";
        QVERIFY(!t.stage(order(QStringLiteral("update_status"), QStringLiteral("offline_1"), status)));
        QVERIFY(!t.stage(order(QStringLiteral("create"), QStringLiteral("offline_2"))));
        QVERIFY(!t.stage(order(QStringLiteral("cancel"), QStringLiteral("offline_1"))));
        QVERIFY(t.cloud.batches.empty());
        QSignalSpy completed(t.engine.get(), &SyncEngine::syncCompleted);
        QStringList renamed;
        t.engine->onOrderRenamed = [&](const QString &from, const QString &to, std::optional<int>) {
            renamed << from + u'>' + to;
        };

        // Calling set(true) announces the change and the engine reacts by draining. Tests that
        // assign the available field directly have to start the run themselves.
        t.net.set(true); // the cloud returns: a drain starts by itself
        QTRY_VERIFY(!t.engine->isDraining());
        QCOMPARE(t.cloud.pushedIds(), (QStringList{"offline_1/create", "offline_2/create",
                                                   "srv_offline_1/update_status", "srv_offline_1/cancel"}));
        // A batch holds at most one change of a record: first both creates, then the status
        // update, then the cancel. The update has to wait for the create's answer, since only that
        // brings the id srv_offline_1 which its order_id must carry.
        QCOMPARE(t.cloud.batches.size(), size_t(3));
        QCOMPARE(str(t.cloud.batches[1][0].data["order_id"]), std::string("srv_offline_1"));
        QCOMPARE(renamed, (QStringList{"offline_1>srv_offline_1", "offline_2>srv_offline_2"}));
        // The signal comes once per batch, here three times, and not once for the whole drain.
        QCOMPARE(completed.size(), 3);
        QVERIFY(t.q.rows().isEmpty());
    }

    // A rename listener that fails leaves the others, and the next rename, their turn.
    void aFailingRenameListenerStopsNoOtherOne() {
        Engine t;
        t.cloud.respond = acceptWithServerIds;
        t.net.available = false;
        t.stage(order(QStringLiteral("create"), QStringLiteral("offline_1")));
        t.stage(order(QStringLiteral("create"), QStringLiteral("offline_2")));
        QStringList called;
        // The callback throws on each rename. The spy on orderRenamed shows that signal listeners
        // are still served, and the second name in the list shows that the exception did not end
        // the loop over the renames.
        t.engine->onOrderRenamed = [&](const QString &from, const QString &, std::optional<int>) {
            called << from;
            throw std::runtime_error("hub copy unavailable");
        };
        QSignalSpy renamed(t.engine.get(), &SyncEngine::orderRenamed);
        t.net.available = true;
        t.drain();
        QCOMPARE(called, (QStringList{"offline_1", "offline_2"}));
        QCOMPARE(renamed.size(), 2);
        // Second emission, second argument: the new id of offline_2.
        QCOMPARE(renamed.at(1).at(1).toString(), QStringLiteral("srv_offline_2"));
        QVERIFY(t.q.rows().isEmpty());
    }

    void stagedChangeIsPushedAtOnceWhenOnline() {
        Engine t;
        const auto result = t.stage(order(QStringLiteral("create"), QStringLiteral("offline_1")));
        // A result is returned because the push took place within the staging call, and the
        // accepted row is already gone when the call returns.
        QVERIFY(result && result->succeededIds == QStringList{"offline_1"});
        QVERIFY(t.q.rows().isEmpty());
        // A worker with a connected hub sends hubFirst changes there instead.
        t.hub.available = true;
        auto e = order(QStringLiteral("create"), QStringLiteral("offline_2"));
        e.strategy = SyncStrategy::hubFirst;
        t.stage(e);
        QCOMPARE(t.hub.pushedIds(), QStringList{"offline_2/create"});
    }

    // Row a fails twice and then passes, while b passes at once. The waits are 5 s after the first
    // failure and 10 s after the second, kept per row key, so b is not slowed by a.
    void retryableFailuresBackOffPerRow() {
        Engine t;
        t.net.available = false;
        t.stage(order(QStringLiteral("create"), QStringLiteral("a")));
        t.stage(order(QStringLiteral("create"), QStringLiteral("b")));
        int failsLeft = 2;
        t.cloud.respond = [&](const std::vector<SyncMutationEnvelope> &batch) {
            SyncBatchResult r;
            for (const auto &e : batch)
                if (e.localId == u"a" && failsLeft > 0)
                    r.retryableIds << e.localId;
                else
                    r.succeededIds << e.localId;
            // Counts refused batches, not envelopes: the first two pushes holding a fail, the
            // third is accepted.
            if (!r.retryableIds.isEmpty()) --failsLeft;
            return r;
        };
        t.net.available = true;
        t.drain();
        // A retryable failure puts the row back to waiting, status 1, and not to failed. The
        // back-off is kept by the engine and read through failedAttempts.
        QCOMPARE(t.q.rows(), QStringList{"a/create/1"});
        QCOMPARE(t.engine->failedAttempts(QStringLiteral("a")), 1);
        t.drain(); // not due yet: nothing is sent
        QCOMPARE(t.cloud.batches.size(), size_t(1));
        t.clock.advance(5s);
        t.drain();
        QCOMPARE(t.engine->failedAttempts(QStringLiteral("a")), 2);
        // After 9 of the 10 seconds the drain sends nothing and the batch count stays at 2. One
        // more second makes the row due, and success sets the counter back to 0.
        t.clock.advance(9s); // the second wait is twice as long
        t.drain();
        QCOMPARE(t.cloud.batches.size(), size_t(2));
        t.clock.advance(1s);
        t.drain();
        QVERIFY(t.q.rows().isEmpty());
        QCOMPARE(t.engine->failedAttempts(QStringLiteral("a")), 0);
    }

    void unreachableAttemptIsNoFailure() {
        Engine t;
        t.cloud.respond = [](const std::vector<SyncMutationEnvelope> &batch) {
            QStringList ids;
            for (const auto &e : batch)
                ids << e.localId;
            return SyncBatchResult::offline(ids);
        };
        // The push was tried, so there is a result, but an offline answer says nothing about the
        // change itself. The row goes back to waiting with no attempt counted and no wait set, and
        // can be sent as soon as the cloud is reachable.
        QVERIFY(t.stage(order(QStringLiteral("create"), QStringLiteral("a"))));
        QCOMPARE(t.q.rows(), QStringList{"a/create/1"});
        QCOMPARE(t.engine->failedAttempts(QStringLiteral("a")), 0);
        QVERIFY(!t.engine->retryNotBefore(QStringLiteral("a")));
    }

    // A refused change keeps its reason and goes again with every later run
    // (and at once when asked), without holding up other records.
    void refusedChangeIsSentAgainWithoutHoldingUpOthers() {
        Engine t;
        t.net.available = false;
        for (const char *id : {"a", "bad", "c"})
            t.stage(order(QStringLiteral("create"), QString::fromLatin1(id)));
        t.stage(order(QStringLiteral("update_status"), QStringLiteral("bad"))); // waits behind its refused create
        bool refuse = true;
        // The cloud refuses any request that holds "bad" as a whole (422).
        t.cloud.respond = [&](const std::vector<SyncMutationEnvelope> &batch) {
            QStringList ids;
            bool hasBad = false;
            for (const auto &e : batch) {
                ids << e.localId;
                // Only the create is refused. An update of the same record would be accepted if it
                // were sent, so its remaining row proves that the engine held it back behind the
                // create.
                hasBad = hasBad || (e.localId == u"bad" && e.action == u"create");
            }
            if (hasBad && refuse) {
                auto r = SyncBatchResult::failed(QStringLiteral("داده نامعتبر است: total"), ids);
                // Marks the refusal as one of the whole request, in which a and c are listed as
                // failed although only one change is at fault.
                r.requestRejected = true;
                return r;
            }
            SyncBatchResult r;
            r.succeededIds = ids;
            return r;
        };
        t.net.available = true;
        t.drain();
        // Since any batch with the bad create is refused, a and c can only have left in batches
        // without it. The refused create is kept as failed, 5, and its follower stays untouched at
        // 1.
        QCOMPARE(t.q.rows(), (QStringList{"bad/create/5", "bad#q2/update_status/1"}));
        QCOMPARE(t.q.local.getPendingMutations()[0].syncErrorMessage,
                 std::optional<QString>(QStringLiteral("داده نامعتبر است: total")));
        const size_t pushes = t.cloud.batches.size();
        t.drain(); // the next run sends it again, and it is refused again
        // Unlike a retryable failure, a refusal sets no waiting time: the clock has not moved and
        // the row is sent again.
        QVERIFY(t.cloud.batches.size() > pushes);
        QCOMPARE(t.q.rows(), (QStringList{"bad/create/5", "bad#q2/update_status/1"}));

        refuse = false;
        t.drain();
        QTRY_VERIFY(t.q.rows().isEmpty());
        QCOMPARE(t.cloud.pushedIds().mid(t.cloud.pushedIds().size() - 2),
                 (QStringList{"bad/create", "bad/update_status"}));
    }

    void cloudAnswerReading_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected"); // succeeded | failed | retryable
        // The answer is read for the pushed ids a and b. When both lists are empty, neither change
        // is known to be settled and both are to be retried.
        QTest::newRow("empty lists: all wait") << R"({"errors":[],"successful_mutations":[]})"
                                               << "||a,b";
        // Only the JSON boolean true makes an error retryable. The text "true" does not, so a
        // fails for good with its reason x.
        QTest::newRow("retryable text is not true")
            << R"({"errors":[{"local_id":"a","error_message":"x","retryable":"true"}],"successful_mutations":[{"local_id":"b"}]})"
            << "b|a:x|";
        // The code LOCK_TIMEOUT overrides the explicit false. b is not mentioned in the answer and
        // appears in none of the three lists, unlike the empty answer above, where both are
        // retried.
        QTest::newRow("lock time-out always retryable")
            << R"({"errors":[{"local_id":"a","code":"LOCK_TIMEOUT","retryable":false}]})"
            << "||a";
        // An id in both lists counts as failed, the first of two errors gives the reason, and zz,
        // which was not part of the push, is dropped.
        QTest::newRow("error wins over acknowledgement")
            << R"({"errors":[{"local_id":"a","error_message":"x"},{"local_id":"a","error_message":"y"}],"successful_mutations":[{"local_id":"a"},{"local_id":"zz"}]})"
            << "|a:x|";
        QTest::newRow("missing reason") << R"({"errors":[{"local_id":"b"}]})"
                                        << "|b:خطای ناشناخته|";
    }
    void cloudAnswerReading() {
        QFETCH(QString, answer);
        const auto r = CloudSyncTransport::readAnswer(parse(answer), {QStringLiteral("a"), QStringLiteral("b")});
        QStringList failed;
        for (const auto &[id, reason] : r.failedReasons)
            failed << id + u':' + reason;
        QTEST(r.succeededIds.join(u',') + u'|' + failed.join(u',') + u'|' + r.retryableIds.join(u','), "expected");
    }

    void cloudAnswerOrderNumbersAndBody() {
        const auto r = CloudSyncTransport::readAnswer(
            parse(R"({"successful_mutations":[{"local_id":"a","server_id":"s1","order_number":"42"},
                                              {"local_id":"b","server_id":"","order_number":"A-42"}]})"),
            {QStringLiteral("a"), QStringLiteral("b")});
        // An order number sent as text is read when it is a whole number, so "42" gives 42. "A-42"
        // leaves no entry, and an empty server_id leaves none either, so b is not renamed to an
        // empty id.
        QCOMPARE(r.orderNumbers.value(QStringLiteral("a")), std::optional<int>(42));
        QVERIFY(!r.orderNumbers.contains(QStringLiteral("b")));
        QCOMPARE(r.serverIds.value(QStringLiteral("a")), QStringLiteral("s1"));
        QVERIFY(!r.serverIds.contains(QStringLiteral("b")));

        Json data = Json::object();
        data["order_source"] = "pos_app";
        auto e = SyncMutationEnvelope::create(QStringLiteral("create"), QStringLiteral("order"), QStringLiteral("o1"),
                                              data, SyncStrategy::hubFirst);
        // For a hubFirst change the request body carries online_app instead of pos_app; a
        // cloudFirst change keeps its own source. The replacement is made in the body only and the
        // envelope's data is unchanged, as the checks below show.
        QCOMPARE(str(CloudSyncTransport::buildBody({e})["mutations"][0]["data"]["order_source"]),
                 std::string("online_app"));
        QCOMPARE(str(e.data["order_source"]), std::string("pos_app"));
        e.strategy = SyncStrategy::cloudFirst;
        QCOMPARE(str(CloudSyncTransport::buildBody({e})["mutations"][0]["data"]["order_source"]),
                 std::string("pos_app"));
    }

    // ---- lifecycle ----

    void callsDuringADrainMakeOneMorePass() {
        Engine t;
        t.net.available = false;
        t.stage(order(QStringLiteral("create"), QStringLiteral("a")));
        t.net.available = true;
        // While hold is set, the fake cloud leaves pushes unanswered and counts them in held.
        // Waiting for held to reach 1 ensures that the drain really is in mid-push before the test
        // goes on.
        t.cloud.hold = true;
        qiro::common::spawn(t.engine->triggerSync(), QStringLiteral("test"));
        QTRY_COMPARE(t.cloud.held, 1);
        t.stage(order(QStringLiteral("update_status"), QStringLiteral("a"))); // queued behind the create
        // These calls must return although the running drain is stuck, otherwise the test would
        // hang here. Together with the connection going down and up they ask for several runs, but
        // the change queued meanwhile is sent just once.
        for (int i = 0; i < 3; ++i)
            waitFor(t.engine->triggerSync());
        t.net.set(false);
        t.net.set(true);
        // The flag is cleared before the gate is opened, so the follow-up push with the status
        // update is not held in its turn.
        t.cloud.hold = false;
        t.cloud.gate.notifyAll();
        QTRY_VERIFY(!t.engine->isDraining());
        QCOMPARE(t.cloud.pushedIds(), (QStringList{"a/create", "a/update_status"}));
        QVERIFY(t.q.rows().isEmpty());
    }

    void watchdogDrainsOnlyWhenReachable() {
        Engine t;
        t.net.available = false;
        t.stage(order(QStringLiteral("create"), QStringLiteral("a")));
        // Sets the state a stopped program would leave behind: a row marked as processing with no
        // push that could ever settle it.
        t.q.local.markAsProcessing({QStringLiteral("a")}); // left over from an interrupted push
        t.engine->startWatchdogTimer();
        t.clock.advance(60s);
        QCOMPARE(t.q.rows(), QStringList{"a/create/1"}); // reset, but nothing to send to
        QVERIFY(t.cloud.batches.empty());
        // The field is assigned directly and nothing is announced, so the drain that follows can
        // only come from the watchdog's next tick.
        t.net.available = true;
        t.clock.advance(60s);
        QTRY_VERIFY(t.q.rows().isEmpty());
        t.engine->dispose();
        // Disposing must stop the watchdog; a timer left on the clock would later call into a
        // destroyed engine.
        QCOMPARE(t.clock.activeTimers(), size_t(0));
    }

    // A join, then freeing one of the joined tables while the join is still
    // on its way: the second change waits for the first instead of racing it
    // to the cloud, which would refuse it for good (the cluster unknown yet).
    // Changes of other kinds still go out at once beside it.
    void seatingChangesOfAHallReachTheCloudOneAfterAnother() {
        Engine t;
        t.cloud.hold = true;
        // The local ids tbl-1_a and tbl-2_a differ, so the rule that keeps changes of one record
        // in order does not apply. What holds the second change back is that both concern tables.
        auto table = [](const QString &action, const QString &id) {
            Json data = Json::object();
            data["table_id"] = id.toStdString();
            return SyncMutationEnvelope::create(action, QStringLiteral("table"), id + QStringLiteral("_a"),
                                                std::move(data), SyncStrategy::cloudFirst, SyncTargetDestination::hub,
                                                nullptr);
        };
        // Started without waiting, because the staging call cannot finish while the cloud holds
        // its answer. The next line makes sure the join is on its way before the other change is
        // staged.
        qiro::common::spawn(stageIn(*t.engine, table(QStringLiteral("join_tables"), QStringLiteral("tbl-1"))),
                            QStringLiteral("test"));
        QTRY_COMPARE(t.cloud.held, 1);
        // No result although the cloud is reachable: the change is queued behind the join and the
        // call returns without waiting for its turn.
        QVERIFY(!t.stage(table(QStringLiteral("unjoin_table"), QStringLiteral("tbl-2"))));
        qiro::common::spawn(stageIn(*t.engine, order(QStringLiteral("create"), QStringLiteral("o1"))),
                            QStringLiteral("test"));
        QTRY_COMPARE(t.cloud.held, 2);
        // The fake records a push when it arrives, not when it is answered, so both held pushes
        // are listed and the missing unjoin shows that it was not sent.
        QCOMPARE(t.cloud.pushedIds(), (QStringList{"tbl-1_a/join_tables", "o1/create"}));
        t.cloud.hold = false;
        t.cloud.gate.notifyAll();
        QTRY_VERIFY(t.q.rows().isEmpty());
        QTRY_VERIFY(!t.engine->isDraining());
        QCOMPARE(t.cloud.pushedIds(), (QStringList{"tbl-1_a/join_tables", "o1/create", "tbl-2_a/unjoin_table"}));
        t.engine->dispose();
    }

    // A push still waiting for its answer is no left-over: neither the
    // watchdog nor another drain hands the same row to the cloud again.
    void aPushHeldPastTheWatchdogIsSentOnce() {
        Engine t;
        t.net.available = false;
        t.stage(order(QStringLiteral("create"), QStringLiteral("a")));
        t.stage(order(QStringLiteral("create"), QStringLiteral("b")));
        // Both rows will carry the same status once a is pushed. The engine has to tell them apart
        // by knowing which pushes it started itself, not by the stored status.
        t.q.local.markAsProcessing({QStringLiteral("b")}); // left by a push this process never made
        t.net.available = true;
        t.cloud.hold = true;
        t.engine->startWatchdogTimer();
        qiro::common::spawn(t.engine->triggerSync(), QStringLiteral("test"));
        QTRY_COMPARE(t.cloud.held, 1);
        QCOMPARE(t.q.rows(), (QStringList{"a/create/4", "b/create/4"})); // the left-over went out with it
        // Three ticks of the watchdog pass on the fake clock while the push is held. The rows must
        // stay at 4, since a reset to 1 would make them ready for a second push.
        for (int i = 0; i < 3; ++i)
            t.clock.advance(60s);
        waitFor(t.engine->triggerSync());
        QCOMPARE(t.cloud.held, 1);
        QCOMPARE(t.q.rows(), (QStringList{"a/create/4", "b/create/4"}));
        t.cloud.hold = false;
        t.cloud.gate.notifyAll();
        QTRY_VERIFY(!t.engine->isDraining());
        QTRY_VERIFY(t.q.rows().isEmpty());
        QCOMPARE(t.cloud.pushedIds(), (QStringList{"a/create", "b/create"}));
        t.engine->dispose();
    }

    void pauseWaitsForStagingAndRefusesNewChanges() {
        Engine t;
        t.cloud.hold = true;
        bool staged = false;
        // Sets its flag only after the engine call has returned, so the flag tells whether the
        // staging is still waiting for the held answer.
        auto staging = [&]() -> QCoro::Task<void> {
            co_await t.engine->stageAndSync(order(QStringLiteral("create"), QStringLiteral("a")));
            staged = true;
        };
        qiro::common::spawn(staging, QStringLiteral("test"));
        QTRY_COMPARE(t.cloud.held, 1);
        bool paused = false;
        auto pausing = [&]() -> QCoro::Task<void> {
            co_await t.engine->pauseForLocalReset();
            paused = true;
        };
        qiro::common::spawn(pausing, QStringLiteral("test"));
        // The pause has been requested but cannot complete, because the staging of a is still in
        // flight. From this point new changes are already turned away, before the pause itself is
        // finished.
        QVERIFY(!paused);
        // The exception is caught by hand so that its message can be compared as well as its type.
        // If nothing is thrown, QFAIL ends the test inside the try block.
        try {
            t.stage(order(QStringLiteral("create"), QStringLiteral("b")));
            QFAIL("staging while paused must fail");
        } catch (const StateError &e) {
            QCOMPARE(e.message(), QStringLiteral("Local data reset in progress"));
        }
        waitFor(t.engine->triggerSync()); // returns at once
        t.cloud.hold = false;
        t.cloud.gate.notifyAll();
        QTRY_VERIFY(paused && staged);
        t.engine->resumeAfterLocalReset();
        // A result shows that the engine pushes again after the resume and does not merely queue.
        QVERIFY(t.stage(order(QStringLiteral("create"), QStringLiteral("b"))));
    }

    void signedOutEngineOnlyQueues() {
        Engine t;
        // Network and cloud are both available here, so the disabled engine alone is why nothing
        // is sent. The change is still stored and leaves with the startup run after the engine is
        // enabled.
        t.engine->setEnabled(false);
        QVERIFY(!t.stage(order(QStringLiteral("create"), QStringLiteral("a"))));
        t.drain();
        QVERIFY(t.cloud.batches.empty());
        t.engine->setEnabled(true);
        waitFor(t.engine->triggerStartupSync());
        QVERIFY(t.q.rows().isEmpty());
    }
};

// Runs on an application object without a GUI, which is enough for the event loop that the waiting
// macros and timers need. The include after it brings in the meta-object code of the class,
// required because Q_OBJECT is used in a source file and not in a header.
QTEST_GUILESS_MAIN(SyncEngineTest)
#include "tst_sync_engine.moc"
