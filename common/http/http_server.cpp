#include "common/http/http_server.h"

#include "common/http/http_connection.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

namespace qiro::common::http {

namespace {

// Lets a connection go to another thread as a descriptor: a QTcpSocket is
// made on the thread that serves it.
class HandOffTcpServer final : public QTcpServer {
public:
    using QTcpServer::QTcpServer;
    std::function<bool(qintptr)> handOff;

protected:
    void incomingConnection(qintptr descriptor) override {
        if (handOff && handOff(descriptor)) return;
        QTcpServer::incomingConnection(descriptor);
    }
};

// A server must close a connection whose client sends an unmasked frame
// (RFC 6455 5.1, close code 1002); QWebSocket takes such frames as they come.
// The check reads each byte of the socket's stream once, before QWebSocket
// does (it looks at what is buffered, never takes it): `seen` counts the
// buffered bytes already parsed, set again after every read of QWebSocket's.
class ClientFrameCheck final : public QObject {
public:
    explicit ClientFrameCheck(QTcpSocket *socket) : QObject(socket), socket_(socket) {
        // First among the socket's listeners: it sees new bytes before QWebSocket.
        connect(socket, &QIODevice::readyRead, this, &ClientFrameCheck::inspect);
    }

    // The upgrade is done: what is buffered now are frames.
    void opened(QWebSocket *ws) {
        ws_ = ws;
        framing_ = true;
        // After QWebSocket's own reading, whether it reads at once or later.
        connect(socket_, &QIODevice::readyRead, this, &ClientFrameCheck::settle);
        connect(socket_, &QIODevice::readyRead, this, &ClientFrameCheck::settle, Qt::QueuedConnection);
        inspect();
    }

private:
    void settle() {
        if (!dead_ && socket_) seen_ = socket_->bytesAvailable();
    }

    void inspect() {
        if (!socket_ || !framing_) return;
        if (dead_) {
            socket_->readAll(); // nothing more reaches the socket's reader
            return;
        }
        const qint64 available = socket_->bytesAvailable();
        if (available <= seen_) return;
        // Only the bytes a frame's header needs are looked at; payloads are counted.
        qint64 at = seen_;
        QByteArray window;
        while (at < available) {
            if (payloadLeft_ > 0) {
                const qint64 skip = std::min<qint64>(payloadLeft_, available - at);
                payloadLeft_ -= quint64(skip);
                at += skip;
                continue;
            }
            if (window.isEmpty()) window = socket_->peek(available);
            if (window.size() <= at) break;
            head_.append(window.at(at));
            ++at;
            if (!headerDone()) continue;
            if (!(quint8(head_.at(1)) & 0x80)) {
                refuse();
                return;
            }
            payloadLeft_ = payloadLength();
            head_.clear();
        }
        seen_ = available;
    }

    qsizetype headerSize() const {
        if (head_.size() < 2) return 2;
        const int len = quint8(head_.at(1)) & 0x7f;
        const qsizetype ext = len == 126 ? 2 : len == 127 ? 8 : 0;
        return 2 + ext + ((quint8(head_.at(1)) & 0x80) ? 4 : 0);
    }
    bool headerDone() const { return head_.size() >= 2 && head_.size() >= headerSize(); }
    quint64 payloadLength() const {
        const int len = quint8(head_.at(1)) & 0x7f;
        if (len < 126) return quint64(len);
        quint64 n = 0;
        const int bytes = len == 126 ? 2 : 8;
        for (int i = 0; i < bytes; ++i)
            n = (n << 8) | quint8(head_.at(2 + i));
        return n;
    }

    void refuse() {
        dead_ = true;
        socket_->readAll();
        if (ws_) ws_->close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("frames must be masked"));
        // A peer that never answers the close goes anyway.
        QTimer::singleShot(2000, socket_, [socket = socket_] {
            if (socket) socket->abort();
        });
    }

    QPointer<QTcpSocket> socket_;
    QPointer<QWebSocket> ws_;
    bool framing_ = false;
    bool dead_ = false;
    qint64 seen_ = 0;
    QByteArray head_;
    quint64 payloadLeft_ = 0;
};

} // namespace

