/*
 * Runs a loopback HTTP server for tests and sends registered routes and unknown paths alike
 * through serve(), which applies at most one queued fault, then the change watch, then the route's
 * own handler. The answer functions differ in the handler they build; addRoute() wraps it and
 * keeps GET handlers unwrapped for answerOfGet(). A request observer fills the list that
 * requestsTo() searches, with the same path matching as the faults. Open event streams are kept by
 * registered path so that later calls can push to them or end them. serve() can outlast the
 * object, so it holds a QPointer and tests it again before use after a wait.
 */
#include "testkit/cloud/fake_cloud.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/http/path_pattern.h"

#include <QCoro/QCoroTimer>
#include <QTest>

#include <limits>

namespace qiro::testkit {

using common::http::HttpStream;
using common::json::Json;

// The first item wins when a name is repeated. The fallback is for an absent name; a name present
// with an empty value returns that empty value.
QString RecordedRequest::queryValue(QStringView name, const QString &fallback) const {
    for (const auto &item : query)
        if (item.first == name) return item.second;
    return fallback;
}

Json RecordedRequest::json() const { return common::json::parseStrict(body); }

CannedAnswer CannedAnswer::json(int status, QByteArray body) {
    CannedAnswer a;
    a.status = status;
    a.headers.add("Content-Type", "application/json");
    a.body = std::move(body);
    return a;
}

// Status stays at the default 200, which answer() requires before it honours `ranges`.
CannedAnswer CannedAnswer::bytes(QByteArray body, QByteArray contentType, bool ranges) {
    CannedAnswer a;
    a.headers.add("Content-Type", std::move(contentType));
    a.body = std::move(body);
    a.ranges = ranges;
    return a;
}

namespace {

// "bytes=first-last" with either end optional; nullopt when not one plain range.
struct ByteRange {
    // Absent for a suffix range such as "bytes=-500".
    std::optional<qint64> first;
    // Inclusive end position, or the number of trailing bytes when `first` is absent.
    std::optional<qint64> last;
};

std::optional<qint64> parseNumber(QByteArrayView text) {
    // Eighteen digits always fit in a qint64, whose maximum has nineteen, so the conversion below
    // cannot overflow.
    if (text.isEmpty() || text.size() > 18) return std::nullopt;
    for (char ch : text)
        if (ch < '0' || ch > '9') return std::nullopt;
    return text.toLongLong();
}

// "bytes=0-99" gives first 0 and last 99, "bytes=500-" gives first alone, and "bytes=-500" gives
// last alone. On nullopt the caller sends the whole body with 200 rather than refusing.
std::optional<ByteRange> parseRange(const QByteArray &header) {
    const QByteArray value = header.trimmed();
    if (!value.startsWith("bytes=")) return std::nullopt;
    const QByteArray ranges = value.mid(6).trimmed();
    if (ranges.contains(',')) return std::nullopt;
    const qsizetype dash = ranges.indexOf('-');
    if (dash < 0) return std::nullopt;
    ByteRange r;
    const QByteArray a = ranges.left(dash).trimmed();
    // Splitting at the first dash leaves "2-3" here for "bytes=1-2-3", which parseNumber() then
    // rejects.
    const QByteArray b = ranges.mid(dash + 1).trimmed();
    // The assignment inside the test stores the number and checks it at once. An empty side is
    // allowed and stays nullopt; a side with anything but digits rejects the header.
    if (!a.isEmpty() && !(r.first = parseNumber(a))) return std::nullopt;
    if (!b.isEmpty() && !(r.last = parseNumber(b))) return std::nullopt;
    if (!r.first && !r.last) return std::nullopt;
    if (r.first && r.last && *r.last < *r.first) return std::nullopt;
    return r;
}

} // namespace

HttpResponse rangedResponse(const HttpRequest &request, const QByteArray &body, const QByteArray &contentType,
                            const HttpHeaders &extraHeaders) {
    HttpResponse full = HttpResponse::bytes(200, body, contentType);
    for (const auto &[name, value] : extraHeaders.entries())
        full.headers.add(name, value);
    full.headers.set("Accept-Ranges", "bytes");
    const std::optional<ByteRange> range =
        request.hasHeader("Range") ? parseRange(request.header("Range")) : std::nullopt;
    if (!range) return full;
    const qint64 size = body.size();
    qint64 first = 0;
    qint64 last = size - 1;
    if (!range->first) { // suffix: the last N bytes
        // With 1000 bytes, "bytes=-200" gives first 800 and last 999, while "bytes=-5000" is
        // clamped to first 0 and covers the whole body. A suffix of zero bytes selects nothing, so
        // first is pushed to the size to reach the 416 branch below.
        if (*range->last == 0 || size == 0)
            first = size; // unsatisfiable
        else
            first = std::max<qint64>(0, size - *range->last);
    } else {
        first = *range->first;
        // An end past the body is cut to the last byte, not refused: "bytes=900-5000" on 1000
        // bytes becomes 900-999.
        if (range->last) last = std::min(*range->last, size - 1);
    }
    // An empty body has size 0, so a parsed range always ends here.
    if (first >= size) {
        // Built afresh, so the extra headers and the content type of the full answer are not
        // carried over.
        HttpResponse refused = HttpResponse::withStatus(416);
        refused.headers.add("Content-Range", "bytes */" + QByteArray::number(size));
        return refused;
    }
    HttpResponse partial = std::move(full);
    partial.status = 206;
    // Both ends are inclusive, hence the + 1: 0-99 is 100 bytes, reported as "bytes 0-99/1000" for
    // a body of 1000.
    partial.body = body.mid(first, last - first + 1);
    partial.headers.add("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
                                             QByteArray::number(size));
    return partial;
}

FakeCloud::FakeCloud(QObject *parent) : QObject(parent) {
    m_server.setBodyLimit(64 * 1024 * 1024);
    m_server.setRequestObserver([this](const HttpRequest &r) {
        // Appended before the signal, so a slot connected to requestRecorded already finds the
        // request in requests().
        m_requests.append(RecordedRequest{r.method, r.path, r.rawPath, r.rawQuery, r.query, r.headers, r.body});
        Q_EMIT requestRecorded(r.path);
    });
    // Unknown paths still see faults, and answer 404.
    m_server.setFallback([self = QPointer<FakeCloud>(this)](HttpRequest request) -> QCoro::Task<HttpResponse> {
        // Calling serve() directly also lets a change watch see requests that no route matched.
        return serve(
            self,
            [](HttpRequest) -> QCoro::Task<HttpResponse> {
                co_return HttpResponse::json(404, R"({"message":"Not Found"})");
            },
            std::move(request));
    });
    m_pusher.attach(m_server);
    serveBroadcastingAuth();
    m_server.listen(QHostAddress::LocalHost, {0});
}

// Stops the server while the other members still exist. m_server is declared first and so
// destroyed last, after the request list, faults and streams that its callbacks use.
FakeCloud::~FakeCloud() { m_server.stop(); }

QUrl FakeCloud::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port())); }

