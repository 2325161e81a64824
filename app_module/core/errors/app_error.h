#pragma once

#include "core/errors/app_error_code.h"
#include "core/errors/validation_errors.h"

#include <QString>
#include <QVariantMap>

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace qiro::app {

// The failure of every cloud call: repositories throw it, state objects keep
// it, screens show `message` (a Persian text for the user).
class AppError : public std::exception {
public:
    AppError(AppErrorCode code, QString message, std::optional<int> statusCode = std::nullopt,
             ValidationErrors errors = {}, Json data = nullptr, Json meta = nullptr);

    AppErrorCode code() const { return code_; }
    const QString &message() const { return message_; }
    std::optional<int> statusCode() const { return statusCode_; }
    const ValidationErrors &errors() const { return errors_; }
    const Json &data() const { return data_; }
    const Json &meta() const { return meta_; }

    const char *what() const noexcept override { return what_.c_str(); }

    // "temporary_token" of data, else of meta, as text.
    std::optional<QString> temporaryToken() const;
    // "available_vendors" of data, else (when that is empty) of meta: the
    // object elements only, in order.
    std::vector<Json> availableVendors() const;
    bool hasAvailableVendors() const { return !availableVendors().empty(); }
    // Seconds to wait: "retry_after", else "resend_in", of data, else of meta.
    std::optional<qint64> retryAfter() const;

    // The error of a failed answer: code by status, message localized.
    static AppError fromResponse(int status, const Json &body);
    // The Persian text shown for a server message (or none) and a status.
    static QString localizeErrorMessage(const std::optional<QString> &message, int status);
    static AppErrorCode codeForStatus(int status);

    // Fixed texts of errors raised without an answer.
    static QString missingTokenMessage();   // "کاربر احراز هویت نشده است."
    static QString requestTimeoutMessage(); // request or stream time-out
    static QString uploadTimeoutMessage();  // multipart time-out
    static AppError unauthenticated();      // an authenticated call without a token

private:
    AppErrorCode code_;
    QString message_;
    std::optional<int> statusCode_;
    ValidationErrors errors_;
    Json data_;
    Json meta_;
    std::string what_;
};

} // namespace qiro::app
