/*
 * Reads the vendor's login sessions from the server, words them for display, and carries the
 * requests that end sessions or change credentials. getSessions() builds each record through
 * VendorSession::fromJson(), and splitSessions() then sets the current one apart. Both revoke
 * calls drop the cached session list once their request has gone through. Changing credentials
 * takes three calls in order: request a code, exchange it for a token, then send that token with
 * the new values.
 */
#include "features/settings/data/settings_data.h"

#include "common/json/lenient.h"
#include "common/json/lenient_time.h"

#include "core/errors/app_error.h"
#include "core/networking/api_client.h"
#include "core/networking/api_path.h"
#include "core/networking/cached_api_client.h"

#include <QRegularExpression>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::settings {

namespace {

// A member of the wrong kind fails the record.
constexpr lenient::Refuse kRefuse = lenient::refuseAsJsonError;

} // namespace

// Absent text members fall back: id to empty, platform to "unknown". device_id and expires_at are
// read only for their kind check; the values are discarded, yet a wrong kind still fails the
// record.
VendorSession VendorSession::fromJson(const Json &json) {
    VendorSession s;
    s.id = lenient::text(json, "id", kRefuse).value_or(QString());
    s.deviceName = lenient::text(json, "device_name", kRefuse);
    s.platform = lenient::text(json, "platform", kRefuse).value_or(QStringLiteral("unknown")).toLower();
    s.userAgent = lenient::text(json, "user_agent", kRefuse);
    (void)lenient::text(json, "device_id", kRefuse);
    (void)lenient::text(json, "expires_at", kRefuse);
    // Absent or null keeps the member's default. Anything else must be a real boolean: 1 or "true"
    // throws.
    if (const auto it = json.find("is_current"); it != json.end() && !it->is_null()) {
        if (!it->is_boolean()) throw common::json::JsonError("session member is not a flag: is_current");
        s.isCurrent = it->get<bool>();
    }
    s.lastUsedAt = lenient::dateTime(json, "last_used_at", kRefuse);
    s.createdAt = lenient::dateTime(json, "created_at", kRefuse);
    return s;
}

// The window runs from 0 to 299 seconds. A time later than `now` gives a negative difference and
// counts as offline, as does having no time.
bool VendorSession::isOnline(const QDateTime &now) const {
    const auto at = activityTime();
    if (!at) return false;
    const qint64 elapsed = at->secsTo(now);
    return elapsed >= 0 && elapsed < 5 * 60;
}

QString VendorSession::formattedLastActive(const QDateTime &now) const {
    const auto at = activityTime();
    if (!at) return QStringLiteral("نامشخص");
    if (isOnline(now)) return QStringLiteral("هم اکنون آنلاین");
    const qint64 seconds = at->secsTo(now);
    // isOnline() has already answered 0 to 299 seconds, so what lands here is a time ahead of
    // `now`. The minutes below therefore start at 5.
    if (seconds < 60) return QStringLiteral("چند لحظه پیش");
    // Integer division rounds down in each step: 3599 seconds read as 59 minutes, 7199 as 1 hour.
    // From 30 full days on, the date is shown instead.
    if (seconds < 3600) return QString::number(seconds / 60) + QStringLiteral(" دقیقه پیش");
    if (seconds < 86400) return QString::number(seconds / 3600) + QStringLiteral(" ساعت پیش");
    if (seconds < 30 * 86400) return QString::number(seconds / 86400) + QStringLiteral(" روز پیش");
    const QDate d = at->date(); // in the zone its text carried
    return QStringLiteral("%1/%2/%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

// Lowercases again because the field can be set without going through fromJson().
QString VendorSession::platformLabel() const {
    const QString p = platform.toLower();
    if (p == QLatin1String("android")) return QStringLiteral("اندروید");
    if (p == QLatin1String("ios")) return QStringLiteral("آی‌اواس");
    if (p == QLatin1String("web")) return QStringLiteral("نسخه وب");
    if (p == QLatin1String("windows")) return QStringLiteral("ویندوز");
    if (p == QLatin1String("macos")) return QStringLiteral("مک‌اواس");
    if (p == QLatin1String("linux")) return QStringLiteral("لینوکس");
    return QStringLiteral("دستگاه نامشخص");
}

// Tries the stored name, this computer's own name, the model in the user agent, then the platform
// label, so the result is never empty.
QString VendorSession::displayDeviceName(const QString &thisComputer) const {
    const QString name = deviceName.value_or(QString()).trimmed();
    if (!name.isEmpty()) return name;
    // Only the current session may borrow the local name; on another session it would label a
    // different device with this computer's name.
    if (isCurrent) {
        const QString here = thisComputer.trimmed();
        if (!here.isEmpty() && here != QLatin1String("Unknown Device") && here != QLatin1String("Generic Device"))
            return here;
    }
    if (userAgent)
        if (const auto model = parseModelFromUserAgent(*userAgent)) return *model;
    return platformLabel();
}

// Takes the second semicolon-separated part of the bracketed comment: "Qiro/2.1 (Android 14;
// X100)" gives "X100". An agent that doesn't start with one of the two accepted prefixes gives
// none, as does a comment without a semicolon.
std::optional<QString> VendorSession::parseModelFromUserAgent(const QString &userAgent) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?:Qiro[A-Za-z0-9_-]*|kelvar_[A-Za-z0-9_]+)\/[^\s]+\s*\(([^)]+)\))"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = pattern.match(userAgent);
    if (!m.hasMatch()) return std::nullopt;
    const QString comment = m.captured(1);
    if (!comment.contains(u';')) return std::nullopt;
    const QStringList parts = comment.split(u';');
    if (parts.size() < 2) return std::nullopt;
    const QString model = parts.at(1).trimmed();
    if (model.isEmpty()) return std::nullopt;
    return model;
}

