#pragma once

// The realtime side of the fake cloud: a WebSocket endpoint ("/app/{key}")
// speaking the Pusher channels protocol 7 the way a Reverb server does:
// connection_established, public / private / presence subscriptions with
// signature checks, ping/pong, unsubscribe, client events, and a test API to
// trigger events, ping or drop clients.

#include "common/http/http_server.h"
#include "common/json/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QWebSocket;

namespace qiro::testkit {

class FakePusherServer : public QObject {
    Q_OBJECT
public:
    // Test values only.
    static constexpr const char *kDefaultAppKey = "qiro-test-key";
    static constexpr const char *kDefaultAppSecret = "qiro-test-secret";

    // A frame a client sent.
    struct ClientFrame {
        QString socketId;
        QString event;
        QString channel;
        common::json::Json data; // as sent (object or string)
        QString text;            // the whole frame
    };

    explicit FakePusherServer(QObject *parent = nullptr);
    ~FakePusherServer() override;

    // Serves the endpoint on `server` at `path` (which must hold "{key}").
    void attach(common::http::HttpServer &server, const QString &path = QStringLiteral("/app/{key}"));

    void setAppCredentials(const QString &key, const QString &secret);
    QString appKey() const { return m_key; }
    QString appSecret() const { return m_secret; }
    void setActivityTimeout(int seconds) { m_activityTimeout = seconds; }

    // Hex HMAC-SHA256 over "socket_id:channel" (":channel_data" appended when given).
    static QByteArray signature(const QString &secret, const QString &socketId, const QString &channel,
                                const QString &channelData = {});
    // "key:signature", the "auth" value a client must send.
    QString authFor(const QString &socketId, const QString &channel, const QString &channelData = {}) const;

    // Sends an event to the channel's subscribers; `jsonData` goes out as the
    // frame's "data" string. Returns how many got it.
    int trigger(const QString &channel, const QString &event, const QByteArray &jsonData);
    // Sends a raw text frame to every client.
    void sendToAll(const QString &text);
    // Server-side "pusher:ping" to every client.
    void pingAll();
    // Closes every connection with the given WebSocket close code.
    void disconnectAll(int closeCode = 4200, const QString &reason = QStringLiteral("Server closed the connection"));

    int connectionCount() const;
    QStringList socketIds() const;
    bool isSubscribed(const QString &channel) const;
    QStringList channels() const; // channels with at least one subscriber
    QList<ClientFrame> receivedFrames() const { return m_frames; }
    QList<ClientFrame> receivedFrames(const QString &event) const;
    void clearReceivedFrames() { m_frames.clear(); }

    // Test waits (run the event loop until true or the time is up).
    bool waitForConnections(int count, int timeoutMs = 5000);
    bool waitForSubscription(const QString &channel, int timeoutMs = 5000);
    bool waitForFrame(const QString &event, int timeoutMs = 5000);

Q_SIGNALS:
    void clientConnected(const QString &socketId);
    void clientDisconnected(const QString &socketId);
    void subscribed(const QString &channel, const QString &socketId);
    void subscriptionRefused(const QString &channel, const QString &socketId);
    void frameReceived(const QString &event);

private:
    struct Client {
        QPointer<QWebSocket> socket;
        QString socketId;
        QSet<QString> channels;
        QHash<QString, common::json::Json> presence; // channel -> {"user_id", "user_info"}
    };

    void onOpen(QWebSocket *socket, const common::http::HttpRequest &request);
    void onMessage(Client *client, const QString &text);
    void onClosed(QWebSocket *socket);
    void subscribe(Client *client, const common::json::Json &data);
    void unsubscribe(Client *client, const QString &channel);
    void clientEvent(Client *client, const QString &event, const QString &channel, const common::json::Json &data);
    void send(Client *client, const common::json::Json &frame);
    void sendError(Client *client, const common::json::Json &code, const QString &message);
    Client *find(QWebSocket *socket);
    bool waitUntil(const std::function<bool()> &done, int timeoutMs);

    QString m_key = QString::fromLatin1(kDefaultAppKey);
    QString m_secret = QString::fromLatin1(kDefaultAppSecret);
    int m_activityTimeout = 30;
    int m_nextSocket = 0;
    std::vector<std::unique_ptr<Client>> m_clients;
    QList<ClientFrame> m_frames;
};

} // namespace qiro::testkit
