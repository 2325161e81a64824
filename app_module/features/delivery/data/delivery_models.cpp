#include "features/delivery/data/delivery_models.h"

#include "features/venues/domain/json_readers.h"

namespace qiro::app::delivery {

using common::json::Json;
using namespace venue_json;

namespace {

QList<BranchAssignmentItem> courierBranchesOf(const Json &json) {
    QList<BranchAssignmentItem> out;
    const Json &list = member(json, "assigned_branches");
    if (list.is_null()) return out;
    if (!list.is_array()) throw common::json::JsonError("courier: assigned_branches is not a list");
    for (const Json &b : list)
        out << BranchAssignmentItem::fromJson(b);
    return out;
}

void putText(Json &j, const char *key, const std::optional<QString> &v) {
    if (v) j[key] = v->toStdString();
}

} // namespace

BranchAssignmentItem BranchAssignmentItem::fromJson(const Json &json) {
    requireObject(json, "assigned branch");
    BranchAssignmentItem b;
    b.id = textOr(json, "id", {});
    b.venueId = optionalText(json, "venue_id");
    b.name = textOr(json, "name", {});
    return b;
}

Json BranchAssignmentItem::toJson() const {
    Json j = Json::object();
    j["id"] = id.toStdString();
    putText(j, "venue_id", venueId);
    j["name"] = name.toStdString();
    return j;
}

Courier Courier::fromJson(const Json &json) {
    requireObject(json, "courier");
    Courier c;
    c.id = textOr(json, "id", {});
    c.employeeId = textOr(json, "employee_id", c.id);
    c.vendorId = optionalText(json, "vendor_id");
    c.name = textOr(json, "name", QStringLiteral("پیک"));
    c.firstName = optionalText(json, "first_name");
    c.lastName = optionalText(json, "last_name");
    c.phoneNumber = optionalText(json, "phone_number");
    c.vehicleType = textOr(json, "vehicle_type", QStringLiteral("motorcycle"));
    c.vehiclePlate = optionalText(json, "vehicle_plate");
    c.status = textOr(json, "status", QStringLiteral("available"));
    c.currentOrderId = optionalText(json, "current_order_id");
    c.notes = optionalText(json, "notes");
    c.isActive = flagOr(json, "is_active", true);
    c.assignedBranches = courierBranchesOf(json);
    c.createdAt = optionalText(json, "created_at");
    c.updatedAt = optionalText(json, "updated_at");
    return c;
}

Json Courier::toJson() const {
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["employee_id"] = employeeId.toStdString();
    putText(j, "first_name", firstName);
    putText(j, "last_name", lastName);
    putText(j, "phone_number", phoneNumber);
    j["vehicle_type"] = vehicleType.toStdString();
    putText(j, "vehicle_plate", vehiclePlate);
    j["status"] = status.toStdString();
    putText(j, "current_order_id", currentOrderId);
    putText(j, "notes", notes);
    j["is_active"] = isActive;
    Json ids = Json::array();
    for (const BranchAssignmentItem &b : assignedBranches)
        ids.push_back(b.id.toStdString());
    j["branch_ids"] = ids;
    return j;
}

QString CouriersListParams::key() const {
    const auto part = [](const std::optional<QString> &v) {
        return v ? QStringLiteral("1") + *v : QStringLiteral("0");
    };
    return part(branchId) + QChar(0x1f) + part(status) + QChar(0x1f) + part(search);
}

QString vehicleLabel(const QString &vehicleType) {
    if (vehicleType == QLatin1String("car")) return QStringLiteral("خودرو");
    if (vehicleType == QLatin1String("bicycle")) return QStringLiteral("دوچرخه");
    if (vehicleType == QLatin1String("walking")) return QStringLiteral("پیاده");
    return QStringLiteral("موتورسیکلت");
}

QString courierCardStatusLabel(const QString &status) {
    if (status == QLatin1String("available")) return QStringLiteral("آماده دریافت");
    if (status == QLatin1String("busy")) return QStringLiteral("در حال ارسال");
    return QStringLiteral("آفلاین");
}

QString courierFormStatusLabel(const QString &status) {
    if (status == QLatin1String("available")) return QStringLiteral("آماده دریافت سفارش");
    if (status == QLatin1String("busy")) return QStringLiteral("در حال ارسال");
    return QStringLiteral("غیرفعال / آفلاین");
}

QString courierFilterStatusLabel(const QString &status) {
    if (status == QLatin1String("available")) return QStringLiteral("آماده دریافت");
    if (status == QLatin1String("busy")) return QStringLiteral("در حال ارسال");
    return QStringLiteral("آفلاین / غیرفعال");
}

} // namespace qiro::app::delivery
