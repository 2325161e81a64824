#pragma once

// The app's local SQLite database: the offline mutation queue, the catalog
// cache and the copies of orders, tables, table groups, print rules and
// printers a branch device keeps, and the prints owed under the cloud's id.
// Schema version 7 in `user_version`.
//
// Every call runs on the UI thread on the one connection of
// DatabaseConnection; the file is opened and the schema settled before the
// first statement. Records of other features travel in their JSON form, so
// this layer depends on no feature.

#include "common/json/json.h"
#include "common/sqlite/database.h"
#include "common/sqlite/statement.h"
#include "core/database/catalog_entities.h"
#include "core/database/local_entities.h"
#include "core/database/sql_value.h"
#include "core/database/sync_mutation_entity.h"
#include "core/database/table_schema.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qiro::common {
class Clock;
}

namespace qiro::app {

class DatabaseConnection;

// An insert that lacks required columns; nothing was written.
class VerificationError : public std::runtime_error {
public:
    VerificationError(QString table, QStringList missingMembers);
    const QString &table() const { return table_; }
    const QStringList &missingMembers() const { return missing_; }

private:
    QString table_;
    QStringList missing_;
};

enum class InsertMode {
    Insert,          // fails on an existing key
    InsertOrReplace, // a stored row of the same key is replaced whole
    InsertOrUpdate,  // a stored row of the same key gets the given columns in place
};

class AppDatabase : public QObject {
    Q_OBJECT
public:
    static constexpr int schemaVersion = 7;

    // Opens nothing: the connection opens at the first statement.
    explicit AppDatabase(DatabaseConnection &connection, const common::Clock *clock = nullptr,
                         QObject *parent = nullptr);
    ~AppDatabase() override;

    // The ten tables in schema order (creation order; the wipe runs in reverse).
    static const std::vector<const TableDef *> &allTables();
    static const std::vector<const TableDef *> &allSchemaEntities() { return allTables(); }
    static const TableDef &syncMutations() { return schema::syncMutations(); }
    static const TableDef &menus() { return schema::menus(); }
    static const TableDef &categories() { return schema::categories(); }
    static const TableDef &foods() { return schema::foods(); }
    static const TableDef &dietaryTags() { return schema::dietaryTags(); }
    static const TableDef &localOrders() { return schema::localOrders(); }
    static const TableDef &localTables() { return schema::localTables(); }
    static const TableDef &localTableGroups() { return schema::localTableGroups(); }
    static const TableDef &localPrintRules() { return schema::localPrintRules(); }
    static const TableDef &localPrinters() { return schema::localPrinters(); }

    // The open connection with the schema settled. Throws the SQLite error of
    // the opening or of a failed creation or upgrade step.
    common::sqlite::Database &database();
    bool isOpen() const;
    // Statements after this reopen nothing: they fail until reopen().
    void close();
    void reopen();

    // Runs the body in one transaction (joining one that is open) and
    // commits; an exception rolls everything back and reaches the caller.
    template <class Body>
    auto transaction(Body &&body) -> decltype(body());
    // The same for writes a restart puts right by itself (a queue row's
    // "processing" mark): its commit does not wait for the disk. The log keeps
    // commits in order, so the next synced commit makes it durable too. Inside
    // an open transaction it joins that one, synced as that one is.
    template <class Body>
    auto transactionUnsynced(Body &&body) -> decltype(body());
    // Runs once the open transaction committed (at once outside one); dropped
    // when it rolls back. For telling others of a change only when it is on disk.
    void afterCommit(std::function<void()> step);
    // Runs the step once every commit so far is on disk: at once after a
    // synced commit, else after a sync of the log on a pool thread, which
    // keeps the event thread free (the wait of an unsynced commit's step).
    // Inside a transaction it counts from that one's commit; a rollback drops it.
    // A sync that fails for want of a resource (descriptors, memory) is tried
    // again; one that fails on the disk proves nothing more if repeated, so
    // `syncFailed` runs (once, at once while that lasts) and the step waits
    // for the next synced commit.
    void afterDurable(std::function<void()> step, std::function<void()> syncFailed = {});
    // Every commit so far is on disk.
    bool allCommitsDurable() const { return durableUpTo_ >= commits_; }

