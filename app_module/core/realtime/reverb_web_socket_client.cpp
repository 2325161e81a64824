/*
 * Speaks the Pusher protocol over a QWebSocket and turns its frames into notification payloads.
 * connect() stores the settings and startConnection() opens a pending socket; once open it becomes
 * the active one, the server's handshake brings a socket id, and each channel is authorised over
 * HTTP before its subscribe frame is sent. Failed attempts, lost connections and missing pongs
 * lead to scheduleReconnect(), which waits with a growing delay and starts again. A generation
 * number, raised whenever an active socket is set or dropped, lets a coroutine see after a wait
 * that its socket is gone.
 */
#include "core/realtime/reverb_web_socket_client.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/json/lenient_lists.h"
#include "core/networking/reply_wait.h"
#include "core/notifications/notification_service.h"
#include "core/platform/networking/http_client.h"

#include <QDebug>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>

namespace qiro::app {

using common::json::Json;
namespace lenient = common::json::lenient;

namespace {

// The last entry is the Android emulator's alias for the machine it runs on, so it counts as local
// like the loopback names.
const QStringList kLocalHosts = {QStringLiteral("127.0.0.1"), QStringLiteral("localhost"), QStringLiteral("10.0.2.2")};

bool nonEmpty(const std::optional<QString> &s) { return s && !s->isEmpty(); }

// Brings the spellings of a server event, the short name or the class name with or without its
// namespace, to one kind: "VendorOrderPlaced" gives "new_order". An unknown name gives an empty
// string, which the caller takes as no business event. The table is built once, on the first call.
QString eventKind(const QString &name) {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        const auto add = [&t](const char *kind, std::initializer_list<const char *> names) {
            for (const char *n : names)
                t.insert(QString::fromLatin1(n), QString::fromLatin1(kind));
        };
        add("new_order", {"new_order", "VendorOrderPlaced", "App\\Events\\VendorOrderPlaced"});
        add("order_status_changed",
            {"order_status_changed", "VendorOrderStatusChanged", "App\\Events\\VendorOrderStatusChanged"});
        add("order_cancelled", {"order_cancelled"});
        add("employee_permissions_updated",
            {"employee_permissions_updated", "EmployeePermissionsUpdated", "App\\Events\\EmployeePermissionsUpdated"});
        add("print_rules_updated", {"print_rules_updated", "PrintRulesUpdated", "App\\Events\\PrintRulesUpdated"});
        add("print_agent_updated", {"print_agent_updated", "PrintAgentUpdated", "App\\Events\\PrintAgentUpdated"});
        add("notification", {"notification"});
        return t;
    }();
    return table.value(name);
}

} // namespace

ReverbWebSocketClient::ReverbWebSocketClient(Deps deps, QObject *parent)
    : RealtimeService(parent),
      deps_(std::move(deps)),
      reconnectTimer_(deps_.clock.createTimer()),
      pingTimer_(deps_.clock.createTimer()),
      pongTimer_(deps_.clock.createTimer()),
      readyTimer_(deps_.clock.createTimer()) {
    reconnectTimer_->onTimeout([this] { startConnection(); });
    pingTimer_->onTimeout([this] {
        // A pong timer that is already running is left alone. Restarting it with each ping would
        // push the deadline out, and with pings closer together than kPongTimeout a dead socket
        // would go unnoticed. A ping that could not be sent starts no wait.
        if (sendPusherEvent(QStringLiteral("pusher:ping"), Json::object()) && !pongTimer_->isActive())
            pongTimer_->start(kPongTimeout, true);
    });
    pongTimer_->onTimeout([this] {
        // A socket that stopped answering looks open until the system notices;
        // Pusher's rule is to give up on it and connect afresh.
        qDebug().noquote() << QStringLiteral("[ReverbWS] No pong within %1s; reconnecting").arg(kPongTimeout.count());
        scheduleReconnect();
    });
    readyTimer_->onTimeout([this] {
        if (pending_) onPendingFailed(pending_, QStringLiteral("timed out after %1s").arg(kReadyTimeout.count()));
    });
}

ReverbWebSocketClient::~ReverbWebSocketClient() {
    disposed_ = true;
    stopped_ = true;
    dropPending();
    if (socket_) {
        // The signals are cut first, so that abort() cannot call back into an object that is being
        // destroyed.
        QObject::disconnect(socket_, nullptr, this, nullptr);
        socket_->abort();
        delete socket_.data();
    }
}

