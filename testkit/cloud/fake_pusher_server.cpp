/*
 * Plays the server end of a Pusher conversation for tests. Each socket gets a Client record in
 * m_clients, and each valid text frame from it is stored in m_frames and then dispatched on its
 * event name. Subscribing fills the record's channels and presence; broadcasts, client events and
 * queries then read them. There is no locking, so the sockets, this object and the test must share
 * one thread, whose event loop the wait functions keep turning.
 */
#include "testkit/cloud/fake_pusher_server.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QTest>
#include <QWebSocket>

#include <algorithm>

namespace qiro::testkit {

using common::json::Json;

namespace {

std::string str(const QString &s) { return s.toStdString(); }

// A field that is absent or not a string becomes an empty string, so callers need only test for
// empty.
QString qstr(const Json &j) { return j.is_string() ? QString::fromStdString(j.get<std::string>()) : QString(); }

// Presence channels count as private because both need a signed subscription and both may carry
// client events.
bool isPrivate(const QString &channel) { return channel.startsWith(u"private-") || channel.startsWith(u"presence-"); }

// Client frames carry "data" as an object; some clients send it as a string.
Json dataObject(const Json &data) {
    if (data.is_string()) {
        try {
            return common::json::parseStrict(data.get<std::string>());
        } catch (const std::exception &) {
            // Null is not an object, so the is_object() checks in the callers also cover text that
            // does not parse.
            return Json();
        }
    }
    return data;
}

// The payload goes in as a string value, not as nested JSON: passing the text {"a":1} puts
// "data":"{\"a\":1}" on the wire. An empty channel leaves the key out altogether, as
// connection-level events need.
Json frame(const QString &event, const QString &channel, const std::string &data) {
    Json f = Json::object();
    f["event"] = str(event);
    if (!channel.isEmpty()) f["channel"] = str(channel);
    f["data"] = data;
    return f;
}

} // namespace

FakePusherServer::FakePusherServer(QObject *parent) : QObject(parent) {}

// QObject drops its connections only in the base destructor, after m_clients is gone. Cutting them
// here keeps a late disconnected signal from running onClosed on destroyed members.
FakePusherServer::~FakePusherServer() {
    for (auto &c : m_clients)
        if (c->socket) disconnect(c->socket, nullptr, this, nullptr);
}

void FakePusherServer::attach(common::http::HttpServer &server, const QString &path) {
    // The handler can outlive this object inside the server. The QPointer then turns null, and a
    // new socket is closed instead of reaching a dangling this.
    server.webSocket(path, [this, guard = QPointer<FakePusherServer>(this)](QWebSocket *socket,
                                                                            const common::http::HttpRequest &request) {
        if (guard)
            onOpen(socket, request);
        else
            socket->close();
    });
}

// The key is compared only when a connection opens, but the secret is read at each signed
// subscription. Changing them keeps open clients connected, yet their next private subscription
// must use the new pair.
void FakePusherServer::setAppCredentials(const QString &key, const QString &secret) {
    m_key = key;
    m_secret = secret;
}

QByteArray FakePusherServer::signature(const QString &secret, const QString &socketId, const QString &channel,
                                       const QString &channelData) {
    // Socket "123.456" joining "presence-a" with {"user_id":"1"} signs the text
    // 123.456:presence-a:{"user_id":"1"}. The channel data is hashed as raw text, so the same JSON
    // with other spacing gives another signature.
    QByteArray message = socketId.toUtf8() + ':' + channel.toUtf8();
    if (!channelData.isEmpty()) message += ':' + channelData.toUtf8();
    return QMessageAuthenticationCode::hash(message, secret.toUtf8(), QCryptographicHash::Sha256).toHex();
}

QString FakePusherServer::authFor(const QString &socketId, const QString &channel, const QString &channelData) const {
    return m_key + u':' + QString::fromLatin1(signature(m_secret, socketId, channel, channelData));
}

void FakePusherServer::onOpen(QWebSocket *socket, const common::http::HttpRequest &request) {
    auto client = std::make_unique<Client>();
    client->socket = socket;
    Client *c = client.get();
    // The record is stored before any check so that onClosed can find and remove refused
    // connections too. Those keep an empty socketId, which is how connectionCount, socketIds and
    // the clientDisconnected signal tell them apart.
    m_clients.push_back(std::move(client));
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { onClosed(socket); });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        // The lambda holds the socket and looks the record up for each message, since a captured
        // Client pointer would dangle once onClosed has erased it.
        if (Client *c = find(socket)) onMessage(c, text);
    });

    if (request.param(QStringLiteral("key")) != m_key) {
        sendError(c, 4001, QStringLiteral("Application does not exist"));
        socket->close(QWebSocketProtocol::CloseCode(4001), QStringLiteral("Application does not exist"));
        return;
    }
    const QString protocol = request.queryValue(u"protocol");
    // A client that names no protocol is accepted; only a value other than "7" is refused.
    if (!protocol.isEmpty() && protocol != u"7") {
        sendError(c, 4007, QStringLiteral("Unsupported protocol version"));
        socket->close(QWebSocketProtocol::CloseCode(4007), QStringLiteral("Unsupported protocol version"));
        return;
    }
    // Only accepted connections advance the counter, so ids are predictable: the first is
    // "123.456", the second "124.457". They are not reused after a disconnect.
    const int n = m_nextSocket++;
    c->socketId = QStringLiteral("%1.%2").arg(123 + n).arg(456 + n);
    Json established = Json::object();
    established["socket_id"] = str(c->socketId);
    established["activity_timeout"] = m_activityTimeout;
    send(c, frame(QStringLiteral("pusher:connection_established"), {}, common::json::dumpOrdered(established)));
    Q_EMIT clientConnected(c->socketId);
}

