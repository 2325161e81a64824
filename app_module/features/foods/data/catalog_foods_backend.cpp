/*
 * Answers the food and dietary tag pages by calling the catalog's repository, mutations and state,
 * and turns the typed records into JSON. An empty category id becomes the key "all", which selects
 * both the request and the catalog list concerned. Creating, updating and deleting a food goes
 * through the food mutations. Writes sent straight to the repository, such as a food's tags or a
 * reorder, touch the catalog's state themselves, after the request has been awaited, so a request
 * that throws leaves that state as it was.
 */
#include "features/foods/data/catalog_foods_backend.h"

#include "core/errors/app_error.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/networking/api_client.h"
#include "core/networking/cached_api_client.h"
#include "core/networking/resumable_uploader.h"
#include "core/state/paged_list.h"
#include "features/catalog/data/catalog_import_client.h"
#include "features/catalog/domain/catalog_reorder.h"
#include "features/catalog/state/catalog_module.h"
#include "features/venues/data/venues_repository.h"

#include "common/json/lenient_lists.h"

#include <QStringList>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

namespace {

using Json = FoodsBackend::Json;

// Keeps the order of the records; an empty list gives an empty vector.
template <class List>
std::vector<Json> foodsBackendJsonOf(const List &items) {
    std::vector<Json> out;
    out.reserve(items.size());
    for (const auto &item : items)
        out.push_back(item.toJson());
    return out;
}

// The form's result carries these two id lists beside `payload`, not inside it, so they are read
// from the outer object.
catalog::FoodMutations::Extras extrasOf(const Json &result) {
    catalog::FoodMutations::Extras extras;
    extras.modifierGroupIds = lenient::optionalTextList(result, "modifierGroupIds");
    extras.dietaryTagIds = lenient::optionalTextList(result, "dietaryTagIds");
    return extras;
}

// The catalog's lists are keyed by "all" or a category id.
QString listKey(const QString &categoryId) { return categoryId.isEmpty() ? QStringLiteral("all") : categoryId; }

} // namespace

QCoro::Task<std::vector<Json>> CatalogFoodsBackend::listFoods(QString categoryId) {
    // Arguments are named: GCC 12 destroys temporaries inside co_await twice.
    auto &repository = catalog_.repository();
    // An empty id and the literal "all" both read every food; an id such as "12" reads that
    // category only.
    const bool all = listKey(categoryId) == QLatin1String("all");
    const std::optional<CachePolicy> policy;
    const catalog::CatalogApi::Fresh<catalog::CatalogRepository::Foods> onFresh;
    // A lambda coroutine reads its captures from the closure, not from its own frame. `fetch` is a
    // local of this coroutine and so stays alive until the last page has been awaited.
    const std::function<QCoro::Task<PageAnswer<catalog::Food>>(int)> fetch =
        [&repository, all, categoryId, policy, onFresh](int page) -> QCoro::Task<PageAnswer<catalog::Food>> {
        ApiResponse<catalog::CatalogRepository::Foods> answer;
        if (all)
            answer = co_await repository.getFoods(page, policy, onFresh);
        else
            answer = co_await repository.getCategoryFoods(categoryId, policy, onFresh, page);
        co_return PageAnswer<catalog::Food>::from(answer);
    };
    const QList<catalog::Food> foods = co_await fetchAllPages(fetch);
    co_return foodsBackendJsonOf(foods);
}

// Reads one page only and passes its `meta` on beside the foods, unlike listFoods(), which joins
// the pages into one list.
QCoro::Task<FoodsBackend::FoodsPage> CatalogFoodsBackend::listFoodsPage(QString categoryId, int page) {
    auto &repository = catalog_.repository();
    const std::optional<CachePolicy> policy;
    const catalog::CatalogApi::Fresh<catalog::CatalogRepository::Foods> onFresh;
    ApiResponse<catalog::CatalogRepository::Foods> answer;
    if (listKey(categoryId) == QLatin1String("all"))
        answer = co_await repository.getFoods(page, policy, onFresh);
    else
        answer = co_await repository.getCategoryFoods(categoryId, policy, onFresh, page);
    co_return FoodsPage{foodsBackendJsonOf(answer.data), answer.meta};
}

