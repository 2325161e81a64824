#pragma once

// The catalog's client of the cloud: one CachedApiClient call per operation,
// the payload decoded into catalog records, and the cached reads a write made
// stale dropped after it succeeded. Errors pass through unchanged.

#include "common/json/lenient_lists.h"
#include "core/errors/api_response.h"
#include "core/networking/api_cache_service.h"
#include "features/catalog/domain/catalog_models.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qiro::app {
class CachedApiClient;
}

namespace qiro::app::catalog {

namespace groups {
inline const QString kFoods = QStringLiteral("GET|/v1/vendor/foods");
inline const QString kFoodsCount = QStringLiteral("GET|/v1/vendor/foods/count");
inline const QString kCategories = QStringLiteral("GET|/v1/vendor/categories");
inline const QString kMenus = QStringLiteral("GET|/v1/vendor/menus");
inline const QString kIconPacks = QStringLiteral("icon-packs");
} // namespace groups

// A bulk creation with its idempotency key. Retrying the same request sends
// the same key, so the cloud applies it once.
struct BulkCatalogRequest {
    Json body = Json::object();
    QString idempotencyKey;
    static BulkCatalogRequest create(Json body);
};

class CatalogApi {
public:
    template <class T>
    using Fresh = std::function<void(const ApiResponse<T> &)>;
    using Foods = std::vector<Food>;
    using Categories = std::vector<Category>;

    explicit CatalogApi(CachedApiClient &client) : client_(client) {}

    // ---- reads ----
    QCoro::Task<ApiResponse<Foods>> getFoods(int page, std::optional<CachePolicy> cachePolicy = {},
                                             Fresh<Foods> onFresh = {});
    QCoro::Task<ApiResponse<Categories>> getCategories(int page, std::optional<CachePolicy> cachePolicy = {},
                                                       Fresh<Categories> onFresh = {});
    QCoro::Task<ApiResponse<Foods>> getCategoryFoods(QString categoryId, std::optional<CachePolicy> cachePolicy,
                                                     Fresh<Foods> onFresh, int page);
    QCoro::Task<ApiResponse<Food>> getFood(QString foodId, std::optional<CachePolicy> cachePolicy = {},
                                           Fresh<Food> onFresh = {});
    QCoro::Task<ApiResponse<int>> getFoodsCount();
    QCoro::Task<ApiResponse<Json>> getBranchMenuTree(QString branchId);
    QCoro::Task<ApiResponse<std::vector<MenuCategoryDto>>> getMenuCategories(QString menuId);
    QCoro::Task<ApiResponse<std::vector<Menu>>> getMenus(int page = 1);
    QCoro::Task<ApiResponse<Menu>> getMenu(QString menuId);
    QCoro::Task<ApiResponse<Category>> getCategory(QString categoryId);
    QCoro::Task<ApiResponse<std::vector<IconPack>>> getIconPacks();
    QCoro::Task<ApiResponse<std::vector<DietaryTag>>> getDietaryTags(int page);
    QCoro::Task<ApiResponse<DietaryTag>> getDietaryTag(QString tagId);
    QCoro::Task<ApiResponse<std::vector<FoodUnavailability>>> getFoodUnavailabilities(QString foodId);

    // ---- writes ----
    QCoro::Task<ApiResponse<Food>> createFood(Json payload);
    QCoro::Task<ApiResponse<Food>> updateFood(QString foodId, Json payload);
    QCoro::Task<ApiResponse<Json>> deleteFood(QString foodId);
    QCoro::Task<ApiResponse<Json>> replaceDietaryTagsForFood(QString foodId, Json body);
    QCoro::Task<ApiResponse<Json>> replaceModifierGroupsForFood(QString foodId, Json body);
    QCoro::Task<ApiResponse<Json>> reorderAllFoods(Json body);
    QCoro::Task<ApiResponse<Json>> reorderCategoryFoods(QString categoryId, Json body);
    QCoro::Task<ApiResponse<FoodUnavailability>> createFoodUnavailability(QString foodId, Json body);
    QCoro::Task<ApiResponse<Json>> deleteFoodUnavailability(QString foodId, QString unavailabilityId);
    // Ends the food's windows active now, in one branch or (none) everywhere.
    QCoro::Task<ApiResponse<Json>> clearActiveFoodUnavailabilities(QString foodId, std::optional<QString> branchId);
    QCoro::Task<ApiResponse<Menu>> createMenu(Json payload);
    QCoro::Task<ApiResponse<Menu>> updateMenu(QString menuId, Json payload);
    QCoro::Task<ApiResponse<Json>> deleteMenu(QString menuId);
    QCoro::Task<ApiResponse<Category>> createCategory(Json payload);
    QCoro::Task<ApiResponse<Category>> updateCategory(QString categoryId, Json payload);
    QCoro::Task<ApiResponse<Json>> deleteCategory(QString categoryId);
    QCoro::Task<ApiResponse<Json>> reorderCategories(Json body);
    QCoro::Task<ApiResponse<Json>> attachFoodToCategory(QString categoryId, Json body);
    QCoro::Task<ApiResponse<Json>> attachCategoryToMenu(QString menuId, Json body);
    QCoro::Task<ApiResponse<DietaryTag>> createDietaryTag(Json payload);
    QCoro::Task<ApiResponse<DietaryTag>> updateDietaryTag(QString tagId, Json payload);
    QCoro::Task<ApiResponse<Json>> deleteDietaryTag(QString tagId);
    // Sends the request's key with the body ("idempotency_key").
    QCoro::Task<ApiResponse<Json>> createBulkCatalog(BulkCatalogRequest request);

    // ---- icon packs (cloud only; see icon_pack_api.cpp) ----
    QCoro::Task<ApiResponse<std::vector<IconItem>>> getIconPackIcons(QString packId);
    QCoro::Task<ApiResponse<IconPack>> createIconPack(QString name, std::optional<QString> slug = std::nullopt);
    // A multipart form: the text field "name" and the file part "file".
    QCoro::Task<ApiResponse<IconItem>> uploadIcon(QString packId, QByteArray bytes, QString fileName, QString name);
    QCoro::Task<ApiResponse<Json>> deleteIcon(QString packId, QString iconId);
    QCoro::Task<ApiResponse<Json>> deleteIconPack(QString packId);

    void invalidateCacheGroup(const QString &group);
    CachedApiClient &client() { return client_; }

private:
    CachedApiClient &client_;
};

// A payload of the wrong shape, in the catalog's words: "the answer is not a list".
[[noreturn]] inline void refuseAnswer(std::string_view, std::string_view problem) {
    throw common::json::JsonError("the answer " + std::string(problem));
}

// Decoders shared with the repository: null is an empty list, and a list
// with an element that is no object fails whole.
template <class T>
std::vector<T> decodeList(const Json &payload) {
    namespace lenient = common::json::lenient;
    return lenient::listOfValue<T>(payload, "answer", lenient::Rows::refuseBad, refuseAnswer);
}

template <class T>
T decodeOne(const Json &payload) {
    namespace lenient = common::json::lenient;
    return T::fromJson(lenient::dataObject(payload, "answer", refuseAnswer, lenient::NoData::refused));
}

} // namespace qiro::app::catalog
