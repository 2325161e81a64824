#pragma once

#include "core/networking/api_cache_service.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace qiro::app {

class ApiClient;

struct CachedGetOptions {
    Json query = Json::object();
    std::optional<CachePolicy> cachePolicy;
    // Receives the fresh answer of a background revalidation.
    std::function<void(const ApiResponse<> &)> onBackgroundRefresh;
    // Keeps otherwise equal requests apart (a venue-wide and a scoped list).
    std::optional<QString> requestScope;
};

// The front the repositories use: GETs may be served from the cache and
// revalidated, equal GETs in flight share one request, and writes drop the
// cached GETs they may have made stale.
class CachedApiClient {
public:
    using TextSource = std::function<std::optional<QString>()>;

    using GetOptions = CachedGetOptions;

    static constexpr std::chrono::milliseconds kServerLookupTimeout{5000};

    CachedApiClient(ApiClient &client, ApiCacheService &cache, TextSource vendorId, TextSource branchId);

    QCoro::Task<ApiResponse<>> get(QString path, GetOptions options);
    // Not a default argument: GCC 12 frees a defaulted argument's temporary in
    // the caller's co_await while the coroutine frame still holds its copy.
    QCoro::Task<ApiResponse<>> get(QString path) { return get(std::move(path), GetOptions{}); }
    QCoro::Task<ApiResponse<>> post(QString path, Json body = nullptr);
    QCoro::Task<ApiResponse<>> put(QString path, Json body);
    QCoro::Task<ApiResponse<>> patch(QString path, Json body);
    QCoro::Task<ApiResponse<>> del(QString path, Json body = nullptr);
    QCoro::Task<ApiResponse<>> postMultipart(QString path, QMap<QString, QString> fields, QByteArray bytes,
                                             QString fileName);
    void invalidateCacheGroup(const QString &group);
    // A GET past the cache and the in-flight map, limited to 5 s in all.
    QCoro::Task<ApiResponse<>> getFromServer(QString path);

    // "GET|<path>[|<sorted query>][|v:<vendor>][|b:<branch>]"
    QString buildCacheKey(const QString &path, const Json &query) const;

    ApiCacheService &cache() { return cache_; }
    ApiClient &client() { return client_; }

private:
    struct Fetched {
        ApiResponse<> response;
        bool current = true; // no write or clear overtook the request
    };
    QCoro::Task<Fetched> fetchAndCache(QString key, QString path, Json query, CachePolicy policy);
    QCoro::Task<void> revalidate(QString key, QString path, Json query, CachePolicy policy, quint64 generation,
                                 std::function<void(const ApiResponse<> &)> onBackgroundRefresh);
    void invalidateForMutation(const QString &path);

    ApiClient &client_;
    ApiCacheService &cache_;
    TextSource vendorId_;
    TextSource branchId_;
};

} // namespace qiro::app
