/*
 * Turns catalog operations into calls on the cached client and its raw JSON answers into typed
 * responses. A read builds its options, awaits the client, decodes the payload and wraps it with
 * the message and meta of the raw answer. A write awaits the client first, then drops the cache
 * groups named in its method, and decodes last. That order matters: a failed call throws before a
 * group is dropped, while an answer that cannot be decoded still leaves those groups dropped. The
 * client is held by reference and must outlive this object and its running tasks.
 */
#include "features/catalog/data/catalog_api.h"

#include "core/networking/api_path.h"

#include "core/networking/cached_api_client.h"

#include <QUuid>

#include <cmath>

namespace qiro::app::catalog {

namespace lenient = common::json::lenient;

namespace {

// The caller decodes the payload before this runs, so a payload that cannot be decoded throws and
// no response is built. Message and meta are carried over, while the last field is set to false
// whatever the raw answer held.
template <class T>
ApiResponse<T> wrap(const ApiResponse<> &raw, T value) {
    return ApiResponse<T>{std::move(value), raw.message, raw.meta, false};
}

// For writes whose payload is of no use to the caller: data is JSON null, and success shows in the
// call returning without a throw.
ApiResponse<Json> bare(const ApiResponse<> &raw) { return ApiResponse<Json>{nullptr, raw.message, raw.meta, false}; }

// Page 3 gives {"page": 3}. The number is passed on unchecked, so the caller must give a page the
// cloud accepts.
Json pageQuery(int page) {
    Json q = Json::object();
    q["page"] = page;
    return q;
}

// For fixed Latin-1 paths; paths that carry an id are built with apiPath instead.
QString p(const char *path) { return QString::fromLatin1(path); }

} // namespace

BulkCatalogRequest BulkCatalogRequest::create(Json body) {
    // Each call makes a new key, so a retry must send the same request object again. Calling
    // create() a second time with the same body counts as a separate creation.
    return BulkCatalogRequest{std::move(body), QUuid::createUuid().toString(QUuid::WithoutBraces)};
}

void CatalogApi::invalidateCacheGroup(const QString &group) { client_.invalidateCacheGroup(group); }

// ---- reads ----

QCoro::Task<ApiResponse<CatalogApi::Foods>> CatalogApi::getFoods(int page, std::optional<CachePolicy> cachePolicy,
                                                                 Fresh<Foods> onFresh) {
    CachedGetOptions options;
    options.query = pageQuery(page);
    options.cachePolicy = cachePolicy;
    // The handler is set only when the caller wants fresh data. It holds its own copy of onFresh,
    // so it does not depend on this coroutine's frame, and it decodes just as the direct answer is
    // decoded, so both give the caller the same type.
    if (onFresh)
        options.onBackgroundRefresh = [onFresh](const ApiResponse<> &fresh) {
            onFresh(wrap(fresh, decodeList<Food>(fresh.data)));
        };
    const auto raw = co_await client_.get(p("/v1/vendor/foods"), options);
    co_return wrap(raw, decodeList<Food>(raw.data));
}

QCoro::Task<ApiResponse<CatalogApi::Categories>>
CatalogApi::getCategories(int page, std::optional<CachePolicy> cachePolicy, Fresh<Categories> onFresh) {
    CachedGetOptions options;
    options.query = pageQuery(page);
    // An absent policy is passed on as absent, which leaves the choice to the client.
    options.cachePolicy = cachePolicy;
    if (onFresh)
        options.onBackgroundRefresh = [onFresh](const ApiResponse<> &fresh) {
            onFresh(wrap(fresh, decodeList<Category>(fresh.data)));
        };
    const auto raw = co_await client_.get(p("/v1/vendor/categories"), options);
    co_return wrap(raw, decodeList<Category>(raw.data));
}

QCoro::Task<ApiResponse<CatalogApi::Foods>> CatalogApi::getCategoryFoods(QString categoryId,
                                                                         std::optional<CachePolicy> cachePolicy,
                                                                         Fresh<Foods> onFresh, int page) {
    CachedGetOptions options;
    options.query = pageQuery(page);
    options.cachePolicy = cachePolicy;
    // Here the handler is set in either case and tests onFresh when it runs; calling an empty
    // std::function would throw std::bad_function_call.
    options.onBackgroundRefresh = [onFresh](const ApiResponse<> &fresh) {
        if (onFresh) onFresh(wrap(fresh, decodeList<Food>(fresh.data)));
    };
    const auto raw =
        co_await client_.get(apiPath(QStringLiteral("/v1/vendor/categories/%1/foods"), categoryId), options);
    co_return wrap(raw, decodeList<Food>(raw.data));
}

QCoro::Task<ApiResponse<Food>> CatalogApi::getFood(QString foodId, std::optional<CachePolicy> cachePolicy,
                                                   Fresh<Food> onFresh) {
    CachedGetOptions options;
    options.cachePolicy = cachePolicy;
    if (onFresh)
        options.onBackgroundRefresh = [onFresh](const ApiResponse<> &fresh) {
            onFresh(wrap(fresh, decodeOne<Food>(fresh.data)));
        };
    const auto raw = co_await client_.get(apiPath(QStringLiteral("/v1/vendor/foods/%1"), foodId), options);
    // Unlike a list, where null reads as empty, a single record must be there: an answer without
    // data is refused with an exception instead of giving a blank Food.
    co_return wrap(raw, decodeOne<Food>(raw.data));
}

QCoro::Task<ApiResponse<int>> CatalogApi::getFoodsCount() {
    CachedGetOptions options;
    // The policy is fixed at 120 seconds, two minutes, and callers cannot choose another.
    options.cachePolicy = CachePolicy{std::chrono::seconds(120)};
    const auto raw = co_await client_.get(p("/v1/vendor/foods/count"), options);
    int count = 0;
    // Lenient on purpose of the result: an answer that is no object, lacks "count" or holds a
    // value the number check refuses gives 0, so 0 does not prove that there are no foods. A
    // fraction is cut, so 12.7 reads as 12.
    if (raw.data.is_object()) {
        const auto it = raw.data.find("count");
        if (it != raw.data.end())
            count = common::json::checkedNumber<int>(*it, common::json::Fraction::truncate).value_or(0);
    }
    co_return wrap(raw, count);
}

QCoro::Task<ApiResponse<Json>> CatalogApi::getBranchMenuTree(QString branchId) {
    CachedGetOptions none;

    const auto raw = co_await client_.get(apiPath(QStringLiteral("/v1/vendor/branches/%1/menu-tree"), branchId), none);
    // The tree is handed on as the client returned it, with no decoding and no wrap(), so a caller
    // must check its shape before reading it.
    co_return raw;
}

QCoro::Task<ApiResponse<std::vector<MenuCategoryDto>>> CatalogApi::getMenuCategories(QString menuId) {
    CachedGetOptions none;

    const auto raw = co_await client_.get(apiPath(QStringLiteral("/v1/vendor/menus/%1/categories"), menuId), none);
    // A null payload gives an empty list, but one element that is no object fails the whole call,
    // so a caller does not get a partial list.
    co_return wrap(raw, decodeList<MenuCategoryDto>(raw.data));
}

QCoro::Task<ApiResponse<std::vector<Menu>>> CatalogApi::getMenus(int page) {
    CachedGetOptions options;
    // One page per call; a caller that needs the full set must ask for the following pages itself.
    options.query = pageQuery(page);
    const auto raw = co_await client_.get(p("/v1/vendor/menus"), options);
    co_return wrap(raw, decodeList<Menu>(raw.data));
}

QCoro::Task<ApiResponse<Menu>> CatalogApi::getMenu(QString menuId) {
    CachedGetOptions none;

    const auto raw = co_await client_.get(apiPath(QStringLiteral("/v1/vendor/menus/%1"), menuId), none);
    co_return wrap(raw, decodeOne<Menu>(raw.data));
}

QCoro::Task<ApiResponse<Category>> CatalogApi::getCategory(QString categoryId) {
    CachedGetOptions none;

    const auto raw = co_await client_.get(apiPath(QStringLiteral("/v1/vendor/categories/%1"), categoryId), none);
    co_return wrap(raw, decodeOne<Category>(raw.data));
}

QCoro::Task<ApiResponse<std::vector<IconPack>>> CatalogApi::getIconPacks() {
    CachedGetOptions options;
    options.query = Json::object();
    // The flag is sent as the text "1", not as a number or a boolean.
    options.query["include_icons"] = "1";
    const auto raw = co_await client_.get(p("/v1/vendor/icon-packs"), options);
    co_return wrap(raw, decodeList<IconPack>(raw.data));
}

QCoro::Task<ApiResponse<std::vector<DietaryTag>>> CatalogApi::getDietaryTags(int page) {
    CachedGetOptions options;
    options.query = pageQuery(page);
    const auto raw = co_await client_.get(p("/v1/vendor/dietary-tags"), options);
    co_return wrap(raw, decodeList<DietaryTag>(raw.data));
}

QCoro::Task<ApiResponse<DietaryTag>> CatalogApi::getDietaryTag(QString tagId) {
    CachedGetOptions none;

    const auto raw = co_await client_.get(apiPath(QStringLiteral("/v1/vendor/dietary-tags/%1"), tagId), none);
    co_return wrap(raw, decodeOne<DietaryTag>(raw.data));
}

QCoro::Task<ApiResponse<std::vector<FoodUnavailability>>> CatalogApi::getFoodUnavailabilities(QString foodId) {
    CachedGetOptions none;

    const auto raw =
        co_await client_.get(apiPath(QStringLiteral("/v1/vendor/foods/%1/unavailabilities"), foodId), none);
    co_return wrap(raw, decodeList<FoodUnavailability>(raw.data));
}

// ---- writes ----

QCoro::Task<ApiResponse<Food>> CatalogApi::createFood(Json payload) {
    const auto raw = co_await client_.post(p("/v1/vendor/foods"), payload);
    // A new food changes the food lists and the count, and also what categories and menus hold, so
    // the four groups go together. Leaving one out could let a later read show the state from
    // before the write.
    for (const auto &g : {groups::kCategories, groups::kFoods, groups::kFoodsCount, groups::kMenus})
        invalidateCacheGroup(g);
    co_return wrap(raw, decodeOne<Food>(raw.data));
}

QCoro::Task<ApiResponse<Food>> CatalogApi::updateFood(QString foodId, Json payload) {
    const auto raw = co_await client_.put(apiPath(QStringLiteral("/v1/vendor/foods/%1"), foodId), payload);
    // Category answers can carry food data, so they are dropped along with the foods. An edit
    // leaves the number of foods as it was, and the count group is kept.
    invalidateCacheGroup(groups::kCategories);
    invalidateCacheGroup(groups::kFoods);
    co_return wrap(raw, decodeOne<Food>(raw.data));
}

QCoro::Task<ApiResponse<Json>> CatalogApi::deleteFood(QString foodId) {
    // A null Json is passed where the client expects a body.
    Json noBody;
    const auto raw = co_await client_.del(apiPath(QStringLiteral("/v1/vendor/foods/%1"), foodId), noBody);
    // The count is dropped here as well, since one food fewer makes the cached number wrong.
    for (const auto &g : {groups::kCategories, groups::kFoods, groups::kFoodsCount})
        invalidateCacheGroup(g);
    co_return bare(raw);
}

QCoro::Task<ApiResponse<Json>> CatalogApi::replaceDietaryTagsForFood(QString foodId, Json body) {
    const auto raw = co_await client_.put(apiPath(QStringLiteral("/v1/vendor/foods/%1/dietary-tags"), foodId), body);
    // The tags belong to the food, so the foods group is dropped and the categories and menus
    // groups are kept.
    invalidateCacheGroup(groups::kFoods);
    co_return bare(raw);
}

QCoro::Task<ApiResponse<Json>> CatalogApi::replaceModifierGroupsForFood(QString foodId, Json body) {
    const auto raw = co_await client_.put(apiPath(QStringLiteral("/v1/vendor/foods/%1/modifier-groups"), foodId), body);
    invalidateCacheGroup(groups::kFoods);
    co_return bare(raw);
}

QCoro::Task<ApiResponse<Json>> CatalogApi::reorderAllFoods(Json body) {
    const auto raw = co_await client_.put(p("/v1/vendor/foods/reorder"), body);
    // The overall order can show wherever foods are listed, so the category and menu groups are
    // dropped along with the food groups.
    for (const auto &g : {groups::kFoods, groups::kFoodsCount, groups::kCategories, groups::kMenus})
        invalidateCacheGroup(g);
    co_return bare(raw);
}

QCoro::Task<ApiResponse<Json>> CatalogApi::reorderCategoryFoods(QString categoryId, Json body) {
    const auto raw =
        co_await client_.put(apiPath(QStringLiteral("/v1/vendor/categories/%1/foods/reorder"), categoryId), body);
    // The order set here is that of foods inside one category, so the general food lists stay
    // cached.
    invalidateCacheGroup(groups::kCategories);
    co_return bare(raw);
}

QCoro::Task<ApiResponse<FoodUnavailability>> CatalogApi::createFoodUnavailability(QString foodId, Json body) {
    const auto raw =
        co_await client_.post(apiPath(QStringLiteral("/v1/vendor/foods/%1/unavailabilities"), foodId), body);
    // Dropped so that the next read of the foods can reflect the new window.
    invalidateCacheGroup(groups::kFoods);
    co_return wrap(raw, decodeOne<FoodUnavailability>(raw.data));
}

QCoro::Task<ApiResponse<Json>> CatalogApi::deleteFoodUnavailability(QString foodId, QString unavailabilityId) {
    Json noBody;
    const auto raw = co_await client_.del(
        apiPath(QStringLiteral("/v1/vendor/foods/%1/unavailabilities/%2"), foodId, unavailabilityId), noBody);
    invalidateCacheGroup(groups::kFoods);
    co_return bare(raw);
}

QCoro::Task<ApiResponse<Json>> CatalogApi::clearActiveFoodUnavailabilities(QString foodId,
                                                                           std::optional<QString> branchId) {
    Json body = Json::object();
    // No branch means that the key is left out and {} is sent, while a branch "b7" sends
    // {"branch_id": "b7"}. The test is for presence, so an empty id would still be sent as a key.
    if (branchId) body["branch_id"] = branchId->toStdString();
    const auto raw = co_await client_.post(
        apiPath(QStringLiteral("/v1/vendor/foods/%1/unavailabilities/clear-active"), foodId), body);
    invalidateCacheGroup(groups::kFoods);
    co_return bare(raw);
}

QCoro::Task<ApiResponse<Menu>> CatalogApi::createMenu(Json payload) {
    const auto raw = co_await client_.post(p("/v1/vendor/menus"), payload);
    // A new menu changes what the category lists show (their menu chips and counts).
    invalidateCacheGroup(groups::kMenus);
    invalidateCacheGroup(groups::kCategories);
    co_return wrap(raw, decodeOne<Menu>(raw.data));
}

QCoro::Task<ApiResponse<Menu>> CatalogApi::updateMenu(QString menuId, Json payload) {
    const auto raw = co_await client_.put(apiPath(QStringLiteral("/v1/vendor/menus/%1"), menuId), payload);
    invalidateCacheGroup(groups::kMenus);
    co_return wrap(raw, decodeOne<Menu>(raw.data));
}

QCoro::Task<ApiResponse<Json>> CatalogApi::deleteMenu(QString menuId) {
    Json noBody;
    const auto raw = co_await client_.del(apiPath(QStringLiteral("/v1/vendor/menus/%1"), menuId), noBody);
    invalidateCacheGroup(groups::kMenus);
    co_return bare(raw);
}

QCoro::Task<ApiResponse<Category>> CatalogApi::createCategory(Json payload) {
    const auto raw = co_await client_.post(p("/v1/vendor/categories"), payload);
    invalidateCacheGroup(groups::kCategories);
    // Menu answers are dropped too, so that they are read again with the new category taken into
    // account.
    invalidateCacheGroup(groups::kMenus);
    co_return wrap(raw, decodeOne<Category>(raw.data));
}

QCoro::Task<ApiResponse<Category>> CatalogApi::updateCategory(QString categoryId, Json payload) {
    const auto raw = co_await client_.put(apiPath(QStringLiteral("/v1/vendor/categories/%1"), categoryId), payload);
    invalidateCacheGroup(groups::kCategories);
    co_return wrap(raw, decodeOne<Category>(raw.data));
}

QCoro::Task<ApiResponse<Json>> CatalogApi::deleteCategory(QString categoryId) {
    Json noBody;
    const auto raw = co_await client_.del(apiPath(QStringLiteral("/v1/vendor/categories/%1"), categoryId), noBody);
    invalidateCacheGroup(groups::kCategories);
    co_return bare(raw);
}

QCoro::Task<ApiResponse<Json>> CatalogApi::reorderCategories(Json body) {
    const auto raw = co_await client_.put(p("/v1/vendor/categories/reorder"), body);
    // Categories appear both in their own lists and under menus, so both groups must go for the
    // new order to show in either place.
    invalidateCacheGroup(groups::kCategories);
    invalidateCacheGroup(groups::kMenus);
    co_return bare(raw);
}

QCoro::Task<ApiResponse<Json>> CatalogApi::attachFoodToCategory(QString categoryId, Json body) {
    const auto raw = co_await client_.post(apiPath(QStringLiteral("/v1/vendor/categories/%1/foods"), categoryId), body);
    // The link can be seen from both sides, the category's foods and the food's categories, so
    // both groups are dropped.
    invalidateCacheGroup(groups::kCategories);
    invalidateCacheGroup(groups::kFoods);
    co_return bare(raw);
}

QCoro::Task<ApiResponse<Json>> CatalogApi::attachCategoryToMenu(QString menuId, Json body) {
    const auto raw = co_await client_.post(apiPath(QStringLiteral("/v1/vendor/menus/%1/categories"), menuId), body);
    // As with foods and categories, the link touches both sides: the menu's content and the
    // category's menus.
    invalidateCacheGroup(groups::kMenus);
    invalidateCacheGroup(groups::kCategories);
    co_return bare(raw);
}

QCoro::Task<ApiResponse<DietaryTag>> CatalogApi::createDietaryTag(Json payload) {
    const auto raw = co_await client_.post(p("/v1/vendor/dietary-tags"), payload);
    co_return wrap(raw, decodeOne<DietaryTag>(raw.data));
}

QCoro::Task<ApiResponse<DietaryTag>> CatalogApi::updateDietaryTag(QString tagId, Json payload) {
    const auto raw = co_await client_.put(apiPath(QStringLiteral("/v1/vendor/dietary-tags/%1"), tagId), payload);
    co_return wrap(raw, decodeOne<DietaryTag>(raw.data));
}

QCoro::Task<ApiResponse<Json>> CatalogApi::deleteDietaryTag(QString tagId) {
    Json noBody;
    const auto raw = co_await client_.del(apiPath(QStringLiteral("/v1/vendor/dietary-tags/%1"), tagId), noBody);
    co_return bare(raw);
}

QCoro::Task<ApiResponse<Json>> CatalogApi::createBulkCatalog(BulkCatalogRequest request) {
    // The key needs an object to sit in. A body that is null, a list or a plain value is replaced
    // by an empty object, so then the key is all that is sent.
    Json body = request.body.is_object() ? request.body : Json::object();
    // Written after the body is copied, so the request's own key wins over an "idempotency_key"
    // already in the body.
    body["idempotency_key"] = request.idempotencyKey.toStdString();
    const auto raw = co_await client_.post(p("/v1/vendor/catalog/bulk"), body);
    // One bulk request can create records of several kinds, so the food, count, category and menu
    // groups are dropped without looking at what the body held.
    for (const auto &g : {groups::kFoods, groups::kFoodsCount, groups::kCategories, groups::kMenus})
        invalidateCacheGroup(g);
    // More lenient than decodeOne: an answer without data becomes an empty object, because the
    // creation has already succeeded by then. Data of another shape still throws through
    // refuseAnswer, and a caller that retries after that must reuse the same request so that its
    // key stays the same.
    co_return wrap(raw, Json(lenient::dataObject(raw.data, "answer", refuseAnswer, lenient::NoData::empty)));
}

} // namespace qiro::app::catalog
