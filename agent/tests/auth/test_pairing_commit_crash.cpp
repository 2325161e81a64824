// A pairing commit killed after any of its steps, then a fresh start: the
// agent holds the previous pairing or the new one, whole, never a mix.

#include "crash_agent_folder.h"
#include "qiro_test_paths.h"

#include "auth/settings_text.h"
#include "common/json/json.h"
#include "common/sqlite/statement.h"
#include "db/database.h"
#include "domain/uuid_text.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace qiro::agent;

namespace {

// The helper runs as a separate program because it has to die in the middle of a commit, which
// would end the test run if it happened in this process.
QString helperPath() { return qiro_test_paths::binaryDir() + QStringLiteral("/tests/pairing_commit_crash_helper"); }

// What a fresh start finds.
struct Loaded {
    // The optionals keep "absent" apart from "empty", so a test can tell a credential that is gone
    // from one stored as an empty string.
    PairingState state = PairingState::Unpaired;
    std::optional<QString> deviceId, locationId, vendorId, accessToken, refreshToken, previousCopy, marker;
    QString storedGeneration;
    int outbox = 0;
};

// Opens the folder with new objects, so all that is read here comes from what the dead helper left
// on disk or in the credential tier, not from its memory. The pairing fields go through the
// AuthManager, the two refresh tokens through the token store, and the marker, generation and
// outbox count straight from the database.
Loaded loadFresh(const QString &folder, bool withKeyring) {
    auto [pool, tokens, auth] = test::openAgentFolder(QDir(folder), withKeyring);

    Loaded out;
    out.state = auth->pairingState();
    out.deviceId = auth->deviceId();
    out.locationId = auth->locationId();
    out.vendorId = auth->vendorId();
    out.accessToken = auth->accessToken();
    out.refreshToken = tokens->loadRefreshToken();
    out.previousCopy = tokens->loadPreviousRefreshToken();
    SettingsStore settings(pool);
    out.marker = settings.getSetting(QString::fromLatin1(AuthManager::kCommitMarkerKey));
    // A folder with no stored generation counts as generation 1. That is why the first pairing is
    // expected to read "2" and a re-pair on top of it "3".
    out.storedGeneration = settings.getSetting(QStringLiteral("auth_generation")).value_or(QStringLiteral("1"));
    auto lease = pool.reader();
    auto st = lease->prepare("SELECT COUNT(*) FROM pending_server_events");
    st.step();
    out.outbox = static_cast<int>(st.get<std::int64_t>(0));
    return out;
}

// Queues one event whose body names the given device, so the test can see whether the old
// pairing's outbox survives or goes together with the pairing. The helper has already exited when
// this opens the same database.
void addOutboxRow(const QString &folder, const QString &device) {
    auto pool = initDatabase(QDir(folder).filePath(QStringLiteral("agent.db"))).pool;
    auto lease = pool.writer();
    lease
        ->prepare("INSERT INTO pending_server_events (id, server_job_id, body_json, attempt_count, next_attempt_at, "
                  "created_at) VALUES (?, 'job-1', ?, 0, NULL, '2024-01-01T00:00:00+00:00')")
        .bindAll(newUuidText(), QStringLiteral(R"({"device_id":"%1"})").arg(device))
        .exec();
}

// Runs one pairing for the device in the helper. A killAfter of 0 matches no commit step, as those
// count from 1, so such a run is expected to finish with exit code 0.
int runHelper(const QString &folder, const QString &device, int killAfter, bool withKeyring, bool *killed) {
    QProcess helper;
    helper.setProgram(helperPath());
    helper.setArguments(
        {folder, device, QString::number(killAfter), withKeyring ? QStringLiteral("keyring") : QStringLiteral("file")});
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start();
    // On a timeout *killed keeps the caller's value. In the crash run it is still false by then,
    // so a helper that hangs fails the test instead of passing as killed.
    if (!helper.waitForFinished(60000)) return -1;
    *killed = helper.exitStatus() == QProcess::CrashExit;
    // After a crash this number means nothing, so callers that expect a kill look at *killed
    // instead.
    return helper.exitCode();
}

} // namespace

