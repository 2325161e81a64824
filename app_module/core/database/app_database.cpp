#include "core/database/app_database.h"

#include "common/async/clock.h"
#include "common/sqlite/database.h"
#include "common/sqlite/sqlite_error.h"
#include "common/sqlite/statement.h"
#include "core/errors/state_error.h"
#include "core/platform/database/database_connection.h"

#include <QDebug>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace qiro::app {

VerificationError::VerificationError(QString table, QStringList missingMembers)
    : std::runtime_error(QStringLiteral("Cannot insert into %1: required value(s) missing: %2")
                             .arg(table, missingMembers.join(QStringLiteral(", ")))
                             .toStdString()),
      table_(std::move(table)),
      missing_(std::move(missingMembers)) {}

AppDatabase::AppDatabase(DatabaseConnection &connection, const common::Clock *clock, QObject *parent)
    : QObject(parent), connection_(connection), clock_(clock ? clock : &common::systemClock()) {}

AppDatabase::~AppDatabase() = default;

const std::vector<const TableDef *> &AppDatabase::allTables() { return schema::allTables(); }

QDateTime AppDatabase::now() const { return clock_->now().toLocalTime(); }

bool AppDatabase::isOpen() const { return !closed_ && connection_.isOpen(); }

void AppDatabase::close() {
    closed_ = true;
    settled_ = false;
    connection_.close();
}

void AppDatabase::reopen() { closed_ = false; }

common::sqlite::Database &AppDatabase::database() {
    if (closed_) throw std::runtime_error("the local database is closed");
    // Another connection to the same file may have closed ours; the schema is
    // settled again on the next opening.
    if (!connection_.isOpen()) settled_ = false;
    auto &db = connection_.database();
    if (!settled_) {
        settleSchema(db);
        // Checkpoints are startCheckpoint's, off this thread.
        db.exec("PRAGMA wal_autocheckpoint = 0");
        settled_ = true;
    }
    return db;
}

void AppDatabase::settleSchema(common::sqlite::Database &db) {
    const int stored = std::stoi(db.pragmaValue("user_version"));
    if (stored != schemaVersion) {
        if (stored == 0) {
            for (const TableDef *table : allTables())
                db.exec(table->createSql().toStdString());
        } else {
            migrate(db, stored);
        }
        // Whatever the path (a newer file too), the lookups are there.
        createOrderLookups(db);
        // Written only once every step succeeded.
        db.exec("PRAGMA user_version = " + std::to_string(schemaVersion) + ";");
    }
    // Made in any file that lacks it, whatever its version: one of this
    // version written before the table existed gets it too.
    createOwedPrints(db);
}

void AppDatabase::migrate(common::sqlite::Database &db, int from) {
    auto create = [&](const TableDef &table) { db.exec(table.createSql().toStdString()); };
    if (from < 2) {
        create(menus());
        create(categories());
        create(foods());
        create(dietaryTags());
    }
    // From version 1 the table was just created with the column.
    if (from == 2) db.exec("ALTER TABLE \"dietary_tags\" ADD COLUMN \"description\" TEXT;");
    if (from < 4) create(localOrders());
    if (from < 5) {
        create(localTables());
        create(localTableGroups());
    }
    if (from < 6) {
        create(localPrintRules());
        create(localPrinters());
    }
    // Version 7 adds the orders' lookups (createOrderLookups).
}

void AppDatabase::createOrderLookups(common::sqlite::Database &db) {
    // A worker's order is found again by its client order id on every
    // placing and every list the cloud answers.
    db.exec("CREATE INDEX IF NOT EXISTS \"local_orders_by_client_order_id\" ON \"local_orders\" "
            "(\"client_order_id\")");
    // The latest change of each stored order, under a number that only grows
    // (AUTOINCREMENT never gives a number twice), so a reader of the day's
    // orders reads again only the rows changed since it last read. Kept by
    // triggers, so every writer of the table is counted. The old row goes
    // first: an outer "OR IGNORE" would otherwise keep the older number.
    db.exec("CREATE TABLE IF NOT EXISTS \"local_order_changes\" (\"seq\" INTEGER PRIMARY KEY AUTOINCREMENT, "
            "\"order_id\" TEXT NOT NULL UNIQUE)");
    const auto noteChange = [](const char *row) {
        return std::string("DELETE FROM \"local_order_changes\" WHERE \"order_id\" = ") + row +
               ".\"id\"; INSERT INTO \"local_order_changes\" (\"order_id\") VALUES (" + row + ".\"id\");";
    };
    db.exec("CREATE TRIGGER IF NOT EXISTS \"local_orders_inserted\" AFTER INSERT ON \"local_orders\" BEGIN " +
            noteChange("NEW") + " END");
    db.exec("CREATE TRIGGER IF NOT EXISTS \"local_orders_updated\" AFTER UPDATE ON \"local_orders\" BEGIN " +
            noteChange("NEW") + " END");
    db.exec("CREATE TRIGGER IF NOT EXISTS \"local_orders_renamed\" AFTER UPDATE OF \"id\" ON \"local_orders\" "
            "WHEN OLD.\"id\" IS NOT NEW.\"id\" BEGIN " +
            noteChange("OLD") + " END");
    db.exec("CREATE TRIGGER IF NOT EXISTS \"local_orders_deleted\" AFTER DELETE ON \"local_orders\" BEGIN " +
            noteChange("OLD") + " END");
}

