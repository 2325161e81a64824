#include "core/errors/network_exception_mapper.h"

#include "core/errors/offline_sync_queued_exception.h"
#include "core/errors/state_error.h"
#include "core/errors/transport_errors.h"

#include <cxxabi.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <typeinfo>

namespace qiro::app {

namespace {

template <class F>
auto withException(const std::exception_ptr &error, F &&f,
                   decltype(f(std::declval<const std::exception &>())) unknown) {
    if (!error) return unknown;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return f(e);
    } catch (...) {
        return unknown;
    }
}

} // namespace

QString errorText(const std::exception &error) {
    if (const auto *app = dynamic_cast<const AppError *>(&error)) return app->message();
    return QString::fromUtf8(error.what());
}

namespace {

std::optional<QString> ownMessage(const std::exception &error, UserMessageDetail detail) {
    if (const auto *app = dynamic_cast<const AppError *>(&error)) {
        if (detail == UserMessageDetail::firstField) return app->errors().firstMessage().value_or(app->message());
        return app->message();
    }
    if (const auto *queued = dynamic_cast<const OfflineSyncQueuedException *>(&error)) return queued->message();
    if (const auto *state = dynamic_cast<const StateError *>(&error)) return state->message();
    return std::nullopt;
}

} // namespace

QString userMessage(const std::exception &error, UserMessageDetail detail) {
    return ownMessage(error, detail).value_or(kUserErrorFallback);
}

QString userMessage(const std::exception_ptr &error, UserMessageDetail detail) {
    return userMessage(error, kUserErrorFallback, detail);
}

QString userMessage(const std::exception_ptr &error, const QString &fallback, UserMessageDetail detail) {
    return withException(
        error, [&](const std::exception &e) { return ownMessage(e, detail).value_or(fallback); }, fallback);
}

QString errorText(const std::exception_ptr &error) {
    return withException(
        error, [](const std::exception &e) { return errorText(e); }, QStringLiteral("unknown error"));
}

QString errorClassName(const std::exception &error) {
    const char *mangled = typeid(error).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                      std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    const int cut = name.lastIndexOf(QLatin1String("::"));
    if (cut >= 0 && !name.contains(QLatin1Char('<'))) name = name.mid(cut + 2);
    return name;
}

QString errorClassName(const std::exception_ptr &error) {
    return withException(
        error, [](const std::exception &e) { return errorClassName(e); }, QStringLiteral("UnknownError"));
}

bool NetworkExceptionMapper::isNetworkError(const std::exception &error) {
    if (dynamic_cast<const TimeoutError *>(&error) || dynamic_cast<const HttpClientException *>(&error)) return true;
    static const std::array<QLatin1String, 8> patterns = {
        QLatin1String("socketexception"),        QLatin1String("connection refused"),
        QLatin1String("connection timed out"),   QLatin1String("failed host lookup"),
        QLatin1String("network is unreachable"), QLatin1String("clientexception"),
        QLatin1String("xmlhttprequest error"),   QLatin1String("connection reset"),
    };
    const QString text = errorText(error).toLower();
    for (const auto &pattern : patterns) {
        if (text.contains(pattern)) return true;
    }
    return false;
}

bool NetworkExceptionMapper::isNetworkError(const std::exception_ptr &error) {
    return withException(
        error, [](const std::exception &e) { return isNetworkError(e); }, false);
}

AppError NetworkExceptionMapper::mapToAppError(const std::exception &error, const QString &method, const QString &uri) {
    const QString text = errorText(error);
    // The address and the library's own text stay in the data, for the log
    // and reports: a message is read by the user.
    const QString message = isNetworkError(error)
                                ? QStringLiteral("خطا در برقراری ارتباط با سرور. اتصال اینترنت را بررسی کنید.")
                                : QStringLiteral("خطای شبکه نامشخص. دوباره تلاش کنید.");
    Json data = Json::object();
    data["error"] = text.toStdString();
    data["uri"] = uri.toStdString();
    data["method"] = method.toStdString();
    return AppError(AppErrorCode::networkError, message, std::nullopt, ValidationErrors{}, std::move(data));
}

AppError NetworkExceptionMapper::mapToAppError(const std::exception_ptr &error, const QString &method,
                                               const QString &uri) {
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            return mapToAppError(e, method, uri);
        } catch (...) {
        }
    }
    return mapToAppError(std::runtime_error("unknown error"), method, uri);
}

} // namespace qiro::app
