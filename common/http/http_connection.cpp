/*
 * Serves one client connection: it parses requests from the socket, hands each to the server's
 * resolved route and writes the answer back. pump() feeds received bytes to http_parser, whose
 * callbacks fill the current request; dispatch() then starts the handler, and respond() and
 * finishResponse() lead back to pump() for the next request. m_busy holds parsing back while an
 * answer is due, and m_closing marks a connection that will take no further requests. A single
 * timer covers the waits for a head, a body and the next request. An accepted WebSocket upgrade
 * takes the socket out of this object.
 */
#include "common/http/http_connection.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <climits>

Q_LOGGING_CATEGORY(qiroHttpLog, "qiro.http")

namespace qiro::common::http::detail {

namespace {
constexpr qint64 kReadChunk = 64 * 1024;
// Bounds what Qt buffers while a handler is busy; TCP pushes back beyond it.
constexpr qint64 kSocketReadBuffer = 256 * 1024;
// After the last answer on a closing connection, unread input is drained for
// this long so that closing does not reset the connection under the answer.
constexpr int kLingerMs = 2000;

HttpConnection *connectionOf(http_parser *p) { return static_cast<HttpConnection *>(p->data); }

// The client finished sending but still reads (it half-closed); not reset.
bool peerHalfClosed(int fd) {
    // TCP_CLOSE_WAIT means that the peer's end-of-data has arrived while this side is still open.
    // A reset connection is no longer in that state, so the two cases can be told apart after Qt
    // has reported a disconnect for either.
    tcp_info info{};
    socklen_t size = sizeof info;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE_WAIT;
}
} // namespace

HttpConnection::HttpConnection(HttpServer *server, QTcpSocket *socket)
    : QObject(server), m_server(server), m_socket(socket) {
    socket->setParent(this);
    socket->setReadBufferSize(kSocketReadBuffer);
    http_parser_init(&m_parser, HTTP_REQUEST);
    m_parser.data = this;
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::pump);
    connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::onDisconnected);
    // The duplicate refers to the same TCP connection and stays open when Qt closes its own
    // descriptor. onDisconnected() relies on this to inspect the connection and to finish an
    // answer. Close-on-exec keeps it out of programs started by this process, which would
    // otherwise hold the connection open.
    if (socket->socketDescriptor() >= 0) m_spareFd = ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    m_timer = server->clock().createTimer();
    connect(m_timer.get(), &common::Timer::timeout, this, &HttpConnection::onTimeout);
    arm(Wait::Head); // a new connection owes its first request's head
    schedulePump();  // bytes may have arrived before the connect
}

HttpConnection::~HttpConnection() {
    // The member is emptied before detach() runs, so a call coming back into this object finds no
    // stream to end a second time.
    if (auto stream = std::exchange(m_stream, nullptr)) stream->detach();
    closeSpare();
}

// Replaces whatever wait was running, since there is one timer for all of them. Wait::None stops
// it, and so does a server that is gone, because the limits are read from the server.
void HttpConnection::arm(Wait what) {
    m_waiting = what;
    if (!m_timer) return;
    if (what == Wait::None || !m_server) {
        m_timer->stop();
        return;
    }
    const HttpLimits &limits = m_server->limits();
    if (what != Wait::Body) {
        m_timer->start(what == Wait::Head ? limits.headerTimeout : limits.idleTimeout, true);
        return;
    }
    // A body has two limits: the gap between pieces and the total time. The timer takes the
    // shorter one; with an idle limit of 30 s and 5 s left to the deadline it runs 5 s. A deadline
    // already passed gives a negative rest, which is raised to 0 so that the timer fires at once.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_bodyDeadline - m_server->clock().steadyNow());
    m_timer->start(std::max(std::chrono::milliseconds(0), std::min(limits.idleTimeout, left)), true);
}

void HttpConnection::onTimeout() {
    const Wait what = std::exchange(m_waiting, Wait::None);
    if (m_busy || m_closing) return;
    // A connection that opened and sent nothing waits for a head with m_inRequest still false, so
    // it is closed silently, as is an idle one between requests. Once the parser has seen the
    // start of a request, the same timeout gets a 408.
    const bool started = what == Wait::Body || m_inRequest;
    if (started) {
        refuse(408); // part of a request came, the rest too slowly
        return;
    }
    closeGracefully(); // nothing asked: close without an answer
}

