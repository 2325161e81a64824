/*
 * Exercises what the app keeps between runs: plain preferences, encrypted secrets, the session and
 * device id built on both, and the local database. Each test makes its own store, in memory or in
 * a temporary folder, so no state passes from one to the next. Asynchronous calls go through
 * start, which returns an outcome with done, value and error. Where a task may wait on a timer,
 * finish or a loop moves the FakeClock until the task ends.
 */
#include "common/async/clock.h"
#include "common/sqlite/database.h"
#include "core/errors/state_error.h"
#include "core/platform/database/database_connection.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/auth_storage.h"
#include "core/storage/encrypted_file_secure_storage.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "tests/errors/qtest_printers.h"
#include "tests/errors/task_runner.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace qiro::app;
using namespace std::chrono_literals;
using qiro::app::testing::start;
using qiro::common::FakeClock;
using qiro::common::json::Json;

namespace {

// The backend pointer is borrowed: store owns the object, so the pointer is valid only while store
// lives. Members are destroyed in reverse order, which ends storage before the store it was built
// on.
struct Prefs {
    MemoryPreferencesBackend *backend;
    std::unique_ptr<SharedPreferences> store;
    std::unique_ptr<PreferencesStorage> storage;
};

Prefs makePrefs(std::map<QString, PreferenceValue> initial = {}) {
    auto backend = std::make_unique<MemoryPreferencesBackend>(std::move(initial));
    // The raw pointer is taken here because the move in the next statement empties the unique_ptr.
    Prefs p{backend.get(), nullptr, nullptr};
    p.store = std::make_unique<SharedPreferences>(std::move(backend));
    // Must follow the creation of store, which it refers to. Returning the struct moves only the
    // pointers, so the SharedPreferences object keeps its address.
    p.storage = std::make_unique<PreferencesStorage>(*p.store);
    return p;
}

mode_t fileMode(const QString &path) {
    // Zeroed first, so a path that cannot be read gives mode 0 and fails a comparison with 0600.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // The mask drops the file type and keeps the permission bits: 0100600 for a regular file
    // becomes 0600.
    return st.st_mode & 0777;
}

// Drives a task that waits on the fake clock until it ends.
template <class T>
void finish(FakeClock &clock, const std::shared_ptr<testing::Outcome<T>> &outcome) {
    // Bounded at 1000 steps, so a task that never ends shows up in the caller's check of done
    // instead of hanging the run. When the clock has nothing to advance to, pending Qt events get
    // a turn.
    for (int i = 0; i < 1000 && !outcome->done; ++i) {
        if (!clock.advanceToNext()) QCoreApplication::processEvents();
    }
}

} // namespace

class TestStorage : public QObject {
    Q_OBJECT

private slots:
    // ---- preferences ----

