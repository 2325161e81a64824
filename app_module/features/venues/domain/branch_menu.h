#pragma once

#include "common/json/json.h"
#include "shared/components/pickers/operating_hour_slot.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qiro::app {

using Json = common::json::Json;

// One serving window of a branch menu on one weekday.
struct ServeHour {
    std::optional<QString> id; // none until saved
    int dayOfWeek = 0;
    QString startsAt; // "HH:MM"
    QString endsAt;
    bool isActive = true;

    static ServeHour fromJson(const Json &json);
    Json toJson() const;
};

// A catalog menu assigned to a branch, with the branch's own settings.
struct BranchMenu {
    QString id;
    QString branchId;
    QString menuId;
    QString slug;
    std::optional<QString> displayName;
    qint64 sortOrder = 0;
    QString outOfHoursBehavior = QStringLiteral("hide");
    bool isActive = true;
    Json menu;
    QList<ServeHour> serveHours;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static BranchMenu fromJson(const Json &json);
};

// A table group of the branch that a branch menu can serve, with the branch
// menus it serves now (a branch menu does not list its groups itself).
struct BranchTableGroupChoice {
    QString id, name;
    QStringList branchMenuIds;
};

// A branch's link to a delivery zone, with its own fee and minimum (toman).
struct BranchZoneAssignment {
    QString branchId;
    double deliveryFee = 0.0;
    std::optional<double> minOrderAmount;
    bool isActive = true;

    static BranchZoneAssignment fromJson(const Json &json);
    Json toJson() const;
};

// The wire form of an opening-hours slot as the cloud takes it: the
// overnight flag is the cloud's to derive, so it is not written.
Json operatingHourSlotToWire(const OperatingHourSlot &slot);

} // namespace qiro::app
