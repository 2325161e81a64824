#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "core/analytics/interaction_tracker.h"
#include "core/database/app_database.h"
#include "core/platform/device/app_paths.h"
#include "core/state/fab_visibility_notifier.h"
#include "core/state/speed_dial_flags.h"
#include "core/state/theme_controller.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/ui_presentation/modal_host.h"
#include "core/ui_presentation/modal_observer.h"
#include "core/ui_presentation/presentation_queue.h"
#include "core/ui_presentation/router.h"
#include "core/undo/undo_delete_manager.h"
#include "features/orders/data/orders_models.h"
#include "features/printers/data/print_models.h"
#include "features/tables/data/table_models.h"
#include "shared/components/header/qiro_header_config.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/navigation/tutorial_target.h"
#include "testkit/cloud/fake_cloud.h"

using namespace qiro::app;
using namespace std::chrono_literals;
using qiro::common::FakeClock;

namespace {

// Writes an executable shell script; returns its path.
QString script(const QTemporaryDir &dir, const QString &name, mode_t mode) {
    // The mode is set by chmod after writing because umask would strip bits from a mode given at
    // creation; 0777 must really end up writable by group and others. When run, the script writes
    // its arguments to a file named "started" in its own folder, which proves both the start and
    // the arguments.
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/started\"\n");
    // Closing flushes the text and drops the write handle; Linux can refuse to execute a file that
    // is still open for writing.
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

} // namespace

class CompositionRootTest : public QObject {
    Q_OBJECT

    struct Setup {
        // Member order matters: the root is declared last and so destroyed first, while the clock,
        // window and start list it refers to still exist.
        QTemporaryDir dir;
        FakeClock clock;
        qiro::testkit::FakeCloud cloud;
        QWidget window;
        QStringList started; // program + arguments of every agent start
        std::unique_ptr<CompositionRoot> root;

        using Prefs = std::map<QString, PreferenceValue>;
        // The preferences are seeded before the root exists, so services that read them while
        // being constructed already see the test's values.
        explicit Setup(Prefs prefs = {}) {
            CompositionRootOptions o;
            o.env = AppEnv::forBaseUrl(cloud.baseUrl().toString());
            o.clock = &clock;
            o.paths = std::make_unique<FixedAppPaths>(dir.path());
            o.preferencesBackend = std::make_unique<MemoryPreferencesBackend>(std::move(prefs));
            o.secureStorage = std::make_unique<FakeSecureStorage>(&clock);
            o.window = &window;
            // Records the command line and reports success without starting a process. The lambda
            // captures this, so a Setup must stay where it was built.
            o.agentStarter = [this](const QString &program, const QStringList &args) {
                started << program + u' ' + args.join(u' ');
                return true;
            };
            // No agent answers and none runs: only the preference's path can start one.
            o.desktop.supervisor.isAgentAlive = []() -> QCoro::Task<bool> { co_return false; };
            o.desktop.supervisor.isProcessRunning = [](const QStringList &) { return false; };
            // This folder is separate from the one the tests put their agent script in, so a start
            // from here would show up as a different path in the recorded list.
            o.desktop.supervisor.programFolder = dir.path();
            o.desktop.trayIcon = std::make_unique<FakeTrayIcon>();
            window.resize(800, 600);
            root = std::make_unique<CompositionRoot>(std::move(o));
        }
    };

private slots:
    // The header follows the router; the speed dial and tutorial state are app-wide.
    void navigationStateFollowsTheRouter() {
        Setup s;
        QList<RouteDefinition> routes;
        for (const char *path : {"/dashboard", "/orders/list", "/foods/:id"})
            routes.append({QString::fromLatin1(path), [](const RouteMatch &) { return new QLabel; }, {}, {}, {}});
        // The root takes ownership of the router and hands back a reference, which is valid only
        // while the root lives.
        Router &router = s.root->installRouter(std::make_unique<Router>(routes, QStringLiteral("/dashboard")));
        router.start();
        QTRY_COMPARE(s.root->headerCoordinator().value().title, QStringLiteral("داشبورد"));
        // The query must not reach the header's path: "/orders/list?status=pending" is expected
        // back as "/orders/list".
        router.go(QStringLiteral("/orders/list?status=pending"));
        QTRY_COMPARE(s.root->headerCoordinator().currentRoutePath().value_or(QString()),
                     QStringLiteral("/orders/list"));
        QCOMPARE(s.root->headerCoordinator().value().leadingType, QiroHeaderLeadingType::menu);
        // "/foods/7" matches the pattern "/foods/:id". A detail page like this gets a back button,
        // where the list page above got the menu button.
        router.go(QStringLiteral("/foods/7"));
        QTRY_COMPARE(s.root->headerCoordinator().value().leadingType, QiroHeaderLeadingType::back);

        // Two flags are told apart here: one says a speed dial is registered, the other that it is
        // also showing. Registering a config turns both on, and hiding the button turns the second
        // off. The checks do not poll, so the flags have to change before each call returns.
        QVERIFY(!s.root->speedDialFlags().hasSpeedDialFab.value());
        s.root->speedDialOptions().registerConfig(SpeedDialOptionsNotifier::newToken(), SpeedDialConfig{});
        QVERIFY(s.root->speedDialFlags().hasSpeedDialFab.value());
        QVERIFY(s.root->speedDialFlags().isSpeedDialActive.value());
        s.root->fabVisibility().set(false);
        QVERIFY(!s.root->speedDialFlags().isSpeedDialActive.value());
        QVERIFY(s.root->tutorialKeys().ids().isEmpty());
    }