void HttpConnection::writeOut(const QByteArray &data) {
    if (m_socket) {
        m_socket->write(data);
        // Into the kernel now: should the client half-close next, Qt drops
        // whatever it still holds.
        m_socket->flush();
        return;
    }
    // With the socket gone, output is kept only for a client that half-closed; it is queued behind
    // what the duplicate descriptor has not yet taken, so the order of bytes holds.
    if (!m_peerFinished || m_spareFd < 0) return;
    m_spareOut += data;
    flushSpare();
}

void HttpConnection::flushSpare() {
    // Sends until the queue is empty or the kernel's buffer is full. The duplicate shares the
    // non-blocking mode of Qt's descriptor, so a full buffer shows as EAGAIN; the write notifier
    // then calls this method again when there is room. MSG_NOSIGNAL turns a vanished reader into
    // an error instead of a SIGPIPE that could end the process.
    while (!m_spareOut.isEmpty() && m_spareFd >= 0) {
        const ssize_t n = ::send(m_spareFd, m_spareOut.constData(), size_t(m_spareOut.size()), MSG_NOSIGNAL);
        if (n > 0) {
            m_spareOut.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!m_spareNotifier) {
                m_spareNotifier = new QSocketNotifier(m_spareFd, QSocketNotifier::Write, this);
                connect(m_spareNotifier, &QSocketNotifier::activated, this, &HttpConnection::flushSpare);
            }
            m_spareNotifier->setEnabled(true);
            return;
        }
        abortNow(); // the client is gone altogether
        return;
    }
    if (m_spareNotifier) m_spareNotifier->setEnabled(false);
    // An empty queue ends the connection only once m_closing is set. Before that, a handler or a
    // stream may still have output to add.
    if (m_spareOut.isEmpty() && m_closing && m_spareFd >= 0) {
        ::shutdown(m_spareFd, SHUT_WR);
        closeSpare();
        deleteLater();
    }
}

void HttpConnection::closeSpare() {
    // The notifier is switched off before its descriptor is closed, since the number may be reused
    // by another file at once. It is deleted later because this can run inside its own activated
    // signal, by way of flushSpare().
    if (m_spareNotifier) {
        m_spareNotifier->setEnabled(false);
        m_spareNotifier->deleteLater();
        m_spareNotifier = nullptr;
    }
    if (m_spareFd >= 0) ::close(std::exchange(m_spareFd, -1));
}

// One table serves all connections: the callbacks hold no state of their own and find their
// connection through the parser's data pointer. That pointer must be set again after each
// http_parser_init().
const http_parser_settings &HttpConnection::settings() {
    static const http_parser_settings s = [] {
        http_parser_settings v;
        http_parser_settings_init(&v);
        v.on_message_begin = &HttpConnection::onMessageBegin;
        v.on_url = &HttpConnection::onUrl;
        v.on_header_field = &HttpConnection::onHeaderField;
        v.on_header_value = &HttpConnection::onHeaderValue;
        v.on_headers_complete = &HttpConnection::onHeadersComplete;
        v.on_body = &HttpConnection::onBody;
        v.on_message_complete = &HttpConnection::onMessageComplete;
        return v;
    }();
    return s;
}

int HttpConnection::onMessageBegin(http_parser *p) {
    HttpConnection *c = connectionOf(p);
    c->m_current = HttpRequest();
    if (c->m_socket) {
        c->m_current.peerAddress = c->m_socket->peerAddress();
        c->m_current.peerPort = c->m_socket->peerPort();
    }
    c->m_url.clear();
    c->m_field.clear();
    c->m_value.clear();
    c->m_lastWasValue = false;
    c->m_headersDone = false;
    c->m_rejectStatus = 0;
    c->m_rawHead.clear();
    c->m_inRequest = true;
    // A new connection's head limit runs from its opening.
    if (c->m_waiting != Wait::Head) c->arm(Wait::Head);
    return 0;
}

