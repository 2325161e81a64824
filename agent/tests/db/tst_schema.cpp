#include "tst_schema.h"

#include "common/sqlite/transaction.h"
#include "db/agent_error.h"
#include "db/database.h"
#include "db/migrations.h"
#include "db/settings_store.h"
#include "domain/uuid_text.h"
#include "test_database.h"

#include <QFileInfo>
#include <QtTest>

using namespace qiro::agent;
using namespace qiro::agent::test;
using qiro::common::sqlite::Statement;
using qiro::common::sqlite::Transaction;

namespace {

QStringList columns(const DbPool &pool, const char *table) {
    QStringList out;
    auto lease = pool.reader();
    Statement st = lease->prepare(std::string("PRAGMA table_info(") + table + ")");
    while (st.step())
        out << st.get<QString>("name");
    return out;
}

QString schemaDump(const DbPool &pool) {
    QStringList out;
    auto lease = pool.reader();
    Statement st =
        lease->prepare("SELECT type || ' ' || name || ' ' || COALESCE(sql, '') FROM sqlite_master ORDER BY name");
    while (st.step())
        out << st.qtextAt(0);
    Statement rows = lease->prepare(std::string("SELECT version || ':' || success || ':' || hex(checksum) FROM ") +
                                    kMigrationsTable + " ORDER BY version");
    while (rows.step())
        out << rows.qtextAt(0);
    return out.join(u'\n');
}

AgentError::Kind failureKind(const std::function<void()> &f, QString *text = nullptr) {
    try {
        f();
    } catch (const AgentError &e) {
        if (text) *text = e.toString();
        return e.kind();
    }
    return AgentError::Kind(-1);
}

} // namespace

void TstSchema::freshStartBuildsTheSchema() {
    TestDatabase db; // the folder "data" does not exist before
    QVERIFY(QFileInfo::exists(db.path));
    QCOMPARE(db.scalar(std::string("SELECT COUNT(*) FROM ") + kMigrationsTable + " WHERE success = 1"), 7);
    QCOMPARE(appliedSchemaVersion(db.pool), 7);
    QCOMPARE(db.text("PRAGMA journal_mode"), QStringLiteral("wal"));
    QCOMPARE(db.scalar("PRAGMA foreign_keys"), 1);
    QCOMPARE(columns(db.pool, "print_jobs"), QStringList({"id",
                                                          "server_job_id",
                                                          "schema_version",
                                                          "location_id",
                                                          "kind",
                                                          "target_printer_id",
                                                          "template_id",
                                                          "printer_role",
                                                          "payload_json",
                                                          "copies",
                                                          "priority",
                                                          "state",
                                                          "attempt_count",
                                                          "next_attempt_at",
                                                          "last_error_code",
                                                          "last_error_message",
                                                          "printer_config_id",
                                                          "backend_name",
                                                          "server_created_at",
                                                          "expires_at",
                                                          "received_at",
                                                          "updated_at",
                                                          "completed_at",
                                                          "attempt_id"}));
    QCOMPARE(columns(db.pool, "printer_configs"),
             QStringList({"id", "name", "system_name", "endpoint_type", "endpoint_json", "paper_profile_json",
                          "printable_width_px", "margin_left_px", "margin_right_px", "font_scale", "line_spacing_px",
                          "enabled", "created_at", "updated_at"}));
    for (const char *index :
         {"idx_print_jobs_runnable", "idx_print_jobs_attempt_dest", "idx_job_events_job_id",
          "idx_receipt_templates_kind", "idx_printer_configs_enabled", "idx_delivery_aliases_job_id"})
        QVERIFY2(db.scalar(std::string("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='") + index +
                           "'") == 1,
                 index);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name='idx_printer_configs_role'"), 0);
    const QString stored = db.text("SELECT value_json FROM app_settings WHERE key = 'installation_id'");
    QCOMPARE(stored, u'"' + uuidText(db.installationId) + u'"');
    QCOMPARE(stored.size(), 38);
    QCOMPARE(db.installationId.version(), QUuid::Random);
}

