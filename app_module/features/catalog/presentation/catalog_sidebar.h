#pragma once

// The catalog's section menu: its nine pages, the current one marked.

#include "shared/components/navigation/app_floating_sidebar.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace qiro::app::catalog {

// An entry closes the sidebar, then goes to its page unless it is the current one.
QList<SidebarItem> catalogSidebarItems(const QString &currentRoute, std::function<void(const QString &)> go);
QCoro::Task<void> showCatalogSidebar(QWidget *context, const QString &currentRoute,
                                     std::function<void(const QString &)> go);

} // namespace qiro::app::catalog
