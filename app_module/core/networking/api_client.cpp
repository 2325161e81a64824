/*
 * Turns calls on the API into HTTP requests, and their answers into an ApiResponse or a stream of
 * text lines. The verb methods all end in send, which settles the token, transmits, retries once
 * after a 401 and hands the answer to parseResponse; uploads and streams follow the same order in
 * their own code. The token must be read after awaitRefreshBeforeRequest and kept as sent, because
 * handle401Retry compares it with the current one. Error reports go straight to transmit, without
 * refresh or retry.
 */
#include "core/networking/api_client.h"

#include <coroutine>

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/json/json.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/errors/transport_errors.h"
#include "core/networking/error_logger.h"
#include "core/networking/multipart_form_data.h"
#include "core/networking/reply_wait.h"
#include "core/networking/server_clock.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>

namespace qiro::app {

Q_LOGGING_CATEGORY(qiroApiLog, "qiro.app.api_client")

namespace {

using std::chrono::milliseconds;

QString secondsText(milliseconds timeout) { return QString::number(timeout.count() / 1000) + QLatin1Char('s'); }

Json contextOf(std::initializer_list<std::pair<const char *, QString>> entries) {
    Json context = Json::object();
    for (const auto &[key, value] : entries)
        context[key] = value.toStdString();
    return context;
}

// Owns a reply: deletes it later, aborting it first when it is still running.
// A reply its network access already deleted (the app's services shutting
// down) reads as null.
class ReplyPtr {
public:
    ReplyPtr() = default;
    explicit ReplyPtr(QNetworkReply *reply) : m_reply(reply) {}
    ~ReplyPtr() { reset(); }
    ReplyPtr(const ReplyPtr &) = delete;
    ReplyPtr &operator=(const ReplyPtr &) = delete;