// The others keep their incoming order. With no session marked, `current` stays as
// default-constructed.
SessionSplit splitSessions(const QList<VendorSession> &sessions) {
    SessionSplit out;
    for (const auto &s : sessions) {
        if (s.isCurrent)
            out.current = s; // several marked: the last one wins
        else
            out.others << s;
    }
    return out;
}

namespace {
// Shared by the requests and the cache key, so that invalidation names the same path getSessions()
// reads.
const QString kSessionsPath = QStringLiteral("/v1/vendor/profile/sessions");
}

void VendorSessionApi::dropCachedList() {
    if (cache_) cache_->invalidateCacheGroup(QStringLiteral("GET|") + kSessionsPath);
}

// An answer that is not an array gives an empty list and non-object elements are skipped, but one
// malformed record throws and fails the whole list.
QCoro::Task<QList<VendorSession>> VendorSessionApi::getSessions() {
    const QString path = kSessionsPath;
    const ApiResponse<> answer = co_await client_.get(path);
    QList<VendorSession> out;
    if (answer.data.is_array())
        for (const auto &element : answer.data)
            if (element.is_object()) out << VendorSession::fromJson(element);
    co_return out;
}

QCoro::Task<void> VendorSessionApi::revokeSession(QString id) {
    const QString path = kSessionsPath + QStringLiteral("/") + apiPathSegment(id);
    co_await client_.del(path);
    // Runs after the await: dropped earlier, the list could be cached again with the session still
    // in it. If the request throws, the cache is left alone.
    dropCachedList();
}

QCoro::Task<void> VendorSessionApi::revokeOtherSessions() {
    const QString path = kSessionsPath + QStringLiteral("/revoke-others");
    co_await client_.post(path);
    dropCachedList();
}

QCoro::Task<int> CredentialsApi::requestCredentialsOtp() {
    const QString path = QStringLiteral("/v1/vendor/profile/credentials-otp/request");
    const ApiResponse<> answer = co_await client_.post(path);
    // An answer without its map sent no code: the sheet must not wait for one.
    if (!answer.data.is_object()) throw AppError(AppErrorCode::serverError, QStringLiteral("خطا در ارسال کد تایید."));
    // Stands when resend_in is absent or not an integer, such as "30" or 30.5.
    int resendIn = 60;
    const auto it = answer.data.find("resend_in");
    if (it != answer.data.end() && it->is_number_integer()) resendIn = it->get<int>();
    co_return resendIn;
}

// Returns the token that updateCredentials() needs.
QCoro::Task<QString> CredentialsApi::verifyCredentialsOtp(QString code) {
    const QString path = QStringLiteral("/v1/vendor/profile/credentials-otp/verify");
    const Json body = Json{{"code", code.toStdString()}};
    const ApiResponse<> answer = co_await client_.post(path, body);
    // Without its token the next step could only fail: the code counts as not verified.
    if (!answer.data.is_object() || !answer.data.contains("token") || !answer.data["token"].is_string())
        throw AppError(AppErrorCode::serverError, QStringLiteral("خطا در تایید کد."));
    co_return QString::fromStdString(answer.data["token"].get<std::string>());
}

// Absent and empty values are both left out of the body, so a username can change without a
// password, and an empty string never clears anything. The confirmation is not compared with the
// password here.
QCoro::Task<void> CredentialsApi::updateCredentials(QString token, std::optional<QString> username,
                                                    std::optional<QString> password,
                                                    std::optional<QString> confirmation) {
    // Starts as an object so that with no values the body is {} and not null.
    Json body = Json::object();
    if (username && !username->isEmpty()) body["username"] = username->toStdString();
    if (password && !password->isEmpty()) body["password"] = password->toStdString();
    if (confirmation && !confirmation->isEmpty()) body["password_confirmation"] = confirmation->toStdString();
    const QString path = QStringLiteral("/v1/vendor/profile/credentials");
    const ApiClient::Headers headers{{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}};
    co_await client_.putWithHeaders(path, body, headers);
}

} // namespace qiro::app::settings
