#include "network/lan_presence.h"

Q_LOGGING_CATEGORY(presenceStartLog, "qiro_print_agent_lib")

namespace qiro::agent {

LanPresence startLanPresence(const QString &version, const QString &installationId, quint16 port,
                             std::shared_ptr<AuthManager> auth, common::CancellationToken shutdown, PresenceMode mode) {
    LanPresence presence;
    if (mode == PresenceMode::Off) {
        qCInfo(presenceStartLog).noquote() << QStringLiteral("LAN presence is off (QIRO_AGENT_PRESENCE=off)");
        return presence;
    }
    QString error;
    if (auto responder = startMdnsResponder(mode, &error)) {
        auto mdns = std::make_shared<MdnsBroadcaster>();
        mdns->responder = std::move(responder);
        mdns->version = version;
        mdns->installationId = installationId;
        mdns->port = port;
        if (mode == PresenceMode::Loopback) mdns->lanAddress = [] { return QStringLiteral("127.0.0.1"); };
        startMdnsBroadcaster(mdns, auth, shutdown);
        presence.mdns = std::move(mdns);
    } else {
        qCWarning(presenceStartLog).noquote() << QStringLiteral("Failed to initialize mDNS broadcaster");
        qCDebug(presenceStartLog).noquote() << error;
    }
    auto beacon = std::make_shared<LanBeacon>();
    beacon->version = version;
    beacon->installationId = installationId;
    beacon->port = port;
    beacon->options = LanBeaconOptions::forMode(mode);
    startLanBeacon(beacon, auth, shutdown, mode);
    presence.beacon = std::move(beacon);
    return presence;
}

} // namespace qiro::agent