bool ReverbWebSocketClient::isAwaitingPong() const { return pongTimer_->isActive(); }

bool ReverbWebSocketClient::isAuthRetryPending(const QString &channel) const {
    const auto it = authRetryTimers_.find(channel);
    return it != authRetryTimers_.end() && it->second->isActive();
}

// Two more seconds for each attempt, up to ten: attempts 1, 2 and 3 wait 2, 4 and 6 s, and from
// the fifth on it is 10 s. The lower bound matters only for an attempt of 0 or less.
int ReverbWebSocketClient::backoffSeconds(int attempt) { return std::clamp(attempt * 2, 1, 10); }

// Each part comes from the settings if given there, else from the environment, else from a
// default, mostly derived from the API's address. With an https API on a remote host and nothing
// else configured, the result is wss on the same host, with port 443 left out of the URL.
QUrl ReverbWebSocketClient::resolveWebSocketUri(const std::optional<RealtimeConnectionSettings> &settings,
                                                const AppEnv &env, const QString &fallbackAppKey) {
    const QUrl api(env.apiBaseUrl);
    const QString apiHost = api.host();
    const bool apiHttps = api.scheme() == QLatin1String("https");
    const bool remote = !apiHost.isEmpty() && !kLocalHosts.contains(apiHost);

    QString scheme = settings && settings->scheme ? *settings->scheme : env.realtimeScheme;
    if (scheme.isEmpty()) scheme = apiHttps ? QStringLiteral("wss") : QStringLiteral("ws");
    // The HTTP names are accepted as well: https and wss become wss, any other value becomes ws.
    scheme = (scheme == QLatin1String("https") || scheme == QLatin1String("wss")) ? QStringLiteral("wss")
                                                                                  : QStringLiteral("ws");

    QString host = settings && settings->host ? *settings->host : env.realtimeHost;
    if (host.isEmpty()) host = apiHost;
    if (host.isEmpty()) host = QStringLiteral("127.0.0.1");
    const bool loopbackHost = host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1");
    // A loopback name would point at this device itself. When the API lives on a remote host or
    // behind the emulator's alias, the socket goes to the API's host instead.
    if (apiHost == QLatin1String("10.0.2.2") && loopbackHost)
        host = apiHost;
    else if (remote && loopbackHost)
        host = apiHost;

    // Either an encrypted socket scheme or an https API is enough, so this can be true while the
    // scheme is still ws.
    const bool secure = scheme == QLatin1String("wss") || apiHttps;
    const int defaultPort = secure ? 443 : 8081;
    int port = settings && settings->port ? *settings->port : env.realtimePort;
    if (port < 1) port = defaultPort;
    // Applies also to a port given in the settings. With a local API, 8080 and 8081 stay as they
    // are.
    if (remote && (port == 8081 || port == 8080) && secure) port = 443;

    // An empty key in the settings counts as not given. The fallback key is used only if the
    // environment has none either and the API's address contains kCloudDomain.
    QString key = settings && nonEmpty(settings->appKey) ? *settings->appKey : env.realtimeAppKey;
    if (key.isEmpty() && env.apiBaseUrl.contains(kCloudDomain)) key = fallbackAppKey;

    QUrl uri;
    uri.setScheme(scheme);
    uri.setHost(host);
    // A port is left out only when it is the default of the chosen scheme; ws on 443 keeps it in
    // the URL.
    if (!((port == 443 && scheme == QLatin1String("wss")) || (port == 80 && scheme == QLatin1String("ws"))))
        uri.setPort(port);
    uri.setPath(QStringLiteral("/app/") + key);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("protocol"), QStringLiteral("7"));
    query.addQueryItem(QStringLiteral("client"), QStringLiteral("js"));
    query.addQueryItem(QStringLiteral("version"), QStringLiteral("8.4.0-reverb"));
    query.addQueryItem(QStringLiteral("flash"), QStringLiteral("false"));
    uri.setQuery(query);
    return uri;
}

void ReverbWebSocketClient::connect(const RealtimeConnectionSettings &settings) {
    if (disposed_ || settings.token.isEmpty()) return;
    // Equal settings are skipped only while connected or connecting. During the wait for a
    // reconnect the same call cuts the wait short and starts at once, with the back-off reset.
    if (settings_ && *settings_ == settings && (connected_ || connecting_)) {
        qDebug().noquote() << QStringLiteral("[ReverbWS] Already %1 with same config. Skipping.")
                                  .arg(connected_ ? QStringLiteral("connected") : QStringLiteral("connecting"));
        return;
    }
    settings_ = settings;
    stopped_ = false;
    attempts_ = 0;
    reconnectTimer_->stop();
    startConnection();
}

