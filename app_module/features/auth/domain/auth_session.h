#pragma once

#include "common/json/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace qiro::app {

using Json = common::json::Json;

// Reading rules the session records share; the rest are common::json::lenient's.
namespace jsonread {
// true/false; a number is true unless 0; otherwise only "true" and "1".
bool boolValue(const Json &value);
QStringList asStringList(const Json &value);
} // namespace jsonread

struct AuthUser {
    std::optional<QString> id;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> username;
    std::optional<QString> phoneNumber;
    std::optional<QString> email;
    std::optional<QString> avatarUrl;
    std::optional<bool> isActive;
    bool mustChangePassword = false;
    std::optional<QString> bannedAt;

    static AuthUser fromJson(const Json &json);
    Json toJson() const;
    friend bool operator==(const AuthUser &, const AuthUser &) = default;
};

struct VendorInfo {
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> companyName;
    std::optional<QString> taxId;
    std::optional<QString> status;
    std::optional<QString> onboardingStatus;
    std::optional<QString> ownerUserId;
    std::optional<QString> createdAt;

    static VendorInfo fromJson(const Json &json);
    Json toJson() const;
    // Always takes `companyName`; a null `taxId` keeps the current one.
    VendorInfo copyWith(std::optional<QString> companyName, std::optional<QString> taxId) const;
    friend bool operator==(const VendorInfo &, const VendorInfo &) = default;
};

struct EmployeeInfo {
    std::optional<QString> id;
    std::optional<QString> branchId;
    QStringList assignedBranchIds;
    QStringList assignedVenueIds;

    static EmployeeInfo fromJson(const Json &json);
    Json toJson() const;
    friend bool operator==(const EmployeeInfo &, const EmployeeInfo &) = default;
};

struct RealtimeConfig {
    std::optional<QString> driver;
    std::optional<QString> appKey;
    std::optional<QString> host;
    std::optional<qint64> port;
    std::optional<QString> scheme;
    std::optional<QString> wsUrl;

    static RealtimeConfig fromJson(const Json &json);
    Json toJson() const;
    friend bool operator==(const RealtimeConfig &, const RealtimeConfig &) = default;
};

struct OtpRequestResponse {
    int expiresIn = 300;
    int resendIn = 60;
    static OtpRequestResponse fromJson(const Json &json);
};

// The signed-in session: tokens with their expiry texts, the user, vendor,
// staff record, roles and permissions, onboarding state and realtime settings.
struct AuthSession {
    std::optional<QString> accessToken;
    std::optional<QString> tokenType;
    std::optional<QString> expiresAt;
    std::optional<QString> refreshToken;
    std::optional<QString> refreshExpiresAt;
    std::optional<AuthUser> user;
    std::optional<VendorInfo> vendor;
    std::optional<EmployeeInfo> employee;
    std::optional<QString> branchId;
    Json roles = Json::array();
    QStringList permissions;
    std::optional<qint64> highestRoleLevel;
    bool onboardingRequired = false;
    std::optional<QString> onboardingStatus;
    std::optional<QString> nextStep;
    std::optional<RealtimeConfig> realtimeConfig;

    // The data of a cloud answer; `fallback` supplies the tokens and the
    // onboarding and realtime fields the answer lacks.
    static AuthSession fromApi(const Json &data, const std::optional<AuthSession> &fallback = std::nullopt);
    static AuthSession fromJson(const Json &json);
    Json toJson() const;

    // Tests against the server-calibrated time.
    bool isAccessTokenExpiringSoon(const QDateTime &serverNowUtc) const;
    bool isRefreshTokenExpired(const QDateTime &serverNowUtc) const;

    QString userDisplayName() const;
    QString roleDisplayName() const;
    // The Persian name of a role code ("waiter": "گارسون"); none for a code not known here.
    static std::optional<QString> persianRoleName(const QString &code);
    std::optional<QString> userId() const { return user ? user->id : std::nullopt; }
    std::optional<QString> vendorId() const { return vendor ? vendor->id : std::nullopt; }

    friend bool operator==(const AuthSession &, const AuthSession &) = default;
};

// An expiry text as UTC: a space before the time counts as "T"; a text
// without a zone is read as UTC.
std::optional<QDateTime> parseUtcDateTime(const std::optional<QString> &text);

} // namespace qiro::app