int HttpConnection::onUrl(http_parser *p, const char *at, size_t len) {
    connectionOf(p)->m_url.append(at, qsizetype(len));
    return 0;
}

int HttpConnection::onHeaderField(http_parser *p, const char *at, size_t len) {
    HttpConnection *c = connectionOf(p);
    // The parser may deliver a name or a value in pieces when a read ends in the middle, such as
    // "Ho" and then "st", so pieces are appended. A name piece that follows a value means that the
    // previous pair is complete and can be stored.
    if (c->m_lastWasValue) c->commitHeader();
    c->m_field.append(at, qsizetype(len));
    return 0;
}

int HttpConnection::onHeaderValue(http_parser *p, const char *at, size_t len) {
    HttpConnection *c = connectionOf(p);
    c->m_value.append(at, qsizetype(len));
    c->m_lastWasValue = true;
    return 0;
}

void HttpConnection::commitHeader() {
    if (!m_field.isEmpty()) m_current.headers.add(m_field, m_value.trimmed());
    m_field.clear();
    m_value.clear();
    m_lastWasValue = false;
}

int HttpConnection::onHeadersComplete(http_parser *p) {
    HttpConnection *c = connectionOf(p);
    // No further name follows the last header to trigger its storing, so it is stored here, before
    // the code below looks at any header.
    c->commitHeader();
    c->m_headersDone = true;
    HttpRequest &r = c->m_current;
    r.method = QString::fromLatin1(http_method_str(static_cast<http_method>(p->method)));
    r.httpMajor = p->http_major;
    r.httpMinor = p->http_minor;
    r.target = c->m_url;

    QByteArray rawPath;
    if (r.target == "*") {
        rawPath = "*";
    } else {
        http_parser_url url;
        http_parser_url_init(&url);
        // A CONNECT target is a host and port rather than a path, and the parser has to be told
        // which form to expect. A target that cannot be parsed ends parsing with -1, and pump()
        // answers with the status left in m_rejectStatus.
        if (http_parser_parse_url(r.target.constData(), size_t(r.target.size()), p->method == HTTP_CONNECT, &url) !=
            0) {
            c->m_rejectStatus = 400;
            return -1;
        }
        const auto field = [&](http_parser_url_fields f) {
            return r.target.mid(url.field_data[f].off, url.field_data[f].len);
        };
        // An absolute target may name a host and no path; it is then routed as "/".
        rawPath = (url.field_set & (1 << UF_PATH)) ? field(UF_PATH) : QByteArray("/");
        if (url.field_set & (1 << UF_QUERY)) r.rawQuery = field(UF_QUERY);
    }
    r.rawPath = rawPath;
    r.path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
    r.query = parseUrlEncoded(r.rawQuery);

    if (!c->m_server) {
        c->m_rejectStatus = 500;
        return -1;
    }
    // Routing gets the path still percent-encoded. For /a%2Fb the decoded path reads /a/b, while
    // the resolver can still see that the slash was part of one segment.
    c->m_resolution = c->m_server->resolve(r.method, rawPath, r.isWebSocketUpgrade());
    r.pathParams = c->m_resolution.params;
    r.routePattern = c->m_resolution.pattern;
    c->m_bodyLimit = c->m_resolution.bodyLimit;

    // The parser marks a missing Content-Length with the largest 64-bit value, which must not be
    // compared with the limit. A declared length is checked before any body is read: with a limit
    // of 1000, 1000 passes and 1001 gets a 413. This comes before the 100 Continue, so a client
    // that waits for it does not send a body that would be refused.
    const bool hasLength = p->content_length != ULLONG_MAX;
    if (hasLength && p->content_length > quint64(c->m_bodyLimit)) {
        c->m_rejectStatus = 413;
        return -1;
    }
    const bool hasBody = (p->flags & F_CHUNKED) || (hasLength && p->content_length > 0);
    if (hasBody && p->http_major == 1 && p->http_minor >= 1 &&
        r.headers.value("Expect").compare("100-continue", Qt::CaseInsensitive) == 0 && c->m_socket)
        c->m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    // The deadline is fixed once per request. Later pieces restart the idle part of the wait in
    // arm(), but cannot move this point, so a slow trickle still comes to an end.
    if (hasBody && c->m_server)
        c->m_bodyDeadline = c->m_server->clock().steadyNow() + c->m_server->limits().bodyTimeout;
    c->arm(hasBody ? Wait::Body : Wait::None);
    return 0;
}

