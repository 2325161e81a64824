/*
 * Serves a food's unavailability windows, ingredients, unit categories, formula and AI recipe
 * draft as plain Json over the vendor cloud. Windows go through catalog_ and inventory reads
 * through inventory_, whose typed records are turned back into Json here. The formula has its own
 * route: it is read through api_, but written and deleted through cached_. Nothing is caught, so a
 * failure in an awaited call reaches the caller.
 */
#include "features/foods/data/food_sections_backend.h"

#include "core/networking/api_client.h"
#include "core/networking/api_path.h"
#include "core/networking/cached_api_client.h"
#include "features/catalog/data/catalog_api.h"
#include "features/inventory/data/inventory_repository.h"

namespace qiro::app {

namespace {

using Json = common::json::Json;

} // namespace

// The windows go through the catalog's client, which drops the food reads they make stale.
QCoro::Task<std::vector<Json>> CloudFoodSections::listUnavailabilities(QString foodId) {
    const auto answer = co_await catalog_.getFoodUnavailabilities(foodId);
    std::vector<Json> out;
    out.reserve(answer.data.size());
    for (const catalog::FoodUnavailability &u : answer.data)
        out.push_back(u.toJson());
    co_return out;
}

QCoro::Task<Json> CloudFoodSections::createUnavailability(QString foodId, Json body) {
    const auto answer = co_await catalog_.createFoodUnavailability(foodId, body);
    co_return answer.data.toJson();
}

QCoro::Task<void> CloudFoodSections::deleteUnavailability(QString foodId, QString unavailabilityId) {
    co_await catalog_.deleteFoodUnavailability(foodId, unavailabilityId);
}

QCoro::Task<void> CloudFoodSections::clearActiveUnavailabilities(QString foodId, std::optional<QString> branchId) {
    co_await catalog_.clearActiveFoodUnavailabilities(foodId, branchId);
}

QCoro::Task<std::vector<Json>> CloudFoodSections::listIngredients(QString search) {
    const QString trimmed = search.trimmed();
    // A blank search must become no query instead of an empty one: "  rice " is sent as "rice",
    // while "   " trims to nothing and asks for the unfiltered list.
    const std::optional<QString> query = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    const QList<inventory::Ingredient> all = co_await inventory_.allIngredients(query);
    std::vector<Json> out;
    out.reserve(all.size());
    for (const inventory::Ingredient &i : all)
        out.push_back(i.toWireJson());
    co_return out;
}

QCoro::Task<Json> CloudFoodSections::createIngredient(Json body) {
    const auto answer = co_await inventory_.createIngredient(body);
    co_return answer.data.toWireJson();
}

QCoro::Task<std::vector<Json>> CloudFoodSections::listUnitCategories() {
    const auto answer = co_await inventory_.getUnitCategories();
    std::vector<Json> out;
    for (const inventory::UnitCategory &c : answer.data)
        out.push_back(c.toJson());
    co_return out;
}

QCoro::Task<std::optional<Json>> CloudFoodSections::getFoodFormula(QString foodId) {
    const QString path = apiPath(QStringLiteral("/v1/vendor/foods/%1/formula"), foodId);
    const Json query = Json::object();
    const auto answer = co_await api_.get(path, query);
    // Data that is not an object, such as null, means there is no formula. An empty object still
    // counts as one and is returned, so callers should test the optional and not its content.
    if (!answer.data.is_object()) co_return std::nullopt;
    co_return answer.data;
}

QCoro::Task<void> CloudFoodSections::upsertFoodFormula(QString foodId, Json formula) {
    const QString path = apiPath(QStringLiteral("/v1/vendor/foods/%1/formula"), foodId);
    co_await cached_.put(path, formula);
}

QCoro::Task<void> CloudFoodSections::deleteFoodFormula(QString foodId) {
    const QString path = apiPath(QStringLiteral("/v1/vendor/foods/%1/formula"), foodId);
    // A default-constructed Json is null, so the delete carries a null body, not an empty object.
    const Json none;
    co_await cached_.del(path, none);
}

QCoro::Task<Json> CloudFoodSections::draftRecipe(Json body) {
    const QString path = QStringLiteral("/v1/vendor/ai/inventory/recipe-draft");
    const auto answer = co_await api_.post(path, body);
    // Null data becomes {}, so callers can look up keys without a null check first. Other data
    // passes through unchanged, whatever its type.
    co_return answer.data.is_null() ? Json(Json::object()) : answer.data;
}

} // namespace qiro::app