void AppDatabase::createOwedPrints(common::sqlite::Database &db) {
    db.exec("CREATE TABLE IF NOT EXISTS \"owed_prints\" (\"road\" TEXT NOT NULL, \"local_id\" TEXT NOT NULL, "
            "\"order_json\" TEXT NOT NULL, \"created_at\" INTEGER NOT NULL, PRIMARY KEY (\"road\", \"local_id\"))");
}

void AppDatabase::keepOwedPrint(const QString &road, const QString &localId, const common::json::Json &order) {
    transaction([&] {
        auto st = database().prepareCached("INSERT OR REPLACE INTO \"owed_prints\" (\"road\", \"local_id\", "
                                           "\"order_json\", \"created_at\") VALUES (?, ?, ?, ?)");
        st.bind(1, road);
        st.bind(2, localId);
        st.bind(3, order.is_null() ? std::string("null") : order.dump());
        st.bind(4, std::int64_t(now().toMSecsSinceEpoch()));
        st.step();
        // One the sync never named (refused, deleted) is no longer owed after a week.
        auto old = database().prepareCached("DELETE FROM \"owed_prints\" WHERE \"created_at\" < ?");
        old.bind(1, std::int64_t(now().addDays(-7).toMSecsSinceEpoch()));
        old.step();
    });
}

std::optional<common::json::Json> AppDatabase::takeOwedPrint(const QString &road, const QString &localId) {
    // Asked at every order the sync names, nearly always of one owed nothing:
    // a plain read, and a write only for a row that is there.
    auto read =
        database().prepareCached("SELECT \"order_json\" FROM \"owed_prints\" WHERE \"road\" = ? AND \"local_id\" = ?");
    read.bind(1, road);
    read.bind(2, localId);
    if (!read.step()) return std::nullopt;
    const std::string text = read.get<std::string>(0);
    read.reset();
    transaction([&] {
        auto drop = database().prepareCached("DELETE FROM \"owed_prints\" WHERE \"road\" = ? AND \"local_id\" = ?");
        drop.bind(1, road);
        drop.bind(2, localId);
        drop.step();
    });
    // A row that does not read back is still owed a print: an empty order.
    common::json::Json order = common::json::Json::parse(text, nullptr, false);
    return order.is_discarded() ? common::json::Json() : order;
}

QStringList AppDatabase::owedPrints(const QString &road) {
    QStringList ids;
    auto st =
        database().prepareCached("SELECT \"local_id\" FROM \"owed_prints\" WHERE \"road\" = ? ORDER BY \"created_at\"");
    st.bind(1, road);
    while (st.step())
        ids << st.get<QString>(0);
    return ids;
}

AppDatabase::LocalOrderChanges AppDatabase::localOrderChangesSince(std::int64_t mark) {
    LocalOrderChanges changes;
    auto last = database().prepareCached("SELECT COALESCE(MAX(\"seq\"), 0) FROM \"local_order_changes\"");
    last.step();
    changes.mark = last.get<std::int64_t>(0);
    // A file whose numbers are behind the mark is not the one it came from.
    if (changes.mark < mark) {
        changes.whole = true;
        return changes;
    }
    if (changes.mark == mark) return changes;
    auto st = database().prepareCached(
        "SELECT \"order_id\" FROM \"local_order_changes\" WHERE \"seq\" > ? AND \"seq\" <= ? ORDER BY \"seq\"");
    st.bind(1, mark);
    st.bind(2, changes.mark);
    while (st.step())
        changes.ids << st.get<QString>(0);
    return changes;
}

void AppDatabase::beginOuter() {
    database().exec("BEGIN IMMEDIATE");
    depth_ = 1;
}

void AppDatabase::commitOuter() {
    database().exec("COMMIT");
    depth_ = 0;
    ++commits_;
    if (commitSynced_) {
        durableUpTo_ = commits_; // the log's sync covers every commit before it
        logSyncUntrusted_ = false;
    }
    countLogWrite();
    flushChanges();
    runAfterCommit();
    releaseDurable();
}