HttpServer::HttpServer(QObject *parent) : QObject(parent), m_tcp(new HandOffTcpServer(this)) {
    connect(m_tcp, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
    // Qt pauses accepting before it reports a lasting accept error.
    connect(m_tcp, &QTcpServer::acceptError, this, [this] { Q_EMIT listenerFailed(m_tcp->errorString()); });
}

HttpServer::~HttpServer() {
    stop();
    // Connections refer to the server while they go; end them before it does.
    for (const QPointer<detail::HttpConnection> &c : std::exchange(m_connections, {}))
        delete c.data();
}

void HttpServer::route(const QString &method, const QString &path, Handler handler, RouteOptions options) {
    auto entry = std::find_if(m_routes.begin(), m_routes.end(),
                              [&](const RouteEntry &e) { return e.pattern.pattern() == path; });
    if (entry == m_routes.end()) {
        m_routes.push_back(RouteEntry{PathPattern(path), {}});
        entry = std::prev(m_routes.end());
    }
    for (MethodEntry &m : entry->methods) {
        if (m.method == method) {
            m.handler = std::move(handler);
            m.options = options;
            return;
        }
    }
    entry->methods.push_back(MethodEntry{method, std::move(handler), options});
}

void HttpServer::webSocket(const QString &path, WebSocketHandler onOpen, UpgradeCheck check) {
    for (WebSocketEntry &e : m_webSockets) {
        if (e.pattern.pattern() == path) {
            e.onOpen = std::move(onOpen);
            e.check = std::move(check);
            return;
        }
    }
    m_webSockets.push_back(WebSocketEntry{PathPattern(path), std::move(onOpen), std::move(check)});
}

void HttpServer::setFallback(Handler handler) { m_fallback = std::move(handler); }

HttpServer::Resolution HttpServer::resolve(const QString &method, QByteArrayView rawPath, bool webSocketUpgrade) const {
    Resolution res;
    res.bodyLimit = m_bodyLimit;
    const QList<QString> segments = PathPattern::splitPath(rawPath);
    if (webSocketUpgrade) {
        for (const WebSocketEntry &e : m_webSockets) {
            if (auto params = e.pattern.match(segments)) {
                res.kind = Resolution::Kind::WebSocket;
                res.onOpen = e.onOpen;
                res.check = e.check;
                res.params = std::move(*params);
                res.pattern = e.pattern.pattern();
                return res;
            }
        }
    }
    std::vector<std::pair<const RouteEntry *, QHash<QString, QString>>> matches;
    for (const RouteEntry &e : m_routes)
        if (auto params = e.pattern.match(segments)) matches.emplace_back(&e, std::move(*params));
    std::stable_sort(matches.begin(), matches.end(),
                     [](const auto &a, const auto &b) { return a.first->pattern.moreSpecificThan(b.first->pattern); });
    for (auto &[entry, params] : matches) {
        for (const MethodEntry &m : entry->methods) {
            if (m.method == method) {
                res.kind = Resolution::Kind::Handler;
                res.handler = m.handler;
                res.params = std::move(params);
                res.pattern = entry->pattern.pattern();
                res.bodyLimit = m.options.bodyLimit.value_or(m_bodyLimit);
                return res;
            }
        }
    }
    if (!matches.empty()) {
        res.kind = Resolution::Kind::MethodNotAllowed;
        for (const auto &match : matches)
            for (const MethodEntry &m : match.first->methods)
                if (!res.allowed.contains(m.method.toLatin1())) res.allowed.append(m.method.toLatin1());
        return res;
    }
    if (m_fallback) {
        res.kind = Resolution::Kind::Handler;
        res.handler = m_fallback;
    }
    return res;
}

HttpResponse HttpServer::errorResponse(int status, const HttpRequest &request) const {
    if (m_errorResponder) return m_errorResponder(status, request);
    switch (status) {
    case 404:
    case 405: return HttpResponse::withStatus(status);
    case 413: return HttpResponse::text(status, "Request body too large");
    case 431: return HttpResponse::text(status, "Request header too large");
    case 500: return HttpResponse::text(status, "Internal server error");
    default: return HttpResponse::text(status, reasonPhrase(status));
    }
}

bool HttpServer::listen(const QHostAddress &address, const std::vector<quint16> &candidates) {
    m_errorString.clear();
    if (m_tcp->isListening()) {
        m_errorString = QStringLiteral("already listening on port %1").arg(m_tcp->serverPort());
        return false;
    }
    QStringList failures;
    for (quint16 port : candidates) {
        if (m_tcp->listen(address, port)) return true;
        failures << QStringLiteral("%1: %2").arg(port).arg(m_tcp->errorString());
    }
    m_errorString = candidates.empty() ? QStringLiteral("no candidate ports") : failures.join(QStringLiteral("; "));
    return false;
}

bool HttpServer::isListening() const { return m_tcp->isListening(); }

quint16 HttpServer::port() const { return m_tcp->serverPort(); }

QHostAddress HttpServer::address() const { return m_tcp->serverAddress(); }

void HttpServer::stop() {
    m_tcp->close();
    for (const QPointer<detail::HttpConnection> &c : m_connections)
        if (c) c->abortNow();
    for (PendingUpgrade &p : std::exchange(m_pendingUpgrades, {})) {
        if (p.socket) {
            p.socket->abort();
            p.socket->deleteLater();
        }
    }
    for (const QPointer<QWebSocket> &ws : std::exchange(m_openWebSockets, {})) {
        if (ws) {
            ws->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("server stopped"));
            ws->deleteLater();
        }
    }
}