void CatalogFoodsBackend::invalidateCatalog() { catalog_.state().invalidateCatalog(); }

void CatalogFoodsBackend::clearResponseCache() { catalog_.state().clearResponseCache(); }

// The connection ends when `context` is destroyed, so the callback may use what `context` owns.
// `onSync` is called without a test and must not be empty.
void CatalogFoodsBackend::watchSync(QObject *context, std::function<void(const QStringList &)> onSync) {
    // The state has cleared the response cache by then, so the page's read goes to the cloud.
    QObject::connect(&catalog_.state(), &catalog::CatalogState::syncApplied, context,
                     [onSync = std::move(onSync)](const QStringList &entities) { onSync(entities); });
}

QCoro::Task<Json> CatalogFoodsBackend::draftFoodAssist(Json body) {
    catalog::CatalogImportClient ai(catalog_.api().client());
    // Awaited here rather than returned as a task, because `ai` is a local and must live until the
    // answer has arrived.
    co_return co_await ai.draftFoodAssist(body);
}

QCoro::Task<std::vector<Json>> CatalogFoodsBackend::listCategories() {
    auto &repository = catalog_.repository();
    const std::optional<CachePolicy> policy;
    const catalog::CatalogApi::Fresh<catalog::CatalogRepository::Categories> onFresh;
    // Walks the pages as listFoods() does, with the same need for the named `fetch` to outlive
    // each page's task.
    const std::function<QCoro::Task<PageAnswer<catalog::Category>>(int)> fetch =
        [&repository, policy, onFresh](int page) -> QCoro::Task<PageAnswer<catalog::Category>> {
        const auto answer = co_await repository.getCategories(page, policy, onFresh);
        co_return PageAnswer<catalog::Category>::from(answer);
    };
    const QList<catalog::Category> categories = co_await fetchAllPages(fetch);
    co_return foodsBackendJsonOf(categories);
}

QCoro::Task<Json> CatalogFoodsBackend::getFood(QString foodId) {
    // The form edits what the cloud holds now, not a cached copy.
    const std::optional<CachePolicy> fresh = CachePolicy{};
    const catalog::CatalogApi::Fresh<catalog::Food> onFresh;
    const auto answer = co_await catalog_.repository().getFood(foodId, fresh, onFresh);
    co_return answer.data.toJson();
}

// Lets the form open on an answer under a cache policy of 900 seconds (15 minutes), where
// getFood() passes a default policy instead. The returned food is the first answer; a newer one
// reaches the form through `onFresh`.
QCoro::Task<Json> CatalogFoodsBackend::getFoodForForm(QString foodId, FreshFood onFresh) {
    const std::optional<CachePolicy> policy = CachePolicy{std::chrono::seconds(900)};
    // Holds `onFresh` by value, so it stays valid even if it is called after this coroutine has
    // finished. An empty `onFresh` is allowed and skipped.
    const catalog::CatalogApi::Fresh<catalog::Food> fresh = [onFresh](const ApiResponse<catalog::Food> &answer) {
        if (onFresh) onFresh(answer.data.toJson());
    };
    const auto answer = co_await catalog_.repository().getFood(foodId, policy, fresh);
    co_return answer.data.toJson();
}

// `result` is the form's whole result: `payload` has the food's own fields, and the id lists go
// along as extras. The id returned is the one the mutation gives.
QCoro::Task<QString> CatalogFoodsBackend::createFood(QString categoryId, Json result) {
    const Json payload = lenient::objectOr(result, "payload");
    const auto extras = extrasOf(result);
    const QString key = listKey(categoryId);
    const QString id = co_await catalog_.foodMutations().createFood(key, payload, extras);
    co_return id;
}

