/*
 * Sends and hears JSON datagrams over UDP with two sockets: a listener on the configured port, and
 * a sender that exists only while the station is broadcasting. Incoming bytes go from the listener
 * through handleDatagram(), which either answers a probe with the advertised record or turns a
 * beacon into a record and emits discovered(). Outgoing beacons and probes to the network go
 * through withTargets(), which may run the send later, so those sends check the sockets again when
 * they run. Starting and stopping can be repeated, and a failed bind leaves that side off.
 */
#include "features/lan/discovery/lan_discovery_beacon.h"

#include "common/json/json.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QtConcurrent/QtConcurrentRun>

#include "common/json/lenient.h"
#include <cerrno>
#include <utility>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::lan {
namespace {

// An absent value is written as null, so its key still appears in the datagram.
Json beaconOptional(const std::optional<QString> &v) { return v ? Json(v->toStdString()) : Json(nullptr); }

bool isUnsetAddress(const QString &ip) {
    return ip.isEmpty() || ip == QLatin1String("127.0.0.1") || ip == QLatin1String("0.0.0.0");
}

QString ipv4Text(const QHostAddress &address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

} // namespace

LanDiscoveryBeacon::LanDiscoveryBeacon(common::Clock &clock, LanBeaconOptions options, QObject *parent)
    : QObject(parent), clock_(clock), options_(std::move(options)) {}

LanDiscoveryBeacon::~LanDiscoveryBeacon() {
    stopBroadcasting();
    stopListening();
}

// Asks the socket rather than the options, so with port 0 it gives the port the system picked; 0
// means not listening.
quint16 LanDiscoveryBeacon::listeningPort() const { return listener_ ? listener_->localPort() : 0; }

// A call while already listening only swaps the scope, which applies from the next datagram on.
// After a failed bind listener_ stays null, so a later call tries the bind again.
void LanDiscoveryBeacon::startListening(const LanDiscoveryScope &scope) {
    scope_ = scope;
    if (listener_) return;
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(options_.listenAddress, options_.port,
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        if (socket->error() == QAbstractSocket::AddressInUseError || errno == EADDRINUSE || errno == EACCES) {
            // Repeated attempts against a taken port log once; a successful bind re-arms the
            // message.
            if (!skippedLogged_)
                qDebug().noquote() << QStringLiteral("[LanDiscoveryBeacon] UDP port %1 listener skipped (already owned "
                                                     "on host, errno=%2); broadcasting remains active.")
                                          .arg(options_.port)
                                          .arg(errno);
            skippedLogged_ = true;
        } else {
            qDebug().noquote() << "[LanDiscoveryBeacon] Listener bind error: " + socket->errorString();
        }
        return;
    }
    skippedLogged_ = false;
    connect(socket.get(), &QUdpSocket::readyRead, this, &LanDiscoveryBeacon::readPending);
    listener_ = std::move(socket);
}

void LanDiscoveryBeacon::stopListening() {
    if (!listener_) return;
    listener_->disconnect(this);
    listener_->close();
    listener_.reset();
}

// Reads until nothing is pending, because QUdpSocket does not signal readyRead again for new
// datagrams while an earlier one waits unread.
void LanDiscoveryBeacon::readPending() {
    QUdpSocket *socket = listener_.get();
    while (socket && socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = socket->receiveDatagram();
        handleDatagram(d.data(), d.senderAddress());
        socket = listener_.get(); // a handler may have stopped listening
    }
}

// Anything that is not a JSON object of one of the two known types is dropped silently, since any
// program on the network can send to this port.
void LanDiscoveryBeacon::handleDatagram(const QByteArray &bytes, const QHostAddress &source) {
    Json j;
    try {
        j = common::json::parseStrict(bytes);
    } catch (const std::exception &) {
        return;
    }
    if (!j.is_object()) return;
    const QString type = lenient::textFormOr(j, "type");
    if (type == QLatin1String("qiro_lan_probe")) {
        const auto from = lenient::textForm(j, "deviceId");
        // A broadcast probe also reaches its own sender, hence the deviceId comparison. A station
        // that is not broadcasting has no record to offer and stays quiet.
        if (!from || *from == scope_.deviceId || !sender_ || !advertised_) return;
        // Unicast to the prober's listener, then to everyone.
        sendTo(beaconDatagram(*advertised_, clock_.now()), source);
        sendBeaconToAll();
        return;
    }
    if (type != QLatin1String("qiro_lan_beacon")) return;
    if (auto device = readBeacon(bytes, source, scope_, clock_.now())) emit discovered(*device);
}

// Needs no socket or member state: the result depends only on the datagram, the source address,
// the scope and the time passed in.
std::optional<LanDeviceInfo> LanDiscoveryBeacon::readBeacon(const QByteArray &datagram, const QHostAddress &source,
                                                            const LanDiscoveryScope &scope, const QDateTime &now) {
    try {
        const Json j = common::json::parseStrict(datagram);
        if (!j.is_object() || lenient::textForm(j, "type") != QStringLiteral("qiro_lan_beacon")) return std::nullopt;
        LanDeviceInfo d;
        d.deviceId = lenient::textFormOr(j, "deviceId");
        // Drops the station's own beacon coming back; with an empty scope id nothing counts as
        // own.
        if (!scope.deviceId.isEmpty() && d.deviceId == scope.deviceId) return std::nullopt;
        d.vendorId = lenient::textForm(j, "vendorId");
        d.branchId = lenient::textForm(j, "branchId");
        d.isSameVendor = LanDeviceInfo::calculateIsSameVendor(scope.vendorId, d.vendorId);
        d.isSameBranch = LanDeviceInfo::calculateIsSameBranch(scope.branchId, d.branchId);
        d.ipAddress = ipv4Text(source);
        const QString said = lenient::textFormOr(j, "ipAddress");
        if (isUnsetAddress(d.ipAddress) && !isUnsetAddress(said)) d.ipAddress = said;
        d.deviceName = lenient::textForm(j, "deviceName").value_or(LanDeviceInfo::kUnknownDeviceName);
        d.platform = lenient::textForm(j, "platform").value_or(QStringLiteral("unknown"));
        const auto port = j.find("port");
        // A missing or null port takes the default and a fraction is cut off, so 8080.7 reads as
        // 8080. A port of another type, such as the string "8080", rejects the whole beacon.
        if (port == j.end() || port->is_null())
            d.port = LanDeviceInfo::kDefaultPort;
        else if (port->is_number())
            d.port = static_cast<int>(port->get<double>());
        else
            return std::nullopt;
        const QString role = lenient::textFormOr(j, "role");
        // A missing or unknown role counts as worker.
        d.role = role == QLatin1String("hub")       ? LanDeviceRole::hub
                 : role == QLatin1String("printer") ? LanDeviceRole::printer
                                                    : LanDeviceRole::worker;
        d.employeeId = lenient::textForm(j, "employeeId");
        d.employeeName = lenient::textForm(j, "employeeName");
        d.version = lenient::textForm(j, "version");
        // Hearing a beacon says nothing about a connection, so the record starts as disconnected.
        // The time of receipt is used below, not the sender's timestamp, so differing clocks do
        // not matter.
        d.status = LanDeviceStatus::disconnected;
        d.lastSeenAt = now.toLocalTime();
        return d;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Status, last-seen time and the same-vendor and same-branch flags are left out, because each
// receiver works them out for itself in readBeacon().
QByteArray LanDiscoveryBeacon::beaconDatagram(const LanDeviceInfo &info, const QDateTime &now) {
    Json j = Json::object();
    j["type"] = "qiro_lan_beacon";
    j["deviceId"] = info.deviceId.toStdString();
    j["deviceName"] = info.deviceName.toStdString();
    j["platform"] = info.platform.toStdString();
    j["ipAddress"] = info.ipAddress.toStdString();
    j["port"] = info.port;
    j["role"] = lanDeviceRoleName(info.role).toStdString();
    j["vendorId"] = beaconOptional(info.vendorId);
    j["branchId"] = beaconOptional(info.branchId);
    j["employeeId"] = beaconOptional(info.employeeId);
    j["employeeName"] = beaconOptional(info.employeeName);
    j["version"] = beaconOptional(info.version);
    j["timestamp"] = lanLocalIsoText(now.toLocalTime()).toStdString();
    return QByteArray::fromStdString(common::json::dumpOrdered(j));
}

// The answering side looks only at deviceId; vendor and branch do not narrow who replies.
QByteArray LanDiscoveryBeacon::probeDatagram(const LanDiscoveryScope &scope, const QDateTime &now) {
    Json j = Json::object();
    j["type"] = "qiro_lan_probe";
    j["deviceId"] = scope.deviceId.toStdString();
    j["vendorId"] = beaconOptional(scope.vendorId);
    j["branchId"] = beaconOptional(scope.branchId);
    j["timestamp"] = lanLocalIsoText(now.toLocalTime()).toStdString();
    return QByteArray::fromStdString(common::json::dumpOrdered(j));
}

QList<QHostAddress> LanDiscoveryBeacon::interfaceBroadcastTargets() {
    QStringList texts{QStringLiteral("255.255.255.255")};
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback()) continue;
            const QStringList parts = ip.toString().split(u'.');
            if (parts.size() != 4 || ip.toString().startsWith(QLatin1String("169.254."))) continue;
            const QString broadcast = parts.mid(0, 3).join(u'.') + QStringLiteral(".255");
            if (!texts.contains(broadcast)) texts << broadcast;
        }
    }
    QList<QHostAddress> out;
    for (const QString &t : texts)
        out << QHostAddress(t);
    return out;
}

