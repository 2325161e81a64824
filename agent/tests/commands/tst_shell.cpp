// The agent's shell: one agent per user session (a second start hands over
// and ends, with --pair asking for a pairing session), and the launch-at-log-on
// entry.

#include "shell/launch_at_logon.h"
#include "shell/single_instance.h"

#include "qiro_test_paths.h"
#include "testkit/cloud/fake_cloud.h"
#include "testkit/stand_in_print_agent/print_agent_pairing_routes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace qiro::agent;

namespace {

// Agents started with the same home share one data folder and so meet on one server name, while a
// fresh home keeps them apart from an agent the user really runs. In the tests home is declared
// before the processes, so on a failed check QProcess's destructor ends them before the folder is
// deleted.
QProcessEnvironment agentEnvironment(const QTemporaryDir &home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("QIRO_AGENT_PRESENCE"), QStringLiteral("off"));
    env.insert(QStringLiteral("QIRO_LOCAL_SERVER_ADDRESS"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("QIRO_LOCAL_SERVER_PORTS"), QStringLiteral("0"));
    // Nothing listens here: the cloud loops fail quietly on loopback.
    env.insert(QStringLiteral("SERVER_BASE_URL"), QStringLiteral("http://127.1:9"));
    env.insert(QStringLiteral("WS_BASE_URL"), QStringLiteral("ws://127.1:9"));
    env.insert(QStringLiteral("ENV_FILE"), QStringLiteral(".env.qiro-shell-test-none"));
    // secondStartWithPairStartsPairing looks for this same value in the pairing session that
    // reaches the fake cloud.
    env.insert(QStringLiteral("LOCAL_AGENT_KEY"), QStringLiteral("shell-test-key"));
    // The offscreen platform lets the agent create its window on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Reads in slices of up to 200 ms and appends to seen, so a text split over two reads is still
// found and one that came earlier matches at once. A process that has ended without printing the
// text gives false without waiting out the timeout. It blocks this process's event loop, so it
// does not suit a test that serves the agent itself.
bool waitForOutput(QProcess &process, QByteArray &seen, const QByteArray &text, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!seen.contains(text) && timer.elapsed() < timeoutMs) {
        if (process.state() == QProcess::NotRunning) return false;
        process.waitForReadyRead(200);
        seen += process.readAll();
    }
    return seen.contains(text);
}

// The same, turning this process's event loop (a fake cloud may live here).
bool waitForOutputLooping(QProcess &process, QByteArray &seen, const QByteArray &text, int timeoutMs) {
    QTest::qWaitFor(
        [&] {
            // The wait also stops when the process ends, so its own result says nothing about the
            // text; the check after the last read decides.
            seen += process.readAll();
            return seen.contains(text) || process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    // Picks up what the process wrote between the last poll and its end or the timeout.
    seen += process.readAll();
    return seen.contains(text);
}

} // namespace

// Each test makes its own socket name or temporary folder where it needs one, so none depends on
// what another left behind. The slot ending in _data feeds rows to the slot of the same name.
class ShellTest : public QObject {
    Q_OBJECT

private slots:
    void secondInstanceInTheSameProcessSpace() {
        // The process id keeps test runs that go on at the same time from claiming each other's
        // name.
        const QString name = QStringLiteral("qiro-print-agent-test-%1").arg(QCoreApplication::applicationPid());
        AgentSingleInstance first(name);
        QVERIFY(first.claimOrHandOver());
        QSignalSpy shown(&first, &AgentSingleInstance::showRequested);
        AgentSingleInstance second(name);
        // False means the name was already claimed and this instance should end; the first
        // instance then hears of it as showRequested.
        QVERIFY(!second.claimOrHandOver());
        // wait() counts only signals emitted while it runs, and it turns the event loop that the
        // first instance needs to read the message, since both live in this thread.
        QVERIFY(shown.wait(5000));
        QCOMPARE(shown.count(), 1);
    }

    // The app's ask for the pairing code keeps its connection until the agent
    // answers on it; a plain show request is still only a show request.
    void pairingCodeRequestIsAnsweredOnItsConnection() {
        const QString name = QStringLiteral("qiro-print-agent-answer-%1").arg(QCoreApplication::applicationPid());
        AgentSingleInstance agent(name);
        QVERIFY(agent.claimOrHandOver());
        QSignalSpy shown(&agent, &AgentSingleInstance::showRequested);
        int asked = 0;
        // The signal carries a callable bound to the asking connection, so the handler can reply
        // without knowing the socket.
        connect(&agent, &AgentSingleInstance::pairingCodeRequested, this,
                [&asked](const qiro::common::LocalSingleInstance::Answer &answer) {
                    ++asked;
                    answer(QByteArrayLiteral(R"({"pairing_identifier":"AB12CD","paired":false})"));
                });

        QLocalSocket app;
        app.connectToServer(name);
        QVERIFY(app.waitForConnected(5000));
        // Written by hand to pin the line format: the show message on one line, then the start
        // arguments as a JSON array on the next. The argument in that array is what turns a show
        // request into a request for the code.
        app.write(QByteArray(AgentSingleInstance::kShowMessage) + "\n[\"" +
                  qiro::common::kPrintAgentPairingCodeArgument + "\"]\n");
        // Agent and app share this thread, so the wait has to turn the event loop; a blocking read
        // on the socket would keep the agent from ever answering. canReadLine() holds out for the
        // newline that ends the answer.
        QVERIFY(QTest::qWaitFor([&] { return app.canReadLine(); }, 5000));
        QCOMPARE(app.readLine().trimmed(), QByteArrayLiteral(R"({"pairing_identifier":"AB12CD","paired":false})"));
        QCOMPARE(asked, 1);
        // The pairing request must not raise the window as well.
        QCOMPARE(shown.count(), 0);

        QVERIFY(qiro::common::LocalSingleInstance::sendRequest(name, AgentSingleInstance::kShowMessage));
        QVERIFY(shown.wait(5000));
        // Still 1: a show line without arguments does not ask for the code again.
        QCOMPARE(asked, 1);
    }

    void serverNameDependsOnTheDataFolder() {
        const QString a = AgentSingleInstance::serverName(QStringLiteral("/tmp/a"));
        // The name has to come out the same for the same folder, because a second start or the app
        // works it out on its own to find the running agent.
        QCOMPARE(a, AgentSingleInstance::serverName(QStringLiteral("/tmp/a")));
        QVERIFY(a != AgentSingleInstance::serverName(QStringLiteral("/tmp/b")));
        // The user id in the name keeps two users of one machine on separate sockets.
        QVERIFY(a.startsWith(QStringLiteral("qiro-print-agent-%1-").arg(::getuid())));
    }

    // Two real agents in one session: the second asks the first to show its
    // window and ends with 0; the first keeps running.
    void secondStartHandsOver() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcess first;
        first.setProcessEnvironment(agentEnvironment(home));
        // Standard output and error are read as one stream, so the searches below find a message
        // whichever of the two it was written to.
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(qiro_test_paths::binDir() + QStringLiteral("/qiro_print_agent"), {QStringLiteral("--minimized")});
        QVERIFY(first.waitForStarted(10000));
        QByteArray firstOutput;
        // The second start waits until the first is up; started side by side, either of them could
        // become the running agent.
        QVERIFY2(waitForOutput(first, firstOutput, "Local LAN HTTP server listening", 60000), firstOutput.constData());

        QProcess second;
        second.setProcessEnvironment(agentEnvironment(home));
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(qiro_test_paths::binDir() + QStringLiteral("/qiro_print_agent"), {});
        // Blocking is fine here, because both agents are separate processes and neither needs this
        // one to serve it.
        QVERIFY(second.waitForFinished(30000));
        // An exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.readAll().contains("already running in this session"));

        QVERIFY2(waitForOutput(first, firstOutput, "asked to show the window", 20000), firstOutput.constData());
        QCOMPARE(first.state(), QProcess::Running);
        // Offscreen there is no tray: started minimised, the window waits
        // minimised (where a desktop lists its windows) instead of in a tray.
        QVERIFY(firstOutput.contains("no system tray: the window starts minimised"));

        // The app's request: a plain show line on this user's socket, named
        // after the agent's data folder, with no program started.
        firstOutput.clear();
        // This path repeats what the agent derives from XDG_DATA_HOME in agentEnvironment; if the
        // two differ, the name differs and the request reaches nobody.
        const QString socket =
            AgentSingleInstance::serverName(home.filePath(QStringLiteral("data/Qiro/qiro_print_agent")));
        QVERIFY(qiro::common::LocalSingleInstance::sendRequest(socket, AgentSingleInstance::kShowMessage));
        // The buffer was emptied before the request, as the same message from the second start
        // would otherwise match at once.
        QVERIFY2(waitForOutput(first, firstOutput, "asked to show the window", 20000), firstOutput.constData());

        // The first start also put the agent into the user's log-on entries.
        QFile entry(home.filePath(QStringLiteral("config/autostart/qiro-print-agent.desktop")));
        // The entry lands under the temporary XDG_CONFIG_HOME, so the log-on entries of the user
        // running the test stay untouched.
        QVERIFY(entry.exists());

        // On Unix this sends SIGTERM, whose default action would count as a crash. Exit code 0
        // shows that the agent takes the signal and shuts down by itself.
        first.terminate();
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitCode(), 0);
    }

