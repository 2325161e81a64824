#pragma once

#include "common/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qiro::app {

class AppRouteTable;
class AppServices;
class VenuesFeature;
namespace tables {
class TableGroupsRepository;
}
struct SearchSelectItem;

namespace catalog {

class BranchMenuTreeSource;
class CatalogModule;
struct CatalogPageContext;

// The catalog feature: its module (cloud client, repository over the local
// tables and the sync queue, lists and Mutations), a branch's menu tree for
// the order screens, and the menu and category pages with the sheets other
// features open. (`CatalogModule` is the catalog's service bundle; this is
// the feature's installer around it.)
class CatalogFeatureModule {
public:
    // `venues` gives the pages the branches of their assignment sheets.
    static std::unique_ptr<CatalogFeatureModule> install(AppServices &app, VenuesFeature &venues);
    ~CatalogFeatureModule();
    CatalogFeatureModule(const CatalogFeatureModule &) = delete;
    CatalogFeatureModule &operator=(const CatalogFeatureModule &) = delete;

    // A branch's menu as the order screens read it (cloud, hub, cached copy,
    // local tables); the hub's copy through this station's link to its hub, when given.
    using HubMenuTree = std::function<QCoro::Task<std::optional<common::json::Json>>(QString branchId)>;
    void addMenuTree(std::function<bool()> hubConnected = {}, HubMenuTree hubTree = {});
    void installRoutes(AppRouteTable &routes);
    // The table groups a menu's assignment sheet links, once the tables exist.
    void useTableGroups(tables::TableGroupsRepository &groups) { tableGroups_ = &groups; }
    // Released ahead of the shared services, before the rest of the module.
    void releaseMenuTree();

    // The menu form for a new menu (the branch menu screens): its payload, or none when dismissed.
    QCoro::Task<std::optional<QVariant>> openNewMenuForm(QWidget *host);
    // The category form for a new category (the foods list): true once one was
    // created, or the form changed something; failures are said over `host`.
    QCoro::Task<bool> openNewCategoryForm(QWidget *host);
    // The category quick-create sheet (the food form): the created category, or none.
    QCoro::Task<std::optional<SearchSelectItem>> openCategoryQuickCreate(QWidget *host, std::optional<QString> search,
                                                                         std::optional<QString> venue);
    // The catalog setup wizard and the AI menu import (the dashboard's
    // launchpad, the foods list): true once a catalog was created or an
    // import committed.
    QCoro::Task<bool> openSetupWizard(QWidget *host);
    QCoro::Task<bool> openCatalogImport(QWidget *host);

    CatalogModule &catalog() const { return *catalog_; }
    BranchMenuTreeSource &menuTree() const { return *menuTree_; }

private:
    CatalogFeatureModule(AppServices &app, VenuesFeature &venues);
    CatalogPageContext sheetContext() const;
    // A sheet's context that reads the selected venue and the user's rights.
    CatalogPageContext fullSheetContext() const;

    AppServices &app_;
    VenuesFeature &venues_;
    std::unique_ptr<CatalogModule> catalog_;
    std::unique_ptr<BranchMenuTreeSource> menuTree_;
    tables::TableGroupsRepository *tableGroups_ = nullptr;
};

} // namespace catalog
} // namespace qiro::app
