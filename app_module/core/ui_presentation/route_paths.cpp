/*
 * Answers questions about route paths with string rules and fixed tables, without any state of its
 * own. Most functions first reduce a location to its path through pathOf and then compare it
 * exactly or by its segments. getParentPath tries its rules from the most specific to the general
 * one, so their order decides the result.
 */
#include "core/ui_presentation/route_paths.h"

#include <QStringList>
#include <QUrl>

namespace qiro::app {

// "/orders?tab=1" gives "/orders", and a location without a path gives "/".
QString RoutePaths::pathOf(const QString &location) {
    const QUrl url(location);
    const QString path = url.path();
    return path.isEmpty() ? QStringLiteral("/") : path;
}

bool RoutePaths::isHubPath(const QString &path) { return hubIndexForPath(path).has_value(); }

// Only exact paths count: "/orders" gives 0, while "/orders/list" is no hub and gives nothing.
std::optional<int> RoutePaths::hubIndexForPath(const QString &path) {
    if (path == QLatin1String("/orders")) return 0;
    if (path == QLatin1String("/catalog")) return 1;
    if (path == QLatin1String("/dashboard")) return 2;
    if (path == QLatin1String("/locations")) return 3;
    return std::nullopt;
}

bool RoutePaths::isSettingsRoute(const QString &location) {
    static const QStringList paths{"/settings",
                                   "/settings/notifications",
                                   "/profile",
                                   "/settings/business-profile",
                                   "/settings/sessions",
                                   "/settings/lan-devices",
                                   "/employees",
                                   "/activity-logs",
                                   "/support"};
    const QString path = pathOf(location);
    // Support pages match by prefix, so "/support/42" counts; the other paths must match exactly.
    return paths.contains(path) || path.startsWith(QLatin1String("/support"));
}

// Among the settings pages, "/employees" and the "/support" page itself are excepted. "/profile"
// and "/support/42" therefore give true, "/employees" gives false.
bool RoutePaths::suppressesShellSpeedDial(const QString &location) {
    const QString path = pathOf(location);
    return isSettingsRoute(location) && path != QLatin1String("/employees") && path != QLatin1String("/support");
}

QString RoutePaths::getParentPath(const QString &location, bool isDesktop) {
    const QString path = pathOf(location);
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    // The root has no segments; returning here also keeps segments.first() below valid.
    if (segments.isEmpty()) return QStringLiteral("/dashboard");
    if (path == QLatin1String("/forgot-password") || path == QLatin1String("/reset-password") ||
        path == QLatin1String("/otp-verify"))
        return QStringLiteral("/signin");

    // One group of pages with a common parent, which may differ by layout: "/venues" leads to
    // "/locations" on a narrow screen and to "/dashboard" on a desktop.
    struct Row {
        QStringList paths;
        const char *narrow;
        const char *desktop;
    };
    static const QList<Row> table{
        {{"/orders/list", "/delivery-management", "/inventory", "/inventory/analytics", "/orders/analytics",
          "/inventory/transactions", "/printers"},
         "/orders",
         "/dashboard"},
        {{"/orders", "/qr-codes", "/locations", "/catalog"}, "/dashboard", "/dashboard"},
        {{"/venues", "/branches", "/tables", "/table-groups", "/displays"}, "/locations", "/dashboard"},
        {{"/foods", "/catalog/import", "/bundles", "/menus", "/categories", "/ingredients", "/dietary-tags",
          "/modifier-groups", "/catalog/icon-packs", "/promotions"},
         "/catalog",
         "/dashboard"},
        {{"/employees", "/activity-logs", "/profile", "/settings/business-profile", "/settings/notifications",
          "/settings/sessions"},
         "/settings",
         "/settings"},
        {{"/settings", "/dashboard"}, "/dashboard", "/dashboard"},
    };
    for (const auto &row : table) {
        if (row.paths.contains(location)) return QString::fromLatin1(isDesktop ? row.desktop : row.narrow);
    }
    if (segments.first() == QLatin1String("branches")) {
        // "/branches/5/tables/9" has four segments and leads to "/branches/5/tables";
        // "/branches/5/tables" has three and leads to "/branches". Passing both values to one
        // arg() call fills them in a single pass, so a "%2" inside a segment is not replaced.
        if (segments.size() > 3) return QStringLiteral("/branches/%1/%2").arg(segments[1], segments[2]);
        return QStringLiteral("/branches");
    }
    // These pages step back into another section: "/modifier-items/3" leads to
    // "/modifier-groups/3". Deeper ones first return to their list, so
    // "/modifier-items/3/options/8" leads to "/modifier-items/3/options".
    if (segments.first() == QLatin1String("modifier-items") && segments.size() >= 2) {
        if (segments.size() > 3) return QStringLiteral("/modifier-items/%1/%2").arg(segments[1], segments[2]);
        return QStringLiteral("/modifier-groups/") + segments[1];
    }
    // A single segment that no rule above knows has no parent of its own.
    if (segments.size() < 2) return QStringLiteral("/dashboard");
    // Drops the last segment: "/venues/12/appearance" leads to "/venues/12".
    return u'/' + segments.mid(0, segments.size() - 1).join(u'/');
}

} // namespace qiro::app
