#pragma once

// The staff records as the cloud sends them (employees, their roles and
// scope, the permission catalogue, the vendor's roles), the request bodies of
// their writes and the expiry arithmetic of the employee sheets.

#include "common/json/json.h"
#include "core/calendar/jalali_calendar.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace qiro::app::staff {

using Json = common::json::Json;

// A record the cloud sent with a value of the wrong kind; the whole answer fails.
class StaffParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct EmployeeRoleAssignment {
    QString id;
    QString name;
    std::optional<QString> code;
    qint64 level = 0;

    QString displayName() const;
    friend bool operator==(const EmployeeRoleAssignment &, const EmployeeRoleAssignment &) = default;
};

struct EmployeeVenueAssignment {
    QString id;
    QString name;
    friend bool operator==(const EmployeeVenueAssignment &, const EmployeeVenueAssignment &) = default;
};

struct EmployeeBranchAssignment {
    QString id;
    QString name;
    friend bool operator==(const EmployeeBranchAssignment &, const EmployeeBranchAssignment &) = default;
};

struct EmployeeModel {
    QString id;
    QString vendorId;
    QString fullName;
    std::optional<QString> phoneNumber;
    std::optional<QString> avatarUrl;
    bool isActive = true;
    std::optional<QDateTime> expiresAt;
    // "expires_at" exactly as the cloud sent it: what a save sends back when
    // the expiry was not touched.
    Json expiresAtRaw = nullptr;
    bool isExpired = false;
    bool isOwner = false;
    bool hasOwnVendor = false;
    QList<EmployeeBranchAssignment> assignedBranches;
    QList<EmployeeVenueAssignment> assignedVenues;
    QList<EmployeeRoleAssignment> roles;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    static EmployeeModel fromJson(const Json &json);
    QString displayName() const;
    friend bool operator==(const EmployeeModel &, const EmployeeModel &) = default;
};

enum class EmployeeScopeMode { vendorWide, specificVenues, specificBranches };
QString toString(EmployeeScopeMode mode);
EmployeeScopeMode scopeModeOf(const EmployeeModel &employee);

struct CheckPhoneUser {
    QString id;
    std::optional<QString> firstName;
    std::optional<QString> lastName;

    QString fullName() const;
};

struct CheckPhoneResult {
    bool exists = false;
    std::optional<CheckPhoneUser> user;

    // Data that is not an object gives "does not exist".
    static CheckPhoneResult fromJson(const Json &data);
};

struct PermissionModel {
    QString id;
    QString name;
    QString label;
    std::optional<QString> description;
    QString group = QStringLiteral("general");

    static PermissionModel fromJson(const Json &json);
    bool isReadOnly() const { return name.endsWith(QLatin1String(".view")); }
    bool isManage() const { return !isReadOnly(); }
    QString moduleGroup() const;
    QString moduleGroupLabel() const;
    QString groupLabel() const;
    friend bool operator==(const PermissionModel &, const PermissionModel &) = default;
};
QString permissionModuleLabel(const QString &moduleGroup);
QString permissionGroupLabel(const QString &group);
QString permissionModuleOf(const QString &group);

struct VendorRoleModel {
    QString id;
    QString vendorId;
    QString name;
    std::optional<QString> code;
    qint64 level = 10;
    std::optional<QString> description;
    bool isActive = true;
    bool isSystem = false;
    bool isProtected = false;
    qint64 employeesCount = 0;
    QList<PermissionModel> permissions;
    QStringList permissionIds;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    static VendorRoleModel fromJson(const Json &json);
    bool isOwner() const;
    QString displayName() const;
    QString displayDescription() const;
    friend bool operator==(const VendorRoleModel &, const VendorRoleModel &) = default;
};

// Lists: entries that are not objects are skipped; data that is not an array
// gives an empty list.
QList<EmployeeModel> employeesFromJson(const Json &data);
QList<PermissionModel> permissionsFromJson(const Json &data);
QList<VendorRoleModel> rolesFromJson(const Json &data);

// ---- request bodies ----

// An instant as the cloud takes it: UTC, milliseconds, "Z".
QString utcIsoText(const QDateTime &at);

struct NewEmployee {
    QString phoneNumber; // ASCII digits
    QString otpCode;
    QString firstName;
    QString lastName;
    std::optional<QDateTime> expiresAt;
    std::optional<QStringList> roleIds;
    std::optional<QStringList> venueIds;
    std::optional<QStringList> branchIds;
};
Json createEmployeeBody(const NewEmployee &employee);

// What a save does with the access expiry.
struct ExpiryChange {
    enum class Kind { unchanged, cleared, set };
    Kind kind = Kind::unchanged;
    Json stored = nullptr; // unchanged: the value as the cloud sent it
    QDateTime at;          // set: the new instant

    static ExpiryChange unchangedFrom(const EmployeeModel &employee) {
        return {Kind::unchanged, employee.expiresAtRaw, {}};
    }
    static ExpiryChange clear() { return {Kind::cleared, nullptr, {}}; }
    static ExpiryChange setTo(const QDateTime &at) { return {Kind::set, nullptr, at}; }
};

struct EmployeeUpdate {
    ExpiryChange expiry;
    bool isActive = true;
    QStringList branchIds;
    QStringList venueIds;
    QStringList roleIds;
};
Json updateEmployeeBody(const EmployeeUpdate &update);

// A role's create: "description" only when given.
Json createRoleBody(const QString &name, const std::optional<QString> &description, const QStringList &permissionIds);
// A role's change: name and permission ids only when given; an empty
// description is sent as null, so a cleared description is cleared.
Json updateRoleBody(const std::optional<QString> &name, const std::optional<QString> &description,
                    const std::optional<QStringList> &permissionIds);

// ---- expiry arithmetic ----

// `months` Jalali months after `today`, the day clamped to the month's length.
JalaliDate jalaliMonthsAhead(const JalaliDate &today, int months);

} // namespace qiro::app::staff
