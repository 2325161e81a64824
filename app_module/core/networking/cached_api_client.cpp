#include "core/networking/cached_api_client.h"

#include "common/async/clock.h"
#include "common/async/notifier.h"
#include "common/async/spawn.h"
#include "core/errors/transport_errors.h"
#include "core/networking/api_client.h"

#include <QLoggingCategory>

#include <algorithm>

namespace qiro::app {

Q_LOGGING_CATEGORY(qiroCacheLog, "qiro.app.cache")

CachedApiClient::CachedApiClient(ApiClient &client, ApiCacheService &cache, TextSource vendorId, TextSource branchId)
    : client_(client), cache_(cache), vendorId_(std::move(vendorId)), branchId_(std::move(branchId)) {}

QString CachedApiClient::buildCacheKey(const QString &path, const Json &query) const {
    QStringList parts{QStringLiteral("GET"), path};
    if (query.is_object() && !query.empty()) {
        QStringList entries;
        for (const auto &[key, value] : query.items())
            entries << QString::fromStdString(key) + QLatin1Char('=') + ApiClient::queryValueText(value);
        std::sort(entries.begin(), entries.end(), [](const QString &a, const QString &b) { return a < b; });
        parts << entries.join(QLatin1Char('&'));
    }
    const auto vendor = vendorId_ ? vendorId_() : std::nullopt;
    if (vendor) parts << QStringLiteral("v:") + *vendor;
    const auto branch = branchId_ ? branchId_() : std::nullopt;
    if (branch) parts << QStringLiteral("b:") + *branch;
    return parts.join(QLatin1Char('|'));
}

QCoro::Task<ApiResponse<>> CachedApiClient::get(QString path, GetOptions options) {
    const quint64 generation = cache_.generation();
    QString key = buildCacheKey(path, options.query);
    if (options.requestScope) key += QStringLiteral("|scope:") + *options.requestScope;

    if (options.cachePolicy && options.cachePolicy->usesCache()) {
        if (auto cached = cache_.get(key)) {
            common::spawn(revalidate(key, path, options.query, *options.cachePolicy, generation,
                                     std::move(options.onBackgroundRefresh)),
                          QStringLiteral("CachedApiClient.revalidate"));
            co_return *cached;
        }
        Fetched fetched = co_await fetchAndCache(key, path, options.query, *options.cachePolicy);
        co_return ApiResponse<>(fetched.response);
    }

    if (auto inflight = cache_.getInflight(key)) co_return co_await inflight->get();
    auto future = ApiCacheService::Inflight::start(client_.get(path, options.query, true));
    cache_.setInflight(key, future);
    co_return co_await future.get();
}

QCoro::Task<CachedApiClient::Fetched> CachedApiClient::fetchAndCache(QString key, QString path, Json query,
                                                                     CachePolicy policy) {
    if (auto joined = cache_.getInflightWithMark(key)) {
        // The starter of that request stores its answer.
        // Plain statements around co_await: GCC 12 mishandles temporaries there.
        Fetched fetched;
        fetched.response = co_await joined->first.get();
        fetched.current = !*joined->second;
        co_return fetched;
    }
    auto future = ApiCacheService::Inflight::start(client_.get(path, query, true));
    const auto stale = cache_.setInflight(key, future);
    const quint64 generation = cache_.generation();
    Fetched fetched;
    fetched.response = co_await future.get();
    fetched.current = cache_.generation() == generation && !*stale;
    if (fetched.current) cache_.set(key, fetched.response, policy.ttl);
    co_return fetched;
}

QCoro::Task<void> CachedApiClient::revalidate(QString key, QString path, Json query, CachePolicy policy,
                                              quint64 generation,
                                              std::function<void(const ApiResponse<> &)> onBackgroundRefresh) {
    try {
        const Fetched fresh = co_await fetchAndCache(key, path, query, policy);
        // An answer that a write or a clear overtook is not fresher than what
        // the caller already has.
        if (!fresh.current || cache_.generation() != generation) co_return;
        if (onBackgroundRefresh) onBackgroundRefresh(fresh.response);
    } catch (const std::exception &e) {
        qCDebug(qiroCacheLog) << "[CachedApiClient] background refresh dropped:" << e.what();
    }
}

void CachedApiClient::invalidateForMutation(const QString &path) {
    cache_.invalidateGroup(path);
    const QString bare = path.section(QLatin1Char('?'), 0, 0);
    const QStringList parts = bare.split(QLatin1Char('/'));
    if (parts.size() >= 4) cache_.invalidateGroup(parts.mid(0, 5).join(QLatin1Char('/')));
}

QCoro::Task<ApiResponse<>> CachedApiClient::post(QString path, Json body) {
    ApiResponse<> response = co_await client_.post(path, std::move(body));
    invalidateForMutation(path);
    co_return response;
}

QCoro::Task<ApiResponse<>> CachedApiClient::put(QString path, Json body) {
    ApiResponse<> response = co_await client_.put(path, std::move(body));
    invalidateForMutation(path);
    co_return response;
}

QCoro::Task<ApiResponse<>> CachedApiClient::patch(QString path, Json body) {
    ApiResponse<> response = co_await client_.patch(path, std::move(body));
    invalidateForMutation(path);
    co_return response;
}

QCoro::Task<ApiResponse<>> CachedApiClient::del(QString path, Json body) {
    ApiResponse<> response = co_await client_.del(path, std::move(body));
    invalidateForMutation(path);
    co_return response;
}

QCoro::Task<ApiResponse<>> CachedApiClient::postMultipart(QString path, QMap<QString, QString> fields, QByteArray bytes,
                                                          QString fileName) {
    ApiResponse<> response = co_await client_.postMultipart(path, std::move(bytes), QStringLiteral("file"),
                                                            std::move(fileName), std::move(fields));
    invalidateForMutation(path);
    co_return response;
}

void CachedApiClient::invalidateCacheGroup(const QString &group) { cache_.invalidateGroup(group); }

namespace {
struct LookupRace {
    explicit LookupRace(common::Clock *clock) : done(clock) {}
    common::Notifier done;
    std::optional<ApiResponse<>> value;
    std::exception_ptr error;
};

QCoro::Task<void> runLookup(ApiClient *client, QString path, std::shared_ptr<LookupRace> race) {
    try {
        race->value = co_await client->get(path, Json::object(), true, CachedApiClient::kServerLookupTimeout);
    } catch (...) {
        race->error = std::current_exception();
    }
    race->done.notify();
}
} // namespace

QCoro::Task<ApiResponse<>> CachedApiClient::getFromServer(QString path) {
    auto race = std::make_shared<LookupRace>(&client_.clock());
    common::spawn(runLookup(&client_, path, race), QStringLiteral("CachedApiClient.getFromServer"));
    if (!co_await race->done.wait(kServerLookupTimeout)) throw TimeoutError(kServerLookupTimeout);
    if (race->error) std::rethrow_exception(race->error);
    co_return *race->value;
}

} // namespace qiro::app
