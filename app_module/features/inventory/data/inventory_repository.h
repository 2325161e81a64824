/*
 * Gives the inventory feature one object to call for stock, ingredients, recipes and transfers. It
 * holds nothing but its InventoryApi, so it caches no answers and calls need no set order. Texts
 * and JSON bodies are taken by value, so a task does not depend on the caller's own variables.
 */
#pragma once

#include "features/inventory/data/inventory_api.h"

#include <QList>

namespace qiro::app::inventory {

// What screens and mutations call: forwards to the API unchanged. These
// routes never queue offline; a failed write reaches its caller.
class InventoryRepository {
public:
    explicit InventoryRepository(ApiClient &client) : api_(client) {}

    // The reference points into this object and must not be kept longer than it; calls made
    // through it bypass the methods below.
    InventoryApi &api() { return api_; }

    QCoro::Task<ApiResponse<std::vector<BranchInventory>>> getBranchInventory(QString branchId);
    // One call loads one page, page 1 by default; a caller that wants more must ask for the next
    // number itself.
    QCoro::Task<ApiResponse<std::vector<InventoryTransfer>>> getTransfers(QString branchId, int page = 1);
    QCoro::Task<ApiResponse<std::vector<InventoryTransaction>>>
    getInventoryTransactions(QString branchId, std::optional<bool> excludePriceSetups, std::optional<QString> type,
                             int page = 1);
    QCoro::Task<ApiResponse<InventoryAnalytics>> getInventoryAnalytics(QString branchId, QString dateFrom,
                                                                       QString dateTo);
    QCoro::Task<ApiResponse<std::vector<Ingredient>>> getIngredients(std::optional<QString> search, int page = 1);
    // Every page of a search: for the pickers and the quick-create duplicate check.
    QCoro::Task<QList<Ingredient>> allIngredients(std::optional<QString> search);
    QCoro::Task<ApiResponse<Ingredient>> createIngredient(Json body);
    QCoro::Task<ApiResponse<Ingredient>> updateIngredient(QString id, Json body);
    QCoro::Task<ApiResponse<Json>> deleteIngredient(QString id);
    QCoro::Task<ApiResponse<std::vector<UnitCategory>>> getUnitCategories();
    QCoro::Task<ApiResponse<std::optional<Formula>>> getFoodFormula(QString foodId);
    QCoro::Task<ApiResponse<Formula>> upsertFoodFormula(QString foodId, Json body);
    QCoro::Task<ApiResponse<Json>> deleteFoodFormula(QString foodId);
    QCoro::Task<ApiResponse<std::optional<Formula>>> getModifierFormula(QString itemId);
    QCoro::Task<ApiResponse<Formula>> upsertModifierFormula(QString itemId, Json body);
    QCoro::Task<ApiResponse<Json>> deleteModifierFormula(QString itemId);
    QCoro::Task<ApiResponse<BranchInventory>> adjustInventory(QString branchId, Json body);
    // The idempotency key has no default, so each caller has to supply one.
    QCoro::Task<ApiResponse<InventoryTransfer>> recordTransfer(QString branchId, Json body, QString idempotencyKey);

private:
    // Held by value, so it is destroyed with the repository.
    InventoryApi api_;
};

} // namespace qiro::app::inventory
