#pragma once

#include "common/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

namespace qiro::app {

class ApiClient;
class CachedApiClient;
namespace catalog {
class CatalogApi;
}
namespace inventory {
class InventoryRepository;
}

// What the food form's unavailability and inventory screens need of the cloud.
// Every write goes to the cloud only and throws AppError when it cannot be reached.
class FoodSectionsBackend {
public:
    using Json = common::json::Json;
    virtual ~FoodSectionsBackend() = default;

    // Out-of-stock windows of one food.
    virtual QCoro::Task<std::vector<Json>> listUnavailabilities(QString foodId) = 0;
    virtual QCoro::Task<Json> createUnavailability(QString foodId, Json body) = 0;
    virtual QCoro::Task<void> deleteUnavailability(QString foodId, QString unavailabilityId) = 0;
    // Ends what is active now, in one branch or (none) everywhere.
    virtual QCoro::Task<void> clearActiveUnavailabilities(QString foodId, std::optional<QString> branchId) = 0;

    // Inventory, as far as a food's recipe needs it.
    virtual QCoro::Task<std::vector<Json>> listIngredients(QString search) = 0;
    virtual QCoro::Task<Json> createIngredient(Json body) = 0;
    virtual QCoro::Task<std::vector<Json>> listUnitCategories() = 0;
    // The stored formula, or none when the food has none.
    virtual QCoro::Task<std::optional<Json>> getFoodFormula(QString foodId) = 0;
    virtual QCoro::Task<void> upsertFoodFormula(QString foodId, Json formula) = 0;
    virtual QCoro::Task<void> deleteFoodFormula(QString foodId) = 0;
};

// The AI's recipe suggestion for a food: {"food_id", "food_name", "venue_id"} in,
// the answer's data ({"ingredients", "suggested_new_ingredients", ...}) out.
class RecipeDraftAssistant {
public:
    using Json = common::json::Json;
    virtual ~RecipeDraftAssistant() = default;
    virtual QCoro::Task<Json> draftRecipe(Json body) = 0;
};

// Both on the vendor cloud's routes; a food's windows through the catalog's client, ingredients and unit categories through
// the inventory's repository (its search pages through every ingredient).
class CloudFoodSections : public FoodSectionsBackend, public RecipeDraftAssistant {
public:
    using Json = common::json::Json;
    CloudFoodSections(catalog::CatalogApi &catalog, CachedApiClient &cached, ApiClient &api,
                      inventory::InventoryRepository &inventory)
        : catalog_(catalog), cached_(cached), api_(api), inventory_(inventory) {}

    QCoro::Task<std::vector<Json>> listUnavailabilities(QString foodId) override;
    QCoro::Task<Json> createUnavailability(QString foodId, Json body) override;
    QCoro::Task<void> deleteUnavailability(QString foodId, QString unavailabilityId) override;
    QCoro::Task<void> clearActiveUnavailabilities(QString foodId, std::optional<QString> branchId) override;
    QCoro::Task<std::vector<Json>> listIngredients(QString search) override;
    QCoro::Task<Json> createIngredient(Json body) override;
    QCoro::Task<std::vector<Json>> listUnitCategories() override;
    QCoro::Task<std::optional<Json>> getFoodFormula(QString foodId) override;
    QCoro::Task<void> upsertFoodFormula(QString foodId, Json formula) override;
    QCoro::Task<void> deleteFoodFormula(QString foodId) override;
    QCoro::Task<Json> draftRecipe(Json body) override;

private:
    catalog::CatalogApi &catalog_;
    CachedApiClient &cached_;
    ApiClient &api_;
    inventory::InventoryRepository &inventory_;
};

} // namespace qiro::app
