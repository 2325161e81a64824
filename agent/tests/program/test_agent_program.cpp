// Starts the real agent program and stops it the way the session does.
#include <QProcess>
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
    QProcess agent;
    agent.setProcessChannelMode(QProcess::MergedChannels);
    agent.start(QStringLiteral(QIRO_BIN_DIR "/qiro_print_agent"), {QStringLiteral("--minimized")});
    QVERIFY(agent.waitForStarted());
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += agent.readAll()).contains("started"), 10000);

    ::kill(static_cast<pid_t>(agent.processId()), signal);
    QVERIFY(agent.waitForFinished(10000));
    out += agent.readAll();
    QCOMPARE(agent.exitStatus(), QProcess::NormalExit);
    QCOMPARE(agent.exitCode(), 0);
    QVERIFY2(out.contains("stopped"), out.constData());
  }
};

QTEST_GUILESS_MAIN(TestAgentProgram)
#include "test_agent_program.moc"
