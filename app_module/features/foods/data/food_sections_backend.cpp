#include "features/foods/data/food_sections_backend.h"

#include "core/networking/api_client.h"
#include "core/networking/cached_api_client.h"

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
    const QString path = QStringLiteral("/v1/vendor/foods/%1/unavailabilities").arg(foodId);
    const Json query = Json::object();
    const auto answer = co_await api_.get(path, query);
    co_return objectsOf(answer.data);
}

QCoro::Task<Json> CloudFoodSections::createUnavailability(QString foodId, Json body) {
    const QString path = QStringLiteral("/v1/vendor/foods/%1/unavailabilities").arg(foodId);
    const auto answer = co_await cached_.post(path, body);
    cached_.invalidateCacheGroup(kFoodsGroup);
    co_return answer.data;
}

QCoro::Task<void> CloudFoodSections::deleteUnavailability(QString foodId, QString unavailabilityId) {
    const QString path = QStringLiteral("/v1/vendor/foods/%1/unavailabilities/%2").arg(foodId, unavailabilityId);
    const Json none;
    co_await cached_.del(path, none);
    cached_.invalidateCacheGroup(kFoodsGroup);
}

QCoro::Task<void> CloudFoodSections::clearActiveUnavailabilities(QString foodId, std::optional<QString> branchId) {
    const QString path = QStringLiteral("/v1/vendor/foods/%1/unavailabilities/clear-active").arg(foodId);
    Json body = Json::object();
    if (branchId) body["branch_id"] = branchId->toStdString();
    co_await cached_.post(path, body);
    cached_.invalidateCacheGroup(kFoodsGroup);
}

QCoro::Task<std::vector<Json>> CloudFoodSections::listIngredients(QString search) {
    Json query = Json::object();
    query["page"] = 1;
    query["per_page"] = 100;
    if (!search.trimmed().isEmpty()) query["search"] = search.trimmed().toStdString();
    const QString path = QStringLiteral("/v1/vendor/ingredients");
    const auto answer = co_await api_.get(path, query);
    co_return objectsOf(answer.data);
}

QCoro::Task<Json> CloudFoodSections::createIngredient(Json body) {
    const QString path = QStringLiteral("/v1/vendor/ingredients");
    const auto answer = co_await api_.post(path, body);
    co_return answer.data;
}

QCoro::Task<std::vector<Json>> CloudFoodSections::listUnitCategories() {
    const QString path = QStringLiteral("/v1/vendor/unit-categories");
    const Json query = Json::object();
    const auto answer = co_await api_.get(path, query);
    co_return objectsOf(answer.data);
}

QCoro::Task<std::optional<Json>> CloudFoodSections::getFoodFormula(QString foodId) {
    const QString path = QStringLiteral("/v1/vendor/foods/%1/formula").arg(foodId);
    const Json query = Json::object();
    const auto answer = co_await api_.get(path, query);
    if (!answer.data.is_object()) co_return std::nullopt;
    co_return answer.data;
}

QCoro::Task<void> CloudFoodSections::upsertFoodFormula(QString foodId, Json formula) {
    const QString path = QStringLiteral("/v1/vendor/foods/%1/formula").arg(foodId);
    co_await cached_.put(path, formula);
}

QCoro::Task<void> CloudFoodSections::deleteFoodFormula(QString foodId) {
    const QString path = QStringLiteral("/v1/vendor/foods/%1/formula").arg(foodId);
    const Json none;
    co_await cached_.del(path, none);
}

QCoro::Task<Json> CloudFoodSections::draftRecipe(Json body) {
    const QString path = QStringLiteral("/v1/vendor/ai/inventory/recipe-draft");
    const auto answer = co_await api_.post(path, body);
    co_return answer.data.is_null() ? Json(Json::object()) : answer.data;
}

} // namespace qiro::app
