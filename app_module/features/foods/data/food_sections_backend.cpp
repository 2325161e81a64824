#include "features/foods/data/food_sections_backend.h"

#include "core/networking/api_client.h"
#include "core/networking/api_path.h"
#include "core/networking/cached_api_client.h"
#include "features/inventory/data/inventory_repository.h"

namespace qiro::app {

namespace {

using Json = common::json::Json;

std::vector<Json> objectsOf(const Json &data) {
    std::vector<Json> out;
    if (!data.is_array()) return out;
    for (const Json &item : data)
        if (item.is_object()) out.push_back(item);
    return out;
}

// Changes of a food's availability make every cached food read stale.
const QString kFoodsGroup = QStringLiteral("GET|/v1/vendor/foods");

} // namespace

QCoro::Task<std::vector<Json>> CloudFoodSections::listUnavailabilities(QString foodId) {
    const QString path = apiPath(QStringLiteral("/v1/vendor/foods/%1/unavailabilities"), foodId);
    const Json query = Json::object();
    const auto answer = co_await api_.get(path, query);
    co_return objectsOf(answer.data);
}

QCoro::Task<Json> CloudFoodSections::createUnavailability(QString foodId, Json body) {
    const QString path = apiPath(QStringLiteral("/v1/vendor/foods/%1/unavailabilities"), foodId);
    const auto answer = co_await cached_.post(path, body);
    cached_.invalidateCacheGroup(kFoodsGroup);
    co_return answer.data;
}

QCoro::Task<void> CloudFoodSections::deleteUnavailability(QString foodId, QString unavailabilityId) {
    const QString path = apiPath(QStringLiteral("/v1/vendor/foods/%1/unavailabilities/%2"), foodId, unavailabilityId);
    const Json none;
    co_await cached_.del(path, none);
    cached_.invalidateCacheGroup(kFoodsGroup);
}

QCoro::Task<void> CloudFoodSections::clearActiveUnavailabilities(QString foodId, std::optional<QString> branchId) {
    const QString path = apiPath(QStringLiteral("/v1/vendor/foods/%1/unavailabilities/clear-active"), foodId);
    Json body = Json::object();
    if (branchId) body["branch_id"] = branchId->toStdString();
    co_await cached_.post(path, body);
    cached_.invalidateCacheGroup(kFoodsGroup);
}

QCoro::Task<std::vector<Json>> CloudFoodSections::listIngredients(QString search) {
    const QString trimmed = search.trimmed();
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
    if (!answer.data.is_object()) co_return std::nullopt;
    co_return answer.data;
}

QCoro::Task<void> CloudFoodSections::upsertFoodFormula(QString foodId, Json formula) {
    const QString path = apiPath(QStringLiteral("/v1/vendor/foods/%1/formula"), foodId);
    co_await cached_.put(path, formula);
}

QCoro::Task<void> CloudFoodSections::deleteFoodFormula(QString foodId) {
    const QString path = apiPath(QStringLiteral("/v1/vendor/foods/%1/formula"), foodId);
    const Json none;
    co_await cached_.del(path, none);
}

QCoro::Task<Json> CloudFoodSections::draftRecipe(Json body) {
    const QString path = QStringLiteral("/v1/vendor/ai/inventory/recipe-draft");
    const auto answer = co_await api_.post(path, body);
    co_return answer.data.is_null() ? Json(Json::object()) : answer.data;
}

} // namespace qiro::app
