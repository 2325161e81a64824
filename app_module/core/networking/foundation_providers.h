#pragma once

#include "common/async/clock_fwd.h"
#include "common/json/json.h"
#include "core/config/app_env.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qiro::app {

class ApiCacheService;
class ApiClient;
class CacheInvalidationRegistry;
class CachedApiClient;
class HttpClient;
class IsOfflineState;
class NetworkOnlineNotifier;
class NetworkService;
class ServerClock;
class SharedPreferences;

// What the session side (auth controller, update notifier) offers the cloud
// client. Every function is read when it is needed, so the client always acts
// on the current session; any may be left empty.
struct AuthHooks {
    std::function<std::optional<QString>()> accessToken;
    std::function<std::optional<QString>()> vendorId;
    std::function<std::optional<QString>()> branchId;
    std::function<std::optional<QString>()> userId;
    std::function<bool()> hasSession;
    // True once the server-calibrated time is within 75 s of the token's expiry.
    std::function<bool()> isAccessTokenExpiringSoon;
    // True while the session is restored at start-up or being set up.
    std::function<bool()> isAuthLoading;
    std::function<QCoro::Task<void>()> handleUnauthorized;
    std::function<QCoro::Task<bool>()> handleRefreshToken;
    std::function<QCoro::Task<bool>()> refreshSessionSilently;
    std::function<void(std::optional<common::json::Json>)> setBreakingUpdateFromPayload;
};

// The cloud side of the composition root: the client with its callbacks, the
// response cache, the cached client, reachability and the cache-invalidation
// registry, built in dependency order and torn down in reverse.
class FoundationProviders {
public:
    // `http` replaces the system HTTP client (tests); `serverClock` may be
    // shared with the session record.
    FoundationProviders(const AppEnv &env, SharedPreferences *prefs, common::Clock &clock, AuthHooks hooks,
                        std::unique_ptr<HttpClient> http = nullptr);
    ~FoundationProviders();
    FoundationProviders(const FoundationProviders &) = delete;
    FoundationProviders &operator=(const FoundationProviders &) = delete;

    const AppEnv &env() const { return env_; }
    ServerClock &serverClock() { return *serverClock_; }
    ApiClient &apiClient() { return *apiClient_; }
    ApiCacheService &apiCacheService() { return *cache_; }
    CachedApiClient &cachedApiClient() { return *cachedClient_; }
    NetworkService &networkService() { return *network_; }
    NetworkOnlineNotifier &networkOnline() { return *online_; }
    IsOfflineState &isOffline() { return *offline_; }
    CacheInvalidationRegistry &cacheInvalidation() { return *invalidation_; }

    // The device id the client sends: the preference copy, else the legacy
    // preference, else the signed-in user's id.
    std::optional<QString> deviceId() const;

private:
    AppEnv env_;
    SharedPreferences *prefs_;
    common::Clock &clock_;
    AuthHooks hooks_;
    std::unique_ptr<ServerClock> serverClock_;
    std::unique_ptr<ApiClient> apiClient_;
    std::unique_ptr<ApiCacheService> cache_;
    std::unique_ptr<CachedApiClient> cachedClient_;
    std::unique_ptr<NetworkService> network_;
    std::unique_ptr<common::Timer> startTimer_;
    std::unique_ptr<NetworkOnlineNotifier> online_;
    std::unique_ptr<IsOfflineState> offline_;
    std::unique_ptr<CacheInvalidationRegistry> invalidation_;
};

} // namespace qiro::app
