// Finding devices on the branch network: beacon datagrams, the device table's
// rules (re-keying, addresses, one entry per endpoint, pruning, scope), and
// a beacon heard and a probe answered over loopback.

#include "lan_worker_fixture.h"

#include "features/lan/discovery/lan_discovery_beacon.h"

using namespace qiro;
using namespace qiro::app::lan;
using qiro::lantest::Json;

namespace {

QByteArray beaconBytes(Json j) {
    j["type"] = "qiro_lan_beacon";
    return QByteArray::fromStdString(j.dump());
}

LanDeviceInfo seen(const QString &id, const QString &ip, int port, LanDeviceRole role = LanDeviceRole::hub) {
    LanDeviceInfo d;
    d.deviceId = id;
    d.deviceName = id;
    d.ipAddress = ip;
    d.port = port;
    d.role = role;
    d.vendorId = QStringLiteral("v1");
    return d;
}

} // namespace

class LanDiscoveryTest : public QObject {
    Q_OBJECT

private slots:
    void beaconIsRead_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("role");
        const Json base = Json::object({{"deviceId", "hub-1"},
                                        {"ipAddress", "192.168.1.20"},
                                        {"port", 9605},
                                        {"role", "hub"},
                                        {"vendorId", "v1"},
                                        {"branchId", "b1"}});
        QTest::newRow("loopback source, address said")
            << beaconBytes(base) << "127.0.0.1" << true << "192.168.1.20" << 9605 << int(LanDeviceRole::hub);
        Json noAddress = base;
        noAddress["ipAddress"] = "0.0.0.0";
        QTest::newRow("loopback source, no address")
            << beaconBytes(noAddress) << "127.0.0.1" << true << "127.0.0.1" << 9605 << int(LanDeviceRole::hub);
        QTest::newRow("network source wins")
            << beaconBytes(base) << "10.77.0.1" << true << "10.77.0.1" << 9605 << int(LanDeviceRole::hub);
        Json noPort = base;
        noPort.erase("port");
        noPort["role"] = "HUB";
        QTest::newRow("no port, role in capitals")
            << beaconBytes(noPort) << "10.0.0.7" << true << "10.0.0.7" << 9600 << int(LanDeviceRole::worker);
        Json textPort = base;
        textPort["port"] = "9600";
        QTest::newRow("port no number") << beaconBytes(textPort) << "10.0.0.7" << false << "" << 0 << 0;
        Json own = base;
        own["deviceId"] = "me";
        QTest::newRow("own beacon") << beaconBytes(own) << "10.0.0.7" << false << "" << 0 << 0;
        QTest::newRow("not json") << QByteArray("qiro") << "10.0.0.7" << false << "" << 0 << 0;
    }
    void beaconIsRead() {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, source);
        QFETCH(bool, kept);
        const LanDiscoveryScope scope{QStringLiteral("me"), QStringLiteral("v1"), QStringLiteral("b2")};
        const auto d =
            LanDiscoveryBeacon::readBeacon(datagram, QHostAddress(source), scope, QDateTime::currentDateTime());
        QCOMPARE(d.has_value(), kept);
        if (!kept) return;
        QTEST(d->ipAddress, "ip");
        QTEST(d->port, "port");
        QTEST(int(d->role), "role");
        QVERIFY(d->isSameVendor);
        QVERIFY(!d->isSameBranch); // b1 is not this station's b2
    }

    // Probe answered with a placeholder id, then the beacon's real id: one
    // entry under the real id; a later loopback sighting keeps the LAN address.
    void tableKeepsOneEntryPerDevice() {
        common::FakeClock clock;
        LanDiscoveryService discovery(clock, {}, LanDiscoveryScope{QStringLiteral("me"), QStringLiteral("v1"), {}});
        QSignalSpy published(&discovery, &LanDiscoveryService::devicesChanged);
        discovery.record(seen(QStringLiteral("hub_pos"), QStringLiteral("192.168.1.20"), 9600));
        QCOMPARE(published.count(), 1); // a new device: at once
        discovery.record(seen(QStringLiteral("hub-real"), QStringLiteral("192.168.1.20"), 9600));
        discovery.record(seen(QStringLiteral("hub-real"), QStringLiteral("127.0.0.1"), 9600));
        const auto list = discovery.discoveredDevices();
        QCOMPARE(list.size(), std::size_t(1));
        QCOMPARE(list[0].deviceId, QStringLiteral("hub-real"));
        QCOMPARE(list[0].ipAddress, QStringLiteral("192.168.1.20"));
        // 127.0.0.1, 0.0.0.0 and 10.0.2.2 on one port are one device.
        discovery.record(seen(QStringLiteral("a"), QStringLiteral("127.0.0.1"), 9605));
        discovery.record(seen(QStringLiteral("b"), QStringLiteral("0.0.0.0"), 9605));
        discovery.record(seen(QStringLiteral("c"), QStringLiteral("10.0.2.2"), 9605));
        QCOMPARE(discovery.discoveredDevices().size(), std::size_t(2));
        // Own id: ignored.
        discovery.record(seen(QStringLiteral("me"), QStringLiteral("192.168.1.30"), 9600));
        QCOMPARE(discovery.discoveredDevices().size(), std::size_t(2));
    }

    // Silent devices go after 60 s unless protected; a scope change re-reads
    // every device's flags and publishes at once.
    void pruneAndScope() {
        common::FakeClock clock;
        LanDiscoveryService discovery(clock, {}, LanDiscoveryScope{QStringLiteral("me"), QStringLiteral("v1"), {}});
        LanDeviceInfo hub = seen(QStringLiteral("hub-1"), QStringLiteral("192.168.1.20"), 9600);
        hub.branchId = QStringLiteral("b1");
        hub.isSameVendor = true;
        hub.isSameBranch = true;
        discovery.record(hub);
        discovery.record(seen(QStringLiteral("agent"), QStringLiteral("192.168.1.21"), 9500, LanDeviceRole::printer));
        QCOMPARE(discovery.connectableHubs().size(), std::size_t(1));
        QCOMPARE(discovery.discoveredPrinters().size(), std::size_t(1));
        QSignalSpy published(&discovery, &LanDiscoveryService::devicesChanged);
        discovery.updateScope(QStringLiteral("b2"), std::nullopt, std::nullopt);
        QCOMPARE(published.count(), 1);
        QCOMPARE(discovery.connectableHubs().size(), std::size_t(0)); // another branch now
        discovery.protectDevice(QStringLiteral("hub-1"));
        clock.advance(std::chrono::seconds(61));
        discovery.prune();
        QCOMPARE(discovery.discoveredDevices().size(), std::size_t(1));
        discovery.unprotectDevice(QStringLiteral("hub-1"));
        discovery.prune();
        QCOMPARE(discovery.discoveredDevices().size(), std::size_t(0));
    }

    // The program on the branch network also asks the usual router and
    // hotspot addresses; on loopback (make run, the tests) and off it does not.
    // Only the options are read here: nothing is probed.
    void routerAddressesOnlyOnTheBranchNetwork_data() {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("branch network") << QByteArray()
                                        << QStringList{"192.168.1.1", "192.168.0.1", "192.168.4.1", "192.168.43.1",
                                                       "172.20.10.1"};
        QTest::newRow("loopback") << QByteArray("loopback") << QStringList{};
        QTest::newRow("off") << QByteArray("off") << QStringList{};
    }
    void routerAddressesOnlyOnTheBranchNetwork() {
        QFETCH(QByteArray, mode);
        QFETCH(QStringList, extra);
        const QByteArray was = qgetenv("QIRO_LAN_DISCOVERY");
        qputenv("QIRO_LAN_DISCOVERY", mode);
        const LanDiscoveryOptions options = LanDiscoveryOptions::fromEnvironment();
        qputenv("QIRO_LAN_DISCOVERY", was);
        QCOMPARE(options.extraHosts ? options.extraHosts() : QStringList(), extra);
    }

    // Over loopback: the hub's beacon is heard, and a probe gets a unicast answer.
    void beaconHeardAndProbeAnswered() {
        common::FakeClock clock;
        // A free UDP port for this test's datagrams.
        QUdpSocket pick;
        QVERIFY(pick.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        const quint16 port = pick.localPort();
        pick.close();
        // Two loopback addresses, so each side has the port to itself (on
        // one address the last socket bound gets every unicast datagram).
        const QHostAddress hubAt(QStringLiteral("127.0.0.2")), tabletAt(QStringLiteral("127.0.0.3"));
        const auto side = [port](QHostAddress self, QHostAddress peer) {
            LanBeaconOptions o;
            o.port = port;
            o.listenAddress = self;
            o.targets = [peer] { return QList<QHostAddress>{peer}; };
            return o;
        };
        LanDiscoveryBeacon hub(clock, side(hubAt, tabletAt));
        LanDiscoveryBeacon worker(clock, side(tabletAt, hubAt));
        worker.startListening(LanDiscoveryScope{QStringLiteral("tablet"), QStringLiteral("v1"), QStringLiteral("b1")});
        QVERIFY(worker.isListening());
        QSignalSpy heard(&worker, &LanDiscoveryBeacon::discovered);
        LanDeviceInfo record = seen(QStringLiteral("hub-1"), QStringLiteral("127.0.0.1"), 9600);
        record.branchId = QStringLiteral("b1");
        hub.startListening(LanDiscoveryScope{QStringLiteral("hub-1"), QStringLiteral("v1"), QStringLiteral("b1")});
        hub.startBroadcasting(record);
        QVERIFY(heard.count() > 0 || heard.wait());
        const auto d = heard.takeFirst().at(0).value<LanDeviceInfo>();
        QCOMPARE(d.deviceId, QStringLiteral("hub-1"));
        QCOMPARE(d.ipAddress, QStringLiteral("127.0.0.2"));
        QVERIFY(d.isConnectable());
        heard.clear();
        worker.sendProbe(LanDiscoveryScope{QStringLiteral("tablet"), QStringLiteral("v1"), QStringLiteral("b1")});
        QVERIFY(heard.count() > 0 || heard.wait());
        hub.stopBroadcasting();
        QVERIFY(!hub.isBroadcasting());
    }
};

QTEST_MAIN(LanDiscoveryTest)
#include "tst_lan_discovery.moc"
