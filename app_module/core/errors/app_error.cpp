#include "core/errors/app_error.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"

#include <cmath>

namespace qiro::app {

namespace lenient = common::json::lenient;

namespace {

std::vector<Json> vendorsOf(const Json &value) {
    return lenient::listOf<Json>(value, "available_vendors", [](const Json &vendor) { return vendor; });
}

// A number or text answers the wait, read or not: the other source is asked
// only where this one gives neither.
bool isSecondsKind(const Json &value) { return value.is_number() || value.is_string(); }

std::optional<qint64> retryAfterOf(const Json &value, bool &found) {
    found = false;
    if (!value.is_object()) return std::nullopt;
    const Json &v = lenient::at(value, {"retry_after", "resend_in"});
    if (!isSecondsKind(v)) return std::nullopt;
    found = true;
    return lenient::truncatedValue(v, lenient::NumericText::accepted);
}

} // namespace

AppError::AppError(AppErrorCode code, QString message, std::optional<int> statusCode, ValidationErrors errors,
                   Json data, Json meta)
    : code_(code),
      message_(std::move(message)),
      statusCode_(statusCode),
      errors_(std::move(errors)),
      data_(std::move(data)),
      meta_(std::move(meta)),
      what_(message_.toStdString()) {}

std::optional<QString> AppError::temporaryToken() const {
    for (const Json *source : {&data_, &meta_}) {
        const Json &token = lenient::at(*source, "temporary_token");
        if (!token.is_null()) return errorValueText(token);
    }
    return std::nullopt;
}

std::vector<Json> AppError::availableVendors() const {
    auto vendors = vendorsOf(data_);
    if (vendors.empty()) vendors = vendorsOf(meta_);
    return vendors;
}

std::optional<qint64> AppError::retryAfter() const {
    bool found = false;
    auto fromData = retryAfterOf(data_, found);
    if (found) return fromData;
    return retryAfterOf(meta_, found);
}

AppErrorCode AppError::codeForStatus(int status) {
    switch (status) {
    case 401: return AppErrorCode::unauthenticated;
    case 403: return AppErrorCode::permissionDenied;
    case 404: return AppErrorCode::notFound;
    case 422: return AppErrorCode::validation;
    case 426: return AppErrorCode::upgradeRequired;
    case 429: return AppErrorCode::rateLimited;
    default: return status >= 500 ? AppErrorCode::serverError : AppErrorCode::badRequest;
    }
}

QString AppError::localizeErrorMessage(const std::optional<QString> &message, int status) {
    if (!message || message->trimmed().isEmpty()) {
        switch (status) {
        case 401: return QStringLiteral("نشست شما منقضی شده است.");
        case 403: return QStringLiteral("شما به این بخش دسترسی ندارید.");
        case 404: return QStringLiteral("اطلاعات مورد نظر پیدا نشد.");
        case 422: return QStringLiteral("اطلاعات وارد شده معتبر نیست.");
        case 426: return QStringLiteral("نسخه برنامه شما منسوخ شده است و نیاز به بروزرسانی دارد.");
        case 429: return QStringLiteral("درخواست‌ها بیش از حد مجاز است.");
        default:
            return status >= 500 ? QStringLiteral("خطای سرور رخ داد.")
                                 : QStringLiteral("درخواست با خطا روبه‌رو شد.");
        }
    }
    const QString text = message->trimmed();
    if (text.contains(QLatin1String("Token does not grant vendor access")))
        return QStringLiteral("توکن ارائه‌شده دسترسی به پنل فروشنده را ندارد.");
    if (text.compare(QLatin1String("unauthenticated."), Qt::CaseInsensitive) == 0)
        return QStringLiteral("نشست شما منقضی شده است. لطفاً مجدداً وارد شوید.");
    if (text.compare(QLatin1String("forbidden."), Qt::CaseInsensitive) == 0)
        return QStringLiteral("شما به این بخش دسترسی ندارید.");
    if (text.contains(QLatin1String("No valid vendor access")))
        return QStringLiteral("دسترسی معتبری برای این فروشگاه یافت نشد.");
    return text;
}

AppError AppError::fromResponse(int status, const Json &body) {
    const Json &rawMessage = lenient::at(body, "message");
    std::optional<QString> message;
    if (!rawMessage.is_null()) message = errorValueText(rawMessage);
    return AppError(codeForStatus(status), localizeErrorMessage(message, status), status,
                    ValidationErrors::fromJson(lenient::at(body, "errors")), lenient::at(body, "data"),
                    lenient::at(body, "meta"));
}

QString AppError::missingTokenMessage() { return QStringLiteral("کاربر احراز هویت نشده است."); }

QString AppError::requestTimeoutMessage() {
    return QStringLiteral("ارتباط با سرور برقرار نشد (زمان پایان یافت). دوباره تلاش کنید.");
}

QString AppError::uploadTimeoutMessage() {
    return QStringLiteral("آپلود ناموفق بود (زمان پایان یافت). دوباره تلاش کنید.");
}

AppError AppError::unauthenticated() { return AppError(AppErrorCode::unauthenticated, missingTokenMessage()); }

} // namespace qiro::app
