// The running app's services (the real composition root) against the
// stand-in cloud with its internet cut: a counter confirms, prepares and
// readies one order and takes its payment (it stays ready), asks for payment
// on a second and records its cash payment, and cancels a third. Each change shows at once and waits in the
// queue; the app is killed as its first push reaches the cloud and started
// again; every change reaches the cloud exactly once, in the order made.

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "harness/app_window_harness.h"
#include "harness/child_app.h"

#include "app/composition_root.h"
#include "common/async/wait_for.h"
#include "common/sqlite/statement.h"
#include "core/database/app_database.h"
#include "core/networking/network_service.h"
#include "core/platform/device/app_paths.h"
#include "core/storage/secure_storage.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_engine.h"
#include "core/sync/sync_service.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/orders/data/orders_repository.h"
#include "features/orders/state/orders_providers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>

using namespace qiro::app;
using namespace qiro::app::orders;
using qiro::common::waitFor;
using qiro::testkit::StandInCloud;
namespace standin = qiro::testkit::standin;

namespace {

CompositionRootOptions offlineAppOptions(const QString &dataDir, const QString &baseUrl) {
    CompositionRootOptions o;
    o.env = AppEnv::forBaseUrl(baseUrl);
    o.paths = std::make_unique<FixedAppPaths>(dataDir);
    o.secureStorage = std::make_unique<FakeSecureStorage>();
    o.agentStarter = [](const QString &, const QStringList &) { return true; };
    // A till that is not the branch's hub: what it changes offline waits in its own queue.
    qiro::app::lan::LanHubOptions noHub;
    noHub.enabled = false;
    o.lanHub = std::move(noHub);
    return o;
}

void signInOwner(CompositionRoot &root) {
    waitFor(root.authController().bootstrap());
    const AuthSession session =
        waitFor(root.authRepository().signinWithPassword(standin::kOwnerPhone, standin::kOwnerPassword));
    waitFor(root.authController().setSession(session));
}

void tell(const QByteArray &line) {
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

std::string listen() {
    std::string line;
    std::getline(std::cin, line);
    return line;
}

PlaceOrderRequest counterOrder(int n) {
    PlaceOrderRequest r;
    r.branchId = standin::kBranchCenterId;
    r.venueName = QStringLiteral("کافه نارنج");
    r.status = QStringLiteral("pending");
    PlaceOrderItemRequest item;
    item.foodId = QStringLiteral("food-latte");
    item.foodName = QStringLiteral("لاته");
    item.quantity = n;
    item.unitPrice = 95000;
    item.subtotal = 95000 * n;
    item.totalPrice = 95000 * n;
    r.items = {item};
    r.subtotal = 95000 * n;
    r.total = 95000 * n;
    return r;
}

QByteArray fail(const QString &why) { return "FAIL " + why.toUtf8(); }

// Phase 1: three orders placed online; the cloud is cut; the changes are made
// through the list (as the detail screen does) and must show at once, marked
// as waiting. Killed by the test when its first push reaches the cloud.
int runCounter(const QString &dataDir, const QString &baseUrl) {
    CompositionRoot root(offlineAppOptions(dataDir, baseUrl));
    signInOwner(root);
    QStringList ids;
    for (int n = 1; n <= 3; ++n)
        ids << waitFor(root.ordersRepository().createOrder(counterOrder(n))).data.id;
    OrdersListNotifier &list = root.ordersList();
    OrdersQuery query;
    query.branchId = standin::kBranchCenterId;
    list.setQuery(query);
    if (!QTest::qWaitFor([&] { return !list.isLoading() && list.find(ids[2]); }, 30000)) {
        tell(fail(QStringLiteral("orders not listed")));
        return 5;
    }
    tell("READY " + ids.join(u' ').toUtf8());
    if (listen() != "CUT") return 3;
    (void)apptest::waitUntilCloud(root, false);

    const QString a = ids[0], b = ids[1], c = ids[2];
    waitFor(list.changeStatus(a, QStringLiteral("confirmed"), std::nullopt));
    waitFor(list.changeStatus(a, QStringLiteral("preparing"), 12));
    waitFor(list.changeStatus(a, QStringLiteral("ready"), std::nullopt));
    // Paid at the till without confirming (the dialog then asks "pending"): a ready order stays ready.
    Json atTheTill = Json::object();
    atTheTill["amount"] = 95000;
    atTheTill["payment_method"] = "cash";
    atTheTill["advance_to_status"] = "pending";
    waitFor(list.recordPayment(a, atTheTill));
    waitFor(list.markWaitingPayment(b, QStringLiteral("پرداخت در صندوق")));
    Json cash = Json::object();
    cash["amount"] = 190000;
    cash["payment_method"] = "cash";
    cash["advance_to_status"] = "confirmed";
    waitFor(list.recordPayment(b, cash));
    waitFor(list.cancelWith(c, QStringLiteral("مشتری منصرف شد"), QStringLiteral("auto"), Json::array()));

    // Shown at once here, and marked as waiting.
    const auto shows = [&](const QString &id, const char *status) {
        const Order *o = list.find(id);
        return o && o->status == QLatin1String(status);
    };
    if (!shows(a, "ready") || !shows(b, "confirmed") || !shows(c, "cancelled")) {
        tell(fail(QStringLiteral("changes not shown")));
        return 6;
    }
    if (!list.find(b)->isPaid || list.find(b)->payments.size() != 1 || !list.find(a)->isPaid) {
        tell(fail(QStringLiteral("payment not shown")));
        return 6;
    }
    if (!QTest::qWaitFor([&] { return list.isWaiting(a) && list.isWaiting(b) && list.isWaiting(c); }, 10000)) {
        tell(fail(QStringLiteral("changes not marked as waiting")));
        return 7;
    }
    // The stored row says the same as the list.
    if (const auto row = root.appDatabase().getLocalOrderById(a);
        !row || row->value("status", std::string()) != "ready") {
        tell(fail(QStringLiteral("stored row moved back")));
        return 6;
    }
    tell("STAGED " + QByteArray::number(root.syncEngine().localTransport().waitingCount()));
    if (listen() != "RESTORE") return 3;
    (void)apptest::waitUntilCloud(root, true);
    return QCoreApplication::exec(); // killed meanwhile
}

// Phase 2: the app started again on the same folder; what was changed before
// the kill reads back here, and the queue drains once the cloud answers.
int runAgain(const QString &dataDir, const QString &baseUrl, const QStringList &ids) {
    CompositionRoot root(offlineAppOptions(dataDir, baseUrl));
    signInOwner(root);
    const bool settled = QTest::qWaitFor(
        [&] {
            root.syncService().refresh();
            return root.syncService().waitingCount() == 0 && !root.syncEngine().isDraining();
        },
        120000);
    if (!settled) {
        tell(fail(QStringLiteral("queue not drained")));
        return 4;
    }
    // The cloud's copies now: the payment is on it once.
    QStringList states;
    for (const QString &id : ids) {
        const ApiResponse<Order> answer = waitFor(root.ordersRepository().getOrder(id));
        states << QStringLiteral("%1:%2:%3:%4")
                      .arg(answer.data.status)
                      .arg(answer.data.payments.size())
                      .arg(answer.isOffline ? 1 : 0)
                      .arg(root.ordersList().isWaiting(id) ? 1 : 0);
    }
    tell("DONE " + states.join(u' ').toUtf8() + " " + QByteArray::number(root.syncService().setAsideCount()));
    return 0;
}

using AppProcess = apptest::ChildApp;

} // namespace

class OrdersOfflineEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void offlineOrderChangesReachTheCloudOnceAcrossAKill() {
        QTemporaryDir dir;
        StandInCloud::Options o;
        o.dataDirectory = dir.filePath(QStringLiteral("cloud"));
        o.quiet = true;
        StandInCloud cloud(o);
        qiro::testkit::installDefaultRoutes(cloud);
        const QString appDir = dir.filePath(QStringLiteral("app"));
        const QString base = cloud.baseUrl().toString();

