// The system's print queues as list_system_printers reports them, read from
// a CUPS scheduler the test starts on loopback.

#include "../printers/cups_server.h"
#include "commands/agent_commands.h"
#include "common/async/wait_for.h"

#include <QTest>

using namespace qiro::agent;

// m_cups stays null where CUPS cannot be started. The test that needs real queues then skips
// itself, while the one for an unreachable scheduler runs anyway.
class SystemPrintersTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::CupsServer> m_cups;

private slots:
    void initTestCase() {
        const QString reason = test::CupsServer::unavailableReason();
        // Returns instead of calling QSKIP, which at this point would skip every test in the
        // class.
        if (!reason.isEmpty()) return;
        m_cups = std::make_unique<test::CupsServer>();
        QString error;
        QVERIFY2(m_cups->start(&error), qPrintable(error));
        // Listing needs only the queue's definition, so no printer has to answer at this address.
        QVERIFY2(m_cups->addQueue(QStringLiteral("Kitchen"), QStringLiteral("socket://127.0.0.1:9"), &error),
                 qPrintable(error));
        QVERIFY2(m_cups->addQueue(QStringLiteral("Front_Desk"), QStringLiteral("socket://127.0.0.1:9"), &error),
                 qPrintable(error));
        // Makes Front_Desk the default, while the next calls share only Kitchen. With the two
        // flags set opposite ways on each queue, a mix-up between is_default and is_shared shows.
        QVERIFY2(m_cups->lpadmin({QStringLiteral("-d"), QStringLiteral("Front_Desk")}, &error), qPrintable(error));
        QVERIFY2(m_cups->lpadmin({QStringLiteral("-p"), QStringLiteral("Kitchen"), QStringLiteral("-o"),
                                  QStringLiteral("printer-is-shared=true")},
                                 &error),
                 qPrintable(error));
        QVERIFY2(m_cups->lpadmin({QStringLiteral("-p"), QStringLiteral("Front_Desk"), QStringLiteral("-o"),
                                  QStringLiteral("printer-is-shared=false")},
                                 &error),
                 qPrintable(error));
    }

    void cleanupTestCase() {
        if (m_cups) m_cups->stop();
    }

    void queuesOfTheScheduler() {
        if (!m_cups) QSKIP(qPrintable(test::CupsServer::unavailableReason()));
        CommandContext ctx;
        // The lister is pointed at the test's own scheduler, so queues installed on the machine do
        // not get into the count of two.
        ctx.systemPrinters = std::make_shared<CupsPrinterLister>(m_cups->host(), m_cups->port());
        const Json list = qiro::common::waitFor(list_system_printers(ctx), std::chrono::milliseconds(60000));
        QVERIFY(list.is_array());
        QCOMPARE(list.size(), std::size_t(2));
        // Indexed by name because the test does not rely on the order in which the queues are
        // listed.
        std::map<std::string, Json> byName;
        for (const Json &p : list)
            byName[p["name"].get<std::string>()] = p;
        // Checked first, since operator[] on the map would quietly insert a null entry for a
        // missing queue.
        QVERIFY(byName.count("Kitchen") && byName.count("Front_Desk"));
        QCOMPARE(byName["Front_Desk"]["is_default"].get<bool>(), true);
        QCOMPARE(byName["Kitchen"]["is_default"].get<bool>(), false);
        QCOMPARE(byName["Kitchen"]["is_shared"].get<bool>(), true);
        QCOMPARE(byName["Front_Desk"]["is_shared"].get<bool>(), false);
        QCOMPARE(QString::fromStdString(byName["Kitchen"]["state"].get<std::string>()), QStringLiteral("ready"));
        QStringList keys;
        // Compares the order of the keys as well as their names; the expected order is not
        // alphabetical, so it has to survive in the JSON object.
        for (auto it = list[0].begin(); it != list[0].end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, QStringList({"name", "system_driver", "is_default", "is_shared", "state"}));
    }

    void unreachableSchedulerFailsTheCommand() {
        CommandContext ctx;
        // No print system is expected on this port, so the connection itself fails.
        ctx.systemPrinters = std::make_shared<CupsPrinterLister>(QStringLiteral("127.0.0.1"), 9);
        bool failed = false;
        try {
            qiro::common::waitFor(list_system_printers(ctx), std::chrono::milliseconds(60000));
        } catch (const std::exception &e) {
            // The command's failure comes out of waitFor as an exception. Only the prefix is
            // compared, leaving the detail after it free; a call that returns normally leaves
            // failed false.
            failed = QString::fromUtf8(e.what()).startsWith(QLatin1String("Cannot reach the print system: "));
        }
        QVERIFY(failed);
    }
};

QTEST_MAIN(SystemPrintersTest)
#include "tst_system_printers.moc"
