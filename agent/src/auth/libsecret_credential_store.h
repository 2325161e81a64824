#pragma once

// The Secret Service (GNOME Keyring, KWallet, KeePassXC ...) through
// libsecret. Use it only when secretServiceAvailable() says a session bus
// offers one; otherwise the token store keeps to its encrypted file.

#include "auth/os_credential_store.h"

namespace qiro::agent {

class LibsecretCredentialStore final : public OsCredentialStore {
public:
    // True when a session bus answers and the name "org.freedesktop.secrets"
    // has an owner or can be activated. Never starts a bus of its own.
    static bool secretServiceAvailable();

    std::optional<QString> openEntry(const QString &service, const QString &account) override;
    OsCredentialResult readSecret(const QString &service, const QString &account) override;
    OsCredentialResult writeSecret(const QString &service, const QString &account, const QString &secret) override;
    OsCredentialResult deleteSecret(const QString &service, const QString &account) override;
};

} // namespace qiro::agent
