#pragma once

#include <QString>

#include <optional>

namespace qiro::app {

// Path facts of the route table that the shell, the page header and pages use.
class RoutePaths {
public:
    static bool isHubPath(const QString &path);
    // "/orders" 0, "/catalog" 1, "/dashboard" 2, "/locations" 3.
    static std::optional<int> hubIndexForPath(const QString &path);
    static QString venueAppearance(const QString &venueId) {
        return QStringLiteral("/venues/%1/appearance").arg(venueId);
    }
    static bool isSettingsRoute(const QString &location);
    static bool suppressesShellSpeedDial(const QString &location);
    // Where one step back from `location` leads.
    static QString getParentPath(const QString &location, bool isDesktop = false);
    // The location's path without query or fragment.
    static QString pathOf(const QString &location);
};

} // namespace qiro::app
