// The token store's two tiers (OS credential store and protected fallback
// file) and how each behaves when the other fails.

#include "auth_fixture.h"

#include "auth/libsecret_credential_store.h"
#include "common/json/json.h"
#include "db/agent_error.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

using namespace qiro::agent;
using namespace qiro::agent::test;
using Op = FakeOsCredentialStore::Op;

namespace {

const QString kRefresh = QStringLiteral("refresh_token");
const QString kSecret = QStringLiteral("device_secret");
// The marker is the prefix "_keyring_stale:" followed by the entry's name. It sits beside the
// credentials in the same map and file, so it adds one to entry counts.
const QString kMarker = QStringLiteral("_keyring_stale:refresh_token");

// What the fallback file holds, opened with the fixture's key.
std::map<QString, QString> fileEntries(AuthFixture &f) {
    // A missing file gives an empty map, just like a file with no entries, so a test that cares
    // about the difference checks for the file separately.
    QFile file(f.tokensPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = file.readAll();
    // Accepts both forms, because some tests put plain JSON in place that the store may not have
    // rewritten yet.
    if (f.protection->isProtectedForm(bytes)) bytes = f.protection->unprotect(bytes);
    std::map<QString, QString> out;
    const auto doc = qiro::common::json::parseStrict(bytes);
    for (auto it = doc.begin(); it != doc.end(); ++it)
        out[QString::fromStdString(it.key())] = QString::fromStdString(it.value().get<std::string>());
    return out;
}

// Returns void because QVERIFY leaves the function with a bare return. A failure here is recorded,
// but the calling test goes on to its next line.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Makes the fallback file impossible to write: its folder is a plain file.
QString unwritableFallback(AuthFixture &f) {
    // A path below a regular file can be neither created nor opened, whatever rights the user
    // running the test has, so this also works for root, where permission bits would not.
    writeFile(f.path(QStringLiteral("blocker")), "x");
    return f.path(QStringLiteral("blocker/tokens.json"));
}

class FailingProtection final : public DataProtection {
public:
    QByteArray protect(const QByteArray &) override { throw AgentError::config(QStringLiteral("no key")); }
    QByteArray unprotect(const QByteArray &) override { throw AgentError::config(QStringLiteral("no key")); }
    // Answering false makes the store treat an existing file as plain, so it can still be read
    // while each protected write fails.
    bool isProtectedForm(const QByteArray &) const override { return false; }
};

// Passes through to the real protection until told to refuse.
class SwitchableProtection final : public DataProtection {
public:
    // Wraps the fixture's own protection, so files written through this one can be opened with the
    // fixture's key too.
    explicit SwitchableProtection(std::shared_ptr<DataProtection> real) : m_real(std::move(real)) {}
    bool refuse = false;
    QByteArray protect(const QByteArray &b) override {
        // Only protecting is refused. Reading keeps working, which limits the simulated fault to
        // writes of the file.
        if (refuse) throw AgentError::config(QStringLiteral("no key"));
        return m_real->protect(b);
    }
    QByteArray unprotect(const QByteArray &b) override { return m_real->unprotect(b); }
    bool isProtectedForm(const QByteArray &b) const override { return m_real->isProtectedForm(b); }

private:
    std::shared_ptr<DataProtection> m_real;
};

} // namespace

class TokenStoreTest : public QObject {
    Q_OBJECT

private slots:
    // The marker is expected exactly when the keyring refused, even if the file failed as well. An
    // error is expected only when neither tier took the value.
    void writeTiers_data() {
        QTest::addColumn<bool>("keyringFails");
        QTest::addColumn<bool>("fileFails");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("marked");

        QTest::newRow("both tiers take it") << false << false << QString() << false;
        QTest::newRow("keyring refuses: file is authoritative") << true << false << QString() << true;
        QTest::newRow("file fails: keyring holds it") << false << true << QString() << false;
        QTest::newRow("both refuse")
            << true << true
            << QStringLiteral("Configuration error: No durable store accepted credential write for 'refresh_token' "
                              "(keyring failed and fallback file unavailable)")
            << true;
    }
    void writeTiers() {
        QFETCH(bool, keyringFails);
        QFETCH(bool, fileFails);
        QFETCH(QString, error);
        QFETCH(bool, marked);

        AuthFixture f;
        const QString fallback = fileFails ? unwritableFallback(f) : f.tokensPath();
        auto store = TokenStore::create(fallback, f.keyring, f.protection);
        // Given no count, the fake goes on refusing until clearFailures(), so retries inside the
        // store cannot get past it.
        if (keyringFails) f.keyring->failNext(Op::Write);
        LogCapture log;
        QString thrown;
        // The exception is turned into text so that all four rows share the checks below; a row
        // that does not throw leaves it empty, which matches its expected error.
        try {
            store->storeRefreshToken(QStringLiteral("rt-1"));
        } catch (const AgentError &e) {
            thrown = e.toString();
        }
        QCOMPARE(thrown, error);
        QCOMPARE(f.keyring->secret(kRefresh).has_value(), !keyringFails);
        // Looks at the map in memory, because in the "both refuse" row there is no file in which
        // the marker could be seen.
        QCOMPARE(store->entries().count(kMarker) == 1, marked);
        // In the rows where the file fails the store was given the blocked path, so nothing would
        // be found at tokensPath().
        if (!fileFails) {
            auto onDisk = fileEntries(f);
            QCOMPARE(onDisk[kRefresh], QStringLiteral("rt-1"));
            QCOMPARE(onDisk.count(kMarker) == 1, marked);
        }
        if (keyringFails)
            QVERIFY(log.contains(
                QStringLiteral("Keyring unavailable for entry 'refresh_token' (simulated keyring failure), "
                               "storing in persistent fallback cache")));
        // Whatever happened, this run reads back the value it was given.
        f.keyring->clearFailures();
        // Holds even for "both refuse": the store call threw, yet the value stays in memory for
        // this run.
        QCOMPARE(store->loadRefreshToken(), std::optional<QString>(QStringLiteral("rt-1")));
    }