    void preferenceKeys_data() {
        // The keys are spelled out in full rather than taken from constants. A changed spelling
        // fails here, as data already stored under the old key would no longer be found.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("written");
        const auto row = [](const char *name, const QString &key, const QString &value) {
            QTest::newRow(name) << key << value;
        };
        row("venue", "qiro.vendor.context.selected_venue_id", "v1");
        row("branch", "qiro.vendor.context.selected_branch_id", "b1");
        row("theme", "qiro.vendor.settings.themeMode", "dark");
        row("notifications", "qiro.vendor.settings.notificationPreferences", "{}");
        row("last hub", "qiro.vendor.lan.last_hub", "{\"ip\":1}");
        row("channel", "qiro.vendor.app_update.release_channel", "beta");
        row("staged", "qiro.vendor.app_update.staged_record", "{}");
        row("branches", "qiro.vendor.cache.lookups.branches", "[]");
        // From here on the key ends in the branch id, B7, so each branch has an entry of its own.
        row("menu tree", "qiro.vendor.cache.menu_tree.B7", "[1]");
        row("tables", "qiro.vendor.cache.tables.B7", "[2]");
        row("table groups", "qiro.vendor.cache.table_groups.B7", "[3]");
        row("zones", "qiro.vendor.cache.delivery_zones.B7", "[4]");
        row("worker orders", "qiro.vendor.cache.worker_orders.B7", "[5]");
        row("printers", "qiro.vendor.cache.printers.B7", "[6]");
        row("print rules", "qiro.vendor.cache.print_rules.B7", "[7]");
    }
    void preferenceKeys() {
        QFETCH(QString, key);
        QFETCH(QString, written);
        auto p = makePrefs();
        auto &s = *p.storage;
        const QString b = QStringLiteral("B7");
        // Pairs each key with the setter that should write it. A new row in the data function
        // needs an entry here too, since at() throws for a key it does not know. The lambdas refer
        // to locals and are valid only within this call.
        const std::map<QString, std::function<bool()>> setters = {
            {"qiro.vendor.context.selected_venue_id", [&] { return s.setSelectedVenueId(written); }},
            {"qiro.vendor.context.selected_branch_id", [&] { return s.setSelectedBranchId(written); }},
            {"qiro.vendor.settings.themeMode", [&] { return s.setThemeMode(written); }},
            {"qiro.vendor.settings.notificationPreferences", [&] { return s.setNotificationPreferences(written); }},
            {"qiro.vendor.lan.last_hub", [&] { return s.setLastConnectedLanHubJson(written); }},
            {"qiro.vendor.app_update.release_channel", [&] { return s.setAppUpdateReleaseChannel(written); }},
            {"qiro.vendor.app_update.staged_record", [&] { return s.setStagedUpdateRecordJson(written); }},
            {"qiro.vendor.cache.lookups.branches", [&] { return s.setBranchesCache(written); }},
            {"qiro.vendor.cache.menu_tree.B7", [&] { return s.setBranchMenuTreeCache(b, written); }},
            {"qiro.vendor.cache.tables.B7", [&] { return s.setBranchTablesCache(b, written); }},
            {"qiro.vendor.cache.table_groups.B7", [&] { return s.setBranchTableGroupsCache(b, written); }},
            {"qiro.vendor.cache.delivery_zones.B7", [&] { return s.setBranchDeliveryZonesCache(b, written); }},
            {"qiro.vendor.cache.worker_orders.B7", [&] { return s.setWorkerOrdersCache(b, written); }},
            {"qiro.vendor.cache.printers.B7", [&] { return s.setBranchPrintersCache(b, written); }},
            {"qiro.vendor.cache.print_rules.B7", [&] { return s.setBranchPrintRulesCache(b, written); }},
        };
        QVERIFY(setters.at(key)());
        // The whole key list is compared, which also catches a setter that writes a second key.
        QCOMPARE(p.store->getKeys(), QStringList{key});
        QCOMPARE(p.store->getString(key), std::optional<QString>(written));
    }

