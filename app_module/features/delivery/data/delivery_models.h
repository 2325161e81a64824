#pragma once

// Couriers as the cloud sends them, and the key of one courier list. The zone
// records are the venues feature's (`DeliveryZone`), read by both.

#include "common/json/json.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace qiro::app::delivery {

// A branch as assigned to a courier.
struct BranchAssignmentItem {
    QString id;
    std::optional<QString> venueId;
    QString name;

    static BranchAssignmentItem fromJson(const common::json::Json &json);
    common::json::Json toJson() const;
};

struct Courier {
    QString id;
    QString employeeId;
    std::optional<QString> vendorId;
    QString name = QStringLiteral("پیک");
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> phoneNumber;
    QString vehicleType = QStringLiteral("motorcycle");
    std::optional<QString> vehiclePlate;
    QString status = QStringLiteral("available");
    std::optional<QString> currentOrderId;
    std::optional<QString> notes;
    bool isActive = true;
    QList<BranchAssignmentItem> assignedBranches;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    bool isAvailable() const { return status == QLatin1String("available"); }
    bool isBusy() const { return status == QLatin1String("busy"); }

    static Courier fromJson(const common::json::Json &json);
    common::json::Json toJson() const;
};

// The key of one courier list: branch, status and search, each optional.
struct CouriersListParams {
    std::optional<QString> branchId;
    std::optional<QString> status;
    std::optional<QString> search;

    friend bool operator==(const CouriersListParams &, const CouriersListParams &) = default;
    // A stable text of the three members, for keyed stores.
    QString key() const;
};

inline size_t qHash(const CouriersListParams &p, size_t seed = 0) { return qHash(p.key(), seed); }

// Labels of the screens.
QString vehicleLabel(const QString &vehicleType); // any unknown type reads as a motorcycle
QString courierCardStatusLabel(const QString &status);
QString courierFormStatusLabel(const QString &status);
QString courierFilterStatusLabel(const QString &status);

} // namespace qiro::app::delivery
