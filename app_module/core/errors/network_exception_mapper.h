#pragma once

#include "core/errors/app_error.h"

#include <QString>

#include <exception>

namespace qiro::app {

// Classifies transport failures and turns them into `networkError`.
class NetworkExceptionMapper {
public:
    static bool isNetworkError(const std::exception &error);
    static bool isNetworkError(const std::exception_ptr &error);
    static AppError mapToAppError(const std::exception &error, const QString &method, const QString &uri);
    static AppError mapToAppError(const std::exception_ptr &error, const QString &method, const QString &uri);
};

// The text of an error as reports and messages use it.
QString errorText(const std::exception &error);
QString errorText(const std::exception_ptr &error);
// What a screen shows for a failure: the (Persian) message of our own errors
// (AppError, a write queued offline, a state's error); anything else, a
// library's text in English perhaps with an address, never reaches the user:
// the fallback does, or kUserErrorFallback.
enum class UserMessageDetail {
    message,    // the error's own message
    firstField, // an AppError's first field error when it has one, else its message
};
inline const QString kUserErrorFallback = QStringLiteral("خطایی رخ داد. دوباره تلاش کنید.");
QString userMessage(const std::exception &error, UserMessageDetail detail = UserMessageDetail::message);
QString userMessage(const std::exception_ptr &error, UserMessageDetail detail = UserMessageDetail::message);
QString userMessage(const std::exception_ptr &error, const QString &fallback,
                    UserMessageDetail detail = UserMessageDetail::message);
// The older name of `userMessage`.
inline QString userErrorText(const std::exception &error) { return userMessage(error); }
inline QString userErrorText(const std::exception_ptr &error) { return userMessage(error); }
// The unqualified name of the error's run-time type ("AppError", "TimeoutError").
QString errorClassName(const std::exception &error);
QString errorClassName(const std::exception_ptr &error);

} // namespace qiro::app
