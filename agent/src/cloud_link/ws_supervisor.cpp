/*
 * Keeps a realtime session open while the device is paired and hands the server's notices to the
 * subscribers. run() opens one session at a time through runSession() and waits between attempts.
 * Socket callbacks pass text to handleFrame(), which leads from the connection frame through
 * authorizeAndSubscribe() to the confirmed subscription. A failure is only marked on the session
 * by failSession(); runSession() then sees the mark, ends the loop and disposes of the socket.
 * Pairing changes, reconnect requests, failures and the shutdown share one wake-up, so the loops
 * check their conditions again after each wait.
 */
#include "cloud_link/ws_supervisor.h"

#include "common/json/lenient.h"

#include "common/async/spawn.h"
#include "server/client/describe_server_error.h"

#include <QLoggingCategory>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>

Q_LOGGING_CATEGORY(lcWsSupervisor, "qiro_print_agent_lib::server::ws_supervisor")

namespace qiro::agent {

namespace lenient = common::json::lenient;

using common::json::Json;
using namespace std::chrono_literals;

// ---- receiver ----

std::optional<WsEvent> WsEventReceiver::tryRecv() {
    if (m_queue.empty()) return std::nullopt;
    WsEvent event = m_queue.front();
    m_queue.pop_front();
    return event;
}

// Waits at most once, so an empty result means that the time ran out or that the wake-up found the
// queue already drained; callers must expect it.
QCoro::Task<std::optional<WsEvent>> WsEventReceiver::recv(std::chrono::milliseconds timeout) {
    if (auto event = tryRecv()) co_return event;
    co_await m_notifier.wait(timeout);
    co_return tryRecv();
}

void WsEventReceiver::push(const WsEvent &event) {
    // A slow reader loses the oldest events first and the newest are kept; m_lost counts the
    // dropped ones.
    if (m_queue.size() >= kCapacity) {
        m_queue.pop_front();
        ++m_lost;
    }
    m_queue.push_back(event);
    m_notifier.notify();
    if (m_wakeup) m_wakeup->notify();
}

// ---- session ----

struct WsSupervisor::Session {
    // Held until runSession() ends, which releases it; it is null from then on, so late users must
    // check it.
    std::unique_ptr<QWebSocket> socket;
    // Once set, text from the socket is ignored and a later failure can't replace the first error.
    bool ended = false;
    bool permanent = false;
    // Decides how an ending counts: a lost connection if set, otherwise a failed attempt.
    bool subscribed = false;
    QString error;
    // Fixed when the session starts; comparing it with channelName() reveals a changed device id.
    QString channel;
    std::chrono::steady_clock::time_point startedAt;
    std::chrono::steady_clock::time_point lastActivity;
    // Set only while our ping is unanswered; a text frame of any kind clears it.
    std::optional<std::chrono::steady_clock::time_point> pingSentAt;
    // Quiet time allowed before we ping. run() replaces it with the configured limit, and the
    // server may shorten it.
    std::chrono::milliseconds activityTimeout{120000};
};

std::shared_ptr<WsSupervisor> WsSupervisor::create(std::shared_ptr<AuthManager> auth,
                                                   std::shared_ptr<ServerClient> client,
                                                   common::CancellationToken shutdown, CloudLinkSettings settings) {
    std::shared_ptr<WsSupervisor> ws(new WsSupervisor);
    ws->m_auth = std::move(auth);
    ws->m_client = std::move(client);
    ws->m_shutdown = std::move(shutdown);
    ws->m_settings = settings;
    std::weak_ptr<WsSupervisor> weak = ws;
    // The callbacks hold weak pointers, so neither the shutdown token nor the auth manager keeps
    // the supervisor alive.
    ws->m_shutdown.onCancel([weak] {
        if (auto self = weak.lock()) self->m_wake.notifyAll();
    });
    ws->m_authConnection = QObject::connect(ws->m_auth.get(), &AuthManager::authEventSent, [weak](AuthEvent) {
        if (auto self = weak.lock()) self->m_wake.notify();
    });
    return ws;
}

// The connection has no receiver object that would end it, so it would otherwise last as long as
// the auth manager.
WsSupervisor::~WsSupervisor() { QObject::disconnect(m_authConnection); }

// Subscribers get the event even when the state is the same as before, while the listener hears
// only real changes. The state is stored first, so code woken by the broadcast already reads the
// new one.
void WsSupervisor::set_connection_state(WsConnectionState state) {
    const bool changed = state != m_state;
    m_state = state;
    WsEvent event;
    event.kind = WsEvent::Kind::StateChanged;
    event.state = state;
    broadcast(event);
    if (changed && m_stateListener) m_stateListener();
}

void WsSupervisor::request_reconnect() {
    qCInfo(lcWsSupervisor).noquote() << QStringLiteral(
        "WsSupervisor: Manual reconnect requested, interrupting backoff");
    // With the count at zero, the next failed attempt waits just the base delay again.
    m_failures = 0;
    // The flag tells the loops why they were woken; a wake-up alone would not cut the back-off
    // short.
    m_reconnectRequested = true;
    m_wake.notify();
}

// Only a weak reference stays here: the caller must hold the returned pointer, and dropping it
// ends the subscription.
std::shared_ptr<WsEventReceiver> WsSupervisor::subscribe() {
    auto receiver = std::make_shared<WsEventReceiver>();
    m_receivers.push_back(receiver);
    return receiver;
}

void WsSupervisor::setAuthEvents(std::shared_ptr<AuthEventReceiver> receiver) { m_authEvents = std::move(receiver); }

void WsSupervisor::broadcast(const WsEvent &event) {
    std::erase_if(m_receivers, [](const auto &weak) { return weak.expired(); });
    // A copy: a receiver's wake-up may run code that subscribes.
    const auto receivers = m_receivers;
    for (const auto &weak : receivers)
        if (auto receiver = weak.lock()) receiver->push(event);
}

// Builds the connection address or returns nullopt with the reason in `error`, which may be null.
// Trailing slashes go first so that the path has no double slash: a base path of "/rt/" with the
// key "abc" becomes "/rt/app/abc".
std::optional<QUrl> WsSupervisor::pusherUrl(const QString &wsBaseUrl, const QString &appKey, QString *error) {
    QString base = wsBaseUrl.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    QUrl url(base, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))) {
        if (error) *error = QStringLiteral("Invalid WebSocket URL '%1'").arg(wsBaseUrl);
        return std::nullopt;
    }
    if (appKey.trimmed().isEmpty()) {
        if (error) *error = QStringLiteral("No realtime application key configured");
        return std::nullopt;
    }
    url.setPath(url.path() + QStringLiteral("/app/") + QString::fromLatin1(QUrl::toPercentEncoding(appKey.trimmed())));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("protocol"), QStringLiteral("7"));
    query.addQueryItem(QStringLiteral("client"), QStringLiteral("qiro-print-agent"));
    query.addQueryItem(QStringLiteral("version"), QStringLiteral("0.1.0"));
    query.addQueryItem(QStringLiteral("flash"), QStringLiteral("false"));
    url.setQuery(query);
    return url;
}

