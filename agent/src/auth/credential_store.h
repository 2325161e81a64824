#pragma once

// How the AuthManager reaches the durable device credentials. TokenStore is
// the implementation; every operation throws AgentError on failure.

#include <QString>

#include <optional>

namespace qiro::agent {

inline constexpr const char *kRefreshTokenEntry = "refresh_token";
inline constexpr const char *kDeviceSecretEntry = "device_secret";
// The refresh token of the pairing a commit replaces, kept until the commit is
// settled so that an interrupted commit can put it back. An empty value means
// that pairing had none.
inline constexpr const char *kPreviousRefreshTokenEntry = "previous_refresh_token";

class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    virtual void storeRefreshToken(const QString &token) = 0;
    virtual std::optional<QString> loadRefreshToken() = 0;
    virtual void storeDeviceSecret(const QString &secret) = 0;
    virtual std::optional<QString> loadDeviceSecret() = 0;
    // Deletes "refresh_token", then "device_secret", then a left-over
    // "previous_refresh_token"; the first failure ends it and is thrown.
    virtual void clear() = 0;

    // For the pairing commit: removing the refresh token alone, and the copy
    // of the replaced one.
    virtual void deleteRefreshToken() = 0;
    virtual void storePreviousRefreshToken(const QString &tokenOrEmpty) = 0;
    virtual std::optional<QString> loadPreviousRefreshToken() = 0;
    virtual void deletePreviousRefreshToken() = 0;
};

} // namespace qiro::agent
