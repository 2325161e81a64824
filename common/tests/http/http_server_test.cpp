/*
 * Runs an HttpServer on a loopback port and talks to it over real sockets from the same process.
 * RawClient sends literal bytes and collects the reply, so whole responses can be compared, header
 * order included. Both test classes build a new server before each test function or data row and
 * destroy it afterwards, so routes and limits set by one do not reach the next. The first class
 * sleeps in real time; the second gives the server a FakeClock, which tests advance by hand once
 * the event loop has delivered the bytes in flight.
 */
#include "common/async/clock.h"
#include "common/http/http_server.h"

#include <QCoro/QCoroTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <sys/socket.h>

#include <chrono>
#include <memory>

using namespace qiro::common::http;
using namespace std::chrono_literals;

namespace {

// A plain TCP client that lets a test compare the server's bytes exactly.
class RawClient {
public:
    // Waits for either outcome, so a refused connection returns false at once instead of using up
    // the five seconds. qWaitFor keeps the event loop turning meanwhile, which the socket needs to
    // make progress.
    bool open(quint16 port) {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        (void)QTest::qWaitFor(
            [&] {
                return m_socket.state() == QAbstractSocket::ConnectedState ||
                       m_socket.state() == QAbstractSocket::UnconnectedState;
            },
            5000);
        return m_socket.state() == QAbstractSocket::ConnectedState;
    }
    // flush writes what the kernel takes without blocking. The rest of a large request leaves
    // while a later call such as take or untilClosed runs the event loop.
    void send(const QByteArray &bytes) {
        m_socket.write(bytes);
        m_socket.flush();
    }
    // The next n bytes (fewer if the connection ends or time runs out).
    QByteArray take(qsizetype n, int timeoutMs = 5000) {
        (void)QTest::qWaitFor(
            [&] {
                // Reading inside the condition moves bytes into m_got on each check, so a response
                // that arrives in several pieces is joined before its size is tested.
                m_got += m_socket.readAll();
                return m_got.size() >= n || m_socket.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
        // One more read picks up bytes that arrived after the condition was last checked, for
        // instance when the wait timed out.
        m_got += m_socket.readAll();
        const QByteArray out = m_got.left(n);
        // Removes what was handed out, which may be less than n. Surplus bytes stay in m_got for
        // the next call, so back-to-back responses can be taken one at a time.
        m_got.remove(0, out.size());
        return out;
    }
    // Everything until the server closes.
    QByteArray untilClosed(int timeoutMs = 5000) {
        (void)QTest::qWaitFor(
            [&] {
                m_got += m_socket.readAll();
                return m_socket.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
        m_got += m_socket.readAll();
        // Hands over the buffer and leaves it empty. On a timeout this returns what has come so
        // far, so a caller that must know the connection ended has to check isClosed as well.
        return std::exchange(m_got, {});
    }
    // Drops the connection at once, without waiting for unsent data as an orderly disconnect
    // would.
    void abort() { m_socket.abort(); }
    // Shuts down the sending side only; the answer can still come.
    void finishSending() { ::shutdown(int(m_socket.socketDescriptor()), SHUT_WR); }
    bool isClosed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    // Bytes that arrived without being asked for.
    QByteArray pending(int settleMs = 50) {
        // The wait runs the event loop, so late bytes and a close by the server are both noticed.
        // The result also includes surplus left by take, so an empty result means that nothing
        // followed the expected response.
        QTest::qWait(settleMs);
        m_got += m_socket.readAll();
        return std::exchange(m_got, {});
    }

private:
    QTcpSocket m_socket;
    // Received bytes not yet handed to the test. The reading methods share it, so the order in
    // which a test calls them decides which bytes each one sees.
    QByteArray m_got;
};

HttpResponse text(QByteArray body) { return HttpResponse::text(200, std::move(body)); }

// The exact bytes expected for a plain 200 answer on a connection that stays open. okText("hello")
// carries Content-Length: 5 and no Connection header; answers that close the connection are
// spelled out in full by their tests.
QByteArray okText(const QByteArray &body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Holds the headers after the request line and the blank line that ends the head, so callers put
// only the request line in front. The key is fixed, which makes the Sec-WebSocket-Accept value of
// the answer a constant.
const QByteArray kUpgradeHead = "Host: 127.0.0.1\r\n"
                                "Upgrade: websocket\r\n"
                                "Connection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "Sec-WebSocket-Version: 13\r\n\r\n";

} // namespace

class HttpServerTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<HttpServer> m_server;
    quint16 port() const { return m_server->port(); }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. The routes must be in place
    // before listen, though some tests add more to the running server.
    void init() {
        m_server = std::make_unique<HttpServer>();
        m_server->route("GET", "/hello", [](HttpRequest) -> QCoro::Task<HttpResponse> { co_return text("hello"); });
        m_server->route("POST", "/hello", [](HttpRequest) -> QCoro::Task<HttpResponse> { co_return text("posted"); });
        m_server->route("POST", "/echo", [](HttpRequest r) -> QCoro::Task<HttpResponse> {
            co_return HttpResponse::bytes(201, r.body, "application/octet-stream");
        });
        m_server->route("GET", "/v1/jobs/{id}", [](HttpRequest r) -> QCoro::Task<HttpResponse> {
            co_return text(r.param("id").toUtf8() + '|' + r.queryValue(u"state").toUtf8() + '|' +
                           r.queryValue(u"b").toUtf8() + '|' + r.header("x-trace"));
        });
        // Registered after the {id} route, which also matches this path. A router that took the
        // first match would answer with an empty-looking id result instead of "stats".
        m_server->route("GET", "/v1/jobs/stats",
                        [](HttpRequest) -> QCoro::Task<HttpResponse> { co_return text("stats"); });
        m_server->route("GET", "/tiles/{z}/{x}/{y}.png", [](HttpRequest r) -> QCoro::Task<HttpResponse> {
            co_return text((r.param("z") + ',' + r.param("x") + ',' + r.param("y")).toUtf8());
        });
        // Sleeps in real time but only suspends the coroutine, so the event loop goes on serving
        // other connections meanwhile.
        m_server->route("GET", "/slow", [](HttpRequest r) -> QCoro::Task<HttpResponse> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(r.queryValue(u"ms", "200").toInt()));
            co_return text("slow");
        });
        m_server->route("GET", "/throw", [](HttpRequest) -> QCoro::Task<HttpResponse> {
            throw std::runtime_error("boom");
            // Never reached, but it makes the lambda a coroutine. Without a co_return the
            // exception would leave the call itself instead of being delivered through the
            // returned task.
            co_return text("never");
        });
        m_server->route("GET", "/drop",
                        [](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse::drop(); });
        // Asks for the close from the handler's side. The request for this route does not ask for
        // it, so the Connection: close header in the answer can only come from this flag.
        m_server->route("GET", "/bye", [](HttpRequest) -> QCoro::Task<HttpResponse> {
            HttpResponse r = text("bye");
            r.closeConnection = true;
            co_return r;
        });
        // The option limits the body of this route to 10 bytes, which the 413 cases rely on.
        m_server->route(
            "POST", "/small", [](HttpRequest r) -> QCoro::Task<HttpResponse> { co_return text(r.body); },
            RouteOptions{10});
        // Port 0 lets the system choose a free port, so parallel runs do not collide; port() then
        // reports the chosen one.
        QVERIFY(m_server->listen(QHostAddress::LocalHost, {0}));
    }

    void cleanup() { m_server.reset(); }

    // Each row gives the request bytes, the exact response and whether the server closes
    // afterwards. The last column also decides how exchanges() reads: up to the close, or by
    // length followed by a second request.
    void exchanges_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<bool>("closes");

        QTest::newRow("get") << QByteArray("GET /hello HTTP/1.1\r\nHost: x\r\n\r\n") << okText("hello") << false;
        QTest::newRow("post with body")
            << QByteArray("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n\r\nhello world")
            << QByteArray("HTTP/1.1 201 Created\r\nContent-Type: application/octet-stream\r\n"
                          "Content-Length: 11\r\n\r\nhello world")
            << false;
        // Chunk sizes are hexadecimal: 5 bytes "hello" and 6 bytes " world" join to 11, so the
        // answer equals that of the row above. The zero chunk ends the body.
        QTest::newRow("chunked body") << QByteArray(
                                             "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                                             "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n")
                                      << QByteArray("HTTP/1.1 201 Created\r\nContent-Type: application/octet-stream\r\n"
                                                    "Content-Length: 11\r\n\r\nhello world")
                                      << false;
        // The path is split into segments before %2F is decoded, so the slash stays inside id and
        // the value is "a/b". In the query both %20 and + become spaces. The header is found under
        // x-trace although sent as X-TRACE, and the spaces around its value are trimmed.
        QTest::newRow("params, query, header any case")
            << QByteArray("GET /v1/jobs/a%2Fb?state=done%20ok&b=1+2 HTTP/1.1\r\nX-TRACE:  abc \r\n\r\n")
            << okText("a/b|done ok|1 2|abc") << false;
        QTest::newRow("literal wins over parameter")
            << QByteArray("GET /v1/jobs/stats HTTP/1.1\r\n\r\n") << okText("stats") << false;
        // The parameter stops at the literal suffix, so y is "5" and not "5.png".
        QTest::newRow("parameter inside a segment")
            << QByteArray("GET /tiles/3/4/5.png HTTP/1.1\r\n\r\n") << okText("3,4,5") << false;
        QTest::newRow("404") << QByteArray("GET /nope HTTP/1.1\r\n\r\n")
                             << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n") << false;
        // The path is known under other methods, so the answer is 405 and not 404, and Allow lists
        // the methods registered for it.
        QTest::newRow("405 lists methods")
            << QByteArray("DELETE /hello HTTP/1.1\r\n\r\n")
            << QByteArray("HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, POST\r\nContent-Length: 0\r\n\r\n") << false;
        // An HTTP/1.0 request without a keep-alive header ends the connection, while the status
        // line still says HTTP/1.1.
        QTest::newRow("http/1.0 closes")
            << QByteArray("GET /hello HTTP/1.0\r\n\r\n")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n"
                          "Connection: close\r\n\r\nhello")
            << true;
        QTest::newRow("connection: close honoured")
            << QByteArray("GET /hello HTTP/1.1\r\nConnection: close\r\n\r\n")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n"
                          "Connection: close\r\n\r\nhello")
            << true;
        QTest::newRow("handler asks to close")
            << QByteArray("GET /bye HTTP/1.1\r\n\r\n")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 3\r\n"
                          "Connection: close\r\n\r\nbye")
            << true;
        // The exception text "boom" does not reach the client; the body is a fixed 21-byte
        // sentence. The failure belongs to one request, so the connection stays open.
        QTest::newRow("handler throws")
            << QByteArray("GET /throw HTTP/1.1\r\n\r\n")
            << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain; charset=utf-8\r\n"
                          "Content-Length: 21\r\n\r\nInternal server error")
            << false;
        // The handler's drop answer sends nothing, not even a status line, and the connection
        // ends.
        QTest::newRow("drop") << QByteArray("GET /drop HTTP/1.1\r\n\r\n") << QByteArray() << true;

        // Shared by the rows whose head cannot be parsed. Each closes the connection, since after
        // a broken head there is no reliable place to look for the next request.
        const QByteArray bad = "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\n"
                               "Content-Length: 11\r\nConnection: close\r\n\r\nBad Request";
        QTest::newRow("malformed request line") << QByteArray("GARBAGE\r\n\r\n") << bad << true;
        QTest::newRow("header without colon") << QByteArray("GET /hello HTTP/1.1\r\nHost\r\n\r\n") << bad << true;
        // The value starts with a digit but must be refused as a whole, not read as 1.
        QTest::newRow("bad content-length")
            << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: 1x\r\n\r\n") << bad << true;
        // The single header value is 92160 bytes long, which is past what the server accepts for a
        // head.
        QTest::newRow("header too large")
            << QByteArray("GET /hello HTTP/1.1\r\nX-Big: " + QByteArray(90 * 1024, 'a') + "\r\n\r\n")
            << QByteArray("HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n"
                          "Content-Length: 24\r\nConnection: close\r\n\r\nRequest header too large")
            << true;
        // The client must still receive the whole answer although it has sent 300000 bytes that
        // the server does not want. Closing a TCP socket with unread input can cause a reset,
        // which may destroy an answer still on its way.
        QTest::newRow("oversized body sent at once")
            << QByteArray("POST /small HTTP/1.1\r\nContent-Length: 300000\r\n\r\n" + QByteArray(300000, 'x'))
            << QByteArray("HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n"
                          "Content-Length: 22\r\nConnection: close\r\n\r\nRequest body too large")
            << true;
        // A chunked request announces no total, so the limit can only be met while decoding: 8
        // bytes fit within 10, 16 do not. No closing zero chunk is sent, so the answer must not
        // wait for the end of the body.
        QTest::newRow("chunked body past the route limit")
            << QByteArray(
                   "POST /small HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n12345678\r\n8\r\n12345678\r\n")
            << QByteArray("HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n"
                          "Content-Length: 22\r\nConnection: close\r\n\r\nRequest body too large")
            << true;
    }

    void exchanges() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, response);
        QFETCH(bool, closes);
        RawClient client;
        QVERIFY(client.open(port()));
        client.send(request);
        if (closes) {
            // Compares all bytes up to the close, so anything sent after the expected response
            // fails the row too.
            QCOMPARE(client.untilClosed(), response);
            return;
        }
        QCOMPARE(client.take(response.size()), response);
        // The connection stays usable.
        client.send("GET /hello HTTP/1.1\r\n\r\n");
        // This also shows that the server consumed exactly the first request. Body bytes left over
        // would be read as the start of this one and spoil it.
        QCOMPARE(client.take(okText("hello").size()), okText("hello"));
        QCOMPARE(client.pending(), QByteArray());
        QVERIFY(!client.isClosed());
    }

    void bodyLimitAnsweredBeforeBody() {
        RawClient client;
        QVERIFY(client.open(port()));
        // The body is never sent: the answer must come from the head alone.
        client.send("POST /small HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n");
        // Waiting for the close covers both halves of the behaviour: the refusal arrives and the
        // server does not sit waiting for the missing 100000 bytes.
        QCOMPARE(client.untilClosed(),
                 QByteArray("HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n"
                            "Content-Length: 22\r\nConnection: close\r\n\r\nRequest body too large"));

        // The server-wide limit applies to other routes, and to unknown paths.
        m_server->setBodyLimit(4);
        RawClient other;
        QVERIFY(other.open(port()));
        // Five bytes are announced against a limit of 4. The answer is 413 and not 404, so the
        // size is judged before the missing route is reported.
        other.send("POST /nowhere HTTP/1.1\r\nContent-Length: 5\r\n\r\n");
        QVERIFY(other.untilClosed().startsWith("HTTP/1.1 413 Payload Too Large\r\n"));
        RawClient within;
        QVERIFY(within.open(port()));
        // Exactly 4 bytes are allowed: the limit is the largest size accepted, not the first one
        // refused.
        within.send("POST /echo HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcd");
        QVERIFY(within.take(40).startsWith("HTTP/1.1 201 Created\r\n"));
    }

    void pipelinedRequestsAnswerInOrder() {
        RawClient client;
        QVERIFY(client.open(port()));
        // The first answer comes late; the second must still wait for it.
        client.send("GET /slow?ms=150 HTTP/1.1\r\n\r\nPOST /echo HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"
                    "GET /hello HTTP/1.1\r\n\r\n");
        // The three requests arrive in one piece, and Content-Length: 3 is all that separates
        // "abc" from the following GET. The expected bytes are the answers joined in request
        // order, so a quick handler overtaking the slow one changes the comparison.
        const QByteArray expected =
            okText("slow") +
            "HTTP/1.1 201 Created\r\nContent-Type: application/octet-stream\r\nContent-Length: 3\r\n\r\nabc" +
            okText("hello");
        QCOMPARE(client.take(expected.size()), expected);
        QCOMPARE(client.pending(), QByteArray());
    }

    void asyncHandlerDoesNotBlockOthers() {
        RawClient slow;
        RawClient fast;
        QVERIFY(slow.open(port()));
        QVERIFY(fast.open(port()));
        slow.send("GET /slow?ms=400 HTTP/1.1\r\n\r\n");
        // Gives the slow request time to reach its handler first. Without the pause the fast one
        // might be served before the other had begun, and the test would show nothing.
        QTest::qWait(20);
        fast.send("GET /hello HTTP/1.1\r\n\r\n");
        QCOMPARE(fast.take(okText("hello").size()), okText("hello"));
        QCOMPARE(slow.pending(0), QByteArray()); // not answered yet, still open
        QVERIFY(!slow.isClosed());
        QCOMPARE(slow.take(okText("slow").size()), okText("slow"));
    }

    void corsHooks() {
        // The first hook edits outgoing responses. The second may answer a request itself;
        // returning nullopt passes it on to normal routing.
        m_server->setCors(
            CorsHooks{[](const HttpRequest &, HttpResponse &r) { r.headers.add("Access-Control-Allow-Origin", "*"); },
                      [](const HttpRequest &r) -> std::optional<HttpResponse> {
                          if (!r.hasHeader("Access-Control-Request-Method")) return std::nullopt;
                          HttpResponse answer = HttpResponse::withStatus(204);
                          answer.headers.add("Access-Control-Allow-Methods", "*");
                          return answer;
                      }});
        RawClient client;
        QVERIFY(client.open(port()));
        client.send("OPTIONS /v1/jobs/1 HTTP/1.1\r\nOrigin: http://a\r\nAccess-Control-Request-Method: POST\r\n\r\n");
        // Allow-Methods comes from the preflight hook and Allow-Origin after it from the response
        // hook, so the response hook also runs on answers that the other hook made. A 204 has no
        // body and carries no Content-Length.
        const QByteArray preflight = "HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Methods: *\r\n"
                                     "Access-Control-Allow-Origin: *\r\n\r\n";
        QCOMPARE(client.take(preflight.size()), preflight);
        client.send("GET /missing HTTP/1.1\r\n\r\n");
        // Errors produced by the server itself pass through the response hook too; without the
        // header a browser would hide the 404 from the calling script.
        const QByteArray notFound =
            "HTTP/1.1 404 Not Found\r\nAccess-Control-Allow-Origin: *\r\nContent-Length: 0\r\n\r\n";
        QCOMPARE(client.take(notFound.size()), notFound);
        // OPTIONS without the preflight header goes through routing.
        client.send("OPTIONS /hello HTTP/1.1\r\n\r\n");
        const QByteArray notAllowed = "HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, POST\r\n"
                                      "Access-Control-Allow-Origin: *\r\nContent-Length: 0\r\n\r\n";
        QCOMPARE(client.take(notAllowed.size()), notAllowed);
    }

    void streamedResponse() {
        // Gives the test access to the stream after the handler has returned. Each request to
        // /events replaces it, so later in the test it points to the second client's stream.
        std::shared_ptr<HttpStream> live;
        m_server->route("GET", "/events", [&live](HttpRequest) -> QCoro::Task<HttpResponse> {
            auto stream = std::make_shared<HttpStream>();
            stream->sendEvent("first"); // written before the head is out: sent with it
            live = stream;
            co_return HttpResponse::eventStream(stream);
        });
        RawClient client;
        QVERIFY(client.open(port()));
        client.send("GET /events HTTP/1.1\r\n\r\n");
        // The event "data: first" with its two line feeds is 13 bytes, hence the chunk size d in
        // hexadecimal. It follows the head although it was written before the head existed.
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n"
                                "d\r\ndata: first\n\n\r\n";
        QCOMPARE(client.take(head.size()), head);
        QVERIFY(live && live->isOpen());
        live->sendEvent("two\nlines", "update", "7");
        // A line feed inside the data splits it into two data fields, since a bare line break
        // would end the field. The blank line ends the event.
        const QByteArray event = "event: update\nid: 7\ndata: two\ndata: lines\n\n";
        // The event is 14 + 6 + 10 + 12 + 1 = 43 bytes, so its chunk starts with 2b.
        const QByteArray chunk = QByteArray::number(event.size(), 16) + "\r\n" + event + "\r\n";
        QCOMPARE(client.take(chunk.size()), chunk);
        QSignalSpy closed(live.get(), &HttpStream::closed);
        live->finish();
        // Checked without running the event loop in between, so finish() must emit the signal
        // before it returns.
        QCOMPARE(closed.size(), 1);
        QVERIFY(!live->write("late"));
        // The zero chunk comes next, which shows that the refused "late" write put nothing on the
        // wire. It also tells the client where the body ends, so the connection can be used again.
        QCOMPARE(client.take(5), QByteArray("0\r\n\r\n"));
        // Same connection, next request.
        client.send("GET /hello HTTP/1.1\r\n\r\n");
        QCOMPARE(client.take(okText("hello").size()), okText("hello"));

        // A peer that leaves closes the stream.
        RawClient second;
        QVERIFY(second.open(port()));
        second.send("GET /events HTTP/1.1\r\n\r\n");
        QVERIFY(second.take(head.size()).startsWith("HTTP/1.1 200 OK"));
        // Made only after second has received its bytes, when live already points to the new
        // stream. A spy on the earlier, finished stream would wait in vain.
        QSignalSpy gone(live.get(), &HttpStream::closed);
        second.abort();
        // wait() reports only signals that arrive while it runs; the size check covers one that
        // came before.
        QVERIFY(gone.wait(5000) || gone.size() == 1);
        QVERIFY(!live->isOpen());
    }

    void webSocketAccepted() {
        m_server->webSocket("/ws/{room}", [](QWebSocket *ws, const HttpRequest &r) {
            // The prefix is built while the request is at hand and copied into the lambda, because
            // r is a reference and messages arrive after this call. Passing ws as the context
            // object ends the connection together with the socket.
            const QString prefix = r.param("room") + ':' + r.queryValue(u"token") + ':';
            QObject::connect(ws, &QWebSocket::textMessageReceived, ws,
                             [ws, prefix](const QString &m) { ws->sendTextMessage(prefix + m); });
        });
        QWebSocket client;
        QSignalSpy connected(&client, &QWebSocket::connected);
        QSignalSpy messages(&client, &QWebSocket::textMessageReceived);
        client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/lobby?token=t1").arg(port())));
        QVERIFY(connected.wait(5000));
        client.sendTextMessage("hi");
        QVERIFY(messages.wait(5000));
        QCOMPARE(messages.first().first().toString(), QString("lobby:t1:hi"));
        // An upgraded socket goes on counting as a connection of the server.
        QTRY_COMPARE(m_server->connectionCount(), 1);

        // Upgrade after an ordinary request on the same connection (both heads
        // sent at once, so the server has already read the upgrade bytes).
        RawClient raw;
        QVERIFY(raw.open(port()));
        raw.send("GET /hello HTTP/1.1\r\n\r\nGET /ws/r HTTP/1.1\r\n" + kUpgradeHead);
        QCOMPARE(raw.take(okText("hello").size()), okText("hello"));
        QByteArray answer;
        // The length of the upgrade answer is not fixed here, so the test gathers bytes until the
        // blank line that ends the head. Each pending() call empties the buffer, hence the
        // appending.
        QTRY_VERIFY((answer += raw.pending(10)).endsWith("\r\n\r\n"));
        QVERIFY2(answer.startsWith("HTTP/1.1 101 Switching Protocols\r\n"), answer.constData());
        QVERIFY(answer.contains("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"));
        // The explicit length is needed because the frame contains NUL bytes; built from the bare
        // literal, the array would end at the first one.
        raw.send(QByteArray("\x81\x82\0\0\0\0ok", 8)); // masked (zero key) text "ok"
        // The payload is the room "r", an empty token because this request has no query, and the
        // echoed "ok", joined by colons: 5 bytes after a 2-byte frame header.
        QCOMPARE(raw.take(7), QByteArray("\x81\x05r::ok", 7));

        // A plain GET to the socket path is an ordinary request.
        RawClient plain;
        QVERIFY(plain.open(port()));
        plain.send("GET /ws/lobby HTTP/1.1\r\n\r\n");
        // The path was registered only through webSocket(), so without upgrade headers routing
        // finds nothing there.
        QVERIFY(plain.take(24).startsWith("HTTP/1.1 404 Not Found"));
    }

    void webSocketRefused() {
        bool opened = false;
        m_server->webSocket(
            "/ws", [&opened](QWebSocket *, const HttpRequest &) { opened = true; },
            [](HttpRequest r) -> QCoro::Task<std::optional<HttpResponse>> {
                // Makes the check suspend for real, so the handshake has to wait for its result.
                // Returning nullopt lets the upgrade go on; a response refuses it and is sent as
                // an ordinary HTTP answer.
                co_await QCoro::sleepFor(10ms);
                if (r.queryValue(u"token") == "good") co_return std::nullopt;
                co_return HttpResponse::json(403, R"({"error":"denied"})");
            });
        RawClient raw;
        QVERIFY(raw.open(port()));
        raw.send("GET /ws?token=bad HTTP/1.1\r\n" + kUpgradeHead);
        QCOMPARE(raw.untilClosed(),
                 QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\n"
                            "Content-Length: 18\r\nConnection: close\r\n\r\n{\"error\":\"denied\"}"));
        QVERIFY(!opened);

        QWebSocket client;
        QSignalSpy connected(&client, &QWebSocket::connected);
        client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws?token=good").arg(port())));
        QVERIFY(connected.wait(5000));
        // The client can learn of the connection before the server has run its handler, so the
        // flag is polled rather than read once.
        QTRY_VERIFY(opened);
    }

    void stopEndsEverything() {
        // Three kinds of connection are open when the server stops: one idle after an answered
        // request, one waiting for a slow handler and one upgraded to a WebSocket.
        m_server->webSocket("/ws", [](QWebSocket *, const HttpRequest &) {});
        RawClient idle;
        QVERIFY(idle.open(port()));
        idle.send("GET /hello HTTP/1.1\r\n\r\n");
        QCOMPARE(idle.take(okText("hello").size()), okText("hello"));
        RawClient waiting;
        QVERIFY(waiting.open(port()));
        waiting.send("GET /slow?ms=300 HTTP/1.1\r\n\r\n");
        QWebSocket ws;
        QSignalSpy wsConnected(&ws, &QWebSocket::connected);
        QSignalSpy wsGone(&ws, &QWebSocket::disconnected);
        ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port())));
        QVERIFY(wsConnected.wait(5000));
        // Waits until all three are counted; stopping earlier could miss one that the server has
        // not yet accepted.
        QTRY_COMPARE(m_server->connectionCount(), 3);

        // Taken while the server still listens, for the late connection attempt at the end.
        const quint16 oldPort = port();
        m_server->stop();
        QVERIFY(!m_server->isListening());
        QVERIFY(idle.untilClosed().isEmpty());
        // The pending request gets no answer, not even part of one; its connection just ends.
        QVERIFY(waiting.untilClosed().isEmpty());
        QTRY_COMPARE(wsGone.size(), 1);
        QCOMPARE(m_server->connectionCount(), 0);
        QTest::qWait(400); // the slow handler ends after its connection went: nothing breaks

        RawClient late;
        QVERIFY(!late.open(oldPort));
    }

    void survivesGarbage() {
        // Mutated and random requests: each is answered 400 or left waiting, and
        // the server goes on serving.
        QRandomGenerator rng(20240611);
        const QByteArray valid = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello";
        for (int i = 0; i < 60; ++i) {
            QByteArray blob = valid;
            // Every third round, 20 of the 60, sends 1 to 300 random bytes. The others overwrite 1
            // to 4 bytes of a valid request, which gets further into the parser than pure noise.
            if (i % 3 == 0) {
                blob = QByteArray(1 + int(rng.bounded(300)), Qt::Uninitialized);
                for (char &c : blob)
                    c = char(rng.bounded(256));
            } else {
                for (int flips = 1 + int(rng.bounded(4)); flips > 0; --flips)
                    blob[int(rng.bounded(blob.size()))] = char(rng.bounded(256));
            }
            RawClient client;
            QVERIFY(client.open(port()));
            client.send(blob);
            // Twelve bytes reach to the end of the status code. The wait is short because a
            // damaged request may leave the server waiting for more input, in which case an empty
            // result is right.
            const QByteArray answer = client.take(12, 100);
            // Any status passes, since a change within the five body bytes leaves the request
            // valid.
            QVERIFY2(answer.isEmpty() || answer.startsWith("HTTP/1.1 "), answer.constData());
            client.abort();
        }
        RawClient client;
        QVERIFY(client.open(port()));
        client.send("GET /hello HTTP/1.1\r\n\r\n");
        QCOMPARE(client.take(okText("hello").size()), okText("hello"));
    }

    void candidatePorts() {
        // Keeps its port occupied for the whole test, so the first candidate fails each time it is
        // tried.
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        // Listening and closing again is a way to learn the number of a port that is free.
        const quint16 freePort = probe.serverPort();
        probe.close();

        HttpServer server;
        // The first candidate is taken, so listen must move on to the second instead of giving up.
        QVERIFY(server.listen(QHostAddress::LocalHost, {holder.serverPort(), freePort}));
        QCOMPARE(server.port(), freePort);
        QVERIFY(!server.listen(QHostAddress::LocalHost, {0})); // already listening

        HttpServer blocked;
        // Now both candidates are in use, one by holder and the other by server, so the list runs
        // out.
        QVERIFY(!blocked.listen(QHostAddress::LocalHost, {holder.serverPort(), freePort}));
        QVERIFY(blocked.errorString().contains(QString::number(holder.serverPort())));
        // An empty list means failure, not a port chosen by the system; that takes an explicit 0
        // as in init().
        QVERIFY(!blocked.listen(QHostAddress::LocalHost, {}));
    }
};

