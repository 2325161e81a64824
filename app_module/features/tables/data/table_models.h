#pragma once

// A branch's dining tables, their seatings and table groups, in the one JSON
// form the cloud, the LAN hub, the local database and the caches share.
// Readers take any value (a non-object reads as an empty one); a flag that is
// not a boolean fails the whole record with common::json::JsonError.

#include "common/json/json.h"
#include "features/orders/data/orders_models.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qiro::app::tables {

using Json = common::json::Json;
using OptText = std::optional<QString>;
using OptTime = std::optional<QDateTime>;
using orders::JoinedTableInfo;

enum class WaiterTableStatus { available, occupied, billRequested, needsCleaning, reserved };

QString waiterStatusText(WaiterTableStatus status);
// Exact, case-sensitive; any other text is available.
WaiterTableStatus waiterStatusFromText(const QString &text);

// ISO 8601 with milliseconds; "Z" for UTC times, no zone for local ones.
QString tableTimeText(const QDateTime &time);

// Table numbers in the order a floor reads them: numbers by value (2 before
// 10, Persian digits as their value), then the other names as text.
bool tableNumberBefore(const QString &a, const QString &b);

struct TableSessionActionModel {
    QString id;
    QString tableSessionId;
    QString tableId;
    QString actionType;
    QString actionLabel;
    OptText employeeId;
    OptText employeeName;
    std::optional<Json> metadata;
    OptText notes;
    OptTime createdAt;

    static TableSessionActionModel fromJson(const Json &json);
    Json toJson() const;
};

struct TableSessionModel {
    QString id;
    QString tableId;
    WaiterTableStatus status = WaiterTableStatus::available;
    int occupiedSeats = 0;
    int sessionDurationMinutes = 90;
    OptText leadWaiterId;
    OptText leadWaiterName;
    OptText customerName;
    OptText customerPhone;
    OptText tableNotes;
    OptTime seatedAt;
    OptTime endedAt;
    bool isActive = true;
    QStringList joinedTableIds;
    std::vector<JoinedTableInfo> joinedTables;
    std::optional<int> totalCapacity;
    OptText allTableNumbers;
    bool isJoinedCluster = false;
    int activeOrdersCount = 0;
    double activeOrdersTotal = 0;
    std::vector<orders::Order> orders;
    std::vector<TableSessionActionModel> actions;

    static TableSessionModel fromJson(const Json &json);
    Json toJson() const;
};

struct TableModel {
    QString id;
    QString tableNumber;
    OptText name;
    QString branchId;
    OptText venueId;
    OptText tableGroupId;
    OptText branchName;
    OptText tableGroupName;
    std::optional<int> capacity;
    int seatingDurationMinutes = 90;
    bool isActive = true;
    bool isJoinedChild = false;
    OptText joinedParentTableId;
    OptText joinedParentTableNumber;
    std::optional<TableSessionModel> activeSession;
    int activeOrdersCount = 0;
    double activeOrdersTotal = 0;

    static TableModel fromJson(const Json &json);
    Json toJson() const;
};

// Where the hub stood when a list was asked of the cloud: the tables it
// changed after `changes`, and those whose change still waited for the cloud
// then, keep the hub's copy when that list arrives.
struct TablesReadMark {
    quint64 changes = 0;
    QSet<QString> waiting;
};

struct TableGroupMenuModel {
    QString id;
    OptText name;
    bool showOnline = false;

    static TableGroupMenuModel fromJson(const Json &json);
    Json toJson() const;
};

struct TableGroupPrinterAssignmentModel {
    OptText id;
    QString printerId;
    OptText printerName;
    OptText deviceId;
    OptText deviceName;
    QString templateId;
    OptText templateName;
    OptText templateKind;
    int copies = 1;
    bool isActive = true;

    static TableGroupPrinterAssignmentModel fromJson(const Json &json);
    Json toJson() const;
};

struct TableGroupModel {
    QString id;
    QString vendorId;
    OptText venueId;
    QString branchId;
    QString name;
    OptText description;
    int sortOrder = 0;
    bool isActive = true;
    std::vector<TableGroupMenuModel> branchMenus;
    std::vector<TableGroupPrinterAssignmentModel> printers;
    std::optional<int> tablesCount;
    OptText branchName;
    OptText createdAt;
    OptText updatedAt;

    static TableGroupModel fromJson(const Json &json);
    Json toJson() const;
};

} // namespace qiro::app::tables