QUrl FakeCloud::webSocketUrl() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port())); }

QUrl FakeCloud::pusherUrl() const {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/app/%2?protocol=7&client=js&version=8.4.0&flash=false")
                    .arg(port())
                    .arg(appKey()));
}

void FakeCloud::addRoute(const QString &method, const QString &path, common::http::Handler inner) {
    // Stored without the serve() wrapper, so answerOfGet() meets neither faults nor the watch.
    // This copy must come before `inner` is moved into the route below.
    if (method == QLatin1String("GET")) m_getRoutes.insert(path, inner);
    m_server.route(method, path, [self = QPointer<FakeCloud>(this), inner = std::move(inner)](HttpRequest request) {
        return serve(self, inner, std::move(request));
    });
}

// The parameters are taken by value so that they live in the coroutine frame: registering the
// route again during a delay does not destroy the handler this request is about to run.
QCoro::Task<HttpResponse> FakeCloud::serve(QPointer<FakeCloud> self, common::http::Handler inner, HttpRequest request) {
    if (!self) co_return HttpResponse::drop();
    // Drop and Fail end the request here, so neither the watch nor the handler runs. Delay falls
    // through to the normal answer once its time has passed.
    if (std::optional<Fault> fault = self->takeFault(request)) {
        switch (fault->kind) {
        case Fault::Kind::Drop: co_return HttpResponse::drop();
        case Fault::Kind::Fail: {
            QByteArray body = fault->body;
            if (body.isEmpty()) {
                Json message = Json::object();
                message["message"] = common::http::reasonPhrase(fault->status).toStdString();
                body = QByteArray::fromStdString(common::json::dumpOrdered(message));
            }
            co_return HttpResponse::json(fault->status, body);
        }
        case Fault::Kind::Delay:
            co_await common::systemClock().sleep(fault->delay);
            // The object may have been destroyed during the sleep.
            if (!self) co_return HttpResponse::drop();
            break;
        }
    }
    if (!self->m_watch) co_return co_await inner(std::move(request));
    // A local copy keeps the callable alive across the wait even if watchChanges() replaces the
    // member meanwhile.
    const ChangeWatch watch = self->m_watch;
    // Awaited before the handler so that the watch can read the state before the change, for
    // example through answerOfGet(). It gets a copy of the request, which is moved away on the
    // next step.
    const std::function<void(const HttpResponse &)> done = co_await watch(request);
    HttpResponse answer = co_await inner(std::move(request));
    if (done && self) done(answer);
    co_return answer;
}