int HttpConnection::onBody(http_parser *p, const char *at, size_t len) {
    HttpConnection *c = connectionOf(p);
    // A chunked body declares no length in advance, so the limit is also applied to the running
    // total, before the piece is appended.
    if (c->m_current.body.size() + qint64(len) > c->m_bodyLimit) {
        c->m_rejectStatus = 413;
        return -1;
    }
    c->m_current.body.append(at, qsizetype(len));
    return 0;
}

int HttpConnection::onMessageComplete(http_parser *p) {
    HttpConnection *c = connectionOf(p);
    c->m_messageReady = true;
    c->arm(Wait::None);
    c->m_inRequest = false;
    c->m_keepAlive = http_should_keep_alive(p) != 0;
    // One request at a time: the next one is parsed after this one is answered.
    http_parser_pause(p, 1);
    return 0;
}

void HttpConnection::schedulePump() {
    // Several requests to pump before the event loop turns collapse into one queued call; pump()
    // clears the flag on entry so that a new one can be queued while it runs.
    if (m_pumpScheduled) return;
    m_pumpScheduled = true;
    QMetaObject::invokeMethod(this, &HttpConnection::pump, Qt::QueuedConnection);
}

void HttpConnection::pump() {
    m_pumpScheduled = false;
    if (!m_socket) return;
    if (m_closing) {
        m_socket->readAll(); // lingering close: input is dropped
        return;
    }
    // The closing paths in this class use deleteLater(), so the members tested here are still
    // there after a dispatch() that ended the connection. When dispatch() returns with the answer
    // already complete, m_busy is false again and the loop goes on with the next request.
    while (!m_busy && !m_closing && m_socket) {
        if (m_buffer.isEmpty()) {
            if (m_socket->bytesAvailable() <= 0) return;
            // Only what has come: a chunk's whole capacity stayed with every
            // open connection (128 KB for a request of a few hundred bytes).
            m_buffer = m_socket->read(std::min<qint64>(kReadChunk, m_socket->bytesAvailable()));
            if (m_buffer.isEmpty()) return;
        }
        const size_t parsed =
            http_parser_execute(&m_parser, &settings(), m_buffer.constData(), size_t(m_buffer.size()));
        const http_errno err = HTTP_PARSER_ERRNO(&m_parser);
        // Tested before the error code, because the pause made in onMessageComplete() also shows
        // up as an error. If one read brings requests of 200 and 150 bytes, parsing stops after
        // the first 200 and the other 150 stay in m_buffer until the answer is finished.
        if (m_messageReady) {
            m_upgrade = m_parser.upgrade != 0;
            if (m_upgrade) {
                // The head may have come in several reads: m_rawHead holds the earlier parts and
                // the parsed bytes of this buffer complete it. The parser is set up afresh, since
                // it regards the connection as no longer HTTP, and an upgrade that is refused is
                // still answered here.
                m_upgradeHead = m_rawHead + m_buffer.left(qsizetype(parsed));
                http_parser_init(&m_parser, HTTP_REQUEST);
                m_parser.data = this;
            } else if (err == HPE_PAUSED) {
                http_parser_pause(&m_parser, 0);
            }
            m_buffer.remove(0, qsizetype(parsed));
            if (m_buffer.isEmpty()) m_buffer.clear();
            m_rawHead.clear();
            dispatch();
            continue;
        }
        if (err != HPE_OK) {
            // A callback that returned -1 appears as a general parser error, so the status it left
            // takes precedence. Without one, an oversized head gives 431 and anything else 400.
            refuse(m_rejectStatus ? m_rejectStatus : (err == HPE_HEADER_OVERFLOW ? 431 : 400));
            return;
        }
        if (!m_headersDone)
            m_rawHead += m_buffer.left(qsizetype(parsed));
        else if (parsed > 0 && m_waiting == Wait::Body)
            arm(Wait::Body); // the body moves on
        m_buffer.remove(0, qsizetype(parsed));
        if (m_buffer.isEmpty()) m_buffer.clear();
    }
}

