/*
 * Passes inventory requests on to the API object held in api_ and returns its answers as tasks.
 * Most methods hand back the API's own task without awaiting it, so the answer, paging fields or
 * failure reaches the caller untouched. allIngredients differs: it is a coroutine that loads page
 * after page and returns a bare list, without the response wrapper.
 */
#include "features/inventory/data/inventory_repository.h"

#include "core/state/paged_list.h"

namespace qiro::app::inventory {

QCoro::Task<ApiResponse<std::vector<BranchInventory>>> InventoryRepository::getBranchInventory(QString branchId) {
    return api_.getBranchInventory(std::move(branchId));
}

QCoro::Task<ApiResponse<std::vector<InventoryTransfer>>> InventoryRepository::getTransfers(QString branchId, int page) {
    return api_.getTransfers(std::move(branchId), page);
}

QCoro::Task<ApiResponse<std::vector<InventoryTransaction>>>
InventoryRepository::getInventoryTransactions(QString branchId, std::optional<bool> excludePriceSetups,
                                              std::optional<QString> type, int page) {
    // An unset excludePriceSetups or type is passed on as unset, so the API can still tell "not
    // asked" from an explicit false.
    return api_.getInventoryTransactions(std::move(branchId), excludePriceSetups, std::move(type), page);
}

QCoro::Task<ApiResponse<InventoryAnalytics>>
InventoryRepository::getInventoryAnalytics(QString branchId, QString dateFrom, QString dateTo) {
    return api_.getInventoryAnalytics(std::move(branchId), std::move(dateFrom), std::move(dateTo));
}

QCoro::Task<ApiResponse<std::vector<Ingredient>>> InventoryRepository::getIngredients(std::optional<QString> search,
                                                                                      int page) {
    return api_.getIngredients(std::move(search), page);
}

// The lambda below captures this and reads api_ for each page it loads, so the repository must
// outlive the returned task, not just this call.
QCoro::Task<QList<Ingredient>> InventoryRepository::allIngredients(std::optional<QString> search) {
    // The lambda is itself a coroutine, and its captures live in the closure rather than in its
    // coroutine frame. Keeping it in a local holds this, and the search text, alive until the
    // co_await below has finished.
    const std::function<QCoro::Task<PageAnswer<Ingredient>>(int)> fetch =
        [this, search](int page) -> QCoro::Task<PageAnswer<Ingredient>> {
        // search is passed without a move because the same closure may be called again, for page
        // 2, 3 and so on, and needs the text each time.
        const ApiResponse<std::vector<Ingredient>> answer = co_await api_.getIngredients(search, page);
        co_return PageAnswer<Ingredient>::from(answer);
    };
    const QList<Ingredient> all = co_await fetchAllPages<Ingredient>(fetch);
    co_return all;
}

QCoro::Task<ApiResponse<Ingredient>> InventoryRepository::createIngredient(Json body) {
    return api_.createIngredient(std::move(body));
}

QCoro::Task<ApiResponse<Ingredient>> InventoryRepository::updateIngredient(QString id, Json body) {
    return api_.updateIngredient(std::move(id), std::move(body));
}

QCoro::Task<ApiResponse<Json>> InventoryRepository::deleteIngredient(QString id) {
    return api_.deleteIngredient(std::move(id));
}

QCoro::Task<ApiResponse<std::vector<UnitCategory>>> InventoryRepository::getUnitCategories() {
    return api_.getUnitCategories();
}

QCoro::Task<ApiResponse<std::optional<Formula>>> InventoryRepository::getFoodFormula(QString foodId) {
    // The optional inside the response lets an answer arrive with no formula in it; the upsert
    // below returns a plain Formula instead.
    return api_.getFoodFormula(std::move(foodId));
}

QCoro::Task<ApiResponse<Formula>> InventoryRepository::upsertFoodFormula(QString foodId, Json body) {
    return api_.upsertFoodFormula(std::move(foodId), std::move(body));
}

QCoro::Task<ApiResponse<Json>> InventoryRepository::deleteFoodFormula(QString foodId) {
    return api_.deleteFoodFormula(std::move(foodId));
}

QCoro::Task<ApiResponse<std::optional<Formula>>> InventoryRepository::getModifierFormula(QString itemId) {
    return api_.getModifierFormula(std::move(itemId));
}

QCoro::Task<ApiResponse<Formula>> InventoryRepository::upsertModifierFormula(QString itemId, Json body) {
    return api_.upsertModifierFormula(std::move(itemId), std::move(body));
}

QCoro::Task<ApiResponse<Json>> InventoryRepository::deleteModifierFormula(QString itemId) {
    return api_.deleteModifierFormula(std::move(itemId));
}

QCoro::Task<ApiResponse<BranchInventory>> InventoryRepository::adjustInventory(QString branchId, Json body) {
    return api_.adjustInventory(std::move(branchId), std::move(body));
}

QCoro::Task<ApiResponse<InventoryTransfer>> InventoryRepository::recordTransfer(QString branchId, Json body,
                                                                                QString idempotencyKey) {
    // The key goes through as given: nothing here creates, stores or renews one, so whether a
    // repeated transfer keeps its key is up to the caller.
    return api_.recordTransfer(std::move(branchId), std::move(body), std::move(idempotencyKey));
}

} // namespace qiro::app::inventory