void FakePusherServer::onClosed(QWebSocket *socket) {
    auto it = std::find_if(m_clients.begin(), m_clients.end(),
                           [socket](const std::unique_ptr<Client> &c) { return c->socket == socket; });
    if (it == m_clients.end()) return;
    // Taking the record out of the list first keeps the leaver from being among the recipients
    // below, while its channels and socketId stay readable until the function returns.
    std::unique_ptr<Client> client = std::move(*it);
    m_clients.erase(it);
    for (const QString &channel : client->channels)
        if (client->presence.contains(channel)) {
            // Tell the others the member left.
            const Json member = client->presence.value(channel);
            Json gone = Json::object();
            gone["user_id"] = member.value("user_id", Json());
            for (auto &other : m_clients)
                if (other->channels.contains(channel))
                    send(other.get(), frame(QStringLiteral("pusher_internal:member_removed"), channel,
                                            common::json::dumpOrdered(gone)));
        }
    if (!client->socketId.isEmpty()) Q_EMIT clientDisconnected(client->socketId);
}

FakePusherServer::Client *FakePusherServer::find(QWebSocket *socket) {
    for (auto &c : m_clients)
        if (c->socket == socket) return c.get();
    return nullptr;
}

void FakePusherServer::onMessage(Client *client, const QString &text) {
    Json message;
    try {
        message = common::json::parseStrict(text.toStdString());
    } catch (const std::exception &) {
        sendError(client, 4200, QStringLiteral("Invalid message format"));
        return;
    }
    // Valid JSON that is not an object, such as 5 or [], ends here too. Frames refused by either
    // check are not added to m_frames.
    if (!message.is_object() || !message.contains("event") || !message["event"].is_string()) {
        sendError(client, 4200, QStringLiteral("Invalid message format"));
        return;
    }
    ClientFrame received;
    received.socketId = client->socketId;
    received.event = qstr(message["event"]);
    received.channel = message.contains("channel") ? qstr(message["channel"]) : QString();
    received.data = message.value("data", Json());
    received.text = text;
    // Recording comes before handling, so a request that is then refused still shows up in
    // receivedFrames. For the same reason a slot on frameReceived runs before a subscription takes
    // effect; use the subscribed signal to wait for that.
    m_frames.append(received);
    Q_EMIT frameReceived(received.event);

    const QString &event = received.event;
    if (event == u"pusher:ping") {
        send(client, frame(QStringLiteral("pusher:pong"), {}, "{}"));
    } else if (event == u"pusher:subscribe") {
        subscribe(client, dataObject(received.data));
    } else if (event == u"pusher:unsubscribe") {
        const Json data = dataObject(received.data);
        // Malformed unsubscribe data is ignored silently, whereas subscribe answers it with an
        // error.
        if (data.is_object()) unsubscribe(client, qstr(data.value("channel", Json())));
    } else if (event.startsWith(u"client-")) {
        clientEvent(client, event, received.channel, received.data);
    }
    // pusher:pong and anything else: recorded only.
}