    void openFailureStoresNothing() {
        AuthFixture f;
        // Failing to open the entry is handled differently from a refused write: the error reaches
        // the caller, and the value goes neither to the map nor to the file.
        f.keyring->failNext(Op::Open, 1, QStringLiteral("no such collection"));
        try {
            f.tokens->storeRefreshToken(QStringLiteral("rt-1"));
            QFAIL("expected an error");
        } catch (const AgentError &e) {
            QCOMPARE(e.toString(), QStringLiteral("Configuration error: no such collection"));
        }
        QVERIFY(f.tokens->entries().empty());
        // A file must not even be created, so the failure has to end the call before the fallback
        // is written.
        QVERIFY(!QFile::exists(f.tokensPath()));
    }

    // The last column counts keyring reads, which shows which tier was asked and not just which
    // value came back. "k" and "f" name the tier a value came from.
    void readTiers_data() {
        QTest::addColumn<QString>("keyringValue"); // empty: no entry
        QTest::addColumn<QString>("mapValue");     // empty: none
        QTest::addColumn<QString>("marker");       // empty: none
        QTest::addColumn<bool>("readFails");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("keyringReads");

        QTest::newRow("keyring only") << "k"
                                      << ""
                                      << "" << false << "k" << 1;
        QTest::newRow("keyring wins over a different file value") << "k"
                                                                  << "f"
                                                                  << "" << false << "k" << 1;
        QTest::newRow("no keyring entry: file") << ""
                                                << "f"
                                                << "" << false << "f" << 1;
        QTest::newRow("keyring read fails: file") << "k"
                                                  << "f"
                                                  << "" << true << "f" << 1;
        // The keyring still has "k", but the marker says that value is out of date. Expecting 0
        // reads proves it was skipped, not read and then discarded.
        QTest::newRow("stale: file without asking the keyring") << "k"
                                                                << "f"
                                                                << "true" << false << "f" << 0;
        // Only the exact text "true" counts as the marker. Any other spelling leaves the keyring
        // in charge, so "k" is returned after one read.
        QTest::newRow("marker True does not count") << "k"
                                                    << "f"
                                                    << "True" << false << "k" << 1;
        QTest::newRow("marker with spaces does not count") << "k"
                                                           << "f"
                                                           << " true " << false << "k" << 1;
        // Here the empty string stands for "no value", since the test turns a missing result into
        // an empty string before comparing.
        QTest::newRow("nowhere") << ""
                                 << ""
                                 << "" << false << "" << 1;
    }
    void readTiers() {
        QFETCH(QString, keyringValue);
        QFETCH(QString, mapValue);
        QFETCH(QString, marker);
        QFETCH(bool, readFails);
        QFETCH(QString, expected);
        QFETCH(int, keyringReads);

        AuthFixture f;
        qiro::common::json::Json doc = qiro::common::json::Json::object();
        if (!mapValue.isEmpty()) doc["refresh_token"] = mapValue.toStdString();
        if (!marker.isEmpty()) doc[kMarker.toStdString()] = marker.toStdString();
        // Written even when both values are empty, as an empty object, and before the store is
        // reopened, because the store takes in the file when it is created.
        writeFile(f.tokensPath(), QByteArray::fromStdString(qiro::common::json::dumpOrdered(doc)));
        // Goes straight to the fake keyring, so no marker or file entry comes into being that the
        // row did not ask for.
        if (!keyringValue.isEmpty()) f.keyring->putSecret(kRefresh, keyringValue);
        auto store = f.reopenTokens();
        // Set only after reopening, so the single failure is left for the read under test.
        if (readFails) f.keyring->failNext(Op::Read, 1);

        const auto value = store->loadRefreshToken();
        QCOMPARE(value.value_or(QString()), expected);
        QCOMPARE(f.keyring->calls(Op::Read), keyringReads);
        // A value only the keyring had is mirrored into the file; a differing
        // file value is left alone.
        const auto onDisk = fileEntries(f);
        // With "k" in the keyring and "f" in the file the read returns "k", but the file must
        // still say "f". Only a missing file entry is filled in.
        if (!mapValue.isEmpty())
            QCOMPARE(onDisk.at(kRefresh), mapValue);
        else if (!keyringValue.isEmpty() && !readFails)
            QCOMPARE(onDisk.at(kRefresh), keyringValue);
        // Applies to the stale row alone. Reading "f" also writes it over the keyring's "k", after
        // which both tiers agree and the marker can go.
        if (marker == QLatin1String("true")) {
            // Healed: the keyring took the file's value, the marker is gone.
            QCOMPARE(f.keyring->secret(kRefresh), std::optional<QString>(mapValue));
            QCOMPARE(onDisk.count(kMarker), std::size_t(0));
            QCOMPARE(store->entries().count(kMarker), std::size_t(0));
        }
    }