void ReverbWebSocketClient::startConnection() {
    if (stopped_ || disposed_ || !settings_ || settings_->token.isEmpty() || connecting_) return;
    connecting_ = true;
    cleanupActiveSocket();
    const QUrl uri = resolveWebSocketUri(settings_, deps_.env, deps_.fallbackAppKey);
    qDebug().noquote() << "[ReverbWS] Connecting to " + uri.toString() + "...";
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    pending_ = socket;
    QObject::connect(socket, &QWebSocket::connected, this, [this, socket] { onPendingConnected(socket); });
    // The same signals serve both phases of a socket: while it is pending they mean a failed
    // attempt, later a lost connection. One failure can raise both error and disconnected;
    // handling the first detaches the socket from this object, so it is not counted twice.
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket == pending_)
            onPendingFailed(socket, socket->errorString());
        else
            onSocketClosed(socket);
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, socket](QAbstractSocket::SocketError) {
                         if (socket == pending_)
                             onPendingFailed(socket, socket->errorString());
                         else
                             onSocketError(socket);
                     });
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        if (socket == socket_) handleIncomingMessage(text);
    });
    // Limits only the opening of the WebSocket: the timer is stopped in onPendingConnected(),
    // before the Pusher handshake is handled.
    readyTimer_->start(kReadyTimeout, true);
    socket->open(uri);
}

void ReverbWebSocketClient::onPendingConnected(QWebSocket *socket) {
    if (socket != pending_) return;
    readyTimer_->stop();
    pending_ = nullptr;
    // An attempt that completes after a stop is closed again instead of becoming the active
    // socket.
    if (stopped_) {
        connecting_ = false;
        releaseSocket(socket);
        return;
    }
    socket_ = socket;
    ++generation_;
    connecting_ = false;
    setConnected(true);
    attempts_ = 0;
    // Channel authorisations are bound to a socket id, so a new socket starts with none.
    // Subscribing begins only when the server's handshake brings the new id.
    subscribed_.clear();
    authAttempts_.clear();
    qDebug().noquote() << "[ReverbWS] WebSocket connected successfully";
    startPingTimer();
}

void ReverbWebSocketClient::onPendingFailed(QWebSocket *socket, const QString &error) {
    if (socket != pending_) return;
    readyTimer_->stop();
    pending_ = nullptr;
    releaseSocket(socket);
    // Must be cleared for the reconnect to work: startConnection() returns at once while it is
    // set.
    connecting_ = false;
    qDebug().noquote() << "[ReverbWS] WebSocket connection failed: " + error;
    scheduleReconnect();
}

void ReverbWebSocketClient::onSocketClosed(QWebSocket *socket) {
    // A late signal after a stop, or from a socket that is no longer the active one, must not
    // start a reconnect.
    if (stopped_ || socket != socket_) return;
    qDebug().noquote() << QStringLiteral("[ReverbWS] WebSocket disconnected by server (code: %1)")
                              .arg(static_cast<int>(socket->closeCode()));
    scheduleReconnect();
}

void ReverbWebSocketClient::onSocketError(QWebSocket *socket) {
    if (stopped_ || socket != socket_) return;
    qDebug().noquote() << "[ReverbWS] WebSocket stream error: " + socket->errorString();
    scheduleReconnect();
}