    // "qiro_print_agent --pair" while the agent runs: the running agent opens
    // a pairing session with the cloud, exactly as its window's button does,
    // and its own poll takes the credentials once the vendor confirms the code.
    void secondStartWithPairStartsPairing() {
        // The cloud answers from this process, so the waits in this test turn the event loop; a
        // blocking wait would leave the agent's requests unanswered.
        qiro::testkit::FakeCloud cloud;
        qiro::testkit::PrintAgentPairingOptions options;
        options.wsUrl = QStringLiteral("ws://127.1:%1").arg(cloud.port());
        options.reverbAppKey = cloud.appKey();
        // The store is the cloud's side of pairing: the test reads sessions and devices from it
        // and plays the vendor through confirmCode.
        const auto store = qiro::testkit::installPrintAgentPairingRoutes(cloud, options);
        cloud.serveBroadcastingAuth();

        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment env = agentEnvironment(home);
        // "127.1": loopback that the agent does not take for a development address.
        env.insert(QStringLiteral("SERVER_BASE_URL"), QStringLiteral("http://127.1:%1").arg(cloud.port()));
        // These replace the dead addresses from agentEnvironment and must match the options given
        // to the routes above.
        env.insert(QStringLiteral("WS_BASE_URL"), options.wsUrl);
        env.insert(QStringLiteral("REVERB_APP_KEY"), cloud.appKey());
        QProcess first;
        first.setProcessEnvironment(env);
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(qiro_test_paths::binDir() + QStringLiteral("/qiro_print_agent"), {QStringLiteral("--minimized")});
        QVERIFY(first.waitForStarted(10000));
        QByteArray firstOutput;
        QVERIFY2(waitForOutputLooping(first, firstOutput, "Local LAN HTTP server listening", 60000),
                 firstOutput.constData());
        // No session exists before the second start, so the one found later comes from --pair and
        // not from the agent's own start.
        QVERIFY(store->sessions().isEmpty());

        QProcess second;
        second.setProcessEnvironment(env);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(qiro_test_paths::binDir() + QStringLiteral("/qiro_print_agent"), {QStringLiteral("--pair")});
        // waitForFinished() would block the cloud that the first agent may be calling meanwhile.
        QVERIFY(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.readAll().contains("asked it to start pairing"));

        QVERIFY2(waitForOutputLooping(first, firstOutput, "another start asked to start pairing", 20000),
                 firstOutput.constData());
        QVERIFY2(QTest::qWaitFor([&] { return store->sessions().size() == 1; }, 20000), firstOutput.constData());
        // A copy of the session as it was opened. Its status does not follow later changes, so the
        // wait below looks the session up again by its code.
        const auto session = store->sessions().first();
        QVERIFY(!session.installationId.isEmpty());
        QCOMPARE(session.localPairingKey, QStringLiteral("shell-test-key"));

        QCOMPARE(store->confirmCode(session.code, QStringLiteral("v1"), QStringLiteral("branch-1")), 200);
        // Confirming only marks the vendor's consent; the status becomes Consumed once the agent's
        // poll has fetched the credentials, so this covers the whole round trip.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const auto s = store->session(session.code);
                         return s && s->status == qiro::testkit::PrintAgentPairingStore::Status::Consumed;
                     },
                     30000),
                 firstOutput.constData());
        const auto device = store->device(store->session(session.code)->deviceId);
        QVERIFY(device);
        QCOMPARE(device->installationId, session.installationId);
        // Pairing went through on the first session, without the agent opening another.
        QCOMPARE(store->sessions().size(), 1);
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        // The cloud keeps answering while the agent shuts down.
        QVERIFY(QTest::qWaitFor([&] { return first.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(first.exitCode(), 0);
    }

    void autostartEntry() {
        QTemporaryDir config;
        // The space in the path makes the entry depend on quoting, and the folder is passed in so
        // that no environment variable is needed.
        XdgAutostart autostart(QStringLiteral("/opt/Qiro Agent/bin/qiro_print_agent"), config.path());
        QVERIFY(!autostart.isEnabled());
        autostart.setEnabled(true);
        QVERIFY(autostart.isEnabled());
        QVERIFY(autostart.isCurrent());
        QFile file(config.filePath(QStringLiteral("autostart/qiro-print-agent.desktop")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QStringLiteral("[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=Qiro Print Agent\n"
                                "Name[fa]=عامل چاپ کیرو\n"
                                "Comment=Prints the venue's receipts and kitchen tickets\n"
                                "Exec=\"/opt/Qiro Agent/bin/qiro_print_agent\" --minimized\n"
                                "Terminal=false\n"
                                "X-GNOME-Autostart-enabled=true\n"));
        // Another executable makes the entry stale.
        XdgAutostart moved(QStringLiteral("/usr/bin/qiro_print_agent"), config.path());
        // An entry for another executable still counts as enabled; isCurrent() is what tells that
        // it has to be rewritten.
        QVERIFY(moved.isEnabled());
        QVERIFY(!moved.isCurrent());
        autostart.setEnabled(false);
        // Disabling deletes the entry. The file is still open here, which Unix permits, and
        // exists() looks at the path rather than the open handle.
        QVERIFY(!file.exists());
        QVERIFY(!autostart.isEnabled());
    }

    void execQuoting_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        // Even a path without special characters is put in quotes.
        QTest::newRow("plain") << "/usr/bin/agent"
                               << "\"/usr/bin/agent\"";
        // Inside the quotes a dollar sign and a double quote each get a backslash: /a$b"c becomes
        // "/a\$b\"c".
        QTest::newRow("dollar and quote") << "/a$b\"c"
                                          << "\"/a\\$b\\\"c\"";
        // In an Exec line a percent sign begins a field code such as %f, so a literal one is
        // doubled: /100%/agent becomes "/100%%/agent".
        QTest::newRow("percent") << "/100%/agent"
                                 << "\"/100%%/agent\"";
    }

    void execQuoting() {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(XdgAutostart::quoteExecArgument(path), exec);
    }
};

// The class is declared in this source file, so its moc output has to be included after it.
QTEST_MAIN(ShellTest)
#include "tst_shell.moc"
