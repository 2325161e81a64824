#pragma once

// Durable device credentials in two tiers: the OS credential store and the
// fallback file "tokens.json" (protected for the user, owner-only), which
// mirrors an in-memory map of every entry and its stale marker. Without an
// OS credential store (no Secret Service on this desktop) the file is the
// only tier. Every failure is an AgentError::config.

#include "auth/credential_store.h"
#include "auth/data_protection.h"
#include "auth/os_credential_store.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace qiro::agent {

class TokenStore final : public CredentialStore {
public:
    static constexpr const char *kServiceName = "com.brenk.qiro.printagent";
    static constexpr const char *kStaleMarkerPrefix = "_keyring_stale:";
    // Extra tries of a refused keyring delete before the entry is marked stale.
    static constexpr int kDeleteRetries = 2;

    // Reads the fallback file once; never fails. `os` may be null (file tier
    // only); `protection` must not be.
    static std::shared_ptr<TokenStore> create(std::optional<QString> fallbackFilePath,
                                              std::shared_ptr<OsCredentialStore> os,
                                              std::shared_ptr<DataProtection> protection);

    std::optional<QString> get(const QString &key);
    void set(const QString &key, const QString &value);
    // Removes the entry from both tiers. When the OS credential store keeps
    // refusing, the entry is marked stale in the file so that no read takes
    // it from there again; that only fails when the mark cannot be made
    // durable either.
    void remove(const QString &key);

    // CredentialStore
    void storeRefreshToken(const QString &token) override { set(QString::fromLatin1(kRefreshTokenEntry), token); }
    std::optional<QString> loadRefreshToken() override { return get(QString::fromLatin1(kRefreshTokenEntry)); }
    void storeDeviceSecret(const QString &secret) override { set(QString::fromLatin1(kDeviceSecretEntry), secret); }
    std::optional<QString> loadDeviceSecret() override { return get(QString::fromLatin1(kDeviceSecretEntry)); }
    void clear() override;
    void deleteRefreshToken() override { remove(QString::fromLatin1(kRefreshTokenEntry)); }
    void storePreviousRefreshToken(const QString &tokenOrEmpty) override {
        set(QString::fromLatin1(kPreviousRefreshTokenEntry), tokenOrEmpty);
    }
    std::optional<QString> loadPreviousRefreshToken() override {
        return get(QString::fromLatin1(kPreviousRefreshTokenEntry));
    }
    void deletePreviousRefreshToken() override { remove(QString::fromLatin1(kPreviousRefreshTokenEntry)); }

    // The map as it stands, markers included.
    std::map<QString, QString> entries() const;
    const std::optional<QString> &fallbackFilePath() const { return m_path; }
    bool hasOsTier() const { return static_cast<bool>(m_os); }

    static QString markerKey(const QString &key) { return QString::fromLatin1(kStaleMarkerPrefix) + key; }

private:
    TokenStore(std::optional<QString> path, std::shared_ptr<OsCredentialStore> os,
               std::shared_ptr<DataProtection> protection);
    void readFallbackFile();
    bool isStale(const QString &key) const;
    // Writes the whole map; the caller holds m_mutex. Throws AgentError.
    void persistFallbackFile();
    // Persist, reporting the error text instead of throwing.
    std::optional<QString> tryPersist();

    std::optional<QString> m_path;
    std::shared_ptr<OsCredentialStore> m_os;
    std::shared_ptr<DataProtection> m_protection;
    mutable std::mutex m_mutex;
    std::map<QString, QString> m_entries;
};

// The stores of the agent's user at start-up: the Secret Service when the
// session bus offers one (else the file tier alone), the protection key kept
// apart from the data, and the token store over "tokens.json".
struct UserCredentialStores {
    std::shared_ptr<DataProtection> protection;
    std::shared_ptr<OsCredentialStore> osStore; // null without a Secret Service
    std::shared_ptr<TokenStore> tokens;
};
UserCredentialStores openUserCredentialStores(const QString &tokensFilePath,
                                              const QString &keyFilePath = SodiumDataProtection::defaultKeyFilePath());

} // namespace qiro::agent