    void staleEntryStaysStaleWhileKeyringRefuses() {
        AuthFixture f;
        // The first refusal lasts for one write, which is enough to put the token in the file with
        // its marker.
        f.keyring->failNext(Op::Write, 1);
        f.tokens->storeRefreshToken(QStringLiteral("rt-1"));
        // The next read tries to write rt-1 back to the keyring and is refused again. It must
        // still return the file's value and keep the marker, or a later read would trust the
        // keyring.
        f.keyring->failNext(Op::Write);
        QCOMPARE(f.tokens->loadRefreshToken(), std::optional<QString>(QStringLiteral("rt-1")));
        QCOMPARE(fileEntries(f).at(kMarker), QStringLiteral("true"));
    }

    void deleteRemovesBothTiers() {
        AuthFixture f;
        f.tokens->storeRefreshToken(QStringLiteral("rt-1"));
        f.tokens->remove(kRefresh);
        QVERIFY(!f.keyring->secret(kRefresh));
        QVERIFY(fileEntries(f).empty());
        // A reopened store has only the file and the keyring to go by, so this shows the token is
        // gone from both and not just from memory.
        QVERIFY(!f.reopenTokens()->loadRefreshToken());
    }

    void deleteOfNothingRewritesTheFile() {
        AuthFixture f;
        f.tokens->remove(kRefresh);
        // Checked on its own because fileEntries() would also return an empty map if no file had
        // been written.
        QVERIFY(QFile::exists(f.tokensPath()));
        QVERIFY(fileEntries(f).empty());
    }

