#pragma once

#include "features/auth/domain/auth_session.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qiro::app {

// The working context of the signed-in user: vendor, staff record, roles and
// permissions, the session's own branch binding and the selected venue and
// branch. Its tests decide what a role may see and do.
struct VendorContextState {
    std::optional<VendorInfo> vendor;
    std::optional<EmployeeInfo> employee;
    Json roles = Json::array();
    QStringList permissions;
    std::optional<qint64> highestRoleLevel;
    std::optional<QString> sessionBranchId;
    std::optional<QString> selectedVenueId;
    std::optional<QString> selectedBranchId;

    bool isBranchBound() const { return sessionBranchId && !sessionBranchId->isEmpty(); }
    // Level 100 or 1, or a role given as the text "owner" or "admin".
    bool isOwnerOrAdmin() const;
    bool hasPermission(const QString &code) const;
    bool hasManagePermission(const QString &module) const;
    bool canView(const QString &module) const;
    bool canManage(const QString &module) const { return hasManagePermission(module); }
    bool canAccessWaiterMode() const;

    friend bool operator==(const VendorContextState &, const VendorContextState &) = default;
};

} // namespace qiro::app
