#pragma once

#include "common/async/async_mutex.h"
#include "common/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace qiro::common {
class Clock;
}

namespace qiro::app {

class SecureStorage;
class SharedPreferences;

namespace authkeys {
inline const QString session = QStringLiteral("qiro.vendor.auth.session");
inline const QString deviceId = QStringLiteral("qiro.vendor.auth.device_id");
inline const QString deviceIdBackup = QStringLiteral("qiro.vendor.auth.device_id.backup");
inline const QString apiBaseUrl = QStringLiteral("qiro.vendor.context.api_base_url");
inline const QString vendorId = QStringLiteral("qiro.vendor.context.vendor_id");
inline const QString userId = QStringLiteral("qiro.vendor.context.user_id");
inline const QString localDataOwner = QStringLiteral("qiro.vendor.local_data_owner");
inline const QString localDataResetPending = QStringLiteral("qiro.vendor.local_data_reset_pending");
} // namespace authkeys

// The account whose data this device holds.
struct LocalDataOwner {
    QString apiBaseUrl;
    std::optional<QString> userId;
    std::optional<QString> vendorId;

    common::json::Json toJson() const; // {"userId", "vendorId", "apiBaseUrl"}
    // Throws common::json::JsonError for a missing "apiBaseUrl" or a wrong type.
    static LocalDataOwner fromJson(const common::json::Json &json);

    friend bool operator==(const LocalDataOwner &, const LocalDataOwner &) = default;
};

// Who is signed in: the session (with its tokens) in secure storage only,
// the device id, the last active context, the owner of the local data and
// the pending-reset marker. The session is kept as the JSON map of the
// session record; `isValidSession` tells whether a stored map builds one.
class AuthStorage {
public:
    using SessionValidator = std::function<bool(const common::json::Json &)>;
    // Called with a description when a secret could not be removed (the
    // composition root reports it).
    using FailureReporter = std::function<void(const QString &message, const QString &error)>;

    AuthStorage(SecureStorage &secure, SharedPreferences *prefs, common::Clock &clock,
                SessionValidator isValidSession = {});

    void setFailureReporter(FailureReporter reporter) { reporter_ = std::move(reporter); }

    // Serialised with clearSession. A failed secure write is only logged.
    QCoro::Task<void> writeSession(common::json::Json session);
    // Two tries of 2 s each (100 ms apart after a failure); nothing when
    // absent, empty or unreadable. Keeps the session in memory.
    QCoro::Task<std::optional<common::json::Json>> readSession();
    std::optional<common::json::Json> readSessionFromBackupOnly() const { return memorySession_; }
    // Serialised with writeSession. Forgets the session in memory and in the
    // secure store; a delete that keeps failing is overwritten with an empty
    // value (which reads as no session) and reported.
    QCoro::Task<void> clearSession();

    // The device id from secure storage, else its preference copy, else a new
    // random one; written back to both.
    QCoro::Task<QString> ensureDeviceId();

    void updateActiveContext(const QString &apiBaseUrl, const std::optional<QString> &userId,
                             const std::optional<QString> &vendorId);
    void clearContext();
    std::optional<QString> getLastApiBaseUrl() const;
    std::optional<QString> getLastVendorId() const;
    std::optional<QString> getLastUserId() const;

    // Throws StateError "Could not save local data owner".
    void writeLocalDataOwner(const LocalDataOwner &owner);
    // Nothing when absent; throws on malformed JSON or a missing "apiBaseUrl".
    std::optional<LocalDataOwner> readLocalDataOwner() const;
    // Throws StateError "Could not mark account data for cleanup".
    void markLocalDataResetPending(bool manual);
    bool isLocalDataResetPending() const;
    bool isManualLocalDataResetPending() const;
    // Throws StateError "Could not finish account data cleanup".
    void finishLocalDataReset();

    static constexpr std::chrono::milliseconds kReadTimeout{2000};
    static constexpr std::chrono::milliseconds kReadRetryPause{100};

private:
    QCoro::Task<std::optional<QString>> readWithTimeout(const QString &key);
    std::optional<QString> pref(const QString &key) const;

    SecureStorage &secure_;
    SharedPreferences *prefs_;
    common::Clock &clock_;
    SessionValidator isValidSession_;
    FailureReporter reporter_;
    std::optional<common::json::Json> memorySession_;
    common::AsyncMutex chain_;
};

} // namespace qiro::app
