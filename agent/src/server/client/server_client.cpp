#include "server/client/server_client.h"

#include "common/json/lenient.h"
#include "server/client/cloud_url.h"
#include "server/client/describe_server_error.h"
#include "server/client/jobs_payload.h"

#include <QCoro/QCoroNetworkReply>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace qiro::agent {

Q_LOGGING_CATEGORY(lcServerClient, "qiro_print_agent_lib::server::client")

namespace {

struct DeleteLater {
    void operator()(QObject *object) const {
        if (object) object->deleteLater();
    }
};

bool isHeaderValue(const QByteArray &value) {
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return false;
    }
    return true;
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }

} // namespace

ServerClient::ServerClient(std::shared_ptr<AuthManager> auth, const QUuid &installationId, QString appVersion,
                           common::Clock *clock, QList<QPair<QByteArray, QByteArray>> headers)
    : m_auth(std::move(auth)),
      m_installationId(installationId),
      m_appVersion(std::move(appVersion)),
      m_clock(clock ? clock : &common::systemClock()),
      m_headers(std::move(headers)),
      m_network(new QNetworkAccessManager(this)) {}

ServerClient::~ServerClient() = default;

std::shared_ptr<ServerClient> ServerClient::create(std::shared_ptr<AuthManager> auth, const QUuid &installationId,
                                                   const QString &appVersion, common::Clock *clock) {
    const QByteArray version = appVersion.toUtf8();
    QList<QPair<QByteArray, QByteArray>> headers = {
        {"Content-Type", "application/json"},
        {"X-Installation-Id", installationId.toString(QUuid::WithoutBraces).toLower().toLatin1()},
        {"X-App-Version", version},
        {"X-Platform", "windows"},
        {"X-Client-Type", "print-agent"},
        {"User-Agent", "QiroPrintAgent/" + version + " (windows)"},
    };
    for (const auto &header : headers) {
        if (!isHeaderValue(header.second)) throw AgentError::config(QStringLiteral("failed to parse header value"));
    }
    return std::shared_ptr<ServerClient>(
        new ServerClient(std::move(auth), installationId, appVersion, clock, std::move(headers)));
}

QString ServerClient::url(const QString &route) const { return cloudUrl(m_auth->serverBaseUrl(), route); }

QString ServerClient::pairingTokenUrl(const QString &pairingIdentifier) const {
    return url(QStringLiteral("/v1/print-agent/token?pairing_identifier=") + encodeQueryValue(pairingIdentifier));
}

QCoro::Task<CloudReply> ServerClient::send(QByteArray method, QString urlText, std::optional<QByteArray> body,
                                           std::optional<QString> bearer) {
    CloudReply result;
    const QUrl target(urlText, QUrl::StrictMode);
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        result.error = QStringLiteral("builder error: invalid URL '%1'").arg(urlText);
        co_return result;
    }

    QNetworkRequest request(target);
    for (const auto &[name, value] : m_headers)
        request.setRawHeader(name, value);
    if (bearer) request.setRawHeader("Authorization", "Bearer " + bearer->toUtf8());

    QNetworkReply *raw = nullptr;
    const QByteArray payload = body.value_or(QByteArray());
    if (method == "GET")
        raw = m_network->get(request);
    else if (method == "POST")
        raw = m_network->post(request, payload);
    else if (method == "PUT")
        raw = m_network->put(request, payload);
    else if (method == "DELETE" && !body)
        raw = m_network->deleteResource(request);
    else
        raw = m_network->sendCustomRequest(request, method, payload);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(raw);

    QString timedOut;
    std::unique_ptr<common::Timer> totalTimer = m_clock->createTimer();
    std::unique_ptr<common::Timer> connectTimer = m_clock->createTimer();
    QObject::connect(totalTimer.get(), &common::Timer::timeout, raw, [raw, &timedOut] {
        timedOut = QStringLiteral("operation timed out after %1 s").arg(kRequestTimeout.count() / 1000);
        raw->abort();
    });
    QObject::connect(connectTimer.get(), &common::Timer::timeout, raw, [raw, &timedOut] {
        timedOut = QStringLiteral("connection timed out after %1 s").arg(kConnectTimeout.count() / 1000);
        raw->abort();
    });
    QObject::connect(raw, &QNetworkReply::socketStartedConnecting, connectTimer.get(),
                     [timer = connectTimer.get()] { timer->start(kConnectTimeout, true); });
    QObject::connect(raw, &QNetworkReply::requestSent, connectTimer.get(),
                     [timer = connectTimer.get()] { timer->stop(); });
    totalTimer->start(kRequestTimeout, true);

    co_await raw;
    totalTimer->stop();
    connectTimer->stop();

    if (!timedOut.isEmpty()) {
        result.error = timedOut;
        co_return result;
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        result.error = raw->errorString();
        co_return result;
    }
    result.answered = true;
    result.status = status.toInt();
    result.body = raw->readAll();
    for (const auto &pair : raw->rawHeaderPairs())
        result.headers.append({pair.first, pair.second});
    co_return result;
}