void AppDatabase::afterDurable(std::function<void()> step, std::function<void()> syncFailed) {
    if (!step) return;
    if (depth_ > 0) {
        afterCommit([this, step = std::move(step), syncFailed = std::move(syncFailed)]() mutable {
            afterDurable(std::move(step), std::move(syncFailed));
        });
        return;
    }
    if (durableUpTo_ >= commits_) {
        step();
        return;
    }
    if (logSyncUntrusted_ && syncFailed) {
        durableWaiters_.push_back({commits_, std::move(step), {}});
        syncFailed();
        return;
    }
    durableWaiters_.push_back({commits_, std::move(step), std::move(syncFailed)});
    startLogSync();
}

void AppDatabase::countLogWrite() {
    if (++commitsSinceCheckpoint_ >= kCheckpointEvery) startCheckpoint();
}

void AppDatabase::startCheckpoint() {
    if (checkpointing_) return;
    if (!checkpoint_) {
        checkpoint_ = new QFutureWatcher<int>(this);
        connect(checkpoint_, &QFutureWatcherBase::finished, this, [this] {
            checkpointing_ = false;
            const int rc = checkpoint_->result();
            // Busy: a reader or writer held the log; the next round copies it.
            if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                qWarning() << "[AppDatabase] checkpoint failed:" << sqlite3_errstr(rc);
        });
    }
    checkpointing_ = true;
    commitsSinceCheckpoint_ = 0;
    // Passive: it copies what no reader still needs and never holds up a
    // writer; the next write after a full copy starts the log again.
    const std::string path = database().path();
    checkpoint_->setFuture(QtConcurrent::run([path]() -> int {
        try {
            common::sqlite::Database::Options options;
            options.create = false;
            // Asking for WAL (a no-op on a WAL file) makes this connection read
            // the file's header and open its log; before that read the
            // checkpoint below takes the file for a rollback journal's and
            // copies nothing.
            options.wal = true;
            options.foreignKeys = false;
            auto db = common::sqlite::Database::open(path, options);
            return sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        } catch (const common::sqlite::SqliteError &e) {
            return e.code();
        } catch (const std::exception &) {
            return SQLITE_ERROR;
        }
    }));
}