QCoro::Task<void> CatalogFoodsBackend::updateFood(QString categoryId, QString foodId, Json result) {
    const Json payload = lenient::objectOr(result, "payload");
    const auto extras = extrasOf(result);
    // The key tells the mutation which of the catalog's lists the edit was made in, "all" when no
    // category was given.
    const QString key = listKey(categoryId);
    co_await catalog_.foodMutations().updateFood(key, foodId, payload, extras);
}

QCoro::Task<Json> CatalogFoodsBackend::getFoodBranchOverrides(QString foodId) {
    const auto answer = co_await venues_.getFoodBranchOverrides(foodId);
    co_return answer.data;
}

QCoro::Task<void> CatalogFoodsBackend::replaceFoodBranchOverrides(QString foodId, Json branches) {
    // The route takes an object, so a list [x, y] is sent as {"branches": [x, y]}.
    Json body = Json::object();
    body["branches"] = std::move(branches);
    co_await venues_.replaceFoodBranchOverrides(foodId, body);
}

QCoro::Task<void> CatalogFoodsBackend::deleteFood(QString categoryId, QString foodId) {
    const QString key = listKey(categoryId);
    co_await catalog_.foodMutations().commitDeleteFood(key, foodId);
}

QCoro::Task<std::vector<Json>> CatalogFoodsBackend::listDietaryTags() {
    auto &repository = catalog_.repository();
    // Tags have no category and no cache policy is passed; only the page number changes between
    // calls.
    const std::function<QCoro::Task<PageAnswer<catalog::DietaryTag>>(int)> fetch =
        [&repository](int page) -> QCoro::Task<PageAnswer<catalog::DietaryTag>> {
        const auto answer = co_await repository.getDietaryTags(page);
        co_return PageAnswer<catalog::DietaryTag>::from(answer);
    };
    const QList<catalog::DietaryTag> tags = co_await fetchAllPages(fetch);
    co_return foodsBackendJsonOf(tags);
}

QCoro::Task<FoodsBackend::FoodsPage> CatalogFoodsBackend::listDietaryTagsPage(int page) {
    const auto answer = co_await catalog_.repository().getDietaryTags(page);
    co_return FoodsPage{foodsBackendJsonOf(answer.data), answer.meta};
}

QCoro::Task<Json> CatalogFoodsBackend::getDietaryTag(QString tagId) {
    const auto answer = co_await catalog_.repository().getDietaryTag(tagId);
    co_return answer.data.toJson();
}

QCoro::Task<Json> CatalogFoodsBackend::createDietaryTag(Json body) {
    const catalog::DietaryTag tag = co_await catalog_.dietaryTagMutations().createDietaryTag(body);
    co_return tag.toJson();
}

QCoro::Task<Json> CatalogFoodsBackend::updateDietaryTag(QString tagId, Json body) {
    const catalog::DietaryTag tag = co_await catalog_.dietaryTagMutations().updateDietaryTag(tagId, body);
    co_return tag.toJson();
}

QCoro::Task<void> CatalogFoodsBackend::deleteDietaryTag(QString tagId) {
    // The page asks before deleting, so this is the delete itself, without the undo bar.
    auto &state = catalog_.state();
    // The answer is kept and looked at last: a delete that was only queued offline still refreshes
    // the tags and invalidates the catalog before the exception tells the page about the queue.
    const auto answer = co_await state.repository().deleteDietaryTag(tagId);
    co_await state.dietaryTags().forceRefresh();
    state.invalidateCatalog();
    if (answer.isOffline) throw OfflineSyncQueuedException();
}