    // Writes through partial rows. Required columns are checked before any
    // SQL runs (VerificationError). Returns the row id of an insert or the
    // number of rows changed.
    std::int64_t insertRow(const TableDef &table, const RowValues &row, InsertMode mode = InsertMode::Insert);
    template <class Companion>
    std::int64_t insert(const Companion &row, InsertMode mode = InsertMode::Insert) {
        return insertRow(Companion::table(), row.toRow(), mode);
    }
    // `where` is SQL of ours with ? placeholders for `binds`, never input text.
    std::int64_t updateRows(const TableDef &table, const RowValues &row, const QString &where,
                            const std::vector<SqlValue> &binds = {});
    template <class Companion>
    std::int64_t update(const Companion &row, const QString &where, const std::vector<SqlValue> &binds = {}) {
        return updateRows(Companion::table(), row.toRow(), where, binds);
    }
    std::int64_t deleteRows(const TableDef &table, const QString &where = {}, const std::vector<SqlValue> &binds = {});
    template <class Entity>
    std::vector<Entity> select(const TableDef &table, const QString &where = {},
                               const std::vector<SqlValue> &binds = {}, const QString &orderBy = {});

    // Empties every table in one transaction, in reverse schema order. With
    // the guard it first refuses (StateError "Offline changes must be synced
    // before switching accounts") while any queue row is unsettled.
    void wipeEntireDatabase(bool insistSynced);

    // Queue rows that are not settled (every status but synced), in row order.
    std::vector<SyncMutation> getUnsettledMutations();

    // After a sync gave a server id: renames the row of a catalog entity
    // ("food", "menu", "category"), an order (matched by id or client order id)
    // or a print rule in its table, payload "id" included. Whole ids only.
    // Joins an open transaction; the queue's own rows are the queue's work.
    void replaceEntityIdInLocalTables(const QString &entity, const QString &localId, const QString &serverId);

    // ---- orders (an order in its JSON form) ----
    struct LocalOrderFilter {
        std::optional<QString> branchId;
        std::optional<QString> venueId;
        std::optional<QString> status;
        std::optional<QString> fulfillmentType;
        std::optional<QString> orderSource;
        std::optional<QString> dateFrom; // compared as text with the business date
        std::optional<QString> dateTo;
    };
    void upsertLocalOrder(const common::json::Json &order);
    void upsertLocalOrders(const std::vector<common::json::Json> &orders);
    // By id, else client order id, else order number ("12", " #12 ").
    std::optional<common::json::Json> getLocalOrderById(const QString &reference);
    void updateLocalOrderStatus(const QString &reference, const QString &status);
    // By id, whole ids only.
    void deleteLocalOrders(const QStringList &ids);
    void markTableOrdersDelivered(const QString &tableId);
    std::vector<common::json::Json> getLocalOrders(const LocalOrderFilter &filter = {});
    // The ids of the stored orders written, renamed or deleted after `mark`
    // (0: since the file was made), and the mark to ask from next time. With
    // `whole` the file is not the one the mark came from: read everything.
    struct LocalOrderChanges {
        std::int64_t mark = 0;
        QStringList ids;
        bool whole = false;
    };
    LocalOrderChanges localOrderChangesSince(std::int64_t mark);
    // Tickets owed under the cloud's id: an order printed nowhere while it had
    // only its local id is printed once the sync names it, also after a
    // restart in between. `road` tells the hub's owed prints from the order
    // page's; `order` is the order as it was to be printed (may be empty).
    void keepOwedPrint(const QString &road, const QString &localId, const common::json::Json &order);
    // The owed print of that order, taken off the list; none when not owed.
    std::optional<common::json::Json> takeOwedPrint(const QString &road, const QString &localId);
    QStringList owedPrints(const QString &road);
    // The highest order number among a branch's stored orders of one business
    // day (`businessDate`, the day starting at 04:00 local); 0 for none. Read
    // from the columns alone: it is asked on every order placed here.
    qint64 highestLocalOrderNumber(const QString &branchId, const QString &businessDate);

