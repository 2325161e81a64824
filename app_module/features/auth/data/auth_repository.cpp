/*
 * Turns each account action into one call to the cloud: a method builds a JSON body, awaits the
 * client and hands a session reply to AuthSession::fromApi, while a failed call passes through as
 * the client's exception. Sign-in by password or code, the vendor choice and the refresh add
 * withCommonFields; the other requests go without those fields. No result is kept here, so storing
 * a returned session is up to the caller. Parameters are taken by value because a coroutine can
 * outlive its caller's temporaries; the repository and its client must outlive a running call.
 */
#include "features/auth/data/auth_repository.h"

#include "core/device/app_device_info_service.h"
#include "core/networking/api_client.h"

namespace qiro::app {

namespace {
std::string s(const QString &t) { return t.toStdString(); }
} // namespace

AuthRepository::AuthRepository(ApiClient &client, std::function<QString()> deviceName)
    : client_(client), deviceName_(std::move(deviceName)) {
    // An empty std::function throws when called, so it is replaced here once and withCommonFields
    // can call it unchecked. The lambda looks the name up at call time instead of copying it now.
    if (!deviceName_) deviceName_ = [] { return AppDeviceInfoService::instance().deviceName; };
}

Json AuthRepository::withCommonFields(Json body) const {
    // This build runs on the desktop the cloud knows as "windows".
    body["platform"] = "windows";
    const QString name = deviceName_();
    // The name may still be unknown when a request goes out; the body then carries "Windows PC"
    // instead of an empty text.
    body["device_name"] = s(name.isEmpty() ? QStringLiteral("Windows PC") : name);
    body["bearer_only"] = true;
    return body;
}

QCoro::Task<AuthSession> AuthRepository::signinWithPassword(QString identifier, QString password,
                                                            std::optional<QString> vendorId) {
    Json body = Json::object();
    body["identifier"] = s(identifier);
    body["password"] = s(password);
    // Without a chosen vendor the key is left out, not sent as null.
    if (vendorId) body["vendor_id"] = s(*vendorId);
    const auto r = co_await client_.post(QStringLiteral("/v1/vendor/signin"), withCommonFields(body), false);
    co_return AuthSession::fromApi(r.data);
}

QCoro::Task<OtpRequestResponse> AuthRepository::requestOtp(QString phoneNumber) {
    Json body = Json::object();
    body["phone_number"] = s(phoneNumber);
    const auto r = co_await client_.post(QStringLiteral("/v1/vendor/otp/request"), body, false);
    // fromJson would read a reply that is no object as one without members and return its default
    // times, as if the request had been answered.
    if (!r.data.is_object()) throw std::runtime_error("Invalid one-time code answer");
    co_return OtpRequestResponse::fromJson(r.data);
}

QCoro::Task<AuthSession> AuthRepository::verifySigninOtp(QString code, QString phoneNumber,
                                                         std::optional<QString> vendorId) {
    Json body = Json::object();
    body["phone_number"] = s(phoneNumber);
    body["code"] = s(code);
    if (vendorId) body["vendor_id"] = s(*vendorId);
    const auto r = co_await client_.post(QStringLiteral("/v1/vendor/otp/verify"), withCommonFields(body), false);
    co_return AuthSession::fromApi(r.data);
}

QCoro::Task<AuthSession> AuthRepository::selectVendor(QString temporaryToken, QString vendorId) {
    Json body = Json::object();
    body["temporary_token"] = s(temporaryToken);
    body["vendor_id"] = s(vendorId);
    const auto r = co_await client_.post(QStringLiteral("/v1/vendor/select-vendor"), withCommonFields(body), false);
    co_return AuthSession::fromApi(r.data);
}

QCoro::Task<AuthSession> AuthRepository::refreshToken(QString refreshToken, QString deviceId,
                                                      std::optional<AuthSession> current) {
    Json body = Json::object();
    // An empty token or device id is left out of the body instead of being sent as an empty text.
    if (!refreshToken.isEmpty()) body["refresh_token"] = s(refreshToken);
    if (!deviceId.isEmpty()) body["device_id"] = s(deviceId);
    const auto r = co_await client_.post(QStringLiteral("/v1/vendor/refresh"), withCommonFields(body), false);
    // The reply may leave out the refresh token. With no current session to fall back on, a bare
    // one carries the token just sent, so the result keeps it; with a current session, that
    // session's own token is the fallback.
    if (!current) {
        AuthSession bare;
        bare.refreshToken = refreshToken;
        current = bare;
    }
    co_return AuthSession::fromApi(r.data, current);
}

QCoro::Task<AuthSession> AuthRepository::me() {
    const auto r = co_await client_.get(QStringLiteral("/v1/vendor/me"));
    co_return AuthSession::fromApi(r.data);
}

QCoro::Task<void> AuthRepository::signout(std::optional<QString> refreshToken) {
    Json body = Json::object();
    if (refreshToken) body["refresh_token"] = s(*refreshToken);
    co_await client_.post(QStringLiteral("/v1/vendor/signout"), body);
}

QCoro::Task<void> AuthRepository::forgotPassword(QString phoneNumber) {
    Json body = Json::object();
    body["phone_number"] = s(phoneNumber);
    co_await client_.post(QStringLiteral("/v1/vendor/forgot-password"), body, false);
}

QCoro::Task<void> AuthRepository::resetPassword(QString password, QString confirmation, QString phoneNumber,
                                                QString code) {
    Json body = Json::object();
    body["phone_number"] = s(phoneNumber);
    // The code the user received travels under the key "token".
    body["token"] = s(code);
    body["password"] = s(password);
    body["password_confirmation"] = s(confirmation);
    co_await client_.post(QStringLiteral("/v1/vendor/reset-password"), body, false);
}

QCoro::Task<AuthSession> AuthRepository::updateProfile(std::optional<QString> avatarStagedUploadId, QString firstName,
                                                       QString lastName, bool removeAvatar) {
    Json body = Json::object();
    body["first_name"] = s(firstName);
    // An empty last name is sent as an explicit null, so the key is present either way.
    body["last_name"] = lastName.isEmpty() ? Json() : Json(s(lastName));
    if (avatarStagedUploadId && !avatarStagedUploadId->isEmpty())
        body["avatar_staged_upload_id"] = s(*avatarStagedUploadId);
    if (removeAvatar) body["remove_avatar"] = true;
    const auto r = co_await client_.put(QStringLiteral("/v1/vendor/profile"), body);
    // No fallback session is passed: what the reply leaves out, tokens included, is absent from
    // the result.
    co_return AuthSession::fromApi(r.data);
}

QCoro::Task<AuthSession> AuthRepository::updateBusinessProfile(QString companyName, std::optional<QString> taxId) {
    Json body = Json::object();
    body["company_name"] = s(companyName);
    // A missing tax id and one of blanks only both end as null; " 123 " is sent as "123".
    const QString tax = taxId.value_or(QString()).trimmed();
    body["tax_id"] = tax.isEmpty() ? Json() : Json(s(tax));
    const auto r = co_await client_.put(QStringLiteral("/v1/vendor/profile/business"), body);
    co_return AuthSession::fromApi(r.data);
}

} // namespace qiro::app
