/*
 * Puts the hub's table store and its server behind the TablesHub interface, so that a repository
 * can use this station's hub through direct calls. Reads and seeds pass straight to the store, and
 * the seating calls add the station as the caller. Forgetting a record is put together here: the
 * branch's list is read, the record is taken out and the rest is written back as the replacement.
 * Whether the hub runs is the server's answer alone, and none of the other methods checks it.
 */
#pragma once

// This station's own hub table store, as the repository reaches it. A worker
// station's link to another station's hub comes from the LAN feature, over
// that station's one worker client (LanServicesModule::attachTables).

#include "features/lan/contract/hub_contract.h"
#include "features/lan/hub/lan_hub_server.h"
#include "features/lan/hub_tables/hub_tables_part.h"
#include "features/tables/data/tables_repository.h"

#include <stdexcept>

namespace qiro::app::tables {

// This station's hub table store, as the repository reaches it.
class StationTablesHub : public TablesHub {
public:
    StationTablesHub(lan::HubTablesPart &part, lan::LanHubServer &server) : part_(part), server_(server) {}
    bool running() const override { return server_.isRunning(); }
    std::vector<TableModel> tables(const QString &branchId, const QString &search) const override {
        return part_.getTables(branchId, search);
    }
    std::optional<TableModel> table(const QString &id) const override { return part_.getTable(id); }
    std::vector<TableGroupModel> groups(const QString &branchId, const QString &search) const override {
        return part_.getTableGroups(branchId, search);
    }
    std::optional<TableGroupModel> group(const QString &id) const override { return part_.getTableGroup(id); }
    void seedTables(const std::vector<TableModel> &tables) override { part_.seedTables(tables); }
    TablesReadMark readMark() const override { return part_.readMark(); }
    // Overrides the base version, which would drop the mark and seed plainly. The mark has to be
    // the one readMark() gave before the cloud was asked.
    void seedTablesReadAt(const std::vector<TableModel> &tables, const TablesReadMark &mark) override {
        part_.seedTables(tables, &mark);
    }
    void seedGroups(const std::vector<TableGroupModel> &groups) override { part_.seedTableGroups(groups); }
    // The caller has only an id, so the branch is taken from the stored record; an unknown id
    // changes nothing. With tables A, B and C in the branch, forgetting B writes back A and C.
    void forgetTable(const QString &id) override {
        const std::optional<TableModel> gone = part_.getTable(id);
        if (!gone) return;
        std::vector<TableModel> rest = part_.getTables(gone->branchId, QString());
        std::erase_if(rest, [&](const TableModel &t) { return t.id == id; });
        part_.replaceBranchTables(gone->branchId, rest);
    }
    void forgetGroup(const QString &id) override {
        const std::optional<TableGroupModel> gone = part_.getTableGroup(id);
        if (!gone) return;
        std::vector<TableGroupModel> rest = part_.getTableGroups(gone->branchId, QString());
        std::erase_if(rest, [&](const TableGroupModel &g) { return g.id == id; });
        part_.replaceBranchTableGroups(gone->branchId, rest);
        // Its tables stay, without a group, as the cloud keeps them.
        std::vector<TableModel> ungrouped;
        // The loop works on copies, so a cleared group reaches the store only through the seeding
        // below, which gets just the tables that were in this group.
        for (TableModel t : part_.getTables(gone->branchId, QString()))
            if (t.tableGroupId == id) {
                t.tableGroupId.reset();
                ungrouped.push_back(std::move(t));
            }
        part_.seedTables(ungrouped);
    }
    std::optional<TableSessionModel> startSession(const QString &tableId, const Json &payload) override {
        const lan::HubSeating seating = part_.startSession(tableId, payload, lan::HubCaller::station(), false);
        // Thrown rather than returned as none, since none tells the caller that the hub does not
        // know the table.
        if (seating.occupied) throw std::runtime_error("این میز هم‌اکنون مهمان دارد");
        return seating.session;
    }
    std::optional<TableModel> releaseTable(const QString &tableId) override {
        return part_.releaseTable(tableId, QStringLiteral("completed"), lan::HubCaller::station());
    }
    std::optional<TableSessionModel> joinTables(const QString &primaryId, const QStringList &secondaryIds,
                                                int guestCount, const QString &status) override {
        return part_.joinTables(primaryId, secondaryIds, guestCount, status, lan::HubCaller::station());
    }
    std::optional<TableSessionModel> unjoinTable(const QString &primaryId, const QString &tableId) override {
        // An empty id is turned into none, so the store sees an absent table rather than one with
        // an empty id.
        return part_.unjoinTable(primaryId, tableId.isEmpty() ? std::nullopt : std::optional<QString>(tableId),
                                 lan::HubCaller::station());
    }
    std::optional<TableSessionModel> extendTime(const QString &sessionId, int totalMinutes) override {
        return part_.extendTime(sessionId, std::nullopt, totalMinutes, lan::HubCaller::station());
    }
    std::optional<TableSessionModel> updateSession(const QString &sessionId, const Json &payload) override {
        const lan::HubSeating seating = part_.updateSession(sessionId, payload, lan::HubCaller::station());
        return seating.session;
    }

private:
    // Both are borrowed and must outlive this object.
    lan::HubTablesPart &part_;
    lan::LanHubServer &server_;
};

} // namespace qiro::app::tables
