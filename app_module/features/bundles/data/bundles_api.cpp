/*
 * Sends the bundle requests and turns each answer into bundles. A method builds its path and its
 * query or body, awaits the shared client, then swaps the raw data of the answer for the parsed
 * value through withData. Lists and single bundles each have one parser that accepts wrapped and
 * bare answers. Data those parsers refuse surfaces as a JsonError from the awaited task, except in
 * a background refresh, where it is dropped.
 */
#include "features/bundles/data/bundles_api.h"

#include "core/networking/api_path.h"
#include "core/networking/cached_api_client.h"

#include <chrono>

namespace qiro::app {

using namespace std::chrono_literals;

// Empty and "all" both mean no filter, so neither is sent, and a search of only spaces is dropped
// after trimming. For example, search " tea ", status "all", no venue and page 2 give page 2,
// per_page 50 and search "tea".
Json BundlesApi::listQuery(const QString &search, const QString &status, const QString &venueId, int page) {
    Json q = Json::object();
    q["page"] = page;
    q["per_page"] = kPerPage;
    if (!venueId.isEmpty() && venueId != QLatin1String("all")) q["venue_id"] = venueId.toStdString();
    if (!status.isEmpty() && status != QLatin1String("all")) q["status"] = status.toStdString();
    if (const QString s = search.trimmed(); !s.isEmpty()) q["search"] = s.toStdString();
    return q;
}

// Data in neither of the two forms gives an empty list, not an error. One element that is no
// object, or that Bundle::fromJson refuses, fails the whole page.
std::vector<Bundle> BundlesApi::bundlesOf(const Json &data) {
    const Json *list = nullptr;
    if (data.is_array())
        list = &data;
    else if (data.is_object() && data.contains("data") && data["data"].is_array())
        list = &data["data"];
    std::vector<Bundle> out;
    if (!list) return out;
    for (const Json &b : *list) {
        if (!b.is_object()) throw common::json::JsonError("an element of the bundle list is not an object");
        out.push_back(Bundle::fromJson(b));
    }
    return out;
}

// The wrapper is tested first, since it is an object as well and would otherwise be read as a
// bundle full of defaults. Null data gives such a default bundle, with an empty id, so callers of
// a route that answers without a body should not rely on its fields.
Bundle BundlesApi::bundleOf(const Json &data) {
    if (data.is_object() && data.contains("data") && data["data"].is_object()) return Bundle::fromJson(data["data"]);
    if (data.is_null()) return Bundle::fromJson(Json::object());
    if (!data.is_object()) throw common::json::JsonError("the bundle answer is not an object");
    return Bundle::fromJson(data);
}

// The strings are taken by value because a coroutine's frame keeps its own copies, while
// references could dangle once it suspends.
QCoro::Task<ApiResponse<std::vector<Bundle>>> BundlesApi::getBundles(QString search, QString status, QString venueId,
                                                                     int page) {
    CachedGetOptions options;
    options.query = listQuery(search, status, venueId, page);
    options.cachePolicy = CachePolicy{600s};
    // The callback does nothing, so a list refreshed in the background is not reported to the
    // caller.
    options.onBackgroundRefresh = [](const ApiResponse<> &) {};
    const QString path = kPath;
    const ApiResponse<> answer = co_await client_.get(path, std::move(options));
    co_return answer.withData(bundlesOf(answer.data));
}

// Can deliver twice: the awaited answer first, and a newer copy through onFresh if the client
// refreshes in the background.
QCoro::Task<ApiResponse<Bundle>> BundlesApi::getBundle(QString id, OnFresh onFresh) {
    CachedGetOptions options;
    options.cachePolicy = CachePolicy{900s};
    // onFresh is captured by copy, as the callback may run after this coroutine has ended. The try
    // block covers the call to onFresh as well, so a standard exception thrown by the receiver is
    // also swallowed.
    options.onBackgroundRefresh = [onFresh](const ApiResponse<> &fresh) {
        // Calling an empty std::function throws, and the default argument is an empty one.
        if (!onFresh) return;
        try {
            onFresh(fresh.withData(bundleOf(fresh.data)));
        } catch (const std::exception &) {
            // A fresh copy that cannot be read leaves the one on screen.
        }
    };
    const QString path = kPath + QLatin1Char('/') + apiPathSegment(id);
    const ApiResponse<> answer = co_await client_.get(path, std::move(options));
    co_return answer.withData(bundleOf(answer.data));
}

QCoro::Task<ApiResponse<Bundle>> BundlesApi::createBundle(Json body) {
    const QString path = kPath;
    const ApiResponse<> answer = co_await client_.post(path, std::move(body));
    co_return answer.withData(bundleOf(answer.data));
}

QCoro::Task<ApiResponse<Bundle>> BundlesApi::updateBundle(QString id, Json body) {
    const QString path = kPath + QLatin1Char('/') + apiPathSegment(id);
    const ApiResponse<> answer = co_await client_.put(path, std::move(body));
    co_return answer.withData(bundleOf(answer.data));
}

// Whatever the answer held is replaced by a default Json, so callers have only the rest of the
// response to go by.
QCoro::Task<ApiResponse<>> BundlesApi::deleteBundle(QString id) {
    const QString path = kPath + QLatin1Char('/') + apiPathSegment(id);
    const ApiResponse<> answer = co_await client_.del(path);
    co_return answer.withData(Json());
}

// Takes the wanted state rather than flipping the current one, so sending the same call twice asks
// for the same result.
QCoro::Task<ApiResponse<Bundle>> BundlesApi::toggleFeatured(QString id, bool featured) {
    const QString path = kPath + QLatin1Char('/') + apiPathSegment(id) + QStringLiteral("/feature");
    Json body = Json::object({{"is_featured", featured}});
    const ApiResponse<> answer = co_await client_.patch(path, std::move(body));
    co_return answer.withData(bundleOf(answer.data));
}

QCoro::Task<ApiResponse<Bundle>> BundlesApi::updateStatus(QString id, QString status) {
    const QString path = kPath + QLatin1Char('/') + apiPathSegment(id) + QStringLiteral("/status");
    Json body = Json::object({{"status", status.toStdString()}});
    const ApiResponse<> answer = co_await client_.patch(path, std::move(body));
    co_return answer.withData(bundleOf(answer.data));
}

QCoro::Task<ApiResponse<Bundle>> BundlesApi::duplicateBundle(QString id) {
    const QString path = kPath + QLatin1Char('/') + apiPathSegment(id) + QStringLiteral("/duplicate");
    const ApiResponse<> answer = co_await client_.post(path);
    co_return answer.withData(bundleOf(answer.data));
}

// The position in the array carries the new order: ids "b", "a" are sent as bundle_ids ["b", "a"].
// The list should therefore arrive already sorted as wanted.
QCoro::Task<ApiResponse<>> BundlesApi::reorderBundles(QStringList ids) {
    const QString path = kPath + QStringLiteral("/reorder");
    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(id.toStdString());
    Json body = Json::object({{"bundle_ids", list}});
    const ApiResponse<> answer = co_await client_.post(path, std::move(body));
    co_return answer.withData(Json());
}

} // namespace qiro::app