    void usageGoesOutAsTheSignedInAccount() {
        Setup s;
        // The answer is set up before the clicks, because the last of them may already send the
        // request.
        s.cloud.answerJson("POST", "/v1/vendor/interactions", 200, R"({"data":null})");
        AuthHooks auth;
        auth.accessToken = [] { return std::optional<QString>("tok-1"); };
        auth.userId = [] { return std::optional<QString>("u1"); };
        auth.vendorId = [] { return std::optional<QString>("v1"); };
        auth.hasSession = [] { return true; };
        s.root->bindAuth(auth);
        // A full batch is what triggers the upload, as the fake clock is never advanced here. The
        // check below expects 10 entries, so changing kBatchSize means changing that number too.
        for (int i = 0; i < InteractionTracker::kBatchSize; ++i) {
            s.root->interactionTracker().trackClick(QString::number(i), "food");
        }
        QVERIFY(s.cloud.waitForRequest("/v1/vendor/interactions"));
        const auto request = s.cloud.requestsTo("/v1/vendor/interactions").first();
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(request.json()["interactions"].size(), size_t(10));
    }

    void servicesAreWired() {
        Setup s(Setup::Prefs{{prefkeys::themeMode, QStringLiteral("dark")}});
        // Read straight after construction with no waiting: the stored theme has to be applied by
        // the time the root is built.
        QCOMPARE(int(s.root->themeController().value()), int(ThemeMode::Dark));
        QCOMPARE(ModalHost::of(&s.window), s.root->modalHost());
        // The router installed later is watched by the same modal observer, and
        // the queue reads its path.
        QList<RouteDefinition> routes;
        routes.append({QStringLiteral("/dashboard"), [](const RouteMatch &) { return new QLabel; }, {}, {}, {}});
        routes.append({QStringLiteral("/orders"), [](const RouteMatch &) { return new QLabel; }, {}, {}, {}});
        Router &router = s.root->installRouter(std::make_unique<Router>(routes, QStringLiteral("/orders")));
        router.start();
        bool done = false;
        QVariant result;
        // The lambda is kept in a named variable because the coroutine reaches its captures
        // through the closure object, which must outlive any suspension.
        auto run = [&]() -> QCoro::Task<void> {
            const std::function<QWidget *()> builder = [] { return new QLabel(QStringLiteral("tip")); };
            result = co_await s.root->presentationQueue().enqueueBottomSheet(
                builder, QStringLiteral("d"), QStringLiteral("tip"), UiPresentationPriority::normal, nullptr,
                QStringLiteral("/dashboard"));
            done = true;
        };
        // The task is not awaited. The sheet is meant for "/dashboard" while the router is on
        // "/orders", so the call has to finish at once, without suspending, for done to be true on
        // the next line.
        run();
        QVERIFY(done); // on "/orders": skipped
        QVERIFY(!s.root->modalHost()->hasOpenRoute());
    }

