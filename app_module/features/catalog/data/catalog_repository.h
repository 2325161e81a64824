#pragma once

// The catalog's one data-access object: cloud reads copied into the local
// database and served from there when the cloud cannot be reached, and writes
// of foods, menus and categories that, without a network, change the local
// tables and go into the sync queue, answered with the offline flag.

#include "core/sync/offline_first_write.h"
#include "features/catalog/data/catalog_api.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qiro::common {
class Clock;
}

namespace qiro::app {
class AppDatabase;
class SyncEngine;
class NetworkService;
class PreferencesStorage;
struct TableDef;
} // namespace qiro::app

namespace qiro::app::catalog {

class CatalogRepository {
public:
    using VendorIdSource = std::function<std::optional<QString>()>;
    using Foods = std::vector<Food>;
    using Categories = std::vector<Category>;

    struct Deps {
        CatalogApi &api;
        AppDatabase &database;
        SyncEngine *syncEngine = nullptr;
        NetworkService *network = nullptr; // none: the cloud counts as reachable
        PreferencesStorage *preferences = nullptr;
        VendorIdSource vendorId;        // none: local reads cover every vendor
        common::Clock *clock = nullptr; // temporary ids and local times
    };

    explicit CatalogRepository(Deps deps);

    CatalogApi &api() { return api_; }

    // ---- reads ----
    QCoro::Task<ApiResponse<Foods>> getFoods(int page, std::optional<CachePolicy> cachePolicy = {},
                                             CatalogApi::Fresh<Foods> onFresh = {});
    QCoro::Task<ApiResponse<Foods>> getCategoryFoods(QString categoryId, std::optional<CachePolicy> cachePolicy = {},
                                                     CatalogApi::Fresh<Foods> onFresh = {}, int page = 1);
    QCoro::Task<ApiResponse<Food>> getFood(QString foodId, std::optional<CachePolicy> cachePolicy = {},
                                           CatalogApi::Fresh<Food> onFresh = {});
    QCoro::Task<ApiResponse<Categories>> getCategories(int page, std::optional<CachePolicy> cachePolicy = {},
                                                       CatalogApi::Fresh<Categories> onFresh = {});
    QCoro::Task<ApiResponse<std::vector<Menu>>> getMenus(int page = 1);
    QCoro::Task<ApiResponse<std::vector<DietaryTag>>> getDietaryTags(int page);
    QCoro::Task<ApiResponse<int>> getFoodsCount();
    QCoro::Task<ApiResponse<Menu>> getMenu(QString id);
    QCoro::Task<ApiResponse<Category>> getCategory(QString id);
    QCoro::Task<ApiResponse<DietaryTag>> getDietaryTag(QString id);
    QCoro::Task<ApiResponse<std::vector<MenuCategoryDto>>> getMenuCategories(QString menuId);
    QCoro::Task<ApiResponse<std::vector<IconPack>>> getIconPacks();
    // Icon pack writes: the call, then the "icon-packs" cache group dropped (icon_pack_api.cpp).
    QCoro::Task<ApiResponse<std::vector<IconItem>>> getIconPackIcons(QString packId);
    QCoro::Task<ApiResponse<IconPack>> createIconPack(QString name, std::optional<QString> slug = std::nullopt);
    QCoro::Task<ApiResponse<IconItem>> uploadIcon(QString packId, QByteArray bytes, QString fileName, QString name);
    QCoro::Task<ApiResponse<Json>> deleteIcon(QString packId, QString iconId);
    QCoro::Task<ApiResponse<Json>> deleteIconPack(QString packId);
    QCoro::Task<ApiResponse<std::vector<FoodUnavailability>>> getFoodUnavailabilities(QString foodId);

