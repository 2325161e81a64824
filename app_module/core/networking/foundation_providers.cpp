#include "core/networking/foundation_providers.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/networking/api_cache_service.h"
#include "core/networking/api_client.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/cached_api_client.h"
#include "core/networking/error_logger.h"
#include "core/networking/network_online_notifier.h"
#include "core/networking/network_service.h"
#include "core/networking/server_clock.h"
#include "core/platform/networking/http_client.h"
#include "core/storage/shared_preferences.h"

#include <QLoggingCategory>

namespace qiro::app {

Q_LOGGING_CATEGORY(qiroProvidersLog, "qiro.app.providers")

namespace {
bool call(const std::function<bool()> &f) { return f && f(); }
} // namespace

FoundationProviders::FoundationProviders(const AppEnv &env, SharedPreferences *prefs, common::Clock &clock,
                                         AuthHooks hooks, std::unique_ptr<HttpClient> http)
    : env_(env), prefs_(prefs), clock_(clock), hooks_(std::move(hooks)) {
    serverClock_ = std::make_unique<ServerClock>(clock_);

    // The client.
    if (!http) http = createHttpClient(clock_);
    ApiClient::Sources sources;
    sources.accessToken = [this] { return hooks_.accessToken ? hooks_.accessToken() : std::nullopt; };
    sources.vendorId = [this] { return hooks_.vendorId ? hooks_.vendorId() : std::nullopt; };
    sources.deviceId = [this] { return deviceId(); };
    sources.isTokenExpiringSoon = [this] { return call(hooks_.hasSession) && call(hooks_.isAccessTokenExpiringSoon); };
    apiClient_ =
        std::make_unique<ApiClient>(env_.apiBaseUrl, std::make_unique<AppHttpMiddlewareClient>(std::move(http)),
                                    std::move(sources), serverClock_.get());
    ErrorLogger::setApiClient(apiClient_.get());
    ErrorLogger::setVendorIdResolver([this] { return hooks_.vendorId ? hooks_.vendorId() : std::nullopt; });

    auto &cb = apiClient_->callbacks();
    cb.onUnauthorized = [this]() -> QCoro::Task<void> {
        // Never clear a session that is being set up; the request ends at once.
        if (!call(hooks_.isAuthLoading) && call(hooks_.hasSession) && hooks_.handleUnauthorized)
            common::spawn(hooks_.handleUnauthorized(), QStringLiteral("handleUnauthorized"));
        co_return;
    };
    cb.onRefreshToken = [this]() -> QCoro::Task<bool> {
        if (!hooks_.handleRefreshToken) co_return false;
        co_return co_await hooks_.handleRefreshToken();
    };
    cb.onForbidden = [this] {
        if (!call(hooks_.isAuthLoading) && hooks_.refreshSessionSilently) {
            common::spawn([this]() -> QCoro::Task<void> { co_await hooks_.refreshSessionSilently(); },
                          QStringLiteral("refreshSession"));
        }
    };
    cb.onUpgradeRequired = [this](std::optional<common::json::Json> data) -> QCoro::Task<void> {
        if (hooks_.setBreakingUpdateFromPayload) hooks_.setBreakingUpdateFromPayload(std::move(data));
        co_return;
    };

    // The cache and the cached client.
    cache_ = std::make_unique<ApiCacheService>();
    cachedClient_ = std::make_unique<CachedApiClient>(
        *apiClient_, *cache_,
        [this] { return call(hooks_.hasSession) && hooks_.vendorId ? hooks_.vendorId() : std::nullopt; },
        [this] { return call(hooks_.hasSession) && hooks_.branchId ? hooks_.branchId() : std::nullopt; });

    // Reachability: every 2xx answer marks the cloud reachable, and renews a
    // token that ran out while the app was offline.
    network_ = std::make_unique<NetworkService>(*apiClient_, clock_);
    apiClient_->setOnRequestSucceeded(
        [this] {
            network_->markOnline();
            if (call(hooks_.hasSession) && call(hooks_.isAccessTokenExpiringSoon) && hooks_.handleRefreshToken) {
                common::spawn([this]() -> QCoro::Task<void> { co_await hooks_.handleRefreshToken(); },
                              QStringLiteral("handleRefreshToken"));
            }
        },
        network_.get());
    startTimer_ = clock_.createTimer();
    QObject::connect(startTimer_.get(), &common::Timer::timeout, network_.get(), [this] {
        try {
            network_->startListening();
        } catch (const std::exception &e) {
            qCDebug(qiroProvidersLog).noquote()
                << QStringLiteral("[NetworkProvider] startListening error caught: ") + QString::fromUtf8(e.what());
        }
    });
    startTimer_->start(std::chrono::milliseconds(0), true);
    online_ = std::make_unique<NetworkOnlineNotifier>(*network_);
    offline_ = std::make_unique<IsOfflineState>(*online_);

    invalidation_ = std::make_unique<CacheInvalidationRegistry>(*cache_);
}

FoundationProviders::~FoundationProviders() {
    invalidation_.reset();
    offline_.reset();
    online_.reset();
    if (startTimer_) startTimer_->stop();
    startTimer_.reset();
    apiClient_->clearOnRequestSucceeded(network_.get());
    network_->dispose();
    network_.reset();
    cachedClient_.reset();
    cache_.reset();
    apiClient_->close();
    if (ErrorLogger::apiClient() == apiClient_.get()) ErrorLogger::setApiClient(nullptr);
    apiClient_.reset();
}

std::optional<QString> FoundationProviders::deviceId() const {
    if (prefs_) {
        for (const char *key : {"qiro.vendor.auth.device_id.backup", "qiro.vendor.auth.device_id"}) {
            const auto value = prefs_->getString(QString::fromLatin1(key));
            if (value && !value->isEmpty()) return value;
        }
    }
    if (call(hooks_.hasSession) && hooks_.userId) return hooks_.userId();
    return std::nullopt;
}

} // namespace qiro::app