// Limits on slow, idle and too many connections, in virtual time.
class HttpLimitsTest : public QObject {
    Q_OBJECT

private:
    qiro::common::FakeClock m_clock; // outlives the server and its timers
    std::unique_ptr<HttpServer> m_server;
    // Counts the /later handlers that have started. Tests wait for it before advancing the clock,
    // since time that passes before the handler reaches its sleep would not count towards that
    // sleep.
    int m_slowStarted = 0;
    quint16 port() const { return m_server->port(); }

    // Lets the loop deliver what is in flight on loopback before virtual time moves.
    static void settle() { QTest::qWait(100); }

private Q_SLOTS:
    void init() {
        m_slowStarted = 0;
        m_server = std::make_unique<HttpServer>();
        // The clock and the limits are set before listen, so no connection can start its timers on
        // real time or with default limits.
        m_server->setClock(m_clock);
        m_server->setLimits(HttpLimits{.headerTimeout = 1000ms, .idleTimeout = 5000ms, .maxConnections = 3});
        m_server->route("GET", "/hello", [](HttpRequest) -> QCoro::Task<HttpResponse> { co_return text("hello"); });
        m_server->route("POST", "/echo", [](HttpRequest r) -> QCoro::Task<HttpResponse> {
            co_return HttpResponse::bytes(201, r.body, "application/octet-stream");
        });
        // Answers after ten virtual seconds.
        m_server->route("GET", "/later", [this](HttpRequest) -> QCoro::Task<HttpResponse> {
            ++m_slowStarted;
            co_await m_clock.sleep(10000ms);
            co_return text("later");
        });
        QVERIFY(m_server->listen(QHostAddress::LocalHost, {0}));
    }
    void cleanup() { m_server.reset(); }