class PairingCommitCrashTest : public QObject {
    Q_OBJECT

private slots:
    void killedAfterEachStep_data() {
        QTest::addColumn<bool>("repair");      // an earlier pairing dev-A exists
        QTest::addColumn<bool>("withKeyring"); // OS credential store tier, or the file alone
        QTest::addColumn<int>("step");
        for (bool repair : {true, false}) {
            for (bool keyring : {true, false}) {
                // Running up to kCommitStepCount gives a step added to the commit its own rows
                // without a change here: four for each step, one per mix of pairing kind and tier.
                for (int step = 1; step <= AuthManager::kCommitStepCount; ++step) {
                    QTest::addRow("%s %s step %d", repair ? "re-pair" : "first pairing", keyring ? "keyring" : "file",
                                  step)
                        << repair << keyring << step;
                }
            }
        }
    }
    void killedAfterEachStep() {
        QFETCH(bool, repair);
        QFETCH(bool, withKeyring);
        QFETCH(int, step);

        QTemporaryDir dir;
        bool killed = false;
        if (repair) {
            QCOMPARE(runHelper(dir.path(), QStringLiteral("dev-A"), 0, withKeyring, &killed), 0);
            QVERIFY(!killed);
            addOutboxRow(dir.path(), QStringLiteral("dev-A"));
        }
        // The exit code is ignored on purpose, since only the crash flag tells whether the helper
        // died.
        runHelper(dir.path(), QStringLiteral("dev-B"), step, withKeyring, &killed);
        QVERIFY2(killed, "the helper was to die at that step");

        const Loaded after = loadFresh(dir.path(), withKeyring);
        // Committed is the dividing line: a kill right after that step, or after a later one, must
        // leave dev-B in full, and an earlier kill must leave what was there before. Both outcomes
        // must also end without a commit marker or a previous-token copy.
        const bool committed = step >= static_cast<int>(AuthManager::CommitStep::Committed);
        QVERIFY(!after.marker);
        QVERIFY(!after.previousCopy);
        if (committed) {
            QCOMPARE(after.state, PairingState::Paired);
            QCOMPARE(after.deviceId, std::optional<QString>(QStringLiteral("dev-B")));
            QCOMPARE(after.locationId, std::optional<QString>(QStringLiteral("loc-dev-B")));
            QCOMPARE(after.vendorId, std::optional<QString>(QStringLiteral("vendor-dev-B")));
            QCOMPARE(after.accessToken, std::optional<QString>(QStringLiteral("at-dev-B")));
            QCOMPARE(after.refreshToken, std::optional<QString>(QStringLiteral("rt-dev-B")));
            QCOMPARE(after.storedGeneration, repair ? QStringLiteral("3") : QStringLiteral("2"));
            // The event queued for dev-A must not outlive the switch to dev-B; in a first pairing
            // no row was ever added.
            QCOMPARE(after.outbox, 0);
        } else if (repair) {
            QCOMPARE(after.state, PairingState::Paired);
            QCOMPARE(after.deviceId, std::optional<QString>(QStringLiteral("dev-A")));
            QCOMPARE(after.locationId, std::optional<QString>(QStringLiteral("loc-dev-A")));
            QCOMPARE(after.vendorId, std::optional<QString>(QStringLiteral("vendor-dev-A")));
            QCOMPARE(after.accessToken, std::optional<QString>(QStringLiteral("at-dev-A")));
            QCOMPARE(after.refreshToken, std::optional<QString>(QStringLiteral("rt-dev-A")));
            // Still the number from the dev-A pairing, so the interrupted attempt has not used up
            // a generation.
            QCOMPARE(after.storedGeneration, QStringLiteral("2"));
            QCOMPARE(after.outbox, 1);
        } else {
            // With no earlier pairing to return to, a half-done commit must come back as unpaired,
            // with no dev-B credential left in either tier.
            QCOMPARE(after.state, PairingState::Unpaired);
            QVERIFY(!after.deviceId && !after.accessToken && !after.refreshToken);
        }

        // And the agent can still pair afterwards.
        QCOMPARE(runHelper(dir.path(), QStringLiteral("dev-C"), 0, withKeyring, &killed), 0);
        const Loaded repaired = loadFresh(dir.path(), withKeyring);
        QCOMPARE(repaired.deviceId, std::optional<QString>(QStringLiteral("dev-C")));
        QCOMPARE(repaired.refreshToken, std::optional<QString>(QStringLiteral("rt-dev-C")));
    }
};

QTEST_GUILESS_MAIN(PairingCommitCrashTest)
#include "test_pairing_commit_crash.moc"