    QNetworkReply *get() const { return m_reply.data(); }
    QNetworkReply *operator->() const { return m_reply.data(); }
    // The argument is evaluated before this body runs, so a reset with a new request starts that
    // request before the old reply is aborted. deleteLater waits for the event loop, which permits
    // a reset from inside one of the reply's own signals.
    void reset(QNetworkReply *reply = nullptr) {
        if (QNetworkReply *old = m_reply.data()) {
            if (!old->isFinished()) old->abort();
            old->deleteLater();
        }
        m_reply = reply;
    }

private:
    QPointer<QNetworkReply> m_reply;
};

// The attribute is missing when no HTTP answer arrived, as after a refused connection. A 404 or
// 500 has it and counts as an answer, not as a transport failure.
bool hasHttpStatus(const QNetworkReply *reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// Gives 0 when the attribute is missing, so callers ask hasHttpStatus first.
int httpStatus(const QNetworkReply *reply) {
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

// Takes ownership of the HTTP client. The server clock is borrowed: it may be null and otherwise
// must outlive this object.
ApiClient::ApiClient(const QString &baseUrl, std::unique_ptr<AppHttpMiddlewareClient> http, Sources sources,
                     ServerClock *serverClock, QObject *parent)
    : QObject(parent),
      baseUrl_(baseUrl),
      http_(std::move(http)),
      sources_(std::move(sources)),
      serverClock_(serverClock) {}

ApiClient::~ApiClient() {
    // Clears the global pointer only when it names this client, so that another client registered
    // later stays in place.
    if (ErrorLogger::apiClient() == this) ErrorLogger::setApiClient(nullptr);
}

void ApiClient::setOnRequestSucceeded(std::function<void()> callback, const void *owner) {
    onRequestSucceeded_ = std::move(callback);
    onRequestSucceededOwner_ = owner;
}

void ApiClient::clearOnRequestSucceeded(const void *owner) {
    // A late clear from a previous owner is ignored, or it would remove the callback that a newer
    // owner has set.
    if (onRequestSucceededOwner_ != owner) return;
    onRequestSucceeded_ = nullptr;
    onRequestSucceededOwner_ = nullptr;
}

QString ApiClient::queryValueText(const Json &value) {
    // A string goes out bare, because JSON text would add quotes: "paid" gives paid, while 5 gives
    // 5 and true gives true.
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(common::json::dumpOrdered(value));
}

QUrl ApiClient::buildUri(const QString &path, const Json &query) const {
    QString base = baseUrl_;
    // One slash joins the two parts: base "x/api/" with path "v1/a" or "/v1/a" gives "x/api/v1/a".
    if (base.endsWith(QLatin1Char('/'))) base.chop(1);
    const QString fullPath = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    QUrl url(base + fullPath);
    QByteArray encoded;
    if (query.is_object()) {
        for (const auto &[key, value] : query.items()) {
            if (value.is_null()) continue;
            if (!encoded.isEmpty()) encoded += '&';
            // Key and value are escaped separately, so the value "a&b" becomes "a%26b" and cannot
            // start a second parameter.
            encoded += QUrl::toPercentEncoding(QString::fromStdString(key)) + '=' +
                       QUrl::toPercentEncoding(queryValueText(value));
        }
    }
    if (encoded.isEmpty()) return url;
    // The text is encoded already. TolerantMode keeps "%26" as it is, where DecodedMode would turn
    // its percent sign into "%25".
    url.setQuery(QString::fromLatin1(encoded), QUrl::TolerantMode);
    return url;
}

std::optional<QDateTime> ApiClient::tryParseHttpDate(const QString &text) {
    // Expects the form "Sun, 06 Nov 1994 08:49:37 GMT", where parts 1 to 4 are day, month, year
    // and clock. Weekday and zone are not checked, and the time is read as UTC. "Sun Nov 6
    // 08:49:37 1994" fails, because "Nov" is no day number.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = text.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (parts.size() < 5) return std::nullopt;
    bool okDay = false, okYear = false;
    const int day = parts[1].toInt(&okDay);
    const int year = parts[3].toInt(&okYear);
    static const QStringList months = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
    // An unknown name gives indexOf -1 and so month 0, which the test below rejects; "nov" gives
    // 10 + 1 = 11.
    const int month = int(months.indexOf(parts[2].toLower())) + 1;
    const QStringList clock = parts[4].split(QLatin1Char(':'));
    // An HTTP date has a four-digit year; a far one would overflow the skew in milliseconds.
    if (!okDay || !okYear || year < 1 || year > 9999 || month <= 0 || clock.size() != 3) return std::nullopt;
    bool okH = false, okM = false, okS = false;
    const int h = clock[0].toInt(&okH), m = clock[1].toInt(&okM), s = clock[2].toInt(&okS);
    if (!okH || !okM || !okS) return std::nullopt;
    const QDateTime result(QDate(year, month, day), QTime(h, m, s), Qt::UTC);
    if (!result.isValid()) return std::nullopt;
    return result;
}

QString ApiClient::localizeErrorMessage(const std::optional<QString> &message, int status) {
    return AppError::localizeErrorMessage(message, status);
}

QString ApiClient::currentToken() const {
    // A missing source and a source without a token both read as an empty string, so callers need
    // just one test.
    return sources_.accessToken ? sources_.accessToken().value_or(QString()) : QString();
}

void ApiClient::addIdentityIds(HttpHeaderList &headers) const {
    const QString vendor = sources_.vendorId ? sources_.vendorId().value_or(QString()) : QString();
    // setIfAbsent leaves an id that the caller's own headers already carry; an empty id sends no
    // header.
    if (!vendor.isEmpty()) headers.setIfAbsent("X-Vendor-Id", vendor.toUtf8());
    const QString device = sources_.deviceId ? sources_.deviceId().value_or(QString()) : QString();
    if (!device.isEmpty()) headers.setIfAbsent("X-Device-Id", device.toUtf8());
}

// ---- token refresh ----

QCoro::Task<bool> ApiClient::executeRefreshToken() {
    // The lambda is a coroutine and reaches this through its closure object, so that object must
    // live until the awaited run ends. A missing callback and a thrown std::exception both become
    // false, the same as a refused refresh.
    const common::SharedTask<bool>::Factory refresh = [this]() -> QCoro::Task<bool> {
        try {
            if (!callbacks_.onRefreshToken) co_return false;
            co_return co_await callbacks_.onRefreshToken();
        } catch (const std::exception &e) {
            qCDebug(qiroApiLog) << "ApiClient: refresh callback failed:" << e.what();
            co_return false;
        }
    };
    // Proactive and 401-driven refreshes both go through refresh_, whose isRunning tells
    // awaitRefreshBeforeRequest that one is already under way.
    co_return co_await refresh_.run(refresh);
}

QCoro::Task<void> ApiClient::awaitRefreshBeforeRequest(QString tag) {
    // The outcome is not passed on, since callers read the token afterwards. If the refresh fails
    // but an old token remains, the request goes out with it, and a 401 can still lead to
    // handle401Retry.
    const bool expiring = sources_.isTokenExpiringSoon && sources_.isTokenExpiringSoon();
    if (expiring && callbacks_.onRefreshToken) {
        qCDebug(qiroApiLog).noquote()
            << tag + QStringLiteral("Access token expired or expiring soon. Performing proactive refresh...");
        co_await executeRefreshToken();
    } else if (refresh_.isRunning()) {
        co_await executeRefreshToken();
    }
}

// True tells the caller to send again with the current token, false to treat the 401 as the final
// answer.
QCoro::Task<bool> ApiClient::handle401Retry(QString tag, QString sentToken) {
    if (!callbacks_.onRefreshToken) co_return false;
    if (sentToken.isEmpty()) {
        qCDebug(qiroApiLog).noquote()
            << tag + QStringLiteral(": Request failed with 401 but had no bearer token. Skipping token refresh.");
        co_return false;
    }
    const QString current = currentToken();
    // Example: A and B both sent "t1" and got a 401. A's refresh stores "t2"; when B arrives here,
    // "t2" differs from "t1", so B retries without a second refresh. An empty current token does
    // not count as refreshed and leads to a refresh.
    if (!current.isEmpty() && current != sentToken) {
        qCDebug(qiroApiLog).noquote()
            << tag + QStringLiteral(": Token already refreshed by concurrent request. Retrying immediately.");
        co_return true;
    }
    qCDebug(qiroApiLog).noquote() << tag + QStringLiteral(": Calling refresh token API...");
    const bool result = co_await executeRefreshToken();
    qCDebug(qiroApiLog).noquote() << tag + QStringLiteral(": Refresh token API result: ") + (result ? "true" : "false");
    co_return result;
}

// ---- requests ----

QCoro::Task<ApiResponse<>> ApiClient::get(QString path, Json query, bool authenticated,
                                          std::optional<milliseconds> timeout) {
    // These coroutines take their arguments by value, since a reference could dangle once the
    // caller's expression ends while the request is suspended. The null body below makes send
    // transmit an empty payload.
    const QByteArray method("GET");
    const Headers noHeaders;
    const Json noBody = nullptr;
    co_return co_await send(method, path, std::move(query), noBody, noHeaders, authenticated, timeout);
}

QCoro::Task<ApiResponse<>> ApiClient::post(QString path, Json body, bool authenticated,
                                           std::optional<milliseconds> timeout) {
    const QByteArray method("POST");
    const Json noQuery = Json::object();
    const Headers noHeaders;
    co_return co_await send(method, path, noQuery, std::move(body), noHeaders, authenticated, timeout);
}

QCoro::Task<ApiResponse<>> ApiClient::put(QString path, Json body) {
    const QByteArray method("PUT");
    const Json noQuery = Json::object();
    const Headers noHeaders;
    const std::optional<milliseconds> defaultTimeout;
    co_return co_await send(method, path, noQuery, std::move(body), noHeaders, true, defaultTimeout);
}

QCoro::Task<ApiResponse<>> ApiClient::patch(QString path, Json body) {
    const QByteArray method("PATCH");
    const Json noQuery = Json::object();
    const Headers noHeaders;
    const std::optional<milliseconds> defaultTimeout;
    co_return co_await send(method, path, noQuery, std::move(body), noHeaders, true, defaultTimeout);
}

QCoro::Task<ApiResponse<>> ApiClient::del(QString path, Json body, std::optional<milliseconds> timeout) {
    const QByteArray method("DELETE");
    const Json noQuery = Json::object();
    const Headers noHeaders;
    co_return co_await send(method, path, noQuery, std::move(body), noHeaders, true, timeout);
}

QCoro::Task<ApiResponse<>> ApiClient::postWithHeaders(QString path, Json body, Headers headers) {
    const QByteArray method("POST");
    const Json noQuery = Json::object();
    const std::optional<milliseconds> defaultTimeout;
    co_return co_await send(method, path, noQuery, std::move(body), std::move(headers), true, defaultTimeout);
}

// Passes authenticated as false, unlike postWithHeaders: send neither refreshes nor adds a token
// and does not retry a 401, so an Authorization header has to come from the given headers.
QCoro::Task<ApiResponse<>> ApiClient::putWithHeaders(QString path, Json body, Headers headers) {
    const QByteArray method("PUT");
    const Json noQuery = Json::object();
    const std::optional<milliseconds> defaultTimeout;
    co_return co_await send(method, path, noQuery, std::move(body), std::move(headers), false, defaultTimeout);
}

QCoro::Task<ApiClient::RawResponse> ApiClient::transmit(QByteArray method, QUrl url, HttpHeaderList headers,
                                                        QByteArray body, milliseconds timeout) {
    // Owned by the coroutine frame, so a throw below also aborts a reply that is still running, a
    // timed-out one included.
    ReplyPtr reply(http_->send(HttpRequest{method, url, headers, body}));
    const bool finished = co_await waitForReply(reply.get(), ReplyStage::Finished, clock(), timeout);
    // The network access went away with its owner (the app's services shutting
    // down) while this waited. Whoever awaits this belongs to those services and
    // may be gone too: the call ends with WaitAbandoned, which no error handler of
    // ours takes for a failure, and the chain unwinds.
    if (!reply.get()) throw common::WaitAbandoned{};
    if (!finished) throw TimeoutError(timeout);
    // An error status is still an answer and is returned; HttpClientException stands for a request
    // that ended without any status.
    if (!hasHttpStatus(reply.get()))
        throw HttpClientException(HttpClient::transportErrorText(reply.get()), url.toString());
    RawResponse response;
    response.status = httpStatus(reply.get());
    response.date = reply->rawHeader("date");
    response.body = reply->readAll();
    co_return response;
}

// HTTP errors, timeouts and transport failures leave here as AppError, so callers have one type to
// handle.
QCoro::Task<ApiResponse<>> ApiClient::send(QByteArray method, QString path, Json query, Json body,
                                           Headers customHeaders, bool authenticated,
                                           std::optional<milliseconds> timeout) {
    const QUrl url = buildUri(path, query);
    HttpHeaderList headers{{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    // Set before the token and the identity ids: the token added below takes the place of a custom
    // Authorization header, while a custom X-Vendor-Id or X-Device-Id is kept.
    for (auto it = customHeaders.cbegin(); it != customHeaders.cend(); ++it)
        headers.set(it.key().toUtf8(), it.value().toUtf8());

    QString sentToken;
    if (authenticated) {
        // Must come before the token is read, or sentToken could hold the one that is just being
        // replaced.
        co_await awaitRefreshBeforeRequest(QStringLiteral("ApiClient: "));
        sentToken = currentToken();
        if (sentToken.isEmpty()) {
            qCDebug(qiroApiLog).noquote() << QStringLiteral("ApiClient: Request to ") + path +
                                                 QStringLiteral(" aborted: access token is missing.");
            throw AppError::unauthenticated();
        }
        headers.set("Authorization", ("Bearer " + sentToken).toUtf8());
    }
    addIdentityIds(headers);

    // The limit holds for each transmit: with 10 s, a call retried after a 401 may wait 10 s
    // twice, plus the refresh.
    const milliseconds limit = timeout.value_or(kDefaultTimeout);
    const QByteArray payload =
        body.is_null() ? QByteArray() : QByteArray::fromStdString(common::json::dumpOrdered(body));
    const QString methodText = QString::fromLatin1(method);

    RawResponse response;
    try {
        response = co_await transmit(method, url, headers, payload, limit);
        // There is at most one retry. A second 401 falls through to parseResponse, which treats it
        // as final.
        if (response.status == 401 && authenticated && !sentToken.isEmpty() && callbacks_.onRefreshToken) {
            if (co_await handle401Retry(QStringLiteral("ApiClient"), sentToken)) {
                const QString fresh = currentToken();
                if (!fresh.isEmpty()) headers.set("Authorization", ("Bearer " + fresh).toUtf8());
                response = co_await transmit(method, url, headers, payload, limit);
            }
        }
    } catch (const TimeoutError &e) {
        ErrorLogger::log(e, std::nullopt,
                         {contextOf({{"method", methodText}, {"url", url.toString()}, {"timeout", secondsText(limit)}}),
                          QStringLiteral("warning"),
                          QStringLiteral("Request timeout: ") + methodText + QLatin1Char(' ') + url.toString(),
                          url.path()});
        throw AppError(AppErrorCode::networkError, AppError::requestTimeoutMessage());
    } catch (const AppError &) {
        // Already in the caller's form, so it must bypass the generic handler below, which would
        // log and map it again.
        throw;
    } catch (const std::exception &e) {
        ErrorLogger::log(e, std::nullopt,
                         {contextOf({{"method", methodText}, {"url", url.toString()}}), QStringLiteral("error"),
                          QStringLiteral("Network error: ") + methodText + QLatin1Char(' ') + url.toString() +
                              QStringLiteral(" - ") + errorText(e),
                          url.path()});
        throw NetworkExceptionMapper::mapToAppError(e, methodText, url.toString());
    }
    // Stays outside the try block, so that an HTTP error status is not logged or mapped as a
    // network failure.
    co_return co_await parseResponse(std::move(response), authenticated);
}

// Shared end of send, postMultipart and refused streams: a 2xx status yields the decoded body, and
// another status throws once the callback for its error code has run. A std::exception from a
// callback is only traced, so the caller still receives the error of the request itself.
QCoro::Task<ApiResponse<>> ApiClient::parseResponse(RawResponse response, bool authenticated) {
    // Done before the status is judged, since an error answer can carry a usable date as well.
    if (!response.date.isEmpty() && serverClock_) {
        if (auto serverTime = tryParseHttpDate(QString::fromLatin1(response.date)))
            serverClock_->recordServerTime(*serverTime);
    }

    // Stays null for an empty body while isJson stays true, so a 204 succeeds without data.
    Json decoded;
    bool isJson = true;
    if (!response.body.isEmpty()) {
        try {
            decoded = common::json::parseStrict(response.body);
        } catch (const std::exception &) {
            // A proxy's HTML page or a cut body: the status alone speaks.
            isJson = false;
            qCDebug(qiroApiLog) << "ApiClient: answer with status" << response.status << "is not JSON";
        }
    }

    const bool success = response.status >= 200 && response.status <= 299;
    // A 200 with an HTML page must not pass as data, so it is thrown with the text for its status.
    if (success && !isJson)
        throw AppError(AppError::codeForStatus(response.status),
                       AppError::localizeErrorMessage(std::nullopt, response.status), response.status);

    if (!success) {
        const AppError error = AppError::fromResponse(response.status, decoded);
        try {
            // The authenticated test keeps a 401 on a call made without a token, such as a
            // rejected login, from running onUnauthorized.
            if (error.code() == AppErrorCode::unauthenticated && authenticated && callbacks_.onUnauthorized)
                co_await callbacks_.onUnauthorized();
            if (error.code() == AppErrorCode::upgradeRequired && callbacks_.onUpgradeRequired) {
                std::optional<Json> data;
                if (error.data().is_object()) data = error.data();
                co_await callbacks_.onUpgradeRequired(data);
            }
        } catch (const std::exception &e) {
            qCDebug(qiroApiLog) << "ApiClient: callback failed:" << e.what();
        }
        if (error.code() == AppErrorCode::permissionDenied && authenticated && callbacks_.onForbidden) {
            try {
                callbacks_.onForbidden();
            } catch (const std::exception &e) {
                qCDebug(qiroApiLog) << "ApiClient: forbidden callback failed:" << e.what();
            }
        }
        throw error;
    }

    if (onRequestSucceeded_) {
        // A copy is called because the callback may replace or clear onRequestSucceeded_ while it
        // runs, which would destroy the function being executed.
        auto callback = onRequestSucceeded_;
        try {
            callback();
        } catch (const std::exception &e) {
            qCDebug(qiroApiLog) << "ApiClient: success callback failed:" << e.what();
        }
    }
    co_return ApiResponse<>::fromBody(decoded);
}

// ---- multipart ----

QCoro::Task<ApiResponse<>> ApiClient::postMultipart(QString path, QByteArray bytes, QString fieldName, QString fileName,
                                                    QMap<QString, QString> fields) {
    const QUrl url = buildUri(path);
    co_await awaitRefreshBeforeRequest(QStringLiteral("ApiClient (Multipart): "));
    const QString sentToken = currentToken();
    if (sentToken.isEmpty()) {
        qCDebug(qiroApiLog).noquote() << QStringLiteral("ApiClient (Multipart): Authenticated upload to ") + path +
                                             QStringLiteral(" aborted: token is null or empty.");
        throw AppError::unauthenticated();
    }
    // Built after the token check, so a missing token costs no copy of the file. The same form
    // serves the retry.
    const MultipartFormData form = MultipartFormData::build(fields, fieldName, fileName, bytes);
    HttpHeaderList headers{{"Authorization", ("Bearer " + sentToken).toUtf8()}};
    addIdentityIds(headers);
    headers.set("Accept", "application/json");
    // This value has to come from the form, as it names the boundary that divides the parts of
    // form.body.
    headers.set("Content-Type", form.contentType);

    RawResponse response;
    try {
        response = co_await transmit("POST", url, headers, form.body, kMultipartTimeout);
        if (response.status == 401 && callbacks_.onRefreshToken) {
            if (co_await handle401Retry(QStringLiteral("ApiClient (Multipart)"), sentToken)) {
                headers.set("Authorization", ("Bearer " + currentToken()).toUtf8());
                response = co_await transmit("POST", url, headers, form.body, kMultipartTimeout);
            }
        }
    } catch (const TimeoutError &e) {
        ErrorLogger::log(e, std::nullopt,
                         {contextOf({{"method", QStringLiteral("POST")},
                                     {"url", url.toString()},
                                     {"timeout", secondsText(kMultipartTimeout)}}),
                          QStringLiteral("warning"), QStringLiteral("Multipart upload timeout: POST ") + url.toString(),
                          url.path()});
        throw AppError(AppErrorCode::networkError, AppError::uploadTimeoutMessage());
    } catch (const AppError &) {
        throw;
    } catch (const std::exception &e) {
        ErrorLogger::log(e, std::nullopt,
                         {contextOf({{"method", QStringLiteral("POST")}, {"url", url.toString()}}),
                          QStringLiteral("error"),
                          QStringLiteral("Multipart upload network error: POST ") + url.toString() +
                              QStringLiteral(" - ") + errorText(e),
                          url.path()});
        throw NetworkExceptionMapper::mapToAppError(e, QStringLiteral("POST (Multipart)"), url.toString());
    }
    co_return co_await parseResponse(std::move(response), true);
}

// ---- streamed answer ----

QCoro::AsyncGenerator<QString> ApiClient::postStream(QString path, Json body) {
    // A generator advances when its consumer asks for the next line, so even a missing token is
    // reported during iteration and not by the call itself.
    const QUrl url = buildUri(path);
    HttpHeaderList headers{
        {"Accept", "text/event-stream"}, {"Content-Type", "application/json"}, {"Cache-Control", "no-cache"}};
    co_await awaitRefreshBeforeRequest(QStringLiteral("ApiClient (Stream): "));
    const QString sentToken = currentToken();
    if (sentToken.isEmpty()) {
        qCDebug(qiroApiLog).noquote() << QStringLiteral("ApiClient (Stream): Authenticated stream to ") + path +
                                             QStringLiteral(" aborted: token is null or empty.");
        throw AppError::unauthenticated();
    }
    headers.set("Authorization", ("Bearer " + sentToken).toUtf8());
    addIdentityIds(headers);
    const QByteArray payload = QByteArray::fromStdString(common::json::dumpOrdered(body));

    // Lives in the generator's frame: a consumer that drops the generator early destroys it, which
    // aborts a running request.
    ReplyPtr reply;
    try {
        reply.reset(http_->send(HttpRequest{"POST", url, headers, payload}));
        // Waits just for the status and headers, as waiting for Finished would hold back the lines
        // until the stream ends.
        if (!co_await waitForReply(reply.get(), ReplyStage::Head, clock(), kStreamHeadTimeout))
            throw TimeoutError(kStreamHeadTimeout);
        if (!hasHttpStatus(reply.get()))
            throw HttpClientException(HttpClient::transportErrorText(reply.get()), url.toString());
        if (httpStatus(reply.get()) == 401 && callbacks_.onRefreshToken) {
            if (co_await handle401Retry(QStringLiteral("ApiClient (Stream)"), sentToken)) {
                headers.set("Authorization", ("Bearer " + currentToken()).toUtf8());
                // The second reply replaces the rejected one and needs the same checks, since it
                // too may time out or end without a status.
                reply.reset(http_->send(HttpRequest{"POST", url, headers, payload}));
                if (!co_await waitForReply(reply.get(), ReplyStage::Head, clock(), kStreamHeadTimeout))
                    throw TimeoutError(kStreamHeadTimeout);
                if (!hasHttpStatus(reply.get()))
                    throw HttpClientException(HttpClient::transportErrorText(reply.get()), url.toString());
            }
        }
    } catch (const TimeoutError &e) {
        ErrorLogger::log(e, std::nullopt,
                         {contextOf({{"method", QStringLiteral("POST")}, {"url", url.toString()}}),
                          QStringLiteral("warning"), QStringLiteral("Request timeout: POST (Stream) ") + url.toString(),
                          url.path()});
        throw AppError(AppErrorCode::networkError, AppError::requestTimeoutMessage());
    } catch (const AppError &) {
        throw;
    } catch (const std::exception &e) {
        ErrorLogger::log(
            e, std::nullopt,
            {contextOf({{"method", QStringLiteral("POST")}, {"url", url.toString()}}), QStringLiteral("error"),
             QStringLiteral("Network error: POST (Stream) ") + url.toString() + QStringLiteral(" - ") + errorText(e),
             url.path()});
        throw NetworkExceptionMapper::mapToAppError(e, QStringLiteral("POST (Stream)"), url.toString());
    }

    const int status = httpStatus(reply.get());
    if (status < 200 || status > 299) {
        // An error answer is an ordinary body, not a stream, so it is read to its end before
        // parsing. No time limit is passed here.
        co_await waitForReply(reply.get(), ReplyStage::Finished, clock(), std::nullopt);
        if (!reply.get()) throw common::WaitAbandoned{};
        RawResponse response{status, reply->readAll(), reply->rawHeader("date")};
        co_await parseResponse(std::move(response), true); // throws the mapped error
        co_return;
    }
    // Success is reported once the head shows a 2xx status, before the first line is yielded.
    if (onRequestSucceeded_) {
        auto callback = onRequestSucceeded_;
        callback();
    }

    // Keeps state between chunks: if "é" arrives as byte C3 in one chunk and A9 in the next, the
    // first is held until the second comes.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString line;
    // Kept across chunks, so a CR that ends one chunk and an LF that starts the next count as one
    // break. For example "a\r\nb\n\nc" gives "a", "b" and an empty line, with "c" left in line.
    bool afterCarriageReturn = false;
    while (true) {
        // A stream that stops sending ends after the same limit as the head,
        // counted from the last bytes: a stalled answer never holds the chat.
        const bool moved = co_await waitForReply(reply.get(), ReplyStage::Data, clock(), kStreamHeadTimeout);
        // Tested before moved, so that a reply that vanished is not reported as a timeout.
        if (!reply.get()) throw common::WaitAbandoned{};
        if (!moved) {
            ErrorLogger::log(TimeoutError(kStreamHeadTimeout), std::nullopt,
                             {contextOf({{"method", QStringLiteral("POST")}, {"url", url.toString()}}),
                              QStringLiteral("warning"), QStringLiteral("Stream idle timeout: POST ") + url.toString(),
                              url.path()});
            throw AppError(AppErrorCode::networkError, AppError::requestTimeoutMessage());
        }
        const QByteArray chunk = reply->readAll();
        if (!chunk.isEmpty()) {
            const QString text = decoder.decode(chunk);
            if (decoder.hasError()) throw std::runtime_error("FormatException: malformed UTF-8 in streamed answer");
            QStringList complete;
            for (const QChar c : text) {
                if (c == QLatin1Char('\n') && afterCarriageReturn) {
                    afterCarriageReturn = false;
                    continue;
                }
                afterCarriageReturn = false;
                // Empty lines are passed on too, since an event stream uses them to end an event.
                if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                    complete << line;
                    line.clear();
                    afterCarriageReturn = c == QLatin1Char('\r');
                } else {
                    line.append(c);
                }
            }
            // Lines go out after the whole chunk is split, so line and afterCarriageReturn are
            // settled before the consumer takes over. The consumer's own time does not count as
            // idle, because the next wait starts afterwards.
            for (QString done : complete)
                co_yield done;
            continue;
        }
        // Reached only when nothing was left to read, so bytes that arrived together with the
        // finish are delivered first.
        if (reply->isFinished()) break;
    }
    // A connection cut midway raises its error after the complete lines were yielded. The check
    // precedes the last yield, so a half line is not passed on as whole.
    if (reply->error() != QNetworkReply::NoError)
        throw HttpClientException(HttpClient::transportErrorText(reply.get()), url.toString());
    // A clean end may lack the final line break, and the remaining text still counts as a line.
    if (!line.isEmpty()) co_yield line;
}

// ---- error reports ----

void ApiClient::logClientError(Json context, QString exceptionClass, QString level, QString message,
                               std::optional<QString> route, std::optional<QString> stackTrace) {
    // Started and left to run: the caller gets no result and cannot tell whether the report
    // arrived.
    common::spawn(sendClientError(std::move(context), std::move(exceptionClass), std::move(level), std::move(message),
                                  std::move(route), std::move(stackTrace)),
                  QStringLiteral("ApiClient.logClientError"));
}

QCoro::Task<void> ApiClient::sendClientError(Json context, QString exceptionClass, QString level, QString message,
                                             std::optional<QString> route, std::optional<QString> stackTrace) {
    QPointer<ApiClient> self(this);
    // Uses transmit and not send, so a missing token does not stop the report and no refresh is
    // started. Failures end in a debug trace; handing them to ErrorLogger could start a report
    // about a failed report.
    try {
        std::optional<QString> vendorId;
        // A vendor_id in the context comes before the one from sources_, and a null one is passed
        // over. A number becomes text: 42 gives "42".
        if (context.is_object() && context.contains("vendor_id") && !context["vendor_id"].is_null())
            vendorId = queryValueText(context["vendor_id"]);
        else if (sources_.vendorId)
            vendorId = sources_.vendorId();
        const Json report =
            ErrorLogger::buildReport(context, exceptionClass, level, message, route, stackTrace, vendorId);
        HttpHeaderList headers{{"Accept", "application/json"}, {"Content-Type", "application/json"}};
        const QString token = currentToken();
        if (!token.isEmpty()) headers.set("Authorization", ("Bearer " + token).toUtf8());
        if (vendorId && !vendorId->isEmpty()) headers.set("X-Vendor-Id", vendorId->toUtf8());
        const RawResponse response =
            co_await transmit("POST", buildUri(QStringLiteral("v1/error-logs")), headers,
                              QByteArray::fromStdString(common::json::dumpOrdered(report)), kErrorLogTimeout);
        // Thrown to reach the handler below, which traces a refused report in the same way as one
        // that could not be sent.
        if (response.status < 200 || response.status > 299)
            throw std::runtime_error("status " + std::to_string(response.status));
    } catch (const std::exception &e) {
        qCDebug(qiroApiLog).noquote() << QStringLiteral("Failed to send client error log: ") +
                                             QString::fromUtf8(e.what());
    }
}

void ApiClient::close() { http_->close(); }

} // namespace qiro::app
