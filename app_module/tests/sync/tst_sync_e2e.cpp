// The running app's services (the real composition root) against the
// stand-in cloud: changes made offline reach the cloud exactly once each, in
// order per record, across a kill of the app in the middle of a push.

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

#include "harness/app_window_harness.h"
#include "harness/child_app.h"

#include "app/composition_root.h"
#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "common/sqlite/statement.h"
#include "core/networking/network_service.h"
#include "core/notifications/notification_service.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/sync/cloud_sync_transport.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_engine.h"
#include "core/sync/sync_service.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "sync_test_support.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>

using namespace qiro::app;
using qiro::common::waitFor;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;

namespace {

// Must equal the size of plan(): 50 + 40 + 50 + 40 + 20 = 200. runApp indexes the plan up to this
// number without a check.
constexpr int kTotal = 200;
// Phase 1 makes changes 0 to 99: all 50 order creates, all 40 food creates and the first 10 status
// changes. Phase 2 makes 100 to 199, so many records are created in one process and changed in the
// next.
constexpr int kFirstPhase = 100;

// The 200 changes, in the order they are made: 50 orders created offline, 40
// foods created, a status change of each order, an edit of each food, and 20
// of the foods deleted. Each carries its place in "seq".
struct Planned {
    QString entity;
    QString action;
    QString record;
};

// The position in the list becomes the change's seq: order creates take 0 to 49, food creates 50
// to 89, status changes 90 to 139, food edits 140 to 179 and deletes 180 to 199. So offline_0 has
// changes 0 and 90, and temp_food_0 has 50, 140 and 180. The order checks at the end rely on a
// record's create coming before its other changes.
std::vector<Planned> plan() {
    std::vector<Planned> out;
    const auto orderId = [](int i) { return QStringLiteral("offline_%1").arg(i); };
    const auto foodId = [](int i) { return QStringLiteral("temp_food_%1").arg(i); };
    for (int i = 0; i < 50; ++i)
        out.push_back({QStringLiteral("order"), QStringLiteral("create"), orderId(i)});
    for (int i = 0; i < 40; ++i)
        out.push_back({QStringLiteral("Food"), QStringLiteral("create"), foodId(i)});
    for (int i = 0; i < 50; ++i)
        out.push_back({QStringLiteral("order"), QStringLiteral("update_status"), orderId(i)});
    for (int i = 0; i < 40; ++i)
        out.push_back({QStringLiteral("Food"), QStringLiteral("update"), foodId(i)});
    for (int i = 0; i < 20; ++i)
        out.push_back({QStringLiteral("Food"), QStringLiteral("delete"), foodId(i)});
    return out;
}

SyncMutationEnvelope envelopeFor(int seq, const Planned &p) {
    Json data = Json::object();
    // Travels in the change's own data, so the test can read it back from the cloud's database and
    // tell which change was applied.
    data["seq"] = seq;
    if (p.entity == u"order" && p.action == u"create") {
        data["client_order_id"] = p.record.toStdString();
        // Above zero for every order, from 1000 for seq 0 to 50000 for seq 49, because the cloud
        // refuses negative totals.
        data["total"] = 1000 * (seq + 1);
        data["status"] = "pending";
        data["branch_id"] = standin::kBranchCenterId.toStdString();
        data["order_source"] = "pos_app";
    } else if (p.entity == u"order") {
        // Refers to the order by its local id, as the app does not know the cloud's id while
        // offline.
        data["order_id"] = p.record.toStdString();
        data["status"] = "preparing";
    } else {
        data["id"] = p.record.toStdString();
        // A delete carries only its id and seq. The name includes the seq, so an edit differs from
        // the create before it.
        if (p.action != u"delete") data["name"] = QStringLiteral("غذای %1").arg(seq).toStdString();
    }
    return SyncMutationEnvelope::create(p.action, p.entity, p.record, std::move(data), SyncStrategy::cloudFirst);
}

// The data directory is what ties two runs together: a root opened on the same one finds the queue
// the earlier run left behind.
CompositionRootOptions appOptions(const QString &dataDir, const QString &baseUrl, qiro::common::Clock *clock) {
    CompositionRootOptions o;
    o.env = AppEnv::forBaseUrl(baseUrl);
    o.clock = clock;
    o.paths = std::make_unique<FixedAppPaths>(dataDir);
    o.secureStorage = std::make_unique<FakeSecureStorage>();
    // Reports success without starting any process.
    o.agentStarter = [](const QString &, const QStringList &) { return true; };
    return o;
}

void signIn(CompositionRoot &root) {
    waitFor(root.authController().bootstrap());
    const AuthSession session =
        waitFor(root.authRepository().signinWithPassword(standin::kOwnerPhone, standin::kOwnerPassword));
    waitFor(root.authController().setSession(session));
}

void say(const char *line) {
    std::printf("%s\n", line);
    // A piped stdout is buffered in blocks. Without the flush the parent would wait for a word
    // still sitting in this process.
    std::fflush(stdout);
}

std::string readLine() {
    std::string line;
    // Blocks the thread, so the child's event loop stands still until the parent writes. At end of
    // input the line is empty, which matches no command, and runApp then leaves with 3.
    std::getline(std::cin, line);
    return line;
}

// The app as a child process: signs in, makes its share of the changes while
// the stand-in is cut off, then syncs when it returns. Phase 1 is killed by
// the test during its first push; phase 2 runs until the queue is settled.
int runApp(int phase, const QString &dataDir, const QString &baseUrl) {
    // The two processes take turns over the pipes: READY, CUT, STAGED, RESTORE, then DONE in phase
    // 2 only. Exit code 3 means an unexpected command, 4 a queue that did not settle in time and 0
    // a settled one.
    CompositionRoot root(appOptions(dataDir, baseUrl, nullptr));
    signIn(root);
    say("READY");
    if (readLine() != "CUT") return 3;
    (void)apptest::waitUntilCloud(root, false);
    const auto planned = plan();
    const int from = phase == 1 ? 0 : kFirstPhase;
    const int to = phase == 1 ? kFirstPhase : kTotal;
    // Each change is awaited before the next is made, so they are staged in seq order.
    for (int seq = from; seq < to; ++seq)
        waitFor(root.syncEngine().stageAndSync(envelopeFor(seq, planned[seq])));
    if (phase == 2) {
        // One change the cloud refuses: it must not hold up the others.
        Json bad = Json::object();
        // Has no seq and is not one of the 200. The negative total gets it refused, so it must end
        // up in the set-aside count and not among the applied changes.
        bad["client_order_id"] = "offline_bad";
        bad["total"] = -5;
        waitFor(root.syncEngine().stageAndSync(
            SyncMutationEnvelope::create(QStringLiteral("create"), QStringLiteral("order"),
                                         QStringLiteral("offline_bad"), bad, SyncStrategy::cloudFirst)));
    }
    say("STAGED");
    if (readLine() != "RESTORE") return 3;
    (void)apptest::waitUntilCloud(root, true);
    // Keeps the event loop running so that the push can leave; this process is not expected to
    // return from here.
    if (phase == 1) return QCoreApplication::exec(); // killed meanwhile
    // Refreshes before each reading of the count. An empty count alone is not enough: the engine
    // must also have finished draining, so that the process does not leave in the middle of a
    // pass.
    const bool settled = QTest::qWaitFor(
        [&] {
            root.syncService().refresh();
            return root.syncService().waitingCount() == 0 && !root.syncEngine().isDraining();
        },
        120000);
    // For example "DONE 1 1": settled, with one change set aside, which is what the test looks
    // for.
    std::printf("DONE %d %d\n", settled ? 1 : 0, root.syncService().setAsideCount());
    std::fflush(stdout);
    return settled ? 0 : 4;
}

using Child = apptest::ChildApp;

} // namespace

class SyncEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void offlineChangesReachTheCloudOnceAcrossAKill() {
        QTemporaryDir dir;
        StandInCloud::Options o;
        o.dataDirectory = dir.filePath(QStringLiteral("cloud"));
        o.quiet = true;
        // One cloud object serves both phases, so what it applied before the kill is still known
        // when the app comes back and sends its queue again.
        StandInCloud cloud(o);
        qiro::testkit::installDefaultRoutes(cloud);
        const QString appDir = dir.filePath(QStringLiteral("app"));
        const QString base = cloud.baseUrl().toString();

        // Phase 1: half of the changes made offline; the app is killed as its
        // first push reaches the cloud.
        {
            Child app;
            app.start({QStringLiteral("--app"), QStringLiteral("1"), appDir, base});
            QVERIFY2(app.waitFor("READY"), app.out.constData());
            // Cut off only after READY, because the sign-in needs the cloud, and before CUT is
            // sent, so that no change is staged while the route is still open.
            qiro::testkit::setStandInReachable(cloud, false);
            app.send("CUT");
            QVERIFY2(app.waitFor("STAGED"), app.out.constData());
            qiro::testkit::setStandInReachable(cloud, true);
            bool killed = false;
            // Connected before RESTORE is sent, while the child is still waiting for input, so its
            // first push cannot be missed. The child's process object is the context, which ends
            // the connection when this block does.
            QObject::connect(&cloud.fake(), &qiro::testkit::FakeCloud::requestRecorded, &app.process,
                             [&](const QString &path) {
                                 // The flag limits this to the first push request; requests to
                                 // other paths are let through.
                                 if (killed || path != u"/v1/vendor/sync/push") return;
                                 killed = true;
                                 ::kill(static_cast<pid_t>(app.process.processId()), SIGKILL);
                             });
            app.send("RESTORE");
            QVERIFY(QTest::qWaitFor([&] { return app.process.state() == QProcess::NotRunning; }, 90000));
            // Tells the intended kill apart from a child that stopped by itself. The exit status
            // below confirms it ended by a signal.
            QVERIFY(killed);
            QCOMPARE(app.process.exitStatus(), QProcess::CrashExit);
        }