    void slowHeadGets408() {
        RawClient client;
        QVERIFY(client.open(port()));
        client.send("GET /hello HTTP/1.1\r\nHost: x\r\nX-Slow: ");
        settle();
        // One millisecond short of the head limit, so the connection must survive; the later step
        // of 1 ms lands exactly on 1000.
        m_clock.advance(999ms);
        QVERIFY(!client.isClosed());
        client.send("a");
        settle();
        m_clock.advance(1ms); // the head limit runs from the first byte, not the last
        const QByteArray answer = client.untilClosed();
        QVERIFY2(answer.startsWith("HTTP/1.1 408 Request Timeout\r\n"), answer.constData());
        QVERIFY(answer.contains("Connection: close\r\n"));
    }

    void silentConnectionClosesAtTheHeadLimit() {
        RawClient client;
        QVERIFY(client.open(port()));
        settle();
        // A new connection is under the head limit of 1000 ms from the start, not under the longer
        // idle limit, even though no byte has come.
        m_clock.advance(1000ms);
        QCOMPARE(client.untilClosed(), QByteArray()); // nothing was asked, nothing answered
    }

    void slowBodyGets408AndSteadyBodyIsServed() {
        RawClient steady;
        QVERIFY(steady.open(port()));
        steady.send("POST /echo HTTP/1.1\r\nContent-Length: 4\r\n\r\nab");
        settle();
        // The body takes 8000 virtual ms in all, more than the idle limit of 5000, but no single
        // pause exceeds 4000.
        m_clock.advance(4000ms);
        steady.send("c");
        settle();
        m_clock.advance(4000ms); // each piece of body restarts the pause limit
        steady.send("d");
        QVERIFY(steady.take(12).startsWith("HTTP/1.1 201"));

        RawClient stalled;
        QVERIFY(stalled.open(port()));
        stalled.send("POST /echo HTTP/1.1\r\nContent-Length: 4\r\n\r\nab");
        settle();
        // Here nothing follows the first two bytes, so one pause reaches the full 5000 ms. Part of
        // a request has arrived, so the client gets a 408 instead of a silent close.
        m_clock.advance(5000ms);
        QVERIFY(stalled.untilClosed().startsWith("HTTP/1.1 408"));
    }

