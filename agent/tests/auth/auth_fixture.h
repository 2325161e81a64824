#pragma once

// A throw-away agent data folder for the credential tests: a migrated
// agent.db, a fake OS credential store, the protected fallback file and a
// data protection key, virtual time, and a log capture.

#include "auth/auth_manager.h"
#include "auth/data_protection.h"
#include "auth/os_credential_store.h"
#include "auth/token_store.h"
#include "common/async/clock.h"
#include "db/db_pool.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace qiro::agent::test {

// Collects log lines ("category: message") while it lives; earlier handlers
// still see them.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const QStringList &lines() const;
    bool contains(const QString &text) const;
    int count(const QString &text) const;
};

struct AuthFixture {
    AuthFixture();

    QString path(const QString &name) const { return dir.filePath(name); }
    QString tokensPath() const { return path(QStringLiteral("tokens.json")); }

    // A new TokenStore over the same file and keyring, as a restart makes.
    std::shared_ptr<TokenStore> reopenTokens();
    // A fresh load over the current database, file and keyring.
    std::shared_ptr<AuthManager> load();
    // A paired agent: commits a pairing of device `device` against `server`.
    std::shared_ptr<AuthManager> loadPaired(const QString &device = QStringLiteral("dev-1"),
                                            const QString &server = QStringLiteral("https://cloud.example.test"),
                                            const QString &expiresAt = QStringLiteral("2024-01-01T01:00:00Z"));

    std::optional<QString> setting(const QString &key) const;
    void setSetting(const QString &key, const QString &raw) const;
    void deleteSetting(const QString &key) const;
    int outboxRows() const;
    void addOutboxRow(const QString &serverJobId, const QString &deviceId) const;
    void exec(const char *sql) const;

    QTemporaryDir dir;
    common::FakeClock clock;
    DbPool pool;
    std::shared_ptr<FakeOsCredentialStore> keyring;
    std::shared_ptr<SodiumDataProtection> protection;
    std::shared_ptr<TokenStore> tokens;
    AuthManager::Environment env;
    AuthManager::Endpoints defaults{QStringLiteral("https://cloud.example.test"),
                                    QStringLiteral("wss://cloud.example.test"), QStringLiteral("testreverbkey0000001")};
};

PairingCredentials pairingCredentials(const QString &device, const QString &suffix = {},
                                      const QString &expiresAt = QStringLiteral("2024-01-01T01:00:00Z"));

} // namespace qiro::agent::test