void ReverbWebSocketClient::handleIncomingMessage(const QString &text) {
    // Any frame shows the connection is alive.
    pongTimer_->stop();
    Json frame;
    try {
        frame = common::json::parseStrict(text.toUtf8());
    } catch (const std::exception &e) {
        qDebug().noquote() << "[ReverbWS] Error parsing WebSocket frame: " << e.what();
        return;
    }
    if (!frame.is_object()) return;
    QString event = lenient::textFormOr(frame, "event");
    // Without the dot, ".new_order" finds the same entry in the table as "new_order".
    if (event.startsWith(u'.')) event.remove(0, 1);
    const QString channel = lenient::textFormOr(frame, "channel");
    const Json data = frame.contains("data") ? frame["data"] : Json();

    if (event == QLatin1String("pusher:connection_established")) {
        handleConnectionEstablished(data);
    } else if (event == QLatin1String("pusher:ping")) {
        sendPusherEvent(QStringLiteral("pusher:pong"), Json::object());
    } else if (event == QLatin1String("pusher:pong")) {
    } else if (event == QLatin1String("pusher_internal:subscription_succeeded")) {
        qDebug().noquote() << "[ReverbWS] Subscribed successfully to channel: " + channel;
    } else if (event == QLatin1String("pusher:error")) {
        qDebug().noquote() << "[ReverbWS] ⚠️ Pusher error: " + QString::fromStdString(data.dump());
    } else if (const QString kind = eventKind(event); !kind.isEmpty()) {
        handleBusinessEvent(kind, data);
    } else {
        qDebug().noquote() << "[ReverbWS] Event received: " + event;
    }
}

void ReverbWebSocketClient::handleConnectionEstablished(const Json &data) {
    // Pusher sends the handshake's data as text holding its JSON.
    const auto object = lenient::dataObject(data, lenient::Encoded::accepted);
    const QString socketId = object ? lenient::textFormOr(*object, "socket_id") : QString();
    if (socketId.isEmpty()) {
        qDebug().noquote() << "[ReverbWS] Could not extract socket_id from handshake";
        return;
    }
    qDebug().noquote() << "[ReverbWS] Handshake established with socket_id: " + socketId;
    // The server may ask for pings more often than every 30 s.
    if (const auto seconds = lenient::number(*object, "activity_timeout");
        seconds && *seconds >= 1 && *seconds < kPingInterval.count()) {
        // The server can only shorten the interval: 20 gives 20000 ms, while a value below 1 or
        // not below kPingInterval is ignored. cleanupActiveSocket() restores the default, so the
        // value holds for this connection only.
        pingInterval_ = std::chrono::milliseconds(static_cast<qint64>(*seconds * 1000));
        startPingTimer();
    }
    common::spawn(subscribeAll(socketId, generation_), QStringLiteral("[ReverbWS] subscriptions"));
}

// Picks the channels from the scope and joins them one after another. The vendor's own channel is
// used only when neither branches nor venues narrow the scope: vendor 5 alone gives
// private-vendor.5, while vendor 5 with current branch 2 and assigned branches 2 and 3 gives
// private-vendor.5.branch.2 and private-vendor.5.branch.3. Venues without a branch add no channel.
// An employee id adds the employee's channel in front.
QCoro::Task<void> ReverbWebSocketClient::subscribeAll(QString socketId, int generation) {
    if (!settings_) co_return;
    const RealtimeConnectionSettings s = *settings_;
    QStringList channels;
    if (nonEmpty(s.employeeId)) channels << QStringLiteral("private-employee.") + *s.employeeId;
    const bool vendor = nonEmpty(s.vendorId);
    if (s.branchIds.isEmpty() && s.venueIds.isEmpty() && !nonEmpty(s.branchId) && vendor)
        channels << QStringLiteral("private-vendor.") + *s.vendorId;
    if (vendor) {
        QStringList branches;
        if (nonEmpty(s.branchId)) branches << *s.branchId;
        for (const QString &b : s.branchIds)
            if (!branches.contains(b)) branches << b;
        for (const QString &b : branches)
            if (!b.isEmpty()) channels << QStringLiteral("private-vendor.%1.branch.%2").arg(*s.vendorId, b);
    }
    QPointer<ReverbWebSocketClient> self(this);
    for (const QString &channel : channels) {
        // Checked before each channel, because during the previous authorisation the client may
        // have been destroyed or the socket replaced.
        if (!self || self->generation_ != generation) co_return;
        co_await self->authorizeAndSubscribe(socketId, channel, generation);
    }
}

QString ReverbWebSocketClient::authUrl() const {
    QString base = deps_.env.apiBaseUrl;
    // Trailing slashes go first, so that the joined address has no double slash.
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("/broadcasting/auth");
}

