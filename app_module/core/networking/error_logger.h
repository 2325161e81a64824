#pragma once

#include "common/json/json.h"

#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace qiro::app {

class ApiClient;
using Json = common::json::Json;

struct ErrorLogOptions {
    Json context = nullptr; // an object, or null
    QString level = QStringLiteral("error");
    std::optional<QString> message;
    std::optional<QString> route;
};

// Fire-and-forget error reports to the cloud's "/v1/error-logs". Through the
// registered ApiClient once there is one; before that through a plain HTTP
// client to the fallback base URL. A failure to report is only logged.
class ErrorLogger {
public:
    static void log(const std::exception &error, std::optional<QString> stackTrace = std::nullopt,
                    ErrorLogOptions options = {});
    static void log(const std::exception_ptr &error, std::optional<QString> stackTrace = std::nullopt,
                    ErrorLogOptions options = {});
    // For errors known only by their text and type name.
    static void logText(const QString &errorText, const QString &exceptionClass,
                        std::optional<QString> stackTrace = std::nullopt, ErrorLogOptions options = {});

    static void setApiClient(ApiClient *client);
    static ApiClient *apiClient();
    static void setVendorIdResolver(std::function<std::optional<QString>()> resolver);
    static void setFallbackBaseUrl(const QString &url);
    static QString fallbackBaseUrl();
    // Forgets the registrations (tests).
    static void reset();

    // {"platform": "windows", "is_debug": false, "os_version", "local_hostname"}
    static Json baseContext();
    // The report object: source, level, message, exception_class, then
    // vendor_id, stack_trace and route when present, then context.
    static Json buildReport(const Json &context, const QString &exceptionClass, const QString &level,
                            const QString &message, const std::optional<QString> &route,
                            const std::optional<QString> &stackTrace, const std::optional<QString> &vendorId);
};

} // namespace qiro::app