void LanDiscoveryBeacon::withTargets(std::function<void(const QList<QHostAddress> &)> send) {
    const auto now = clock_.steadyNow();
    // The owner's function is asked on each send and its answer is not cached.
    if (options_.targets) {
        send(options_.targets());
        return;
    }
    // With a list taken at 0 s, a beacon at 42 s still uses it, and one at 45 s triggers a new
    // listing.
    if (targets_ && now - targetsAt_ < kTargetsKeptFor) {
        send(*targets_);
        return;
    }
    // Listing the interfaces is slow next to a beacon: never on this thread.
    waitingForTargets_.push_back(std::move(send));
    if (!listing_) {
        listing_ = new QFutureWatcher<QList<QHostAddress>>(this);
        connect(listing_, &QFutureWatcherBase::finished, this, [this] {
            QList<QHostAddress> found = listing_->result();
            if (found.isEmpty()) found << QHostAddress(QHostAddress::Broadcast);
            targets_ = found;
            targetsAt_ = clock_.steadyNow();
            // The queue is emptied before the steps run, so a step that calls withTargets() again
            // does not change the vector being walked.
            const auto waiting = std::exchange(waitingForTargets_, {});
            for (const auto &step : waiting)
                step(found);
        });
    }
    // One listing serves every caller that queued while it ran.
    if (listing_->isRunning()) return;
    // The task captures nothing, so it touches no member from the pool thread; the result comes
    // back through the watcher on the beacon's own thread.
    listing_->setFuture(QtConcurrent::run([] {
        try {
            return interfaceBroadcastTargets();
        } catch (const std::exception &e) {
            qDebug().noquote() << "[LanDiscoveryBeacon] Error resolving broadcast interfaces: " +
                                      QString::fromUtf8(e.what());
            return QList<QHostAddress>{QHostAddress(QHostAddress::Broadcast)};
        }
    }));
}