void ServerClient::recordSuccess() {
    const QString before = m_statusListener ? restStatus().status : QString();
    m_lastSuccessAt = m_clock->now().toUTC();
    m_lastError.reset();
    if (m_statusListener && restStatus().status != before) m_statusListener();
}

void ServerClient::recordFailure(const QString &message) {
    const QString before = m_statusListener ? restStatus().status : QString();
    m_lastError = message;
    if (m_statusListener && restStatus().status != before) m_statusListener();
}

RestLinkStatus ServerClient::restStatus() const {
    const std::optional<QDateTime> lastSuccess = m_lastSuccessAt;
    const std::optional<QString> lastError = m_lastError;
    if (lastSuccess) {
        // Whole seconds, the fraction dropped.
        const qint64 seconds = lastSuccess->msecsTo(m_clock->now().toUTC()) / 1000;
        if (seconds <= 90) return {QStringLiteral("connected"), lastError};
        if (seconds <= 240) return {QStringLiteral("degraded"), lastError};
    }
    if (lastError) return {QStringLiteral("disconnected"), lastError};
    if (m_auth->pairingState() == PairingState::Paired) return {QStringLiteral("connecting"), std::nullopt};
    return {QStringLiteral("disconnected"), std::nullopt};
}

QCoro::Task<QString> ServerClient::validAccessToken() {
    if (auto token = m_auth->usableAccessToken()) co_return *token;
    auto guard = co_await m_refreshLock.lock();
    if (auto token = m_auth->usableAccessToken()) co_return *token;
    co_return co_await refreshAccessToken();
}

QCoro::Task<QString> ServerClient::refreshAfterUnauthorized(std::optional<QString> rejected) {
    auto guard = co_await m_refreshLock.lock();
    const std::optional<QString> usable = m_auth->usableAccessToken();
    if (usable && rejected && *usable != *rejected) co_return *usable;
    co_return co_await refreshAccessToken();
}

QCoro::Task<QString> ServerClient::refreshAccessToken() {
    const std::uint64_t generation = m_auth->authGeneration();
    const AuthManager::RefreshCredentials credentials = m_auth->refreshCredentials();

    common::json::Json request = common::json::Json::object();
    request["refresh_token"] = credentials.refreshToken.toStdString();
    request["device_id"] = credentials.deviceId.toStdString();
    request["installation_id"] = m_installationId.toString(QUuid::WithoutBraces).toLower().toStdString();

    const CloudReply reply = co_await send("POST", url(QStringLiteral("/v1/print-agent/auth/refresh")),
                                           QByteArray::fromStdString(common::json::dumpOrdered(request)));
    if (!reply.answered) {
        const QString message = QStringLiteral("Network error refreshing token: ") + reply.error;
        recordFailure(message);
        throw AgentError::internal(message);
    }
    if (reply.status == 401 || reply.status == 403) {
        qCWarning(lcServerClient).noquote()
            << QStringLiteral("Token refresh rejected (401/403). Revoking device pairing for generation %1.")
                   .arg(generation);
        recordFailure(QStringLiteral("Device pairing has been revoked (401/403)"));
        co_await m_auth->revokePairing(generation, credentials.deviceId);
        throw AgentError::config(QStringLiteral("Device pairing has been revoked"));
    }
    if (isSuccess(reply.status)) {
        recordSuccess();
        RefreshTokenResponse response;
        try {
            response = RefreshTokenResponse::fromJsonBytes(reply.body);
        } catch (const std::exception &e) {
            throw AgentError::internal(QStringLiteral("Failed to parse refresh response: ") +
                                       QString::fromUtf8(e.what()));
        }
        const QString token = response.access_token;
        co_await m_auth->applyTokenRefresh(std::move(response), generation);
        co_return token;
    }
    const QString message = describeServerError(QStringLiteral("Token refresh failed"), reply.status, reply.body);
    recordFailure(message);
    throw AgentError::internal(message);
}

