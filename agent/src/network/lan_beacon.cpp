#include "network/lan_beacon.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/time/rfc3339.h"

#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QNetworkDatagram>
#include <QUdpSocket>

Q_LOGGING_CATEGORY(lanBeaconLog, "qiro_print_agent_lib::network::lan_beacon")

namespace qiro::agent {

using common::json::Json;

LanBeaconOptions LanBeaconOptions::forMode(PresenceMode mode) {
    LanBeaconOptions o;
    if (mode == PresenceMode::Loopback) {
        o.targets = std::vector<SocketTarget>{{QHostAddress(QHostAddress::LocalHost), kLanBeaconPort}};
        o.probeAddress = QHostAddress(QHostAddress::LocalHost);
        o.lanAddress = [] { return QStringLiteral("127.0.0.1"); };
    }
    return o;
}

QString LanBeacon::lanAddress() const { return options.lanAddress ? options.lanAddress() : primaryLanIpv4(); }

const char *beaconPlatform() {
#if defined(Q_OS_WIN)
    return "windows";
#elif defined(Q_OS_MACOS)
    return "macos";
#else
    return "linux";
#endif
}

Json buildLanBeaconMessage(const LanBeacon &beacon, const AuthManager &auth) {
    const auto device = auth.deviceId();
    const auto vendor = auth.vendorId();
    const auto location = auth.locationId();
    Json m = Json::object();
    m["type"] = "qiro_lan_beacon";
    m["deviceId"] = (device ? *device : beacon.installationId.toLower()).toStdString();
    m["deviceName"] = auth.deviceName().toStdString();
    m["platform"] = beaconPlatform();
    m["ipAddress"] = beacon.lanAddress().toStdString();
    m["port"] = beacon.port;
    m["role"] = "printer";
    m["vendorId"] = vendor ? Json(vendor->toStdString()) : Json(nullptr);
    m["branchId"] = location ? Json(location->toStdString()) : Json(nullptr);
    m["version"] = beacon.version.toStdString();
    m["timestamp"] = common::time::formatRfc3339(QDateTime::currentDateTimeUtc()).toStdString();
    return m;
}

namespace {

QByteArray messageBytes(const LanBeacon &beacon, const AuthManager &auth) {
    return QByteArray::fromStdString(common::json::dumpSorted(buildLanBeaconMessage(beacon, auth)));
}

} // namespace

QCoro::Task<void> runLanBeacon(std::shared_ptr<LanBeacon> beacon, std::shared_ptr<AuthManager> auth,
                               common::CancellationToken shutdown) {
    QUdpSocket socket;
    const QHostAddress local = beacon->options.probeAddress == QHostAddress(QHostAddress::LocalHost)
                                   ? QHostAddress(QHostAddress::LocalHost)
                                   : QHostAddress(QHostAddress::AnyIPv4);
    if (!socket.bind(local, 0)) {
        qCWarning(lanBeaconLog).noquote()
            << QStringLiteral("Failed to bind UDP broadcast socket: %1").arg(socket.errorString());
        co_return;
    }
    common::SystemClock clock;
    while (!shutdown.isCancelled()) {
        const QByteArray bytes = messageBytes(*beacon, *auth);
        const std::vector<SocketTarget> targets =
            beacon->options.targets ? *beacon->options.targets : lanBeaconTargets();
        for (const SocketTarget &target : targets)
            if (socket.writeDatagram(bytes, target.first, target.second) < 0)
                qCDebug(lanBeaconLog).noquote() << QStringLiteral("Beacon to %1:%2 not sent: %3")
                                                       .arg(target.first.toString())
                                                       .arg(target.second)
                                                       .arg(socket.errorString());
        if (!co_await common::sleepUnlessCancelled(clock, beacon->options.interval, shutdown)) break;
    }
    qCInfo(lanBeaconLog).noquote() << QStringLiteral("Shutting down UDP LAN beacon broadcaster");
}

QCoro::Task<void> answerLanProbes(std::shared_ptr<LanBeacon> beacon, std::shared_ptr<AuthManager> auth,
                                  common::CancellationToken shutdown) {
    auto socket = std::make_unique<QUdpSocket>();
    const quint16 port = beacon->options.probePort;
    qCInfo(lanBeaconLog).noquote() << QStringLiteral("Starting UDP LAN Beacon broadcaster on port %1").arg(port);
    if (!socket->bind(beacon->options.probeAddress, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        qCWarning(lanBeaconLog).noquote()
            << QStringLiteral("UDP port %1 listener not bound (may be in use by another app or worker): %2")
                   .arg(port)
                   .arg(socket->errorString());
        co_return;
    }
    QUdpSocket *raw = socket.get();
    QObject::connect(raw, &QUdpSocket::readyRead, raw, [raw, beacon, auth] {
        while (raw->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = raw->receiveDatagram(2048);
            try {
                const Json probe = Json::parse(datagram.data().toStdString());
                if (!probe.is_object() || probe.value("type", Json()) != "qiro_lan_probe") continue;
            } catch (const std::exception &) {
                continue;
            }
            raw->writeDatagram(messageBytes(*beacon, *auth), datagram.senderAddress(),
                               static_cast<quint16>(datagram.senderPort()));
        }
    });
    co_await shutdown.cancelled();
}

void startLanBeacon(std::shared_ptr<LanBeacon> beacon, std::shared_ptr<AuthManager> auth,
                    common::CancellationToken shutdown, PresenceMode mode) {
    if (mode == PresenceMode::Off) return;
    if (mode == PresenceMode::Loopback) {
        // Whatever the caller set up, loopback mode never leaves 127.0.0.1.
        const LanBeaconOptions loopback = LanBeaconOptions::forMode(mode);
        if (!beacon->options.targets) beacon->options.targets = loopback.targets;
        for (const SocketTarget &target : *beacon->options.targets)
            if (!target.first.isLoopback()) {
                beacon->options.targets = loopback.targets;
                break;
            }
        beacon->options.probeAddress = loopback.probeAddress;
        if (!beacon->options.lanAddress) beacon->options.lanAddress = loopback.lanAddress;
    }
    common::spawn(runLanBeacon(beacon, auth, shutdown), QStringLiteral("lan beacon"));
    common::spawn(answerLanProbes(beacon, auth, shutdown), QStringLiteral("lan probe answer"));
}

} // namespace qiro::agent
