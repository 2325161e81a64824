#pragma once

// The realtime link to the cloud: a Pusher protocol 7 client over a
// WebSocket, subscribed to the agent's private channel, with back-off,
// ping/pong and a broadcast of the notices it receives. Lives on the event
// thread.

#include "auth/auth_manager.h"
#include "cloud_link/cloud_link_settings.h"
#include "cloud_link/ws_messages.h"
#include "common/async/cancellation_token.h"
#include "common/async/notifier.h"
#include "server/client/server_client.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QUrl>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiro::agent {

// One subscriber of the supervisor's broadcast: the last 64 events sent
// after it subscribed.
class WsEventReceiver {
public:
    static constexpr std::size_t kCapacity = 64;

    std::optional<WsEvent> tryRecv();
    QCoro::Task<std::optional<WsEvent>> recv(std::chrono::milliseconds timeout);
    quint64 lost() const { return m_lost; }
    // Also signalled on every event (a loop waiting on several sources).
    void setWakeup(common::Notifier *wakeup) { m_wakeup = wakeup; }
    void push(const WsEvent &event);

private:
    std::deque<WsEvent> m_queue;
    common::Notifier m_notifier;
    common::Notifier *m_wakeup = nullptr;
    quint64 m_lost = 0;
};

class WsSupervisor : public std::enable_shared_from_this<WsSupervisor> {
public:
    static std::shared_ptr<WsSupervisor> create(std::shared_ptr<AuthManager> auth, std::shared_ptr<ServerClient> client,
                                                common::CancellationToken shutdown, CloudLinkSettings settings = {});
    ~WsSupervisor();

    WsConnectionState connection_state() const { return m_state; }
    void set_connection_state(WsConnectionState state);
    // Told on the event thread whenever the connection state changes.
    void set_state_listener(std::function<void()> listener) { m_stateListener = std::move(listener); }
    std::optional<QString> last_error() const { return m_lastError; }
    void set_last_error(std::optional<QString> error) { m_lastError = std::move(error); }
    std::optional<QDateTime> last_connected_at() const { return m_lastConnectedAt; }
    quint64 failures() const { return m_failures.load(); }
    bool connected() const { return m_connected.load(); }

    void request_reconnect();
    std::shared_ptr<WsEventReceiver> subscribe();

    // The auth-event receiver the loop waits on while not connected.
    void setAuthEvents(std::shared_ptr<AuthEventReceiver> receiver);

    // "wss://host/app/<key>?protocol=7&..." from the endpoints; nullopt when
    // the realtime URL cannot be used.
    static std::optional<QUrl> pusherUrl(const QString &wsBaseUrl, const QString &appKey, QString *error);
    QString channelName() const;

    // The loop; ends when the shutdown token is cancelled.
    QCoro::Task<void> run();

private:
    WsSupervisor() = default;
    struct Session;
    enum class SessionEnd { Failed, FailedPermanently, Lost, Reconnect, Shutdown };
    QCoro::Task<SessionEnd> runSession(QUrl url, std::shared_ptr<Session> session);
    QCoro::Task<void> authorizeAndSubscribe(std::shared_ptr<Session> session, QString socketId);
    void handleFrame(const std::shared_ptr<Session> &session, const QString &text);
    void broadcast(const WsEvent &event);
    void failSession(const std::shared_ptr<Session> &session, const QString &error, bool permanent = false);
    std::chrono::milliseconds backoff() const;

    std::shared_ptr<AuthManager> m_auth;
    std::shared_ptr<ServerClient> m_client;
    common::CancellationToken m_shutdown;
    CloudLinkSettings m_settings;
    // Every source the loop listens to signals this one.
    common::Notifier m_wake;
    bool m_reconnectRequested = false;
    std::atomic<quint64> m_failures{0};
    std::optional<QString> m_lastError;
    std::optional<QDateTime> m_lastConnectedAt;
    WsConnectionState m_state = WsConnectionState::Disconnected;
    std::atomic<bool> m_connected{false};
    std::vector<std::weak_ptr<WsEventReceiver>> m_receivers;
    std::function<void()> m_stateListener;
    std::shared_ptr<AuthEventReceiver> m_authEvents;
    QMetaObject::Connection m_authConnection;
};

} // namespace qiro::agent
