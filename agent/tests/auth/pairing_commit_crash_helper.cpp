// Runs one pairing commit over an agent data folder and kills itself right
// after the given step, as a crash or power cut at that point would.
//
//   pairing_commit_crash_helper <folder> <device> <kill-after-step> <keyring|file>
//
// Step 0 lets the commit finish. Exit codes: 0 done, 2 usage, 3 commit failed.

#include "auth/auth_manager.h"
#include "auth/os_credential_store.h"
#include "auth/token_store.h"
#include "common/async/wait_for.h"
#include "db/database.h"

#include <QCoreApplication>
#include <QDir>

#include <csignal>
#include <cstdio>

using namespace qiro::agent;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <folder> <device> <kill-after-step> <keyring|file>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QString device = QString::fromLocal8Bit(argv[2]);
    const int killAfter = std::atoi(argv[3]);
    const bool withKeyring = qstrcmp(argv[4], "keyring") == 0;

    try {
        auto pool = initDatabase(folder.filePath(QStringLiteral("agent.db"))).pool;
        std::shared_ptr<OsCredentialStore> keyring;
        if (withKeyring)
            keyring = std::make_shared<FakeOsCredentialStore>(folder.filePath(QStringLiteral("keyring.json")));
        auto protection = std::make_shared<SodiumDataProtection>(folder.filePath(QStringLiteral("keys/data-protection.key")));
        auto tokens = TokenStore::create(folder.filePath(QStringLiteral("tokens.json")), keyring, protection);

        AuthManager::Options options;
        options.pool = pool;
        options.credentialStore = tokens;
        options.protection = protection;
        options.defaults = {QStringLiteral("https://cloud.example.test"), QStringLiteral("wss://cloud.example.test"),
                            QStringLiteral("testreverbkey0000001")};
        auto auth = AuthManager::load(options);
        auth->setCommitStepObserver([killAfter](AuthManager::CommitStep step) {
            if (static_cast<int>(step) == killAfter)
                std::raise(SIGKILL);
        });

        PairingCredentials c;
        c.device_id = device;
        c.location_id = QStringLiteral("loc-") + device;
        c.access_token = QStringLiteral("at-") + device;
        c.refresh_token = QStringLiteral("rt-") + device;
        c.access_token_expires_at = QStringLiteral("2099-01-01T00:00:00Z");
        c.vendor_id = QStringLiteral("vendor-") + device;
        qiro::common::waitFor(auth->commitPairing(c, QStringLiteral("https://cloud.example.test")));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "commit failed: %s\n", e.what());
        return 3;
    }
    return 0;
}