    void defaultsAndSpecialSetters() {
        auto p = makePrefs();
        auto &s = *p.storage;
        // Nothing is stored yet, so this group reads pure defaults: three switches on, two off,
        // the stable channel and no custom path.
        QVERIFY(s.lanAutoConnectEnabled());
        QVERIFY(s.autoStartPrintAgentEnabled());
        QVERIFY(s.appUpdateAutoDownload());
        QVERIFY(!s.hasSeenOrderItemsBar());
        QVERIFY(!s.appUpdateWifiOnly());
        QCOMPARE(s.appUpdateReleaseChannel(), QStringLiteral("stable"));
        QVERIFY(!s.customPrintAgentExePath());

        QVERIFY(s.setLastAuthPhoneNumber(QStringLiteral(" 0912 ")));
        QCOMPARE(s.lastAuthPhoneNumber(), std::optional<QString>("0912"));
        // The number is trimmed before it is stored, so " 0912 " is kept as "0912". Three spaces
        // trim to nothing, and then the key is removed rather than kept with a blank value.
        QVERIFY(s.setLastAuthPhoneNumber(QStringLiteral("   ")));
        QVERIFY(!p.store->containsKey(prefkeys::lastPhoneNumber));
        QVERIFY(s.setSelectedBranchId(QStringLiteral("b")));
        // Passing nullopt clears the earlier choice, so the getter reports no branch.
        QVERIFY(s.setSelectedBranchId(std::nullopt));
        QVERIFY(!s.selectedBranchId());

        QVERIFY(s.setHasSeenOrderItemsBar());
        // Read from the raw store, which checks both the key and that the value is kept as a bool.
        QCOMPARE(p.store->getBool("qiro.vendor.orders.has_seen_items_bar"), std::optional<bool>(true));
        QVERIFY(s.setLanAutoConnectEnabled(false));
        QCOMPARE(p.store->getBool("qiro.vendor.lan.auto_connect"), std::optional<bool>(false));
        QVERIFY(s.setAutoStartPrintAgentEnabled(false));
        QCOMPARE(p.store->getBool("qiro.vendor.settings.auto_start_print_agent"), std::optional<bool>(false));

        // The last three digits are milliseconds, so storing whole seconds would lose the 123. The
        // number also needs more than 32 bits.
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(1700000000123);
        QVERIFY(s.setLastUpdateCheckAt(at));
        QCOMPARE(p.store->getInt("qiro.vendor.app_update.last_check_at"), std::optional<qint64>(1700000000123));
        QCOMPARE(s.lastUpdateCheckAt()->toMSecsSinceEpoch(), qint64(1700000000123));
    }

    void cachedOrdersAndLegacyIds() {
        auto p = makePrefs({{"qiro.vendor.cache.worker_orders.b1", QString(R"([{"id":1},5,{"id":2}])")},
                            {"qiro.vendor.cache.hub_orders.b2", QString(R"({"id":3})")},
                            {"qiro.vendor.cache.hub_orders.b3", QString("not json")},
                            {"qiro.vendor.cache.printers.", QString("[]")},
                            {"qiro.vendor.cache.printers.b9", QString("[]")},
                            {"qiro.vendor.cache.print_rules.b8", QString("[]")}});
        // Of these entries only b1 yields orders: ids 1 and 2 count, while the bare 5 between them
        // is skipped. The single object under b2 and the broken text under b3 add nothing and
        // raise no error.
        const auto orders = p.storage->getAllRawCachedOrders();
        QCOMPARE(int(orders.size()), 2);
        QCOMPARE(orders[1]["id"].get<int>(), 2);
        // Two keys start with the printers prefix, but the one with nothing after the dot names no
        // branch and is left out of the list.
        QCOMPARE(p.storage->getAllLegacyPrinterBranchIds(), QStringList{"b9"});
        QCOMPARE(p.storage->getAllLegacyPrintRuleBranchIds(), QStringList{"b8"});
        p.storage->clearAllBranchPrintersCache();
        QVERIFY(p.storage->getAllLegacyPrinterBranchIds().isEmpty());
        // Clearing goes by the prefix, so it also removes the key that the id list leaves out.
        QVERIFY(!p.store->containsKey("qiro.vendor.cache.printers."));
    }

    void clearAccountData() {
        auto p = makePrefs({{"qiro.vendor.settings.themeMode", QString("dark")},
                            {"qiro.vendor.context.selected_branch_id", QString("b")},
                            {"qiro.vendor.lan.last_hub", QString("{}")},
                            {"qiro.vendor.cache.lookups.branches", QString("[]")},
                            {"qiro.vendor.cache.tables.b", QString("[]")}});
        QCOMPARE(p.storage->accountDataGeneration(), 0);
        p.storage->clearAccountData();
        // The theme belongs to the device's settings and survives; the context, hub and cache
        // entries go. The generation rises from 0 to 1, which lets a holder of the old number see
        // that the data was cleared.
        QCOMPARE(p.store->getKeys(), QStringList{"qiro.vendor.settings.themeMode"});
        QCOMPARE(p.storage->accountDataGeneration(), 1);

        auto failing = makePrefs({{"qiro.vendor.cache.a", QString("1")}, {"qiro.vendor.cache.b", QString("2")}});
        // Only the removal of the first key fails. The call then has to end in a StateError,
        // without going on to the second key.
        failing.backend->failRemovalsWithPrefix = QStringLiteral("qiro.vendor.cache.a");
        try {
            failing.storage->clearAccountData();
            QFAIL("expected a StateError");
        } catch (const StateError &e) {
            QCOMPARE(e.message(), QStringLiteral("Could not clear persisted vendor data"));
        }
        // The keys after the failing one stay.
        QVERIFY(failing.backend->values.count("qiro.vendor.cache.b"));
    }