        // Phase 2: the app again, the rest of the changes made offline, then
        // everything is sent once the cloud is back.
        {
            Child app;
            // Given the same app directory as phase 1, so the queue that survived the kill is sent
            // together with the new changes.
            app.start({QStringLiteral("--app"), QStringLiteral("2"), appDir, base});
            QVERIFY2(app.waitFor("READY"), app.out.constData());
            qiro::testkit::setStandInReachable(cloud, false);
            app.send("CUT");
            QVERIFY2(app.waitFor("STAGED"), app.out.constData());
            qiro::testkit::setStandInReachable(cloud, true);
            app.send("RESTORE");
            QVERIFY2(app.waitFor("DONE", 150000), app.out.constData());
            QVERIFY2(app.out.contains("DONE 1 1"), app.out.constData()); // settled; the refused one set aside
            QVERIFY(QTest::qWaitFor([&] { return app.process.state() == QProcess::NotRunning; }, 30000));
            QCOMPARE(app.process.exitCode(), 0);
        }

        // Each change was applied exactly once, and a record's changes in the
        // order they were made.
        std::map<QString, std::vector<int>> byRecord;
        // One counter per planned change, so a lost change and a repeated one can be told apart
        // even when the total happens to match.
        std::vector<int> seen(kTotal, 0);
        // Two different numbers share a name: the seq column orders the cloud's own rows, while
        // the seq inside data is the change's place in the plan.
        auto st = cloud.db().prepare("SELECT record_id, data FROM sync_applied ORDER BY seq");
        int applied = 0;
        while (st.step()) {
            ++applied;
            const Json data = qiro::common::json::parseStrict(st.get<QString>(1).toStdString());
            const int seq = data["seq"].get<int>();
            // Has to come before the counter is indexed, as a value out of range would write
            // outside the vector.
            QVERIFY(seq >= 0 && seq < kTotal);
            ++seen[seq];
            byRecord[st.get<QString>(0)].push_back(seq);
        }
        QCOMPARE(applied, kTotal);
        for (int seq = 0; seq < kTotal; ++seq)
            QVERIFY2(seen[seq] == 1, qPrintable(QStringLiteral("change %1 applied %2 times").arg(seq).arg(seen[seq])));
        // 50 orders and 40 foods. More would mean that a change was filed under a second id for
        // the same record.
        QCOMPARE(byRecord.size(), size_t(90));
        // Rows were collected in the cloud's order, so temp_food_0 must read 50, 140, 180. A
        // delete overtaking its edit would give 50, 180, 140 and fail.
        for (const auto &[record, seqs] : byRecord)
            QVERIFY2(std::is_sorted(seqs.begin(), seqs.end()), qPrintable(record));
        // A comparison is 1 or 0 in SQLite, so its sum counts the matching rows. Deleted foods
        // keep their row with a mark, so the count stays 90 while 20 are marked, and all 50 orders
        // have reached "preparing".
        auto records = cloud.db().prepare(
            "SELECT COUNT(*), SUM(deleted), SUM(status = 'preparing') FROM sync_records WHERE vendor_id = 'ven-0001'");
        QVERIFY(records.step());
        QCOMPARE(records.get<std::int64_t>(0), 90); // no record created twice
        QCOMPARE(records.get<std::int64_t>(1), 20);
        QCOMPARE(records.get<std::int64_t>(2), 50);
    }

    // Pushes through a transport of its own, over the root's signed-in API client, to see the
    // cloud's answers directly. The engine is used only in the last check.
    void cloudPushAnswersRefusalsRepeatsAndSignOut() {
        QTemporaryDir dir;
        StandInCloud::Options o;
        o.dataDirectory = dir.filePath(QStringLiteral("cloud"));
        o.quiet = true;
        StandInCloud cloud(o);
        qiro::testkit::installDefaultRoutes(cloud);
        qiro::common::FakeClock clock;
        CompositionRoot root(appOptions(dir.filePath(QStringLiteral("app")), cloud.baseUrl().toString(), &clock));
        QVERIFY(!root.syncService().isActive());
        signIn(root);
        QVERIFY(root.syncService().isActive());

        // Stays available throughout, so the transport tries the cloud even after the sign-out and
        // meets its answer there.
        synctest::FakeReachability net;
        CloudSyncTransport transport(root.apiClient(), net);
        const auto orderCreate = [](const char *id, int total) {
            Json data = Json::object();
            data["total"] = total;
            return SyncMutationEnvelope::create(QStringLiteral("create"), QStringLiteral("order"),
                                                QString::fromLatin1(id), data, SyncStrategy::cloudFirst);
        };
        // The same envelope goes out three times: in the refused batch, then alone, then as a
        // repeat. Its key must stay the same for the repeat to be recognised.
        const auto good = orderCreate("offline_g", 1000);

        // The whole request refused (422): every change of it with the one reason.
        const auto refused = waitFor(transport.pushBatch({good, orderCreate("offline_b", -5)}));
        QVERIFY(refused.requestRejected);
        // The good order fails along with the bad one, because the refusal covers the whole
        // request. The reason is looked up by local id.
        QCOMPARE(refused.failedReasons.size(), size_t(2));
        QVERIFY2(refused.failureReason(QStringLiteral("offline_g"))
                     .endsWith(u"مبلغ سفارش نمی‌تواند منفی باشد."),
                 qPrintable(refused.failureReason(QStringLiteral("offline_g"))));

        const auto first = waitFor(transport.pushBatch({good}));
        QCOMPARE(first.succeededIds, QStringList{"offline_g"});
        QVERIFY(first.serverIds.value(QStringLiteral("offline_g")).startsWith(u"ord-"));
        // Order number 1 shows that the refused request before it used up no number.
        QCOMPARE(first.orderNumbers.value(QStringLiteral("offline_g")), std::optional<int>(1));
        // Sent again under the same key: the first answer, applied once.
        const auto again = waitFor(transport.pushBatch({good}));
        QCOMPARE(again.serverIds, first.serverIds);
        auto st = cloud.db().prepare("SELECT COUNT(*) FROM sync_applied");
        QVERIFY(st.step());
        // One row after three pushes of the same order: the refusal applied nothing and the repeat
        // added nothing.
        QCOMPARE(st.get<std::int64_t>(0), 1);

        // Signed out: the change waits instead of being refused, and the
        // engine only queues.
        waitFor(root.authController().signout());
        QVERIFY(!root.syncService().isActive());
        const auto later = waitFor(transport.pushBatch({orderCreate("offline_h", 10)}));
        QCOMPARE(later.retryableIds, QStringList{"offline_h"});
        // Retryable and failed are separate results. A reason here would mean the change was
        // treated as refused, although only the session is missing.
        QVERIFY(later.failedReasons.empty());
        // False means the change was queued but not sent.
        QVERIFY(!waitFor(root.syncEngine().stageAndSync(orderCreate("offline_i", 10))));
    }

    // A change with no fields of its own, queued while the cloud is away,
    // reaches it from the queue with empty data: the queue's own meta (its
    // keys, counts, times) stays in the queue.
    void aQueuedChangeWithoutFieldsSendsNoQueueMeta() {
        QTemporaryDir dir;
        StandInCloud::Options o;
        o.dataDirectory = dir.filePath(QStringLiteral("cloud"));
        o.quiet = true;
        StandInCloud cloud(o);
        qiro::testkit::installDefaultRoutes(cloud);
        CompositionRoot root(appOptions(dir.filePath(QStringLiteral("app")), cloud.baseUrl().toString(), nullptr));
        signIn(root);
        QVERIFY(apptest::waitUntilCloud(root, true));
        // Noted before the server stops, because the root keeps using the same base URL and the
        // server must come back on this port.
        const quint16 port = cloud.port();
        cloud.fake().server().stop();
        // The changes are made only once the app itself has noticed the loss, so that they wait in
        // the queue instead of going out directly.
        QVERIFY(apptest::waitUntilCloud(root, false));
        const std::vector<std::pair<QString, QString>> changes{{QStringLiteral("order"), QStringLiteral("create")},
                                                               {QStringLiteral("Food"), QStringLiteral("delete")}};
        std::map<QString, QString> keys; // local id -> idempotency key
        for (const auto &[entity, action] : changes) {
            // Gives "empty_order_create" and "empty_Food_delete", so each change has its own entry
            // in the two maps.
            const QString localId = QStringLiteral("empty_%1_%2").arg(entity, action);
            const auto e = SyncMutationEnvelope::create(action, entity, localId, Json::object(),
                                                        SyncStrategy::cloudFirst, SyncTargetDestination::cloud);
            // Taken from the envelope before it is queued, so the comparison at the end shows that
            // the key came through the queue unchanged.
            keys[localId] = e.idempotencyKey;
            waitFor(root.syncEngine().stageAndSync(e));
        }
        QVERIFY(cloud.fake().server().listen(QHostAddress::LocalHost, {port}));
        QVERIFY(apptest::waitUntilCloud(root, true));
        std::map<QString, Json> pushed;
        bool metaSent = false;
        // Each poll reads all push requests so far. Entries are keyed by local id, so a repeated
        // request adds none, and metaSent stays true once any request has set it.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const auto &request : cloud.fake().requestsTo(QString::fromLatin1(CloudSyncTransport::kPath))) {
                    const Json body = qiro::common::json::parseStrict(request.body);
                    for (const Json &m : body["mutations"])
                        pushed[QString::fromStdString(m["local_id"].get<std::string>())] = m;
                    // Searches the raw body, so the marker is found at any depth of the request.
                    metaSent = metaSent || request.body.contains("_sync_meta");
                }
                return pushed.size() >= keys.size();
            },
            30000));
        QVERIFY(!metaSent);
        for (const auto &[localId, key] : keys) {
            QVERIFY2(pushed.count(localId), qPrintable(localId));
            QCOMPARE(pushed[localId]["data"], Json::object());
            QCOMPARE(pushed[localId]["idempotency_key"], Json(key.toStdString()));
        }
    }

    // The send that follows a sign-in leaves the queue alone while a reset of
    // the local data is pending (it belongs to the account being cleared);
    // with none pending it sends what waits.
    void startUpSendWaitsWhileAResetIsPending() {
        QTemporaryDir dir;
        StandInCloud::Options o;
        o.dataDirectory = dir.filePath(QStringLiteral("cloud"));
        o.quiet = true;
        StandInCloud cloud(o);
        qiro::testkit::installDefaultRoutes(cloud);
        qiro::common::FakeClock clock;
        CompositionRoot root(appOptions(dir.filePath(QStringLiteral("app")), cloud.baseUrl().toString(), &clock));
        signIn(root);
        QVERIFY(apptest::waitUntilCloud(root, true));
        clock.advance(SyncEngine::kStartupDelay * 2); // past the sign-in's own start-up send
        // Stopped before the change is queued, so that the start below is what can bring about its
        // sending.
        root.syncService().stop();
        Json data = Json::object();
        data["total"] = 1000;
        // Written through the local transport directly. stageAndSync would also try to send the
        // change at once.
        root.syncEngine().localTransport().queueMutation(
            SyncMutationEnvelope::create(QStringLiteral("create"), QStringLiteral("order"), QStringLiteral("offline_s"),
                                         data, SyncStrategy::cloudFirst));
        // Empty when the row is gone, which is how a settled change looks. Otherwise it gives the
        // stored status, which a send would alter.
        const auto status = [&]() -> std::optional<std::int64_t> {
            auto st = root.appDatabase().database().prepare(
                "SELECT sync_status FROM sync_mutations WHERE local_id = 'offline_s'");
            if (!st.step()) return std::nullopt;
            return st.get<std::int64_t>(0);
        };

        root.authStorage().markLocalDataResetPending(false);
        root.syncService().start();
        // Twice the delay takes the fake clock well past the start-up send, and processEvents then
        // runs what became due. Without both, an unchanged row would prove nothing.
        clock.advance(SyncEngine::kStartupDelay * 2);
        QCoreApplication::processEvents();
        // A send would have marked the row before its request left.
        QCOMPARE(status(), std::optional<std::int64_t>(std::int64_t(SyncStatus::pendingInsert)));

        // With the reset finished, the service is stopped and started again so that a new start-up
        // send is scheduled. The same advance of the clock must now have the opposite effect.
        root.authStorage().finishLocalDataReset();
        root.syncService().stop();
        root.syncService().start();
        clock.advance(SyncEngine::kStartupDelay * 2);
        // The clock is fake but the request is real, so the row's removal has to be waited for.
        QTRY_VERIFY_WITH_TIMEOUT(!status(), 30000);
    }

    void acceptedOrderChangesAreAnnouncedOnce() {
        QTemporaryDir dir;
        StandInCloud::Options o;
        o.dataDirectory = dir.filePath(QStringLiteral("cloud"));
        o.quiet = true;
        StandInCloud cloud(o);
        qiro::testkit::installDefaultRoutes(cloud);
        qiro::common::FakeClock clock;
        CompositionRoot root(appOptions(dir.filePath(QStringLiteral("app")), cloud.baseUrl().toString(), &clock));
        signIn(root);

        // A realtime client on the vendor's channel.
        const QString channel = QStringLiteral("private-vendor.%1").arg(standin::kVendorId);
        QWebSocket socket;
        QStringList events;
        QString socketId;
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &text) {
            const Json frame = qiro::common::json::parseStrict(text.toStdString());
            const QString event = QString::fromStdString(frame.value("event", std::string()));
            if (event == u"pusher:connection_established") {
                // In this protocol "data" is itself JSON packed in a string, so it is parsed a
                // second time.
                const Json data = qiro::common::json::parseStrict(frame["data"].get<std::string>());
                socketId = QString::fromStdString(data["socket_id"].get<std::string>());
            } else if (!event.startsWith(u"pusher")) {
                events << event + u' ' + QString::fromStdString(frame["data"].get<std::string>());
            }
        });
        socket.open(cloud.fake().pusherUrl());
        // The socket id arrives with the first frame, and the signature below cannot be made
        // without it.
        QVERIFY(QTest::qWaitFor([&] { return !socketId.isEmpty(); }, 10000));
        Json subscribe = Json::object();
        subscribe["event"] = "pusher:subscribe";
        subscribe["data"] = Json{{"channel", channel.toStdString()},
                                 {"auth", cloud.fake().pusher().authFor(socketId, channel).toStdString()}};
        socket.sendTextMessage(QString::fromStdString(subscribe.dump()));
        // Pushing before the subscription stands would lose the first announcement, as a channel
        // does not replay past events.
        QVERIFY(cloud.fake().waitForSubscription(channel, 10000));

        synctest::FakeReachability net;
        CloudSyncTransport transport(root.apiClient(), net);
        Json order = Json::object();
        order["total"] = 2000;
        order["status"] = "pending";
        const auto create = SyncMutationEnvelope::create(QStringLiteral("create"), QStringLiteral("order"),
                                                         QStringLiteral("offline_rt"), order, SyncStrategy::cloudFirst);
        Json status = Json::object();
        // The status change names the order by its local id, though the cloud has given it an id
        // of its own by then.
        status["order_id"] = "offline_rt";
        status["status"] = "ready";
        const auto change =
            SyncMutationEnvelope::create(QStringLiteral("update_status"), QStringLiteral("order"),
                                         QStringLiteral("offline_rt"), status, SyncStrategy::cloudFirst);
        const auto first = waitFor(transport.pushBatch({create}));
        waitFor(transport.pushBatch({create})); // a repeat is answered, not announced again
        waitFor(transport.pushBatch({change}));
        const QString id = first.serverIds.value(QStringLiteral("offline_rt"));
        // Three pushes should give two events. After the second arrives, the further 200 ms leave
        // time for a surplus third to show before the count is compared.
        QVERIFY(QTest::qWaitFor([&] { return events.size() >= 2; }, 10000));
        QTest::qWait(200);
        QCOMPARE(events.size(), 2);
        // Entries are "name data", so the start of the text checks the event and the rest its
        // content. The id looked for is the cloud's, not offline_rt.
        QVERIFY2(events[0].startsWith(u"new_order ") && events[0].contains(id), qPrintable(events[0]));
        // What another device's notice says of it: which order, of what kind, for how much.
        QVERIFY2(events[0].contains(QStringLiteral("سفارش جدید ")) && events[0].contains(u"\"total_price\":2000"),
                 qPrintable(events[0]));
        QVERIFY2(events[1].startsWith(u"order_status_changed ") && events[1].contains(u"\"ready\""),
                 qPrintable(events[1]));
    }
};

int main(int argc, char **argv) {
    // The same program is both the test and the app it starts: program name, "--app", phase, data
    // directory and base URL make five arguments. Any other command line goes to Qt Test.
    if (argc == 5 && QByteArray(argv[1]) == "--app") {
        // Has to be set before the QApplication is built, as the platform plugin is chosen there.
        // It lets the child run without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runApp(QByteArray(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    }
    QApplication app(argc, argv);
    SyncEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sync_e2e.moc"
