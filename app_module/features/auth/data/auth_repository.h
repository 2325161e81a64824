#pragma once

#include "features/auth/domain/auth_session.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qiro::app {

class ApiClient;

// The cloud routes of signing in and of the signed-in user's own account.
// Stateless; every failure is the AppError the client raised.
class AuthRepository {
public:
    // `deviceName` is read for every call (device information may arrive late).
    explicit AuthRepository(ApiClient &client, std::function<QString()> deviceName = {});

    QCoro::Task<AuthSession> signinWithPassword(QString identifier, QString password,
                                                std::optional<QString> vendorId = std::nullopt);
    QCoro::Task<OtpRequestResponse> requestOtp(QString phoneNumber);
    QCoro::Task<AuthSession> verifySigninOtp(QString code, QString phoneNumber,
                                             std::optional<QString> vendorId = std::nullopt);
    QCoro::Task<AuthSession> selectVendor(QString temporaryToken, QString vendorId);
    QCoro::Task<AuthSession> refreshToken(QString refreshToken, QString deviceId,
                                          std::optional<AuthSession> current = std::nullopt);
    QCoro::Task<AuthSession> me();
    QCoro::Task<void> signout(std::optional<QString> refreshToken = std::nullopt);
    QCoro::Task<void> forgotPassword(QString phoneNumber);
    QCoro::Task<void> resetPassword(QString password, QString confirmation, QString phoneNumber, QString code);
    QCoro::Task<AuthSession> updateProfile(std::optional<QString> avatarStagedUploadId, QString firstName,
                                           QString lastName, bool removeAvatar = false);
    QCoro::Task<AuthSession> updateBusinessProfile(QString companyName, std::optional<QString> taxId);

    // The body's common tail: "platform", "device_name", "bearer_only".
    Json withCommonFields(Json body) const;

private:
    ApiClient &client_;
    std::function<QString()> deviceName_;
};

} // namespace qiro::app