        QStringList ids;
        {
            AppProcess app;
            app.start({QStringLiteral("--counter"), appDir, base});
            QVERIFY2(app.waitFor("READY"), app.out.constData());
            ids = QString::fromUtf8(app.lineAfter("READY")).split(u' ', Qt::SkipEmptyParts);
            QCOMPARE(ids.size(), 3);
            qiro::testkit::setStandInReachable(cloud, false);
            app.send("CUT");
            QVERIFY2(app.waitFor("STAGED"), app.out.constData());
            QCOMPARE(app.lineAfter("STAGED"), QByteArray("7"));
            qiro::testkit::setStandInReachable(cloud, true);
            bool killed = false;
            QObject::connect(&cloud.fake(), &qiro::testkit::FakeCloud::requestRecorded, &app.process,
                             [&](const QString &path) {
                                 if (killed || path != u"/v1/vendor/sync/push") return;
                                 killed = true;
                                 ::kill(static_cast<pid_t>(app.process.processId()), SIGKILL);
                             });
            app.send("RESTORE");
            QVERIFY(QTest::qWaitFor([&] { return app.process.state() == QProcess::NotRunning; }, 90000));
            QVERIFY(killed);
            QCOMPARE(app.process.exitStatus(), QProcess::CrashExit);
        }
        {
            AppProcess app;
            app.start(QStringList{QStringLiteral("--again"), appDir, base} + ids);
            QVERIFY2(app.waitFor("DONE", 150000), app.out.constData());
            // Ready; confirmed by its payment, which it holds once; cancelled;
            // each the cloud's copy, none waiting; nothing set aside.
            QCOMPARE(QString::fromUtf8(app.lineAfter("DONE")),
                     QStringLiteral("ready:1:0:0 confirmed:1:0:0 cancelled:0:0:0 0"));
            QVERIFY(QTest::qWaitFor([&] { return app.process.state() == QProcess::NotRunning; }, 30000));
            QCOMPARE(app.process.exitCode(), 0);
        }