    // A keyring that keeps refusing the delete must not hand the deleted
    // credential back: not in this run, not after a restart.
    void refusedKeyringDeleteMarksStale_data() {
        // The two rows make the delete fail at different points: in the delete call itself, or
        // earlier, when the entry is opened.
        QTest::addColumn<bool>("openFails");
        QTest::newRow("delete refused") << false;
        QTest::newRow("entry cannot be opened") << true;
    }
    void refusedKeyringDeleteMarksStale() {
        QFETCH(bool, openFails);
        AuthFixture f;
        f.tokens->storeRefreshToken(QStringLiteral("revoked"));
        LogCapture log;
        f.keyring->failNext(openFails ? Op::Open : Op::Delete);
        f.tokens->remove(kRefresh);
        // One first attempt plus kDeleteRetries more. The row that fails on opening is left out,
        // as its failure comes from a different operation.
        if (!openFails) QCOMPARE(f.keyring->calls(Op::Delete), 1 + TokenStore::kDeleteRetries);
        QVERIFY(log.contains(QStringLiteral("Keyring delete failed for entry 'refresh_token'")));
        // The keyring still holds the token, so the empty reads below can only come from the
        // marker.
        QCOMPARE(f.keyring->secret(kRefresh), std::optional<QString>(QStringLiteral("revoked")));
        QCOMPARE(fileEntries(f).at(kMarker), QStringLiteral("true"));

        // The marker sends the read to the file, which has no value for this entry, and so the
        // result is "nothing" and not "revoked". The reopened store must reach the same answer
        // from the marker on disk.
        QVERIFY(!f.tokens->loadRefreshToken());
        QVERIFY(!f.reopenTokens()->loadRefreshToken());

        // Once the keyring answers again the next read finishes the delete.
        f.keyring->clearFailures();
        // With a marker but no file value, healing means deleting from the keyring, not writing to
        // it. The read returns nothing while it does so.
        QVERIFY(!f.tokens->loadRefreshToken());
        QVERIFY(!f.keyring->secret(kRefresh));
        QVERIFY(fileEntries(f).empty());
        // By now the marker is gone and no longer hides anything, so this read comes back empty
        // because the keyring itself is.
        QVERIFY(!f.tokens->loadRefreshToken());
    }

    void refusedDeleteWithoutDurableMarkIsReported() {
        AuthFixture f;
        // Stored through the fixture's working store. The second store shares that keyring but has
        // a fallback path it cannot write.
        f.tokens->storeDeviceSecret(QStringLiteral("secret"));
        auto store = TokenStore::create(unwritableFallback(f), f.keyring, f.protection);
        f.keyring->putSecret(kRefresh, QStringLiteral("revoked"));
        f.keyring->failNext(Op::Delete);
        try {
            // The keyring refuses the delete and the marker cannot be saved either, so a restart
            // would bring the token back. That is why this must throw, whereas a refused delete
            // with a working file only logs.
            store->clear();
            QFAIL("expected an error");
        } catch (const AgentError &e) {
            QVERIFY(e.message().startsWith(QStringLiteral("Failed to delete credential 'refresh_token'")));
        }
        // The first failure ends clear: the device secret is left alone.
        QCOMPARE(f.keyring->secret(kSecret), std::optional<QString>(QStringLiteral("secret")));
        // Even so, this run no longer reads the deleted token.
        QVERIFY(!store->loadRefreshToken());
    }

