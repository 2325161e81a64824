// The local database survives the app being killed in the middle of writes:
// a child process writes committed batches in a loop (synced, or unsynced and
// reported once on disk) and is killed with SIGKILL; the file must then pass an integrity check and hold every batch the
// child reported as committed.

#include "common/sqlite/database.h"
#include "common/sqlite/statement.h"
#include "core/database/app_database.h"
#include "core/platform/database/database_connection.h"
#include "core/platform/device/app_paths.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>

using namespace qiro::app;
using qiro::common::json::Json;

namespace {

FixedAppPaths pathsIn(const QString &dir) { return FixedAppPaths(dir, dir, dir); }

Json order(const QString &id) {
    Json o = Json::object();
    o["id"] = id.toStdString();
    o["status"] = "pending";
    o["fulfillment_type"] = "dine_in";
    o["order_source"] = "pos_app";
    o["placed_at"] = "2026-12-17T08:00:00Z";
    o["items"] = Json::array({Json{{"name", "چای"}, {"quantity", 2}, {"note", std::string(400, 'x')}}});
    return o;
}

void writeBatch(AppDatabase &db, int batch) {
    std::vector<Json> orders;
    for (int i = 0; i < 4; ++i)
        orders.push_back(order(QStringLiteral("ord-%1-%2").arg(batch).arg(i)));
    db.upsertLocalOrders(orders);
    db.insert(SyncMutationsCompanion{.localId = QStringLiteral("ord-%1-0").arg(batch),
                                     .entityType = QStringLiteral("order"),
                                     .action = QStringLiteral("create"),
                                     .payload = QStringLiteral("{}"),
                                     .syncStatus = std::int64_t(1),
                                     .updatedAt = QDateTime::currentDateTime()},
              InsertMode::InsertOrReplace);
}

void report(int batch) {
    std::printf("%d\n", batch);
    std::fflush(stdout);
}

// The child: writes batches until killed, reporting each commit on stdout.
// Unsynced, as the hub takes its workers' orders: a few commits at a time
// without a sync each, reported once the log's sync (off the event thread)
// has them on disk, while the log's checkpoints run on a thread of their own.
int runWriter(const QString &dir, int start, bool unsynced) {
    const FixedAppPaths paths = pathsIn(dir);
    auto connection = createDatabaseConnection(paths);
    AppDatabase db(*connection);
    if (!unsynced) {
        for (int batch = start; batch < start + 200000; ++batch) {
            db.transaction([&] { writeBatch(db, batch); });
            report(batch);
        }
        return 0;
    }
    std::function<void(int)> writeFrom = [&](int batch) {
        for (int i = 0; i < 3; ++i)
            db.transactionUnsynced([&] { writeBatch(db, batch + i); });
        db.afterDurable([&, batch] {
            for (int i = 0; i < 3; ++i)
                report(batch + i);
            QTimer::singleShot(0, [&, batch] { writeFrom(batch + 3); });
        });
    };
    writeFrom(start);
    return QCoreApplication::exec();
}

} // namespace

class TestCrashRecovery : public QObject {
    Q_OBJECT

private slots:
    void survivesSigkillDuringWrites() {
        QTemporaryDir dir;
        int next = 0;
        size_t reported = 0; // batches reported committed over all rounds
        for (int round = 0; round < 4; ++round) {
            QProcess child;
            child.setProcessChannelMode(QProcess::SeparateChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {round % 2 ? QStringLiteral("--unsynced-writer") : QStringLiteral("--writer"), dir.path(),
                         QString::number(next)});
            QVERIFY(child.waitForStarted(30000));
            // Let it commit a good number of batches, then kill it mid-write.
            int lastCommitted = -1;
            QByteArray pending;
            QDeadlineTimer deadline(60000);
            while (lastCommitted < next + 150 && !deadline.hasExpired()) {
                if (!child.waitForReadyRead(1000) && child.state() != QProcess::Running) break;
                pending += child.readAllStandardOutput();
                const int cut = pending.lastIndexOf('\n');
                if (cut < 0) continue;
                const QList<QByteArray> lines = pending.left(cut).split('\n');
                pending = pending.mid(cut + 1);
                lastCommitted = lines.last().trimmed().toInt();
            }
            QVERIFY2(lastCommitted >= next + 150, child.readAllStandardError().constData());
            ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            // The file opens cleanly and holds every reported batch.
            const FixedAppPaths paths = pathsIn(dir.path());
            auto connection = createDatabaseConnection(paths);
            AppDatabase db(*connection);
            auto &sql = db.database();
            QCOMPARE(QString::fromStdString(sql.pragmaValue("integrity_check")), QStringLiteral("ok"));
            for (int batch = next; batch <= lastCommitted; ++batch) {
                auto st = sql.prepare("SELECT COUNT(*) FROM local_orders WHERE id LIKE ?");
                st.bind(1, QStringLiteral("ord-%1-%%").arg(batch));
                QVERIFY(st.step());
                QCOMPARE(st.get<std::int64_t>(0), 4);
            }
            // A batch is whole or absent: the queue row and its orders agree.
            auto st = sql.prepare("SELECT COUNT(*) FROM sync_mutations m WHERE NOT EXISTS "
                                  "(SELECT 1 FROM local_orders o WHERE o.id = m.local_id)");
            QVERIFY(st.step());
            QCOMPARE(st.get<std::int64_t>(0), 0);
            reported += size_t(lastCommitted - next + 1);
            QVERIFY(db.getUnsettledMutations().size() >= reported);
            next = lastCommitted + 1000;
        }
    }
};

int main(int argc, char **argv) {
    const bool unsynced = argc == 4 && std::strcmp(argv[1], "--unsynced-writer") == 0;
    if (argc == 4 && (unsynced || std::strcmp(argv[1], "--writer") == 0)) {
        QCoreApplication app(argc, argv);
        return runWriter(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), unsynced);
    }
    QCoreApplication app(argc, argv);
    TestCrashRecovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_crash_recovery.moc"
