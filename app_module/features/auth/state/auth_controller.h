#pragma once

#include "common/async/async_mutex.h"
#include "common/async/shared_task.h"
#include "core/config/app_env.h"
#include "core/state/state_base.h"
#include "core/storage/auth_storage.h"
#include "features/auth/domain/auth_session.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace qiro::common {
class Clock;
}

namespace qiro::app {

class ApiCacheService;
class AuthRepository;
class LocalAccountData;
class PreferencesStorage;
class ServerClock;

struct AuthState {
    bool isLoading = true;
    std::optional<AuthSession> session;
    bool isAuthenticated() const { return session && session->accessToken && !session->accessToken->isEmpty(); }
};

// The last phone number used to sign in, for the sign-in pages to fill in.
class AuthPhoneMemory : public StateBase {
    Q_OBJECT
public:
    explicit AuthPhoneMemory(PreferencesStorage &prefs, QObject *parent = nullptr);
    const QString &value() const { return value_; }
    void remember(const QString &phone);
    void rememberIfPhone(const QString &text);
    // "+", then 7 to 18 digits (any script), spaces or "-": the ASCII digits
    // without separators; otherwise "".
    static QString extractPhoneCandidate(const QString &text);

private:
    PreferencesStorage &prefs_;
    QString value_;
};

// The one writer of the signed-in state: restores it at start, stores new
// sessions (wiping another account's local data first), refreshes tokens,
// reacts to 401 and 403 and signs out. Session changes run one at a time; a
// generation counter voids results begun before a sign-out or reset.
class AuthController : public StateBase {
    Q_OBJECT
public:
    enum class NoticeKind { info, warning };
    struct Notice {
        NoticeKind kind;
        QString title;
        QString message;
        std::chrono::milliseconds duration;
    };

    struct Deps {
        AppEnv env;
        AuthRepository &repository;
        AuthStorage &storage;
        PreferencesStorage &preferences;
        ApiCacheService &cache;
        ServerClock &serverClock;
        LocalAccountData &localData;
        common::Clock &clock;
        // Whether this device works through a LAN hub right now.
        std::function<bool()> lanWorkerConnected;
        std::function<void(const Notice &)> notify;
    };

    explicit AuthController(Deps deps, QObject *parent = nullptr);
    ~AuthController() override;

    const AuthState &state() const { return state_; }
    const std::optional<AuthSession> &session() const { return state_.session; }
    bool isLoading() const { return state_.isLoading; }
    bool isAuthenticated() const { return state_.isAuthenticated(); }
    bool isAccessTokenExpiringSoon() const;
    int generation() const { return generation_; }
    AuthPhoneMemory &phoneMemory() { return phoneMemory_; }
    AuthRepository &repository() { return repository_; }
    // The LAN feature says whether this device works through a hub right now.
    void setLanWorkerConnected(std::function<bool()> connected) { lanWorkerConnected_ = std::move(connected); }

    QCoro::Task<void> bootstrap();
    QCoro::Task<void> setSession(AuthSession session, std::optional<int> expectedGeneration = std::nullopt);
    QCoro::Task<void> clearSession(int generation);
    QCoro::Task<bool> handleRefreshToken();
    QCoro::Task<void> handleUnauthorized();
    QCoro::Task<bool> refreshSession(bool silent = true);
    QCoro::Task<void> signout();
    QCoro::Task<void> updateProfile(QString firstName, QString lastName,
                                    std::optional<QString> avatarStagedUploadId = std::nullopt,
                                    bool removeAvatar = false);
    QCoro::Task<void> updateBusinessProfile(QString companyName, std::optional<QString> taxId);
    // Wipes this account's local data by hand; the session stays.
    QCoro::Task<void> flushLocalDataAndCaches();

    // The form base URLs are compared in.
    static QString normalizeApiUrl(const QString &url);
    // The message a blocked account switch fails with.
    static QString unsyncedChangesMessage();

signals:
    // The session was removed: contexts that follow it start afresh.
    void sessionCleared();
    // A local data reset finished.
    void localDataReset();

private:
    void publish(AuthState next);
    QCoro::Task<void> setSessionLocked(AuthSession session, std::optional<int> expectedGeneration);
    QCoro::Task<void> clearSessionLocked(int generation);
    QCoro::Task<bool> refreshOnce();
    QCoro::Task<void> resetLocalData(bool manual);
    std::optional<LocalDataOwner> readDataOwner(const std::optional<AuthSession> &session) const;
    static AuthSession mergeMe(const AuthSession &current, const AuthSession &me);
    void notify(NoticeKind kind, const QString &title, const QString &message, std::chrono::milliseconds d);

    AppEnv env_;
    AuthRepository &repository_;
    AuthStorage &storage_;
    PreferencesStorage &prefs_;
    ApiCacheService &cache_;
    ServerClock &serverClock_;
    LocalAccountData &localData_;
    common::Clock &clock_;
    std::function<bool()> lanWorkerConnected_;
    std::function<void(const Notice &)> notify_;
    AuthPhoneMemory phoneMemory_;

    AuthState state_;
    int generation_ = 0;
    common::AsyncMutex queue_;
    common::SharedTask<bool> refresh_;
    common::SharedTask<void> flush_;
};

} // namespace qiro::app