void HttpConnection::dispatch() {
    m_messageReady = false;
    m_busy = true;
    arm(Wait::None);
    HttpRequest request = std::exchange(m_current, HttpRequest());
    HttpServer::Resolution resolution = std::exchange(m_resolution, HttpServer::Resolution());
    const bool upgrade = std::exchange(m_upgrade, false);
    // respond() still needs the method, version and headers after the request itself has been
    // moved into the handler; the body is dropped from this copy so that it is not held twice.
    m_active = request;
    m_active.body.clear();
    // After an upgrade request the rest of the stream is another protocol.
    m_activeKeepAlive = m_keepAlive && !upgrade;

    if (!m_server) {
        abortNow();
        return;
    }
    if (m_server->m_observer) {
        m_server->m_observer(request);
        if (m_closing) return;
    }
    QPointer<HttpConnection> self(this);
    if (upgrade && resolution.kind == HttpServer::Resolution::Kind::WebSocket) {
        runUpgrade(self, std::move(resolution), std::move(request));
        return;
    }
    if (request.method == QLatin1String("OPTIONS") && m_server->m_cors.preflight) {
        if (std::optional<HttpResponse> answer = m_server->m_cors.preflight(request)) {
            respond(std::move(*answer));
            return;
        }
    }
    switch (resolution.kind) {
    case HttpServer::Resolution::Kind::Handler:
        runHandler(self, std::move(resolution.handler), std::move(request));
        return;
    case HttpServer::Resolution::Kind::MethodNotAllowed: {
        HttpResponse answer = m_server->errorResponse(405, request);
        if (!answer.headers.contains("Allow")) answer.headers.add("Allow", resolution.allowed.join(", "));
        respond(std::move(answer));
        return;
    }
    default: respond(m_server->errorResponse(404, request)); return;
    }
}

// The handler is taken by value, so it lives in the coroutine's frame for as long as the call is
// suspended; a lambda's captures would otherwise be gone. The connection may be deleted meanwhile,
// which is why it is reached through a QPointer and tested again after the wait.
QCoro::Task<void> HttpConnection::runHandler(QPointer<HttpConnection> self, Handler handler, HttpRequest request) {
    HttpResponse response;
    const QString what = request.method + u' ' + request.path;
    try {
        response = co_await handler(std::move(request));
    } catch (const common::WaitAbandoned &) {
        // What the handler waited on went away with the program: nobody to answer.
        co_return;
    } catch (const std::exception &e) {
        qCWarning(qiroHttpLog).noquote() << "handler of" << what << "failed:" << e.what();
        response = (self && self->m_server) ? self->m_server->errorResponse(500, self->m_active)
                                            : HttpResponse::withStatus(500);
    } catch (...) {
        qCWarning(qiroHttpLog).noquote() << "handler of" << what << "failed";
        response = HttpResponse::withStatus(500);
    }
    if (!self) {
        if (response.stream) response.stream->detach();
        co_return;
    }
    self->respond(std::move(response));
}

QCoro::Task<void> HttpConnection::runUpgrade(QPointer<HttpConnection> self, HttpServer::Resolution resolution,
                                             HttpRequest request) {
    std::optional<HttpResponse> refusal;
    if (resolution.check) {
        try {
            // A check that returns no response lets the upgrade through. One that throws refuses
            // it with a 500, so a failing check does not open the connection.
            refusal = co_await resolution.check(request);
        } catch (const std::exception &e) {
            qCWarning(qiroHttpLog).noquote() << "upgrade check of" << request.path << "failed:" << e.what();
            refusal = HttpResponse::withStatus(500);
        } catch (...) {
            refusal = HttpResponse::withStatus(500);
        }
    }
    if (!self) co_return;
    if (refusal) {
        self->respond(std::move(*refusal));
        co_return;
    }
    self->handOff(resolution, request);
}

