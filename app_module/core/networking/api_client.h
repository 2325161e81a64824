#pragma once

#include "common/async/shared_task.h"
#include "core/errors/api_response.h"
#include "core/networking/app_http_middleware_client.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qiro::app {

class ServerClock;

// The app's one client for the cloud REST API. Builds the URL, adds the JSON,
// bearer-token, vendor and device headers, refreshes the token ahead of time
// or once after a 401 (one refresh for any number of concurrent callers),
// turns 2xx answers into ApiResponse and everything else into AppError.
class ApiClient : public QObject {
    Q_OBJECT
public:
    using TextSource = std::function<std::optional<QString>()>;
    using Headers = QMap<QString, QString>;

    // Read anew for every request; the client keeps no token or id itself.
    struct Sources {
        TextSource accessToken;
        TextSource vendorId;
        TextSource deviceId;
        std::function<bool()> isTokenExpiringSoon;
    };

    // Set by the composition root; each may be empty.
    struct Callbacks {
        std::function<QCoro::Task<void>()> onUnauthorized;
        // True when a new access token is in place.
        std::function<QCoro::Task<bool>()> onRefreshToken;
        std::function<void()> onForbidden;
        // The error's data when it is an object, else nothing.
        std::function<QCoro::Task<void>(std::optional<Json>)> onUpgradeRequired;
    };

    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};
    static constexpr std::chrono::milliseconds kMultipartTimeout{60000};
    static constexpr std::chrono::milliseconds kStreamHeadTimeout{120000};
    static constexpr std::chrono::milliseconds kErrorLogTimeout{10000};

    ApiClient(const QString &baseUrl, std::unique_ptr<AppHttpMiddlewareClient> http, Sources sources,
              ServerClock *serverClock = nullptr, QObject *parent = nullptr);
    ~ApiClient() override;

    Callbacks &callbacks() { return callbacks_; }

    // Called after every 2xx answer. `owner` names who set it, so that only
    // the same owner clears it again.
    void setOnRequestSucceeded(std::function<void()> callback, const void *owner);
    void clearOnRequestSucceeded(const void *owner);
    bool hasOnRequestSucceeded() const { return static_cast<bool>(onRequestSucceeded_); }

    QCoro::Task<ApiResponse<>> get(QString path, Json query = Json::object(), bool authenticated = true,
                                   std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QCoro::Task<ApiResponse<>> post(QString path, Json body = nullptr, bool authenticated = true,
                                    std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QCoro::Task<ApiResponse<>> put(QString path, Json body);
    QCoro::Task<ApiResponse<>> patch(QString path, Json body = nullptr);
    // DELETE; a body is sent when given.
    QCoro::Task<ApiResponse<>> del(QString path, Json body = nullptr,
                                   std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Authenticated POST with extra headers merged over the JSON ones.
    QCoro::Task<ApiResponse<>> postWithHeaders(QString path, Json body, Headers headers);
    // PUT without the session's bearer token: the caller brings its own "Authorization".
    QCoro::Task<ApiResponse<>> putWithHeaders(QString path, Json body, Headers headers);
    // Always authenticated, 60 s.
    QCoro::Task<ApiResponse<>> postMultipart(QString path, QByteArray bytes, QString fieldName, QString fileName,
                                             QMap<QString, QString> fields = {});
    // The lines of a streamed answer, as they arrive (lazy: nothing is sent
    // until the generator is iterated).
    QCoro::AsyncGenerator<QString> postStream(QString path, Json body);
    // Sends an error report in the background; returns at once.
    void logClientError(Json context, QString exceptionClass, QString level, QString message,
                        std::optional<QString> route, std::optional<QString> stackTrace);
    void close();

    QUrl buildUri(const QString &path, const Json &query = Json::object()) const;
    static std::optional<QDateTime> tryParseHttpDate(const QString &text);
    static QString localizeErrorMessage(const std::optional<QString> &message, int status);
    // A query value in its text form: texts as they are, others as JSON text.
    static QString queryValueText(const Json &value);

    // The access token of the current session, as the next request would send it.
    std::optional<QString> currentAccessToken() const {
        const QString token = currentToken();
        return token.isEmpty() ? std::nullopt : std::optional<QString>(token);
    }

    AppHttpMiddlewareClient &http() { return *http_; }
    common::Clock &clock() const { return http_->clock(); }
    bool isRefreshing() const { return refresh_.isRunning(); }

private:
    struct RawResponse {
        int status = 0;
        QByteArray body;
        QByteArray date;
    };

    QCoro::Task<ApiResponse<>> send(QByteArray method, QString path, Json query, Json body, Headers customHeaders,
                                    bool authenticated, std::optional<std::chrono::milliseconds> timeout);
    QCoro::Task<RawResponse> transmit(QByteArray method, QUrl url, HttpHeaderList headers, QByteArray body,
                                      std::chrono::milliseconds timeout);
    QCoro::Task<void> awaitRefreshBeforeRequest(QString tag);
    QCoro::Task<bool> handle401Retry(QString tag, QString sentToken);
    QCoro::Task<bool> executeRefreshToken();
    QCoro::Task<ApiResponse<>> parseResponse(RawResponse response, bool authenticated);
    void addIdentityIds(HttpHeaderList &headers) const;
    QString currentToken() const;
    QCoro::Task<void> sendClientError(Json context, QString exceptionClass, QString level, QString message,
                                      std::optional<QString> route, std::optional<QString> stackTrace);

    QString baseUrl_;
    std::unique_ptr<AppHttpMiddlewareClient> http_;
    Sources sources_;
    ServerClock *serverClock_;
    Callbacks callbacks_;
    std::function<void()> onRequestSucceeded_;
    const void *onRequestSucceededOwner_ = nullptr;
    common::SharedTask<bool> refresh_;
};

} // namespace qiro::app