void LanDiscoveryBeacon::startBroadcasting(const LanDeviceInfo &info) {
    stopBroadcasting();
    // Must follow stopBroadcasting(), which clears the advertised record.
    advertised_ = info;
    auto socket = std::make_unique<QUdpSocket>();
    const QHostAddress from =
        options_.listenAddress.isLoopback() ? options_.listenAddress : QHostAddress(QHostAddress::AnyIPv4);
    // Port 0 lets the system choose a free port, so the sender does not compete with the listener
    // for the configured one. With a loopback listening address the sender is bound to loopback
    // too.
    if (!socket->bind(from, 0, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        qDebug().noquote() << "[LanDiscoveryBeacon] Broadcast bind error: " + socket->errorString();
        return;
    }
    socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
    sender_ = std::move(socket);
    timer_ = clock_.createTimer();
    timer_->onTimeout([this] { sendBeaconToAll(); });
    timer_->start(kInterval);
    sendBeaconToAll();
    second_ = clock_.createTimer();
    // UDP may lose the first beacon; this one follows after 250 ms, where the regular timer would
    // leave a gap of 3 s.
    second_->onTimeout([this] {
        if (sender_ && advertised_) sendBeaconToAll();
    });
    second_->start(kSecondBeacon, true);
}

// The timers go before the socket they send through. Dropping the cached targets keeps the next
// start from reusing a list taken on an earlier network.
void LanDiscoveryBeacon::stopBroadcasting() {
    timer_.reset();
    second_.reset();
    if (sender_) sender_->close();
    sender_.reset();
    advertised_.reset();
    targets_.reset();
}

void LanDiscoveryBeacon::sendBeaconToAll() {
    if (!sender_ || !advertised_) return;
    // Built before the targets are known, so the timestamp is that of the request even if the
    // listing takes a while.
    const QByteArray bytes = beaconDatagram(*advertised_, clock_.now());
    const auto asked = std::chrono::steady_clock::now();
    withTargets([this, bytes, asked](const QList<QHostAddress> &targets) {
        const auto waited = std::chrono::steady_clock::now() - asked;
        if (waited > std::chrono::milliseconds(20))
            qDebug().noquote() << QStringLiteral("[LanDiscoveryBeacon] Broadcast targets took %1 ms")
                                      .arg(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count());
        // A target that cannot be reached (255.255.255.255 without a route) is skipped.
        for (const QHostAddress &target : targets) {
            // Broadcasting may have stopped while this step waited for the listing.
            if (!sender_) break;
            sender_->writeDatagram(bytes, target, options_.port);
        }
    });
}

// Goes to the configured port, not the port the probe came from, because a probe may be sent from
// a short-lived socket that nobody reads.
void LanDiscoveryBeacon::sendTo(const QByteArray &bytes, const QHostAddress &target) {
    if (!sender_) return;
    if (sender_->writeDatagram(bytes, target, options_.port) < 0)
        qDebug().noquote() << "[LanDiscoveryBeacon] Send unicast beacon error: " + sender_->errorString();
}

// Works without broadcasting, through a socket of its own. Answers arrive at the listener, so
// startListening() has to be in effect to hear them.
void LanDiscoveryBeacon::sendProbe(const LanDiscoveryScope &scope) {
    // Shared rather than unique because the lambda holding it goes into a std::function, which
    // needs copyable captures.
    std::shared_ptr<QUdpSocket> temporary;
    if (!sender_) {
        temporary = std::make_shared<QUdpSocket>();
        const QHostAddress from =
            options_.listenAddress.isLoopback() ? options_.listenAddress : QHostAddress(QHostAddress::AnyIPv4);
        if (!temporary->bind(from, 0, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            qDebug().noquote() << "[LanDiscoveryBeacon] Send probe error: " + temporary->errorString();
            return;
        }
    }
    const QByteArray bytes = probeDatagram(scope, clock_.now());
    // The temporary socket lives until the probe went out.
    withTargets([this, bytes, temporary](const QList<QHostAddress> &targets) {
        // sender_ is looked up when the step runs, not captured; if broadcasting ended meanwhile,
        // the probe is dropped.
        QUdpSocket *socket = temporary ? temporary.get() : sender_.get();
        if (!socket) return;
        for (const QHostAddress &target : targets)
            socket->writeDatagram(bytes, target, options_.port);
    });
}

} // namespace qiro::app::lan