    // ---- tables and table groups ----
    std::int64_t upsertLocalTable(const common::json::Json &table);
    void upsertLocalTables(const std::vector<common::json::Json> &tables);
    std::optional<common::json::Json> getLocalTableById(const QString &id);
    std::vector<common::json::Json> getLocalTables(const QString &branchId = {}, const QString &search = {});
    std::int64_t upsertLocalTableGroup(const common::json::Json &group);
    void upsertLocalTableGroups(const std::vector<common::json::Json> &groups);
    std::optional<common::json::Json> getLocalTableGroupById(const QString &id);
    std::vector<common::json::Json> getLocalTableGroups(const QString &branchId = {}, const QString &search = {});

    // ---- printers and print rules ----
    void upsertLocalPrinters(const std::vector<common::json::Json> &printers);
    // Empty or "all" replaces every branch.
    void replaceLocalPrintersForBranch(const QString &branchId, const std::vector<common::json::Json> &printers);
    // Empty clears every branch.
    std::int64_t clearLocalPrinters(const QString &branchId);
    std::int64_t deleteLocalPrinter(const QString &printerId);
    std::int64_t deleteLocalPrintersForDevice(const QString &deviceId);
    std::vector<common::json::Json> getLocalPrinters(const QString &branchId = {});
    void upsertLocalPrintRule(const common::json::Json &rule);
    void upsertLocalPrintRules(const std::vector<common::json::Json> &rules);
    void replaceLocalPrintRulesForBranch(const QString &branchId, const std::vector<common::json::Json> &rules);
    std::int64_t deleteLocalPrintRule(const QString &ruleId);
    // Empty clears every branch; any other text (even "all") only that branch.
    std::int64_t clearLocalPrintRules(const QString &branchId);
    std::vector<common::json::Json> getLocalPrintRules(const QString &branchId = {});

    // Whether a stored record's JSON form builds the app's record: the
    // feature's reader, which throws on what it cannot build. A payload that
    // does not build is treated like one that does not parse: the record is
    // rebuilt from its row's columns, so one bad row never fails a read.
    using PayloadCheck = std::function<void(const common::json::Json &)>;
    struct PayloadChecks {
        PayloadCheck order;
        PayloadCheck table;
        PayloadCheck tableGroup;
        PayloadCheck printer;
        PayloadCheck printRule;
    };
    void setPayloadChecks(PayloadChecks checks) { checks_ = std::move(checks); }

    // ---- row conversions ----
    LocalOrdersCompanion orderToCompanion(const common::json::Json &order) const;
    LocalTablesCompanion tableToCompanion(const common::json::Json &table) const;
    LocalTableGroupsCompanion tableGroupToCompanion(const common::json::Json &group) const;
    LocalPrintersCompanion printerToCompanion(const common::json::Json &printer) const;
    LocalPrintRulesCompanion printRuleToCompanion(const common::json::Json &rule) const;
    common::json::Json entityToOrder(const LocalOrderEntity &row) const;
    common::json::Json entityToTable(const LocalTableEntity &row) const;
    common::json::Json entityToTableGroup(const LocalTableGroupEntity &row) const;
    common::json::Json entityToPrinter(const LocalPrinterEntity &row) const;
    common::json::Json entityToPrintRule(const LocalPrintRuleEntity &row) const;