// Without a device id only the bare prefix is left. run() checks for the id before a session
// starts, and losing it later makes the name differ from the session's channel, which ends that
// session.
QString WsSupervisor::channelName() const {
    return QStringLiteral("private-print-agent.") + m_auth->deviceId().value_or(QString());
}

// Doubles the base delay for each failure after the first, up to the maximum. With a base of 1 s
// and a maximum of 60 s, failures 1, 2 and 3 give 1, 2 and 4 s, and the seventh reaches 64 s and
// is cut to 60 s. The loop stops once the maximum is reached, so a long row of failures can't
// overflow the delay.
std::chrono::milliseconds WsSupervisor::backoff() const {
    const quint64 failures = std::max<quint64>(m_failures.load(), 1);
    auto delay = m_settings.wsBackoffBase;
    for (quint64 i = 1; i < failures && delay < m_settings.wsBackoffMax; ++i)
        delay *= 2;
    return std::min(delay, m_settings.wsBackoffMax);
}

void WsSupervisor::failSession(const std::shared_ptr<Session> &session, const QString &error, bool permanent) {
    // The first reason wins: a socket error is often followed by a disconnect, which would replace
    // the useful message.
    if (session->ended) return;
    session->ended = true;
    session->error = error;
    session->permanent = permanent;
    m_wake.notify();
}

