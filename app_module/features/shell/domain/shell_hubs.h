#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qiro::app {

// The four hubs of the narrow layout, by index: 0 operations, 1 catalog,
// 2 dashboard (the default), 3 locations.
class ShellHubs {
public:
    static constexpr int kCount = 4;
    static constexpr int kDashboard = 2;

    // The hub a path belongs to: the first hub (in index order) with a prefix
    // the path starts with; none for paths of no hub (settings, profile...).
    static std::optional<int> indexForPath(const QString &path);
    // "/orders", "/catalog", "/dashboard", "/locations"; "/dashboard" for any other index.
    static QString hubPath(int index);
    static QString label(int index);
    static const QStringList &prefixes(int index);
};

} // namespace qiro::app