    void jsonFileBackendRoundTrip() {
        QTemporaryDir dir;
        // The temporary folder has no "support" directory yet, so the backend has to create it
        // when it first writes.
        const QString path = dir.filePath("support/shared_preferences.json");
        {
            // The inner scope destroys this store before the file is opened again, so the later
            // reads can get their values only from disk.
            SharedPreferences store(std::make_unique<JsonFilePreferencesBackend>(path));
            QVERIFY(store.setString("s", "متن"));
            QVERIFY(store.setBool("b", true));
            QVERIFY(store.setInt("i", 1700000000123));
            // A whole number is the hard case for a double in JSON: it has to come back as a
            // double and not as an integer like "i".
            QVERIFY(store.setDouble("d", 3.0));
            QVERIFY(store.setStringList("l", {"x", "y"}));
            QVERIFY(store.remove("s"));
        }
        QCOMPARE(fileMode(path), mode_t(0600));
        SharedPreferences again(std::make_unique<JsonFilePreferencesBackend>(path));
        // The key "s" was removed before the store closed, so it must be missing from the file as
        // well.
        QCOMPARE(again.getKeys(), QStringList({"b", "d", "i", "l"}));
        QCOMPARE(again.getBool("b"), std::optional<bool>(true));
        QCOMPARE(again.getInt("i"), std::optional<qint64>(1700000000123));
        QCOMPARE(again.getDouble("d"), std::optional<double>(3.0));
        QCOMPARE(again.getStringList("l"), std::optional<QStringList>(QStringList{"x", "y"}));
        QVERIFY(!again.getString("b")); // the wrong type reads as absent
    }

    // ---- secure storage ----

