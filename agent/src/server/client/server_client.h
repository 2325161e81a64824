#pragma once

// The agent's one client of the cloud REST API: the HTTP client with the
// identity headers and time-outs (5 s to connect, 30 s in all), the health
// of the REST link, access tokens with a single refresh at a time, and the
// cloud calls on the road of a job. Lives on the event thread.

#include "auth/auth_manager.h"
#include "common/async/async_mutex.h"
#include "common/async/clock.h"
#include "common/json/json.h"
#include "domain/server_print_job.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace qiro::agent {

// One cloud answer, or the lack of one.
struct CloudReply {
    bool answered = false; // false: connection, TLS or time-out failure, or a URL that does not parse
    int status = 0;
    QByteArray body;
    QString error; // the failure's description when not answered
    QList<QPair<QByteArray, QByteArray>> headers;

    bool isSuccess() const { return answered && status >= 200 && status <= 299; }
};

struct RestLinkStatus {
    QString status; // "connected", "degraded", "connecting" or "disconnected"
    std::optional<QString> lastError;
};

// The pairing session the window's pairing commands keep active.
struct ActivePairingSession {
    QString pairingIdentifier;
    QString serverUrl;
    QString expiresAt;
    std::uint64_t sessionId = 0;
};

class ServerClient : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{5000};
    static constexpr std::chrono::milliseconds kRequestTimeout{30000};

    // Throws AgentError::config "failed to parse header value" when the
    // version cannot be a header value.
    static std::shared_ptr<ServerClient> create(std::shared_ptr<AuthManager> auth, const QUuid &installationId,
                                                const QString &appVersion, common::Clock *clock = nullptr);
    ~ServerClient() override;

    // ---- HTTP ----
    // The identity headers, in the order they are sent.
    const QList<QPair<QByteArray, QByteArray>> &defaultHeaders() const { return m_headers; }
    // The cloud base URL without its trailing "/", then `route`.
    QString url(const QString &route) const;
    // Sends one request with the identity headers and time-outs. `body` is
    // sent as is (JSON); `bearer` becomes "Authorization: Bearer ...".
    QCoro::Task<CloudReply> send(QByteArray method, QString url, std::optional<QByteArray> body = std::nullopt,
                                 std::optional<QString> bearer = std::nullopt);

    // ---- REST link health ----
    void recordSuccess();
    void recordFailure(const QString &message);
    RestLinkStatus restStatus() const;
    // Told when a success or failure changes the status text.
    void setStatusListener(std::function<void()> listener) { m_statusListener = std::move(listener); }
    std::optional<QDateTime> lastSuccessAt() const { return m_lastSuccessAt; }
    std::optional<QString> lastError() const { return m_lastError; }

    // ---- Access tokens ----
    // The usable token, else (one refresh at a time) a refreshed one.
    QCoro::Task<QString> validAccessToken();
    // After the cloud answered 401 to `rejected`: a newer usable token if
    // another caller already replaced it, else a refresh.
    QCoro::Task<QString> refreshAfterUnauthorized(std::optional<QString> rejected);
    // One refresh request and its state step. Takes no lock: callers hold
    // refreshLock() around it.
    QCoro::Task<QString> refreshAccessToken();
    common::AsyncMutex &refreshLock() { return m_refreshLock; }

    // ---- Cloud calls ----
    QCoro::Task<std::vector<ServerPrintJob>> fetchJobs(std::optional<QString> cursor);
    QCoro::Task<void> postJobEvent(QString serverJobId, common::json::Json body);
    // Asks the cloud to forget the device; the outcome is not looked at.
    QCoro::Task<void> deleteDevice();

    // ---- Pairing-session state of the window's pairing commands ----
    common::AsyncMutex &pairingSessionLock() { return m_pairingSessionLock; }
    common::AsyncMutex &pairingPollLock() { return m_pairingPollLock; }
    std::optional<ActivePairingSession> &activePairingSession() { return m_activePairingSession; }
    std::uint64_t nextPairingSessionId() { return m_pairingSessionCounter++; }
    // The poll of a pairing session: the identifier travels percent-encoded.
    QString pairingTokenUrl(const QString &pairingIdentifier) const;

    AuthManager &auth() const { return *m_auth; }
    const std::shared_ptr<AuthManager> &authHandle() const { return m_auth; }
    const QUuid &installationId() const { return m_installationId; }
    const QString &appVersion() const { return m_appVersion; }

private:
    ServerClient(std::shared_ptr<AuthManager> auth, const QUuid &installationId, QString appVersion,
                 common::Clock *clock, QList<QPair<QByteArray, QByteArray>> headers);

    std::shared_ptr<AuthManager> m_auth;
    QUuid m_installationId;
    QString m_appVersion;
    common::Clock *m_clock;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QNetworkAccessManager *m_network = nullptr;

    std::optional<QDateTime> m_lastSuccessAt;
    std::optional<QString> m_lastError;
    std::function<void()> m_statusListener;
    common::AsyncMutex m_refreshLock;

    common::AsyncMutex m_pairingSessionLock;
    common::AsyncMutex m_pairingPollLock;
    std::optional<ActivePairingSession> m_activePairingSession;
    std::uint64_t m_pairingSessionCounter = 1;
};

} // namespace qiro::agent