// Has the API sign the socket id and channel name, then sends that signature in the subscribe
// frame. A 200 with a signature subscribes, and a 200 with an empty one ends without a retry;
// another status, a transport error or an answer that cannot be parsed goes to
// scheduleAuthRetry(). The parameters are taken by value because the coroutine outlives the
// caller's strings.
QCoro::Task<void> ReverbWebSocketClient::authorizeAndSubscribe(QString socketId, QString channel, int generation) {
    if (subscribed_.contains(channel)) co_return;
    // Asked for at each attempt, so that a token renewed since connect() is used. The stored one
    // serves only when the callback is absent or returns nothing.
    std::optional<QString> token = deps_.token ? deps_.token() : std::nullopt;
    if (!token && settings_) token = settings_->token;
    if (!nonEmpty(token)) {
        qDebug().noquote() << "[ReverbWS] Channel auth skipped (" + channel + "): no token available";
        co_return;
    }
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(authUrl());
    request.headers.set("Authorization", "Bearer " + token->toUtf8());
    request.headers.set("Content-Type", "application/json");
    request.headers.set("Accept", "application/json");
    Json body = Json::object();
    body["socket_id"] = socketId.toStdString();
    body["channel_name"] = channel.toStdString();
    request.body = QByteArray::fromStdString(body.dump());

    QPointer<ReverbWebSocketClient> self(this);
    common::Clock &clock = deps_.clock;
    int status = 0;
    QByteArray answer;
    QString failure;
    try {
        QPointer<QNetworkReply> reply = deps_.http.send(request);
        co_await waitForReply(reply, ReplyStage::Finished, clock, std::nullopt);
        // The client (and with it the reply) may be gone by now: shutting down.
        if (!reply) co_return;
        // Without an HTTP answer the attribute is missing and toInt() gives 0, which marks a
        // transport error below.
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer = reply->readAll();
        if (status == 0) failure = HttpClient::transportErrorText(reply);
        reply->deleteLater();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // The answer belongs to one socket id, so it is worthless once the socket has changed. From
    // here on members are reached through self, since the object may have been destroyed during
    // the wait.
    if (!self || self->generation_ != generation || !self->socket_) co_return;

    if (status == 200) {
        try {
            const Json parsed = common::json::parseStrict(answer);
            const QString auth = lenient::textFormOr(parsed, "auth");
            self->authAttempts_.remove(channel);
            if (auth.isEmpty()) co_return;
            // Marks the request as sent, not as confirmed; the server's subscription_succeeded is
            // only logged. The entry keeps the channel from being authorised twice on this socket.
            self->subscribed_.insert(channel);
            Json data = Json::object();
            data["channel"] = channel.toStdString();
            data["auth"] = auth.toStdString();
            self->sendPusherEvent(QStringLiteral("pusher:subscribe"), data);
            qDebug().noquote() << "[ReverbWS] Subscription request sent for " + channel;
            co_return;
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    if (!failure.isEmpty())
        qDebug().noquote() << "[ReverbWS] Error during channel auth (" + channel + "): " + failure;
    else
        qDebug().noquote() << QStringLiteral("[ReverbWS] Channel auth failed (%1): %2").arg(channel).arg(status);
    // A refused or failed authorisation would leave the channel silent for
    // the life of this socket: try again with the back-off.
    self->scheduleAuthRetry(socketId, channel, generation);
}

void ReverbWebSocketClient::scheduleAuthRetry(const QString &socketId, const QString &channel, int generation) {
    if (stopped_ || disposed_ || generation != generation_) return;
    // Counted per channel, so that one refused channel does not lengthen the waits of the others.
    const int attempt = ++authAttempts_[channel];
    const int delay = backoffSeconds(attempt);
    qDebug().noquote() << QStringLiteral("[ReverbWS] Retrying channel auth (%1) in %2s (attempt %3)")
                              .arg(channel)
                              .arg(delay)
                              .arg(attempt);
    auto &timer = authRetryTimers_[channel];
    if (!timer) {
        timer = deps_.clock.createTimer();
        timer->onTimeout([this, socketId, channel, generation] {
            if (generation != generation_ || !connected_) return;
            common::spawn(authorizeAndSubscribe(socketId, channel, generation),
                          QStringLiteral("[ReverbWS] channel auth retry"));
        });
    }
    timer->start(std::chrono::seconds(delay), true);
}

void ReverbWebSocketClient::handleBusinessEvent(const QString &name, const Json &data) {
    qDebug().noquote() << "[ReverbWS] ⚡ Realtime event received: " + name + " in < 10ms";
    // The data may be an object or text holding one; anything else is treated as an empty object,
    // so the event still goes out with its kind alone.
    Json map = lenient::dataObject(data, lenient::Encoded::accepted).value_or(Json::object());
    // A type in the data itself takes precedence over the one derived from the event's name.
    if (!map.contains("type")) map["type"] = name.toStdString();
    const NotificationPayload payload = NotificationPayload::fromMap(map, deps_.clock.now().toMSecsSinceEpoch());
    // Printer events bypass the notification service but are emitted like the others, so the
    // coordinator can reconcile them.
    const bool printerEvent =
        payload.type == NotificationType::printRulesUpdated || payload.type == NotificationType::printAgentUpdated;
    if (!printerEvent && deps_.notifications)
        common::spawn(deps_.notifications->handleIncomingNotification(payload, true),
                      QStringLiteral("[ReverbWS] notification"));
    if (!disposed_) emit eventReceived(payload);
}

void ReverbWebSocketClient::startPingTimer() { pingTimer_->start(pingInterval_); }

// Returns false when there is no active connection. True means only that the frame was handed to
// the socket, not that the server received it.
bool ReverbWebSocketClient::sendPusherEvent(const QString &event, const Json &data) {
    if (!socket_ || !connected_) return false;
    Json frame = Json::object();
    frame["event"] = event.toStdString();
    frame["data"] = data;
    socket_->sendTextMessage(QString::fromStdString(frame.dump()));
    return true;
}

void ReverbWebSocketClient::setConnected(bool connected) {
    // Repeated calls with the same state emit nothing, so listeners hear only real changes.
    if (connected_ == connected) return;
    connected_ = connected;
    if (!disposed_) emit connectionChanged(connected);
}

void ReverbWebSocketClient::scheduleReconnect() {
    setConnected(false);
    cleanupActiveSocket();
    // A reconnect already planned is kept, so several failures during one wait count as a single
    // attempt. The steps above run even when no reconnect follows.
    if (stopped_ || disposed_ || !settings_ || settings_->token.isEmpty() || reconnectTimer_->isActive()) return;
    ++attempts_;
    const int delay = backoffSeconds(attempts_);
    qDebug().noquote() << QStringLiteral("[ReverbWS] Reconnecting in %1s (attempt %2)...").arg(delay).arg(attempts_);
    reconnectTimer_->start(std::chrono::seconds(delay), true);
}

// The signals are cut before close(), or closing on purpose would come back as a lost connection
// and plan a reconnect. deleteLater() is needed because this can run inside one of the socket's
// own signals.
void ReverbWebSocketClient::releaseSocket(QWebSocket *socket) {
    if (!socket) return;
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->close(QWebSocketProtocol::CloseCodeNormal);
    socket->deleteLater();
}

void ReverbWebSocketClient::cleanupActiveSocket() {
    pingTimer_->stop();
    pongTimer_->stop();
    // Waiting retries carry the socket id of the connection being dropped.
    for (auto &[channel, timer] : authRetryTimers_)
        timer->stop();
    pingInterval_ = kPingInterval;
    if (socket_) {
        QWebSocket *old = socket_;
        // The pointer is cleared and the generation raised before the release, so work still
        // waiting on the old socket finds itself outdated when it resumes.
        socket_ = nullptr;
        ++generation_;
        releaseSocket(old);
    }
}

// Gives up a socket that is still opening; abort() ends it without a closing handshake.
// connecting_ is left for the caller to reset.
void ReverbWebSocketClient::dropPending() {
    readyTimer_->stop();
    if (pending_) {
        QWebSocket *p = pending_;
        pending_ = nullptr;
        QObject::disconnect(p, nullptr, this, nullptr);
        p->abort();
        p->deleteLater();
    }
}

void ReverbWebSocketClient::disconnect() {
    // Set first, so that nothing that follows can plan a reconnect; connect() lifts it again.
    stopped_ = true;
    // With an empty token startConnection() and scheduleReconnect() both stop, until connect()
    // brings new settings.
    if (settings_) settings_->token.clear();
    connecting_ = false;
    reconnectTimer_->stop();
    dropPending();
    cleanupActiveSocket();
    subscribed_.clear();
    authAttempts_.clear();
    setConnected(false);
    qDebug().noquote() << "[ReverbWS] Disconnected";
}

void ReverbWebSocketClient::dispose() {
    // Runs before disposed_ is set, because setConnected() is silent afterwards and listeners
    // would miss the last connectionChanged(false). Later calls of connect() do nothing.
    disconnect();
    disposed_ = true;
}

} // namespace qiro::app
