#pragma once

// The catalog's lists as app state: menus, categories, dietary tags, the foods
// of each category, and the categories of each menu.

#include "core/state/async_state.h"
#include "core/state/paged_list.h"
#include "features/catalog/data/catalog_repository.h"

#include <QHash>

#include <memory>
#include <optional>

namespace qiro::app {
class CacheInvalidationRegistry;
}

namespace qiro::app::catalog {

// Without paging meta the categories and menus lists end with the page; the
// foods and dietary tags lists take a full page (15 or more) to have a next one.
using MenusListNotifier = PagedList<Menu>;
using CategoriesListNotifier = PagedList<Category>;
using FoodsListNotifier = PagedList<Food>;
using DietaryTagsListNotifier = PagedList<DietaryTag>;
// A menu's categories come in one answer; a list like the others so a page shows either.
using MenuCategoriesState = PagedList<Category>;

// The catalog's states over one repository; the lists reload when a sync
// delivered changes of their entity.
class CatalogState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kPageCache{900};
    static constexpr std::chrono::seconds kCategoriesCache{900};

    // With a registry, the lists answer the app's cache-invalidation hub under
    // their provider names, and invalidateCatalog goes through the hub.
    CatalogState(CatalogRepository &repository, ApiCacheService *cache, CacheInvalidationRegistry *registry = nullptr,
                 QObject *parent = nullptr);
    ~CatalogState() override;

    CatalogRepository &repository() { return repository_; }
    MenusListNotifier &menus() { return *menus_; }
    CategoriesListNotifier &categories() { return *categories_; }
    DietaryTagsListNotifier &dietaryTags() { return *dietaryTags_; }
    // "all" or a category id; one list per key.
    FoodsListNotifier &foods(const QString &categoryId);
    MenuCategoriesState &menuCategories(const QString &menuId);

    // A sync delivered changes of these entities ("menu", "category", "food",
    // "dietary_tag", in any case): their lists reload past the response cache.
    void onSyncCompleted(const QStringList &entities);
    // What the catalog's writes make stale: every list, and the categories of
    // the given menu (of every menu when none).
    void invalidateCatalog(const std::optional<QString> &menuId = std::nullopt);
    void invalidateMenuCategories(const QString &menuId);
    // Every cached answer of the app, not only the catalog's.
    void clearResponseCache();

signals:
    // After onSyncCompleted has dropped what those entities made stale; pages
    // with lists of their own read them again.
    void syncApplied(const QStringList &entities);

private:
    void invalidateLists(const std::optional<QString> &menuId);
    void registerProviders();

    CatalogRepository &repository_;
    ApiCacheService *cache_;
    CacheInvalidationRegistry *registry_;
    std::unique_ptr<MenusListNotifier> menus_;
    std::unique_ptr<CategoriesListNotifier> categories_;
    std::unique_ptr<DietaryTagsListNotifier> dietaryTags_;
    QHash<QString, std::shared_ptr<FoodsListNotifier>> foods_;
    QHash<QString, std::shared_ptr<MenuCategoriesState>> menuCategories_;
};

} // namespace qiro::app::catalog