    // ---- writes with an offline fallback ----
    QCoro::Task<ApiResponse<Food>> createFood(Json payload);
    QCoro::Task<ApiResponse<Food>> updateFood(QString id, Json payload);
    QCoro::Task<ApiResponse<Json>> deleteFood(QString id);
    QCoro::Task<ApiResponse<Menu>> createMenu(Json payload);
    QCoro::Task<ApiResponse<Menu>> updateMenu(QString id, Json payload);
    QCoro::Task<ApiResponse<Json>> deleteMenu(QString id);
    QCoro::Task<ApiResponse<Category>> createCategory(Json payload);
    QCoro::Task<ApiResponse<Category>> updateCategory(QString id, Json payload);
    QCoro::Task<ApiResponse<Json>> deleteCategory(QString id);

    // ---- writes without one ----
    // The local order is written first; "temp_" records are not sent.
    QCoro::Task<ApiResponse<Json>> reorderCategoryFoods(QString categoryId, Json body);
    QCoro::Task<ApiResponse<Json>> reorderAllFoods(Json body);
    QCoro::Task<ApiResponse<Json>> reorderCategories(Json body);
    QCoro::Task<ApiResponse<Json>> attachFoodToCategory(QString categoryId, Json body);
    QCoro::Task<ApiResponse<Json>> attachCategoryToMenu(QString menuId, Json body);
    QCoro::Task<ApiResponse<Json>> replaceDietaryTagsForFood(QString foodId, Json body);
    QCoro::Task<ApiResponse<Json>> replaceModifierGroupsForFood(QString foodId, Json body);
    QCoro::Task<ApiResponse<FoodUnavailability>> createFoodUnavailability(QString foodId, Json body);
    QCoro::Task<ApiResponse<Json>> deleteFoodUnavailability(QString foodId, QString unavailabilityId);
    QCoro::Task<ApiResponse<DietaryTag>> createDietaryTag(Json payload);
    QCoro::Task<ApiResponse<DietaryTag>> updateDietaryTag(QString id, Json payload);
    QCoro::Task<ApiResponse<Json>> deleteDietaryTag(QString id);
    // The answer's data object; nothing is queued offline. Retrying the same
    // request object keeps its idempotency key.
    QCoro::Task<Json> createBulkCatalog(BulkCatalogRequest request);

    // "temp_" and the device clock's epoch milliseconds.
    QString temporaryId() const;
    static bool isNetworkFailure(const std::exception_ptr &error);

    // Local reads (also used by the offline answers).
    Foods localFoods(const std::optional<QString> &categoryId = std::nullopt);
    std::vector<Menu> localMenus();
    Categories localCategories();
    std::optional<Food> localFood(const QString &id);

private:
    bool isCloudReachable() const;
    std::optional<QString> currentVendorId() const;
    QString nowLocalIso() const;
    void cacheFoodsLocally(const Foods &foods, bool isFirstPage, const Json &meta);
    void cacheMenusLocally(const std::vector<Menu> &menus, bool isFirstPage, const Json &meta);
    void cacheCategoriesLocally(const Categories &categories, bool isFirstPage, const Json &meta);
    // The offline side of the writes above: the local change and the change to queue.
    SyncMutationEnvelope offlineChange(const QString &entity, const QString &action, const QString &localId,
                                       const Json &payload) const;
    KeptChange<Json> keepDeletion(const TableDef &table, const QString &entity, const QString &id);
    // Without a sync engine the queue row is written here (with its meta), so
    // an offline change is still kept; empty with an engine.
    std::function<void(const SyncMutationEnvelope &)> queueWithoutEngine();
    KeptChange<Food> keepNewFood(const Json &payload);
    KeptChange<Food> keepFoodUpdate(const QString &id, const Json &payload);
    KeptChange<Menu> keepNewMenu(const Json &payload);
    KeptChange<Menu> keepMenuUpdate(const QString &id, const Json &payload);
    KeptChange<Category> keepNewCategory(const Json &payload);
    KeptChange<Category> keepCategoryUpdate(const QString &id, const Json &payload);

    CatalogApi &api_;
    AppDatabase &db_;
    SyncEngine *sync_;
    NetworkService *network_;
    PreferencesStorage *preferences_;
    VendorIdSource vendorId_;
    common::Clock *clock_;
};

} // namespace qiro::app::catalog