    void clearRemovesEverything() {
        AuthFixture f;
        f.tokens->storeRefreshToken(QStringLiteral("rt"));
        f.tokens->storeDeviceSecret(QStringLiteral("ds"));
        // The previous-token copy is a third entry, and clear() has to cover it too or the keyring
        // count would not reach 0.
        f.tokens->storePreviousRefreshToken(QStringLiteral("old"));
        f.tokens->clear();
        QCOMPARE(f.keyring->size(), 0);
        QVERIFY(fileEntries(f).empty());
    }

    // The whole file is taken or rejected as one. The first row ends in a space, which is allowed,
    // while a second JSON value after the object is not; its count of 2 is the token plus its
    // marker.
    void fallbackFileShapes_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("loaded"); // -1: rejected
        QTest::newRow("object of strings with marker")
            << QByteArray(R"({"refresh_token":"f","_keyring_stale:refresh_token":"true"} )") << 2;
        QTest::newRow("array") << QByteArray(R"(["refresh_token"])") << -1;
        QTest::newRow("number value") << QByteArray(R"({"refresh_token":5})") << -1;
        QTest::newRow("second value after the object") << QByteArray(R"({"refresh_token":"f"} {})") << -1;
        QTest::newRow("not JSON") << QByteArray("garbage") << -1;
    }
    void fallbackFileShapes() {
        QFETCH(QByteArray, content);
        QFETCH(int, loaded);
        AuthFixture f;
        writeFile(f.tokensPath(), content);
        LogCapture log;
        auto store = f.reopenTokens();
        if (loaded < 0) {
            // A rejected file leaves the store empty but usable, with the cause in the log and no
            // exception to the caller.
            QVERIFY(store->entries().empty());
            QVERIFY(log.contains(QStringLiteral("Failed to parse token fallback file at ") + f.tokensPath()));
            QCOMPARE(QFile(f.tokensPath()).size(), qint64(content.size())); // left until the next write
        } else {
            QCOMPARE(int(store->entries().size()), loaded);
            QVERIFY(log.contains(QStringLiteral("Loaded %1 credentials from disk fallback cache").arg(loaded)));
        }
    }

