#pragma once

// The agent's UDP presence: a beacon sent every few seconds to the broadcast
// addresses, and an answer to the app's probes on port 9601.

#include "auth/auth_manager.h"
#include "common/async/cancellation_token.h"
#include "common/json/json.h"
#include "network/lan_address.h"
#include "network/presence_mode.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QLoggingCategory>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lanBeaconLog)

namespace qiro::agent {

struct LanBeaconOptions {
    std::chrono::milliseconds interval{3000};
    // Unset: lanBeaconTargets() at each round.
    std::optional<std::vector<SocketTarget>> targets;
    QHostAddress probeAddress{QHostAddress::AnyIPv4};
    quint16 probePort = kLanBeaconPort;
    // Unset: primaryLanIpv4().
    std::function<QString()> lanAddress;

    // Loopback keeps every datagram on 127.0.0.1.
    static LanBeaconOptions forMode(PresenceMode mode);
};

struct LanBeacon {
    QString version;
    QString installationId;
    quint16 port = 0;
    LanBeaconOptions options;

    QString lanAddress() const;
};

// The system the agent runs on, as the beacon names it ("linux", "windows").
const char *beaconPlatform();
common::json::Json buildLanBeaconMessage(const LanBeacon &beacon, const AuthManager &auth);

// Both loops end when `shutdown` is cancelled.
QCoro::Task<void> runLanBeacon(std::shared_ptr<LanBeacon> beacon, std::shared_ptr<AuthManager> auth,
                               common::CancellationToken shutdown);
QCoro::Task<void> answerLanProbes(std::shared_ptr<LanBeacon> beacon, std::shared_ptr<AuthManager> auth,
                                  common::CancellationToken shutdown);

// Spawns both loops; nothing when the mode is Off.
void startLanBeacon(std::shared_ptr<LanBeacon> beacon, std::shared_ptr<AuthManager> auth,
                    common::CancellationToken shutdown, PresenceMode mode);

} // namespace qiro::agent