void TstSchema::secondStartChangesNothing() {
    TestDatabase db;
    const QString before = schemaDump(db.pool);
    const QString settingsBefore = db.text("SELECT group_concat(key || value_json || updated_at) FROM app_settings");
    db.clock->advance(std::chrono::hours(1));
    auto again = initDatabase(db.path, db.clock.get());
    QCOMPARE(again.installationId, db.installationId);
    QCOMPARE(schemaDump(again.pool), before);
    QCOMPARE(db.text("SELECT group_concat(key || value_json || updated_at) FROM app_settings"), settingsBefore);
}

void TstSchema::migratingVersion4KeepsJobsEventsAndPrinters() {
    QTemporaryDir dir;
    const QString path = dir.filePath("agent.db");
    qiro::common::FakeClock clock(utc(2024, 5, 1));
    {
        DbPool old = createPool(path, &clock);
        runMigrations(old, 4);
        QCOMPARE(appliedSchemaVersion(old), 4);
        auto lease = old.writer();
        lease->exec(R"sql(
            INSERT INTO printer_configs (id, name, role, endpoint_type, endpoint_json, paper_profile_json,
                enabled, created_at, updated_at, printable_width_px, margin_left_px, margin_right_px)
            VALUES ('p1', 'Kitchen', 'kitchen', 'escpos_tcp', '{"type":"esc_pos_tcp"}', '{"type":"a4"}',
                0, '2024-01-01T00:00:00+00:00', '2024-01-02T00:00:00+00:00', 500, 8, 9);
            INSERT INTO print_jobs (id, server_job_id, schema_version, location_id, kind, printer_role, payload_json,
                copies, priority, state, attempt_count, next_attempt_at, last_error_code, last_error_message,
                printer_config_id, backend_name, server_created_at, received_at, updated_at, completed_at, expires_at)
            VALUES
              ('j1', 's1', 1, 'loc', 'kitchen_ticket', 'kitchen', '{"a":1}', 2, 150, 'CONFIRMED', 1, NULL, NULL,
               NULL, 'p1', 'escpos', '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:01+00:00',
               '2024-01-01T00:00:02+00:00', '2024-01-01T00:00:02+00:00', '2024-01-03T00:00:00+00:00'),
              ('j2', 's2', 1, 'loc', 'customer_receipt', 'cashier', '{}', 1, 100, 'FAILED', 5,
               '2024-01-01T00:05:00+00:00', 'MAX_RETRIES_EXCEEDED', 'Exceeded', NULL, NULL,
               '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:01+00:00', '2024-01-01T00:00:02+00:00', NULL, NULL);
            INSERT INTO job_events (id, job_id, state, details_json, created_at) VALUES
              ('e1', 'j1', 'RECEIVED', '{"source":"server_intake"}', '2024-01-01T00:00:01+00:00'),
              ('e2', 'j1', 'CONFIRMED', NULL, '2024-01-01T00:00:02+00:00'),
              ('e3', 'j2', 'RECEIVED', NULL, '2024-01-01T00:00:01+00:00'),
              ('e4', 'j2', 'FAILED', '{"error_code":"X","error_message":""}', '2024-01-01T00:00:03+00:00');
        )sql");
    }

    auto started = initDatabase(path, &clock);
    const DbPool &pool = started.pool;
    QCOMPARE(appliedSchemaVersion(pool), 7);
    auto lease = pool.reader();

    Statement events = lease->prepare("SELECT group_concat(id || '/' || job_id || '/' || state || '/' || "
                                      "COALESCE(details_json, '-') || '/' || created_at, '|') FROM "
                                      "(SELECT * FROM job_events ORDER BY id)");
    QVERIFY(events.step());
    QCOMPARE(events.get<QString>(0),
             QStringLiteral("e1/j1/RECEIVED/{\"source\":\"server_intake\"}/2024-01-01T00:00:01+00:00|"
                            "e2/j1/CONFIRMED/-/2024-01-01T00:00:02+00:00|"
                            "e3/j2/RECEIVED/-/2024-01-01T00:00:01+00:00|"
                            "e4/j2/FAILED/{\"error_code\":\"X\",\"error_message\":\"\"}/2024-01-01T00:00:03+00:00"));

    Statement job = lease->prepare("SELECT * FROM print_jobs WHERE id = 'j1'");
    QVERIFY(job.step());
    QCOMPARE(job.get<QString>("server_job_id"), QStringLiteral("s1"));
    QCOMPARE(job.get<QString>("printer_role"), QStringLiteral("kitchen"));
    QCOMPARE(job.get<QString>("payload_json"), QStringLiteral("{\"a\":1}"));
    QCOMPARE(job.get<std::int64_t>("copies"), 2);
    QCOMPARE(job.get<std::int64_t>("priority"), 150);
    QCOMPARE(job.get<QString>("printer_config_id"), QStringLiteral("p1"));
    QCOMPARE(job.get<QString>("expires_at"), QStringLiteral("2024-01-03T00:00:00+00:00"));
    QCOMPARE(job.get<QString>("completed_at"), QStringLiteral("2024-01-01T00:00:02+00:00"));
    QVERIFY(job.isNull(job.findColumn("target_printer_id")));
    QVERIFY(job.isNull(job.findColumn("template_id")));
    QVERIFY(job.isNull(job.findColumn("attempt_id")));

    Statement printer = lease->prepare("SELECT * FROM printer_configs");
    QVERIFY(printer.step());
    QCOMPARE(printer.get<QString>("name"), QStringLiteral("Kitchen"));
    QCOMPARE(printer.get<std::int64_t>("enabled"), 0);
    QCOMPARE(printer.get<std::int64_t>("printable_width_px"), 500);
    QCOMPARE(printer.get<std::int64_t>("margin_right_px"), 9);
    QCOMPARE(printer.get<QString>("updated_at"), QStringLiteral("2024-01-02T00:00:00+00:00"));
    QVERIFY(printer.isNull(printer.findColumn("system_name")));
    QCOMPARE(printer.get<double>("font_scale"), 1.0);
    QCOMPARE(printer.get<std::int64_t>("line_spacing_px"), 0);
    QCOMPARE(printer.findColumn("role"), -1);
    lease = {};

    // Enforcement is back on after the rebuilds, and the cascade points at
    // the new table.
    auto writer = pool.writer();
    QCOMPARE(writer->pragmaValue("foreign_keys"), std::string("1"));
    writer->exec("DELETE FROM print_jobs WHERE id = 'j2'");
    Statement left = writer->prepare("SELECT COUNT(*) FROM job_events");
    QVERIFY(left.step());
    QCOMPARE(left.int64At(0), 2);
    QVERIFY_THROWS_EXCEPTION(qiro::common::sqlite::SqliteError,
                             writer->exec("INSERT INTO job_events (id, job_id, state, created_at) "
                                          "VALUES ('x', 'missing', 'RECEIVED', 'now')"));
}