    void encryptedFileKeepsSecretsApart() {
        QTemporaryDir dir;
        FixedAppPaths paths(dir.path());
        // Data and key are given in separate folders, which this storage requires; the end of the
        // test tries them side by side.
        EncryptedFileSecureStorage storage(dir.filePath("support/secure_storage.bin"),
                                           dir.filePath("keys/secure_storage.key"));
        auto w = start(storage.write("qiro.vendor.auth.session", "{\"access_token\":\"tok-123\"}"));
        // The task has ended by the time start returns, so no clock has to be moved in this test.
        QVERIFY(w->done && !w->error);
        QCOMPARE(fileMode(storage.dataFile()), mode_t(0600));
        QCOMPARE(fileMode(storage.keyFile()), mode_t(0600));
        QFile data(storage.dataFile());
        QVERIFY(data.open(QIODevice::ReadOnly));
        // Searches the raw bytes for the token to show that the value is not on disk as plain
        // text.
        QVERIFY(!data.readAll().contains("tok-123"));
        data.close();

        // A new object with the same two paths must decrypt the entry, so the key has to come from
        // the key file and not from memory.
        EncryptedFileSecureStorage reopened(storage.dataFile(), storage.keyFile());
        auto r = start(reopened.read("qiro.vendor.auth.session"));
        QCOMPARE(r->value->value_or(QString()), QStringLiteral("{\"access_token\":\"tok-123\"}"));

        // Loose permissions are tightened before use.
        QFile::setPermissions(storage.dataFile(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        r = start(reopened.read("missing"));
        // A missing entry is a normal result, with no error and an empty optional. This read alone
        // brings the file from 0604 back to 0600.
        QVERIFY(r->done && !r->error && !r->value->has_value());
        QCOMPARE(fileMode(storage.dataFile()), mode_t(0600));

        auto d = start(reopened.remove("qiro.vendor.auth.session"));
        QVERIFY(!d->error);
        r = start(reopened.read("qiro.vendor.auth.session"));
        QVERIFY(!r->value->has_value());

        // A file that does not open under the key is an error, never "empty".
        QVERIFY(start(reopened.write("k", "v"))->done);
        QVERIFY(data.open(QIODevice::ReadWrite));
        QByteArray bytes = data.readAll();
        // Flips one bit of the last byte and keeps the length, so only an integrity check of the
        // content can notice the change.
        bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x01);
        // readAll left the position at the end; without the seek the bytes would be appended
        // instead of replacing the old ones.
        data.seek(0);
        data.write(bytes);
        data.close();
        r = start(reopened.read("k"));
        QVERIFY(r->errorAs<SecureStorageError>());

        // The key must not sit beside the data.
        EncryptedFileSecureStorage together(dir.filePath("x/a.bin"), dir.filePath("x/a.key"));
        // The refusal arrives as the error of the write, so the constructor accepts the paths
        // without complaint.
        QVERIFY(start(together.write("k", "v"))->errorAs<SecureStorageError>());
    }

    void platformStorageFallsBackToFile() {
        // The fallback can be seen only where no Secret Service answers, so the test skips itself
        // elsewhere.
        if (LibsecretSecureStorage::isAvailable()) QSKIP("a Secret Service answers on this session bus");
        QTemporaryDir dir;
        FixedAppPaths paths(dir.path());
        auto storage = createPlatformSecureStorage(paths);
        QCOMPARE(storage->backendName(), QStringLiteral("encrypted-file"));
        QVERIFY(start(storage->write("k", "v"))->done);
        // Both places follow from the one root given to FixedAppPaths: the data under "support"
        // and its key under "keys".
        QVERIFY(QFile::exists(dir.filePath("support/secure_storage.bin")));
        QVERIFY(QFile::exists(dir.filePath("keys/secure_storage.key")));
    }

    // ---- session storage ----

    void readSessionRetriesAfterFailure() {
        FakeClock clock;
        FakeSecureStorage secure(&clock);
        auto p = makePrefs();
        AuthStorage auth(secure, p.store.get(), clock);
        secure.values[authkeys::session] = QStringLiteral(R"({"access_token":"a","refresh_token":"r"})");
        // The first read fails and the second succeeds after a pause of 100 ms on the fake clock,
        // hence two reads and 100 ms elapsed below.
        secure.failReads = 1;
        auto outcome = start(auth.readSession());
        finish(clock, outcome);
        QVERIFY(outcome->done);
        // There are two optionals here: the outer one holds the task's result, and the inner one
        // the session, if there is one.
        QCOMPARE((*outcome->value)->at("access_token").get<std::string>(), std::string("a"));
        QCOMPARE(secure.readCount, 2);
        QCOMPARE(clock.elapsed(), 100ms);
        // A successful read also fills the backup, which can then answer without the secure
        // storage.
        QVERIFY(auth.readSessionFromBackupOnly().has_value());
    }

    void readSessionGivesUpAfterTwoTimeouts() {
        FakeClock clock;
        FakeSecureStorage secure(&clock);
        // Longer than the whole time allowed, so no read can finish before its time limit.
        secure.readDelay = 10s;
        auto p = makePrefs();
        AuthStorage auth(secure, p.store.get(), clock);
        secure.values[authkeys::session] = QStringLiteral("{}");
        auto outcome = start(auth.readSession());
        // Stops at 4100 ms even when the task has not ended, so the check of done below can fail.
        // Taking off the 100 ms retry pause leaves 4000 ms for the two reads.
        while (!outcome->done && clock.elapsed() < 4100ms)
            clock.advanceToNext();
        QVERIFY(outcome->done);
        QVERIFY(!outcome->value->has_value());
        QCOMPARE(clock.elapsed(), 4100ms);
    }

    void readSessionIgnoresUnusableText_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << "";
        QTest::newRow("not json") << "{oops";
        // Valid JSON, but a session must be an object, so an array counts as no session.
        QTest::newRow("not an object") << "[1]";
    }
    void readSessionIgnoresUnusableText() {
        QFETCH(QString, stored);
        FakeClock clock;
        FakeSecureStorage secure(&clock);
        auto p = makePrefs();
        AuthStorage auth(secure, p.store.get(), clock);
        secure.values[authkeys::session] = stored;
        auto outcome = start(auth.readSession());
        finish(clock, outcome);
        QVERIFY(outcome->done && !outcome->value->has_value());
        QCOMPARE(secure.values[authkeys::session], stored); // left in place
    }

