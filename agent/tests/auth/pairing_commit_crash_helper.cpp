// Runs one pairing commit over an agent data folder and kills itself right
// after the given step, as a crash or power cut at that point would.
//
//   pairing_commit_crash_helper <folder> <device> <kill-after-step> <keyring|file>
//
// Step 0 lets the commit finish. Exit codes: 0 done, 2 usage, 3 commit failed.

#include "crash_agent_folder.h"

#include "common/async/wait_for.h"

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
        // The whole folder stays open while the commit runs.
        const test::OpenedAgentFolder opened = test::openAgentFolder(folder, withKeyring);
        const auto &auth = opened.auth;
        auth->setCommitStepObserver([killAfter](AuthManager::CommitStep step) {
            if (static_cast<int>(step) == killAfter) std::raise(SIGKILL);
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
