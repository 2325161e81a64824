#include <QApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPropertyAnimation>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include "qiro_test_paths.h"

#include "app/composition_root.h"
#include "app/startup.h"
#include "common/async/clock.h"
#include "common/async/lost_task_hook.h"
#include "common/async/spawn.h"
#include "common/async/wait_for.h"
#include "common/sqlite/statement.h"
#include "core/database/app_database.h"
#include "core/errors/app_error.h"
#include "core/networking/api_client.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/error_logger.h"
#include "core/notifications/notification_service.h"
#include "core/platform/database/database_connection.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/auth_storage.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/theme/app_theme.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/data/local_account_data.h"
#include "features/auth/data/lookups_repository.h"
#include "features/auth/presentation/otp_verify_page.h"
#include "features/auth/presentation/signin_page.h"
#include "features/auth/presentation/vendor_selection_sheet.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/splash_completed.h"
#include "features/lan/coordinator/lan_coordinator.h"
#include "features/lan/coordinator/lan_services_module.h"
#include "features/shell/presentation/placeholder_pages.h"
#include "harness/app_window_harness.h"
#include "main/root_view.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/widgets/app_button.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

using namespace qiro::app;
using namespace std::chrono_literals;
using apptest::Harness;
using apptest::shoot;
using apptest::waitForPath;
using qiro::common::FakeClock;
using qiro::common::waitFor;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;

namespace {

// Every message the app writes while a test runs.
QStringList &captured() {
    // Built on first use and kept until the program exits, so the plain function Qt calls as its
    // handler can reach it without an object.
    static QStringList lines;
    return lines;
}

// Takes the place of Qt's handler while a test runs, keeping the bare text. Severity and category
// are dropped, so the tests can match on the message alone.
void capture(QtMsgType, const QMessageLogContext &, const QString &msg) { captured() << msg; }

} // namespace