QCoro::Task<void> WsSupervisor::run() {
    // Keeps the supervisor alive while the coroutine is suspended.
    auto self = shared_from_this();
    bool announcedUnpaired = false;
    while (!m_shutdown.isCancelled()) {
        // The events serve only as wake-ups; they are drained unread, as the pairing state is read
        // directly below.
        if (m_authEvents)
            while (m_authEvents->tryRecv()) {
            }
        if (m_auth->pairingState() != PairingState::Paired || !m_auth->deviceId()) {
            m_connected = false;
            // Announces the unpaired state once, not again at each wake-up that leaves the device
            // unpaired.
            if (!announcedUnpaired || m_state != WsConnectionState::Disconnected)
                set_connection_state(WsConnectionState::Disconnected);
            announcedUnpaired = true;
            // A pairing comes as an auth event, which wakes this wait.
            co_await m_wake.wait();
            // A request made while unpaired is dropped here, or it would end the first session
            // after the pairing at once.
            m_reconnectRequested = false;
            if (m_auth->pairingState() == PairingState::Paired && m_auth->deviceId())
                qCInfo(lcWsSupervisor).noquote()
                    << QStringLiteral("Device paired, starting WebSocket connection attempt");
            continue;
        }
        announcedUnpaired = false;

        QString urlError;
        const auto url = pusherUrl(m_auth->wsBaseUrl(), m_auth->reverbAppKey().value_or(QString()), &urlError);
        std::chrono::milliseconds wait = 0ms;
        if (!url) {
            qCWarning(lcWsSupervisor).noquote()
                << QStringLiteral("WebSocket connection not possible: %1").arg(urlError);
            m_connected = false;
            m_lastError = urlError;
            ++m_failures;
            set_connection_state(WsConnectionState::Disconnected);
            // An unusable address or key counts as a failure too, but goes straight to the longest
            // wait. A reconnect request still cuts it short.
            wait = m_settings.wsBackoffMax;
        } else {
            set_connection_state(WsConnectionState::Connecting);
            auto session = std::make_shared<Session>();
            session->channel = channelName();
            session->activityTimeout = m_settings.wsActivityTimeout;
            const SessionEnd end = co_await runSession(*url, session);
            m_connected = false;
            if (end == SessionEnd::Shutdown) break;
            // A wanted reconnect or a pairing change is no failure: the count stays as it is and
            // the loop turns without a wait.
            if (end == SessionEnd::Reconnect) {
                set_connection_state(WsConnectionState::Reconnecting);
                continue;
            }
            m_lastError = session->error;
            if (end == SessionEnd::Lost) {
                qCWarning(lcWsSupervisor).noquote()
                    << QStringLiteral("WebSocket connection lost: %1").arg(session->error);
                // The subscription had reset the failure count, and a loss doesn't raise it, so
                // the first retry comes after the base delay.
                wait = m_settings.wsBackoffBase;
            } else {
                ++m_failures;
                wait = end == SessionEnd::FailedPermanently ? m_settings.wsBackoffMax : backoff();
                qCWarning(lcWsSupervisor).noquote()
                    << QStringLiteral("WebSocket connection attempt failed (%1 in a row): %2; retrying in %3 ms")
                           .arg(m_failures.load())
                           .arg(session->error)
                           .arg(wait.count());
            }
            set_connection_state(WsConnectionState::Reconnecting);
        }
        // Back-off, cut short by a reconnect request or the shutdown.
        const auto deadline = std::chrono::steady_clock::now() + wait;
        // Other wake-ups don't shorten the back-off, since the time left is worked out from the
        // fixed deadline on each turn.
        while (!m_shutdown.isCancelled() && !m_reconnectRequested) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) break;
            co_await m_wake.wait(left);
            // Leaves at once when the pairing is gone, so that the top of the loop can announce
            // it.
            if (m_auth->pairingState() != PairingState::Paired) break;
        }
        // Clears the request that ended the wait; left set, it would stop the next session at its
        // first wake-up.
        m_reconnectRequested = false;
    }
    m_connected = false;
    set_connection_state(WsConnectionState::Disconnected);
}

