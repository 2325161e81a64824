/*
 * Sends the requests of a menu import and of the food draft through the shared cached client and
 * reduces the answers to their data object. The session lookup turns data of another kind into
 * none; parse, commit and draft turn it into an empty object, so callers can look up members
 * without checking the kind first. A commit is the one call here that also drops cached catalog
 * reads.
 */
#include "features/catalog/data/catalog_import_client.h"

#include "core/networking/api_path.h"

#include "core/networking/cached_api_client.h"
#include "features/catalog/data/catalog_api.h"

namespace qiro::app::catalog {

QCoro::Task<std::optional<Json>> CatalogImportClient::getActiveImportSession(std::optional<QString> venueId) {
    CachedGetOptions options;
    options.query = Json::object();
    options.query["task_type"] = "catalog_import";
    // An empty venue id counts as no venue: the query then carries only the task type.
    if (venueId && !venueId->isEmpty()) options.query["venue_id"] = venueId->toStdString();
    const auto answer = co_await client_.get(QStringLiteral("/v1/vendor/ai/sessions/active"), options);
    if (!answer.data.is_object()) co_return std::nullopt;
    co_return answer.data;
}

QCoro::Task<Json> CatalogImportClient::parseMenuImport(QByteArray bytes, QString fileName,
                                                       std::optional<QString> venueId) {
    QMap<QString, QString> fields;
    if (venueId && !venueId->isEmpty()) fields.insert(QStringLiteral("venue_id"), *venueId);
    const auto answer =
        co_await client_.postMultipart(QStringLiteral("/v1/vendor/ai/catalog/import/parse"), fields, bytes, fileName);
    co_return answer.data.is_object() ? answer.data : Json::object();
}

QCoro::Task<Json> CatalogImportClient::commitMenuImport(Json body) {
    const auto answer = co_await client_.post(QStringLiteral("/v1/vendor/ai/catalog/import/commit"), body);
    // Reached only when the post returned, so a commit that throws leaves the cached lists in
    // place.
    for (const auto &g : {groups::kFoods, groups::kFoodsCount, groups::kCategories, groups::kMenus})
        client_.invalidateCacheGroup(g);
    co_return answer.data.is_object() ? answer.data : Json::object();
}

QCoro::Task<void> CatalogImportClient::cancelImportSession(QString sessionId) {
    const QString path = QStringLiteral("/v1/vendor/ai/sessions/") + apiPathSegment(sessionId);
    co_await client_.del(path);
}

QCoro::Task<Json> CatalogImportClient::draftFoodAssist(Json body) {
    const auto answer = co_await client_.post(QStringLiteral("/v1/vendor/ai/catalog/food-draft"), body);
    co_return answer.data.is_object() ? answer.data : Json::object();
}

} // namespace qiro::app::catalog
