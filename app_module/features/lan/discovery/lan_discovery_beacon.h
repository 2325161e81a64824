#pragma once

// The UDP side of LAN discovery: a hub announces itself with a beacon every
// 3 s and answers probes; every station listens and turns the beacons it
// hears into device records. Where datagrams go (the port, the listening
// address, the broadcast targets) is given by the owner, so tests keep them
// on loopback or inside a namespace of their own.

#include "common/async/clock.h"
#include "features/lan/models/lan_records.h"

#include <QFutureWatcher>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QUdpSocket>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiro::app::lan {

struct LanDiscoveryScope {
    QString deviceId;
    std::optional<QString> vendorId;
    std::optional<QString> branchId;
};

struct LanBeaconOptions {
    static constexpr quint16 kPort = 9601;
    quint16 port = kPort;
    QHostAddress listenAddress = QHostAddress(QHostAddress::AnyIPv4);
    // Where beacons and probes go; empty: 255.255.255.255 and the /24
    // broadcast address of every IPv4 interface (loopback and link-local left out).
    std::function<QList<QHostAddress>()> targets;
};

class LanDiscoveryBeacon : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kInterval{3};
    static constexpr std::chrono::milliseconds kSecondBeacon{250};
    static constexpr std::chrono::seconds kTargetsKeptFor{45};

    LanDiscoveryBeacon(common::Clock &clock, LanBeaconOptions options, QObject *parent = nullptr);
    ~LanDiscoveryBeacon() override;

    void startListening(const LanDiscoveryScope &scope);
    void stopListening();
    bool isListening() const { return listener_ != nullptr; }
    void startBroadcasting(const LanDeviceInfo &info);
    void stopBroadcasting();
    bool isBroadcasting() const { return sender_ != nullptr; }
    void sendProbe(const LanDiscoveryScope &scope);
    quint16 listeningPort() const;

    // The datagrams, as sent.
    static QByteArray beaconDatagram(const LanDeviceInfo &info, const QDateTime &now);
    static QByteArray probeDatagram(const LanDiscoveryScope &scope, const QDateTime &now);
    // A beacon heard from `source`, as a record for this scope; none for anything else.
    static std::optional<LanDeviceInfo> readBeacon(const QByteArray &datagram, const QHostAddress &source,
                                                   const LanDiscoveryScope &scope, const QDateTime &now);
    // 255.255.255.255, then each interface's /24 broadcast address once.
    static QList<QHostAddress> interfaceBroadcastTargets();

signals:
    void discovered(const qiro::app::lan::LanDeviceInfo &device);

private:
    void readPending();
    void handleDatagram(const QByteArray &bytes, const QHostAddress &source);
    void sendBeaconToAll();
    void sendTo(const QByteArray &bytes, const QHostAddress &target);
    // Runs `send` with the broadcast targets: at once from the cache (or the
    // owner's list), else once the interfaces were listed on a pool thread.
    void withTargets(std::function<void(const QList<QHostAddress> &)> send);

    common::Clock &clock_;
    LanBeaconOptions options_;
    LanDiscoveryScope scope_;
    std::unique_ptr<QUdpSocket> listener_;
    std::unique_ptr<QUdpSocket> sender_;
    std::unique_ptr<common::Timer> timer_;
    std::unique_ptr<common::Timer> second_;
    std::optional<LanDeviceInfo> advertised_;
    std::optional<QList<QHostAddress>> targets_;
    std::chrono::steady_clock::time_point targetsAt_{};
    QFutureWatcher<QList<QHostAddress>> *listing_ = nullptr;
    std::vector<std::function<void(const QList<QHostAddress> &)>> waitingForTargets_;
    bool skippedLogged_ = false;
};

} // namespace qiro::app::lan

Q_DECLARE_METATYPE(qiro::app::lan::LanDeviceInfo)