    // A stored record its own reader refuses (a flag written as text, a time
    // that is none) comes back from its row's columns: the offline lists
    // still read, and what they return builds.
    void unreadableLocalRecordsComeBackFromTheirColumns() {
        Setup s;
        AppDatabase &db = s.root->appDatabase();
        using qiro::common::json::Json;
        // "soon" is not a time, while the other fields are valid and must survive. The records
        // below break is_active instead, with the text "yes".
        db.upsertLocalOrder(Json::parse(
            R"({"id":"o1","status":"ready","fulfillment_type":"takeaway","order_source":"pos_app","placed_at":"soon","total":1200,"branch_id":"b1"})"));
        db.upsertLocalTable(Json::parse(R"({"id":"t1","table_number":"7","branch_id":"b1","is_active":"yes"})"));
        db.upsertLocalTableGroup(Json::parse(R"({"id":"g1","name":"سالن","branch_id":"b1","is_active":"yes"})"));
        db.replaceLocalPrintersForBranch(
            QStringLiteral("b1"), {Json::parse(R"({"id":"p1","name":"آشپزخانه","branch_id":"b1","is_active":"yes"})")});
        db.upsertLocalPrintRule(Json::parse(R"({"id":"r1","branch_id":"b1","copies":2,"is_active":"yes"})"));

        const auto storedOrders = db.getLocalOrders({.branchId = QStringLiteral("b1")});
        // QCOMPARE leaves the test on a mismatch, so the index 0 reads below are reached only when
        // a row exists.
        QCOMPARE(storedOrders.size(), size_t(1));
        const orders::Order order = orders::Order::fromJson(storedOrders[0]);
        QCOMPARE(order.id, QStringLiteral("o1"));
        QCOMPARE(order.total, 1200.0);
        // The stored record has no items, and the rebuilt order must still parse, with an empty
        // list.
        QVERIFY(order.items.empty());
        // Lookup by id must recover the record just as the list query does.
        QVERIFY(db.getLocalOrderById(QStringLiteral("o1")));

        const auto storedTables = db.getLocalTables(QStringLiteral("b1"));
        QCOMPARE(storedTables.size(), size_t(1));
        QCOMPARE(tables::TableModel::fromJson(storedTables[0]).tableNumber, QStringLiteral("7"));
        const auto groups = db.getLocalTableGroups(QStringLiteral("b1"));
        QCOMPARE(groups.size(), size_t(1));
        QCOMPARE(tables::TableGroupModel::fromJson(groups[0]).name, QStringLiteral("سالن"));
        const auto storedPrinters = db.getLocalPrinters(QStringLiteral("b1"));
        QCOMPARE(storedPrinters.size(), size_t(1));
        QCOMPARE(printers::PrintAgentPrinterModel::fromJson(storedPrinters[0]).name, QStringLiteral("آشپزخانه"));
        const auto rules = db.getLocalPrintRules(QStringLiteral("b1"));
        QCOMPARE(rules.size(), size_t(1));
        QCOMPARE(printers::PrintRoutingRuleModel::fromJson(rules[0]).copies, 2);
    }

    void disposalCommitsAnOpenDelete() {
        // Declared outside the inner block because onCommit writes to it while Setup is being
        // destroyed.
        int commits = 0;
        {
            Setup s;
            UndoDeleteManager::Request r;
            r.entityId = QStringLiteral("f1");
            r.entityName = QStringLiteral("پیتزا");
            r.entityType = QStringLiteral("food");
            r.onCommit = [&commits]() -> QCoro::Task<void> {
                ++commits;
                co_return;
            };
            // Nothing advances the clock after this, so the delete is still pending when the block
            // ends and destroying the root is what commits it.
            s.root->undoDeleteManager().scheduleDelete(&s.window, r);
            QVERIFY(s.root->undoDeleteManager().pendingAction());
        }
        // Exactly one: the delete is neither lost on shutdown nor run twice.
        QCOMPARE(commits, 1);
    }

