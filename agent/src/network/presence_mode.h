#pragma once

// Where the agent advertises itself: nowhere, on loopback only (tests, and
// anyone running the agent without showing it to the LAN), or on the LAN.
// Read from QIRO_AGENT_PRESENCE = off | loopback | lan (default lan).

#include <QString>

namespace qiro::agent {

enum class PresenceMode { Off, Loopback, Lan };

PresenceMode presenceModeFromText(const QString &text);
PresenceMode presenceModeFromEnvironment();
QString presenceModeText(PresenceMode mode);

} // namespace qiro::agent