// Looks up the GET handler by the pattern that matched the request, so a PUT routed as
// "/items/{id}" finds the GET route registered with that same text. The request is a copy, and the
// edits below stay local.
QCoro::Task<std::optional<HttpResponse>> FakeCloud::answerOfGet(HttpRequest request) {
    const auto it = m_getRoutes.constFind(request.routePattern);
    if (it == m_getRoutes.constEnd()) co_return std::nullopt;
    // Copied out of the hash because a route added while the handler is suspended could invalidate
    // the iterator.
    const common::http::Handler inner = *it;
    request.method = QStringLiteral("GET");
    // The body and query belong to the original call and must not influence the GET; path and
    // headers are kept.
    request.body.clear();
    request.query.clear();
    request.rawQuery.clear();
    co_return co_await inner(std::move(request));
}

// Faults are tried in the order they were queued, and the first match is the one used.
std::optional<FakeCloud::Fault> FakeCloud::takeFault(const HttpRequest &request) {
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (!it->method.isEmpty() && it->method != request.method) continue;
        if (!pathMatches(it->path, request.path, request.rawPath)) continue;
        // Copied first, since erasing below invalidates the iterator; returning right after means
        // the loop never advances it.
        Fault fault = *it;
        // With times 2, the first match leaves 1 and the second reaches 0 and removes the fault. A
        // count of -1 is never lowered, so that fault stays until clearFaults().
        if (it->remaining > 0 && --it->remaining == 0) m_faults.erase(it);
        return fault;
    }
    return std::nullopt;
}

// Plain text is compared with the decoded path, whereas a "{name}" pattern is matched against the
// raw path as sent.
bool FakeCloud::pathMatches(const QString &pathOrPattern, const QString &path, const QByteArray &rawPath) {
    if (pathOrPattern == path) return true;
    return pathOrPattern.contains(u'{') && common::http::PathPattern(pathOrPattern).match(rawPath).has_value();
}

void FakeCloud::answer(const QString &method, const QString &path, CannedAnswer canned) {
    addRoute(method, path, [canned = std::move(canned)](HttpRequest request) -> QCoro::Task<HttpResponse> {
        // A canned status other than 200 is sent unchanged, even when the request carries a Range
        // header.
        if (canned.ranges && canned.status == 200) {
            HttpHeaders extra;
            // rangedResponse() takes the content type as its own argument and would otherwise add
            // it a second time.
            for (const auto &[name, value] : canned.headers.entries())
                if (!common::http::headerNameEquals(name, "Content-Type")) extra.add(name, value);
            co_return rangedResponse(request, canned.body, canned.headers.value("Content-Type"), extra);
        }
        HttpResponse r;
        r.status = canned.status;
        r.headers = canned.headers;
        r.body = canned.body;
        co_return r;
    });
}

