#pragma once

// A small HTTP/1.1 server on QTcpServer: routes by method and path (with
// "{name}" parameters), answers 404 / 405 (with "Allow") / 413 itself, keeps
// connections alive, runs handlers as coroutines (a handler may answer much
// later), streams bodies, and hands WebSocket upgrades to QWebSocketServer.
// Everything runs on the thread that owns the server.

#include "common/http/http_request.h"
#include "common/http/http_response.h"
#include "common/http/http_stream.h"
#include "common/http/path_pattern.h"

#include "common/async/clock.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace qiro::common::http {

namespace detail {
class HttpConnection;
}

// The handler object is kept until its task ends, so a lambda's captures stay
// valid across co_await.
using Handler = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;
// Runs before a WebSocket upgrade: nullopt accepts it, a response refuses it
// (sent as is, then the connection closes).
using UpgradeCheck = std::function<QCoro::Task<std::optional<HttpResponse>>(HttpRequest)>;
// Gets the open socket. The server deletes it (deleteLater) once it is
// disconnected; keep a QPointer.
using WebSocketHandler = std::function<void(QWebSocket *socket, const HttpRequest &request)>;
// Builds the server's own refusals (400, 404, 405, 413, 431, 500).
using ErrorResponder = std::function<HttpResponse(int status, const HttpRequest &request)>;

struct RouteOptions {
    std::optional<qint64> bodyLimit; // overrides the server's limit for this route
};

// How long a connection may take and how many may be open. A client that
// dribbles its request, or holds a connection it no longer uses, must not
// keep a slot for ever.
struct HttpLimits {
    // From a request's first byte (or a new connection's opening) to the end
    // of its head; then 408 and the connection closes.
    std::chrono::milliseconds headerTimeout{10000};
    // A kept-alive connection with no request in progress is closed after
    // this; also the longest pause allowed inside a request's body (408).
    std::chrono::milliseconds idleTimeout{30000};
    // From the end of a request's head to the end of its body, however
    // steadily it comes (408): a byte now and then would otherwise keep
    // resetting the pause above for ever.
    std::chrono::milliseconds bodyTimeout{60000};
    // Open HTTP connections (WebSockets apart). At the cap, the connection
    // that has waited longest without a request in progress makes room;
    // when every one is busy, the newcomer gets 503.
    int maxConnections = 256;
};

struct CorsHooks {
    // Called on every response before it is written, the server's own ones too.
    std::function<void(const HttpRequest &, HttpResponse &)> decorate;
    // Called for each OPTIONS request before routing; a response answers it.
    std::function<std::optional<HttpResponse>(const HttpRequest &)> preflight;
};

class HttpServer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultBodyLimit = 2 * 1024 * 1024;

    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    // Registering the same method and path again replaces the handler.
    void route(const QString &method, const QString &path, Handler handler, RouteOptions options = {});
    // WebSocket upgrades (GET with "Upgrade: websocket") to `path`. Other
    // requests to that path go through the ordinary routes.
    void webSocket(const QString &path, WebSocketHandler onOpen, UpgradeCheck check = {});
    // Answers requests whose path matches no route, instead of the 404.
    void setFallback(Handler handler);
    void setBodyLimit(qint64 bytes) { m_bodyLimit = bytes; }
    qint64 bodyLimit() const { return m_bodyLimit; }
    void setCors(CorsHooks hooks) { m_cors = std::move(hooks); }
    void setErrorResponder(ErrorResponder responder) { m_errorResponder = std::move(responder); }
    void setLimits(HttpLimits limits) { m_limits = limits; }
    const HttpLimits &limits() const { return m_limits; }
    // The time source of the connections' limits (the system clock unless set).
    void setClock(Clock &clock) { m_clock = &clock; }
    Clock &clock() const { return *m_clock; }
    // Sees every complete request before it is routed.
    void setRequestObserver(std::function<void(const HttpRequest &)> observer) { m_observer = std::move(observer); }
    // Offered each accepted connection's socket descriptor before it is
    // served here; true means it was taken (for adoptConnection on a server
    // of another thread). Called on this server's thread.
    void setConnectionHandOff(std::function<bool(qintptr descriptor)> handOff);
    // Serves a connection another server accepted. Call on this server's
    // thread.
    void adoptConnection(qintptr descriptor);

    // Binds to the first candidate port that is free; 0 means any port.
    bool listen(const QHostAddress &address, const std::vector<quint16> &candidates);
    bool isListening() const;
    quint16 port() const;
    QHostAddress address() const;
    QString errorString() const { return m_errorString; }
    // Stops listening and ends every open connection and WebSocket.
    void stop();
    // Open HTTP connections plus open WebSockets.
    int connectionCount() const;

Q_SIGNALS:
    void webSocketOpened(QWebSocket *socket);
    // The listener stopped accepting connections on an error (out of file
    // descriptors, for one); the open connections go on.
    void listenerFailed(const QString &error);

private:
    friend class detail::HttpConnection;

    struct MethodEntry {
        QString method;
        Handler handler;
        RouteOptions options;
    };
    struct RouteEntry {
        PathPattern pattern;
        std::vector<MethodEntry> methods;
    };
    struct WebSocketEntry {
        PathPattern pattern;
        WebSocketHandler onOpen;
        UpgradeCheck check;
    };

    // What a request resolves to, worked out when its head is complete.
    struct Resolution {
        enum class Kind { Handler, NotFound, MethodNotAllowed, WebSocket } kind = Kind::NotFound;
        Handler handler;
        WebSocketHandler onOpen;
        UpgradeCheck check;
        QHash<QString, QString> params;
        QString pattern;
        QList<QByteArray> allowed;
        qint64 bodyLimit = 0;
    };

    Resolution resolve(const QString &method, QByteArrayView rawPath, bool webSocketUpgrade) const;
    HttpResponse errorResponse(int status, const HttpRequest &request) const;
    void handOffWebSocket(QTcpSocket *socket, const Resolution &resolution, const HttpRequest &request);
    void onNewConnection();
    void serve(QTcpSocket *socket);
    void onWebSocketConnection();

    QTcpServer *m_tcp = nullptr;
    QWebSocketServer *m_wsServer = nullptr;
    std::vector<RouteEntry> m_routes;
    std::vector<WebSocketEntry> m_webSockets;
    Handler m_fallback;
    qint64 m_bodyLimit = kDefaultBodyLimit;
    CorsHooks m_cors;
    ErrorResponder m_errorResponder;
    std::function<void(const HttpRequest &)> m_observer;
    QString m_errorString;
    HttpLimits m_limits;
    Clock *m_clock = &systemClock();

    struct PendingUpgrade {
        QPointer<QTcpSocket> socket;
        QHostAddress peerAddress;
        quint16 peerPort = 0;
        WebSocketHandler onOpen;
        HttpRequest request;
        QPointer<QObject> frameCheck; // checks the client's frames are masked
    };
    std::vector<PendingUpgrade> m_pendingUpgrades;
    QList<QPointer<detail::HttpConnection>> m_connections;
    QList<QPointer<QWebSocket>> m_openWebSockets;
};

} // namespace qiro::common::http
