// Starts the real runner: it must load the app module, show its window, and
// hand a second start over to the first.
#include "qiro_test_paths.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <csignal>

// One scenario drives four processes of the same program one after another. The first must stay
// alive until the end, since the hand-over and the pop-up check both need a running instance that
// holds the lock.
class TestRunnerProgram : public QObject {
    Q_OBJECT

    // The app's data in a folder of the test; its cloud a closed loopback
    // port; no print agent start: the program reaches nothing outside.
    QTemporaryDir home_;

    // Rewrites the preferences on every call, before the process that gets the environment is
    // started. All processes share one data folder, and what sets them apart is the session id
    // alone.
    QProcessEnvironment sessionEnv(const QString &session) {
        const QString prefs = home_.filePath(QStringLiteral("qiro/vendor"));
        QDir().mkpath(prefs);
        QFile file(prefs + QStringLiteral("/shared_preferences.json"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(R"({"qiro.vendor.settings.auto_start_print_agent": false})");
        file.close();
        auto env = QProcessEnvironment::systemEnvironment();
        // Qt's offscreen platform draws without a display server, so the windows can be "shown" on
        // a machine that has none.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_SESSION_ID"), session);
        // Must stay the root of the folder written above: the program finds
        // qiro/vendor/shared_preferences.json below its data home.
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("SERVER_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
        env.insert(QStringLiteral("WS_BASE_URL"), QStringLiteral("ws://127.0.0.1:9"));
        return env;
    }

    // Collects output in `out` across calls and searches all of it, so a needle split over two
    // reads is still found: "window sh" followed by "own". Text from an earlier wait counts at
    // once, so wait for something not printed before.
    static bool waitForOutput(QProcess &p, QByteArray &out, const QByteArray &needle, int ms) {
        QDeadlineTimer deadline(ms);
        while (!out.contains(needle) && !deadline.hasExpired()) {
            p.waitForReadyRead(100);
            out += p.readAll();
        }
        return out.contains(needle);
    }

private slots:
    void secondStartHandsOverToFirst() {
        // A fresh id for each run keeps the test apart from an instance already running in the
        // desktop session.
        const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString exe = qiro_test_paths::binDir() + QStringLiteral("/Qiro");

        QProcess first;
        first.setProcessEnvironment(sessionEnv(session));
        first.setProcessChannelMode(QProcess::MergedChannels);
        first.start(exe, {});
        QByteArray firstOut;
        // The second start has to wait for this, or the two would race for the lock and either
        // could become the first.
        QVERIFY2(waitForOutput(first, firstOut, "window shown", 15000), firstOut.constData());

        QProcess second;
        second.setProcessEnvironment(sessionEnv(session));
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(exe, {QStringLiteral("--from-test")});
        // The second process must end by itself, and handing over counts as success: exit code 0.
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.readAll().contains("another instance"));
        QVERIFY2(waitForOutput(first, firstOut, "show requested", 10000), firstOut.constData());
        // Forward, and not pinned above other windows.
        QVERIFY2(waitForOutput(first, firstOut, "window brought to front (visible=1, minimized=0, on top=0)", 10000),
                 firstOut.constData());

        // The tray pop-up's form of the command line neither takes nor checks the lock.
        QProcess popup;
        // Same session as the first instance, which still runs, so a look at the lock would show
        // up in the output.
        popup.setProcessEnvironment(sessionEnv(session));
        popup.setProcessChannelMode(QProcess::MergedChannels);
        popup.start(exe, {QStringLiteral("multi_window"), QStringLiteral("1"),
                          QStringLiteral(R"({"restaurantName":"کافه نارنج","pendingOrdersCount":2})")});
        QByteArray popupOut;
        QVERIFY2(waitForOutput(popup, popupOut, "window shown", 15000), popupOut.constData());
        QVERIFY(!popupOut.contains("another instance"));
        ::kill(static_cast<pid_t>(popup.processId()), SIGTERM);
        QVERIFY(popup.waitForFinished(10000));

        // Another session gets its own instance.
        QProcess other;
        other.setProcessEnvironment(sessionEnv(session + QStringLiteral("-other")));
        other.setProcessChannelMode(QProcess::MergedChannels);
        other.start(exe, {});
        QByteArray otherOut;
        QVERIFY2(waitForOutput(other, otherOut, "window shown", 15000), otherOut.constData());

        // Both instances are still running here, side by side. SIGTERM must lead to an orderly
        // exit with code 0.
        for (QProcess *p : {&first, &other}) {
            ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
            QVERIFY(p->waitForFinished(10000));
            QCOMPARE(p->exitCode(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestRunnerProgram)
#include "test_runner_program.moc"
