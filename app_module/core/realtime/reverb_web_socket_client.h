#pragma once

#include "common/async/clock_fwd.h"
#include "common/json/json.h"
#include "core/config/app_env.h"
#include "core/realtime/realtime_service.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWebSocket;

namespace qiro::app {

class HttpClient;
class NotificationService;

// The cloud's realtime socket (Pusher protocol 7, as a Reverb server speaks
// it): one WebSocket, private channels authorised through
// "/broadcasting/auth", pings both ways, and reconnects with a bounded
// back-off. Business events become NotificationPayloads.
class ReverbWebSocketClient : public RealtimeService {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kPingInterval{30};
    static constexpr std::chrono::seconds kReadyTimeout{8};
    // Pusher's own limit for the answer to a ping.
    static constexpr std::chrono::seconds kPongTimeout{30};
    static inline const QString kCloudDomain = QStringLiteral("qiro.app");

    struct Deps {
        AppEnv env;
        NotificationService *notifications = nullptr; // may be absent
        // The current session's access token, or nothing.
        std::function<std::optional<QString>()> token;
        common::Clock &clock;
        // A plain client: no app headers, no token refresh.
        HttpClient &http;
        // The deployment's application key, used on the product's cloud when
        // neither the session nor the environment names one. A setting, never
        // built in.
        QString fallbackAppKey;
    };

    explicit ReverbWebSocketClient(Deps deps, QObject *parent = nullptr);
    ~ReverbWebSocketClient() override;

    void connect(const RealtimeConnectionSettings &settings) override;
    void disconnect() override;
    void dispose() override;
    bool isConnected() const override { return connected_; }

    bool isConnecting() const { return connecting_; }
    int reconnectAttempt() const { return attempts_; }
    QSet<QString> subscribedChannels() const { return subscribed_; }
    // A ping went out and nothing has come back since.
    bool isAwaitingPong() const;
    bool isAuthRetryPending(const QString &channel) const;
    const std::optional<RealtimeConnectionSettings> &settings() const { return settings_; }

    // The socket address for these settings (absent settings: the environment's).
    static QUrl resolveWebSocketUri(const std::optional<RealtimeConnectionSettings> &settings, const AppEnv &env,
                                    const QString &fallbackAppKey = {});
    // Seconds before reconnect attempt `attempt` (1-based): 2, 4, ... at most 10.
    static int backoffSeconds(int attempt);

    // One text frame as the socket hands it over (also the fuzzing entry).
    void handleIncomingMessage(const QString &text);

private:
    void startConnection();
    void onPendingConnected(QWebSocket *socket);
    void onPendingFailed(QWebSocket *socket, const QString &error);
    void onSocketClosed(QWebSocket *socket);
    void onSocketError(QWebSocket *socket);
    void handleConnectionEstablished(const common::json::Json &data);
    QCoro::Task<void> subscribeAll(QString socketId, int generation);
    QCoro::Task<void> authorizeAndSubscribe(QString socketId, QString channel, int generation);
    void scheduleAuthRetry(const QString &socketId, const QString &channel, int generation);
    void handleBusinessEvent(const QString &name, const common::json::Json &data);
    void startPingTimer();
    bool sendPusherEvent(const QString &event, const common::json::Json &data);
    void setConnected(bool connected);
    void scheduleReconnect();
    void cleanupActiveSocket();
    void dropPending();
    void releaseSocket(QWebSocket *socket);
    QString authUrl() const;

    Deps deps_;
    std::optional<RealtimeConnectionSettings> settings_;
    QPointer<QWebSocket> socket_;
    QPointer<QWebSocket> pending_;
    int generation_ = 0; // grows with every socket kept or dropped
    std::unique_ptr<common::Timer> reconnectTimer_;
    std::unique_ptr<common::Timer> pingTimer_;
    std::unique_ptr<common::Timer> pongTimer_;
    std::unique_ptr<common::Timer> readyTimer_;
    std::map<QString, std::unique_ptr<common::Timer>> authRetryTimers_;
    QHash<QString, int> authAttempts_;
    std::chrono::milliseconds pingInterval_{kPingInterval};
    bool connected_ = false;
    bool connecting_ = false;
    bool stopped_ = false;
    bool disposed_ = false;
    int attempts_ = 0;
    QSet<QString> subscribed_;
};

} // namespace qiro::app