    // Each byte comes within the pause limit, but the whole body not within its own.
    void tricklingBodyGets408AtTheBodyLimit() {
        // Replaces the limits from init() before the client connects, to make the body limit small
        // enough to reach.
        m_server->setLimits(HttpLimits{.headerTimeout = 1000ms, .idleTimeout = 5000ms, .bodyTimeout = 10000ms});
        RawClient client;
        QVERIFY(client.open(port()));
        client.send("POST /echo HTTP/1.1\r\nContent-Length: 8\r\n\r\na");
        // Two rounds bring the clock to 8000 ms with a byte sent after each. The next steps lead
        // to 9999 and then 10000, where the body limit strikes; the pause limit, restarted at
        // 8000, would not expire before 13000.
        for (int i = 0; i < 2; ++i) {
            settle();
            m_clock.advance(4000ms);
            QVERIFY(!client.isClosed());
            client.send("b");
        }
        settle();
        m_clock.advance(1999ms);
        QVERIFY(!client.isClosed());
        m_clock.advance(1ms);
        QVERIFY(client.untilClosed().startsWith("HTTP/1.1 408"));
    }

    void idleKeepAliveCloses() {
        RawClient client;
        QVERIFY(client.open(port()));
        client.send("GET /hello HTTP/1.1\r\n\r\n");
        QCOMPARE(client.take(okText("hello").size()), okText("hello"));
        m_clock.advance(4999ms);
        // pending() also runs the event loop for a moment, so a close by the server would show in
        // the next check.
        QCOMPARE(client.pending(), QByteArray());
        QVERIFY(!client.isClosed());
        client.send("GET /hello HTTP/1.1\r\n\r\n"); // a request in time restarts the wait
        QCOMPARE(client.take(okText("hello").size()), okText("hello"));
        m_clock.advance(4999ms);
        // By now 9998 ms have passed in total, and the connection is open only because the second
        // request restarted the count.
        QVERIFY(!client.isClosed());
        m_clock.advance(1ms);
        // Between requests there is nothing to answer, so the connection closes without a 408.
        QCOMPARE(client.untilClosed(), QByteArray());
    }

