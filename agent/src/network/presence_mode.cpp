#include "network/presence_mode.h"

#include <QtGlobal>

namespace qiro::agent {

PresenceMode presenceModeFromText(const QString &text) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("off")) return PresenceMode::Off;
    if (t == QLatin1String("loopback")) return PresenceMode::Loopback;
    return PresenceMode::Lan;
}

PresenceMode presenceModeFromEnvironment() { return presenceModeFromText(qEnvironmentVariable("QIRO_AGENT_PRESENCE")); }

QString presenceModeText(PresenceMode mode) {
    switch (mode) {
    case PresenceMode::Off: return QStringLiteral("off");
    case PresenceMode::Loopback: return QStringLiteral("loopback");
    case PresenceMode::Lan: break;
    }
    return QStringLiteral("lan");
}

} // namespace qiro::agent