int HttpServer::connectionCount() const {
    int n = 0;
    for (const auto &c : m_connections)
        if (c && !c->isClosing()) ++n;
    for (const auto &ws : m_openWebSockets)
        if (ws && ws->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

void HttpServer::setConnectionHandOff(std::function<bool(qintptr descriptor)> handOff) {
    static_cast<HandOffTcpServer *>(m_tcp)->handOff = std::move(handOff);
}

void HttpServer::adoptConnection(qintptr descriptor) {
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    serve(socket);
}

void HttpServer::onNewConnection() {
    while (QTcpSocket *socket = m_tcp->nextPendingConnection())
        serve(socket);
}

void HttpServer::serve(QTcpSocket *socket) {
    m_connections.removeIf([](const QPointer<detail::HttpConnection> &c) { return c.isNull() || c->isClosing(); });
    if (m_connections.size() >= std::max(1, m_limits.maxConnections)) {
        // Oldest first: the connection idle or waiting for its head the
        // longest gives way.
        auto idle = std::find_if(m_connections.begin(), m_connections.end(),
                                 [](const QPointer<detail::HttpConnection> &c) { return c->isIdle(); });
        if (idle != m_connections.end()) {
            (*idle)->abortNow();
            m_connections.erase(idle);
        } else {
            socket->write("HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n");
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QTimer::singleShot(5000, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
            return;
        }
    }
    m_connections.append(new detail::HttpConnection(this, socket));
}

void HttpServer::handOffWebSocket(QTcpSocket *socket, const Resolution &resolution, const HttpRequest &request) {
    if (!m_wsServer) {
        m_wsServer = new QWebSocketServer(QStringLiteral("qiro"), QWebSocketServer::NonSecureMode, this);
        connect(m_wsServer, &QWebSocketServer::newConnection, this, &HttpServer::onWebSocketConnection);
    }
    m_pendingUpgrades.push_back(
        PendingUpgrade{socket, socket->peerAddress(), socket->peerPort(), resolution.onOpen, request});
    // A failed handshake closes and deletes the socket; forget it then.
    connect(socket, &QObject::destroyed, this, [this, socket] {
        std::erase_if(m_pendingUpgrades,
                      [socket](const PendingUpgrade &p) { return p.socket.isNull() || p.socket.data() == socket; });
    });
    m_pendingUpgrades.back().frameCheck = new ClientFrameCheck(socket);
    m_wsServer->handleConnection(socket);
}

void HttpServer::onWebSocketConnection() {
    m_openWebSockets.removeIf([](const QPointer<QWebSocket> &ws) { return ws.isNull(); });
    while (m_wsServer->hasPendingConnections()) {
        QWebSocket *ws = m_wsServer->nextPendingConnection();
        if (!ws) break;
        auto it = std::find_if(m_pendingUpgrades.begin(), m_pendingUpgrades.end(), [ws](const PendingUpgrade &p) {
            return p.peerPort == ws->peerPort() && p.peerAddress == ws->peerAddress();
        });
        if (it == m_pendingUpgrades.end()) {
            ws->abort();
            ws->deleteLater();
            continue;
        }
        PendingUpgrade pending = std::move(*it);
        m_pendingUpgrades.erase(it);
        if (pending.frameCheck) static_cast<ClientFrameCheck *>(pending.frameCheck.data())->opened(ws);
        m_openWebSockets.append(ws);
        connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
        Q_EMIT webSocketOpened(ws);
        if (pending.onOpen) pending.onOpen(ws, pending.request);
    }
}

} // namespace qiro::common::http
