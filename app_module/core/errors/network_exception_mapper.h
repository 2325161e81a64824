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
// The text a screen shows for an error: our own errors' (Persian) messages;
// a library's own text (English, sometimes with an address) never reaches
// the user, who gets a short Persian line instead.
QString userErrorText(const std::exception &error);
QString userErrorText(const std::exception_ptr &error);
// The unqualified name of the error's run-time type ("AppError", "TimeoutError").
QString errorClassName(const std::exception &error);
QString errorClassName(const std::exception_ptr &error);

} // namespace qiro::app
