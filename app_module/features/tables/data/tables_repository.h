#pragma once

// The one way in to a branch's tables and sections: listing through this
// station's hub, the worker link, the cloud, the local database and the
// branch's preference copy; table and section writes on the cloud; and the
// seating changes, which fall back to the local rows and the offline queue
// only when the cloud cannot be reached. A refusal of the cloud reaches the
// caller and nothing is kept or queued.

#include "common/json/json.h"
#include "core/errors/api_response.h"
#include "core/errors/pagination_meta.h"
#include "features/lan/models/lan_records.h"
#include "features/tables/data/table_models.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace qiro::common {
class Clock;
}

namespace qiro::app {
class AppDatabase;
class CachedApiClient;
class NetworkService;
class PreferencesStorage;
class SyncEngine;
} // namespace qiro::app

namespace qiro::app::tables {

// This station's own LAN hub, as far as the tables reach it. Its answers are
// immediate; none means the hub does not know the record.
class TablesHub {
public:
    virtual ~TablesHub() = default;
    virtual bool running() const = 0;
    virtual std::vector<TableModel> tables(const QString &branchId, const QString &search) const = 0;
    virtual std::optional<TableModel> table(const QString &id) const = 0;
    virtual std::vector<TableGroupModel> groups(const QString &branchId, const QString &search) const = 0;
    virtual std::optional<TableGroupModel> group(const QString &id) const = 0;
    virtual void seedTables(const std::vector<TableModel> &tables) = 0;
    // Taken before a list is asked of the cloud; the tables the hub changed
    // since, or whose change had not reached the cloud then, keep its copy.
    virtual TablesReadMark readMark() const { return {}; }
    virtual void seedTablesReadAt(const std::vector<TableModel> &tables, const TablesReadMark &mark) {
        (void)mark;
        seedTables(tables);
    }
    virtual void seedGroups(const std::vector<TableGroupModel> &groups) = 0;
    // A table or group the cloud deleted leaves the hub's copy too.
    virtual void forgetTable(const QString &id) { (void)id; }
    virtual void forgetGroup(const QString &id) { (void)id; }
    virtual std::optional<TableSessionModel> startSession(const QString &tableId, const Json &payload) = 0;
    virtual std::optional<TableModel> releaseTable(const QString &tableId) = 0;
    virtual std::optional<TableSessionModel> joinTables(const QString &primaryId, const QStringList &secondaryIds,
                                                        int guestCount, const QString &status) = 0;
    virtual std::optional<TableSessionModel> unjoinTable(const QString &primaryId, const QString &tableId) = 0;
    virtual std::optional<TableSessionModel> extendTime(const QString &sessionId, int totalMinutes) = 0;
    virtual std::optional<TableSessionModel> updateSession(const QString &sessionId, const Json &payload) = 0;
};

// The link of this station, as a worker, to another station's hub.
class TablesWorkerLink {
public:
    virtual ~TablesWorkerLink() = default;
    virtual lan::LanConnectionState state() const = 0;
    // A link that is still connecting to the hub it knows: whether it got
    // there (the hub worker waits a moment); by default the state as it is.
    virtual QCoro::Task<bool> waitForConnection();
    // The hub's list, or none when it did not answer with one.
    virtual QCoro::Task<std::optional<std::vector<Json>>> fetch(QString path, QString branchId, QString search) = 0;
    // The hub's "data"; throws with the hub's "error" text.
    virtual QCoro::Task<Json> send(QByteArray method, QString path, Json body) = 0;
    // The rows of a hub's list that belong to the branch and match the search
    // (the hub answers its own branch's whole list).
    static std::vector<Json> matching(const Json &rows, const QString &branchId, const QString &search);
    // The seating writes; by default `send` on the hub's routes, ids percent-encoded.
    virtual QCoro::Task<Json> startSession(QString tableId, Json body);
    virtual QCoro::Task<Json> releaseTable(QString tableId);
    virtual QCoro::Task<Json> joinTables(QString primaryId, QStringList secondaryIds, int guestCount, QString status);
    virtual QCoro::Task<Json> unjoinTable(QString primaryId, QString tableId);
    virtual QCoro::Task<Json> extendTime(QString sessionId, int totalMinutes);
    virtual QCoro::Task<Json> updateSession(QString sessionId, Json body);
};

// The body of a table's create and update.
struct TablePayload {
    QString tableNumber;
    QString branchId;
    OptText tableGroupId;
    OptText venueId;
    OptText name;
    std::optional<int> capacity;
    int seatingDurationMinutes = 90;
    bool isActive = true;
    Json toJson() const;
};

// The body of a section's create and update.
struct TableGroupPayload {
    QString branchId;
    OptText venueId;
    QString name;
    OptText description;
    int sortOrder = 0;
    std::vector<TableGroupMenuModel> branchMenus;
    std::optional<std::vector<TableGroupPrinterAssignmentModel>> printers;
    bool isActive = true;
    Json toJson() const;
};

struct StartTableSessionPayload {
    WaiterTableStatus status = WaiterTableStatus::occupied;
    int occupiedSeats = 1;
    int sessionDurationMinutes = 90;
    QString customerName;
    QString customerPhone;
    QString tableNotes;
    // Empty texts are left out.
    Json toJson() const;
};

struct UpdateTableSessionPayload {
    std::optional<WaiterTableStatus> status;
    std::optional<int> occupiedSeats;
    OptText customerName;
    OptText customerPhone;
    OptText tableNotes;
    // Every field that is set, empty texts included.
    Json toJson() const;
};

struct TablesPageResult {
    std::vector<TableModel> tables;
    PaginationMeta meta;
    bool isOffline = false;
};

struct TablesCollaborators {
    CachedApiClient &api;
    SyncEngine *sync = nullptr;
    TablesWorkerLink *worker = nullptr;
    TablesHub *hub = nullptr;
    PreferencesStorage *preferences = nullptr;
    AppDatabase *database = nullptr;
    NetworkService *network = nullptr;
    common::Clock *clock = nullptr;
};

class TablesRepository {
public:
    explicit TablesRepository(TablesCollaborators c) : c_(c) {}
    // A worker station's link to its hub (it replaces the one given at construction).
    void setWorkerLink(TablesWorkerLink *link) { c_.worker = link; }