void HttpConnection::refuse(int status) {
    m_busy = true;
    arm(Wait::None);
    // The request was never dispatched, so what was parsed so far stands in as the active one for
    // the error answer. Keep-alive is off because the parser's place in the stream can no longer
    // be relied on.
    m_active = m_current;
    m_active.body.clear();
    m_activeKeepAlive = false;
    if (!m_server) {
        abortNow();
        return;
    }
    respond(m_server->errorResponse(status, m_active));
}

void HttpConnection::respond(HttpResponse r) {
    // An answer can arrive after the connection has ended. A stream that comes with it is
    // detached, since nothing will attach to it.
    if (m_closing || (!m_socket && !m_peerFinished)) {
        if (r.stream) r.stream->detach();
        return;
    }
    if (m_server && m_server->m_cors.decorate) m_server->m_cors.decorate(m_active, r);
    if (r.dropConnection) {
        if (r.stream) r.stream->detach();
        abortNow();
        return;
    }
    // A client that half-closed can send nothing more.
    bool keepAlive =
        m_activeKeepAlive && !m_peerFinished && !r.closeConnection && !r.headers.hasToken("Connection", "close");
    const bool http10 = m_active.httpMajor == 1 && m_active.httpMinor == 0;
    // 1xx, 204 and 304 answers carry neither a body nor a length. An answer to HEAD does state the
    // length of its body, but the body itself is held back further down.
    const bool noBody = (r.status >= 100 && r.status < 200) || r.status == 204 || r.status == 304;
    const bool headOnly = m_active.method == QLatin1String("HEAD");
    const bool streaming = r.stream && !noBody && !headOnly;

    QByteArray out;
    out.reserve(256 + (streaming ? 0 : r.body.size()));
    out += "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + (r.reason.isEmpty() ? reasonPhrase(r.status) : r.reason) +
           "\r\n";
    for (const auto &[name, value] : r.headers.entries()) {
        if (headerNameEquals(name, "Content-Length") || headerNameEquals(name, "Transfer-Encoding") ||
            headerNameEquals(name, "Connection"))
            continue; // the server owns the framing
        out += name + ": " + value + "\r\n";
    }
    m_streamChunked = false;
    if (streaming) {
        if (http10)
            keepAlive = false; // the body ends with the connection
        else {
            out += "Transfer-Encoding: chunked\r\n";
            m_streamChunked = true;
        }
    } else if (!noBody) {
        out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    }
    if (!keepAlive)
        out += "Connection: close\r\n";
    else if (http10)
        out += "Connection: keep-alive\r\n";
    out += "\r\n";
    if (!streaming && !noBody && !headOnly) out += r.body;
    writeOut(out);

    if (streaming) {
        // The stream ends in a later call, so the decision is stored for endStream(). m_stream is
        // set before attach(), because a stream that finishes at once calls back into this object.
        m_activeKeepAlive = keepAlive;
        m_stream = r.stream;
        m_stream->attach(this); // may end the stream at once
        return;
    }
    if (r.stream) r.stream->detach();
    finishResponse(keepAlive);
}

void HttpConnection::finishResponse(bool keepAlive) {
    if (!keepAlive || m_peerFinished) {
        closeGracefully();
        return;
    }
    // The next pump is queued rather than called, as this may run inside pump() when a handler
    // answers at once. Bytes of a following request may already be in m_buffer, and for those no
    // new readyRead would come.
    m_busy = false;
    arm(Wait::Idle);
    schedulePump();
}

