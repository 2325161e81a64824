#include "features/delivery/data/delivery_models.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"

#include "features/venues/domain/json_readers.h"

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::delivery {

using common::json::Json;
using namespace venue_json;

namespace {

QList<BranchAssignmentItem> courierBranchesOf(const Json &json) {
    QList<BranchAssignmentItem> out;
    const Json &list = lenient::at(json, "assigned_branches");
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

BranchAssignmentItem BranchAssignmentItem::fromJson(const Json &value) {
    const Json &json =
        lenient::dataObject(value, "assigned branch", lenient::refuseAsJsonError, lenient::NoData::refused);
    BranchAssignmentItem b;
    b.id = lenient::textOr(json, "id", {}, lenient::refuseAsJsonError);
    b.venueId = lenient::text(json, "venue_id", lenient::refuseAsJsonError);
    b.name = lenient::textOr(json, "name", {}, lenient::refuseAsJsonError);
    return b;
}

Json BranchAssignmentItem::toJson() const {
    Json j = Json::object();
    j["id"] = id.toStdString();
    putText(j, "venue_id", venueId);
    j["name"] = name.toStdString();
    return j;
}

Courier Courier::fromJson(const Json &value) {
    const Json &json = lenient::dataObject(value, "courier", lenient::refuseAsJsonError, lenient::NoData::refused);
    Courier c;
    c.id = lenient::textOr(json, "id", {}, lenient::refuseAsJsonError);
    c.employeeId = lenient::textOr(json, "employee_id", c.id, lenient::refuseAsJsonError);
    c.vendorId = lenient::text(json, "vendor_id", lenient::refuseAsJsonError);
    c.name = lenient::textOr(json, "name", QStringLiteral("پیک"), lenient::refuseAsJsonError);
    c.firstName = lenient::text(json, "first_name", lenient::refuseAsJsonError);
    c.lastName = lenient::text(json, "last_name", lenient::refuseAsJsonError);
    c.phoneNumber = lenient::text(json, "phone_number", lenient::refuseAsJsonError);
    c.vehicleType = lenient::textOr(json, "vehicle_type", QStringLiteral("motorcycle"), lenient::refuseAsJsonError);
    c.vehiclePlate = lenient::text(json, "vehicle_plate", lenient::refuseAsJsonError);
    c.status = lenient::textOr(json, "status", QStringLiteral("available"), lenient::refuseAsJsonError);
    c.currentOrderId = lenient::text(json, "current_order_id", lenient::refuseAsJsonError);
    c.notes = lenient::text(json, "notes", lenient::refuseAsJsonError);
    c.isActive = lenient::flagOr(json, "is_active", true, lenient::refuseAsJsonError);
    c.assignedBranches = courierBranchesOf(json);
    c.createdAt = lenient::text(json, "created_at", lenient::refuseAsJsonError);
    c.updatedAt = lenient::text(json, "updated_at", lenient::refuseAsJsonError);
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
