#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "common/async/wait_for.h"
#include "core/platform/notifications/freedesktop_notifier.h"

using namespace qiro::app;
using qiro::common::waitFor;

namespace {

// A notification daemon of our own on the test's private bus.
class FakeNotificationDaemon : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString app, summary, body;
        QStringList actions;
    };
    QList<Call> calls;

public slots:
    // QtDBus picks the slot by its argument types, so the unnamed parameters must stay even though
    // their values are dropped.
    uint Notify(const QString &app, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &, int) {
        calls.append({app, summary, body, actions});
        // The call is counted before the id is made, so the first notice gets 1 + 40 = 41, the id
        // the test clicks on.
        return uint(calls.size()) + 40;
    }
};

} // namespace

class DesktopNotifierTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void postsAndReportsClicks();
    void absentServiceIsNoticed();

private:
    // Declared before daemon_, so it is destroyed after it and the socket's directory outlives the
    // process.
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

void DesktopNotifierTest::initTestCase() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) QSKIP("dbus-daemon is not installed");
    // A bus of the test's own, never the user's session bus, and with no
    // service directories, so no real notification daemon is started on it.
    QVERIFY(dir_.isValid());
    QFile config(dir_.filePath(QStringLiteral("bus.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                     .arg(dir_.path())
                     .toUtf8());
    config.close();
    // With --nofork the bus stays this QProcess's own child, so it can be stopped later. The
    // address must be printed because unix:dir leaves the socket's name to the daemon.
    daemon_.start(program, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                            QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    QVERIFY(daemon_.waitForStarted(10000));
    QVERIFY(QTest::qWaitFor(
        [this] {
            // Output may come in pieces; the newline shows that the address is whole.
            address_ += QString::fromUtf8(daemon_.readAllStandardOutput());
            return address_.contains(u'\n');
        },
        10000));
    address_ = address_.trimmed();
}

void DesktopNotifierTest::cleanupTestCase() {
    // Also covers a skipped initTestCase, when no daemon was started.
    if (daemon_.state() == QProcess::NotRunning) return;
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000)) daemon_.kill();
}

void DesktopNotifierTest::postsAndReportsClicks() {
    QDBusConnection serverBus = QDBusConnection::connectToBus(address_, QStringLiteral("daemon"));
    QVERIFY(serverBus.isConnected());
    FakeNotificationDaemon daemon;
    // The object goes up before the name, so whoever finds the service finds its object too.
    QVERIFY(serverBus.registerObject(FreedesktopNotifier::kPath, &daemon, QDBusConnection::ExportAllSlots));
    QVERIFY(serverBus.registerService(FreedesktopNotifier::kService));

    QDBusConnection appBus = QDBusConnection::connectToBus(address_, QStringLiteral("app"));
    QVERIFY(FreedesktopNotifier::isAvailable(appBus));
    FreedesktopNotifier notifier(appBus);
    notifier.setup(QStringLiteral("Qiro Vendor"));
    waitFor(notifier.post({QStringLiteral("n-1"),
                           QStringLiteral("سفارش"),
                           QStringLiteral("دو قلم"),
                           {QStringLiteral("مشاهده سفارش"), QStringLiteral("بستن")}}));
    QCOMPARE(daemon.calls.size(), 1);
    QCOMPARE(daemon.calls[0].app, QStringLiteral("Qiro Vendor"));
    QCOMPARE(daemon.calls[0].summary, QStringLiteral("سفارش"));
    // Keys and labels alternate: "default" with an empty label for the notice itself, then each
    // button under its index.
    QCOMPARE(daemon.calls[0].actions, (QStringList{"default", "", "0", "مشاهده سفارش", "1", "بستن"}));

    QSignalSpy activated(&notifier, &DesktopNotifier::activated);
    const auto invoke = [&](uint id, const QString &key) {
        QDBusMessage signal = QDBusMessage::createSignal(FreedesktopNotifier::kPath, FreedesktopNotifier::kService,
                                                         QStringLiteral("ActionInvoked"));
        signal << id << key;
        serverBus.send(signal);
    };
    invoke(99, QStringLiteral("0")); // someone else's notice
    invoke(41, QStringLiteral("0"));
    invoke(41, QStringLiteral("default"));
    // Signals from one connection arrive in order, so 99 has been dealt with by now. Had it
    // counted, the second entry would be button 0 instead of -1.
    QVERIFY(QTest::qWaitFor([&] { return activated.count() == 2; }, 10000));
    QCOMPARE(activated.at(0), (QList<QVariant>{QStringLiteral("n-1"), 0}));
    QCOMPARE(activated.at(1), (QList<QVariant>{QStringLiteral("n-1"), -1}));

    serverBus.unregisterService(FreedesktopNotifier::kService);
    QVERIFY(QTest::qWaitFor([&] { return !FreedesktopNotifier::isAvailable(appBus); }, 10000));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, waitFor(notifier.post({QStringLiteral("n-2"), "t", "b", {}})));
    QDBusConnection::disconnectFromBus(QStringLiteral("app"));
    QDBusConnection::disconnectFromBus(QStringLiteral("daemon"));
}

void DesktopNotifierTest::absentServiceIsNoticed() {
    // An unknown name gives a connection that is not connected, so the check has to answer false
    // without a bus.
    QVERIFY(!FreedesktopNotifier::isAvailable(QDBusConnection(QStringLiteral("no-such-bus"))));
}

QTEST_MAIN(DesktopNotifierTest)
#include "tst_desktop_notifier.moc"
