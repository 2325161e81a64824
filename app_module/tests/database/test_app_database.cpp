/*
 * Runs the app's database layer against real SQLite files and checks what ends up in them: schema
 * and upgrades, wipes, typed rows, JSON columns, id renames, the order change log, and when work
 * tied to a commit may run. Each test builds its own Fixture, so no rows pass from one test to
 * another. The file is opened by the first call that needs it, which lets the upgrade tests write
 * an old file through a raw connection first. Expected tables and columns mostly come from
 * AppDatabase::allTables() and the TableDefs, while the schema version, trigger count and index
 * count are plain numbers that must change along with the schema.
 */
#include "common/sqlite/database.h"
#include "common/sqlite/statement.h"
#include "core/database/app_database.h"
#include "core/errors/state_error.h"
#include "core/platform/database/database_connection.h"
#include "core/platform/device/app_paths.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/resource.h>
#include <unistd.h>

using namespace qiro::app;
namespace sqlite = qiro::common::sqlite;
using qiro::common::json::Json;

namespace {

// A database file in a temporary folder, opened through the app's connection.
struct Fixture {
    // The order of these members matters: paths is built from dir, the connection from paths, and
    // db refers to the connection. Destruction runs backwards, so the database and its connection
    // are gone before the temporary folder is deleted.
    QTemporaryDir dir;
    FixedAppPaths paths{dir.filePath("support"), dir.filePath("documents"), dir.filePath("keys")};
    std::unique_ptr<DatabaseConnection> connection = createDatabaseConnection(paths);
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(*connection);

    // Works before the database is opened, which raw() depends on when it puts an old file in
    // place.
    QString file() const { return connection->filePath(); }
    // A raw connection to the file, for fixtures of old versions.
    sqlite::Database raw() {
        // SQLite creates a missing file but not a missing folder. mkpath also succeeds when the
        // folder is already there, so raw() can be used both before and after the app has opened
        // the file.
        QDir().mkpath(dir.filePath("support"));
        return sqlite::Database::open(file(), sqlite::Database::Options{});
    }
};

// A record, its partial row and their text forms follow the table's columns
// in order, so no column is left out of a write, a read or a log line.
template <class Entity>
void checkRecordFollowsTable() {
    // A value-initialized record is enough, since only the names and their order are examined, not
    // the values.
    const Entity record{};
    const auto partial = record.toCompanion();
    const TableDef &table = decltype(partial)::table();
    QStringList written;
    // A partial row made from a whole record must give a value for every column. Comparing ordered
    // lists catches a column that is missing, added twice or out of place.
    for (const auto &column : partial.toRow().columns)
        written << column.first;
    QCOMPARE(written, table.columnNames());

    const Json json = record.toJson();
    // The equal size, together with the contains() check for each column below, also rules out
    // extra JSON members.
    QCOMPARE(json.size(), table.columns.size());
    // Both positions move forward with each match and serve as the start of the next search. A
    // member printed before its predecessor is therefore not found, and indexOf gives -1.
    qsizetype at = 0, partialAt = 0;
    const QString text = record.toString(), partialText = partial.toString();
    for (const auto &column : table.columns) {
        QVERIFY2(json.contains(column.member.toStdString()), qPrintable(column.member));
        at = text.indexOf(column.member + QStringLiteral(": "), at);
        partialAt = partialText.indexOf(column.member + QStringLiteral(": Value("), partialAt);
        // The text begins with the type's name, so a real match never sits at 0; asking for more
        // than 0 refuses both -1 and a text without that prefix.
        QVERIFY2(at > 0 && partialAt > 0, qPrintable(table.name + u'.' + column.member));
    }
    QVERIFY(partialText.endsWith(QStringLiteral(", rowid: null)")));
}

std::int64_t scalar(sqlite::Database &db, const std::string &sql) {
    auto st = db.prepare(sql);
    st.step();
    return st.get<std::int64_t>(0);
}

// Lists the tables of the main file without SQLite's internal ones. In a new file the rowid order
// is the order of creation, so the result can be compared unsorted; an upgraded file may have
// created them in another order.
QStringList tableNames(sqlite::Database &db) {
    QStringList names;
    auto st =
        db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
    while (st.step())
        names << st.get<QString>(0);
    return names;
}

QStringList columnNames(sqlite::Database &db, const QString &table) {
    QStringList names;
    auto st = db.prepare("SELECT name FROM pragma_table_info(?)");
    st.bind(1, table);
    while (st.step())
        names << st.get<QString>(0);
    return names;
}

// Keeps the order of allTables(), which is also the order of creation in a new file and, reversed,
// the order in which a wipe deletes.
QStringList schemaTableNames() {
    QStringList names;
    for (const TableDef *t : AppDatabase::allTables())
        names << t->name;
    return names;
}

// The tables of a settled file: the schema's, the orders' change log and the owed prints.
QStringList storedTableNames() {
    // These two tables exist in the file but are not in allTables(), so the loops over allTables()
    // in the tests pass them by.
    return schemaTableNames() << QStringLiteral("local_order_changes") << QStringLiteral("owed_prints");
}

// Takes the list by value, so the caller's own list keeps its order.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// An empty client id becomes an explicit NULL, not an absent column. The payload repeats the row's
// id, as stored orders do in the rename test.
LocalOrdersCompanion orderRow(const QString &id, const QString &clientId = {}) {
    return LocalOrdersCompanion{.id = id,
                                .clientOrderId = clientId.isEmpty() ? std::nullopt : std::optional<QString>(clientId),
                                .status = QStringLiteral("pending"),
                                .fulfillmentType = QStringLiteral("dine_in"),
                                .orderSource = QStringLiteral("pos_app"),
                                .placedAt = QDateTime::currentDateTime(),
                                .payloadJson = QStringLiteral(R"({"id": "%1"})").arg(id)};
}

// Creates the tables a database of `version` had, with one row in each table
// of the queue, catalog and orders, and stores the version.
void makeOldDatabase(sqlite::Database &db, int version) {
    // The statements come from the current TableDefs, so a column added to one of them also
    // appears in the old files made here. For a version that did not have it, the column has to be
    // removed from a copy first, as is done for description below.
    db.exec(schema::syncMutations().createSql().toStdString());
    // An INSERT without a column list must give one value per column in the declared order, so
    // this line depends on the queue table keeping its seven columns.
    db.exec("INSERT INTO sync_mutations VALUES ('temp_1', 'Food', 'create', '{}', 1, 100, NULL)");
    // The conditions add up. Version 3, for example, gets the queue and the catalog with the
    // description column, but no orders, tables or printers.
    if (version >= 2) {
        for (const TableDef *t : {&schema::menus(), &schema::categories(), &schema::foods()})
            db.exec(t->createSql().toStdString());
        TableDef tags = schema::dietaryTags();
        // Version 1 has no dietary_tags table and version 2 has it without description. An upgrade
        // from 1 thus creates the table with the column already in it, while one from 2 has to add
        // the column; mixing up the two would lose it or add it twice.
        if (version == 2)
            std::erase_if(tags.columns, [](const ColumnDef &c) { return c.name == QLatin1String("description"); });
        db.exec(tags.createSql().toStdString());
        // Naming the columns lets the same insert work whether or not description exists.
        db.exec("INSERT INTO dietary_tags (id, vendor_id, name, slug) VALUES ('t1', 'v1', 'Vegan', 'vegan')");
        db.exec("INSERT INTO foods (id, vendor_id, name, slug) VALUES ('f1', 'v1', 'Tea', 'tea')");
    }
    if (version >= 4) {
        db.exec(schema::localOrders().createSql().toStdString());
        db.exec("INSERT INTO local_orders (id, status, fulfillment_type, order_source, placed_at, payload_json) "
                "VALUES ('o1', 'pending', 'dine_in', 'pos_app', 1000, '{}')");
    }
    if (version >= 5) {
        db.exec(schema::localTables().createSql().toStdString());
        db.exec(schema::localTableGroups().createSql().toStdString());
    }
    if (version >= 6) {
        db.exec(schema::localPrintRules().createSql().toStdString());
        db.exec(schema::localPrinters().createSql().toStdString());
    }
    db.exec("PRAGMA user_version = " + std::to_string(version));
}

// Takes the raw status number, so a test can store a queue row in whichever state it needs. The
// wipe tests use 1, 4 and 5, which count as unsettled.
void addMutation(AppDatabase &db, const QString &localId, int status) {
    db.insert(SyncMutationsCompanion{.localId = localId,
                                     .entityType = QStringLiteral("order"),
                                     .action = QStringLiteral("create"),
                                     .payload = QStringLiteral("{}"),
                                     .syncStatus = std::int64_t(status),
                                     .updatedAt = QDateTime::currentDateTime()});
}

} // namespace

