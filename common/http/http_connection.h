#pragma once

#include <chrono>

// One client connection of HttpServer (internal). Parses requests with
// http-parser, serves them one at a time in order (pipelined requests wait),
// writes the answers and hands WebSocket upgrades back to the server.

#include "common/http/http_server.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <http_parser.h>

#include <memory>

class QSocketNotifier;
class QTcpSocket;
class QTimer;

namespace qiro::common {
class Timer;
}

namespace qiro::common::http::detail {

class HttpConnection : public QObject, public StreamSink {
    Q_OBJECT
public:
    HttpConnection(HttpServer *server, QTcpSocket *socket);
    ~HttpConnection() override;

    // Ends the connection now (server stop).
    void abortNow();
    bool isClosing() const { return m_closing; }
    // No request is being answered: waiting for one, or reading its head or body.
    bool isIdle() const { return !m_busy && !m_closing; }

    void writeStreamChunk(const QByteArray &data) override;
    void endStream() override;
    void abortStream() override;

private:
    static int onMessageBegin(http_parser *p);
    static int onUrl(http_parser *p, const char *at, size_t len);
    static int onHeaderField(http_parser *p, const char *at, size_t len);
    static int onHeaderValue(http_parser *p, const char *at, size_t len);
    static int onHeadersComplete(http_parser *p);
    static int onBody(http_parser *p, const char *at, size_t len);
    static int onMessageComplete(http_parser *p);
    static const http_parser_settings &settings();

    static QCoro::Task<void> runHandler(QPointer<HttpConnection> self, Handler handler, HttpRequest request);
    static QCoro::Task<void> runUpgrade(QPointer<HttpConnection> self, HttpServer::Resolution resolution,
                                        HttpRequest request);

    void scheduleClose();
    void pump();
    void schedulePump();
    void commitHeader();
    void dispatch();
    void respond(HttpResponse response);
    void refuse(int status);
    void finishResponse(bool keepAlive);
    void closeGracefully();
    void onDisconnected();
    void handOff(const HttpServer::Resolution &resolution, const HttpRequest &request);

    enum class Wait { None, Head, Idle, Body };
    void arm(Wait what);
    void onTimeout();
    // Everything written to the client goes through here: the socket, or the
    // duplicate descriptor once the client has half-closed.
    void writeOut(const QByteArray &data);
    void flushSpare();
    void closeSpare();

    QPointer<HttpServer> m_server;
    QTcpSocket *m_socket = nullptr;
    http_parser m_parser{};
    QByteArray m_buffer;      // read but not yet parsed
    QByteArray m_rawHead;     // bytes of the current head, kept for a WebSocket hand-off
    QByteArray m_upgradeHead; // the whole head of an upgrade request
    QByteArray m_url;
    QByteArray m_field;
    QByteArray m_value;
    bool m_lastWasValue = false;
    bool m_headersDone = false;
    bool m_messageReady = false;
    bool m_keepAlive = true;
    bool m_upgrade = false;
    int m_rejectStatus = 0;
    qint64 m_bodyLimit = 0;
    HttpRequest m_current;
    HttpServer::Resolution m_resolution;

    HttpRequest m_active; // request being answered (without body)
    bool m_activeKeepAlive = true;
    bool m_busy = false;
    bool m_closing = false;
    bool m_pumpScheduled = false;
    std::shared_ptr<HttpStream> m_stream;
    bool m_streamChunked = false;
    QTimer *m_lingerTimer = nullptr;

    std::unique_ptr<common::Timer> m_timer;
    Wait m_waiting = Wait::None;
    // When the body in progress must have come whole.
    std::chrono::steady_clock::time_point m_bodyDeadline;
    // A duplicate of the socket's descriptor. Qt closes its socket as soon as
    // the client half-closes (shuts down its sending side); the answer to a
    // request still in progress is then written here.
    int m_spareFd = -1;
    bool m_peerFinished = false;
    bool m_inRequest = false; // some of a request has been parsed
    QByteArray m_spareOut;
    QSocketNotifier *m_spareNotifier = nullptr;
};

} // namespace qiro::common::http::detail