void TstSchema::refusedBookkeeping_data() {
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<QString>("message");
    QTest::newRow("written by a newer agent") << QString("INSERT INTO %1 (version, description, success, checksum, "
                                                         "execution_time) VALUES (8, 'future', 1, x'00', 0)")
                                                     .arg(kMigrationsTable)
                                              << "migration 8 was previously applied but is missing";
    QTest::newRow("modified migration 3")
        << QString("UPDATE %1 SET checksum = x'0102' WHERE version = 3").arg(kMigrationsTable)
        << "migration 3 was previously applied but has been modified";
    QTest::newRow("partially applied") << QString("UPDATE %1 SET success = 0 WHERE version = 6").arg(kMigrationsTable)
                                       << "migration 6 is partially applied";
}

void TstSchema::refusedBookkeeping() {
    QFETCH(QString, tamper);
    QFETCH(QString, message);
    TestDatabase db;
    db.exec(tamper.toStdString());
    const QString before = schemaDump(db.pool);
    QString text;
    QCOMPARE(failureKind([&] { initDatabase(db.path, db.clock.get()); }, &text), AgentError::Kind::Migration);
    QVERIFY2(text.startsWith("Migration error: ") && text.contains(message), qPrintable(text));
    QCOMPARE(schemaDump(db.pool), before);
}