    // The tables' kept cloud answers go, so the next read asks the cloud
    // (after the sync delivered a seating change).
    void dropCachedTableReads() { dropSessionCaches(); }

    // A fresher copy of a page the response cache answered first.
    using FreshPage = std::function<void(const TablesPageResult &)>;

    // One page of tables. Only the cloud pages; the other sources answer
    // everything they hold as page 1 of 1. Never fails.
    QCoro::Task<TablesPageResult> list(std::optional<QString> branchId, int page = 1,
                                       std::optional<int> perPage = std::nullopt, QString search = {});
    // The same; when the cloud's page came from the cache, `onBackgroundRefresh`
    // later gets the cloud's fresh answer (not stored, as the caller shows it).
    QCoro::Task<TablesPageResult> list(std::optional<QString> branchId, int page, std::optional<int> perPage,
                                       QString search, FreshPage onBackgroundRefresh);
    // "میز مورد نظر یافت نشد." when no source has it.
    QCoro::Task<TableModel> detail(QString tableId);

    QCoro::Task<TableModel> create(TablePayload payload);
    QCoro::Task<TableModel> update(QString tableId, TablePayload payload);
    QCoro::Task<void> remove(QString tableId);

    // Seating changes: hub, else worker, else cloud, else (only when the cloud
    // cannot be reached) the local rows and the offline queue. `isOffline` is
    // set on an answer that was kept here.
    QCoro::Task<ApiResponse<TableSessionModel>> startSession(QString tableId, StartTableSessionPayload payload);
    QCoro::Task<ApiResponse<TableModel>> releaseTable(QString tableId);
    QCoro::Task<ApiResponse<TableSessionModel>> joinTables(QString primaryId, QStringList secondaryIds, int guestCount,
                                                           QString status);
    QCoro::Task<ApiResponse<TableSessionModel>> unjoinTable(QString primaryId, QString tableId);
    QCoro::Task<ApiResponse<TableSessionModel>> extendTime(QString sessionId, int totalMinutes);
    QCoro::Task<ApiResponse<TableSessionModel>> updateSession(QString sessionId, UpdateTableSessionPayload payload);
    QCoro::Task<std::vector<TableSessionActionModel>> getSessionActions(QString sessionId);

    // "session_" + milliseconds + "_" + four digits of the table id's hash.
    static QString offlineSessionId(const QString &tableId, qint64 nowMs);

private:
    bool hubRunning() const;
    bool workerConnected() const;
    bool cloudReachable() const;
    qint64 nowMs() const;
    QDateTime now() const;
    void storeTables(const std::vector<TableModel> &tables, const std::optional<QString> &branchId);
    void giveSessionToRow(const TableSessionModel &session);
    void dropSessionCaches();
    // The local table seated under the session, changed and written back; none: no table holds it.
    std::optional<TableSessionModel> changeLocalSession(const QString &sessionId,
                                                        const std::function<void(TableSessionModel &)> &change);
    // Whether a session an answer carries is written onto its table's local row.
    enum class KeepRow { no, yes };
    // A seating change's answer from the hub, the worker's link or the cloud.
    ApiResponse<TableSessionModel> hubSession(const TableSessionModel &session);
    QCoro::Task<ApiResponse<TableSessionModel>> workerSession(QCoro::Task<Json> call, KeepRow keep);
    QCoro::Task<ApiResponse<TableSessionModel>> cloudSession(QCoro::Task<ApiResponse<>> call, KeepRow keep);
    std::optional<TableModel> localTable(const QString &id) const;
    void writeLocal(const TableModel &table);
    // The hub filled from the cloud (every page); failures are swallowed.
    std::function<QCoro::Task<void>()> hubRefresh(std::optional<QString> branchId, QString search);

    TablesCollaborators c_;
};

class TableGroupsRepository {
public:
    explicit TableGroupsRepository(TablesCollaborators c) : c_(c) {}
    void setWorkerLink(TablesWorkerLink *link) { c_.worker = link; }
    // Never fails; the last resort is an empty list.
    QCoro::Task<std::vector<TableGroupModel>> list(std::optional<QString> branchId, QString search = {});
    QCoro::Task<TableGroupModel> detail(QString groupId);
    QCoro::Task<TableGroupModel> create(TableGroupPayload payload);
    QCoro::Task<TableGroupModel> update(QString groupId, TableGroupPayload payload);
    QCoro::Task<void> remove(QString groupId);

private:
    void storeGroups(const std::vector<TableGroupModel> &groups, const std::optional<QString> &branchId);
    bool cloudReachable() const;
    TablesCollaborators c_;
};

} // namespace qiro::app::tables
