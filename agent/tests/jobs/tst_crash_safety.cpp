// A real agent process killed while a job is being submitted: after the
// restart the job waits for the operator and the printer got the ticket once.

#include "db/database.h"
#include "db/intake.h"
#include "db/jobs.h"
#include "db/printer_configs.h"
#include "qiro_test_paths.h"
#include "testkit/printer/printer_simulator.h"

#include <QProcess>
#include <QtTest>

using namespace qiro::agent;
using qiro::testkit::PrinterSimulator;

// Drives two agent processes in turn over one database file. The test reads the same file through
// its own pool, so it sees what the killed process had stored.
class TestCrashSafety : public QObject {
    Q_OBJECT

    std::unique_ptr<QProcess> startAgent(const QString &db, const QString &artifacts, int holdMs) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QIRO_TEST_HOLD_AFTER_SUBMIT_MS"), QString::number(holdMs));
        // The agent creates a QGuiApplication, which needs a display unless the offscreen platform
        // is chosen.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        // The child's error output appears in the test's own output, including the line it prints
        // after a submission.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(qiro_test_paths::binaryDir() + QStringLiteral("/tests/qiro_test_print_agent"), {db, artifacts});
        return p;
    }

private slots:
    void killedWhileSubmitting() {
        PrinterSimulator sim;
        QTemporaryDir dir;
        const QString dbPath = dir.filePath(QStringLiteral("agent.db"));
        const QString artifacts = dir.filePath(QStringLiteral("print-artifacts"));
        DbPool pool = initDatabase(dbPath).pool;
        PrinterConfig printer;
        printer.id = QUuid::createUuid();
        printer.name = QStringLiteral("Kitchen");
        printer.endpoint = PrinterEndpoint::escPosTcp(QStringLiteral("127.0.0.1"), sim.port(), {});
        printer.created_at = printer.updated_at = QDateTime::currentDateTimeUtc();
        savePrinterConfig(pool, printer);
        ServerPrintJob job;
        job.id = QStringLiteral("srv-crash");
        job.location_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        job.kind = QStringLiteral("kitchen_ticket");
        job.target_printer_id = printer.id.toString(QUuid::WithoutBraces);
        job.created_at = QDateTime::currentDateTimeUtc();
        job.payload = qiro::common::json::Json{{"order_id", 77}, {"status", "approved"}};
        const QUuid id = ingestPrintJob(pool, job).job.id;

        // The 60 s hold outlasts the waits up to the kill, at most 5 + 20 + 5 = 30 s, so the agent
        // cannot store an outcome first.
        auto agent = startAgent(dbPath, artifacts, 60000);
        QVERIFY(agent->waitForStarted(5000));
        // The cut ends a ticket, so seeing it means the paper came out before the process is
        // killed.
        QVERIFY(sim.waitForCut(1, 20000));
        QVERIFY(QTest::qWaitFor([&] { return getJob(pool, id)->state == JobState::SUBMITTING; }, 5000));
        agent->kill(); // SIGKILL
        QVERIFY(agent->waitForFinished(5000));
        // The kill left the row as it was: nothing recorded whether the ticket was printed, and
        // that is the doubt the restart has to settle.
        QCOMPARE(getJob(pool, id)->state, JobState::SUBMITTING);

        // No hold this time: if the restarted agent did submit the job again, the second ticket
        // would come out promptly and be counted below.
        auto again = startAgent(dbPath, artifacts, 0);
        QVERIFY(again->waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([&] { return getJob(pool, id)->state == JobState::FAILED; }, 20000));
        const PrintJobRecord after = *getJob(pool, id);
        QCOMPARE(after.last_error_code.value_or(QString()), QStringLiteral("RESTART_RECONCILIATION_REQUIRED"));
        QTest::qWait(1500); // the restarted agent has every chance to print it again
        QCOMPARE(getJob(pool, id)->state, JobState::FAILED);
        QCOMPARE(sim.tickets().size(), 1);
        int ticketConnections = 0;
        // Connections that carried no bytes are left out, so one that was merely opened and closed
        // does not count as a ticket.
        for (const auto &c : sim.connections())
            ticketConnections += c.bytes.isEmpty() ? 0 : 1;
        QCOMPARE(ticketConnections, 1);
        again->terminate();
        if (!again->waitForFinished(5000)) again->kill();
    }
};

QTEST_MAIN(TestCrashSafety)
#include "tst_crash_safety.moc"
