/*
 * Checks the sync status line in two ways: the wording alone, from plain values in a data table,
 * and the live widget over a real engine, service and local database with fake cloud, hub,
 * reachability and clock. The live test is one sequence whose steps depend on each other: settled,
 * offline, two queued changes, one refused after reconnecting, then retried. The widget is never
 * told its text; the test changes the network or the cloud's answers and waits for the line to
 * follow.
 */
#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include "qiro_test_paths.h"

#include "common/async/clock.h"
#include "common/async/wait_for.h"
#include "core/database/app_database.h"
#include "core/platform/database/database_connection.h"
#include "core/platform/device/app_paths.h"
#include "core/sync/sync_engine.h"
#include "core/sync/sync_service.h"
#include "core/sync/sync_status_indicator.h"
#include "core/theme/app_theme.h"
#include "sync_test_support.h"

using namespace qiro::app;
using qiro::common::waitFor;

class SyncIndicatorTest : public QObject {
    Q_OBJECT

private slots:
    void linesForEachState_data() {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("syncing");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("setAside");
        QTest::addColumn<QString>("line");
        QTest::newRow("settled") << true << false << 0 << 0 << "همه تغییرات ارسال شده است";
        // The count goes in as the int 12 and must come out in Persian digits, ۱۲.
        QTest::newRow("sending") << true << true << 12 << 0 << "در حال ارسال ۱۲ تغییر…";
        // Both counts are non-zero here, so the queue part comes first and the refused part
        // follows after a comma.
        QTest::newRow("offline") << false << false << 3 << 1 << "آفلاین؛ ۳ تغییر در صف ارسال، ۱ تغییر را سرور نپذیرفت";
    }
    void linesForEachState() {
        QFETCH(bool, online);
        QFETCH(bool, syncing);
        QFETCH(int, waiting);
        QFETCH(int, setAside);
        QTEST(SyncStatusIndicator::describe(online, syncing, waiting, setAside), "line");
    }

    // The indicator over a real queue: waiting changes offline, then one the
    // cloud refused with its retry button; light and dark, right to left.
    void followsTheQueueAndShowsRetry() {
        QTemporaryDir dir;
        FixedAppPaths paths(dir.path());
        DatabaseConnection connection(paths);
        AppDatabase db(connection);
        LocalDbTransport local(db);
        synctest::FakeTransport cloud(QStringLiteral("cloud"));
        synctest::FakeTransport hub(QStringLiteral("hub"));
        hub.available = false;
        synctest::FakeReachability net;
        qiro::common::FakeClock clock;
        // Locals are destroyed in reverse order, so the service goes before the engine, and the
        // engine before the fakes and database it was built from.
        SyncEngine engine(SyncEngine::Deps{local, cloud, hub, net, nullptr, {}, clock});
        SyncService service(engine, clock);
        service.start();

        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        // The window owns the indicator. It is declared after the service, so the indicator is
        // deleted while the service still exists.
        auto *indicator = new SyncStatusIndicator(service, &window);
        window.resize(600, 44);
        indicator->resize(600, 44);
        window.show();

        // A failed check inside this lambda returns from the lambda only; the test is marked
        // failed but its later steps still run.
        const auto shoot = [&](const QString &name) {
            for (bool dark : {false, true}) {
                AppTheme::apply(&window, dark ? AppTheme::dark() : AppTheme::light());
                // Lets events queued by the theme change run before the colour is read and the
                // window is grabbed.
                QApplication::processEvents();
                // The line takes each theme's colour, set once per theme change rather than per queue move.
                QCOMPARE(indicator->findChild<QWidget *>(QStringLiteral("sync_status_text"))
                             ->palette()
                             .color(QPalette::WindowText),
                         (dark ? AppTheme::dark() : AppTheme::light()).colors.onSurfaceVariant);
                const QString dirPath = qiro_test_paths::binaryDir() + QStringLiteral("/screenshots/");
                QDir().mkpath(dirPath);
                QVERIFY(window.grab().save(dirPath +
                                           QStringLiteral("sync_indicator_%1_%2.png")
                                               .arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light"))));
            }
        };

        QTRY_COMPARE(indicator->text(), QStringLiteral("همه تغییرات ارسال شده است"));
        shoot(QStringLiteral("settled"));

        // A new line repaints the indicator: the window around it is not laid out again for it.
        struct LayoutRequests : QObject {
            int count = 0;
            bool eventFilter(QObject *, QEvent *e) override {
                if (e->type() == QEvent::LayoutRequest) ++count;
                // Returning false passes the event on, so counting does not alter how the widgets
                // behave.
                return false;
            }
        } requests;
        window.installEventFilter(&requests);
        indicator->installEventFilter(&requests);
        net.set(false);
        // With nothing waiting, the offline line is the single word, without a queue part.
        QTRY_COMPARE(indicator->text(), QStringLiteral("آفلاین"));
        // Layout requests are posted, not sent at once; flushing them here keeps a pending one
        // from slipping past the zero check.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(requests.count, 0);
        window.removeEventFilter(&requests);
        indicator->removeEventFilter(&requests);

        // Both changes are staged while offline, so they stay queued and the line counts ۲.
        for (const char *id : {"a", "b"})
            waitFor(engine.stageAndSync(SyncMutationEnvelope::create(QStringLiteral("create"), QStringLiteral("order"),
                                                                     QString::fromLatin1(id), Json::object(),
                                                                     SyncStrategy::cloudFirst)));
        QTRY_COMPARE(indicator->text(), QStringLiteral("آفلاین؛ ۲ تغییر در صف ارسال"));
        // The lookup also finds hidden children, so the button must already exist while there is
        // nothing to retry.
        QVERIFY(!indicator->findChild<QToolButton *>(QStringLiteral("sync_retry_button"))->isVisible());
        shoot(QStringLiteral("offline"));

        // Set before the network returns, so the first batch sent already meets it: "a" succeeds
        // and "b" is refused, turning two waiting into none waiting and one set aside.
        cloud.respond = [](const std::vector<SyncMutationEnvelope> &batch) {
            SyncBatchResult r;
            for (const auto &e : batch)
                if (e.localId == u"b")
                    r.addFailure(e.localId, QStringLiteral("ناقص"));
                else
                    r.succeededIds << e.localId;
            return r;
        };
        net.set(true);
        QTRY_COMPARE(indicator->text(), QStringLiteral("همه تغییرات ارسال شده است، ۱ تغییر را سرور نپذیرفت"));
        auto *retry = indicator->findChild<QToolButton *>(QStringLiteral("sync_retry_button"));
        QVERIFY(retry->isVisible());
        shoot(QStringLiteral("refused"));

        // Drops the scripted refusal first, so that the retried "b" is accepted and both the
        // refused part and the button disappear.
        cloud.respond = nullptr;
        retry->click();
        QTRY_COMPARE(indicator->text(), QStringLiteral("همه تغییرات ارسال شده است"));
        QVERIFY(!retry->isVisible());
    }
};

QTEST_MAIN(SyncIndicatorTest)
#include "tst_sync_indicator.moc"