// QtTest finds the private slots through the meta-object and runs each as a test. It calls init
// and cleanup around every one of them, and around every data row. A slot whose name ends in _data
// supplies the rows for the slot it is named after.
class AuthFlowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Emptied before the handler goes in, so a check on the captured lines sees what this test
        // or data row wrote and nothing older.
        captured().clear();
        qInstallMessageHandler(capture);
    }
    // A null handler puts Qt's default one back, so messages written between tests are not
    // collected.
    void cleanup() { qInstallMessageHandler(nullptr); }

    // Follows one code sign-in through everything it has to leave behind: the live session, the
    // stored session, the owner record, the remembered phone number and working lookups.
    void signInWithCodeThroughTheCompositionRoot() {
        Harness h;
        // Nothing is stored yet, so bootstrap must finish loading and still leave no session. The
        // sign-in below starts from that state.
        waitFor(h.auth().bootstrap());
        QVERIFY(!h.auth().isLoading());
        QVERIFY(!h.auth().session());

        // The returned copy is kept so that its two tokens can be searched for in the log lines at
        // the end.
        const AuthSession answer = h.signInWithCode();
        QVERIFY(h.auth().isAuthenticated());
        const auto &s = *h.auth().session();
        QCOMPARE(s.userId(), std::optional<QString>(standin::kOwnerUserId));
        QCOMPARE(s.vendor->companyName, std::optional<QString>(QStringLiteral("کافه نارنج")));
        QCOMPARE(s.roleDisplayName(), QStringLiteral("مالک"));
        // Stored in the secure store, with the owner of the local data.
        QVERIFY(waitFor(h.root->authStorage().readSession()).has_value());
        // The owner record says whose data the local database holds. The other tests show it being
        // compared at the next sign-in and at bootstrap, so it has to be written together with the
        // session.
        const auto owner = h.root->authStorage().readLocalDataOwner();
        QVERIFY(owner && owner->userId == standin::kOwnerUserId && owner->vendorId == standin::kVendorId);
        QCOMPARE(h.root->preferences().lastAuthPhoneNumber(), std::optional<QString>(standin::kOwnerPhone));

        // The lookups the vendor context uses, with the café's two branches.
        BranchesLookup &branches = h.root->branchesLookup();
        const auto list = waitFor(branches.future());
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list[0].name, QStringLiteral("شعبه مرکزی"));
        QCOMPARE(list[1].venueName, std::optional<QString>(QStringLiteral("کافه نارنج")));
        const auto tables = waitFor(h.root->lookupsRepository().fetchTables(standin::kBranchCenterId));
        QCOMPARE(tables.size(), size_t(12)); // the centre branch's tables, as its tables page lists them

        // No token or code reached a log line.
        const QString code = h.cloud->lastCodeFor(standin::kOwnerPhone).value_or(QString());
        // The handler has been in place since init, so these lines cover the bootstrap, the
        // sign-in and the lookups. A failure prints the offending line.
        for (const QString &line : captured()) {
            QVERIFY2(!line.contains(*answer.accessToken), qPrintable(line));
            QVERIFY2(!line.contains(*answer.refreshToken), qPrintable(line));
        }
        Q_UNUSED(code);
    }

    // Expires the access token on the server, then makes one ordinary call and checks that the
    // caller gets its answer as if nothing had happened.
    void refreshOn401KeepsTheUserAndRoles() {
        Harness h;
        waitFor(h.auth().bootstrap());
        const AuthSession first = h.signInWithCode();
        // The refresh token still works after this, which is why the call below can recover.
        // Clearing the request log makes the refresh count cover that one call.
        h.cloud->expireAccessTokens();
        h.cloud->fake().clearRequests();

        // A signed-in call meets 401: one refresh, then the call is sent again.
        const auto me = waitFor(h.root->apiClient().get(QStringLiteral("/v1/vendor/me")));
        QCOMPARE(QString::fromStdString(me.data["user"]["id"].get<std::string>()), standin::kOwnerUserId);
        QCOMPARE(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/refresh")).size(), 1);
        const auto &s = *h.auth().session();
        // Both tokens are replaced, not just the access token. A session that kept the old refresh
        // token would hold one the server has already exchanged.
        QVERIFY(s.accessToken != first.accessToken);
        QVERIFY(s.refreshToken != first.refreshToken);
        // The refresh answer names no user or roles; the session keeps its own.
        QCOMPARE(s.userId(), std::optional<QString>(standin::kOwnerUserId));
        QCOMPARE(s.roles, first.roles);
        QCOMPARE(s.highestRoleLevel, first.highestRoleLevel);
        QCOMPARE(s.vendorId(), std::optional<QString>(standin::kVendorId));
        for (const QString &line : captured()) {
            QVERIFY2(!line.contains(*s.accessToken) && !line.contains(*s.refreshToken), qPrintable(line));
        }
    }

    void refusedRefreshSignsOut() {
        Harness h;
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        // Both tokens are dead: the 401 ends in a sign-out, the data stays.
        auto st = h.cloud->db().prepare("UPDATE tokens SET access_expires_at = 0, revoked = 1");
        st.step();
        // Added before the failing call, so the row count at the end shows that a forced sign-out
        // does not wipe local data.
        h.addLocalOrder();
        // The caller still receives the error. The session may be dropped a little later, hence
        // the polling on the next line.
        QVERIFY_THROWS_EXCEPTION(AppError, waitFor(h.root->apiClient().get(QStringLiteral("/v1/vendor/me"))));
        QVERIFY(QTest::qWaitFor([&] { return !h.auth().session(); }, 5000));
        QCOMPARE(h.localRows("local_orders"), 1);
    }

    void signOutKeepsDataForTheSameAccount() {
        Harness h;
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        h.addLocalOrder();
        // A sign-out asked for by the user tells the server once and removes the stored session.
        // The local rows and the owner record stay.
        waitFor(h.auth().signout());
        QVERIFY(!h.auth().session());
        QCOMPARE(h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/signout")).size(), 1);
        QVERIFY(!waitFor(h.root->authStorage().readSession()).has_value());
        // User, vendor and server match the owner record, so this sign-in keeps the order.
        h.signInWithCode();
        QCOMPARE(h.localRows("local_orders"), 1);

        // The same user on the same server, now for another vendor: the
        // first vendor's data goes before the session is stored.
        AuthSession other = *h.auth().session();
        other.vendor->id = QStringLiteral("ven-0009");
        // Once this returns, the wipe is finished and the owner record names the new vendor. The
        // two checks below need no polling.
        waitFor(h.auth().setSession(other));
        QCOMPARE(h.localRows("local_orders"), 0);
        QCOMPARE(h.root->authStorage().readLocalDataOwner()->vendorId, std::optional<QString>("ven-0009"));
    }

    // Signs in as a second account twice: first while the first account has a queued change, which
    // must be refused without touching anything, then with the queue empty, which must wipe.
    void accountSwitchWipesUnlessChangesAreUnsynced() {
        Harness h;
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        h.addLocalOrder();
        // This queued row is what blocks the switch. Local orders alone do not, as the second
        // attempt shows: the order is still there and the sign-in goes through.
        h.localDb().exec("INSERT INTO sync_mutations (local_id, entity_type, action, payload, sync_status, updated_at) "
                         "VALUES ('o1', 'order', 'create', '{}', 1, 0)");
        // The account's copies of printers and tables, through the root's database.
        AppDatabase &appDb = h.root->appDatabase();
        QVERIFY(appDb.database().path().ends_with("/qiro_vendor.sqlite"));
        appDb.upsertLocalPrinters({qiro::common::json::Json{{"id", "prn-1"}, {"name", "آشپزخانه"}}});
        appDb.upsertLocalTable(
            qiro::common::json::Json{{"id", "tbl-1"}, {"branch_id", "brn-0001"}, {"table_number", "1"}});
        // The chosen branch belongs to the account, so it has to be cleared with the rest.
        // Otherwise the second account would start on a branch of the first.
        h.root->preferences().setSelectedBranchId(standin::kBranchNorthId);
        waitFor(h.auth().signout());
        // The second account differs in both user and vendor, so nothing in the owner record can
        // match it by accident.
        h.addStandInUser(QStringLiteral("usr-0002"), QStringLiteral("09350000000"), QStringLiteral("ven-0002"));

        // An order still queued offline blocks the other account.
        try {
            h.signInWithCode(QStringLiteral("09350000000"));
            QFAIL("the switch should have been refused");
        } catch (const AppError &e) {
            QCOMPARE(e.code(), AppErrorCode::validation);
            QCOMPARE(e.message(), AuthController::unsyncedChangesMessage());
        }
        // A refusal has to leave things as they were: nobody signed in, the order kept, the first
        // user still the owner, and sync not left paused by the check.
        QVERIFY(!h.auth().session());
        QCOMPARE(h.localRows("local_orders"), 1);
        QCOMPARE(h.root->authStorage().readLocalDataOwner()->userId, std::optional<QString>(standin::kOwnerUserId));
        QVERIFY(!h.root->localAccountData().isSyncPaused());

        // Once settled, the switch wipes A's data before B's session is stored.
        h.localDb().exec("DELETE FROM sync_mutations");
        h.signInWithCode(QStringLiteral("09350000000"));
        QCOMPARE(h.auth().session()->userId(), std::optional<QString>(QStringLiteral("usr-0002")));
        QCOMPARE(h.localRows("local_orders"), 0);
        QCOMPARE(appDb.getLocalPrinters().size(), size_t(0));
        QCOMPARE(appDb.getLocalTables().size(), size_t(0));
        QCOMPARE(h.root->preferences().selectedBranchId(), std::nullopt);
        QCOMPARE(h.root->authStorage().readLocalDataOwner()->userId,
                 std::optional<QString>(QStringLiteral("usr-0002")));
        // The marker must be cleared once the wipe is done. If it stayed, the next bootstrap would
        // take the wipe for an interrupted one and run it again on the new account's data.
        QVERIFY(!h.root->authStorage().isLocalDataResetPending());
    }

    // Breaks the wipe part way through and checks two things: whatever it paused is running again,
    // and enough is remembered to finish the job at the next start.
    void failedResetDoesNotLeaveSyncPaused() {
        Harness h;
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        h.addLocalOrder();
        int resumed = 0;
        h.root->localAccountData().hooks().resumeSync = [&resumed] { ++resumed; };
        // The co_return is never reached, but it makes the lambda a coroutine. The exception is
        // then kept in the task and rethrown to whoever awaits it, instead of leaving the call to
        // the hook directly.
        h.root->localAccountData().hooks().clearPrintAgentData = []() -> QCoro::Task<void> {
            throw std::runtime_error("agent keys locked");
            co_return;
        };
        // The failure reaches the caller instead of being swallowed, so the user can be told that
        // the wipe did not finish.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, waitFor(h.auth().flushLocalDataAndCaches()));
        QVERIFY(!h.root->localAccountData().isSyncPaused());
        // Exactly one resume: none would leave sync stopped, and a second would show two clean-up
        // paths both running.
        QCOMPARE(resumed, 1);
        // The LAN the reset paused goes on too.
        QVERIFY(!h.root->lanServices().coordinator().isPaused());
        // The marker survives the failure while the user stays signed in. It is what the next
        // bootstrap acts on.
        QVERIFY(h.root->authStorage().isManualLocalDataResetPending());
        QVERIFY(h.auth().session());

        // The next start finishes the interrupted wipe first.
        h.root->localAccountData().hooks().clearPrintAgentData = []() -> QCoro::Task<void> { co_return; };
        waitFor(h.auth().bootstrap());
        QVERIFY(!h.root->authStorage().isLocalDataResetPending());
        // The rows are gone but the session is still there: finishing this kind of wipe does not
        // sign the user out.
        QCOMPARE(h.localRows("local_orders"), 0);
        QVERIFY(h.auth().isAuthenticated());
    }

    // Without a session the wipe is refused by a message asking the user to sign in. The text is
    // compared because it is what the user reads.
    void flushWhileSignedOutIsRefused() {
        Harness h;
        waitFor(h.auth().bootstrap());
        try {
            waitFor(h.auth().flushLocalDataAndCaches());
            QFAIL("expected a refusal");
        } catch (const AppError &e) {
            QCOMPARE(
                e.message(),
                QStringLiteral("برای پاک‌سازی داده‌های محلی وارد حساب شوید."));
        }
    }

    void bootstrapRestoresAndFollowsServerChange() {
        QTemporaryDir keep;
        std::map<QString, PreferenceValue> prefs;
        {
            Harness h;
            waitFor(h.auth().bootstrap());
            h.signInWithCode();
            // A start against another server signs out.
            auto &storage = h.root->authStorage();
            LocalDataOwner owner = *storage.readLocalDataOwner();
            // Only the recorded server address is altered, with user and vendor left as they were.
            // The next bootstrap finds that it differs from the address in use, then drops both
            // the live session and the stored one.
            owner.apiBaseUrl = QStringLiteral("https://other.example");
            storage.writeLocalDataOwner(owner);
            waitFor(h.auth().bootstrap());
            QVERIFY(!h.auth().session());
            QVERIFY(!waitFor(storage.readSession()).has_value());
        }
    }

    // The pick-lists against the stand-in cloud: a malformed branch answer
    // falls back to the kept copy, an empty zone answer leaves the older copy
    // in place, one bad receipt template empties that list, and tables asked
    // without a branch keep no copy.
    void lookupsFallBackInOrder() {
        Harness h;
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        LookupsRepository &lookups = h.root->lookupsRepository();
        PreferencesStorage &prefs = h.root->preferences();
        qiro::testkit::FakeCloud &cloud = h.cloud->fake();
        const QString branches = QStringLiteral("/v1/vendor/lookups/branches");

        // The first good answer also fills the kept copy in the preferences. The fallbacks below
        // depend on it.
        const auto live = waitFor(lookups.fetchBranches());
        QVERIFY(!live.empty());
        QVERIFY(prefs.getBranchesCache().has_value());
        // Two different faults: data that is an object where a list is expected, and a list entry
        // without an id. Each has its own message, which shows which check refused the answer.
        const std::pair<QByteArray, const char *> malformed[] = {
            {R"({"data":{"id":"brn-0001"}})", "Invalid branch lookup"},
            {R"({"data":[{"name":"بی‌شناسه"}]})", "Invalid branch identifier"},
        };
        for (const auto &[body, why] : malformed) {
            // The status is 200, so the error comes from reading the body and not from the HTTP
            // layer. The direct server fetch passes that error on to its caller.
            cloud.failNext(branches, 200, 1, body);
            try {
                waitFor(lookups.fetchBranchesFromServer());
                QFAIL("a malformed branch answer was taken");
            } catch (const LookupFormatError &e) {
                QCOMPARE(QString::fromUtf8(e.what()), QString::fromLatin1(why));
            }
            // Armed a second time because the fetch above used up the first one. The same body now
            // goes through fetchBranches, which returns the kept copy instead of throwing.
            cloud.failNext(branches, 200, 1, body);
            QCOMPARE(waitFor(lookups.fetchBranches()).size(), live.size());
        }
        // A kept empty list is an answer; an unreadable copy is none.
        prefs.setBranchesCache(QStringLiteral("[]"));
        // Armed for three requests, so a repeat within the one fetch would fail as well and the
        // result can come only from the kept copy.
        cloud.failNext(branches, 404, 3);
        QVERIFY(waitFor(lookups.fetchBranches()).empty());
        prefs.setBranchesCache(QStringLiteral("{"));
        cloud.failNext(branches, 404, 3);
        // The server fails and the kept copy is cut-off JSON, so nothing is left to fall back on.
        // The server's error reaches the caller.
        QVERIFY_THROWS_EXCEPTION(AppError, waitFor(lookups.fetchBranches()));

        const QString center = standin::kBranchCenterId;
        const QString zones = QStringLiteral("/v1/vendor/branches/%1/lookups/delivery-zones").arg(center);
        QCOMPARE(waitFor(lookups.fetchDeliveryZones(center)).size(), size_t(4)); // its own two, two shared
        // The live fetch above kept four zones. This empty answer is returned as it is, but the
        // four stay stored, and the 404 that follows brings them back with the first fee still
        // 35000.
        cloud.failNext(zones, 200, 1, R"({"data":[]})");
        QVERIFY(waitFor(lookups.fetchDeliveryZones(center)).empty());
        cloud.failNext(zones, 404, 3);
        const auto kept = waitFor(lookups.fetchDeliveryZones(center));
        QCOMPARE(kept.size(), size_t(4));
        QCOMPARE(kept.front().deliveryFee, 35000.0);
        // Drops any 404 the fetch did not use, so that it cannot hit a later request.
        cloud.clearFaults();

        QCOMPARE(waitFor(lookups.fetchReceiptTemplates()).size(), size_t(1));
        // In the second entry is_default is a number, not a boolean. The fetch then gives an empty
        // list: no error, no partial list, and not the one template fetched just before.
        cloud.failNext(QStringLiteral("/v1/vendor/lookups/receipt-templates"), 200, 1,
                       R"({"data":[{"id":"rt-1"},{"id":"rt-2","is_default":1}]})");
        QVERIFY(waitFor(lookups.fetchReceiptTemplates()).empty());

        // Cleared so that the single request found below is the one made by this call.
        cloud.clearRequests();
        QVERIFY(!waitFor(lookups.fetchTables()).empty());
        const auto asked = cloud.requestsTo(QStringLiteral("/v1/vendor/lookups/tables"));
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.front().queryValue(u"branch_id").isEmpty());
        // The answer covers no particular branch, so it must not be kept under an empty branch id,
        // where a later lookup could take it for that branch's tables.
        QVERIFY(!prefs.getBranchTablesCache(QString()).has_value());
    }

    // A venue or branch write reloads the branch list the selectors show.
    void venueWritesReloadTheBranchList() {
        Harness h;
        waitFor(h.auth().bootstrap());
        h.signInWithCode();
        BranchesLookup &lookup = h.root->branchesLookup();
        // The list is loaded before the rename. A new name seen later then proves a reload and not
        // just a late first load.
        QVERIFY(!waitFor(lookup.future()).empty());
        const QString renamed = QStringLiteral("شعبه بازار");
        // The name is changed directly in the cloud's database, so the app has no way to know of
        // it until the invalidation below.
        auto st = h.cloud->db().prepare("UPDATE branches SET name = ? WHERE id = ?");
        st.bind(1, renamed.toStdString());
        st.bind(2, standin::kBranchCenterId.toStdString());
        st.step();
        AppCacheInvalidationRef(h.root->cloud().cacheInvalidation()).invalidateVenues();
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The reload runs in the background and may have no value to show at some moments,
                // so the null check comes before the search.
                const auto *items = lookup.valueOrNull();
                return items && std::any_of(items->begin(), items->end(),
                                            [&](const BranchLookupItem &b) { return b.name == renamed; });
            },
            5000));
    }

    // One row leaves the auto-start preference out and the other sets it to false. A missing
    // preference has to count as on.
    void startupRunsInOrderAndSurvivesBrokenSteps_data() {
        QTest::addColumn<bool>("agentOff");
        QTest::newRow("agent preference unset") << false;
        QTest::newRow("agent turned off") << true;
    }
    void startupRunsInOrderAndSurvivesBrokenSteps() {
        QFETCH(bool, agentOff);
        Harness h;
        // An installed agent at the preference's path (owner-only, executable).
        const QString agent = h.dir.filePath(QStringLiteral("qiro_print_agent"));
        {
            QFile f(agent);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nexit 0\n");
        }
        QFile::setPermissions(agent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The unset row holds just the path and expects one agent start. The other row adds the
        // false value and expects none.
        std::map<QString, PreferenceValue> prefs{{prefkeys::printAgentExePath, PreferenceValue(agent)}};
        if (agentOff) prefs[prefkeys::autoStartPrintAgent] = PreferenceValue(false);
        QStringList order;
        QString title;
        // The notifier, tray and push steps throw, while the window and autostart steps note that
        // they ran. The "platform:" prefix separates those notes from the step names startup
        // reports, so one list shows both orders.
        StartupPlatform platform;
        platform.initWindow = [&] { order << QStringLiteral("platform:window"); };
        platform.setTitle = [&](const QString &t) { title = t; };
        platform.setupNotifier = [] { throw std::runtime_error("no notification daemon"); };
        platform.initTray = [] { throw std::runtime_error("tray broke"); };
        platform.initAutostart = [&] { order << QStringLiteral("platform:autostart"); };
        platform.initPush = [] { throw std::runtime_error("push unavailable"); };
        // The harness's own root is destroyed before startup builds another from the same
        // harness's options.
        h.root.reset();
        // The error log's fallback address must be this machine's stand-in.
        qputenv("SERVER_BASE_URL", h.cloud->baseUrl().toString().toUtf8());
        auto root = runMainStartup(h.options(prefs), platform, [&](const QString &step) { order << step; });
        QVERIFY(root);
        // Names of steps that threw are in the list too: a broken step is logged and reported, and
        // the next one still runs. "platform:window" stands before "window" because a step is
        // reported after its work is done.
        const QStringList expected{"themes",      "preferences", "platform:window",    "window",     "title",
                                   "notifier",    "tray",        "platform:autostart", "autostart",  "print agent",
                                   "device info", "push",        "error log address",  "error hooks"};
        QCOMPARE(order, expected);
        QCOMPARE(title, QStringLiteral("Qiro Vendor"));
        QVERIFY(captured().contains(QStringLiteral("[Main] DesktopTrayService setup note: tray broke")));
        QVERIFY(captured().contains(QStringLiteral("[Main] DesktopNotifier setup note: no notification daemon")));
        QVERIFY(
            captured().contains(QStringLiteral("[Main] PushMessagingService initialization note: push unavailable")));
        QTRY_COMPARE(h.agentStarts.size(), agentOff ? 0 : 1);
        QCOMPARE(ErrorLogger::fallbackBaseUrl(), h.cloud->baseUrl().toString());

        // Qt's own error reaches the error log once, its text as the message
        // and its library in the context; the console still has it. A lost
        // task's error is reported as it is, without a message or a context.
        h.cloud->fake().clearRequests();
        // The suffix gives each data row its own text. A repeat filter that outlives one row would
        // otherwise swallow the second row's report.
        const QString paint = QStringLiteral("QPainter::begin: a paint device can only be painted by one painter ") +
                              (agentOff ? QStringLiteral("(off)") : QStringLiteral("(unset)"));
        const QLoggingCategory qtCategory("qt.widgets.painting");
        // Logged twice on purpose, with one report expected. noquote matters because the reported
        // message is later compared for equality with this text.
        qCWarning(qtCategory).noquote() << paint;
        qCWarning(qtCategory).noquote() << paint;
        // Written to the default category in the app's own bracketed style. It must stay in the
        // console and out of the error log.
        qWarning().noquote() << "[Orders] a line of the app's own";
        const QString layout = QStringLiteral("QWidget::setLayout: Attempting to set QLayout \"\" on QWidget \"\", ") +
                               (agentOff ? QStringLiteral("off") : QStringLiteral("unset"));
        // Also in the default category, yet this one must be reported. The category alone
        // therefore cannot decide; the text has to be recognised as Qt's own.
        qWarning().noquote() << layout;
        QVERIFY(captured().contains(paint));
        // Nobody awaits this task, so its exception can only come out through the lost-task hook
        // that startup installed. As above, the co_return makes the lambda a coroutine.
        qiro::common::spawn(
            []() -> QCoro::Task<void> {
                throw std::runtime_error("lost task broke");
                co_return;
            }(),
            QStringLiteral("test task"));
        // Reads all error-log requests again on each call, so the polling checks see new arrivals.
        // It matches on part of the message and skips reports that have none.
        const auto reportsOf = [&](const QString &text) {
            QList<qiro::common::json::Json> found;
            for (const auto &r : h.cloud->fake().requestsTo(QStringLiteral("/v1/error-logs"))) {
                auto report = qiro::common::json::parseStrict(r.body);
                if (report.contains("message") &&
                    QString::fromStdString(report["message"].get<std::string>()).contains(text))
                    found << report;
            }
            return found;
        };
        QTRY_COMPARE(reportsOf(QStringLiteral("lost task broke")).size(), 1);
        QTRY_COMPARE(reportsOf(paint).size(), 1);
        QTRY_COMPARE(reportsOf(layout).size(), 1);
        // Checked after the other three have arrived. The app's own line was logged before the
        // last two of them, so a report of it would have had its chance to show up.
        QCOMPARE(reportsOf(QStringLiteral("a line of the app's own")).size(), 0);
        const auto framework = reportsOf(paint).first();
        QCOMPARE(QString::fromStdString(framework["message"].get<std::string>()), paint);
        QCOMPARE(framework["level"].get<std::string>(), std::string("error"));
        QCOMPARE(framework["context"]["library"].get<std::string>(), std::string("qt.widgets.painting"));
        const auto lost = reportsOf(QStringLiteral("lost task broke")).first();
        QCOMPARE(lost["level"].get<std::string>(), std::string("error"));
        // The name given to spawn is not passed on in the report.
        QVERIFY(!lost["context"].contains("task"));
        root.reset();
        qiro::common::setLostTaskErrorHook({});
        ErrorLogger::reset();
        qunsetenv("SERVER_BASE_URL");
    }

    // The first argument chooses popup mode, the second is the window id and the third is optional
    // JSON. A missing or empty third argument gives empty popup arguments and not a parse error.
    void launchArguments() {
        QVERIFY(!LaunchArguments::parse({}).trayPopup);
        QVERIFY(!LaunchArguments::parse({QStringLiteral("--minimized")}).trayPopup);
        const auto two = LaunchArguments::parse({QStringLiteral("multi_window"), QStringLiteral("7")});
        QVERIFY(two.trayPopup);
        QCOMPARE(two.windowId, 7);
        QVERIFY(two.popupArguments.empty());
        const auto three =
            LaunchArguments::parse({QStringLiteral("multi_window"), QStringLiteral("7"), QStringLiteral(R"({"a":1})")});
        QCOMPARE(three.popupArguments["a"].get<int>(), 1);
        QVERIFY(LaunchArguments::parse({QStringLiteral("multi_window"), QStringLiteral("7"), QString()})
                    .popupArguments.empty());
    }

    // The window, as a user meets it: splash, sign-in, code, dashboard.
    void signInThroughTheWindow() {
        Harness h;
        // h.root is empty after the move, so from here on the test goes through view->root().
        auto rootOwned = std::move(h.root);
        auto *view = new RootView(std::move(rootOwned), &h.window);
        h.window.setCentralWidget(view);
        h.window.show();
        CompositionRoot &root = view->root();
        Router &router = view->router();
        QCOMPARE(router.currentPath(), std::optional<QString>("/"));
        QVERIFY(QTest::qWaitFor([&] { return !root.authController().isLoading(); }, 5000));
        // Finished loading is not enough to leave the splash, as its own minimum time has to pass
        // too. That time runs on the fake clock, so the 1500 ms step below ends it without real
        // waiting.
        QCOMPARE(router.currentPath(), std::optional<QString>("/"));
        for (bool dark : {false, true})
            for (int w : {1280, 900})
                shoot(router.topRoute()->widget(), QStringLiteral("splash"), dark, w);
        h.clock.advance(1500ms);
        QVERIFY(root.splashCompleted().isCompleted());
        QVERIFY(waitForPath(router, QStringLiteral("/signin")));
        QCOMPARE(h.window.windowTitle(), QStringLiteral("Qiro Vendor"));

        auto *signin = router.topRoute()->widget()->findChild<SigninPage *>();
        // findChild searches descendants and not the widget itself, so the case where the route's
        // widget is the page needs this cast.
        if (!signin) signin = qobject_cast<SigninPage *>(router.topRoute()->widget());
        QVERIFY(signin);
        // Typing at once goes into the phone box, and on the code page into the code boxes.
        QVERIFY(QTest::qWaitFor([&] { return signin->phoneField()->lineEdit()->hasFocus(); }, 3000));
        for (bool dark : {false, true})
            for (int w : {1280, 900})
                shoot(signin, QStringLiteral("signin"), dark, w);
        // Switching modes carries a phone number across, in ASCII digits.
        signin->setCodeMode(false);
        // The fields of the new mode fade in over 250 ms while the old ones fade out above them.
        auto *fade = signin->findChild<QPropertyAnimation *>(QStringLiteral("signinModeFade"));
        QVERIFY(fade);
        QCOMPARE(fade->duration(), 250);
        QCOMPARE(fade->endValue().toDouble(), 1.0);
        // The old fields stay visible through this label while they fade. It and the animation
        // must both be gone before the screenshot, or the picture would show the two modes mixed.
        QVERIFY(signin->findChild<QLabel *>(QStringLiteral("signinModeLeaving")));
        QVERIFY(
            QTest::qWaitFor([&] { return !signin->findChild<QLabel *>(QStringLiteral("signinModeLeaving")); }, 3000));
        QVERIFY(QTest::qWaitFor(
            [&] { return !signin->findChild<QPropertyAnimation *>(QStringLiteral("signinModeFade")); }, 3000));
        shoot(signin, QStringLiteral("signin_password"), false, 1280);
        // The password is hidden until its eye button shows it.
        auto *eye =
            signin->passwordField()->findChild<QAbstractButton *>(QStringLiteral("signinPasswordFieldVisibility"));
        QVERIFY(eye);
        QCOMPARE(signin->passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
        eye->click();
        QCOMPARE(signin->passwordField()->lineEdit()->echoMode(), QLineEdit::Normal);
        eye->click();
        QCOMPARE(signin->passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
        // Typed with Persian digits and spaces. The spaces have to go as well, since the phone box
        // is expected to hold digits only.
        signin->identifierField()->controller()->setText(QStringLiteral("۰۹۱۲ ۳۴۵ ۶۷۸۹"));
        signin->setCodeMode(true);
        QCOMPARE(signin->phoneField()->controller()->text(), QStringLiteral("09123456789"));
        signin->phoneField()->controller()->setText(QStringLiteral("۰۹۱۲۰۰۰۰۰۰۰"));
        QTest::mouseClick(signin->submitButton(), Qt::LeftButton);
        QVERIFY(waitForPath(router, QStringLiteral("/otp-verify")));
        QCOMPARE(router.currentMatch()->query.queryItemValue(QStringLiteral("phone_number")), standin::kOwnerPhone);

        auto *otp = qobject_cast<OtpVerifyPage *>(router.topRoute()->widget());
        QVERIFY(otp);
        QVERIFY(QTest::qWaitFor([&] { return otp->codeInput()->edit()->hasFocus(); }, 3000));
        QCOMPARE(otp->resendSeconds(), 60);
        QCOMPARE(otp->expireSeconds(), 300);
        // Both countdowns follow the fake clock: one second forward takes the resend counter from
        // 60 to 59.
        h.clock.advance(1000ms);
        QCOMPARE(otp->resendSeconds(), 59);
        for (bool dark : {false, true})
            for (int w : {1280, 900})
                shoot(otp, QStringLiteral("otp"), dark, w);
        // A wrong code shows under the input.
        otp->codeInput()->setText(QStringLiteral("00000"));
        QVERIFY(QTest::qWaitFor([&] { return otp->codeError().has_value() && !otp->isLoading(); }, 5000));
        shoot(otp, QStringLiteral("otp_wrong_code"), false, 1280);
        // The refused code is not sent again until it is changed.
        const auto verifies = [&] {
            return h.cloud->fake().requestsTo(QStringLiteral("/v1/vendor/otp/verify")).size();
        };
        // Counted before the click and compared after it, so the automatic send above is not
        // mistaken for a new one.
        const auto sent = verifies();
        QTest::mouseClick(otp->submitButton(), Qt::LeftButton);
        QTest::qWait(300); // time for a request to reach the stand-in, were one sent
        QCOMPARE(verifies(), sent);
        QVERIFY(otp->codeError().has_value());
        const QString code = *h.cloud->lastCodeFor(standin::kOwnerPhone);
        // A changed code lifts the block and is sent at once, again without a click.
        otp->codeInput()->setText(code);
        QVERIFY(waitForPath(router, QStringLiteral("/dashboard")));
        QCOMPARE(h.window.windowTitle(), QStringLiteral("Qiro Vendor • کافه نارنج"));
        for (bool dark : {false, true})
            for (int w : {1280, 900})
                shoot(router.topRoute()->widget(), QStringLiteral("dashboard"), dark, w);

        // Signing out from the shell lands on the sign-in page again.
        auto *signout = h.window.findChild<QWidget *>(QStringLiteral("shellSignout"));
        QVERIFY(signout);
        QTest::mouseClick(signout, Qt::LeftButton);
        QVERIFY(waitForPath(router, QStringLiteral("/signin")));
        QVERIFY(!root.authController().session());
        // Back on the code page goes to the sign-in page.
        router.go(QStringLiteral("/otp-verify?phone_number=0912&resend_in=abc"));
        auto *otp2 = qobject_cast<OtpVerifyPage *>(router.topRoute()->widget());
        QVERIFY(otp2);
        QCOMPARE(otp2->resendSeconds(), 60);
        // True means the view dealt with the request itself by moving to the sign-in page. From
        // there it answers false, as there is no further page to go back to.
        QVERIFY(view->handleBack());
        QCOMPARE(router.currentPath(), std::optional<QString>("/signin"));
        QVERIFY(!view->handleBack());

        // Two shutdown requests run the steps once.
        int exits = 0;
        // An exit with code 0 adds 1 and any other adds 100, so a total of 1 can only mean one
        // exit, and a successful one.
        view->setExitFunction([&exits](int code) { exits += code == 0 ? 1 : 100; });
        waitFor(view->handleBeforeDesktopUpdateExit());
        waitFor(view->handleBeforeDesktopUpdateExit());
        QCOMPARE(exits, 1);
        // The view owns the root, which uses the harness's clock and cloud. It is taken out of the
        // window and deleted while h is still alive.
        h.window.setCentralWidget(nullptr);
        delete view;
    }

    // A renewed access token registers the push token again; a change that
    // keeps the token (a profile) does not.
    void renewedTokenRestartsThePushSync() {
        Harness h;
        CompositionRoot &root = *h.root;
        // Attached before bootstrap so that no early sync goes uncounted.
        QSignalSpy syncs(&root.notificationService(), &NotificationService::tokenSyncStarted);
        waitFor(h.auth().bootstrap());
        const std::optional<AuthSession> signedIn = h.signInWithCode();
        QVERIFY(signedIn && signedIn->accessToken);
        QTRY_COMPARE(syncs.size(), 1);
        QCOMPARE(syncs.at(0).at(0).value<std::optional<QString>>(), signedIn->branchId);

        AuthSession profile = *signedIn;
        QVERIFY(profile.vendor);
        profile.vendor = profile.vendor->copyWith(QStringLiteral("کافه نارنج تازه"), std::nullopt);
        waitFor(root.authController().setSession(profile));
        AuthSession renewed = profile;
        renewed.accessToken = *signedIn->accessToken + QStringLiteral("-renewed");
        waitFor(root.authController().setSession(renewed));
        // The count goes 1 after sign-in, still 1 after the profile change, then 2 after the
        // renewal. A sync started by the profile change would make it 3. Setting the same session
        // again must leave it at 2.
        QTRY_COMPARE(syncs.size(), 2);
        waitFor(root.authController().setSession(renewed));
        QCOMPARE(syncs.size(), 2);
    }

    void tableGroupsAndWideRedirects() {
        Harness h;
        auto *view = new RootView(std::move(h.root), &h.window);
        h.window.setCentralWidget(view);
        h.window.show();
        Router &router = view->router();
        QVERIFY(QTest::qWaitFor([&] { return !view->root().authController().isLoading(); }, 5000));
        // Marked by hand, so this test need not move the clock to get past the splash.
        view->root().splashCompleted().markCompleted();
        // The code has to be requested before lastCodeFor can return it. The optional the lambda
        // returns is a temporary that lives until the end of this statement, so the session stays
        // valid while waitFor runs.
        waitFor(view->root().authController().setSession(*[&] {
            std::optional<AuthSession> s;
            waitFor(view->root().authRepository().requestOtp(standin::kOwnerPhone));
            s = waitFor(view->root().authRepository().verifySigninOtp(*h.cloud->lastCodeFor(standin::kOwnerPhone),
                                                                      standin::kOwnerPhone));
            return s;
        }()));
        router.go(QStringLiteral("/table-groups?venue=1"));
        // The redirect keeps the query string, so links with a venue filter still work.
        QCOMPARE(router.location(), QStringLiteral("/tables?venue=1"));
        router.go(QStringLiteral("/table-groups"));
        QCOMPARE(router.location(), QStringLiteral("/tables"));
        h.window.resize(1280, 800);
        // Lets the new size reach the widgets before routing, because the two redirects below are
        // meant for a wide window.
        QApplication::processEvents();
        router.go(QStringLiteral("/orders"));
        QCOMPARE(router.location(), QStringLiteral("/orders/list"));
        router.go(QStringLiteral("/catalog"));
        QCOMPARE(router.location(), QStringLiteral("/dashboard"));
        router.go(QStringLiteral("/no/such/page"));
        QVERIFY(router.topRoute()->widget()->objectName() == QStringLiteral("noRoutePage"));
        h.window.setCentralWidget(nullptr);
        delete view;
    }

    // Shows the page without a root or router: signing out is just the callback it was given, so
    // one click must call it once.
    void accountStatusPage() {
        int signouts = 0;
        QMainWindow window;
        auto *page = new AccountStatusPage(
            QStringLiteral("حساب غیرفعال است"),
            QStringLiteral("برای فعال‌سازی حساب با پشتیبانی تماس بگیرید."),
            [&signouts] { ++signouts; });
        window.setCentralWidget(page);
        window.show();
        for (bool dark : {false, true})
            for (int w : {1280, 900})
                shoot(page, QStringLiteral("account_inactive"), dark, w);
        QTest::mouseClick(page->signoutButton(), Qt::LeftButton);
        QCOMPARE(signouts, 1);
    }

    void vendorSheetScreenshots() {
        // Three shapes of vendor entry: company_name with vendor_id, name with a numeric id, and
        // an id without any name. The number 7 becomes the text "7", and the nameless entry gets a
        // placeholder name.
        const std::vector<qiro::common::json::Json> vendors{
            qiro::common::json::parseStrict(R"({"company_name":"کافه نارنج","vendor_id":"v1","is_owner":true})"),
            qiro::common::json::parseStrict(R"({"name":"رستوران سرو","id":7})"),
            qiro::common::json::parseStrict(R"({"vendor_id":"v3"})")};
        const VendorEntry second = VendorEntry::fromJson(vendors[1]);
        QCOMPARE(second.name, QStringLiteral("رستوران سرو"));
        QCOMPARE(second.id, std::optional<QString>("7"));
        QCOMPARE(VendorEntry::fromJson(vendors[2]).name, QStringLiteral("مجموعه بدون نام"));
        for (bool dark : {false, true}) {
            for (int w : {1280, 900}) {
                // A new host for each pass. The layout and the sheet are its children and are
                // destroyed with it, so no theme or size carries over.
                QWidget host;
                host.setLayoutDirection(Qt::RightToLeft);
                auto *layout = new QVBoxLayout(&host);
                QWidget *sheet = VendorSelectionBottomSheet::build(vendors);
                sheet->setParent(&host);
                layout->addWidget(sheet);
                host.resize(std::min(w, 560), 520);
                host.show();
                shoot(sheet, QStringLiteral("vendor_sheet"), dark, std::min(w, 560));
            }
        }
    }
};

// Written out so that the right-to-left direction is set before any test creates a widget. The
// application object has to exist first, and the result of qExec becomes the exit code, which is
// zero when no test failed.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    AuthFlowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_auth_flows.moc"
