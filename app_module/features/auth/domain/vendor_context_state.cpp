#include "features/auth/domain/vendor_context_state.h"

namespace qiro::app {

bool VendorContextState::isOwnerOrAdmin() const {
    if (highestRoleLevel == 100 || highestRoleLevel == 1) return true;
    for (const auto &r : roles) {
        if (r.is_string() && (r.get<std::string>() == "owner" || r.get<std::string>() == "admin")) return true;
    }
    return false;
}

bool VendorContextState::hasPermission(const QString &code) const {
    return isOwnerOrAdmin() || permissions.contains(code);
}

bool VendorContextState::hasManagePermission(const QString &module) const {
    if (module == QLatin1String("business_profile"))
        return isOwnerOrAdmin() || hasPermission(QStringLiteral("business_profile.manage")) ||
               hasPermission(QStringLiteral("vendors.manage"));
    return hasPermission(module + QStringLiteral(".manage"));
}

bool VendorContextState::canView(const QString &module) const {
    if (module == QLatin1String("business_profile")) {
        if (isOwnerOrAdmin()) return true;
        for (const char *p : {"business_profile.view", "business_profile.manage", "vendors.view", "vendors.manage"})
            if (hasPermission(QString::fromLatin1(p))) return true;
        return false;
    }
    return hasPermission(module + QStringLiteral(".view")) || hasPermission(module + QStringLiteral(".manage"));
}

bool VendorContextState::canAccessWaiterMode() const {
    if (isOwnerOrAdmin()) return true;
    for (const char *p : {"waiter.access", "orders.manage", "orders.view", "tables.view"})
        if (hasPermission(QString::fromLatin1(p))) return true;
    return false;
}

} // namespace qiro::app
