#pragma once

// An agent data folder opened the way the agent opens it on start: shared by
// the pairing commit crash test and the helper it kills.

#include "auth/auth_manager.h"
#include "auth/data_protection.h"
#include "auth/os_credential_store.h"
#include "auth/token_store.h"
#include "db/database.h"

#include <QDir>

#include <memory>

namespace qiro::agent::test {

struct OpenedAgentFolder {
    DbPool pool;
    std::shared_ptr<TokenStore> tokens;
    std::shared_ptr<AuthManager> auth;
};

inline OpenedAgentFolder openAgentFolder(const QDir &dir, bool withKeyring) {
    auto pool = initDatabase(dir.filePath(QStringLiteral("agent.db"))).pool;
    std::shared_ptr<OsCredentialStore> keyring;
    if (withKeyring) keyring = std::make_shared<FakeOsCredentialStore>(dir.filePath(QStringLiteral("keyring.json")));
    auto protection = std::make_shared<SodiumDataProtection>(dir.filePath(QStringLiteral("keys/data-protection.key")));
    auto tokens = TokenStore::create(dir.filePath(QStringLiteral("tokens.json")), keyring, protection);
    AuthManager::Options options;
    options.pool = pool;
    options.credentialStore = tokens;
    options.protection = protection;
    options.defaults = {QStringLiteral("https://cloud.example.test"), QStringLiteral("wss://cloud.example.test"),
                        QStringLiteral("testreverbkey0000001")};
    auto auth = AuthManager::load(options);
    return {pool, tokens, auth};
}

} // namespace qiro::agent::test
