// Starts the real agent program and stops it the way the session does.
#include "qiro_test_paths.h"
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestAgentProgram : public QObject {
    Q_OBJECT
private slots:
    void stopsCleanlyOnSignal_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void stopsCleanlyOnSignal() {
        QFETCH(int, signal);
        QTemporaryDir home;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        // Nothing of the real user's: config, cache, keyring, LAN or ports.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("QIRO_AGENT_PRESENCE"), QStringLiteral("off"));
        env.insert(QStringLiteral("QIRO_LOCAL_SERVER_ADDRESS"), QStringLiteral("127.0.0.1"));
        env.insert(QStringLiteral("QIRO_LOCAL_SERVER_PORTS"), QStringLiteral("0"));
        env.insert(QStringLiteral("ENV_FILE"), QStringLiteral(".env.qiro-test-none"));
        QProcess agent;
        agent.setProcessEnvironment(env);
        agent.setProcessChannelMode(QProcess::MergedChannels);
        agent.start(qiro_test_paths::binDir() + QStringLiteral("/qiro_print_agent"), {QStringLiteral("--minimized")});
        QVERIFY(agent.waitForStarted());
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += agent.readAll()).contains("started"), 10000);

        ::kill(static_cast<pid_t>(agent.processId()), signal);
        QVERIFY(agent.waitForFinished(10000));
        out += agent.readAll();
        QCOMPARE(agent.exitStatus(), QProcess::NormalExit);
        QCOMPARE(agent.exitCode(), 0);
        QVERIFY2(out.contains("stopped"), out.constData());
        QVERIFY2(out.contains("Local LAN HTTP server listening on port"), out.constData());
        QVERIFY2(out.contains("Servicing stop complete"), out.constData());

        // The same lines reach the log file, in the agent's line format.
        QFile log(home.path() + QStringLiteral("/Qiro/qiro_print_agent/logs/agent.log"));
        QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
        const QByteArray firstLine = log.readLine();
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d INFO [^\]]+\] .*started)"))
                     .match(QString::fromUtf8(firstLine))
                     .hasMatch(),
                 firstLine.constData());
    }
};

QTEST_GUILESS_MAIN(TestAgentProgram)
#include "test_agent_program.moc"