    void longHandlerIsNotCutOff() {
        RawClient client;
        QVERIFY(client.open(port()));
        client.send("GET /later HTTP/1.1\r\n\r\n");
        // The handler must have reached its sleep before time moves, or the 10000 ms would pass
        // without waking it.
        QTRY_COMPARE(m_slowStarted, 1);
        m_clock.advance(10000ms); // past both limits, but the server owes the answer
        QCOMPARE(client.take(okText("later").size()), okText("later"));
    }

    void connectionCap() {
        // Three idle connections; a fourth makes the oldest idle one go.
        RawClient a, b, c, d;
        QVERIFY(a.open(port()));
        // Waits for a to be counted before b connects, which makes a the oldest for certain.
        QTRY_COMPARE(m_server->connectionCount(), 1);
        QVERIFY(b.open(port()));
        QVERIFY(c.open(port()));
        QTRY_COMPARE(m_server->connectionCount(), 3);
        QVERIFY(d.open(port()));
        QCOMPARE(a.untilClosed(), QByteArray());
        d.send("GET /hello HTTP/1.1\r\n\r\n");
        QCOMPARE(d.take(okText("hello").size()), okText("hello"));
        // One newcomer pushes out one connection only; the next oldest stays.
        QVERIFY(!b.isClosed());

        // Every slot busy: the newcomer is told to come back.
        for (RawClient *busy : {&b, &c, &d})
            busy->send("GET /later HTTP/1.1\r\n\r\n");
        QTRY_COMPARE(m_slowStarted, 3);
        RawClient e;
        // Connecting still succeeds at the cap: the server has to accept the connection before it
        // can send the 503.
        QVERIFY(e.open(port()));
        QVERIFY(e.untilClosed().startsWith("HTTP/1.1 503 Service Unavailable\r\n"));
        // The refusal left the busy connections alone, and all three get their answers once the
        // handlers wake.
        m_clock.advance(10000ms);
        for (RawClient *busy : {&b, &c, &d})
            QCOMPARE(busy->take(okText("later").size()), okText("later"));
    }

    void halfClosedClientGetsItsAnswer() {
        RawClient client;
        QVERIFY(client.open(port()));
        client.send("GET /later HTTP/1.1\r\n\r\n");
        QTRY_COMPARE(m_slowStarted, 1);
        // Ends only the client's sending direction. The server reads end of input while the
        // handler still sleeps and must not take this for a client that has gone.
        client.finishSending();
        settle(); // the server sees the end of the client's input before the answer is ready
        m_clock.advance(10000ms);
        const QByteArray answer = client.untilClosed();
        QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());
        QVERIFY(answer.endsWith("\r\n\r\nlater"));
        // The request did not ask for a close, but no further request can come from this client,
        // so the server announces the end and closes after the answer.
        QVERIFY(answer.contains("Connection: close\r\n"));
        QTRY_COMPARE(m_server->connectionCount(), 0);
    }
};

// Runs two test classes in one program, which the usual QTEST_MAIN macro does not do. The
// application object comes first because sockets and timers need its event loop. The results are
// joined with OR, so a failure in the first class is not lost when the second passes, and each
// block destroys its test object before the next begins.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        HttpServerTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        HttpLimitsTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}
#include "http_server_test.moc"