void FakeCloud::answerJson(const QString &method, const QString &path, int status, QByteArray json) {
    answer(method, path, CannedAnswer::json(status, std::move(json)));
}

// `fn` runs anew for each request that reaches the handler, so its answer can follow the test's
// state. What it captures by reference must stay valid as long as the route.
void FakeCloud::answerWith(const QString &method, const QString &path,
                           std::function<HttpResponse(const HttpRequest &)> fn) {
    addRoute(method, path,
             [fn = std::move(fn)](HttpRequest request) -> QCoro::Task<HttpResponse> { co_return fn(request); });
}

void FakeCloud::answerAsync(const QString &method, const QString &path, common::http::Handler handler) {
    addRoute(method, path, std::move(handler));
}

void FakeCloud::answerSse(const QString &method, const QString &path, QList<SseEvent> events, bool keepOpen) {
    m_sse[path]; // the route exists even before a stream opens
    addRoute(method, path,
             [self = QPointer<FakeCloud>(this), path, events = std::move(events),
              keepOpen](HttpRequest) -> QCoro::Task<HttpResponse> {
                 auto stream = std::make_shared<HttpStream>();
                 if (self) {
                     self->m_sse[path].streams.append(stream);
                     // Captures the raw pointer because a shared_ptr held by a connection on the
                     // stream itself would keep the stream alive. The pointer serves just to
                     // identify the list entry to remove.
                     QObject::connect(stream.get(), &HttpStream::closed, self.data(), [self, path, raw = stream.get()] {
                         if (!self) return;
                         auto &streams = self->m_sse[path].streams;
                         streams.removeIf([raw](const std::shared_ptr<HttpStream> &s) { return s.get() == raw; });
                     });
                 }
                 // The events are sent by a separate task so that the response can be returned
                 // without waiting for their delays.
                 common::spawn(
                     [stream, events, keepOpen]() -> QCoro::Task<void> {
                         for (const SseEvent &e : events) {
                             if (e.delay.count() > 0) co_await common::systemClock().sleep(e.delay);
                             // A failed send ends the script, and the remaining events are
                             // skipped.
                             if (!stream->sendEvent(e.data, e.event, e.id)) co_return;
                         }
                         if (!keepOpen) stream->finish();
                     },
                     QStringLiteral("fake cloud event stream"));
                 co_return HttpResponse::eventStream(stream);
             });
}

// `path` must be the text given to answerSse(), pattern included, not the concrete path of a
// request. An unknown path finds no streams and returns 0.
int FakeCloud::sendSse(const QString &path, const SseEvent &event) {
    int sent = 0;
    // Iterates over a copy, as a stream that closes during the loop is removed from the stored
    // list.
    const auto streams = m_sse.value(path).streams;
    for (const auto &s : streams)
        if (s->sendEvent(event.data, event.event, event.id)) ++sent;
    return sent;
}

void FakeCloud::closeSse(const QString &path) {
    const auto streams = m_sse.value(path).streams;
    for (const auto &s : streams)
        s->finish();
}

int FakeCloud::openSseStreams(const QString &path) const {
    int n = 0;
    for (const auto &s : m_sse.value(path).streams)
        if (s->isOpen()) ++n;
    return n;
}

// One request uses up one fault. A delayNext() followed by a failNext() on the same path therefore
// delays the first request and fails the second, rather than doing both to one.
void FakeCloud::delayNext(const QString &path, std::chrono::milliseconds delay, int times, const QString &method) {
    Fault f;
    f.kind = Fault::Kind::Delay;
    f.method = method;
    f.path = path;
    f.remaining = times;
    f.delay = delay;
    m_faults.push_back(f);
}