    void writeAndClearSession() {
        FakeClock clock;
        FakeSecureStorage secure(&clock);
        auto p = makePrefs();
        AuthStorage auth(secure, p.store.get(), clock);
        // Just the first write fails; the second one below reaches the secure storage.
        secure.failWrites = 1;
        auto w = start(auth.writeSession(Json{{"access_token", "a"}}));
        QVERIFY(w->done && !w->error); // a failed secure write is only logged
        // The backup is updated even though the secure write failed, so the session stays
        // available.
        QVERIFY(auth.readSessionFromBackupOnly());
        QVERIFY(p.store->getKeys().isEmpty()); // never in plain preferences

        w = start(auth.writeSession(Json{{"access_token", "b"}}));
        QVERIFY(secure.values.count(authkeys::session));
        auto c = start(auth.clearSession());
        finish(clock, c);
        QVERIFY(!secure.values.count(authkeys::session));
        // Clearing must reach the backup as well, or the session could be restored from it.
        QVERIFY(!auth.readSessionFromBackupOnly());
    }

    void failedDeleteLeavesNoRestorableSession() {
        FakeClock clock;
        FakeSecureStorage secure(&clock);
        auto p = makePrefs();
        AuthStorage auth(secure, p.store.get(), clock);
        QStringList reports;
        auth.setFailureReporter([&](const QString &message, const QString &) { reports << message; });
        secure.values[authkeys::session] = QStringLiteral(R"({"access_token":"a"})");
        // More failures than the code makes attempts, so no removal succeeds.
        secure.failRemovals = 5;
        auto c = start(auth.clearSession());
        finish(clock, c);
        QVERIFY(c->done && !c->error);
        QCOMPARE(secure.removeCount, 2); // tried again once
        // The entry could not be removed, so its content was overwritten instead; the read at the
        // end then finds no session to restore.
        QCOMPARE(secure.values[authkeys::session], QString());
        // One report covers the whole clear, not one for each failed attempt.
        QCOMPARE(reports.size(), 1);
        auto r = start(auth.readSession());
        finish(clock, r);
        QVERIFY(!r->value->has_value());
    }

    void deviceIdAndContext() {
        FakeClock clock;
        FakeSecureStorage secure(&clock);
        auto p = makePrefs({{authkeys::deviceIdBackup, QString("backup-id")}});
        AuthStorage auth(secure, p.store.get(), clock);
        auto id = start(auth.ensureDeviceId());
        QCOMPARE(*id->value, QStringLiteral("backup-id"));
        // The secure storage had no id, so the one from the preferences backup is used and copied
        // back into it.
        QCOMPARE(secure.values[authkeys::deviceId], QStringLiteral("backup-id"));

        FakeSecureStorage empty(&clock);
        auto fresh = makePrefs();
        AuthStorage newcomer(empty, fresh.store.get(), clock);
        auto made = start(newcomer.ensureDeviceId());
        // With no id in either place a new one is made, of 32 lowercase hex digits, and also saved
        // as the backup.
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(*made->value).hasMatch());
        QCOMPARE(fresh.store->getString(authkeys::deviceIdBackup), std::optional<QString>(*made->value));

