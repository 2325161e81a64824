#include "network/mdns_broadcaster.h"

#include "common/async/spawn.h"
#include "network/lan_address.h"

Q_LOGGING_CATEGORY(mdnsLog, "qiro_print_agent_lib::network::mdns")

namespace qiro::agent {

QString MdnsBroadcaster::instanceName() const { return QStringLiteral("Qiro-Agent-") + installationId.left(8); }

QString MdnsBroadcaster::hostName() const { return instanceName() + QStringLiteral(".local."); }

MdnsServiceRecord MdnsBroadcaster::buildRecord(const AuthManager &auth) const {
    MdnsServiceRecord r;
    r.serviceType = QString::fromLatin1(kMdnsServiceType);
    r.instanceName = instanceName();
    r.hostName = hostName();
    // A responder kept on loopback advertises the loopback address.
    const QString address = lanAddress                               ? lanAddress()
                            : responder && responder->loopbackOnly() ? QStringLiteral("127.0.0.1")
                                                                     : primaryLanIpv4();
    r.address = QHostAddress(address);
    r.port = port;
    r.txt = {{QStringLiteral("installation_id"), installationId},
             {QStringLiteral("version"), version},
             {QStringLiteral("role"), QStringLiteral("print-agent")},
             {QStringLiteral("status"), QStringLiteral("ready")}};
    if (const auto device = auth.deviceId()) r.txt.emplace_back(QStringLiteral("device_id"), *device);
    return r;
}

bool MdnsBroadcaster::registerService(const AuthManager &auth) {
    const MdnsServiceRecord record = buildRecord(auth);
    qCInfo(mdnsLog).noquote() << QStringLiteral("Broadcasting mDNS service %1 at %2:%3 (device_id: %4)")
                                     .arg(record.instanceName, record.address.toString())
                                     .arg(record.port)
                                     .arg(auth.deviceId().value_or(QStringLiteral("none")));
    if (const auto error = validateTxt(record)) {
        qCWarning(mdnsLog).noquote() << *error;
        return false;
    }
    if (!responder) {
        qCWarning(mdnsLog).noquote() << QStringLiteral("Failed to register mDNS service: no responder");
        return false;
    }
    responder->registerService(record);
    qCInfo(mdnsLog).noquote()
        << QStringLiteral("mDNS service successfully advertised: %1.%2").arg(record.instanceName, record.serviceType);
    return true;
}

std::shared_ptr<MdnsResponder> startMdnsResponder(PresenceMode mode, QString *error) {
    if (mode == PresenceMode::Off) {
        if (error) *error = QStringLiteral("presence is off");
        return nullptr;
    }
    return MdnsResponder::start(mode == PresenceMode::Loopback, error);
}

namespace {

QCoro::Task<void> runBroadcaster(std::shared_ptr<MdnsBroadcaster> broadcaster, std::shared_ptr<AuthManager> auth,
                                 common::CancellationToken shutdown) {
    QObject guard;
    QObject::connect(auth.get(), &AuthManager::authEventSent, &guard, [broadcaster, auth](AuthEvent) {
        qCInfo(mdnsLog).noquote() << QStringLiteral("Device pairing state changed in mDNS; re-registering service");
        broadcaster->registerService(*auth);
    });
    co_await shutdown.cancelled();
    qCInfo(mdnsLog).noquote() << QStringLiteral("Shutting down mDNS broadcaster");
    if (broadcaster->responder && !broadcaster->responder->unregisterService())
        qCWarning(mdnsLog).noquote() << QStringLiteral("Error unregistering mDNS service on shutdown: %1")
                                            .arg(QStringLiteral("service was not registered"));
}

} // namespace

void startMdnsBroadcaster(std::shared_ptr<MdnsBroadcaster> broadcaster, std::shared_ptr<AuthManager> auth,
                          common::CancellationToken shutdown) {
    broadcaster->registerService(*auth);
    common::spawn(runBroadcaster(broadcaster, auth, shutdown), QStringLiteral("mdns broadcaster"));
}

} // namespace qiro::agent