void FakeCloud::dropNext(const QString &path, int times, const QString &method) {
    Fault f;
    f.kind = Fault::Kind::Drop;
    f.method = method;
    f.path = path;
    f.remaining = times;
    m_faults.push_back(f);
}

void FakeCloud::failNext(const QString &path, int status, int times, QByteArray body, const QString &method) {
    Fault f;
    f.kind = Fault::Kind::Fail;
    f.method = method;
    f.path = path;
    f.remaining = times;
    f.status = status;
    f.body = std::move(body);
    m_faults.push_back(f);
}

QList<RecordedRequest> FakeCloud::requestsTo(const QString &path, const QString &method) const {
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : m_requests)
        if ((method.isEmpty() || r.method == method) && pathMatches(path, r.path, r.rawPath)) out.append(r);
    return out;
}

// Counts requests of any method recorded since the last clearRequests(), including those that came
// before this call, so it can succeed at once. For a second round, clear first or raise `count`.
bool FakeCloud::waitForRequest(const QString &path, int timeoutMs, int count) {
    return QTest::qWaitFor([&] { return requestsTo(path).size() >= count; }, timeoutMs);
}

// An empty `authorize` accepts all callers. Calling this again replaces the previous check.
void FakeCloud::serveBroadcastingAuth(std::function<bool(const HttpRequest &)> authorize) {
    m_authorize = std::move(authorize);
    answerWith("POST", "/broadcasting/auth", [this](const HttpRequest &r) { return broadcastingAuth(r); });
}

void FakeCloud::setPresenceUser(const QString &userId, QByteArray userInfoJson) {
    m_presenceUserId = userId;
    m_presenceUserInfo = std::move(userInfoJson);
}

HttpResponse FakeCloud::broadcastingAuth(const HttpRequest &request) const {
    const auto forbidden = [] { return HttpResponse::json(403, R"({"message":"Forbidden"})"); };
    if (m_authorize && !m_authorize(request)) return forbidden();
    QString socketId;
    QString channel;
    // A prefix test, so a header with parameters such as "application/json; charset=utf-8" still
    // counts as JSON; other types are read as a form.
    if (request.header("Content-Type").startsWith("application/json")) {
        try {
            const Json body = common::json::parseStrict(request.body);
            socketId = QString::fromStdString(common::json::valueOr<std::string>(body, "socket_id", ""));
            channel = QString::fromStdString(common::json::valueOr<std::string>(body, "channel_name", ""));
        } catch (const std::exception &) {
            return forbidden();
        }
    } else {
        for (const auto &[name, value] : common::http::parseUrlEncoded(request.body)) {
            if (name == u"socket_id")
                socketId = value;
            else if (name == u"channel_name")
                channel = value;
        }
    }
    // Missing names and malformed JSON get the same 403 as a refusal by `authorize`.
    if (socketId.isEmpty() || channel.isEmpty()) return forbidden();
    Json answer = Json::object();
    if (channel.startsWith(u"presence-")) {
        Json member = Json::object();
        member["user_id"] = m_presenceUserId.toStdString();
        try {
            member["user_info"] = common::json::parseStrict(m_presenceUserInfo);
        } catch (const std::exception &) {
            // User info that does not parse becomes an empty object instead of failing the
            // authorisation.
            member["user_info"] = Json::object();
        }
        // The signature covers this exact text, so the same string must be signed and sent. It
        // travels as a JSON string inside the answer, not as a nested object; serialising it a
        // second time could change the bytes and break the client's subscription.
        const QString channelData = QString::fromStdString(common::json::dumpOrdered(member));
        answer["auth"] = m_pusher.authFor(socketId, channel, channelData).toStdString();
        answer["channel_data"] = channelData.toStdString();
    } else {
        answer["auth"] = m_pusher.authFor(socketId, channel).toStdString();
    }
    return HttpResponse::json(200, QByteArray::fromStdString(common::json::dumpOrdered(answer)));
}

} // namespace qiro::testkit
