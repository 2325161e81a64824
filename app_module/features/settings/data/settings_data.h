#pragma once

// The settings area's cloud records and clients: the account's sessions on
// other devices, and the one-time-code road to a new username or password.

#include "common/json/json.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace qiro::app {
class ApiClient;
class CachedApiClient;
} // namespace qiro::app

namespace qiro::app::settings {

using Json = common::json::Json;

// One session of the vendor account as the cloud lists it.
struct VendorSession {
    QString id;
    std::optional<QString> deviceName;
    QString platform = QStringLiteral("unknown");
    std::optional<QString> userAgent;
    bool isCurrent = false;
    std::optional<QDateTime> lastUsedAt;
    std::optional<QDateTime> createdAt;

    // Throws common::json::JsonError when a key holds a value of another kind.
    static VendorSession fromJson(const Json &json);

    std::optional<QDateTime> activityTime() const { return lastUsedAt ? lastUsedAt : createdAt; }
    bool isOnline(const QDateTime &now) const;
    QString formattedLastActive(const QDateTime &now) const;
    QString platformLabel() const;
    // `thisComputer` is used only for the current session.
    QString displayDeviceName(const QString &thisComputer) const;
    static std::optional<QString> parseModelFromUserAgent(const QString &userAgent);
};

// "This device" and the others, in list order. A list without a session
// marked current has no current one: the first session is not taken for
// this device (it would be listed, and revocable, twice).
struct SessionSplit {
    std::optional<VendorSession> current;
    QList<VendorSession> others;
};
SessionSplit splitSessions(const QList<VendorSession> &sessions);

class VendorSessionApi {
public:
    explicit VendorSessionApi(ApiClient &client, CachedApiClient *cache = nullptr) : client_(client), cache_(cache) {}
    QCoro::Task<QList<VendorSession>> getSessions();
    QCoro::Task<void> revokeSession(QString id);
    QCoro::Task<void> revokeOtherSessions();

private:
    void dropCachedList();
    ApiClient &client_;
    CachedApiClient *cache_;
};

// The username and password change, authorised by a code sent to the
// account's phone and the one-time token its verification gives.
class CredentialsApi {
public:
    explicit CredentialsApi(ApiClient &client) : client_(client) {}
    // The seconds before another code may be asked for ("resend_in", 60 when missing).
    QCoro::Task<int> requestCredentialsOtp();
    // The one-time token.
    QCoro::Task<QString> verifyCredentialsOtp(QString code);
    // Each value is sent only when given and not empty.
    QCoro::Task<void> updateCredentials(QString token, std::optional<QString> username, std::optional<QString> password,
                                        std::optional<QString> confirmation);

private:
    ApiClient &client_;
};

} // namespace qiro::app::settings
