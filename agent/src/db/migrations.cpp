#include "db/migrations.h"

#include "common/sqlite/statement.h"
#include "common/sqlite/transaction.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace qiro::agent {

Q_LOGGING_CATEGORY(lcMigrations, "qiro_print_agent_lib::db::migrations")

namespace {

using common::sqlite::Database;
using common::sqlite::SqliteError;
using common::sqlite::Statement;
using common::sqlite::Transaction;

// The texts below are part of every existing agent.db (their checksums are
// recorded there): never edit them, add a new migration instead.

constexpr const char *kInitial = R"sql(
CREATE TABLE IF NOT EXISTS print_jobs (
    id TEXT PRIMARY KEY NOT NULL,
    server_job_id TEXT NOT NULL UNIQUE,
    schema_version INTEGER NOT NULL,
    location_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    printer_role TEXT NOT NULL,
    payload_json TEXT NOT NULL,
    copies INTEGER NOT NULL DEFAULT 1,
    priority INTEGER NOT NULL DEFAULT 100,
    state TEXT NOT NULL,
    attempt_count INTEGER NOT NULL DEFAULT 0,
    next_attempt_at TEXT,
    last_error_code TEXT,
    last_error_message TEXT,
    printer_config_id TEXT,
    backend_name TEXT,
    server_created_at TEXT NOT NULL,
    received_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    completed_at TEXT
);

CREATE TABLE IF NOT EXISTS printer_configs (
    id TEXT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL,
    role TEXT NOT NULL,
    endpoint_type TEXT NOT NULL,
    endpoint_json TEXT NOT NULL,
    paper_profile_json TEXT NOT NULL,
    enabled INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS job_events (
    id TEXT PRIMARY KEY NOT NULL,
    job_id TEXT NOT NULL,
    state TEXT NOT NULL,
    details_json TEXT,
    created_at TEXT NOT NULL,
    FOREIGN KEY (job_id) REFERENCES print_jobs(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS pending_server_events (
    id TEXT PRIMARY KEY NOT NULL,
    server_job_id TEXT NOT NULL,
    body_json TEXT NOT NULL,
    attempt_count INTEGER NOT NULL DEFAULT 0,
    next_attempt_at TEXT,
    created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS app_settings (
    key TEXT PRIMARY KEY NOT NULL,
    value_json TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_print_jobs_runnable ON print_jobs (state, next_attempt_at, priority, received_at);
CREATE INDEX IF NOT EXISTS idx_printer_configs_role ON printer_configs (role, enabled);
CREATE INDEX IF NOT EXISTS idx_job_events_job_id ON job_events (job_id);
)sql";

constexpr const char *kAddExpiresAt = R"sql(
ALTER TABLE print_jobs ADD COLUMN expires_at TEXT;
)sql";

constexpr const char *kAddPrinterMargins = R"sql(
ALTER TABLE printer_configs ADD COLUMN printable_width_px INTEGER;
ALTER TABLE printer_configs ADD COLUMN margin_left_px INTEGER;
ALTER TABLE printer_configs ADD COLUMN margin_right_px INTEGER;
)sql";

constexpr const char *kReceiptTemplates = R"sql(
CREATE TABLE IF NOT EXISTS receipt_templates (
    id TEXT PRIMARY KEY NOT NULL,
    vendor_id TEXT,
    name TEXT NOT NULL,
    kind TEXT NOT NULL,
    is_default INTEGER NOT NULL DEFAULT 0,
    schema_version INTEGER NOT NULL DEFAULT 1,
    template_json TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_receipt_templates_kind ON receipt_templates (kind, is_default);
)sql";

constexpr const char *kDirectPrinterAssignment = R"sql(
CREATE TABLE printer_configs_new (
    id TEXT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL,
    system_name TEXT,
    endpoint_type TEXT NOT NULL,
    endpoint_json TEXT NOT NULL,
    paper_profile_json TEXT NOT NULL,
    printable_width_px INTEGER,
    margin_left_px INTEGER,
    margin_right_px INTEGER,
    font_scale REAL DEFAULT 1.0,
    line_spacing_px INTEGER DEFAULT 0,
    enabled INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

INSERT INTO printer_configs_new (
    id, name, system_name, endpoint_type, endpoint_json, paper_profile_json,
    printable_width_px, margin_left_px, margin_right_px, font_scale, line_spacing_px,
    enabled, created_at, updated_at
)
SELECT
    id, name, NULL, endpoint_type, endpoint_json, paper_profile_json,
    printable_width_px, margin_left_px, margin_right_px, 1.0, 0,
    enabled, created_at, updated_at
FROM printer_configs;

DROP TABLE printer_configs;

ALTER TABLE printer_configs_new RENAME TO printer_configs;

CREATE INDEX IF NOT EXISTS idx_printer_configs_enabled ON printer_configs (enabled);
)sql";

constexpr const char *kUpdatePrintJobs = R"sql(
CREATE TABLE print_jobs_new (
    id TEXT PRIMARY KEY NOT NULL,
    server_job_id TEXT UNIQUE NOT NULL,
    schema_version INTEGER NOT NULL,
    location_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    target_printer_id TEXT,
    template_id TEXT,
    printer_role TEXT,
    payload_json TEXT NOT NULL,
    copies INTEGER NOT NULL DEFAULT 1,
    priority INTEGER NOT NULL DEFAULT 100,
    state TEXT NOT NULL,
    attempt_count INTEGER NOT NULL DEFAULT 0,
    next_attempt_at TEXT,
    last_error_code TEXT,
    last_error_message TEXT,
    printer_config_id TEXT,
    backend_name TEXT,
    server_created_at TEXT NOT NULL,
    expires_at TEXT,
    received_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    completed_at TEXT
);

INSERT INTO print_jobs_new (
    id, server_job_id, schema_version, location_id, kind, target_printer_id, template_id,
    printer_role, payload_json, copies, priority, state, attempt_count, next_attempt_at,
    last_error_code, last_error_message, printer_config_id, backend_name,
    server_created_at, expires_at, received_at, updated_at, completed_at
)
SELECT
    id, server_job_id, schema_version, location_id, kind, NULL, NULL,
    printer_role, payload_json, copies, priority, state, attempt_count, next_attempt_at,
    last_error_code, last_error_message, printer_config_id, backend_name,
    server_created_at, expires_at, received_at, updated_at, completed_at
FROM print_jobs;

DROP TABLE print_jobs;

ALTER TABLE print_jobs_new RENAME TO print_jobs;

CREATE INDEX IF NOT EXISTS idx_print_jobs_runnable ON print_jobs (state, next_attempt_at, priority, received_at);
)sql";

constexpr const char *kAttemptIdentity = R"sql(
ALTER TABLE print_jobs ADD COLUMN attempt_id TEXT;

CREATE INDEX IF NOT EXISTS idx_print_jobs_attempt_dest ON print_jobs (attempt_id, kind);

CREATE TABLE IF NOT EXISTS print_job_delivery_aliases (
    server_job_id TEXT PRIMARY KEY NOT NULL,
    job_id TEXT NOT NULL,
    created_at TEXT NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_delivery_aliases_job_id ON print_job_delivery_aliases (job_id);
)sql";

QString sqlMessage(const std::exception &e) { return QString::fromUtf8(e.what()); }

// Restores foreign-key enforcement when a table rebuild ends, however it ends.
class ForeignKeysOff {
public:
    explicit ForeignKeysOff(Database &db, bool active) : m_db(db), m_active(active) {
        if (m_active) m_db.setForeignKeys(false);
    }
    ~ForeignKeysOff() {
        if (m_active) {
            try {
                m_db.setForeignKeys(true);
            } catch (...) {
            }
        }
    }

private:
    Database &m_db;
    bool m_active;
};

using Violation = std::tuple<std::string, std::int64_t, std::string, std::int64_t>;

std::set<Violation> foreignKeyViolations(Database &db) {
    std::set<Violation> out;
    Statement st = db.prepare("PRAGMA foreign_key_check");
    while (st.step())
        out.emplace(st.textAt(0), st.int64At(1), st.textAt(2), st.int64At(3));
    return out;
}

void applyMigration(Database &db, const Migration &migration) {
    QElapsedTimer timer;
    timer.start();
    {
        ForeignKeysOff guard(db, migration.rebuildsTable);
        // Rows that already broke a reference before the rebuild do not stop
        // it; only new breakage does.
        const std::set<Violation> before = migration.rebuildsTable ? foreignKeyViolations(db) : std::set<Violation>{};
        Transaction tx(db);
        db.exec(migration.sql.toStdString());
        if (migration.rebuildsTable) {
            for (const Violation &v : foreignKeyViolations(db)) {
                if (!before.count(v))
                    throw SqliteError("foreign key check failed: row " + std::to_string(std::get<1>(v)) + " of " +
                                          std::get<0>(v) + " refers to a missing row of " + std::get<2>(v),
                                      19);
            }
        }
        db.prepare(std::string("INSERT INTO ") + kMigrationsTable +
                   " (version, description, success, checksum, execution_time) VALUES (?, ?, 1, ?, -1)")
            .bindAll(migration.version, migration.description, common::sqlite::Blob{migration.checksum()})
            .exec();
        tx.commit();
    }
    db.prepare(std::string("UPDATE ") + kMigrationsTable + " SET execution_time = ? WHERE version = ?")
        .bindAll(timer.nsecsElapsed(), migration.version)
        .exec();
}

} // namespace

QByteArray Migration::checksum() const { return QCryptographicHash::hash(sql, QCryptographicHash::Sha384); }

const std::vector<Migration> &embeddedMigrations() {
    static const std::vector<Migration> migrations = {
        {1, QStringLiteral("initial"), QByteArray(kInitial), false},
        {2, QStringLiteral("add expires at"), QByteArray(kAddExpiresAt), false},
        {3, QStringLiteral("add printer margins and width"), QByteArray(kAddPrinterMargins), false},
        {4, QStringLiteral("create receipt templates"), QByteArray(kReceiptTemplates), false},
        {5, QStringLiteral("direct printer assignment"), QByteArray(kDirectPrinterAssignment), true},
        {6, QStringLiteral("update print jobs schema"), QByteArray(kUpdatePrintJobs), true},
        {7, QStringLiteral("attempt identity and delivery aliases"), QByteArray(kAttemptIdentity), false},
    };
    return migrations;
}

void runMigrations(const DbPool &pool, std::optional<std::int64_t> upToVersion) {
    qCInfo(lcMigrations) << "Running embedded SQLite migrations...";
    auto lease = pool.writer();
    Database &db = *lease;
    const std::vector<Migration> &migrations = embeddedMigrations();
    std::int64_t current = 0;
    try {
        db.exec(std::string("CREATE TABLE IF NOT EXISTS ") + kMigrationsTable +
                " ("
                "version INTEGER PRIMARY KEY, "
                "description TEXT NOT NULL, "
                "installed_on TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
                "success INTEGER NOT NULL, "
                "checksum BLOB NOT NULL, "
                "execution_time INTEGER NOT NULL)");

        {
            Statement dirty = db.prepare(std::string("SELECT version FROM ") + kMigrationsTable +
                                         " WHERE success = 0 ORDER BY version LIMIT 1");
            if (dirty.step())
                throw AgentError::migration(
                    QStringLiteral("migration %1 is partially applied; fix and remove it from %2")
                        .arg(dirty.int64At(0))
                        .arg(QLatin1String(kMigrationsTable)));
        }

        std::map<std::int64_t, QByteArray> applied;
        {
            Statement st =
                db.prepare(std::string("SELECT version, checksum FROM ") + kMigrationsTable + " ORDER BY version");
            while (st.step())
                applied.emplace(st.int64At(0), st.blobAt(1));
        }
        for (const auto &[version, checksum] : applied) {
            const bool known = std::any_of(migrations.begin(), migrations.end(),
                                           [v = version](const Migration &m) { return m.version == v; });
            if (!known)
                throw AgentError::migration(
                    QStringLiteral("migration %1 was previously applied but is missing in the resolved migrations")
                        .arg(version));
        }

        for (const Migration &migration : migrations) {
            if (upToVersion && migration.version > *upToVersion) break;
            current = migration.version;
            if (auto it = applied.find(migration.version); it != applied.end()) {
                if (it->second != migration.checksum())
                    throw AgentError::migration(
                        QStringLiteral("migration %1 was previously applied but has been modified")
                            .arg(migration.version));
                continue;
            }
            applyMigration(db, migration);
        }
    } catch (const SqliteError &e) {
        throw AgentError::migration(QStringLiteral("while executing migration %1: %2").arg(current).arg(sqlMessage(e)));
    }
    qCInfo(lcMigrations) << "SQLite migrations applied successfully.";
}

std::int64_t appliedSchemaVersion(const DbPool &pool) {
    return dbCall([&]() -> std::int64_t {
        auto lease = pool.reader();
        Statement exists = lease->prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        exists.bindAll(kMigrationsTable);
        if (!exists.step()) return 0;
        Statement st = lease->prepare(std::string("SELECT COALESCE(MAX(version), 0) FROM ") + kMigrationsTable +
                                      " WHERE success = 1");
        st.step();
        return st.int64At(0);
    });
}

} // namespace qiro::agent
