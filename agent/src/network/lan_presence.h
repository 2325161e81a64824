#pragma once

// The start-up's one call for LAN presence, once the local server's port is
// known: the DNS-SD advertisement (when a responder can be started) and the
// UDP beacon with its probe answer, both as the presence mode allows.

#include "network/lan_beacon.h"
#include "network/mdns_broadcaster.h"

#include <memory>

namespace qiro::agent {

struct LanPresence {
    std::shared_ptr<MdnsBroadcaster> mdns; // null: no DNS-SD advertisement
    std::shared_ptr<LanBeacon> beacon;     // null: presence is off
};

// Logs "Failed to initialize mDNS broadcaster" (WARN) when the responder
// cannot start, and goes on with the beacon. Everything stops with `shutdown`.
LanPresence startLanPresence(const QString &version, const QString &installationId, quint16 port,
                             std::shared_ptr<AuthManager> auth, common::CancellationToken shutdown,
                             PresenceMode mode = presenceModeFromEnvironment());

} // namespace qiro::agent