void TstSchema::failingMigrationIsRolledBack() {
    QTemporaryDir dir;
    const QString path = dir.filePath("agent.db");
    DbPool pool = createPool(path);
    runMigrations(pool, 4);
    // Migration 5 creates this table itself; finding it makes its first statement fail.
    pool.writer()->exec("CREATE TABLE printer_configs_new (x INTEGER)");
    QString text;
    QCOMPARE(failureKind([&] { runMigrations(pool); }, &text), AgentError::Kind::Migration);
    QVERIFY2(text.contains("migration 5") && text.contains("printer_configs_new"), qPrintable(text));
    QCOMPARE(appliedSchemaVersion(pool), 4);
    QCOMPARE(columns(pool, "printer_configs").contains("role"), true);
    QCOMPARE(pool.writer()->pragmaValue("foreign_keys"), std::string("1"));
    // Fixed, the next start goes on from there.
    pool.writer()->exec("DROP TABLE printer_configs_new");
    runMigrations(pool);
    QCOMPARE(appliedSchemaVersion(pool), 7);
}

void TstSchema::installationIdForms_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("kept");
    const QString id = QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff");
    QTest::newRow("quoted") << '"' + id + '"' << true;
    QTest::newRow("bare") << id << true;
    QTest::newRow("upper case") << '"' + id.toUpper() + '"' << true;
    QTest::newRow("json null") << "null" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("quotes only") << "\"\"" << false;
}

