#pragma once

// The hub's copy of the branch's dining tables and table groups, and the
// seating actions (start, update, extend, close, release, join, unjoin,
// assign the lead waiter) that workers and this station make through it.
// Each action changes the cached table at once, writes it through to the
// local database and the branch's preference cache, announces "table_<action>"
// to every worker and queues one "table" change for the cloud.

#include "features/lan/contract/hub_contract.h"
#include "features/lan/hub_tables/hub_part_support.h"
#include "features/tables/data/table_models.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace qiro::common {
class Clock;
}

namespace qiro::app {
class AppDatabase;
class PreferencesStorage;
class SyncEngine;
} // namespace qiro::app

namespace qiro::app::lan {

using tables::TableGroupModel;
using tables::TableModel;
using tables::TableSessionModel;

// A seating asked for a table that already has guests.
struct HubSeating {
    std::optional<TableSessionModel> session;
    bool occupied = false; // nothing changed: the table holds another live session
};

class HubTablesPart : public HubPart {
public:
    // What a seating may hold: guests at a table (or a joined cluster), and
    // minutes of one seating, a day at most. Outside them a request is 400.
    static constexpr int kMaxSeats = 500;
    static constexpr int kMaxSessionMinutes = 24 * 60;

    // `sync` and `preferences` may be null (no engine: changes wait in the
    // local queue; no preferences: no per-branch cache). The routes are added
    // here; the part must outlive the server that calls them.
    HubTablesPart(HubRoutes &routes, HubEvents &events, std::function<HubScope()> scope, AppDatabase &database,
                  SyncEngine *sync, PreferencesStorage *preferences, common::Clock *clock = nullptr);

    QCoro::Task<> load() override;
    void clearAccountData() override;

    // ---- reads ----
    // Empty or "all": every branch. Tables sorted by their number as text,
    // groups by sort order.
    std::vector<TableModel> getTables(const QString &branchId = {}, const QString &search = {}) const;
    std::vector<TableGroupModel> getTableGroups(const QString &branchId = {}, const QString &search = {}) const;
    std::optional<TableModel> getTable(const QString &tableId) const;
    std::optional<TableGroupModel> getTableGroup(const QString &groupId) const;

    // ---- lists from the cloud ----
    // Merged in: a live seating the incoming copy does not know yet stays.
    // A list asked of the cloud at `readAt` leaves the tables changed here
    // since, or whose change had not reached the cloud then: the list may
    // predate the change's arrival there.
    void seedTables(const std::vector<TableModel> &tables, const tables::TablesReadMark *readAt = nullptr);
    // Taken before a list is asked of the cloud.
    tables::TablesReadMark readMark() const { return {changes_, tablesWithWaitingChanges()}; }
    void seedTableGroups(const std::vector<TableGroupModel> &groups);
    // The branch's whole set: tables and groups the list lacks are removed,
    // except tables whose seating changes still wait for the cloud; those
    // tables keep their seating as this hub knows it.
    void replaceBranchTables(const QString &branchId, const std::vector<TableModel> &tables);
    void replaceBranchTableGroups(const QString &branchId, const std::vector<TableGroupModel> &groups);

    // ---- seating actions ----
    // A table with a live seating is refused (`occupied`) unless
    // `replaceExisting`.
    // A session id the body gives that another table's seating holds is
    // refused (HubRequestError 409); seats and minutes outside their bounds too (400).
    HubSeating startSession(const QString &tableId, const Json &body, const HubCaller &caller,
                            bool replaceExisting = false);
    HubSeating updateSession(const QString &sessionId, const Json &body, const HubCaller &caller);
    std::optional<TableSessionModel> extendTime(const QString &sessionId, std::optional<int> addMinutes,
                                                std::optional<int> totalMinutes, const HubCaller &caller);
    // The session as it was; the table and the tables joined to it are freed.
    std::optional<TableSessionModel> closeSession(const QString &sessionId, const QString &finalStatus,
                                                  const HubCaller &caller);
    std::optional<TableModel> releaseTable(const QString &tableId, const QString &finalStatus, const HubCaller &caller);
    // Adds the tables to the primary's cluster (the primary itself and
    // tables already joined are skipped).
    std::optional<TableSessionModel> joinTables(const QString &primaryId, const QStringList &secondaryIds,
                                                std::optional<int> guestCount, std::optional<QString> status,
                                                const HubCaller &caller);
    std::optional<TableSessionModel> unjoinTable(const QString &primaryId, std::optional<QString> tableId,
                                                 const HubCaller &caller);
    std::optional<TableSessionModel> assignLeadWaiter(const QString &sessionId, std::optional<QString> waiterId,
                                                      const HubCaller &caller);

private:
    void addRoutes(HubRoutes &routes);
    HubScope scope() const { return scope_ ? scope_() : HubScope{}; }
    TableModel *tableById(const QString &id);
    const TableModel *tableById(const QString &id) const;
    TableModel *tableOfSession(const QString &sessionId);
    // A table of the hub's branch, from the hub's memory or, when it is not
    // there yet, from what the station keeps of the branch; else none.
    const TableModel *knownTable(const QString &id);
    void storeTable(const TableModel &table);
    void storeGroup(const TableGroupModel &group);
    void persistTable(const TableModel &table);
    void persistAllTables();
    void writeTablesCache(const QString &branchId);
    void writeGroupsCache(const QString &branchId);
    QStringList freeJoinedChildren(const QString &primaryId);
    void announce(const QString &action, const HubCaller &caller, const std::optional<QString> &tableBranch,
                  const QString &tableId, const Json &own);
    void queueChange(const QString &action, Json payload, const QString &tableId, const HubCaller &caller);
    QSet<QString> tablesWithWaitingChanges() const;
    QString newSessionId() const;
    std::vector<Json> loadTablesJson(const QString &branchId) const;
    std::vector<Json> loadGroupsJson(const QString &branchId) const;

    HubEvents &events_;
    std::function<HubScope()> scope_;
    AppDatabase &database_;
    PreferencesStorage *preferences_;
    common::Clock *clock_;
    HubMutationQueue queue_;
    std::vector<TableModel> tables_; // in the order first stored
    std::vector<TableGroupModel> groups_;
    quint64 changes_ = 0;
    std::map<QString, quint64> changedAt_; // a table's last change made here
};

} // namespace qiro::app::lan