void AppDatabase::startLogSync() {
    if (logSyncing_ || logSyncUntrusted_ || durableWaiters_.empty()) return;
    if (!logSync_) {
        logSync_ = new QFutureWatcher<int>(this);
        connect(logSync_, &QFutureWatcherBase::finished, this, [this] { logSynced(logSync_->result()); });
    }
    logSyncing_ = true;
    logSyncUpTo_ = commits_;
    // The call SQLite's FULL mode makes at commit: the log's data on disk.
    const std::string wal = database().path() + "-wal";
    logSync_->setFuture(QtConcurrent::run([wal]() -> int {
        const int fd = ::open(wal.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno;
        const int rc = ::fdatasync(fd);
        const int error = rc == 0 ? 0 : errno;
        ::close(fd);
        return error;
    }));
}

void AppDatabase::logSynced(int error) {
    logSyncing_ = false;
    // No log: the last connection checkpointed it into the file and removed it.
    if (error == 0 || error == ENOENT) {
        durableUpTo_ = std::max(durableUpTo_, logSyncUpTo_);
        logSyncRetryMs_ = 0;
        releaseDurable();
        startLogSync();
        return;
    }
    qWarning() << "[AppDatabase] log sync failed:" << std::strerror(error);
    // The log could not be opened for want of descriptors or memory: nothing
    // is known of the disk, and a later try tells.
    if (error == EMFILE || error == ENFILE || error == ENOMEM || error == EINTR || error == EAGAIN) {
        logSyncRetryMs_ = std::clamp(logSyncRetryMs_ * 2, 10, 1000);
        QTimer::singleShot(logSyncRetryMs_, this, [this] { startLogSync(); });
        return;
    }
    logSyncUntrusted_ = true;
    std::vector<std::function<void()>> told;
    for (auto &waiter : durableWaiters_)
        if (waiter.syncFailed) told.push_back(std::exchange(waiter.syncFailed, {}));
    for (const auto &step : told) {
        try {
            step();
        } catch (const std::exception &e) {
            qWarning() << "[AppDatabase] step after a failed log sync failed:" << e.what();
        }
    }
}

void AppDatabase::releaseDurable() {
    if (durableWaiters_.empty()) return;
    std::vector<std::function<void()>> due;
    auto keep = durableWaiters_.begin();
    for (auto &waiter : durableWaiters_) {
        if (waiter.upTo <= durableUpTo_)
            due.push_back(std::move(waiter.step));
        else
            *keep++ = std::move(waiter);
    }
    durableWaiters_.erase(keep, durableWaiters_.end());
    for (const auto &step : due) {
        try {
            step();
        } catch (const std::exception &e) {
            qWarning() << "[AppDatabase] step after the log sync failed:" << e.what();
        }
    }
}

void AppDatabase::afterCommit(std::function<void()> step) {
    if (!step) return;
    if (depth_ == 0) {
        step();
        return;
    }
    afterCommit_.push_back(std::move(step));
}

void AppDatabase::runAfterCommit() {
    const std::vector<std::function<void()>> steps = std::exchange(afterCommit_, {});
    for (const auto &step : steps) {
        try {
            step();
        } catch (const std::exception &e) {
            // The commit stands; one listener's failure must not hide it from the rest.
            qWarning() << "[AppDatabase] step after commit failed:" << e.what();
        }
    }
}

void AppDatabase::setCommitSynced(bool synced) {
    // The default mode (FULL) syncs the log at each commit; NORMAL leaves that
    // to the next synced commit.
    commitSynced_ = synced;
    try {
        // Twice for every unsynced commit: kept prepared rather than parsed each time.
        database().prepareCached(synced ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL").exec();
    } catch (const std::exception &e) {
        qWarning() << "[AppDatabase] could not set the commit sync:" << e.what();
        if (!synced) throw;
    }
}

void AppDatabase::rollbackOuter() noexcept {
    depth_ = 0;
    pendingChanges_.clear();
    afterCommit_.clear();
    try {
        auto &db = connection_.database();
        if (db.inTransaction()) db.exec("ROLLBACK");
    } catch (const std::exception &e) {
        qWarning() << "[AppDatabase] rollback failed:" << e.what();
    }
}

void AppDatabase::noteWrite(const TableDef &table) {
    if (!pendingChanges_.contains(table.name)) pendingChanges_ << table.name;
    if (depth_ == 0) {
        countLogWrite(); // a statement of its own commits by itself
        flushChanges();
    }
}

void AppDatabase::flushChanges() {
    if (pendingChanges_.isEmpty()) return;
    const QStringList changed = std::exchange(pendingChanges_, {});
    emit tablesChanged(changed);
}

std::int64_t AppDatabase::insertRow(const TableDef &table, const RowValues &row, InsertMode mode) {
    QStringList missing;
    for (const ColumnDef &column : table.columns)
        if (column.required() && !row.has(column.name)) missing << column.member;
    if (!missing.isEmpty()) throw VerificationError(table.name, missing);

    QStringList names;
    QStringList marks;
    std::vector<SqlValue> values;
    if (row.rowid) {
        names << QStringLiteral("rowid");
        marks << QStringLiteral("?");
        values.emplace_back(*row.rowid);
    }
    for (const auto &[name, value] : row.columns) {
        if (!table.column(name)) throw std::invalid_argument("no column " + name.toStdString());
        names << quoteIdentifier(name);
        marks << QStringLiteral("?");
        values.push_back(value);
    }
    const QString verb = mode == InsertMode::InsertOrReplace ? QStringLiteral("INSERT OR REPLACE INTO ")
                                                             : QStringLiteral("INSERT INTO ");
    QString sql = verb + quoteIdentifier(table.name);
    if (names.isEmpty())
        sql += QStringLiteral(" DEFAULT VALUES");
    else
        sql += QStringLiteral(" (%1) VALUES (%2)").arg(names.join(u','), marks.join(u','));
    if (mode == InsertMode::InsertOrUpdate) {
        QStringList sets;
        for (const auto &[name, value] : row.columns)
            if (name != table.primaryKey) sets << QStringLiteral("%1 = excluded.%1").arg(quoteIdentifier(name));
        sql += QStringLiteral(" ON CONFLICT (%1) DO ").arg(quoteIdentifier(table.primaryKey));
        sql += sets.isEmpty() ? QStringLiteral("NOTHING") : QStringLiteral("UPDATE SET ") + sets.join(u',');
    }
    auto &db = database();
    auto st = db.prepareCached(sql.toStdString());
    bindSqlValues(st, values);
    st.exec();
    noteWrite(table);
    return db.lastInsertRowId();
}

std::int64_t AppDatabase::updateRows(const TableDef &table, const RowValues &row, const QString &where,
                                     const std::vector<SqlValue> &binds) {
    if (row.columns.empty()) return 0;
    QStringList sets;
    std::vector<SqlValue> values;
    for (const auto &[name, value] : row.columns) {
        if (!table.column(name)) throw std::invalid_argument("no column " + name.toStdString());
        sets << quoteIdentifier(name) + QStringLiteral(" = ?");
        values.push_back(value);
    }
    values.insert(values.end(), binds.begin(), binds.end());
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(quoteIdentifier(table.name), sets.join(u','));
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    auto st = database().prepareCached(sql.toStdString());
    bindSqlValues(st, values);
    const std::int64_t changed = st.exec();
    noteWrite(table);
    return changed;
}

std::int64_t AppDatabase::deleteRows(const TableDef &table, const QString &where, const std::vector<SqlValue> &binds) {
    QString sql = QStringLiteral("DELETE FROM ") + quoteIdentifier(table.name);
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    auto st = database().prepareCached(sql.toStdString());
    bindSqlValues(st, binds);
    const std::int64_t changed = st.exec();
    noteWrite(table);
    return changed;
}

std::vector<SyncMutation> AppDatabase::getUnsettledMutations() {
    return select<SyncMutation>(syncMutations(), QStringLiteral("\"sync_status\" <> 0"));
}

void AppDatabase::wipeEntireDatabase(bool insistSynced) {
    transaction([&] {
        if (insistSynced && !getUnsettledMutations().empty())
            throw StateError(QStringLiteral("Offline changes must be synced before switching accounts"));
        const auto &tables = allTables();
        for (auto it = tables.rbegin(); it != tables.rend(); ++it)
            deleteRows(**it);
        database().exec("DELETE FROM \"owed_prints\"");
        afterCommit([this] { emit wiped(); });
    });
}

void AppDatabase::replaceEntityIdInLocalTables(const QString &entity, const QString &localId, const QString &serverId) {
    if (localId == serverId) return;
    transaction([&] {
        const QString kind = entity.toLower();
        const std::vector<SqlValue> ids{serverId, localId};
        if (kind == QLatin1String("food"))
            updateRows(foods(), RowValues{{{QStringLiteral("id"), serverId}}}, QStringLiteral("\"id\" = ?"), {localId});
        else if (kind == QLatin1String("menu"))
            updateRows(menus(), RowValues{{{QStringLiteral("id"), serverId}}}, QStringLiteral("\"id\" = ?"), {localId});
        else if (kind == QLatin1String("category"))
            updateRows(categories(), RowValues{{{QStringLiteral("id"), serverId}}}, QStringLiteral("\"id\" = ?"),
                       {localId});
        else if (kind == QLatin1String("order")) {
            auto rows = select<LocalOrderEntity>(localOrders(), QStringLiteral("\"id\" = ? OR \"client_order_id\" = ?"),
                                                 {localId, localId});
            if (rows.empty()) return;
            // The cloud's copy may be stored under the server id already (its
            // event came before the sync's answer): that row is the order,
            // and the one under the local id goes. Renaming it would collide
            // and undo the whole rename, the queued changes' ids with it.
            if (!select<LocalOrderEntity>(localOrders(), QStringLiteral("\"id\" = ?"), {serverId}).empty()) {
                deleteRows(localOrders(), QStringLiteral("\"id\" = ?"), {localId});
                return;
            }
            const LocalOrderEntity &row = rows.front();
            RowValues change{{{QStringLiteral("id"), serverId}}};
            try {
                auto payload = common::json::parseStrict(row.payloadJson.toUtf8());
                if (payload.is_object()) {
                    payload["id"] = serverId.toStdString();
                    change.columns.emplace_back(QStringLiteral("payload_json"),
                                                QString::fromStdString(common::json::dumpOrdered(payload)));
                }
            } catch (const std::exception &) {
                // The payload stays as it is when it cannot be decoded.
            }
            updateRows(localOrders(), change, QStringLiteral("\"id\" = ?"), {row.id});
        } else if (kind == QLatin1String("print_routing_rule")) {
            auto rows = select<LocalPrintRuleEntity>(localPrintRules(), QStringLiteral("\"id\" = ?"), {localId});
            if (rows.empty()) return;
            RowValues change{{{QStringLiteral("id"), serverId}}};
            try {
                auto payload = common::json::parseStrict(rows.front().payloadJson.toUtf8());
                if (payload.is_object()) {
                    payload["id"] = serverId.toStdString();
                    change.columns.emplace_back(QStringLiteral("payload_json"),
                                                QString::fromStdString(common::json::dumpOrdered(payload)));
                }
            } catch (const std::exception &) {
            }
            updateRows(localPrintRules(), change, QStringLiteral("\"id\" = ?"), {localId});
        }
    });
}

} // namespace qiro::app