        auth.updateActiveContext("https://api", "u1", "v1");
        // The second call replaces the user, keeps the base URL from the first call and drops the
        // vendor id v1.
        auth.updateActiveContext("", "u2", "");
        QCOMPARE(auth.getLastApiBaseUrl(), std::optional<QString>("https://api"));
        QCOMPARE(auth.getLastUserId(), std::optional<QString>("u2"));
        QVERIFY(!auth.getLastVendorId());
        auth.clearContext();
        QVERIFY(!auth.getLastUserId());
        // The base URL outlives clearContext; only the account's part of the context is forgotten.
        QCOMPARE(auth.getLastApiBaseUrl(), std::optional<QString>("https://api"));
    }

    void ownerAndResetMarker() {
        FakeClock clock;
        FakeSecureStorage secure(&clock);
        auto p = makePrefs();
        AuthStorage auth(secure, p.store.get(), clock);
        QVERIFY(!auth.readLocalDataOwner());
        auth.markLocalDataResetPending(false);
        QVERIFY(auth.isLocalDataResetPending());
        // The argument false marks the reset as not manual: it is pending, but the manual flag
        // stays off.
        QVERIFY(!auth.isManualLocalDataResetPending());
        auth.writeLocalDataOwner(LocalDataOwner{"https://api", "u1", std::nullopt});
        // Recording an owner also ends the pending reset, so the two calls must not be swapped.
        QVERIFY(!auth.isLocalDataResetPending());
        // The exact text is compared, with a missing vendor written as null. The order differs
        // from the struct, which takes the base URL first, then user and vendor.
        const QString ownerJson =
            QStringLiteral("{\"userId\":\"u1\",\"vendorId\":null,\"apiBaseUrl\":\"https://api\"}");
        QCOMPARE(p.store->getString(authkeys::localDataOwner), std::optional<QString>(ownerJson));
        const LocalDataOwner expected{"https://api", "u1", std::nullopt};
        QVERIFY(auth.readLocalDataOwner() == expected);

        // The vendor and base URL fields are missing. Such an owner raises a JsonError and is not
        // read as "no owner".
        p.store->setString(authkeys::localDataOwner, R"({"userId":"u1"})");
        QVERIFY_THROWS_EXCEPTION(qiro::common::json::JsonError, auth.readLocalDataOwner());

        // From here every write is refused, and both calls must pass that on as a StateError
        // instead of seeming to succeed.
        p.backend->failWrites = true;
        QVERIFY_THROWS_EXCEPTION(StateError, auth.markLocalDataResetPending(true));
        const LocalDataOwner other{"x", std::nullopt, std::nullopt};
        QVERIFY_THROWS_EXCEPTION(StateError, auth.writeLocalDataOwner(other));
    }

    // ---- local database ----

    void databaseOpensLazilyInSupportFolder() {
        QTemporaryDir dir;
        FixedAppPaths paths(dir.filePath("support"), dir.filePath("documents"), dir.filePath("keys"));
        auto connection = createDatabaseConnection(paths);
        // Creating the connection touches no file; the first call of database() opens it and
        // creates the file.
        QVERIFY(!connection->isOpen());
        QVERIFY(!QFile::exists(dir.filePath("support/qiro_vendor.sqlite")));
        auto &db = connection->database();
        QVERIFY(connection->isOpen());
        QCOMPARE(QString::fromStdString(db.pragmaValue("journal_mode")), QStringLiteral("wal"));
        QVERIFY(db.foreignKeys());
        QVERIFY(QFile::exists(dir.filePath("support/qiro_vendor.sqlite")));

        // A second connection to the same file closes the one left open.
        auto second = createDatabaseConnection(paths);
        second->database();
        QVERIFY(!connection->isOpen());

        // With no support folder given, the file goes to the documents folder instead.
        FixedAppPaths noSupport(QString(), dir.filePath("documents"), QString());
        auto fallback = createDatabaseConnection(noSupport);
        fallback->database();
        QVERIFY(QFile::exists(dir.filePath("documents/qiro_vendor.sqlite")));
    }
};

// This main creates a QCoreApplication, which is enough for the event processing in finish and
// needs no display.
QTEST_GUILESS_MAIN(TestStorage)
#include "test_storage.moc"