void FakePusherServer::subscribe(Client *client, const Json &data) {
    const QString channel = data.is_object() ? qstr(data.value("channel", Json())) : QString();
    if (channel.isEmpty()) {
        // The nullptr becomes a JSON null, so the client sees "code":null in the error.
        sendError(client, nullptr, QStringLiteral("Subscription request is missing a channel"));
        return;
    }
    Json presenceMember;
    if (isPrivate(channel)) {
        const QString auth = qstr(data.value("auth", Json()));
        const QString channelData = qstr(data.value("channel_data", Json()));
        const bool presence = channel.startsWith(u"presence-");
        // For a private- channel any channel_data sent along is left out of the signed text; for a
        // presence- channel it is part of it.
        bool valid = auth == authFor(client->socketId, channel, presence ? channelData : QString());
        if (valid && presence) {
            try {
                presenceMember = common::json::parseStrict(channelData.toStdString());
                // Channel data without a user_id refuses the subscription just as a bad signature
                // does, because the member list below is keyed by that id.
                valid = presenceMember.is_object() && presenceMember.contains("user_id");
            } catch (const std::exception &) {
                valid = false;
            }
        }
        if (!valid) {
            sendError(client, 4009, QStringLiteral("Connection is unauthorized"));
            Q_EMIT subscriptionRefused(channel, client->socketId);
            return;
        }
    }

    std::string succeeded = "{}";
    // Set only for presence channels; public and private ones answer with the plain "{}".
    if (!presenceMember.is_null()) {
        client->presence.insert(channel, presenceMember);
        Json ids = Json::array();
        Json hash = Json::object();
        for (auto &c : m_clients) {
            // The joining client is let through by identity because the channel enters its set
            // only further down. Its presence entry is already stored, so the list it receives
            // includes itself.
            if (c.get() != client && !c->channels.contains(channel)) continue;
            const Json member = c->presence.value(channel);
            const Json userId = member.value("user_id", Json());
            // JSON object keys must be strings, so a numeric user_id 7 is listed as "7".
            const std::string id = userId.is_string() ? userId.get<std::string>() : userId.dump();
            // Several connections of one user are listed once: ids 1, 1 and 2 give a count of 2,
            // with the user_info of the first record found.
            if (!hash.contains(id)) {
                ids.push_back(id);
                hash[id] = member.value("user_info", Json::object());
            }
        }
        Json presence = Json::object();
        presence["count"] = ids.size();
        presence["ids"] = ids;
        presence["hash"] = hash;
        Json wrapped = Json::object();
        wrapped["presence"] = presence;
        succeeded = common::json::dumpOrdered(wrapped);
        // Skipping the client itself matters when it subscribes again to a channel already in its
        // set.
        for (auto &other : m_clients)
            if (other.get() != client && other->channels.contains(channel))
                send(other.get(), frame(QStringLiteral("pusher_internal:member_added"), channel,
                                        common::json::dumpOrdered(presenceMember)));
    }
    // The set is updated before the reply and the signal, so isSubscribed() is already true in a
    // slot connected to subscribed.
    client->channels.insert(channel);
    send(client, frame(QStringLiteral("pusher_internal:subscription_succeeded"), channel, succeeded));
    Q_EMIT subscribed(channel, client->socketId);
}

void FakePusherServer::unsubscribe(Client *client, const QString &channel) {
    // Removing first does two jobs: a channel the client does not hold ends the call, and the
    // leaver is no longer matched by the loop below.
    if (!client->channels.remove(channel)) return;
    if (client->presence.contains(channel)) {
        Json gone = Json::object();
        gone["user_id"] = client->presence.take(channel).value("user_id", Json());
        for (auto &other : m_clients)
            if (other->channels.contains(channel))
                send(other.get(),
                     frame(QStringLiteral("pusher_internal:member_removed"), channel, common::json::dumpOrdered(gone)));
    }
}

void FakePusherServer::clientEvent(Client *client, const QString &event, const QString &channel, const Json &data) {
    if (!isPrivate(channel)) {
        sendError(client, nullptr,
                  QStringLiteral("Client event rejected - only supported on private and presence channels"));
        return;
    }
    if (!client->channels.contains(channel)) {
        sendError(client, nullptr, QStringLiteral("Client event rejected - not subscribed to channel"));
        return;
    }
    Json out = Json::object();
    out["event"] = str(event);
    out["channel"] = str(channel);
    // Receivers get a string either way: string data is passed on unchanged, anything else is
    // encoded once.
    out["data"] = data.is_string() ? data : Json(common::json::dumpOrdered(data));
    // The id comes from the stored subscription, not from the sender's frame, so a client cannot
    // name another user here.
    if (client->presence.contains(channel)) out["user_id"] = client->presence.value(channel).value("user_id", Json());
    // The sender does not get its own event back.
    for (auto &other : m_clients)
        if (other.get() != client && other->channels.contains(channel)) send(other.get(), out);
}

