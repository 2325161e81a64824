#pragma once

// The schedules of the cloud link's loops. Each one can be changed by an
// operator through the environment or the settings table (see agent
// settings lookup); these are the compiled-in defaults.

#include <chrono>

namespace qiro::agent {

struct CloudLinkSettings {
    using ms = std::chrono::milliseconds;
    // Realtime link: back-off after failed attempts, 1 s doubling up to 60 s.
    ms wsBackoffBase{1000};
    ms wsBackoffMax{60000};
    // Connection and subscription must finish within this time.
    ms wsConnectTimeout{15000};
    // Our own ping when the server's activity timeout says nothing (Pusher
    // default 120 s), and how long to wait for its pong.
    ms wsActivityTimeout{120000};
    ms wsPongTimeout{30000};
    // Job polling while the realtime link is down, and the safety poll while
    // it is up (a notice can be lost).
    ms pollInterval{30000};
    ms connectedPollInterval{300000};
    // Outbox loop: a pass every 5 s; a failed row waits as a failed job does,
    // an unreadable one 1 h.
    ms outboxInterval{5000};
    ms outboxRetryMax{3600000};
    // Heartbeat every 60 s (and whenever woken).
    ms heartbeatInterval{60000};
    // The servicing stop: drain running jobs, then flush the outbox.
    ms servicingDrainTimeout{3000};
    ms servicingFlushTimeout{2000};
};

} // namespace qiro::agent
