#pragma once

// The waiter's floor: one entry per table of a branch, with its seating, its
// open dine-in orders and a status; the search, section and status filters;
// the counts of the whole floor; a cart line's prices; and the rules of
// joining one table into another's seating.

#include "features/orders/data/orders_models.h"
#include "features/orders/data/place_order_request.h"
#include "features/tables/data/table_models.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qiro::app {
struct ThemeData;
}

namespace qiro::app::waiter {

using Json = common::json::Json;
using OptText = std::optional<QString>;
using orders::JoinedTableInfo;
using orders::Order;
using tables::TableGroupModel;
using tables::TableModel;
using tables::TableSessionActionModel;
using tables::WaiterTableStatus;

// The floor's section filter values besides a section id.
inline const QString kWaiterAllSections = QStringLiteral("all");
inline const QString kWaiterUngrouped = QStringLiteral("__ungrouped__");

// The statuses of an order still on a table: anything but cancelled,
// completed or delivered (any letter case).
bool isOpenOrderStatus(const QString &status);

QString waiterStatusLabel(WaiterTableStatus status);
QColor waiterStatusColour(WaiterTableStatus status, const ThemeData &theme);

struct WaiterTableSession {
    TableModel table;
    OptText sessionId;
    WaiterTableStatus status = WaiterTableStatus::available;
    std::optional<int> occupiedSeats;
    int durationMinutes = 90;
    OptText waiterName;
    OptText customerName;
    OptText customerPhone;
    OptText notes;
    std::optional<QDateTime> seatedAt;
    std::vector<Order> orders;
    std::vector<TableSessionActionModel> actions;
    QStringList joinedTableIds;
    std::vector<JoinedTableInfo> joinedTables;
    bool isJoinedCluster = false;
    bool isJoinedChild = false;
    OptText joinedParentTableId;
    OptText joinedParentTableNumber;

    // A table without a seating is free and lists no orders, whatever was
    // placed on it; a seated one lists its seating's orders and the fetched ones.
    static WaiterTableSession fromTable(const TableModel &table, std::vector<Order> orders);

    int elapsedMinutes(const QDateTime &now) const;
    bool hasActiveSession() const;
    bool isNewSession() const { return !hasActiveSession(); }
    double runningTotal() const;
    int totalItemCount() const;
    QString displayName() const;
    // The head of a cluster counts the cluster's seats.
    int effectiveCapacity() const;
    // "12" or, for a cluster, the numbers of all its tables.
    QString tableNumbers() const;
    // Seated guests as the forms start from: the count, else 1 when busy.
    int guestCountOr(int whenNone) const;
};

// The floor from every table of the branch and every open dine-in order of
// it: orders go to their table (or to the head of the cluster that lists
// their table), each order once, closed ones never.
std::vector<WaiterTableSession> buildFloor(const std::vector<TableModel> &tables, const std::vector<Order> &orders);

struct WaiterFloorFilter {
    QString search;
    QString section = kWaiterAllSections;
    std::optional<WaiterTableStatus> status;
    bool accepts(const WaiterTableSession &entry) const;
};

std::vector<WaiterTableSession> filterFloor(const std::vector<WaiterTableSession> &floor,
                                            const WaiterFloorFilter &filter);

struct WaiterFloorMetrics {
    int totalCount = 0;
    int availableCount = 0;
    int occupiedCount = 0;
    int billRequestedCount = 0;
    int needsCleaningCount = 0;
    int reservedCount = 0;
    int countOf(WaiterTableStatus status) const;
    static WaiterFloorMetrics of(const std::vector<WaiterTableSession> &floor);
};

// One line of the waiter's cart: the food, its modifiers (each with its own
// quantity) and how many of it.
struct WaiterCartLine {
    QString foodId;
    QString name;
    double basePrice = 0;
    OptText thumbnailUrl;
    OptText imageUrl;
    int quantity = 1;
    std::vector<orders::PlaceOrderItemModifierRequest> modifiers;
    OptText notes;

    // One unit: the food and each modifier times its quantity.
    double unitPrice() const;
    double total() const { return unitPrice() * quantity; }
    orders::PlaceOrderItemRequest toRequest() const;
};

// Whether a menu food can be ordered now, and what its card says when not:
// out of stock (a warning), switched off, or outside its serving hours.
struct WaiterFoodAvailability {
    QString badge;
    bool warning = false;
    bool available = true;
    bool canOrder = true;
    QString reason;
};
WaiterFoodAvailability waiterFoodAvailability(const Json &food);

// Whether a food's modifiers open further groups (an item that leads to
// child groups), which the waiter's picker does not offer.
bool foodHasChildGroups(const Json &food);

// What joining `secondary` into `primary`'s seating sends: the tables the
// cluster holds already and the new one. Refused (with the text to show)
// when the secondary heads a cluster itself, is joined elsewhere, or has a
// seating or orders of its own.
struct WaiterJoinPlan {
    QStringList secondaryIds;
    QString refusal;
    bool refused() const { return !refusal.isEmpty(); }
};
WaiterJoinPlan planJoin(const WaiterTableSession &primary, const WaiterTableSession &secondary);

// The join sheet's starting values.
struct WaiterJoinStart {
    bool seatImmediately = false;
    int guestCount = 1;
};
WaiterJoinStart joinStartValues(const WaiterTableSession &primary, const WaiterTableSession &secondary);

// Great-circle distance in metres (on a sphere of 6,378,137 m).
double waiterDistanceMetres(double lat1, double lon1, double lat2, double lon2);
// "850 متر" below a kilometre (whole metres), else "1.5 کیلومتر".
QString waiterDistanceText(double metres);

} // namespace qiro::app::waiter
