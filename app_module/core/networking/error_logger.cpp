#include "core/networking/error_logger.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/api_client.h"
#include "core/networking/reply_wait.h"
#include "core/platform/device/platform_info.h"

#include <QCoro/QCoroNetworkReply>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace qiro::app {

Q_LOGGING_CATEGORY(qiroErrorLoggerLog, "qiro.app.error_logger")

namespace {

struct LoggerState {
    QPointer<ApiClient> client;
    bool clientRegistered = false;
    std::function<std::optional<QString>()> vendorIdResolver;
    QString fallbackBaseUrl;
    std::unique_ptr<QNetworkAccessManager> fallbackHttp;
};

LoggerState &state() {
    static LoggerState s;
    return s;
}

// Deletes the reply later unless its network access already deleted it.
struct ErrorReportReplyHolder {
    QPointer<QNetworkReply> reply;
    ~ErrorReportReplyHolder() {
        if (reply) reply->deleteLater();
    }
    QNetworkReply *get() const { return reply.data(); }
    QNetworkReply *operator->() const { return reply.data(); }
};

QCoro::Task<void> postFallback(QString url, QByteArray body, std::optional<QString> vendorId) {
    try {
        auto &s = state();
        if (!s.fallbackHttp) s.fallbackHttp = std::make_unique<QNetworkAccessManager>();
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Content-Type", "application/json");
        if (vendorId && !vendorId->isEmpty()) request.setRawHeader("X-Vendor-Id", vendorId->toUtf8());
        request.setTransferTimeout(10000);
        QNetworkReply *sent = s.fallbackHttp->post(request, body);
        const ErrorReportReplyHolder reply{sent};
        // Our wait, not QCoro's: a reply deleted with its network access ends
        // it (WaitAbandoned) instead of leaving this suspended for good.
        co_await waitForReply(sent, ReplyStage::Finished, common::systemClock(), std::nullopt);
        if (!reply.get()) throw common::WaitAbandoned{};
        if (reply->error() != QNetworkReply::NoError) throw std::runtime_error(reply->errorString().toStdString());
    } catch (const std::exception &e) {
        qCDebug(qiroErrorLoggerLog).noquote()
            << QStringLiteral("ErrorLogger failed to report error: ") + QString::fromUtf8(e.what());
    }
}

void sendReport(const QString &errorText, const QString &exceptionClass, const std::optional<QString> &stackTrace,
                const ErrorLogOptions &options) {
    try {
        auto &s = state();
        const QString message = options.message.value_or(errorText);
        std::optional<QString> vendorId = common::json::lenient::textForm(options.context, "vendor_id");
        if (!vendorId && s.vendorIdResolver) vendorId = s.vendorIdResolver();

        Json context = ErrorLogger::baseContext();
        if (vendorId && !vendorId->isEmpty()) context["vendor_id"] = vendorId->toStdString();
        if (options.context.is_object()) {
            for (const auto &[key, value] : options.context.items())
                context[key] = value;
        }

        if (s.clientRegistered) {
            if (!s.client) throw std::runtime_error("the API client is closed");
            s.client->logClientError(context, exceptionClass, options.level, message, options.route, stackTrace);
            return;
        }
        QString base = s.fallbackBaseUrl;
        if (base.isEmpty()) return;
        if (base.endsWith(QLatin1Char('/'))) base.chop(1);
        const Json report = ErrorLogger::buildReport(context, exceptionClass, options.level, message, options.route,
                                                     stackTrace, vendorId);
        common::spawn(postFallback(base + QStringLiteral("/v1/error-logs"),
                                   QByteArray::fromStdString(common::json::dumpOrdered(report)), vendorId),
                      QStringLiteral("ErrorLogger"));
    } catch (const std::exception &e) {
        qCDebug(qiroErrorLoggerLog).noquote()
            << QStringLiteral("ErrorLogger failed to report error: ") + QString::fromUtf8(e.what());
    }
}

} // namespace

void ErrorLogger::log(const std::exception &error, std::optional<QString> stackTrace, ErrorLogOptions options) {
    sendReport(errorText(error), errorClassName(error), stackTrace, options);
}

void ErrorLogger::log(const std::exception_ptr &error, std::optional<QString> stackTrace, ErrorLogOptions options) {
    sendReport(errorText(error), errorClassName(error), stackTrace, options);
}

void ErrorLogger::logText(const QString &text, const QString &exceptionClass, std::optional<QString> stackTrace,
                          ErrorLogOptions options) {
    sendReport(text, exceptionClass, stackTrace, options);
}

void ErrorLogger::setApiClient(ApiClient *client) {
    state().client = client;
    state().clientRegistered = client != nullptr;
}

ApiClient *ErrorLogger::apiClient() { return state().client; }

void ErrorLogger::setVendorIdResolver(std::function<std::optional<QString>()> resolver) {
    state().vendorIdResolver = std::move(resolver);
}

void ErrorLogger::setFallbackBaseUrl(const QString &url) { state().fallbackBaseUrl = url; }

QString ErrorLogger::fallbackBaseUrl() { return state().fallbackBaseUrl; }

void ErrorLogger::reset() {
    auto &s = state();
    s.client = nullptr;
    s.clientRegistered = false;
    s.vendorIdResolver = nullptr;
    s.fallbackBaseUrl.clear();
}

Json ErrorLogger::baseContext() {
    Json context = Json::object();
    context["platform"] = "windows";
    context["is_debug"] = false;
    context["os_version"] = getOsVersion().toStdString();
    context["local_hostname"] = getHostname().toStdString();
    return context;
}

Json ErrorLogger::buildReport(const Json &context, const QString &exceptionClass, const QString &level,
                              const QString &message, const std::optional<QString> &route,
                              const std::optional<QString> &stackTrace, const std::optional<QString> &vendorId) {
    Json report = Json::object();
    report["source"] = "vendor_app";
    report["level"] = level.toStdString();
    report["message"] = message.toStdString();
    report["exception_class"] = exceptionClass.toStdString();
    if (vendorId && !vendorId->isEmpty()) report["vendor_id"] = vendorId->toStdString();
    if (stackTrace) report["stack_trace"] = stackTrace->toStdString();
    if (route) report["route"] = route->toStdString();
    report["context"] = context.is_object() ? context : Json::object();
    return report;
}

} // namespace qiro::app