    void plainFileBecomesProtectedAndOwnerOnly() {
        AuthFixture f;
        writeFile(f.tokensPath(), R"({"device_secret":"ds"})");
        auto store = f.reopenTokens();
        // The keyring has no device secret, so this value can only have come from the plain file.
        QCOMPARE(store->loadDeviceSecret(), std::optional<QString>(QStringLiteral("ds")));
        // A store call rewrites the whole file, and it is this write that turns the plain content
        // into the protected form.
        store->storeRefreshToken(QStringLiteral("rt-secret-value"));

        QFile file(f.tokensPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(f.protection->isProtectedForm(bytes));
        QVERIFY(!bytes.contains("rt-secret-value"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(f.tokensPath()).constData(), &st), 0);
        // The mask drops the file type bits that st_mode also carries, leaving the permission bits
        // to compare with 0600. The key file gets the same check, since whoever can read it can
        // open the tokens.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(::stat(QFile::encodeName(f.protection->keyFilePath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));

        // Another key cannot open it: the store starts empty.
        auto otherKey = std::make_shared<SodiumDataProtection>(f.path(QStringLiteral("other/key")));
        otherKey->protect("x");
        LogCapture log;
        // A new, empty keyring keeps the fixture's credentials out of this store, so the file is
        // the only place entries could come from.
        auto foreign = TokenStore::create(f.tokensPath(), std::make_shared<FakeOsCredentialStore>(), otherKey);
        QVERIFY(foreign->entries().empty());
        QVERIFY(log.contains(QStringLiteral("Failed to parse token fallback file at")));
    }

    void failedReplaceKeepsPreviousFile() {
        AuthFixture f;
        // A folder where the file should be: the rename cannot replace it.
        QVERIFY(QDir().mkpath(f.tokensPath()));
        auto store = f.reopenTokens();
        // The file failing alone would not raise an error, because the keyring would hold the
        // token. Both tiers have to refuse for the call to throw.
        f.keyring->failNext(Op::Write);
        LogCapture log;
        QVERIFY_THROWS_EXCEPTION(AgentError, store->storeRefreshToken(QStringLiteral("rt")));
        QVERIFY(log.contains(QStringLiteral("Failed to atomically replace token fallback file:")));
        QVERIFY(QFileInfo(f.tokensPath()).isDir());
        // The new content is prepared in a temporary file next to the target, and a failed rename
        // must not leave that copy of the credentials behind.
        QVERIFY(QDir(f.path(QString())).entryList({QStringLiteral("tokens.tmp.*")}, QDir::AllEntries).isEmpty());
    }

    void failedProtectionTouchesNoFile() {
        AuthFixture f;
        writeFile(f.tokensPath(), R"({"device_secret":"old"})");
        auto store = TokenStore::create(f.tokensPath(), f.keyring, std::make_shared<FailingProtection>());
        store->storeRefreshToken(QStringLiteral("rt")); // the keyring takes it
        QFile file(f.tokensPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Protection fails before anything is written, so the old content stays byte for byte, and
        // the new token exists only in the keyring and in memory.
        QCOMPARE(file.readAll(), QByteArray(R"({"device_secret":"old"})"));
        QVERIFY(QDir(f.path(QString())).entryList({QStringLiteral("tokens.tmp.*")}, QDir::AllEntries).isEmpty());
    }

    void fileOnlyTierWithoutSecretService() {
        AuthFixture f;
        // A null keyring means the file is the only tier, which is a normal setup and not a
        // failure.
        auto store = TokenStore::create(f.tokensPath(), nullptr, f.protection);
        store->storeRefreshToken(QStringLiteral("rt"));
        QCOMPARE(fileEntries(f).at(kRefresh), QStringLiteral("rt"));
        // With no keyring there is no out-of-date copy to warn about, so a plain store must not
        // leave a marker.
        QCOMPARE(fileEntries(f).count(kMarker), std::size_t(0));
        auto restarted = TokenStore::create(f.tokensPath(), nullptr, f.protection);
        QCOMPARE(restarted->loadRefreshToken(), std::optional<QString>(QStringLiteral("rt")));
        restarted->clear();
        QVERIFY(!TokenStore::create(f.tokensPath(), nullptr, f.protection)->loadRefreshToken());

        // Without a keyring, an unwritable file leaves no durable place at all, so the first store
        // has to fail.
        auto nowhere = TokenStore::create(unwritableFallback(f), nullptr, f.protection);
        QVERIFY_THROWS_EXCEPTION(AgentError, nowhere->storeRefreshToken(QStringLiteral("rt")));
    }

    // A delete the file could not take is reported: the file still holds the
    // credential, and the next start would read it back.
    void unpersistedFileDeleteIsReported() {
        AuthFixture f;
        auto protection = std::make_shared<SwitchableProtection>(f.protection);
        auto store = TokenStore::create(f.tokensPath(), nullptr, protection);
        store->storeRefreshToken(QStringLiteral("rt"));
        // Set after the store call, so the file already holds "rt" when the rewrite without it is
        // refused.
        protection->refuse = true;
        try {
            store->remove(kRefresh);
            QFAIL("expected an error");
        } catch (const AgentError &e) {
            QVERIFY2(e.message().startsWith(
                         QStringLiteral("Failed to delete credential 'refresh_token' from the fallback file:")),
                     qPrintable(e.message()));
        }
        // Reads with a second store that uses the fixture's protection directly, proving that the
        // credential is still on disk and that the reported error was justified.
        QCOMPARE(TokenStore::create(f.tokensPath(), nullptr, f.protection)->loadRefreshToken(),
                 std::optional<QString>(QStringLiteral("rt")));
    }

    void userStoresWithoutSecretService() {
        // Where a Secret Service is present osStore would not be null, so the expectations below
        // apply only to sessions without one.
        if (LibsecretCredentialStore::secretServiceAvailable()) QSKIP("this session offers a Secret Service");
        AuthFixture f;
        const auto stores =
            openUserCredentialStores(f.path(QStringLiteral("data/tokens.json")), f.path(QStringLiteral("cfg/key")));
        QVERIFY(!stores.osStore);
        stores.tokens->storeRefreshToken(QStringLiteral("rt"));
        QVERIFY(QFile::exists(f.path(QStringLiteral("cfg/key"))));
        // A second opening with the same two paths stands for a restart: it must find the same key
        // again to be able to read the token.
        QCOMPARE(openUserCredentialStores(f.path(QStringLiteral("data/tokens.json")), f.path(QStringLiteral("cfg/key")))
                     .tokens->loadRefreshToken(),
                 std::optional<QString>(QStringLiteral("rt")));
    }

    void secretServiceDetection() {
        // A private session bus (unix socket) without a secret service.
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty())
            QSKIP("dbus-run-session is not installed");
        QProcess probe;
        probe.setProgram(QStringLiteral("dbus-run-session"));
        // Starts this same test program again under the private bus. The flag makes main() print
        // the result and leave before any test runs.
        probe.setArguments(
            {QStringLiteral("--"), QCoreApplication::applicationFilePath(), QStringLiteral("--probe-secret-service")});
        probe.start();
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.readAllStandardOutput().trimmed(), QByteArray("unavailable"));

        // No bus address and no bus socket: no probe at all.
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // The bus address alone is not enough to unset: a session bus can also be found through
        // its socket in the runtime folder, so that is pointed at a folder that does not exist.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(QDir::tempPath() + QStringLiteral("/no-such-runtime-dir")));
        // Kept in a variable and checked only after the environment is restored, because a failing
        // QVERIFY returns at once and would leave the changed variables to the tests that follow.
        const bool available = LibsecretCredentialStore::secretServiceAvailable();
        if (!bus.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
        if (runtime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtime);
        QVERIFY(!available);
    }

    // Runs only where a desktop offers the Secret Service.
    void libsecretRoundTrip() {
        if (!LibsecretCredentialStore::secretServiceAvailable()) QSKIP("no Secret Service on this session bus");
        LibsecretCredentialStore keyring;
        // A service name of its own keeps the round trip away from the user's real entries, as
        // this test talks to the actual credential store.
        const QString service = QStringLiteral("com.brenk.qiro.printagent.test");
        const QString account = QStringLiteral("round-trip");
        QVERIFY(keyring.writeSecret(service, account, QStringLiteral("v1")).isOk());
        QCOMPARE(keyring.readSecret(service, account).value, QStringLiteral("v1"));
        QVERIFY(keyring.deleteSecret(service, account).isOk());
        // A deleted entry must be reported as NoEntry and not as a failure, since a caller falls
        // back differently on the two.
        QCOMPARE(keyring.readSecret(service, account).status, OsCredentialResult::Status::NoEntry);
    }
};

int main(int argc, char **argv) {
    // Handled before Qt Test sees the arguments, as it would reject an option it does not know.
    // The answer goes to standard output, where secretServiceDetection() reads it, and the exit
    // code is 0 either way.
    if (argc > 1 && qstrcmp(argv[1], "--probe-secret-service") == 0) {
        const bool available = LibsecretCredentialStore::secretServiceAvailable();
        fputs(available ? "available\n" : "unavailable\n", stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TokenStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_token_store.moc"