        // Each change applied exactly once, an order's changes in the order made.
        std::map<QString, QStringList> byOrder;
        auto st = cloud.db().prepare(
            "SELECT local_id, action, data FROM sync_applied WHERE entity = 'order' AND action != 'create' ORDER BY seq");
        int applied = 0;
        while (st.step()) {
            ++applied;
            const Json data = qiro::common::json::parseStrict(st.get<QString>(2).toStdString());
            const QString action = st.get<QString>(1);
            byOrder[st.get<QString>(0)] << (action == u"update_status"
                                                ? QString::fromStdString(data.value("status", std::string()))
                                                : action);
        }
        QCOMPARE(applied, 7);
        QCOMPARE(byOrder[ids[0]], (QStringList{"confirmed", "preparing", "ready", "record_payment"}));
        QCOMPARE(byOrder[ids[1]], (QStringList{"waiting_payment", "record_payment"}));
        QCOMPARE(byOrder[ids[2]], QStringList{"cancel"});
    }
};

int main(int argc, char **argv) {
    if (argc >= 4 && (QByteArray(argv[1]) == "--counter" || QByteArray(argv[1]) == "--again")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const QString dataDir = QString::fromLocal8Bit(argv[2]);
        const QString base = QString::fromLocal8Bit(argv[3]);
        if (QByteArray(argv[1]) == "--counter") return runCounter(dataDir, base);
        QStringList ids;
        for (int i = 4; i < argc; ++i)
            ids << QString::fromLocal8Bit(argv[i]);
        return runAgain(dataDir, base, ids);
    }
    QApplication app(argc, argv);
    OrdersOfflineEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_orders_offline_e2e.moc"