void TstSchema::installationIdForms() {
    QFETCH(QString, stored);
    QFETCH(bool, kept);
    TestDatabase db;
    SettingsStore(db.pool).setSetting("installation_id", stored);
    const QUuid id = ensureInstallationId(db.pool);
    const QString after = *SettingsStore(db.pool).getSetting("installation_id");
    if (kept) {
        QCOMPARE(uuidText(id), QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
        QCOMPARE(after, stored);
    } else {
        QVERIFY(!id.isNull());
        QCOMPARE(after, u'"' + uuidText(id) + u'"');
    }
}

void TstSchema::settingsStore() {
    TestDatabase db;
    SettingsStore settings(db.pool);
    QCOMPARE(settings.getSetting("device_id"), std::nullopt);
    settings.setSetting("device_id", "\"d-1\"");
    QCOMPARE(settings.getSetting("device_id"), std::optional<QString>("\"d-1\""));
    const QString firstStamp = db.text("SELECT updated_at FROM app_settings WHERE key = 'device_id'");
    db.clock->advance(std::chrono::seconds(2));
    settings.setSetting("device_id", "\"d-2\"");
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM app_settings WHERE key = 'device_id'"), 1);
    QCOMPARE(settings.getSetting("device_id"), std::optional<QString>("\"d-2\""));
    QVERIFY(db.text("SELECT updated_at FROM app_settings WHERE key = 'device_id'") > firstStamp);
    settings.deleteSetting("device_id");
    QCOMPARE(settings.getSetting("device_id"), std::nullopt);
    settings.deleteSetting("never-written");
    settings.setSetting("empty", "");
    QCOMPARE(settings.getSetting("empty"), std::optional<QString>(QString("")));
    QCOMPARE(SettingsStore::unquoted(" \"true\" "), QStringLiteral("\"true\""));
    QCOMPARE(SettingsStore::unquoted("\" 42 \""), QStringLiteral("42"));
}

void TstSchema::settingsTransaction() {
    TestDatabase db;
    SettingsStore settings(db.pool);
    settings.setSetting("vendor_id", "\"old\"");
    {
        auto lease = db.pool.writer();
        Transaction tx(*lease);
        settings.setSettingOn(*lease, "vendor_id", "\"new\"");
        settings.deleteSettingOn(*lease, "installation_id");
        tx.rollback();
    }
    QCOMPARE(settings.getSetting("vendor_id"), std::optional<QString>("\"old\""));
    QVERIFY(settings.getSetting("installation_id"));
    {
        auto lease = db.pool.writer();
        Transaction tx(*lease);
        settings.setSettingOn(*lease, "vendor_id", "\"new\"");
        tx.commit();
    }
    QCOMPARE(settings.getSetting("vendor_id"), std::optional<QString>("\"new\""));
}

void TstSchema::settingsUpdatedAtForm() {
    TestDatabase db(utc(2024, 5, 1, 10, 0, 0));
    SettingsStore settings(db.pool);
    settings.setSetting("a", "1");
    const QString whole = db.text("SELECT updated_at FROM app_settings WHERE key = 'a'");
    QCOMPARE(whole, QStringLiteral("2024-05-01T10:00:00+00:00"));
    QCOMPARE(whole.size(), 25);
    db.clock->advance(std::chrono::milliseconds(500));
    settings.setSetting("a", "2");
    QCOMPARE(db.text("SELECT updated_at FROM app_settings WHERE key = 'a'"),
             QStringLiteral("2024-05-01T10:00:00.500+00:00"));
}

void TstSchema::agentErrorTexts_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("debug");
    QTest::newRow("database") << 0 << "Database error: locked"
                              << "Database(locked)";
    QTest::newRow("migration") << 1 << "Migration error: locked"
                               << "Migration(locked)";
    QTest::newRow("config") << 2 << "Configuration error: locked"
                            << "Config(locked)";
    QTest::newRow("io") << 3 << "I/O error: locked"
                        << "Io(locked)";
    QTest::newRow("http") << 4 << "HTTP client error: locked"
                          << "Http(locked)";
    QTest::newRow("serialization") << 5 << "Serialization error: locked"
                                   << "Serialization(locked)";
    QTest::newRow("printer") << 6 << "Printer error [PRINTER_IPP_REJECTED]: locked"
                             << "PrinterError { code: \"PRINTER_IPP_REJECTED\", message: \"locked\" }";
    QTest::newRow("internal") << 7 << "Internal error: locked"
                              << "Internal(locked)";
}

void TstSchema::agentErrorTexts() {
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, debug);
    const QString m = QStringLiteral("locked");
    const AgentError errors[] = {AgentError::database(m),
                                 AgentError::migration(m),
                                 AgentError::config(m),
                                 AgentError::io(m),
                                 AgentError::http(m),
                                 AgentError::serialization(m),
                                 AgentError::printer("PRINTER_IPP_REJECTED", m),
                                 AgentError::internal(m)};
    const AgentError &e = errors[kind];
    QCOMPARE(static_cast<int>(e.kind()), kind);
    QCOMPARE(e.toString(), text);
    QCOMPARE(QString::fromUtf8(e.what()), text);
    QCOMPARE(e.debugString(), debug);
    // Only a configuration error reads as permanent to the job worker.
    QCOMPARE(e.toString().contains("Config"), kind == 2);
    QCOMPARE(AgentError::printer("PRINTER_IPP_REJECTED", "").toString(),
             QStringLiteral("Printer error [PRINTER_IPP_REJECTED]: "));
    QCOMPARE(AgentError::internal("").toString(), QStringLiteral("Internal error: "));
}

QTEST_GUILESS_MAIN(TstSchema)
