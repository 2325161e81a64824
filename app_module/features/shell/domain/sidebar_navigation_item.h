#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "shared/components/navigation/nav_icons.h"
#include "shared/widgets/app_icons.h"

namespace qiro::app {

// One entry of the side navigation's tree: a page (with a path) or a group
// (with children). `module` names the view right the entry needs.
struct SidebarNavigationItem {
    QString key;
    QString label;
    std::optional<NavGlyph> glyph; // the navigation glyph, else `icon`
    AppIcon icon = AppIcon::none;
    std::optional<QString> path;
    std::optional<QString> module;
    QList<SidebarNavigationItem> children;

    bool isGroup() const { return !children.isEmpty(); }
    bool isActiveFor(const QString &currentPath) const;
    SidebarNavigationItem copyWithChildren(QList<SidebarNavigationItem> next) const {
        SidebarNavigationItem c = *this;
        c.children = std::move(next);
        return c;
    }

    // Whether the entry path stands for the current path (a few pages belong
    // to a neighbour's entry; "/inventory" leaves its own sub-pages alone).
    static bool pathMatches(const QString &currentPath, const QString &entryPath);
    // The six top-level entries: the dashboard and five groups.
    static const QList<SidebarNavigationItem> &tree();
    static const SidebarNavigationItem *find(const QString &key);
};

} // namespace qiro::app