QCoro::Task<std::vector<ServerPrintJob>> ServerClient::fetchJobs(std::optional<QString> cursor) {
    const QString token = co_await validAccessToken();
    QString target = url(QStringLiteral("/v1/print-agent/jobs"));
    if (cursor) target += QStringLiteral("?after=") + encodeQueryValue(*cursor);

    CloudReply reply = co_await send("GET", target, std::nullopt, token);
    auto fail = [this](const QString &message) {
        recordFailure(message);
        return AgentError::internal(message);
    };
    if (!reply.answered) throw fail(QStringLiteral("Failed to fetch jobs: ") + reply.error);
    if (reply.status == 401) {
        qCInfo(lcServerClient).noquote() << QStringLiteral(
            "Received 401 on job fetch, attempting serialized token refresh");
        const QString fresh = co_await refreshAfterUnauthorized(token);
        reply = co_await send("GET", target, std::nullopt, fresh);
        if (!reply.answered) throw fail(QStringLiteral("Failed to retry job fetch: ") + reply.error);
        if (!isSuccess(reply.status))
            throw fail(QStringLiteral("Job fetch failed after token refresh with status %1")
                           .arg(statusWithReason(reply.status)));
    } else if (!isSuccess(reply.status)) {
        throw fail(QStringLiteral("Job fetch failed with status %1").arg(statusWithReason(reply.status)));
    }
    recordSuccess();

    common::json::Json document;
    try {
        document = common::json::parseStrict(reply.body);
    } catch (const std::exception &e) {
        throw AgentError::internal(QStringLiteral("Failed to parse jobs JSON: ") + QString::fromUtf8(e.what()));
    }
    co_return parseJobsPayload(document);
}

QCoro::Task<void> ServerClient::postJobEvent(QString serverJobId, common::json::Json body) {
    // An event recorded under another pairing (or under none) is never sent
    // with this pairing's credentials.
    if (const auto device = common::json::lenient::text(body, "device_id")) {
        const std::optional<QString> current = m_auth->deviceId();
        if (!current || *current != *device)
            throw AgentError::config(
                QStringLiteral("Job event was recorded under another pairing (device '%1'); not uploaded")
                    .arg(*device));
    }
    const QString target =
        url(QStringLiteral("/v1/print-agent/jobs/") + encodePathSegment(serverJobId, QStringLiteral("server job id")) +
            QStringLiteral("/events"));
    const QByteArray payload = QByteArray::fromStdString(common::json::dumpOrdered(body));

    const QString token = co_await validAccessToken();
    CloudReply reply = co_await send("POST", target, payload, token);
    auto fail = [this](const QString &message) {
        recordFailure(message);
        return AgentError::internal(message);
    };
    if (!reply.answered) throw fail(QStringLiteral("Failed to post job event: ") + reply.error);
    if (reply.status == 401) {
        const QString fresh = co_await refreshAfterUnauthorized(token);
        reply = co_await send("POST", target, payload, fresh);
        if (!reply.answered) throw fail(QStringLiteral("Failed to retry post job event: ") + reply.error);
        if (!isSuccess(reply.status))
            throw fail(QStringLiteral("Job event upload failed after refresh with status %1: %2")
                           .arg(statusWithReason(reply.status), QString::fromUtf8(reply.body)));
    } else if (!isSuccess(reply.status)) {
        throw fail(describeServerError(QStringLiteral("Job event upload failed"), reply.status, reply.body));
    }
    recordSuccess();
}

QCoro::Task<void> ServerClient::deleteDevice() {
    QString token;
    try {
        token = co_await validAccessToken();
    } catch (const std::exception &) {
        co_return;
    }
    co_await send("DELETE", url(QStringLiteral("/v1/print-agent/device")), std::nullopt, token);
}

} // namespace qiro::agent
