/*
 * Declares the awaitable calls for stock, transfers, transactions, analytics, ingredients and
 * formulas. They share just the HTTP client, so no call depends on an earlier one. Results come
 * wrapped in `ApiResponse`, already parsed into the inventory models.
 */
#pragma once

#include "core/errors/api_response.h"
#include "features/inventory/data/inventory_models.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace qiro::app {
// A forward declaration is enough here, since the class holds just a reference to the client.
class ApiClient;
}

namespace qiro::app::inventory {

// The inventory's cloud routes. Keeps nothing: every call is a request; the
// answers are read into the inventory records (a wrong kind throws).
class InventoryApi {
public:
    // The client is borrowed, not owned, and has to outlive this object and its running requests.
    explicit InventoryApi(ApiClient &client) : client_(client) {}

    // Sent as "per_page" with the matching list call; page numbers start at 1 by default.
    static constexpr int kIngredientsPerPage = 100;
    static constexpr int kTransfersPerPage = 15;
    static constexpr int kTransactionsPerPage = 20;

    QCoro::Task<ApiResponse<std::vector<BranchInventory>>> getBranchInventory(QString branchId);
    QCoro::Task<ApiResponse<std::vector<InventoryTransfer>>> getTransfers(QString branchId, int page = 1);
    // `excludePriceSetups` none means the filter is not sent, which differs from false. An empty
    // `type` is the same as none.
    QCoro::Task<ApiResponse<std::vector<InventoryTransaction>>>
    getInventoryTransactions(QString branchId, std::optional<bool> excludePriceSetups, std::optional<QString> type,
                             int page = 1);
    QCoro::Task<ApiResponse<InventoryAnalytics>> getInventoryAnalytics(QString branchId, QString dateFrom,
                                                                       QString dateTo);
    QCoro::Task<ApiResponse<std::vector<Ingredient>>> getIngredients(std::optional<QString> search, int page = 1);
    QCoro::Task<ApiResponse<Ingredient>> createIngredient(Json body);
    QCoro::Task<ApiResponse<Ingredient>> updateIngredient(QString id, Json body);
    QCoro::Task<ApiResponse<Json>> deleteIngredient(QString id);
    QCoro::Task<ApiResponse<std::vector<UnitCategory>>> getUnitCategories();
    // An empty optional means the food has no formula; the upsert below always yields one or
    // throws.
    QCoro::Task<ApiResponse<std::optional<Formula>>> getFoodFormula(QString foodId);
    QCoro::Task<ApiResponse<Formula>> upsertFoodFormula(QString foodId, Json body);
    QCoro::Task<ApiResponse<Json>> deleteFoodFormula(QString foodId);
    QCoro::Task<ApiResponse<std::optional<Formula>>> getModifierFormula(QString itemId);
    QCoro::Task<ApiResponse<Formula>> upsertModifierFormula(QString itemId, Json body);
    QCoro::Task<ApiResponse<Json>> deleteModifierFormula(QString itemId);
    QCoro::Task<ApiResponse<BranchInventory>> adjustInventory(QString branchId, Json body);
    // A stock document. The key is the form's one "Idempotency-Key", the same on every retry.
    QCoro::Task<ApiResponse<InventoryTransfer>> recordTransfer(QString branchId, Json body, QString idempotencyKey);

private:
    ApiClient &client_;
};

} // namespace qiro::app::inventory
