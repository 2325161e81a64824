#pragma once

// The catalog's section menu: its nine pages, the current one marked.

#include "shared/components/navigation/app_floating_sidebar.h"

class QWidget;

#include <QCoro/QCoroTask>

#include <functional>

namespace qiro::app {
struct AppPageHeaderServices;
}

namespace qiro::app::catalog {

// An entry closes the sidebar, then goes to its page unless it is the current one.
QList<SidebarItem> catalogSidebarItems(const QString &currentRoute, std::function<void(const QString &)> go);
QCoro::Task<void> showCatalogSidebar(QWidget *context, const QString &currentRoute,
                                     std::function<void(const QString &)> go);

// The header button of a catalog list page that opens the menu above, with
// the page's own route marked.
QWidget *catalogSidebarButton(const QString &currentRoute, std::function<void(const QString &)> go);
// The same, going through the router the page header already holds.
QWidget *catalogSidebarButton(const QString &currentRoute, const AppPageHeaderServices *services);

} // namespace qiro::app::catalog