    void printAgentStartIsChecked_data() {
        QTest::addColumn<int>("mode"); // -1: no file, -2: a folder
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("starts");
        QTest::newRow("owner-only executable") << 0700 << true << true;
        QTest::newRow("world-readable executable") << 0755 << true << true;
        // Differs from the first row only in the preference, so the refusal can come from nothing
        // else.
        QTest::newRow("turned off") << 0700 << false << false;
        // Read and execute for others are accepted (0755 above); the write bits are what refuse
        // this row and the next. 0775 sets the write bit for the group but not for others.
        QTest::newRow("writable by others") << 0777 << true << false;
        QTest::newRow("writable by group") << 0775 << true << false;
        QTest::newRow("not executable") << 0600 << true << false;
        QTest::newRow("missing") << -1 << true << false;
        QTest::newRow("a folder") << -2 << true << false;
    }
    void printAgentStartIsChecked() {
        QFETCH(int, mode);
        QFETCH(bool, enabled);
        QFETCH(bool, starts);
        QTemporaryDir tmp;
        // This file is never created, so the path stays as it is for mode -1; the lines below
        // replace it for the other rows.
        QString path = tmp.filePath(QStringLiteral("missing_agent"));
        if (mode >= 0) path = script(tmp, QStringLiteral("agent.sh"), static_cast<mode_t>(mode));
        if (mode == -2) path = tmp.path();
        Setup s(Setup::Prefs{{prefkeys::printAgentExePath, path}, {prefkeys::autoStartPrintAgent, enabled}});
        QCOMPARE(qiro::common::waitFor(s.root->startPrintAgentIfEnabled()), starts);
        // The recorded starts are checked beside the returned value, so a refusal that still
        // launched something would fail.
        QCOMPARE(s.started.size(), starts ? 1 : 0);
        // The expected path is canonical because the temporary folder may itself be reached
        // through a symlink. For /tmp/x/agent.sh the record is "/tmp/x/agent.sh --minimized".
        if (starts) QCOMPARE(s.started.first(), QFileInfo(path).canonicalFilePath() + QStringLiteral(" --minimized"));
    }

    void symlinkRunsItsTarget() {
        QTemporaryDir tmp;
        const QString target = script(tmp, QStringLiteral("real_agent.sh"), 0700);
        const QString link = tmp.filePath(QStringLiteral("agent_link"));
        QVERIFY(QFile::link(target, link));
        // The check resolves the link and returns the target's path, so a caller can start the
        // very file that was examined rather than follow the link again.
        const auto check = PrintAgentLauncher::check(link);
        QVERIFY(check.ok);
        QCOMPARE(check.canonicalPath, QFileInfo(target).canonicalFilePath());
    }

    void fileOfAnotherUserIsRefused() {
        if (::getuid() != 0) QSKIP("needs root to hand the file to another user");
        QTemporaryDir tmp;
        // Mode 0755 passes the permission rules, which leaves ownership as the only ground for
        // refusal.
        const QString path = script(tmp, QStringLiteral("agent.sh"), 0755);
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        const auto check = PrintAgentLauncher::check(path);
        QVERIFY(!check.ok);
        QVERIFY(check.reason.contains(QStringLiteral("another user")));
    }

    void realDetachedStart() {
        QTemporaryDir tmp;
        const QString path = script(tmp, QStringLiteral("agent.sh"), 0700);
        PrintAgentLauncher launcher;
        // Only the path is passed in; the "--minimized" expected below is added by the launcher.
        QVERIFY(launcher.launch(path));
        // Returns an empty value until the script has written its file, so the detached process
        // can be polled for. The trim removes the newline that echo adds. The temporary folder has
        // to outlive the polling, as the script writes into it.
        const auto marker = [&] {
            QFile f(tmp.filePath(QStringLiteral("started")));
            return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
        };
        QTRY_COMPARE_WITH_TIMEOUT(marker(), QByteArray("--minimized"), 10000);
    }
};

// Supplies main with the application object that the widgets need. The moc file is included after
// it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(CompositionRootTest)
#include "composition_root_test.moc"
