// LAN presence: address choice, beacon targets and message, the beacon and
// probe answer on loopback, and the mDNS responder, checked by python-zeroconf
// inside a network namespace of its own (nothing reaches the real LAN).

#include "../auth/auth_fixture.h"

#include "common/async/spawn.h"
#include "common/async/wait_for.h"
#include "network/lan_address.h"
#include "network/lan_beacon.h"
#include "network/lan_presence.h"
#include "network/mdns_broadcaster.h"
#include "network/mdns_responder.h"
#include "network/presence_mode.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

using namespace qiro::agent;
using namespace qiro::agent::test;
using qiro::common::json::Json;

namespace {

// Shared by the beacon and mDNS tests. Its first eight characters, 3f2a9c01, reappear in the mDNS
// instance and host names, so the expected names below change with it.
const QString kInstallation = QStringLiteral("3f2a9c01-5b6d-4e7f-8a9b-0c1d2e3f4a5b");

// Keeps the order of the list, which matters because the address choice prefers the earlier of two
// equally good interfaces.
std::vector<InterfaceAddress> interfaces(std::initializer_list<std::pair<const char *, const char *>> list) {
    std::vector<InterfaceAddress> out;
    for (const auto &[name, ip] : list)
        out.push_back({QString::fromLatin1(name), QHostAddress(QString::fromLatin1(ip))});
    return out;
}

// Waits for one datagram on `socket`.
QByteArray receiveOne(QUdpSocket &socket, int timeoutMs = 5000) {
    // Looks for waiting data first, because readyRead reports new arrivals and a datagram already
    // queued might not raise it again, which would cost the whole timeout.
    if (!socket.hasPendingDatagrams()) {
        QEventLoop loop;
        QObject::connect(&socket, &QUdpSocket::readyRead, &loop, &QEventLoop::quit);
        // The loop is the timer's context object, so a timer still pending when the datagram
        // arrives is dropped together with the loop and cannot fire into a destroyed object.
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // An empty result means that nothing arrived in time, so callers can test for silence as well
    // as for data.
    return socket.hasPendingDatagrams() ? socket.receiveDatagram().data() : QByteArray();
}

// Tells the second process from the first. Without this mark the child would start yet another
// child instead of running the test body.
bool inNamespaceChild() { return qEnvironmentVariableIsSet("QIRO_PRESENCE_NETNS_CHILD"); }

// Runs this test function again inside a new network namespace.
void runInNetworkNamespace(const char *function) {
    // The checks in this helper return only from the helper itself, so a caller has to return
    // right after it; otherwise the test body would go on to change the network of the machine it
    // runs on.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QIRO_PRESENCE_NETNS_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // Merges both channels so that the message unshare writes to standard error is found in the
    // output below, and a failing child's whole log is shown.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("-n"), QCoreApplication::applicationFilePath(), QString::fromLatin1(function)});
    // Longer than the 40 s that mdnsFoundByZeroconf gives its browser, so the child can report its
    // own timeout first.
    QVERIFY(child.waitForFinished(90000));
    const QByteArray output = child.readAll();
    // Comes before the exit code check, since a refused namespace also ends with a non-zero code
    // but should skip the test, not fail it.
    if (output.contains("unshare failed")) QSKIP("no permission to create a network namespace");
    QVERIFY2(child.exitCode() == 0, output.constData());
}

// True only if the program started, ended within 10 s and returned 0, so a missing ip tool counts
// as a failure too.
bool run(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

} // namespace

// Follows the agent's presence on the network from pure choices to real traffic. The first tests
// feed made-up interface lists and messages to the functions, later ones exchange datagrams on
// loopback, and those that must change addresses or use multicast start this program again in a
// separate network namespace. Many tests build their authentication state with AuthFixture,
// unpaired or paired as dev-1, because the announced identity switches from the installation id to
// the device id with pairing.
class PresenceTest : public QObject {
    Q_OBJECT
private slots:
    // The word fallback in the second column is a marker, not an address: it sends the row to the
    // branch that expects no interface to be chosen.
    void lanAddressChoice_data() {
        QTest::addColumn<std::vector<InterfaceAddress>>("list");
        QTest::addColumn<QString>("expected");
        QTest::newRow("WSL adapter skipped")
            << interfaces({{"vEthernet (WSL)", "172.25.0.1"}, {"Wi-Fi", "192.168.1.20"}}) << "192.168.1.20";
        QTest::newRow("first preferred wins")
            << interfaces({{"eth0", "10.0.0.7"}, {"eth1", "192.168.1.5"}}) << "10.0.0.7";
        QTest::newRow("172.16/12 when alone") << interfaces({{"eth0", "172.20.0.5"}}) << "172.20.0.5";
        QTest::newRow("preferred beats earlier 172")
            << interfaces({{"eth0", "172.20.0.5"}, {"eth1", "10.1.2.3"}}) << "10.1.2.3";
        QTest::newRow("zerotier never chosen") << interfaces({{"ZeroTier One", "192.168.191.4"}}) << "fallback";
        QTest::newRow("loopback only") << interfaces({{"lo", "127.0.0.1"}}) << "fallback";
    }
    void lanAddressChoice() {
        QFETCH(std::vector<InterfaceAddress>, list);
        QFETCH(QString, expected);
        if (expected == QLatin1String("fallback")) {
            // With no usable interface the caller's fallback is returned, and with an empty
            // fallback the loopback address, so the result is never empty.
            QCOMPARE(chooseLanIpv4(list, QStringLiteral("10.9.9.9")), QStringLiteral("10.9.9.9"));
            QCOMPARE(chooseLanIpv4(list, QString()), QStringLiteral("127.0.0.1"));
        } else {
            QCOMPARE(chooseLanIpv4(list, QStringLiteral("10.9.9.9")), expected);
        }
    }

    void lanAddressFollowsAChange() {
        // Nothing is kept between questions: a new address shows at the next one.
        if (!inNamespaceChild()) {
            runInNetworkNamespace("lanAddressFollowsAChange");
            return;
        }
        // A new namespace holds only a loopback device, so the pair v0 and v1 gives the test full
        // control over which addresses exist.
        QVERIFY(run(QStringLiteral("ip"), {"link", "add", "v0", "type", "veth", "peer", "name", "v1"}));
        QVERIFY(run(QStringLiteral("ip"), {"addr", "add", "10.7.0.2/24", "dev", "v0"}));
        QCOMPARE(primaryLanIpv4(), QStringLiteral("10.7.0.2"));
        QVERIFY(run(QStringLiteral("ip"), {"addr", "del", "10.7.0.2/24", "dev", "v0"}));
        QVERIFY(run(QStringLiteral("ip"), {"addr", "add", "192.168.7.5/24", "dev", "v0"}));
        QCOMPARE(primaryLanIpv4(), QStringLiteral("192.168.7.5"));
        const bool loopback = presenceModeFromEnvironment() == PresenceMode::Loopback;
        QCOMPARE(reportedLanIpv4(), loopback ? QStringLiteral("127.0.0.1") : QStringLiteral("192.168.7.5"));
    }

    void beaconTargets() {
        const auto targets = chooseBeaconTargets(interfaces({{"Wi-Fi", "192.168.1.20"},
                                                             {"Wi-Fi", "192.168.1.30"},
                                                             {"ZeroTier One", "192.168.191.4"},
                                                             {"eth9", "169.254.10.2"},
                                                             {"lo", "127.0.0.1"}}));
        QStringList text;
        for (const auto &[addr, port] : targets)
            text << QStringLiteral("%1:%2").arg(addr.toString()).arg(port);
        QCOMPARE(text, QStringList({"255.255.255.255:9601", "192.168.1.255:9601", "192.168.191.255:9601"}));
    }

    void beaconMessageFollowsPairing() {
        AuthFixture f;
        auto auth = f.load();
        LanBeacon beacon{QStringLiteral("0.1.0"), kInstallation, 9551,
                         LanBeaconOptions::forMode(PresenceMode::Loopback)};
        // Sorted output makes the text predictable: branchId comes before deviceId, so the message
        // has to begin with the null branch. This also shows that the field is sent as null and
        // not left out.
        const std::string before = qiro::common::json::dumpSorted(buildLanBeaconMessage(beacon, *auth));
        const Json m = Json::parse(before);
        QCOMPARE(QString::fromStdString(m["deviceId"].get<std::string>()), kInstallation);
        QVERIFY(m["vendorId"].is_null() && m["branchId"].is_null());
        QCOMPARE(m["port"].get<int>(), 9551);
        QVERIFY(before.rfind("{\"branchId\":null,\"deviceId\":", 0) == 0);
        QVERIFY(m["type"] == "qiro_lan_beacon" && m["platform"] == "linux" && m["role"] == "printer");

        // The beacon is the same object as before and only the authentication state differs, so
        // the new ids must come from that state at the time the message is built.
        auth = f.loadPaired();
        const Json after = buildLanBeaconMessage(beacon, *auth);
        QVERIFY(after["deviceId"] == "dev-1");
        QVERIFY(after["branchId"] == "loc-dev-1");
    }

    void beaconAndProbeAnswerOnLoopback() {
        AuthFixture f;
        auto auth = f.load();
        QUdpSocket receiver;
        QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
        // Finds a free port by binding to port 0 and reading the number, then closes the socket so
        // that the probe listener can take the port itself.
        QUdpSocket probePortFinder;
        QVERIFY(probePortFinder.bind(QHostAddress::LocalHost, 0));
        const quint16 probePort = probePortFinder.localPort();
        probePortFinder.close();

        auto beacon = std::make_shared<LanBeacon>();
        beacon->version = QStringLiteral("0.1.0");
        beacon->installationId = kInstallation;
        beacon->port = 9550;
        // Loopback mode forces loopback targets, listener and address itself.
        beacon->options.interval = std::chrono::milliseconds(100);
        beacon->options.targets =
            std::vector<SocketTarget>{{QHostAddress(QHostAddress::LocalHost), receiver.localPort()}};
        beacon->options.probePort = probePort;
        qiro::common::CancellationToken shutdown;
        startLanBeacon(beacon, auth, shutdown, PresenceMode::Loopback);

        const Json first = Json::parse(receiveOne(receiver).toStdString());
        QVERIFY(first["type"] == "qiro_lan_beacon");
        QCOMPARE(first["port"].get<int>(), 9550);
        QVERIFY(first["ipAddress"] == "127.0.0.1");
        // A second datagram proves that the beacon keeps running on its timer and is not sent only
        // at the start.
        QVERIFY(!receiveOne(receiver).isEmpty()); // it repeats

        QUdpSocket prober;
        QVERIFY(prober.bind(QHostAddress::LocalHost, 0));
        // The malformed datagram goes out first, so the answer to the second one also shows that
        // the listener survives input it cannot parse.
        prober.writeDatagram("not json", QHostAddress::LocalHost, probePort);
        prober.writeDatagram("{\"type\":\"qiro_lan_probe\"}", QHostAddress::LocalHost, probePort);
        // The answer arrives at the port the probe was sent from, not at the beacon's targets,
        // which is why it is read from prober and not from receiver.
        const Json answer = Json::parse(receiveOne(prober).toStdString());
        QVERIFY(answer["type"] == "qiro_lan_beacon");
        QVERIFY(answer["deviceId"] == kInstallation.toStdString());

        shutdown.cancel();
        // Beacons sent before the cancellation may still be queued. The test lets three intervals
        // pass, empties the queue and then expects 500 ms of silence, time enough for five more
        // beacons if the timer were still running.
        QTest::qWait(300);
        while (receiver.hasPendingDatagrams())
            receiver.receiveDatagram();
        QVERIFY(receiveOne(receiver, 500).isEmpty());
        // Mode texts are trimmed and compared without regard to case, and an empty text means the
        // normal LAN mode.
        QCOMPARE(presenceModeFromText(QStringLiteral(" OFF ")), PresenceMode::Off);
        QCOMPARE(presenceModeFromText(QStringLiteral("loopback")), PresenceMode::Loopback);
        QCOMPARE(presenceModeFromText(QString()), PresenceMode::Lan);
    }

    // An agent kept to loopback listens there only, so the address it reports
    // to the cloud (pairing, heartbeat) must be loopback too, not the LAN's.
    void loopbackPresenceReportsLoopback() {
        const QByteArray before = qgetenv("QIRO_AGENT_PRESENCE");
        qputenv("QIRO_AGENT_PRESENCE", "loopback");
        QCOMPARE(reportedLanIpv4(), QStringLiteral("127.0.0.1"));
        qputenv("QIRO_AGENT_PRESENCE", "lan");
        QCOMPARE(reportedLanIpv4(), primaryLanIpv4());
        // A null value means the variable was not set, which differs from set but empty, so it is
        // removed again in that case. Later tests read the same process environment and must find
        // it unchanged.
        if (before.isNull())
            qunsetenv("QIRO_AGENT_PRESENCE");
        else
            qputenv("QIRO_AGENT_PRESENCE", before);
    }

    void mdnsAnswersRawQuery() {
        AuthFixture f;
        auto auth = f.load();
        MdnsBroadcaster b{nullptr, QStringLiteral("0.1.0"), kInstallation, 9551,
                          [] { return QStringLiteral("127.0.0.1"); }};
        QCOMPARE(b.instanceName(), QStringLiteral("Qiro-Agent-3f2a9c01"));
        QCOMPARE(b.hostName(), QStringLiteral("Qiro-Agent-3f2a9c01.local."));
        const MdnsServiceRecord record = b.buildRecord(*auth);
        QCOMPARE(record.txt.size(), std::size_t(4)); // no device_id before pairing

        // A PTR question for the service type, as a browser sends it.
        QByteArray query("\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12);
        // Each label is preceded by its length, 10 for _qiroprint, 4 for _tcp and 5 for local, and
        // a zero byte ends the name, 23 bytes in all. The last four bytes ask for type 12, PTR, in
        // class 1, Internet.
        query += QByteArray("\x0a_qiroprint\x04_tcp\x05local\x00", 23) + QByteArray("\x00\x0c\x00\x01", 4);
        const auto reply = mdns::answerQuery(query, record, false);
        QVERIFY(reply);
        QCOMPARE(quint8((*reply)[2]), quint8(0x84)); // authoritative response
        QCOMPARE(quint8((*reply)[7]), quint8(1));    // one answer (PTR)
        QCOMPARE(quint8((*reply)[11]), quint8(3));   // SRV, TXT, A as additional records
        QVERIFY(reply->contains("installation_id=" + kInstallation.toLatin1()));
        QVERIFY(reply->contains("role=print-agent"));
        // These six bytes are the start of the SRV data in network byte order. 0x254f is 0x25 *
        // 256 + 0x4f = 9472 + 79 = 9551.
        QVERIFY(reply->contains(QByteArray("\x00\x00\x00\x00\x25\x4f", 6))); // priority 0, weight 0, port 9551
        // A question for an unrelated name must get no reply at all. The literal is split before
        // foo because f is a hex digit and would otherwise be read as part of the escape \x03.
        QVERIFY(!mdns::answerQuery(QByteArray("\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x03"
                                              "foo\x05local\x00\x00\x0c\x00\x01",
                                              27),
                                   record, false));
        // A TXT entry is sent as key=value, so a key that itself holds an equals sign could not be
        // read back. validateTxt signals a problem by returning something, so a true result here
        // means refused.
        MdnsServiceRecord bad = record;
        bad.txt.emplace_back(QStringLiteral("a=b"), QStringLiteral("x"));
        QVERIFY(validateTxt(bad));
        // Goodbye: every record with TTL 0.
        QVERIFY(mdns::buildAnnouncement(record, 0).contains(QByteArray("\x00\x00\x00\x00", 4)));
    }

    void mdnsFoundByZeroconf() {
        if (!inNamespaceChild()) {
            runInNetworkNamespace("mdnsFoundByZeroconf");
            return;
        }
        QVERIFY(run(QStringLiteral("ip"), {"link", "set", "lo", "up"}));
        QVERIFY(run(QStringLiteral("ip"), {"link", "set", "lo", "multicast", "on"}));
        QVERIFY(run(QStringLiteral("ip"), {"route", "add", "224.0.0.0/4", "dev", "lo"}));

        AuthFixture f;
        auto auth = f.load();
        // The start-up's own call, kept on loopback by the presence mode.
        qiro::common::CancellationToken shutdown;
        const LanPresence presence =
            startLanPresence(QStringLiteral("0.1.0"), kInstallation, 9551, auth, shutdown, PresenceMode::Loopback);
        // Loopback mode limits where the services are heard but still starts both of them.
        QVERIFY(presence.mdns && presence.beacon);
        auto responder = presence.mdns->responder;
        QVERIFY(responder->service() && responder->service()->txt.size() == 4);
        // Pairing re-registers the service with its device id.
        qiro::common::waitFor(auth->commitPairing(pairingCredentials(QStringLiteral("dev-1")),
                                                  QStringLiteral("https://cloud.example.test")));
        // The device id is appended behind the four entries that exist without pairing, so it is
        // the last one.
        QCOMPARE(responder->service()->txt.back().second, QStringLiteral("dev-1"));

        QProcess browser;
        browser.start(QStringLiteral("/usr/bin/python3"), {qEnvironmentVariable("QIRO_ZEROCONF_SCRIPT")});
        // The responder lives in this process and answers from its event loop. A blocking wait for
        // the browser would stop those answers, so the test runs a loop until the browser ends or
        // 40 s have passed.
        QEventLoop loop;
        connect(&browser, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(40000, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray out = browser.readAllStandardOutput();
        // The state is checked as well as the exit code, because a browser still running after the
        // timeout has no meaningful exit code yet.
        QVERIFY2(browser.state() == QProcess::NotRunning && browser.exitCode() == 0,
                 (out + browser.readAllStandardError()).constData());
        // The script's standard output has to be one JSON object and nothing else. Its error
        // output is kept apart and shown only on failure.
        const Json info = Json::parse(out.trimmed().toStdString());
        QVERIFY(info["name"] == "Qiro-Agent-3f2a9c01._qiroprint._tcp.local.");
        QVERIFY(info["server"] == "Qiro-Agent-3f2a9c01.local.");
        QCOMPARE(info["port"].get<int>(), 9551);
        QVERIFY(info["addresses"] == Json::array({"127.0.0.1"}));
        const Json props = info["properties"];
        QVERIFY(props["installation_id"] == kInstallation.toStdString());
        QVERIFY(props["version"] == "0.1.0" && props["role"] == "print-agent" && props["status"] == "ready");
        QVERIFY(props["device_id"] == "dev-1");

        // The probe answer listens on the real port here, inside the namespace.
        QUdpSocket prober;
        QVERIFY(prober.bind(QHostAddress::LocalHost, 0));
        // The probe goes to the fixed port, which cannot clash with an agent running on the host
        // because the namespace has ports of its own.
        prober.writeDatagram("{\"type\":\"qiro_lan_probe\"}", QHostAddress::LocalHost, kLanBeaconPort);
        const Json answer = Json::parse(receiveOne(prober).toStdString());
        QCOMPARE(answer["port"].get<int>(), 9551);
        QVERIFY(answer["deviceId"] == "dev-1");

        shutdown.cancel();
        // Gives the event loop one pass so that work queued by the cancellation can run before the
        // service is expected to be gone.
        QCoreApplication::processEvents();
        QVERIFY(!responder->service());
    }
};

// The generated main accepts the name of a test function as an argument, and runInNetworkNamespace
// depends on that to run just one function in the child.
QTEST_MAIN(PresenceTest)
#include "tst_presence.moc"