QCoro::Task<WsSupervisor::SessionEnd> WsSupervisor::runSession(QUrl url, std::shared_ptr<Session> session) {
    // The socket belongs to the session and its callbacks belong to the socket, so a strong
    // session pointer in them would form a cycle.
    std::weak_ptr<WsSupervisor> weakSelf = weak_from_this();
    std::weak_ptr<Session> weakSession = session;
    session->socket = std::make_unique<QWebSocket>(QString(), QWebSocketProtocol::VersionLatest);
    QWebSocket *socket = session->socket.get();
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [weakSelf, weakSession](const QString &text) {
        auto self = weakSelf.lock();
        auto s = weakSession.lock();
        if (self && s && !s->ended) self->handleFrame(s, text);
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                     [weakSelf, weakSession, socket](QAbstractSocket::SocketError) {
                         auto self = weakSelf.lock();
                         auto s = weakSession.lock();
                         if (self && s)
                             self->failSession(s, QStringLiteral("WebSocket error: ") + socket->errorString());
                     });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [weakSelf, weakSession, socket] {
        auto self = weakSelf.lock();
        auto s = weakSession.lock();
        if (self && s) {
            QString reason = socket->closeReason();
            self->failSession(s, QStringLiteral("WebSocket closed (%1)%2")
                                     .arg(int(socket->closeCode()))
                                     .arg(reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
        }
    });
    session->startedAt = std::chrono::steady_clock::now();
    session->lastActivity = session->startedAt;
    socket->open(url);

    SessionEnd end = SessionEnd::Failed;
    while (true) {
        // Asleep until the next moment the protocol needs us (the connect
        // deadline, our ping after a quiet spell, the pong's deadline); the
        // socket, the auth events, a reconnect and the shutdown wake it before.
        std::chrono::steady_clock::time_point due;
        // With an activity timeout of 30 s and a pong timeout of 10 s, silence after a frame
        // brings our ping just past 30 s and the failure just past 40 s.
        if (!session->subscribed)
            due = session->startedAt + m_settings.wsConnectTimeout;
        else if (session->pingSentAt)
            due = *session->pingSentAt + m_settings.wsPongTimeout;
        else
            due = session->lastActivity + session->activityTimeout;
        // The cast drops fractions and the checks below need the deadline to be passed, not just
        // met. With 2.4 ms left, the sleep is 2 + 1 = 3 ms, which avoids waking too early.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now()) + 1ms;
        const std::chrono::milliseconds sleep = std::max(left, std::chrono::milliseconds(1));
        co_await m_wake.wait(sleep);
        // The order sets the priority: a shutdown wins over a reconnect request, and both win over
        // a failure marked during the same sleep.
        if (m_shutdown.isCancelled()) {
            end = SessionEnd::Shutdown;
            break;
        }
        if (m_reconnectRequested) {
            m_reconnectRequested = false;
            end = SessionEnd::Reconnect;
            break;
        }
        if (session->ended) {
            // Being subscribed is tested first, so a session that once worked counts as lost even
            // if its error was marked permanent.
            end = session->subscribed  ? SessionEnd::Lost
                  : session->permanent ? SessionEnd::FailedPermanently
                                       : SessionEnd::Failed;
            break;
        }
        // The channel belongs to one device id, so a new pairing needs a new session. Ending as a
        // reconnect lets run() check the pairing again without counting a failure.
        if (m_auth->pairingState() != PairingState::Paired || channelName() != session->channel) {
            end = SessionEnd::Reconnect;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!session->subscribed) {
            // failSession() only marks the session; the next turn picks the mark up. The deadline
            // has passed by then, so that turn sleeps 1 ms at most.
            if (now - session->startedAt > m_settings.wsConnectTimeout)
                failSession(session, QStringLiteral("Timed out connecting to the realtime server"));
            continue;
        }
        if (session->pingSentAt) {
            if (now - *session->pingSentAt > m_settings.wsPongTimeout)
                failSession(session, QStringLiteral("No pong from the realtime server"));
        } else if (now - session->lastActivity > session->activityTimeout) {
            socket->sendTextMessage(QStringLiteral("{\"event\":\"pusher:ping\",\"data\":{}}"));
            // Moves the due time from the quiet limit to the pong's deadline and keeps a second
            // ping from going out meanwhile.
            session->pingSentAt = now;
        }
    }
    // Set before the socket goes, so that an authorization still under way gives up instead of
    // sending.
    session->ended = true;
    // This detaches the signal handlers, not the network link, so closing below doesn't report
    // back into this session.
    socket->disconnect();
    // close() says goodbye to the server, which suits a wanted end; abort() drops a failed link
    // without waiting for the other side.
    if (end == SessionEnd::Shutdown || end == SessionEnd::Reconnect)
        socket->close();
    else
        socket->abort();
    // Deletion is left to the event loop, as a signal of this socket may still be on the call
    // stack. Releasing it also leaves the null that authorizeAndSubscribe() checks for.
    session->socket.release()->deleteLater();
    co_return end;
}

// Tries the text in three steps: as a protocol event, as a named Pusher event, and last as a bare
// notification. Text that fits none of them is dropped silently.
void WsSupervisor::handleFrame(const std::shared_ptr<Session> &session, const QString &text) {
    // Text of any kind proves that the link is alive, so it restarts the quiet period and answers
    // a pending ping, even if it can't be parsed.
    session->lastActivity = std::chrono::steady_clock::now();
    session->pingSentAt.reset();

    Json frame;
    bool isFrame = false;
    try {
        frame = common::json::parseStrict(text.toStdString());
        // JSON that is no object, such as a notification in array form, skips the Pusher part and
        // goes to the last step.
        isFrame = frame.is_object();
    } catch (const std::exception &) {
    }
    if (isFrame) {
        const std::string name = lenient::textOr(frame, "event").toStdString();
        const Json *data = common::json::findMember(frame, "data");
        if (name == "pusher:connection_established") {
            const auto socketId = read_socket_id(data);
            if (!socketId) {
                failSession(session, QStringLiteral("Connection established without a socket id"));
                return;
            }
            // The server's activity timeout, when it names one (seconds).
            Json holder;
            const Json *value = pusherFrameData(data, holder);
            if (const auto timeout = value ? lenient::integer<std::uint64_t>(*value, "activity_timeout") : std::nullopt;
                timeout && *timeout > 0) {
                // Seconds beyond 32 bits would overflow in milliseconds: such a server gets our limit.
                const auto seconds = common::json::checkedNumber<std::int32_t>(*timeout);
                // The server can shorten the quiet time but not extend it: with a limit of 120 s,
                // an answer of 30 gives 30 s and an answer of 300 stays at 120 s. Zero or a
                // missing value leaves the limit in place.
                session->activityTimeout = seconds ? std::min(std::chrono::milliseconds(std::int64_t{*seconds} * 1000),
                                                              m_settings.wsActivityTimeout)
                                                   : m_settings.wsActivityTimeout;
            }
            // Runs on its own, so frames are still handled meanwhile. The connect deadline goes on
            // counting until the subscription is confirmed.
            common::spawn(authorizeAndSubscribe(session, *socketId), QStringLiteral("realtime channel authorization"));
            return;
        }
        if (name == "pusher_internal:subscription_succeeded") {
            session->subscribed = true;
            m_connected = true;
            m_failures = 0;
            m_lastError.reset();
            m_lastConnectedAt = QDateTime::currentDateTimeUtc();
            qCInfo(lcWsSupervisor).noquote()
                << QStringLiteral("Subscribed to realtime channel %1").arg(session->channel);
            // Comes last, so that listeners find the connected flag, the failure count and the
            // connection time already updated.
            set_connection_state(WsConnectionState::Connected);
            return;
        }
        if (name == "pusher:ping") {
            if (session->socket)
                session->socket->sendTextMessage(QStringLiteral("{\"event\":\"pusher:pong\",\"data\":{}}"));
            return;
        }
        // Nothing is left to do: the pending ping was cleared at the top.
        if (name == "pusher:pong") return;
        if (name == "pusher:error" || name == "pusher:subscription_error") {
            // "data" comes as an object or as its JSON text, or a bare message.
            QString message;
            std::optional<qint64> code;
            Json holder;
            const Json *value = pusherFrameData(data, holder);
            // Data without a value can only be a string that failed to parse, so reading it as
            // text can't throw here.
            if (!value && data) {
                message = QString::fromStdString(data->get_ref<const std::string &>()); // text that is no JSON
            } else if (value && value->is_object()) {
                message = lenient::textOr(*value, "message");
                code = lenient::integer<qint64>(*value, "code");
                if (message.isEmpty()) message = lenient::textOr(*value, "error");
            } else if (value && value->is_string()) {
                message = QString::fromStdString(value->get_ref<const std::string &>());
            }
            // Before the subscription, code 4001 leads to the longest wait and 4200 to the normal
            // back-off, while 4301 is only noted in m_lastError. A subscription error ends the
            // session whatever its code, and without a code it isn't permanent.
            const QString text = code ? QStringLiteral("Realtime server error %1: %2").arg(*code).arg(message)
                                      : QStringLiteral("Realtime server error: %1").arg(message);
            qCWarning(lcWsSupervisor).noquote() << text;
            // 4000-4099: do not retry soon; 4100-4299: reconnect; others are
            // reported and the connection is left to the server.
            if (name == "pusher:subscription_error" || (code && *code >= 4000 && *code <= 4299))
                failSession(session, text, code && *code < 4100);
            else
                m_lastError = text;
            return;
        }
        // A frame that names another channel is dropped; one that names none goes on.
        if (const auto channel = lenient::text(frame, "channel"); channel && *channel != session->channel) return;
        if (auto broadcastEvent = wsEventForPusherFrame(frame)) {
            broadcast(*broadcastEvent);
            return;
        }
    }
    try {
        // Unknown Pusher events arrive here too and usually fail for want of a "type", so the
        // exception is an ordinary outcome and isn't logged.
        const WsNotification notification = parse_ws_notification(text);
        if (auto broadcastEvent = wsEventForNotification(notification)) broadcast(*broadcastEvent);
    } catch (const std::exception &) {
    }
}

// Takes its arguments by value, since the coroutine outlives the frame handler that started it.
// The session object stays alive this way, but its socket may be gone after any wait.
QCoro::Task<void> WsSupervisor::authorizeAndSubscribe(std::shared_ptr<Session> session, QString socketId) {
    auto self = shared_from_this();
    Json request = Json::object();
    request["socket_id"] = socketId.toStdString();
    request["channel_name"] = session->channel.toStdString();
    const QByteArray body = QByteArray::fromStdString(common::json::dumpOrdered(request));
    const QString target = m_client->url(QStringLiteral("/broadcasting/auth"));
    QString failure;
    Json answer;
    try {
        QString token = co_await m_client->validAccessToken();
        CloudReply reply = co_await m_client->send("POST", target, body, token);
        // A 401 gets one retry with a renewed token; a second one is reported as a failure like
        // other error statuses.
        if (reply.answered && reply.status == 401) {
            token = co_await m_client->refreshAfterUnauthorized(token);
            reply = co_await m_client->send("POST", target, body, token);
        }
        if (!reply.answered)
            failure = QStringLiteral("Channel authorization failed: ") + reply.error;
        else if (!reply.isSuccess())
            failure = describeServerError(QStringLiteral("Channel authorization failed"), reply.status, reply.body);
        else
            answer = common::json::parseStrict(reply.body);
    } catch (const std::exception &error) {
        failure = QStringLiteral("Channel authorization failed: ") + QString::fromUtf8(error.what());
    }
    const Json *auth = failure.isEmpty() ? lenient::member(answer, "auth") : nullptr;
    if (failure.isEmpty() && (!auth || !auth->is_string()))
        failure = QStringLiteral("Channel authorization failed: the answer holds no \"auth\"");
    if (!failure.isEmpty()) {
        // The client records the failure even when the session has ended meanwhile; failSession()
        // then does nothing.
        m_client->recordFailure(failure);
        failSession(session, failure);
        co_return;
    }
    m_client->recordSuccess();
    // The session may have timed out or been replaced during the requests, and its socket is then
    // null.
    if (session->ended || !session->socket) co_return;
    Json subscribe = Json::object();
    subscribe["event"] = "pusher:subscribe";
    Json data = Json::object();
    data["auth"] = *auth;
    data["channel"] = session->channel.toStdString();
    subscribe["data"] = std::move(data);
    // Sending is not yet success: the session counts as subscribed only when handleFrame() sees
    // the server's confirmation.
    session->socket->sendTextMessage(QString::fromStdString(common::json::dumpOrdered(subscribe)));
}

} // namespace qiro::agent