void FakePusherServer::send(Client *client, const Json &f) {
    // The QPointer is null once the socket is deleted; the frame is then dropped without an error.
    if (client->socket) client->socket->sendTextMessage(QString::fromStdString(common::json::dumpOrdered(f)));
}

void FakePusherServer::sendError(Client *client, const Json &code, const QString &message) {
    // Like Reverb: the error's data is a JSON string.
    Json data = Json::object();
    data["code"] = code;
    data["message"] = str(message);
    send(client, frame(QStringLiteral("pusher:error"), {}, common::json::dumpOrdered(data)));
}

// The data is not parsed, so a test may also deliver malformed JSON. Channel names must match
// exactly, and zero means no record holds the channel.
int FakePusherServer::trigger(const QString &channel, const QString &event, const QByteArray &jsonData) {
    int sent = 0;
    const Json f = frame(event, channel, jsonData.toStdString());
    for (auto &c : m_clients) {
        if (c->channels.contains(channel)) {
            send(c.get(), f);
            ++sent;
        }
    }
    return sent;
}

void FakePusherServer::sendToAll(const QString &text) {
    // Writes the text as it is, without building a frame or looking at subscriptions.
    for (auto &c : m_clients)
        if (c->socket) c->socket->sendTextMessage(text);
}

// The pongs that come back are only recorded, so waitForFrame("pusher:pong") shows that a client
// answered.
void FakePusherServer::pingAll() {
    for (auto &c : m_clients)
        send(c.get(), frame(QStringLiteral("pusher:ping"), {}, "{}"));
}

void FakePusherServer::disconnectAll(int closeCode, const QString &reason) {
    // Closing a socket can emit disconnected at once, and onClosed then erases from m_clients.
    // Looping over a copy avoids invalid iterators, and the QPointers cover sockets deleted on the
    // way.
    std::vector<QPointer<QWebSocket>> sockets;
    for (auto &c : m_clients)
        sockets.push_back(c->socket);
    for (const QPointer<QWebSocket> &s : sockets)
        if (s) s->close(QWebSocketProtocol::CloseCode(closeCode), reason);
}

int FakePusherServer::connectionCount() const {
    return int(std::count_if(m_clients.begin(), m_clients.end(), [](const std::unique_ptr<Client> &c) {
        // A record may outlast its connection for a moment or belong to a refused client, so all
        // three conditions are needed to count it.
        return c->socket && c->socket->state() == QAbstractSocket::ConnectedState && !c->socketId.isEmpty();
    }));
}

QStringList FakePusherServer::socketIds() const {
    QStringList ids;
    for (const auto &c : m_clients)
        if (!c->socketId.isEmpty()) ids << c->socketId;
    return ids;
}

bool FakePusherServer::isSubscribed(const QString &channel) const {
    return std::any_of(m_clients.begin(), m_clients.end(),
                       [&](const std::unique_ptr<Client> &c) { return c->channels.contains(channel); });
}

QStringList FakePusherServer::channels() const {
    QStringList out;
    for (const auto &c : m_clients)
        for (const QString &ch : c->channels)
            if (!out.contains(ch)) out << ch;
    // QSet has no fixed order; sorting gives tests a stable list to compare.
    out.sort();
    return out;
}

QList<FakePusherServer::ClientFrame> FakePusherServer::receivedFrames(const QString &event) const {
    QList<ClientFrame> out;
    for (const ClientFrame &f : m_frames)
        if (f.event == event) out << f;
    return out;
}

bool FakePusherServer::waitUntil(const std::function<bool()> &done, int timeoutMs) {
    // Events are processed while waiting, which lets sockets on this thread make progress; a plain
    // sleep would block them.
    return QTest::qWaitFor(done, timeoutMs);
}

bool FakePusherServer::waitForConnections(int count, int timeoutMs) {
    // More connections than asked for also satisfy the wait.
    return waitUntil([&] { return connectionCount() >= count; }, timeoutMs);
}

bool FakePusherServer::waitForSubscription(const QString &channel, int timeoutMs) {
    return waitUntil([&] { return isSubscribed(channel); }, timeoutMs);
}

bool FakePusherServer::waitForFrame(const QString &event, int timeoutMs) {
    // Frames recorded before the call count as well, so clear the list first to wait for a new
    // one.
    return waitUntil([&] { return !receivedFrames(event).isEmpty(); }, timeoutMs);
}

} // namespace qiro::testkit
