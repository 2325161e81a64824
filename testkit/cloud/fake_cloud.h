#pragma once

// A stand-in for the vendor's cloud in tests: an HTTP server on 127.0.0.1
// (any free port) where a test registers answers per route, with recorded
// requests, injected faults (delay, drop, fail), byte ranges, server-sent
// events, "/broadcasting/auth" signing, and the Pusher-protocol WebSocket
// endpoint "/app/{key}".

#include "common/http/http_server.h"
#include "common/json/json.h"
#include "testkit/cloud/fake_pusher_server.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiro::testkit {

using common::http::HttpHeaders;
using common::http::HttpRequest;
using common::http::HttpResponse;

struct RecordedRequest {
    QString method;
    QString path;       // decoded
    QByteArray rawPath; // as sent
    QByteArray rawQuery;
    common::http::QueryItems query;
    HttpHeaders headers;
    QByteArray body;

    QByteArray header(QByteArrayView name) const { return headers.value(name); }
    QString queryValue(QStringView name, const QString &fallback = {}) const;
    // The body as JSON (throws common::json::JsonError).
    common::json::Json json() const;
};

// A fixed answer.
struct CannedAnswer {
    int status = 200;
    HttpHeaders headers;
    QByteArray body;
    bool ranges = false; // honour "Range" (206 / 416) and send "Accept-Ranges: bytes"

    static CannedAnswer json(int status, QByteArray body);
    static CannedAnswer bytes(QByteArray body, QByteArray contentType, bool ranges = true);
};

struct SseEvent {
    QByteArray data;
    QByteArray event;                   // "event:" line when not empty
    QByteArray id;                      // "id:" line when not empty
    std::chrono::milliseconds delay{0}; // wait before sending it
};

// A single "Range: bytes=..." on `body`: 206 with "Content-Range", 416 when no
// byte of it exists, the whole body (200) for other or several ranges.
HttpResponse rangedResponse(const HttpRequest &request, const QByteArray &body, const QByteArray &contentType,
                            const HttpHeaders &extraHeaders = {});

class FakeCloud : public QObject {
    Q_OBJECT
public:
    explicit FakeCloud(QObject *parent = nullptr);
    ~FakeCloud() override;

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.port(); }
    QUrl baseUrl() const;      // "http://127.0.0.1:<port>"
    QUrl webSocketUrl() const; // "ws://127.0.0.1:<port>"
    common::http::HttpServer &server() { return m_server; }

    // ---- answers (paths may hold "{name}"; registering again replaces) ----
    void answer(const QString &method, const QString &path, CannedAnswer answer);
    void answerJson(const QString &method, const QString &path, int status, QByteArray json);
    void answerWith(const QString &method, const QString &path, std::function<HttpResponse(const HttpRequest &)> fn);
    void answerAsync(const QString &method, const QString &path, common::http::Handler handler);
    // Each request gets a stream of `events`; with `keepOpen` it stays open
    // afterwards for sendSse() / closeSse().
    void answerSse(const QString &method, const QString &path, QList<SseEvent> events, bool keepOpen = false);
    int sendSse(const QString &path, const SseEvent &event); // to the open streams of that route
    void closeSse(const QString &path);
    int openSseStreams(const QString &path) const;

    // ---- watching changes ----
    // Called before every routed request; the callback it gives (if any) gets
    // the route's answer. The stand-in keeps its activity log this way.
    using ChangeWatch = std::function<QCoro::Task<std::function<void(const HttpResponse &)>>(HttpRequest)>;
    void watchChanges(ChangeWatch watch) { m_watch = std::move(watch); }
    // What the GET route of the request's own pattern answers now (no faults,
    // not recorded); none when there is no such route.
    QCoro::Task<std::optional<HttpResponse>> answerOfGet(HttpRequest request);

    // ---- faults, for the next `times` calls (-1: every call) ----
    // `path` is a request path or a route pattern; an empty method means any.
    void delayNext(const QString &path, std::chrono::milliseconds delay, int times = 1, const QString &method = {});
    void dropNext(const QString &path, int times = 1, const QString &method = {});
    // Empty body: {"message": reason phrase}.
    void failNext(const QString &path, int status, int times = 1, QByteArray body = {}, const QString &method = {});
    void clearFaults() { m_faults.clear(); }

    // ---- what arrived ----
    QList<RecordedRequest> requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QString &path, const QString &method = {}) const;
    void clearRequests() { m_requests.clear(); }
    // Runs the event loop until `count` requests to `path` have arrived.
    bool waitForRequest(const QString &path, int timeoutMs = 5000, int count = 1);

    // ---- realtime ----
    FakePusherServer &pusher() { return m_pusher; }
    void setAppCredentials(const QString &key, const QString &secret) { m_pusher.setAppCredentials(key, secret); }
    QString appKey() const { return m_pusher.appKey(); }
    QString appSecret() const { return m_pusher.appSecret(); }
    // "ws://127.0.0.1:<port>/app/<key>?protocol=7&client=js&version=8.4.0&flash=false"
    QUrl pusherUrl() const;
    int trigger(const QString &channel, const QString &event, const QByteArray &jsonData) {
        return m_pusher.trigger(channel, event, jsonData);
    }
    void disconnectAll() { m_pusher.disconnectAll(); }
    int connectionCount() const { return m_pusher.connectionCount(); }
    bool waitForSubscription(const QString &channel, int timeoutMs = 5000) {
        return m_pusher.waitForSubscription(channel, timeoutMs);
    }
    // POST "/broadcasting/auth" (form or JSON "socket_id", "channel_name") ->
    // {"auth": "key:signature"}, plus "channel_data" for presence channels.
    // Served by default; `authorize` may refuse a request (403).
    void serveBroadcastingAuth(std::function<bool(const HttpRequest &)> authorize = {});
    // The member a presence channel authorisation names.
    void setPresenceUser(const QString &userId, QByteArray userInfoJson = "{}");

Q_SIGNALS:
    void requestRecorded(const QString &path);

private:
    struct Fault {
        enum class Kind { Delay, Drop, Fail } kind = Kind::Delay;
        QString method;
        QString path;
        int remaining = 1;
        std::chrono::milliseconds delay{0};
        int status = 500;
        QByteArray body;
    };
    struct SseRoute {
        QList<std::shared_ptr<common::http::HttpStream>> streams;
    };

    void addRoute(const QString &method, const QString &path, common::http::Handler inner);
    static QCoro::Task<HttpResponse> serve(QPointer<FakeCloud> self, common::http::Handler inner, HttpRequest request);
    std::optional<Fault> takeFault(const HttpRequest &request);
    static bool pathMatches(const QString &pathOrPattern, const QString &path, const QByteArray &rawPath);
    HttpResponse broadcastingAuth(const HttpRequest &request) const;

    common::http::HttpServer m_server;
    FakePusherServer m_pusher;
    QList<RecordedRequest> m_requests;
    std::vector<Fault> m_faults;
    QHash<QString, common::http::Handler> m_getRoutes; // by pattern
    ChangeWatch m_watch;
    QHash<QString, SseRoute> m_sse;
    std::function<bool(const HttpRequest &)> m_authorize;
    QString m_presenceUserId = QStringLiteral("1");
    QByteArray m_presenceUserInfo = "{}";
};

} // namespace qiro::testkit
