#pragma once

#include "features/catalog/domain/catalog_models.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qiro::app {
class AppDatabase;
class PreferencesStorage;
} // namespace qiro::app

namespace qiro::app::catalog {

class CatalogApi;

// A tree whose "menus" or "categories" member is there but is no array.
class MenuTreeShapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace menu_tree {
// The category objects of a tree, in the source's order: from its menus,
// else its own "categories"; a bare array is read element by element.
std::vector<Json> flatten(const Json &tree);
// The twelve-key food object of the shared tree format.
Json food(const Food &food);
// A food sits under a category with the same id, name or slug as one of its own.
bool belongs(const Food &food, const Category &category);
// The categories of a catalog page with their foods, then "سایر اقلام" for
// the foods of no category (only when there are any).
std::vector<Json> fromCatalog(const std::vector<Category> &categories, const std::vector<Food> &foods);
} // namespace menu_tree

// The flat category list the order screens read for a branch, from the first
// source that has a tree: the cloud, the LAN hub, the cached copy, the local
// database; rebuilt from the catalog's first pages when none has one.
class BranchMenuTreeSource {
public:
    struct Deps {
        CatalogApi &api;
        AppDatabase *database = nullptr;
        PreferencesStorage *preferences = nullptr;
        std::function<bool()> cloudReachable;             // none: reachable
        std::function<std::optional<QString>()> vendorId; // the signed-in vendor
        std::function<bool()> hubConnected;               // none: no hub
        std::function<QCoro::Task<std::optional<Json>>(QString branchId)> hubTree;
    };
    explicit BranchMenuTreeSource(Deps deps) : d_(std::move(deps)) {}

    QCoro::Task<std::vector<Json>> fetchBranchMenuTree(QString branchId);

private:
    bool reachable() const { return !d_.cloudReachable || d_.cloudReachable(); }
    std::optional<Json> localTree() const;
    void store(const QString &branchId, const Json &tree) const;
    Deps d_;
};

} // namespace qiro::app::catalog