void HttpConnection::writeStreamChunk(const QByteArray &data) {
    if ((!m_socket && !m_peerFinished) || m_closing) return;
    // A chunk is preceded by its size in hexadecimal: 26 bytes are sent as "1a", a line break, the
    // data and another line break.
    if (m_streamChunked)
        writeOut(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
    else
        writeOut(data);
}

void HttpConnection::endStream() {
    if ((!m_socket && !m_peerFinished) || m_closing) return;
    // The zero-size chunk tells the client that the body is complete and lets the connection be
    // reused. A body sent without chunks ends with the connection, for which respond() has already
    // turned keep-alive off.
    if (m_streamChunked) writeOut("0\r\n\r\n");
    // Released later: the stream may be the caller.
    QTimer::singleShot(0, this, [s = std::exchange(m_stream, nullptr)] {});
    finishResponse(m_activeKeepAlive);
}

void HttpConnection::abortStream() {
    QTimer::singleShot(0, this, [s = std::exchange(m_stream, nullptr)] {});
    // What was written still reaches the peer, which then meets the end of the
    // connection before the end of the body: a transfer broken part way, at a
    // known byte, however busy the machine is.
    closeGracefully();
}

void HttpConnection::closeGracefully() {
    m_closing = true;
    m_busy = true;
    arm(Wait::None);
    if (!m_socket) {
        if (m_peerFinished) flushSpare(); // closes once the answer is out
        return;
    }
    QTcpSocket *socket = m_socket;
    // Shutting down the sending side acts on the connection itself, so the client sees the end of
    // the answer although the duplicate descriptor is still open. It has to wait until Qt's buffer
    // is empty, or the rest of the answer could no longer be sent.
    const auto shutdownWrite = [socket] {
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() == 0)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    };
    socket->flush();
    if (socket->bytesToWrite() == 0)
        shutdownWrite();
    else
        connect(socket, &QTcpSocket::bytesWritten, this, shutdownWrite);
    m_lingerTimer = new QTimer(this);
    m_lingerTimer->setSingleShot(true);
    // If the client closes first, onDisconnected() cleans up; otherwise this timer ends the
    // connection after 2000 ms. Until then pump() reads and drops what still arrives.
    connect(m_lingerTimer, &QTimer::timeout, this, &HttpConnection::abortNow);
    m_lingerTimer->start(kLingerMs);
    socket->readAll();
}

void HttpConnection::abortNow() {
    m_closing = true;
    m_busy = true;
    arm(Wait::None);
    closeSpare();
    if (auto stream = std::exchange(m_stream, nullptr)) stream->detach();
    if (m_socket) {
        // The signals are cut first, because abort() emits disconnected and would otherwise run
        // onDisconnected() in the middle of this method.
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
    }
    deleteLater();
}

void HttpConnection::onDisconnected() {
    arm(Wait::None);
    // Applies while a request is being handled and no stream has begun. Without such a request
    // there is nothing left to answer, and the connection is torn down below.
    if (m_busy && !m_closing && !m_stream && m_spareFd >= 0 && m_socket && peerHalfClosed(m_spareFd)) {
        // The client may only have finished sending: answer the request in
        // progress on the duplicate descriptor, then close. (A stream's
        // reader that goes away ends the stream, as before.)
        m_peerFinished = true;
        QTcpSocket *socket = std::exchange(m_socket, nullptr);
        disconnect(socket, nullptr, this, nullptr);
        // Deleted later because this code runs inside the socket's own signal.
        socket->deleteLater();
        return;
    }
    m_closing = true;
    m_busy = true;
    closeSpare();
    if (auto stream = std::exchange(m_stream, nullptr)) stream->detach();
    deleteLater();
}

void HttpConnection::handOff(const HttpServer::Resolution &resolution, const HttpRequest &request) {
    QTcpSocket *socket = std::exchange(m_socket, nullptr);
    m_closing = true;
    arm(Wait::None);
    closeSpare(); // the WebSocket owns the connection now
    disconnect(socket, nullptr, this, nullptr);
    socket->setParent(nullptr);
    // QWebSocketServer reads the handshake from the socket itself: put the head
    // (and anything that followed it) back in front of the unread bytes.
    QByteArray replay = std::exchange(m_upgradeHead, {}) + std::exchange(m_buffer, {});
    // Line breaks that came ahead of the request line are left out, so that the replay starts with
    // the request itself.
    qsizetype start = 0;
    while (start < replay.size() && (replay[start] == '\r' || replay[start] == '\n'))
        ++start;
    // ungetChar() puts each byte in front of the previous one, so the bytes go back from last to
    // first: for "GET" that is T, E, G, and the next reader gets "GET".
    for (qsizetype i = replay.size(); i-- > start;)
        socket->ungetChar(replay[i]);
    if (m_server)
        m_server->handOffWebSocket(socket, resolution, request);
    else
        socket->deleteLater();
    deleteLater();
}

} // namespace qiro::common::http::detail
