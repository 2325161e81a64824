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

using namespace qiro::app;
namespace sqlite = qiro::common::sqlite;
using qiro::common::json::Json;

namespace {

// A database file in a temporary folder, opened through the app's connection.
struct Fixture {
    QTemporaryDir dir;
    FixedAppPaths paths{dir.filePath("support"), dir.filePath("documents"), dir.filePath("keys")};
    std::unique_ptr<DatabaseConnection> connection = createDatabaseConnection(paths);
    std::unique_ptr<AppDatabase> db = std::make_unique<AppDatabase>(*connection);

    QString file() const { return connection->filePath(); }
    // A raw connection to the file, for fixtures of old versions.
    sqlite::Database raw() {
        QDir().mkpath(dir.filePath("support"));
        return sqlite::Database::open(file(), sqlite::Database::Options{});
    }
};

std::int64_t scalar(sqlite::Database &db, const std::string &sql) {
    auto st = db.prepare(sql);
    st.step();
    return st.get<std::int64_t>(0);
}

QStringList tableNames(sqlite::Database &db) {
    QStringList names;
    auto st = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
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

QStringList schemaTableNames() {
    QStringList names;
    for (const TableDef *t : AppDatabase::allTables())
        names << t->name;
    return names;
}

// Creates the tables a database of `version` had, with one row in each table
// of the queue, catalog and orders, and stores the version.
void makeOldDatabase(sqlite::Database &db, int version) {
    db.exec(schema::syncMutations().createSql().toStdString());
    db.exec("INSERT INTO sync_mutations VALUES ('temp_1', 'Food', 'create', '{}', 1, 100, NULL)");
    if (version >= 2) {
        for (const TableDef *t : {&schema::menus(), &schema::categories(), &schema::foods()})
            db.exec(t->createSql().toStdString());
        TableDef tags = schema::dietaryTags();
        if (version == 2)
            std::erase_if(tags.columns, [](const ColumnDef &c) { return c.name == QLatin1String("description"); });
        db.exec(tags.createSql().toStdString());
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

void addMutation(AppDatabase &db, const QString &localId, int status) {
    db.insert(SyncMutationsCompanion{.localId = localId,
                                     .entityType = QStringLiteral("order"),
                                     .action = QStringLiteral("create"),
                                     .payload = QStringLiteral("{}"),
                                     .syncStatus = std::int64_t(status),
                                     .updatedAt = QDateTime::currentDateTime()});
}

} // namespace

class TestAppDatabase : public QObject {
    Q_OBJECT

private slots:
    // ---- schema ----

    void newDatabaseGetsAllTablesInOrder() {
        Fixture f;
        QVERIFY(!f.connection->isOpen()); // constructing opens nothing
        auto &db = f.db->database();
        QCOMPARE(scalar(db, "PRAGMA user_version"), 6);
        QCOMPARE(QString::fromStdString(db.pragmaValue("journal_mode")), QStringLiteral("wal"));
        QCOMPARE(tableNames(db), schemaTableNames());
        for (const TableDef *t : AppDatabase::allTables())
            QCOMPARE(columnNames(db, t->name), t->columnNames());
        // Nothing but the tables and their primary-key indexes.
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('view', 'trigger')"), 0);
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"), 0);
    }

    void upgradesKeepRows_data() {
        QTest::addColumn<int>("from");
        QTest::newRow("v1") << 1;
        QTest::newRow("v2") << 2;
        QTest::newRow("v3") << 3;
        QTest::newRow("v4") << 4;
        QTest::newRow("v5") << 5;
        QTest::newRow("v6") << 6;
        QTest::newRow("v7 (newer)") << 7;
    }

    void upgradesKeepRows() {
        QFETCH(int, from);
        Fixture f;
        {
            auto raw = f.raw();
            makeOldDatabase(raw, std::min(from, 6));
            if (from == 7) raw.exec("PRAGMA user_version = 7");
        }
        auto &db = f.db->database();
        QCOMPARE(scalar(db, "PRAGMA user_version"), 6);
        QStringList names = tableNames(db);
        names.sort();
        QStringList expected = schemaTableNames();
        expected.sort();
        QCOMPARE(names, expected);
        // The description column exists once, whatever the path.
        QCOMPARE(columnNames(db, "dietary_tags").count("description"), 1);
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM sync_mutations"), 1);
        if (from >= 2) {
            const auto tags = f.db->select<DietaryTagEntity>(AppDatabase::dietaryTags());
            QCOMPARE(tags.size(), size_t(1));
            QCOMPARE(tags.front().name, QStringLiteral("Vegan"));
            QCOMPARE(tags.front().description, std::nullopt);
        }
        if (from >= 4) QCOMPARE(scalar(db, "SELECT COUNT(*) FROM local_orders"), 1);
        // The upgraded schema takes the rows of every table.
        f.db->insert(LocalPrintersCompanion{.id = QStringLiteral("p1"),
                                            .branchId = QStringLiteral("b1"),
                                            .name = QStringLiteral("Kitchen"),
                                            .payloadJson = QStringLiteral("{}")});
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
            makeOldDatabase(raw, 2);
            // A step that cannot run: the column is already there.
            raw.exec("ALTER TABLE dietary_tags ADD COLUMN description TEXT");
        }
        QVERIFY_THROWS_EXCEPTION(sqlite::SqliteError, f.db->database());
        QVERIFY_THROWS_EXCEPTION(sqlite::SqliteError, f.db->getUnsettledMutations());
        auto raw = f.raw();
        QCOMPARE(scalar(raw, "PRAGMA user_version"), 2);
    }

    // ---- wipe ----

    void wipeWithGuardRefusesWhileUnsettled_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("pending") << 1;
        QTest::newRow("processing") << 4;
        QTest::newRow("failed") << 5;
    }

    void wipeWithGuardRefusesWhileUnsettled() {
        QFETCH(int, status);
        Fixture f;
        addMutation(*f.db, "temp_1", status);
        f.db->insert(MenusCompanion{.id = QStringLiteral("m1"),
                                    .vendorId = QStringLiteral("v1"),
                                    .name = QStringLiteral("Main"),
                                    .slug = QStringLiteral("main")});
        try {
            f.db->wipeEntireDatabase(true);
            QFAIL("the wipe went ahead");
        } catch (const StateError &e) {
            QCOMPARE(e.message(), QStringLiteral("Offline changes must be synced before switching accounts"));
        }
        auto &db = f.db->database();
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM sync_mutations"), 1);
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM menus"), 1);
        QVERIFY(!db.inTransaction());
    }

    void wipeEmptiesEveryTableInReverseOrder() {
        Fixture f;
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
        auto &db = f.db->database();
        // Record the order of the deletes as the engine runs them.
        QStringList deleted;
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

        QSignalSpy changed(f.db.get(), &AppDatabase::tablesChanged);
        f.db->wipeEntireDatabase(false);
        QStringList reversed = schemaTableNames();
        std::reverse(reversed.begin(), reversed.end());
        {
            auto st = db.prepare("SELECT name FROM wipe_log ORDER BY rowid");
            while (st.step())
                deleted << st.get<QString>(0);
        }
        QCOMPARE(deleted, reversed);
        for (const TableDef *t : AppDatabase::allTables())
            QCOMPARE(scalar(db, "SELECT COUNT(*) FROM " + t->name.toStdString()), 0);
        QCOMPARE(scalar(db, "PRAGMA user_version"), 6);
        QCOMPARE(changed.count(), 1); // one notice, after the commit
        QCOMPARE(changed.first().first().toStringList().size(), 10);
        // Still usable.
        addMutation(*f.db, "temp_2", 1);
        QCOMPARE(f.db->getUnsettledMutations().size(), size_t(1));
    }

    void closedDatabaseRefusesStatements() {
        Fixture f;
        f.db->database();
        f.db->close();
        QVERIFY_THROWS_EXCEPTION(std::exception, f.db->getUnsettledMutations());
    }
};

QTEST_GUILESS_MAIN(TestAppDatabase)
#include "test_app_database.moc"
