/*
 * Turns each inventory call into one HTTP request and reads the answer into typed records. A
 * method builds its path and query or body, awaits the client, then swaps the raw data for the
 * parsed records through `withData`, so the rest of the answer travels on to the caller. Lists go
 * through `recordsOf`, single records through `dataObject`, which refuses an answer without its
 * record. A refusal throws inside the coroutine and reaches the caller when the task is awaited.
 * Parameters come by value because the coroutine's frame must own them across the await.
 */
#include "features/inventory/data/inventory_api.h"

#include "common/json/lenient_lists.h"
#include "core/networking/api_client.h"
#include "core/networking/api_path.h"

namespace qiro::app::inventory {

namespace lenient = common::json::lenient;

namespace {

// `tail` is appended as it stands, so it is either empty, for the inventory itself, or starts with
// its own slash: "/transfers" gives ".../inventory/transfers".
QString branchPath(const QString &branchId, const char *tail) {
    return QStringLiteral("/v1/vendor/branches/") + apiPathSegment(branchId) + QStringLiteral("/inventory") +
           QLatin1String(tail);
}

// An answer without its record fails like one of the wrong shape.
constexpr lenient::Refuse kRefuseData = lenient::refuseAsJsonError;
// Used for answers that must carry one record: the create, update, upsert, adjustment and transfer
// calls. Analytics passes `NoData::empty` instead, and the formula reads check the data
// themselves.
constexpr lenient::NoData kRecordRequired = lenient::NoData::refused;

} // namespace

QCoro::Task<ApiResponse<std::vector<BranchInventory>>> InventoryApi::getBranchInventory(QString branchId) {
    const QString path = branchPath(branchId, "");
    const Json query = Json::object();
    const ApiResponse<> answer = co_await client_.get(path, query);
    co_return answer.withData(recordsOf<BranchInventory>(answer.data));
}

// Reads a single page; a caller that wants the whole history has to ask for the following pages
// itself.
QCoro::Task<ApiResponse<std::vector<InventoryTransfer>>> InventoryApi::getTransfers(QString branchId, int page) {
    const QString path = branchPath(branchId, "/transfers");
    const Json query = Json::object({{"page", page}, {"per_page", kTransfersPerPage}});
    const ApiResponse<> answer = co_await client_.get(path, query);
    co_return answer.withData(recordsOf<InventoryTransfer>(answer.data));
}

QCoro::Task<ApiResponse<std::vector<InventoryTransaction>>>
InventoryApi::getInventoryTransactions(QString branchId, std::optional<bool> excludePriceSetups,
                                       std::optional<QString> type, int page) {
    const QString path = branchPath(branchId, "/transactions");
    Json query = Json::object({{"page", page}, {"per_page", kTransactionsPerPage}});
    if (type && !type->isEmpty()) query["type"] = type->toStdString();
    // Three states: none leaves the key out and the choice to the cloud, true sends 1 and false
    // sends 0. The flag goes out as a number, not as a JSON boolean.
    if (excludePriceSetups) query["exclude_price_setups"] = *excludePriceSetups ? 1 : 0;
    const ApiResponse<> answer = co_await client_.get(path, query);
    co_return answer.withData(recordsOf<InventoryTransaction>(answer.data));
}

QCoro::Task<ApiResponse<InventoryAnalytics>> InventoryApi::getInventoryAnalytics(QString branchId, QString dateFrom,
                                                                                 QString dateTo) {
    const QString path = branchPath(branchId, "/analytics");
    Json query = Json::object();
    // Each end is left out on its own when empty, so a range may be open on one side or on both.
    if (!dateFrom.isEmpty()) query["date_from"] = dateFrom.toStdString();
    if (!dateTo.isEmpty()) query["date_to"] = dateTo.toStdString();
    const ApiResponse<> answer = co_await client_.get(path, query);
    // Analytics with nothing to report may come without data.
    const Json &data = lenient::dataObject(answer.data, "data", kRefuseData, lenient::NoData::empty);
    co_return answer.withData(InventoryAnalytics::fromJson(data));
}

QCoro::Task<ApiResponse<std::vector<Ingredient>>> InventoryApi::getIngredients(std::optional<QString> search,
                                                                               int page) {
    const QString path = QStringLiteral("/v1/vendor/ingredients");
    Json query = Json::object({{"page", page}, {"per_page", kIngredientsPerPage}});
    // An empty search text is treated like none, so clearing a search field asks for the plain
    // list again.
    if (search && !search->isEmpty()) query["search"] = search->toStdString();
    const ApiResponse<> answer = co_await client_.get(path, query);
    co_return answer.withData(recordsOf<Ingredient>(answer.data));
}

QCoro::Task<ApiResponse<Ingredient>> InventoryApi::createIngredient(Json body) {
    const QString path = QStringLiteral("/v1/vendor/ingredients");
    // The body is sent as the caller built it; nothing here checks or completes it. The result is
    // read from the answer, so it holds what the cloud stored, such as the new id.
    const ApiResponse<> answer = co_await client_.post(path, body);
    co_return answer.withData(
        Ingredient::fromJson(lenient::dataObject(answer.data, "data", kRefuseData, kRecordRequired)));
}

QCoro::Task<ApiResponse<Ingredient>> InventoryApi::updateIngredient(QString id, Json body) {
    const QString path = QStringLiteral("/v1/vendor/ingredients/") + apiPathSegment(id);
    const ApiResponse<> answer = co_await client_.put(path, body);
    co_return answer.withData(
        Ingredient::fromJson(lenient::dataObject(answer.data, "data", kRefuseData, kRecordRequired)));
}

QCoro::Task<ApiResponse<Json>> InventoryApi::deleteIngredient(QString id) {
    const QString path = QStringLiteral("/v1/vendor/ingredients/") + apiPathSegment(id);
    // The delete calls pass a default-constructed Json as their body and hand one back as data.
    // Whatever data the cloud answers with is not read, so its shape cannot make a delete fail
    // here.
    const Json none;
    const ApiResponse<> answer = co_await client_.del(path, none);
    co_return answer.withData(Json());
}

QCoro::Task<ApiResponse<std::vector<UnitCategory>>> InventoryApi::getUnitCategories() {
    const QString path = QStringLiteral("/v1/vendor/unit-categories");
    const Json query = Json::object();
    const ApiResponse<> answer = co_await client_.get(path, query);
    co_return answer.withData(recordsOf<UnitCategory>(answer.data));
}

QCoro::Task<ApiResponse<std::optional<Formula>>> InventoryApi::getFoodFormula(QString foodId) {
    const QString path = QStringLiteral("/v1/vendor/foods/") + apiPathSegment(foodId) + QStringLiteral("/formula");
    const Json query = Json::object();
    const ApiResponse<> answer = co_await client_.get(path, query);
    std::optional<Formula> formula;
    // A food without a recipe is a normal result, so data that is no object, null for example,
    // gives an empty optional rather than an error. An object is parsed strictly, and a member of
    // the wrong kind still throws.
    if (answer.data.is_object()) formula = Formula::fromFoodJson(answer.data);
    co_return answer.withData(formula);
}

QCoro::Task<ApiResponse<Formula>> InventoryApi::upsertFoodFormula(QString foodId, Json body) {
    const QString path = QStringLiteral("/v1/vendor/foods/") + apiPathSegment(foodId) + QStringLiteral("/formula");
    const ApiResponse<> answer = co_await client_.put(path, body);
    // Unlike the read above, a write has to answer with the formula, so missing data is refused
    // here.
    co_return answer.withData(
        Formula::fromFoodJson(lenient::dataObject(answer.data, "data", kRefuseData, kRecordRequired)));
}

QCoro::Task<ApiResponse<Json>> InventoryApi::deleteFoodFormula(QString foodId) {
    const QString path = QStringLiteral("/v1/vendor/foods/") + apiPathSegment(foodId) + QStringLiteral("/formula");
    const Json none;
    const ApiResponse<> answer = co_await client_.del(path, none);
    co_return answer.withData(Json());
}

QCoro::Task<ApiResponse<std::optional<Formula>>> InventoryApi::getModifierFormula(QString itemId) {
    const QString path =
        QStringLiteral("/v1/vendor/modifier-items/") + apiPathSegment(itemId) + QStringLiteral("/formula");
    const Json query = Json::object();
    const ApiResponse<> answer = co_await client_.get(path, query);
    std::optional<Formula> formula;
    // Same rule as for foods, but the modifier reader is needed because the owner's id sits under
    // other keys.
    if (answer.data.is_object()) formula = Formula::fromModifierJson(answer.data);
    co_return answer.withData(formula);
}

QCoro::Task<ApiResponse<Formula>> InventoryApi::upsertModifierFormula(QString itemId, Json body) {
    const QString path =
        QStringLiteral("/v1/vendor/modifier-items/") + apiPathSegment(itemId) + QStringLiteral("/formula");
    const ApiResponse<> answer = co_await client_.put(path, body);
    co_return answer.withData(
        Formula::fromModifierJson(lenient::dataObject(answer.data, "data", kRefuseData, kRecordRequired)));
}

QCoro::Task<ApiResponse<Json>> InventoryApi::deleteModifierFormula(QString itemId) {
    const QString path =
        QStringLiteral("/v1/vendor/modifier-items/") + apiPathSegment(itemId) + QStringLiteral("/formula");
    const Json none;
    const ApiResponse<> answer = co_await client_.del(path, none);
    co_return answer.withData(Json());
}

// Answers with the branch's stock record for the adjusted ingredient, not with the adjustment
// itself, so the caller can replace its row with the result.
QCoro::Task<ApiResponse<BranchInventory>> InventoryApi::adjustInventory(QString branchId, Json body) {
    const QString path = branchPath(branchId, "/adjustments");
    const ApiResponse<> answer = co_await client_.post(path, body);
    co_return answer.withData(
        BranchInventory::fromJson(lenient::dataObject(answer.data, "data", kRefuseData, kRecordRequired)));
}

QCoro::Task<ApiResponse<InventoryTransfer>> InventoryApi::recordTransfer(QString branchId, Json body,
                                                                         QString idempotencyKey) {
    const QString path = branchPath(branchId, "/transfers");
    // The key travels as a header, apart from the body, and is sent exactly as given. Nothing here
    // creates one, so a retry counts as the same document only when the caller passes the first
    // attempt's key again.
    const ApiClient::Headers headers{{QStringLiteral("Idempotency-Key"), idempotencyKey}};
    const ApiResponse<> answer = co_await client_.postWithHeaders(path, body, headers);
    co_return answer.withData(
        InventoryTransfer::fromJson(lenient::dataObject(answer.data, "data", kRefuseData, kRecordRequired)));
}

} // namespace qiro::app::inventory
