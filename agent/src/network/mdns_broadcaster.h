#pragma once

// Keeps the agent's DNS-SD service "_qiroprint._tcp.local." registered with
// the responder: registered at start, again whenever the pairing changes (so
// "device_id" appears in TXT), withdrawn on shutdown.

#include "auth/auth_manager.h"
#include "common/async/cancellation_token.h"
#include "network/mdns_responder.h"
#include "network/presence_mode.h"

#include <QLoggingCategory>

#include <functional>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(mdnsLog)

namespace qiro::agent {

inline constexpr const char *kMdnsServiceType = "_qiroprint._tcp.local.";

struct MdnsBroadcaster {
    std::shared_ptr<MdnsResponder> responder;
    QString version;
    QString installationId;
    quint16 port = 0;
    // Unset: primaryLanIpv4().
    std::function<QString()> lanAddress;

    QString instanceName() const;
    QString hostName() const;
    MdnsServiceRecord buildRecord(const AuthManager &auth) const;
    // Builds and registers the record; logs and returns false on failure.
    bool registerService(const AuthManager &auth);
};

// Null when the mode is Off or no socket could be set up; the caller logs
// "Failed to initialize mDNS broadcaster" and goes on without DNS-SD.
std::shared_ptr<MdnsResponder> startMdnsResponder(PresenceMode mode, QString *error = nullptr);

// Registers now and spawns the loop that re-registers on pairing changes and
// withdraws the service when `shutdown` is cancelled.
void startMdnsBroadcaster(std::shared_ptr<MdnsBroadcaster> broadcaster, std::shared_ptr<AuthManager> auth,
                          common::CancellationToken shutdown);

} // namespace qiro::agent