// Qt Test runs each private slot as one test. A slot whose name ends in _data supplies rows for
// the slot of the same name, which then runs once per row and reads its values with QFETCH.
class TestAppDatabase : public QObject {
    Q_OBJECT

private slots:
    // ---- schema ----

    void newDatabaseGetsAllTablesInOrder() {
        Fixture f;
        QVERIFY(!f.connection->isOpen()); // constructing opens nothing
        // This first call opens the file and creates the schema; nothing is on disk to compare
        // before it.
        auto &db = f.db->database();
        // 7 is the current schema version. The upgrade and wipe tests compare with the same
        // number, so a new version has to change in all of them.
        QCOMPARE(scalar(db, "PRAGMA user_version"), 7);
        // The tests on durability further down depend on this mode: they handle the separate log
        // file and expect commits to stay there until it is copied.
        QCOMPARE(QString::fromStdString(db.pragmaValue("journal_mode")), QStringLiteral("wal"));
        // Compared unsorted on purpose, so the order of creation is checked as well as the set of
        // tables.
        QCOMPARE(tableNames(db), storedTableNames());
        for (const TableDef *t : AppDatabase::allTables())
            QCOMPARE(columnNames(db, t->name), t->columnNames());
        // Beside the tables and their keys: the orders' lookup by client id
        // and the triggers of their change log.
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'view'"), 0);
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), 4);
        // SQLite makes its own indexes for primary keys and unique columns and stores them with a
        // NULL sql. The condition leaves those out and counts only the index created by a
        // statement.
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"), 1);
    }

    void upgradesKeepRows_data() {
        QTest::addColumn<int>("from");
        QTest::newRow("v1") << 1;
        QTest::newRow("v2") << 2;
        QTest::newRow("v3") << 3;
        QTest::newRow("v4") << 4;
        QTest::newRow("v5") << 5;
        QTest::newRow("v6") << 6;
        // A file whose number is higher than the current version, as after going back to an older
        // program. It is expected to end at 7 with its rows kept, not to be refused.
        QTest::newRow("v8 (newer)") << 8;
    }

    void upgradesKeepRows() {
        QFETCH(int, from);
        Fixture f;
        {
            // The block ends the raw connection before the app opens the file, so the upgrade does
            // not meet a second connection.
            auto raw = f.raw();
            // makeOldDatabase knows versions up to 6, so the newer case gets the tables of version
            // 6 and is then marked 8. It still lacks what version 7 brings, which opening has to
            // add.
            makeOldDatabase(raw, std::min(from, 6));
            if (from == 8) raw.exec("PRAGMA user_version = 8");
        }
        auto &db = f.db->database();
        QCOMPARE(scalar(db, "PRAGMA user_version"), 7);
        // Sorted on both sides, because tables added by an upgrade come after the old ones and
        // need not follow the schema's order.
        QCOMPARE(sorted(tableNames(db)), sorted(storedTableNames()));
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), 4);
        // The description column exists once, whatever the path.
        QCOMPARE(columnNames(db, "dietary_tags").count("description"), 1);
        // The queue row exists in each starting version, so this count holds for every data row,
        // while the checks below apply only from the version that introduced their table.
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM sync_mutations"), 1);
        if (from >= 2) {
            // Reading through the entity, not by a bare count, also shows that the upgraded
            // columns still map to the record's members.
            const auto tags = f.db->select<DietaryTagEntity>(AppDatabase::dietaryTags());
            QCOMPARE(tags.size(), size_t(1));
            QCOMPARE(tags.front().name, QStringLiteral("Vegan"));
            // The old row was inserted without a description, so the column has to read as null
            // whether it was there from the start or added later.
            QCOMPARE(tags.front().description, std::nullopt);
        }
        if (from >= 4) QCOMPARE(scalar(db, "SELECT COUNT(*) FROM local_orders"), 1);
        // The upgraded schema takes the rows of every table.
        f.db->insert(LocalPrintersCompanion{.id = QStringLiteral("p1"),
                                            .branchId = QStringLiteral("b1"),
                                            .name = QStringLiteral("Kitchen"),
                                            .payloadJson = QStringLiteral("{}")});
        // The id differs from the old row's t1, so the insert works from each starting version,
        // and the given description shows that the column can be written.
        f.db->insert(DietaryTagsCompanion{.id = QStringLiteral("t2"),
                                          .vendorId = QStringLiteral("v1"),
                                          .name = QStringLiteral("Spicy"),
                                          .slug = QStringLiteral("spicy"),
                                          .description = std::optional<QString>(QStringLiteral("hot"))});
    }

    void failedUpgradeKeepsStoredVersion() {
        Fixture f;
        {
            auto raw = f.raw();
            // The file says version 2 but already has the column that the step after 2 adds, so
            // SQLite refuses the step with a duplicate column error.
            makeOldDatabase(raw, 2);
            // A step that cannot run: the column is already there.
            raw.exec("ALTER TABLE dietary_tags ADD COLUMN description TEXT");
        }
        QVERIFY_THROWS_EXCEPTION(sqlite::SqliteError, f.db->database());
        // The second attempt goes through another method and must fail too: a failed open may not
        // leave a half-upgraded database that later calls work with.
        QVERIFY_THROWS_EXCEPTION(sqlite::SqliteError, f.db->getUnsettledMutations());
        // Read through a raw connection, since the app's own refuses to open. The number must
        // still be 2, as it tells the next attempt where to begin.
        auto raw = f.raw();
        QCOMPARE(scalar(raw, "PRAGMA user_version"), 2);
    }

    // ---- wipe ----

    void wipeWithGuardRefusesWhileUnsettled_data() {
        QTest::addColumn<int>("status");
        // These are the states in which a queue row still holds work that has not reached the
        // server, and each one alone has to stop the wipe.
        QTest::newRow("pending") << 1;
        QTest::newRow("processing") << 4;
        QTest::newRow("failed") << 5;
    }

    void wipeWithGuardRefusesWhileUnsettled() {
        QFETCH(int, status);
        Fixture f;
        addMutation(*f.db, "temp_1", status);
        // This row belongs to a different table than the queue. Its survival shows that the
        // refusal comes before anything is deleted, or that the deletes are undone.
        f.db->insert(MenusCompanion{.id = QStringLiteral("m1"),
                                    .vendorId = QStringLiteral("v1"),
                                    .name = QStringLiteral("Main"),
                                    .slug = QStringLiteral("main")});
        try {
            f.db->wipeEntireDatabase(true);
            // QFAIL returns from the test and throws nothing, so the catch below cannot take it
            // for the expected error.
            QFAIL("the wipe went ahead");
        } catch (const StateError &e) {
            QCOMPARE(e.message(), QStringLiteral("Offline changes must be synced before switching accounts"));
        }
        auto &db = f.db->database();
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM sync_mutations"), 1);
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM menus"), 1);
        // A transaction left open by the refused wipe would take in later writes without
        // committing them.
        QVERIFY(!db.inTransaction());
    }

    void wipeEmptiesEveryTableInReverseOrder() {
        Fixture f;
        // Status 5 makes a guarded wipe refuse, as the test above shows. The unguarded wipe below
        // has to delete the row regardless.
        addMutation(*f.db, "temp_1", 5);
        f.db->insert(MenusCompanion{.id = QStringLiteral("m1"),
                                    .vendorId = QStringLiteral("v1"),
                                    .name = QStringLiteral("Main"),
                                    .slug = QStringLiteral("main")});
        f.db->insert(LocalOrdersCompanion{.id = QStringLiteral("o1"),
                                          .status = QStringLiteral("pending"),
                                          .fulfillmentType = QStringLiteral("dine_in"),
                                          .orderSource = QStringLiteral("pos_app"),
                                          .placedAt = QDateTime::currentDateTime(),
                                          .payloadJson = QStringLiteral("{}")});
        // The temporary table and triggers made below exist only on this connection, which is the
        // one the wipe uses as well. They also stay out of the file's own schema.
        auto &db = f.db->database();
        // Record the order of the deletes as the engine runs them.
        QStringList deleted;
        // One trigger per table logs the table's name at its first deleted row; NOT EXISTS keeps
        // further rows of the same table from logging it again. The rowid order of wipe_log is
        // then the order in which the tables were emptied.
        for (const TableDef *t : AppDatabase::allTables()) {
            db.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS wipe_log (name TEXT)").toStdString());
            db.exec(QStringLiteral("CREATE TEMP TRIGGER trg_%1 BEFORE DELETE ON main.%1 BEGIN "
                                   "INSERT INTO wipe_log SELECT '%1' WHERE NOT EXISTS "
                                   "(SELECT 1 FROM wipe_log WHERE name = '%1'); END")
                        .arg(t->name)
                        .toStdString());
        }
        // A table with no rows fires no delete trigger: give each one a row.
        f.db->insert(CategoriesCompanion{.id = QStringLiteral("c1"),
                                         .vendorId = QStringLiteral("v1"),
                                         .name = QStringLiteral("Hot"),
                                         .slug = QStringLiteral("hot")});
        f.db->insert(FoodsCompanion{.id = QStringLiteral("f1"),
                                    .vendorId = QStringLiteral("v1"),
                                    .name = QStringLiteral("Tea"),
                                    .slug = QStringLiteral("tea")});
        f.db->insert(DietaryTagsCompanion{.id = QStringLiteral("t1"),
                                          .vendorId = QStringLiteral("v1"),
                                          .name = QStringLiteral("Vegan"),
                                          .slug = QStringLiteral("vegan")});
        f.db->insert(LocalTablesCompanion{.id = QStringLiteral("tb1"),
                                          .branchId = QStringLiteral("b1"),
                                          .tableNumber = QStringLiteral("1"),
                                          .payloadJson = QStringLiteral("{}")});
        f.db->insert(LocalTableGroupsCompanion{.id = QStringLiteral("g1"),
                                               .branchId = QStringLiteral("b1"),
                                               .name = QStringLiteral("Hall"),
                                               .payloadJson = QStringLiteral("{}")});
        f.db->insert(LocalPrintRulesCompanion{
            .id = QStringLiteral("r1"), .branchId = QStringLiteral("b1"), .payloadJson = QStringLiteral("{}")});
        f.db->insert(LocalPrintersCompanion{.id = QStringLiteral("p1"),
                                            .branchId = QStringLiteral("b1"),
                                            .name = QStringLiteral("Kitchen"),
                                            .payloadJson = QStringLiteral("{}")});

        // Created after the inserts, so it counts only the notice of the wipe.
        QSignalSpy changed(f.db.get(), &AppDatabase::tablesChanged);
        f.db->wipeEntireDatabase(false);
        QStringList reversed = schemaTableNames();
        // Deleting in the reverse of the creation order empties later tables before the earlier
        // ones.
        std::reverse(reversed.begin(), reversed.end());
        {
            // The block ends the reading statement before the checks and the new write that
            // follow.
            auto st = db.prepare("SELECT name FROM wipe_log ORDER BY rowid");
            while (st.step())
                deleted << st.get<QString>(0);
        }
        QCOMPARE(deleted, reversed);
        for (const TableDef *t : AppDatabase::allTables())
            QCOMPARE(scalar(db, "SELECT COUNT(*) FROM " + t->name.toStdString()), 0);
        // A wipe removes rows, not the schema, so the version stays and no upgrade has to run
        // afterwards.
        QCOMPARE(scalar(db, "PRAGMA user_version"), 7);
        QCOMPARE(changed.count(), 1); // one notice, after the commit
        // Ten is the number of tables in allTables(), each of which was given a row above; a table
        // added to the schema changes this number and needs a row here too.
        QCOMPARE(changed.first().first().toStringList().size(), 10);
        // Still usable.
        addMutation(*f.db, "temp_2", 1);
        QCOMPARE(f.db->getUnsettledMutations().size(), size_t(1));
    }

    // Every write of a stored order names it in the change log, whoever
    // writes (another connection too), and a mark asks only what came after.
    void orderChangesNameEveryWrittenRow() {
        Fixture f;
        // A new file answers with mark 0, and asking from 0 means asking from the beginning of the
        // log.
        QCOMPARE(f.db->localOrderChangesSince(0).mark, 0);
        f.db->insert(orderRow("o1", "c1"));
        f.db->insert(orderRow("o2"));
        auto changes = f.db->localOrderChangesSince(0);
        // Compared unsorted: the ids come in the order in which the rows were written.
        QCOMPARE(changes.ids, QStringList({"o1", "o2"}));
        QVERIFY(!changes.whole);

        // Checks that exactly the expected ids were logged since the last mark and that the mark
        // moved on, then makes the new answer the starting point. Each call therefore covers only
        // the writes made since the previous one, and the order of the steps below matters.
        const auto next = [&](QStringList expected) {
            const auto now = f.db->localOrderChangesSince(changes.mark);
            QCOMPARE(sorted(now.ids), sorted(expected));
            QVERIFY(now.mark > changes.mark);
            changes = now;
        };
        // The caller gives the client id c1, but the log must name the row's own id, o1.
        f.db->updateLocalOrderStatus("c1", "confirmed"); // found by its client id
        next({"o1"});
        // Both ways of overwriting a row are tried, because SQLite handles them differently: a
        // replace removes the old row and inserts a new one, an upsert updates it in place. Either
        // way the id must appear once, not twice.
        f.db->insert(orderRow("o1", "c1"), InsertMode::InsertOrReplace);
        f.db->insert(orderRow("o2"), InsertMode::InsertOrUpdate);
        next({"o1", "o2"});
        // A rename logs both ids: under the old one a reader finds that the row is gone, under the
        // new one it finds the row.
        f.db->replaceEntityIdInLocalTables("order", "o2", "s2");
        next({"o2", "s2"});
        // A deleted row is named as well, although it can no longer be read.
        f.db->deleteLocalOrders({"s2"});
        next({"s2"});
        {
            // The triggers are stored in the file, so they also run for a connection that knows
            // nothing of the app's classes.
            auto raw = f.raw();
            raw.exec("UPDATE local_orders SET status = 'ready' WHERE id = 'o1'");
        }
        next({"o1"});
        // Asking again from the latest mark, with no write in between, gives an empty list.
        QCOMPARE(f.db->localOrderChangesSince(changes.mark).ids, QStringList());
        // A mark the file never gave: it is not the file the mark came from.
        QVERIFY(f.db->localOrderChangesSince(changes.mark + 5).whole);

        // A copy stored again unchanged is not written again; a changed one is.
        Json order = Json::object({{"id", "o9"},
                                   {"status", "pending"},
                                   {"fulfillment_type", "dine_in"},
                                   {"order_source", "pos_app"},
                                   {"placed_at", "2026-01-02T10:00:00.000Z"}});
        f.db->upsertLocalOrders({order});
        next({"o9"});
        // The triggers log every write to the table, so an empty list shows that the second upsert
        // compared the copy and skipped the write.
        f.db->upsertLocalOrders({order});
        QCOMPARE(f.db->localOrderChangesSince(changes.mark).ids, QStringList());
        order["status"] = "confirmed";
        f.db->upsertLocalOrders({order});
        next({"o9"});

        // Column 3 of a query plan row is its description. A lookup that reads the whole table
        // would say SCAN without naming an index, so this fails if the index no longer fits the
        // query.
        auto plan =
            f.db->database().prepare("EXPLAIN QUERY PLAN SELECT * FROM local_orders WHERE client_order_id = 'c1'");
        QVERIFY(plan.step());
        QVERIFY2(plan.get<QString>(3).contains("USING INDEX"), qPrintable(plan.get<QString>(3)));
    }

    // ---- rows ----

    void booleanColumnsRefuseOtherValues_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        // The rows come from the schema itself, so a new boolean column is tested without a change
        // here.
        for (const TableDef *t : AppDatabase::allTables())
            for (const ColumnDef &c : t->columns)
                if (c.boolean) QTest::newRow(qPrintable(t->name + "." + c.name)) << t->name << c.name;
    }

    void booleanColumnsRefuseOtherValues() {
        QFETCH(QString, table);
        QFETCH(QString, column);
        Fixture f;
        // The data row carries only the table's name, so its definition is looked up again.
        const TableDef *def = nullptr;
        for (const TableDef *t : AppDatabase::allTables())
            if (t->name == table) def = t;
        // The smallest row the table accepts: 1 for required integer columns, the text x for the
        // other required ones, and nothing for columns that may be left out. The only value that
        // can be refused is then the boolean one.
        RowValues row;
        for (const ColumnDef &c : def->columns) {
            if (!c.required()) continue;
            row.columns.emplace_back(c.name, c.type == SqlType::Integer ? SqlValue(std::int64_t(1))
                                                                        : SqlValue(QStringLiteral("x")));
        }
        // Added last, so that back() below can exchange just this value.
        row.columns.emplace_back(column, std::int64_t(2));
        try {
            f.db->insertRow(*def, row);
            QFAIL("2 was stored in a boolean column");
        } catch (const sqlite::SqliteError &e) {
            // A constraint error shows that the column's rule refused the value, and not, say, a
            // misspelt column name.
            QVERIFY(e.isConstraint());
        }
        // The same row with 0 has to go in, which proves that the 2 was the reason for the
        // refusal.
        row.columns.back().second = std::int64_t(0);
        f.db->insertRow(*def, row);
        // An update is checked as well.
        QVERIFY_THROWS_EXCEPTION(sqlite::SqliteError,
                                 f.db->updateRows(*def, RowValues{{{column, std::int64_t(-1)}}}, {}));
    }

    void insertRefusesMissingRequiredColumns_data() {
        QTest::addColumn<QString>("table");
        // The names are those of the members, such as placedAt, not of the SQL columns, such as
        // placed_at, because the error reports members.
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("food without slug") << "foods" << QStringList{"slug"};
        QTest::newRow("order without placed time") << "local_orders" << QStringList{"placedAt"};
        QTest::newRow("queue row without entity and time")
            << "sync_mutations" << QStringList{"entityType", "updatedAt"};
    }

    void insertRefusesMissingRequiredColumns() {
        QFETCH(QString, table);
        QFETCH(QStringList, missing);
        Fixture f;
        QSignalSpy changed(f.db.get(), &AppDatabase::tablesChanged);
        try {
            // Each branch gives every required value except those listed in its data row. The
            // queue row does give its status, as leaving that out fails in a different way, shown
            // in the next test.
            if (table == "foods")
                f.db->insert(FoodsCompanion{
                    .id = QStringLiteral("f1"), .vendorId = QStringLiteral("v1"), .name = QStringLiteral("Tea")});
            else if (table == "local_orders")
                f.db->insert(LocalOrdersCompanion{.id = QStringLiteral("o1"),
                                                  .status = QStringLiteral("pending"),
                                                  .fulfillmentType = QStringLiteral("dine_in"),
                                                  .orderSource = QStringLiteral("pos_app"),
                                                  .payloadJson = QStringLiteral("{}")});
            else
                f.db->insert(SyncMutationsCompanion{.localId = QStringLiteral("temp_1"),
                                                    .action = QStringLiteral("create"),
                                                    .payload = QStringLiteral("{}"),
                                                    .syncStatus = std::int64_t(1)});
            QFAIL("the insert went ahead");
        } catch (const VerificationError &e) {
            // All missing members are reported at once and in column order, not just the first one
            // found.
            QCOMPARE(e.missingMembers(), missing);
            for (const QString &name : missing)
                QVERIFY2(QString::fromUtf8(e.what()).contains(name), e.what());
        }
        // A refused insert may neither store a row nor announce a changed table, as listeners
        // would then reload for nothing.
        QCOMPARE(scalar(f.db->database(), "SELECT COUNT(*) FROM " + table.toStdString()), 0);
        QCOMPARE(changed.count(), 0);
    }

    void queueRowWithoutStatusFailsOnTheColumnRule() {
        // An absent status passes the check that throws VerificationError, so it is the table
        // itself that refuses the row, with a SqliteError. Code that catches only one of the two
        // types misses the other case.
        Fixture f;
        try {
            f.db->insert(SyncMutationsCompanion{.localId = QStringLiteral("temp_1"),
                                                .entityType = QStringLiteral("order"),
                                                .action = QStringLiteral("create"),
                                                .payload = QStringLiteral("{}"),
                                                .updatedAt = QDateTime::currentDateTime()});
            QFAIL("a row without status was stored");
        } catch (const sqlite::SqliteError &e) {
            QVERIFY(e.isConstraint());
        }
    }

    void insertFillsDefaults() {
        Fixture f;
        f.db->insert(FoodsCompanion{.id = QStringLiteral("f1"),
                                    .vendorId = QStringLiteral("v1"),
                                    .name = QStringLiteral("Tea"),
                                    .slug = QStringLiteral("tea")});
        const auto food = f.db->select<FoodEntity>(AppDatabase::foods()).at(0);
        // The price is kept as text, so its default is the string 0, not a number.
        QCOMPARE(food.basePrice, QStringLiteral("0"));
        QCOMPARE(food.sortOrder, 0);
        QVERIFY(food.isActive);
        // Columns left out that have no default read back as null. For the list columns that is
        // different from an empty list.
        QVERIFY(!food.description && !food.dietaryTags && !food.modifierGroups && !food.categories && !food.media &&
                !food.thumbnailUrl && !food.imageUrl && !food.createdAt && !food.updatedAt);
        // A null member still appears in the JSON as a key with the value null.
        QCOMPARE(food.toJson()["media"], Json(nullptr));

        // Times are stored in whole seconds and the rest is cut off, not rounded: 1700000000987 ms
        // reads back as 1700000000000, where rounding would give 1700000001000.
        const QDateTime placed = QDateTime::fromMSecsSinceEpoch(1700000000987LL);
        f.db->insert(LocalOrdersCompanion{.id = QStringLiteral("o1"),
                                          .status = QStringLiteral("pending"),
                                          .fulfillmentType = QStringLiteral("dine_in"),
                                          .orderSource = QStringLiteral("pos_app"),
                                          .placedAt = placed,
                                          .payloadJson = QStringLiteral("{}")});
        const auto order = f.db->select<LocalOrderEntity>(AppDatabase::localOrders()).at(0);
        QCOMPARE(order.total + order.subtotal + order.discountAmount + order.taxAmount + order.deliveryFee + order.tip,
                 0.0);
        QCOMPARE(order.placedAt.toMSecsSinceEpoch(), 1700000000000LL); // whole seconds
        QVERIFY(!order.acceptedAt && !order.completedAt && !order.cancelledAt);
        // The insert gave no update time, so the default has to be the present moment. The wide
        // limit of 600 seconds keeps a slow machine from failing the test.
        QVERIFY(qAbs(order.localUpdatedAt.secsTo(QDateTime::currentDateTime())) < 600);

        f.db->insert(LocalTablesCompanion{.id = QStringLiteral("t1"),
                                          .branchId = QStringLiteral("b1"),
                                          .tableNumber = QStringLiteral("1"),
                                          .payloadJson = QStringLiteral("{}")});
        const auto table = f.db->select<LocalTableEntity>(AppDatabase::localTables()).at(0);
        QCOMPARE(table.status, QStringLiteral("available"));
        QCOMPARE(table.seatingDurationMinutes, 90);
        QVERIFY(table.isActive && !table.isJoinedChild);
        f.db->insert(LocalTableGroupsCompanion{.id = QStringLiteral("g1"),
                                               .branchId = QStringLiteral("b1"),
                                               .name = QStringLiteral("Hall"),
                                               .payloadJson = QStringLiteral("{}")});
        QCOMPARE(f.db->select<LocalTableGroupEntity>(AppDatabase::localTableGroups()).at(0).sortOrder, 0);
        f.db->insert(LocalPrintRulesCompanion{
            .id = QStringLiteral("r1"), .branchId = QStringLiteral("b1"), .payloadJson = QStringLiteral("{}")});
        QCOMPARE(f.db->select<LocalPrintRuleEntity>(AppDatabase::localPrintRules()).at(0).copies, 1);
    }

    void updateWritesOnlyGivenColumns() {
        Fixture f;
        f.db->insert(MenusCompanion{.id = QStringLiteral("m1"),
                                    .vendorId = QStringLiteral("v1"),
                                    .name = QStringLiteral("Main"),
                                    .slug = QStringLiteral("main"),
                                    .description = std::optional<QString>(QStringLiteral("all day"))});
        // An absent member and a member given as null mean different things: slug is absent and
        // keeps its value, description is given as null and is cleared. The returned 1 is the
        // number of rows changed.
        QCOMPARE(f.db->update(MenusCompanion{.name = QStringLiteral("Breakfast"), .description = std::nullopt},
                              QStringLiteral("\"id\" = ?"), {QStringLiteral("m1")}),
                 1);
        const auto menu = f.db->select<MenuEntity>(AppDatabase::menus()).at(0);
        QCOMPARE(menu.name, QStringLiteral("Breakfast"));
        QCOMPARE(menu.slug, QStringLiteral("main"));
        QCOMPARE(menu.description, std::nullopt); // given as null: cleared
        // Insert-or-replace gives absent columns their defaults again.
        f.db->insert(MenusCompanion{.id = QStringLiteral("m1"),
                                    .vendorId = QStringLiteral("v1"),
                                    .name = QStringLiteral("Main"),
                                    .slug = QStringLiteral("main"),
                                    .isActive = false},
                     InsertMode::InsertOrReplace);
        // The first replace stores isActive as false and this one leaves it out. Since the old row
        // is replaced as a whole, the column goes back to its default of true and does not keep
        // false.
        f.db->insert(MenusCompanion{.id = QStringLiteral("m1"),
                                    .vendorId = QStringLiteral("v1"),
                                    .name = QStringLiteral("Main"),
                                    .slug = QStringLiteral("main")},
                     InsertMode::InsertOrReplace);
        QVERIFY(f.db->select<MenuEntity>(AppDatabase::menus()).at(0).isActive);
        // Three inserts used the id m1, but each replace took the place of the row before it.
        QCOMPARE(f.db->select<MenuEntity>(AppDatabase::menus()).size(), size_t(1));
    }

    void rowsCompareAndPrint() {
        Fixture f;
        f.db->insert(MenusCompanion{.id = QStringLiteral("m1"),
                                    .vendorId = QStringLiteral("v1"),
                                    .name = QStringLiteral("Main"),
                                    .slug = QStringLiteral("main")});
        // Two separate reads give two separate objects, so equality has to come from the values.
        const auto a = f.db->select<MenuEntity>(AppDatabase::menus()).at(0);
        const auto b = f.db->select<MenuEntity>(AppDatabase::menus()).at(0);
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        QVERIFY(qHash(a) != qHash(MenuEntity{a.id + "x", a.vendorId, a.name, a.slug}));
        // The whole text is compared, so the order of members and the way null and booleans are
        // printed are fixed here.
        QCOMPARE(a.toString(), QStringLiteral("MenuEntity(id: m1, vendorId: v1, name: Main, slug: main, description: "
                                              "null, isActive: true, createdAt: null, updatedAt: null)"));
        // The partial row prints a given value as Value(...) and a missing one as Value.absent(),
        // so a log line tells apart a column set to null and one not set.
        QVERIFY(a.toCompanion().toString().startsWith(QStringLiteral("MenusCompanion(id: Value(m1), ")));
        QVERIFY(MenusCompanion{.id = QStringLiteral("m2")}.toString().endsWith(
            QStringLiteral("updatedAt: Value.absent(), rowid: null)")));

        // JSON members compare by the decoded value's identity.
        f.db->insert(FoodsCompanion{.id = QStringLiteral("f1"),
                                    .vendorId = QStringLiteral("v1"),
                                    .name = QStringLiteral("Tea"),
                                    .slug = QStringLiteral("tea")});
        // With the JSON columns NULL there is nothing decoded to compare, so two reads are equal.
        QVERIFY(f.db->select<FoodEntity>(AppDatabase::foods()).at(0) ==
                f.db->select<FoodEntity>(AppDatabase::foods()).at(0));
        // The empty condition updates all rows of the table, here a single one. From now on each
        // read decodes a media map of its own, so two reads of the same unchanged row are not
        // equal, and such comparisons cannot be used to detect changes in foods.
        f.db->update(FoodsCompanion{.media = std::optional<MediaMap>(MediaMap{})}, {});
        QVERIFY(!(f.db->select<FoodEntity>(AppDatabase::foods()).at(0) ==
                  f.db->select<FoodEntity>(AppDatabase::foods()).at(0)));
    }

    void everyRecordFollowsItsTable() {
        // The list is written by hand: a new record type is checked only once it is added here.
        checkRecordFollowsTable<SyncMutation>();
        checkRecordFollowsTable<MenuEntity>();
        checkRecordFollowsTable<CategoryEntity>();
        checkRecordFollowsTable<FoodEntity>();
        checkRecordFollowsTable<DietaryTagEntity>();
        checkRecordFollowsTable<LocalOrderEntity>();
        checkRecordFollowsTable<LocalTableEntity>();
        checkRecordFollowsTable<LocalTableGroupEntity>();
        checkRecordFollowsTable<LocalPrintRuleEntity>();
        checkRecordFollowsTable<LocalPrinterEntity>();
    }

    // ---- JSON columns ----

    void listColumnsRead_data() {
        // The same text goes into both list columns, so each case is checked with two different
        // element readers.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("count");
        QTest::newRow("empty text") << "" << 0;
        QTest::newRow("null") << "null" << 0;
        QTest::newRow("object") << "{}" << 0;
        QTest::newRow("not json") << "[{" << 0;
        QTest::newRow("empty array") << "[]" << 0;
        // The second element has a number as its id and is still accepted, while the first has no
        // slug.
        QTest::newRow("two") << R"([{"id":"c1","name":"Hot"},{"id":2,"name":"Cold","slug":"cold"}])" << 2;
        // One bad element empties the whole list: the answer is 0, not the one element that could
        // be read.
        QTest::newRow("one not an object") << R"([{"id":"c1","name":"Hot"},3])" << 0;
        QTest::newRow("one its reader refuses")
            << R"([{"id":"c1","name":"Hot"},{"name":"no id"},{"id":"c3","name":"x"}])" << 0;
    }

    void listColumnsRead() {
        QFETCH(QString, stored);
        QFETCH(int, count);
        Fixture f;
        f.db->insert(FoodsCompanion{.id = QStringLiteral("f1"),
                                    .vendorId = QStringLiteral("v1"),
                                    .name = QStringLiteral("Tea"),
                                    .slug = QStringLiteral("tea")});
        // Written with plain SQL, because the typed insert takes lists of objects and could not
        // store broken text.
        auto st = f.db->database().prepare("UPDATE foods SET categories = ?, dietary_tags = ?");
        st.bindAll(stored, stored);
        st.exec();
        const auto food = f.db->select<FoodEntity>(AppDatabase::foods()).at(0);
        // Text that cannot be read gives an empty list, not null, so a reader can still tell that
        // something was stored.
        QVERIFY(food.categories && food.dietaryTags);
        QCOMPARE(int(food.categories->size()), count);
        QCOMPARE(int(food.dietaryTags->size()), count);
        QVERIFY(!food.modifierGroups); // NULL stays no list
    }

    void jsonColumnsRoundTrip() {
        Fixture f;
        // The extra member is not part of what the other menus here carry, and the name is not
        // ASCII; both have to come back unchanged after being stored as text.
        const Json menu = Json::parse(R"({"id":"m1","name":"صبحانه","slug":"breakfast","extra":{"a":[1,2.5]}})");
        Json media = Json::parse(R"({"id":"md1","file_name":"a.jpg","mime_type":"image/jpeg","file_size_bytes":10})");
        media["file_url"] = "https:/"
                            "/cdn.example/a.jpg";
        // gallery comes before cover, which is not alphabetical, so a map that sorts its keys
        // would be noticed below. The empty list under cover must be kept as well.
        MediaMap map{{QStringLiteral("gallery"), {AppMedia::fromJson(media)}}, {QStringLiteral("cover"), {}}};
        f.db->insert(CategoriesCompanion{.id = QStringLiteral("c1"),
                                         .vendorId = QStringLiteral("v1"),
                                         .name = QStringLiteral("Hot"),
                                         .slug = QStringLiteral("hot"),
                                         .menus = std::optional<std::vector<Menu>>({Menu::fromJson(menu)})});
        f.db->insert(
            FoodsCompanion{.id = QStringLiteral("f1"),
                           .vendorId = QStringLiteral("v1"),
                           .name = QStringLiteral("Tea"),
                           .slug = QStringLiteral("tea"),
                           .modifierGroups = std::optional<std::vector<ModifierGroup>>(std::vector<ModifierGroup>{}),
                           .media = std::optional<MediaMap>(map)});
        const auto category = f.db->select<CategoryEntity>(AppDatabase::categories()).at(0);
        QCOMPARE(category.menus->size(), size_t(1));
        QCOMPARE(category.menus->front().toJson(), menu); // whole object, key order kept
        QCOMPARE(category.toJson()["menus"][0], menu);
        const auto food = f.db->select<FoodEntity>(AppDatabase::foods()).at(0);
        QCOMPARE(food.modifierGroups->size(), size_t(0));
        // Checked in SQL, where an empty list stored as [] and a NULL differ; the former has to be
        // written when an empty list is given.
        QCOMPARE(scalar(f.db->database(), "SELECT modifier_groups = '[]' FROM foods"), 1);
        QVERIFY(*food.media == map);
        QCOMPARE(food.media->front().first, QStringLiteral("gallery")); // map order kept
        // The media column wants an object of arrays.
        QCOMPARE(MediaMapConverter::fromSql(QStringLiteral("[]")).size(), size_t(0));
        // A member that is not an array makes the whole map empty, as one bad element does for the
        // list columns.
        QCOMPARE(MediaMapConverter::fromSql(QStringLiteral(R"({"a":{}})")).size(), size_t(0));
    }

    // ---- id replacement ----

    void renameReplacesWholeIdsOnly() {
        Fixture f;
        // offline_1 is the beginning of offline_12, so a rename that replaced text by prefix or by
        // substring would also damage the second row.
        for (const char *id : {"offline_1", "offline_12"}) {
            f.db->insert(FoodsCompanion{.id = QString(id),
                                        .vendorId = QStringLiteral("v1"),
                                        .name = QStringLiteral("Tea"),
                                        .slug = QStringLiteral("tea")});
            f.db->insert(LocalOrdersCompanion{.id = QString(id),
                                              .clientOrderId = std::optional<QString>(QString(id)),
                                              .status = QStringLiteral("pending"),
                                              .fulfillmentType = QStringLiteral("dine_in"),
                                              .orderSource = QStringLiteral("pos_app"),
                                              .placedAt = QDateTime::currentDateTime(),
                                              .payloadJson = QStringLiteral(R"({"id":"%1","note":"%1"})").arg(id)});
            f.db->insert(LocalPrintRulesCompanion{.id = QString(id),
                                                  .branchId = QStringLiteral("b1"),
                                                  .payloadJson = QStringLiteral(R"({"id":"%1"})").arg(id)});
        }
        // The entity type is given in different spellings across this test, Food here and both
        // order and ORDER for orders, and each has to reach its table.
        f.db->replaceEntityIdInLocalTables(QStringLiteral("Food"), QStringLiteral("offline_1"),
                                           QStringLiteral("srv-9"));
        f.db->replaceEntityIdInLocalTables(QStringLiteral("order"), QStringLiteral("offline_1"),
                                           QStringLiteral("srv-9"));
        f.db->replaceEntityIdInLocalTables(QStringLiteral("print_routing_rule"), QStringLiteral("offline_1"),
                                           QStringLiteral("srv-9"));
        // Sorts ids as text, so srv-10 comes before srv-9 in the lists expected below.
        auto ids = [&](const char *table) {
            QStringList list;
            auto st = f.db->database().prepare(std::string("SELECT id FROM ") + table + " ORDER BY id");
            while (st.step())
                list << st.get<QString>(0);
            return list;
        };
        for (const char *table : {"foods", "local_orders", "local_print_rules"})
            QCOMPARE(ids(table), (QStringList{"offline_12", "srv-9"}));
        const auto orders =
            f.db->select<LocalOrderEntity>(AppDatabase::localOrders(), "id = ?", {QStringLiteral("srv-9")});
        // The client order id keeps the old value, so code that still holds offline_1 can find the
        // order after the rename.
        QCOMPARE(orders.at(0).clientOrderId, std::optional<QString>("offline_1"));
        // Only the id member of the payload is rewritten. The note holds the very same text and
        // has to stay, so the payload is changed as JSON and not by search and replace.
        QCOMPARE(orders.at(0).payloadJson, QStringLiteral(R"({"id":"srv-9","note":"offline_1"})"));
        // Read back, the order carries the id it was placed under.
        QCOMPARE(f.db->getLocalOrderById(QStringLiteral("srv-9"))->value("client_order_id", std::string()),
                 std::string("offline_1"));
        const auto rules =
            f.db->select<LocalPrintRuleEntity>(AppDatabase::localPrintRules(), "id = ?", {QStringLiteral("srv-9")});
        QCOMPARE(rules.at(0).payloadJson, QStringLiteral(R"({"id":"srv-9"})"));

        // An order found by its client order id; a payload that is not JSON stays.
        f.db->database().exec("UPDATE local_orders SET payload_json = 'x' WHERE id = 'offline_12'");
        f.db->replaceEntityIdInLocalTables(QStringLiteral("ORDER"), QStringLiteral("offline_12"),
                                           QStringLiteral("srv-10"));
        const auto renamed =
            f.db->select<LocalOrderEntity>(AppDatabase::localOrders(), "id = ?", {QStringLiteral("srv-10")});
        QCOMPARE(renamed.at(0).payloadJson, QStringLiteral("x"));
        // Same ids, or no matching row: nothing changes.
        f.db->replaceEntityIdInLocalTables(QStringLiteral("menu"), QStringLiteral("m1"), QStringLiteral("m1"));
        f.db->replaceEntityIdInLocalTables(QStringLiteral("order"), QStringLiteral("nope"), QStringLiteral("srv-11"));
        QCOMPARE(ids("local_orders"), (QStringList{"srv-10", "srv-9"}));
        // The cloud's copy stored under the server id already: the local row
        // goes, and the copy is not touched.
        f.db->database().exec("INSERT INTO local_orders (id, status, fulfillment_type, order_source, placed_at, "
                              "local_updated_at, payload_json) VALUES ('offline_20', 'pending', 'dine_in', 'pos_app', "
                              "0, 0, '{\"id\":\"offline_20\"}')");
        f.db->database().exec("INSERT INTO local_orders (id, client_order_id, status, fulfillment_type, order_source, "
                              "placed_at, local_updated_at, payload_json) VALUES ('srv-20', 'offline_20', 'confirmed', "
                              "'dine_in', 'pos_app', 0, 0, '{\"id\":\"srv-20\"}')");
        // Changing the id to srv-20 would collide with the row already stored under it, so the
        // local row is dropped instead.
        f.db->replaceEntityIdInLocalTables(QStringLiteral("order"), QStringLiteral("offline_20"),
                                           QStringLiteral("srv-20"));
        QCOMPARE(ids("local_orders"), (QStringList{"srv-10", "srv-20", "srv-9"}));
        // Asked by the old id, the lookup finds the cloud's copy through its client order id. The
        // status confirmed shows which of the two rows was kept, since the local one was pending.
        QCOMPARE(f.db->getLocalOrderById(QStringLiteral("offline_20"))->value("status", std::string()),
                 std::string("confirmed"));
    }

    // A commit left to the next synced one never leaves the connection
    // unsynced, also when its body throws; inside an open transaction it is
    // synced as that one is.
    // A print owed under the cloud's id outlives the program and is handed out once;
    // the hub's and the order page's are apart; an account's wipe takes them too.
    void owedPrintsOutliveARestartAndAreTakenOnce() {
        Fixture f;
        // The null JSON stands for a print kept by id alone, while the one for the page carries
        // its whole order.
        f.db->keepOwedPrint(QStringLiteral("hub"), QStringLiteral("offline_1"), Json());
        f.db->keepOwedPrint(QStringLiteral("page"), QStringLiteral("offline_2"),
                            Json::parse(R"({"id":"offline_2","items":[{"food_name":"چای","quantity":2}]})"));
        // Closing and opening the same file through a new connection takes the place of a restart:
        // whatever was held only in memory is lost here.
        f.db->close();
        auto connection = createDatabaseConnection(f.paths);
        AppDatabase again(*connection);
        QCOMPARE(again.owedPrints(QStringLiteral("hub")), QStringList{QStringLiteral("offline_1")});
        QCOMPARE(again.owedPrints(QStringLiteral("page")), QStringList{QStringLiteral("offline_2")});
        // The id is owed, but to the page and not to the hub, so nothing is handed out, and the
        // entry must still be there for the next line.
        QVERIFY(!again.takeOwedPrint(QStringLiteral("hub"), QStringLiteral("offline_2")));
        const auto owed = again.takeOwedPrint(QStringLiteral("page"), QStringLiteral("offline_2"));
        QVERIFY(owed);
        QCOMPARE(QString::fromStdString((*owed)["items"][0]["food_name"].get<std::string>()), QStringLiteral("چای"));
        // Taking a print removes it, so a second request gets nothing and the order is not printed
        // twice.
        QVERIFY(!again.takeOwedPrint(QStringLiteral("page"), QStringLiteral("offline_2")));
        // The hub's print is still owed at this point, so the empty list below is the work of the
        // wipe, which thus reaches beyond allTables().
        again.wipeEntireDatabase(false);
        QVERIFY(again.owedPrints(QStringLiteral("hub")).isEmpty());
    }

    void unsyncedTransactionLeavesTheConnectionSynced() {
        Fixture f;
        auto &db = f.db->database();
        // Reads the setting from the connection at each call, so it can be asked inside a
        // transaction and after it.
        const auto mode = [&db] { return scalar(db, "PRAGMA synchronous"); };
        const std::int64_t full = 2, normal = 1;
        QCOMPARE(mode(), full);
        f.db->transactionUnsynced([&] { QCOMPARE(mode(), normal); });
        QCOMPARE(mode(), full);
        // If the setting were restored only on the normal path, an exception would leave later
        // commits unsynced without notice.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 f.db->transactionUnsynced([]() -> void { throw std::runtime_error("no"); }));
        QCOMPARE(mode(), full);
        QVERIFY(!db.inTransaction());
        // The outer transaction promised a synced commit and the inner one is part of it, so the
        // mode must stay full. SQLite does not allow this setting to change inside a transaction
        // anyway.
        f.db->transaction([&] { f.db->transactionUnsynced([&] { QCOMPARE(mode(), full); }); });
        QCOMPARE(mode(), full);
    }

    // Steps after a commit run once it is done, in order; a rollback drops them.
    void stepsAfterCommit() {
        Fixture f;
        QStringList ran;
        // With no transaction open there is nothing to wait for, so the step runs at once.
        f.db->afterCommit([&] { ran << "outside"; });
        QCOMPARE(ran, QStringList{"outside"});
        f.db->transaction([&] {
            // The step records whether a transaction is still open when it runs; first is added
            // only if the commit is already complete.
            f.db->afterCommit([&] { ran << (f.db->database().inTransaction() ? "inside" : "first"); });
            // The inner transaction ends before the outer one, but its step has to wait for the
            // outer commit, because until then its writes can still be rolled back.
            f.db->transaction([&] { f.db->afterCommit([&] { ran << "second"; }); });
            QCOMPARE(ran.size(), 1);
        });
        QCOMPARE(ran, (QStringList{"outside", "first", "second"}));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, f.db->transaction([&]() -> void {
            f.db->afterCommit([&] { ran << "rolled back"; });
            throw std::runtime_error("no");
        }));
        // A later commit that succeeds shows that the step of the rolled back transaction was
        // dropped and not just put off.
        f.db->transaction([] {});
        QCOMPARE(ran.size(), 3);
    }

    // A step that needs the commits on disk: at once after a synced commit;
    // after an unsynced one, once the log's sync (off this thread) or a later
    // synced commit took them there, never before.
    void stepsAfterTheLogIsOnDisk() {
        Fixture f;
        QStringList ran;
        // Uses a small table of its own, so these commits do not depend on the app's schema or its
        // triggers.
        const auto write = [&](const QString &key) {
            f.db->database().exec("CREATE TABLE IF NOT EXISTS t (k TEXT)");
            auto st = f.db->database().prepare("INSERT INTO t VALUES (?)");
            st.bind(1, key);
            st.step();
        };
        f.db->transaction([&] { write("a"); });
        f.db->afterDurable([&] { ran << "synced"; });
        QCOMPARE(ran, QStringList{"synced"});

        // The step is registered while the transaction is still open, so it has to wait for both
        // the commit and the sync of the log.
        f.db->transactionUnsynced([&] {
            write("b");
            f.db->afterDurable([&] { ran << "log"; });
        });
        // No event has been processed since the commit, so a result from the other thread cannot
        // have arrived yet. QTRY_COMPARE then runs the event loop until it does.
        QCOMPARE(ran.size(), 1);
        QTRY_COMPARE(ran, (QStringList{"synced", "log"}));

        f.db->transactionUnsynced([&] { write("c"); });
        // Here the step is registered after the unsynced commit, which must make no difference:
        // that commit is not on disk yet.
        f.db->afterDurable([&] { ran << "by the next commit"; });
        QCOMPARE(ran.size(), 2);
        // The log is one file written in sequence, so syncing it for this commit takes the earlier
        // unsynced one to disk too, and the waiting step can run right away.
        f.db->transaction([&] { write("d"); });
        QCOMPARE(ran.last(), QStringLiteral("by the next commit"));
        QTest::qWait(50); // the log's sync, still under way, runs nothing twice
        QCOMPARE(ran.size(), 3);
    }

    // A sync that could not even open the log (every descriptor taken, as a
    // hub with many sockets may see) is tried again: the steps ran only at
    // the next commit, and a worker's order waited for one.
    void aLogSyncShortOfDescriptorsIsTriedAgain() {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizers' runtime checks memory and prints through descriptors
        // of its own: with none left it reports false errors and hangs.
        QSKIP("needs a runtime that opens no descriptors");
#endif
        Fixture f;
        f.db->database().exec("CREATE TABLE t (k TEXT)");
        // The pool's thread is started before descriptors run short (a new
        // thread's event dispatcher takes some).
        bool warm = false;
        f.db->transactionUnsynced([&] { f.db->database().exec("INSERT INTO t VALUES ('warm')"); });
        f.db->afterDurable([&] { warm = true; });
        // Once this step has run, the thread that syncs the log exists and has what it needs.
        QTRY_VERIFY(warm);
        bool ran = false;
        bool toldFailed = false;
        // The old limit is kept, because it applies to the whole process and would otherwise stay
        // in force for the tests that follow.
        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
        // dup returns the lowest free descriptor number, and closing it frees that number again.
        const int lowestFree = ::dup(0);
        QVERIFY(lowestFree > 0);
        ::close(lowestFree);
        rlimit tight = saved;
        // The limit is one more than the highest number that may be opened. If the lowest free
        // number is 20, then 0 to 19 are taken and a limit of 20 leaves none to open. Descriptors
        // already open keep working, so the commit below can still write to the log.
        tight.rlim_cur = rlim_t(lowestFree);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &tight) == 0);
        f.db->transactionUnsynced([&] { f.db->database().exec("INSERT INTO t VALUES ('a')"); });
        // Nothing is logged or checked while descriptors are short.
        f.db->afterDurable([&] { ran = true; }, [&] { toldFailed = true; });
        // Runs the event loop long enough for the sync to be tried and to fail while the limit
        // holds.
        QTest::qWait(100);
        // The result is only copied here, and the limit is restored before the checks, since a
        // failing check would return early and leave the process short of descriptors.
        const bool ranShort = ran;
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &saved) == 0);
        QVERIFY(!ranShort);
        QVERIFY(!toldFailed); // a want of descriptors is no failed disk
        // No further commit is made, so the step can run only because the sync is tried again by
        // itself.
        QTRY_VERIFY(ran);
    }

    // A log that cannot be synced at all: the waiters are told, a later one
    // at once (a sync on a new descriptor may not see the disk's error), and
    // the steps run after the next synced commit.
    void aFailedLogSyncTellsItsWaiters() {
        Fixture f;
        f.db->database().exec("CREATE TABLE t (k TEXT)");
        QStringList ran;
        f.db->transactionUnsynced([&] { f.db->database().exec("INSERT INTO t VALUES ('a')"); });
        // The connection keeps writing its open log; the path no longer opens.
        const QString wal = f.file() + "-wal";
        // Renaming does not affect a file that is already open, so SQLite goes on writing to the
        // moved log through its own descriptor.
        QVERIFY(QFile::rename(wal, wal + ".moved"));
        // A link that points to itself cannot be opened at all, whereas a merely missing log might
        // be created by the attempt to open it.
        QVERIFY(QFile::link(wal, wal));
        f.db->afterDurable([&] { ran << "first"; }, [&] { ran << "first failed"; });
        // Only the failure callback has run. The step itself is still waiting, as the last
        // comparison of this test shows.
        QTRY_COMPARE(ran, QStringList{"first failed"});
        f.db->transactionUnsynced([&] { f.db->database().exec("INSERT INTO t VALUES ('b')"); });
        f.db->afterDurable([&] { ran << "second"; }, [&] { ran << "second failed"; });
        // Compared without waiting: after one failed sync the second waiter has to be told during
        // the call itself.
        QCOMPARE(ran, (QStringList{"first failed", "second failed"}));
        // This removes the link and not the log, which is then moved back to the name SQLite
        // expects.
        QFile::remove(wal);
        QVERIFY(QFile::rename(wal + ".moved", wal));
        f.db->transaction([&] { f.db->database().exec("INSERT INTO t VALUES ('c')"); });
        // A failure notice is not final: each step still runs once a synced commit has succeeded,
        // in the order of registration. A waiter must therefore cope with both of its callbacks
        // being called.
        QCOMPARE(ran, (QStringList{"first failed", "second failed", "first", "second"}));
    }

    // The log reaches the file without a checkpoint in any commit: the
    // commits themselves never copy it (a copy of the file alone holds
    // nothing), and the copy made off this thread after every 200th does.
    // Nothing is written after the 200th: a copy that runs beside later
    // commits may stop short of them or find the log busy, and leaves the
    // rest to the next round; the file alone then holds nothing yet or is
    // no whole database without its log.
    void theLogIsCopiedIntoTheFileOffTheEventThread() {
        Fixture f;
        f.db->database().exec("CREATE TABLE t (k INTEGER)");
        // 0 turns off SQLite's own checkpoint, which would otherwise run inside whichever commit
        // makes the log long enough and hold up that thread.
        QCOMPARE(QString::fromStdString(f.db->database().pragmaValue("wal_autocheckpoint")), QStringLiteral("0"));
        // Copies the database file without its log and counts the rows in the copy. It gives 0 if
        // even the table is still only in the log, and -1 if the copy cannot be read as a
        // database.
        const auto rowsInTheFileAlone = [&] {
            const QString copy = f.dir.filePath("alone.sqlite");
            // QFile::copy does not overwrite, so without this the later calls would look at the
            // first copy again.
            QFile::remove(copy);
            QFile::copy(f.file(), copy);
            try {
                auto db = sqlite::Database::open(copy.toStdString(), sqlite::Database::Options{});
                if (scalar(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 't'") == 0) return std::int64_t(0);
                return scalar(db, "SELECT COUNT(*) FROM t");
            } catch (const std::exception &) {
                return std::int64_t(-1); // copied while the checkpoint wrote
            }
        };
        // One commit short of the round: the rows are all committed, yet the file alone must not
        // contain a single one.
        for (int i = 0; i < 199; ++i)
            f.db->transaction([&] { f.db->database().exec("INSERT INTO t VALUES (1)"); });
        QCOMPARE(rowsInTheFileAlone(), std::int64_t(0));
        f.db->transaction([&] { f.db->database().exec("INSERT INTO t VALUES (1)"); });
        // The copying runs on another thread, so the count is asked repeatedly. A 0 or -1 on the
        // way only leads to another try, and the end result has to be all 200 rows.
        QTRY_COMPARE(rowsInTheFileAlone(), std::int64_t(200));
    }

    void closedDatabaseRefusesStatements() {
        Fixture f;
        // Opens the database first, so that the close below ends a connection that was really in
        // use.
        f.db->database();
        f.db->close();
        // After close() the object must not open the file again by itself, as it does on first
        // use; going on takes a new connection, as in the test of owed prints.
        QVERIFY_THROWS_EXCEPTION(std::exception, f.db->getUnsettledMutations());
    }
};

// The main function creates an application object without a GUI, so the tests need no display but
// still have the event loop that the QTRY checks wait on. Since the class with Q_OBJECT is defined
// in a source file, its generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestAppDatabase)
#include "test_app_database.moc"