QCoro::Task<QString> CatalogFoodsBackend::uploadImage(QByteArray bytes, std::function<void(double)> progress) {
    ResumableUploader uploader(api_);
    // Named, not built inside the co_await: GCC 12 destroys such temporaries twice.
    const ResumableUploader::Progress report = [progress](double fraction, int, int) {
        if (progress) progress(fraction);
    };
    // Moves the bytes into a local of this coroutine, so they stay in memory for the whole upload.
    const QByteArray data = std::move(bytes);
    const std::optional<QString> id = co_await uploader.uploadBytes(data, report);
    // An upload that yields no id is reported as a validation error, with a text telling the user
    // that the image file is empty.
    if (!id) throw AppError(AppErrorCode::validation, QStringLiteral("فایل تصویر خالی است."));
    co_return *id;
}

// The cloud is sent only ids it can know, each once: [a, temp_1, b, a] is sent as [a, b]. The
// local list is given the full order, so rows with a temporary id keep their place there.
QCoro::Task<void> CatalogFoodsBackend::reorderFoods(QString categoryId, QStringList fullOrder) {
    const QString key = listKey(categoryId);
    QStringList sent;
    for (const QString &id : fullOrder)
        if (!id.startsWith(QLatin1String("temp_")) && !sent.contains(id)) sent << id;
    // With nothing but temporary ids there is no request, and the local list is not reordered here
    // either.
    if (sent.isEmpty()) co_return;
    const Json body = catalog::reorderBody(sent, "food_id");
    auto &repository = catalog_.repository();
    if (key == QLatin1String("all"))
        co_await repository.reorderAllFoods(body);
    else
        co_await repository.reorderCategoryFoods(key, body);
    // The catalog's own list of that key shows the same order.
    catalog_.state().foods(key).applyOrder(fullOrder);
}

QCoro::Task<void> CatalogFoodsBackend::setFoodAvailability(QString categoryId, QString foodId, QString status) {
    Json payload = Json::object();
    payload["availability_status"] = status.toStdString();
    // Both fields come from the one status, so they cannot disagree: "active" gives true, and any
    // other text, even "Active", gives false.
    payload["is_active"] = status == QLatin1String("active");
    const QString key = listKey(categoryId);
    // Default extras name no modifier groups or tags; the payload holds the two availability
    // fields alone.
    const catalog::FoodMutations::Extras none;
    co_await catalog_.foodMutations().updateFood(key, foodId, payload, none);
}

QCoro::Task<void> CatalogFoodsBackend::replaceFoodDietaryTags(QString foodId, QStringList tagIds) {
    // Starting from an array makes an empty `tagIds` go out as [], not null. The list replaces the
    // food's tags as a whole, so callers must pass the ones to keep too.
    Json ids = Json::array();
    for (const QString &id : tagIds)
        ids.push_back(id.toStdString());
    const Json body = Json::object({{"dietary_tag_ids", ids}});
    co_await catalog_.repository().replaceDietaryTagsForFood(foodId, body);
    // The repository call bypasses the food mutations, so the catalog's state has to be told here.
    catalog_.state().invalidateCatalog();
}

QCoro::Task<void> CatalogFoodsBackend::replaceFoodModifierGroups(QString foodId, QStringList groupIds) {
    // Built as in replaceFoodDietaryTags(): the full list of groups, with [] for none.
    Json ids = Json::array();
    for (const QString &id : groupIds)
        ids.push_back(id.toStdString());
    const Json body = Json::object({{"modifier_group_ids", ids}});
    co_await catalog_.repository().replaceModifierGroupsForFood(foodId, body);
    catalog_.state().invalidateCatalog();
}

void CatalogFoodsBackend::foodsChanged(QString categoryId) {
    // The cached responses go first, so a list that reloads once invalidated cannot be filled from
    // an old answer. A food can stand in its category's list and in "all", so both are
    // invalidated; with an empty category id they are the same list.
    cached_.invalidateCacheGroup(QStringLiteral("GET|/v1/vendor/foods"));
    catalog_.state().foods(listKey(categoryId)).invalidate();
    catalog_.state().foods(QStringLiteral("all")).invalidate();
}

} // namespace qiro::app