    QDateTime now() const;

signals:
    // Tables written through this object, after their transaction committed.
    void tablesChanged(const QStringList &tables);
    // The wipe emptied every table, the queue included, and committed.
    void wiped();

private:
    void settleSchema(common::sqlite::Database &db);
    void migrate(common::sqlite::Database &db, int from);
    static void createOrderLookups(common::sqlite::Database &db);
    static void createOwedPrints(common::sqlite::Database &db);
    // What upsertLocalOrders keeps from a stored order.
    struct StoredOrderMarks {
        QString id;
        std::optional<QString> clientOrderId;
        std::optional<common::json::Json> printAttempt; // a non-empty text or a number
    };
    std::optional<StoredOrderMarks> storedOrderMarks(const QString &reference);
    void noteWrite(const TableDef &table);
    void flushChanges();
    void beginOuter();
    void commitOuter();
    void rollbackOuter() noexcept;
    void setCommitSynced(bool synced);
    void runAfterCommit();
    void countLogWrite();
    void startCheckpoint();
    void startLogSync();
    void logSynced(int error);
    void releaseDurable();

    DatabaseConnection &connection_;
    const common::Clock *clock_;
    PayloadChecks checks_;
    bool settled_ = false;
    bool closed_ = false;
    int depth_ = 0;
    QStringList pendingChanges_;
    std::vector<std::function<void()>> afterCommit_;
    // Commits counted by transaction(); those up to durableUpTo_ are on disk.
    bool commitSynced_ = true;
    std::uint64_t commits_ = 0;
    std::uint64_t durableUpTo_ = 0;
    std::uint64_t logSyncUpTo_ = 0;
    bool logSyncing_ = false;
    QFutureWatcher<int> *logSync_ = nullptr;
    struct DurableWaiter {
        std::uint64_t upTo = 0;
        std::function<void()> step;
        std::function<void()> syncFailed;
    };
    std::vector<DurableWaiter> durableWaiters_;
    int logSyncRetryMs_ = 0;
    // A sync of the log failed on the disk: a later one on a new descriptor
    // may not see that error, so only a synced commit counts until then.
    bool logSyncUntrusted_ = false;
    // The log is copied into the file on a pool thread, on a connection of
    // its own, every so many commits: SQLite's own checkpoint ran inside the
    // commit that filled the log, two syncs and the copy on the event thread.
    // Not more often than SQLite's own (1,000 pages, an order commit writes
    // four to six): the first commit after a full copy starts the log again
    // and syncs its header there, on the event thread.
    static constexpr int kCheckpointEvery = 200;
    int commitsSinceCheckpoint_ = 0;
    bool checkpointing_ = false;
    QFutureWatcher<int> *checkpoint_ = nullptr;
};

template <class Body>
auto AppDatabase::transaction(Body &&body) -> decltype(body()) {
    if (depth_ > 0) {
        ++depth_;
        struct Leave {
            int &depth;
            ~Leave() { --depth; }
        } leave{depth_};
        return body();
    }
    beginOuter();
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            commitOuter();
        } else {
            auto result = body();
            commitOuter();
            return result;
        }
    } catch (...) {
        rollbackOuter();
        throw;
    }
}

template <class Body>
auto AppDatabase::transactionUnsynced(Body &&body) -> decltype(body()) {
    if (depth_ > 0) return transaction(std::forward<Body>(body));
    setCommitSynced(false);
    struct Restore {
        AppDatabase &db;
        ~Restore() { db.setCommitSynced(true); }
    } restore{*this};
    return transaction(std::forward<Body>(body));
}

template <class Entity>
std::vector<Entity> AppDatabase::select(const TableDef &table, const QString &where, const std::vector<SqlValue> &binds,
                                        const QString &orderBy) {
    QString sql = QStringLiteral("SELECT * FROM ") + quoteIdentifier(table.name);
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    if (!orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + orderBy;
    // Kept for the next read of the same form: the sync's renames and the
    // orders' reads run these for every order, and parsing them each time
    // cost more than the reads themselves. Values are always bound.
    auto st = database().prepareCached(sql.toStdString());
    bindSqlValues(st, binds);
    std::vector<Entity> rows;
    while (st.step())
        rows.push_back(Entity::fromRow(st));
    return rows;
}

} // namespace qiro::app
