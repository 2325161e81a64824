#pragma once

// The agent's pairing state and the notices sent when its credentials change.

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>

namespace qiro::agent {

enum class PairingState : std::uint8_t { Unpaired = 0, Pairing = 1, Paired = 2, Revoked = 3 };

// "unpaired", "pairing", "paired", "revoked".
QString pairingStateText(PairingState state);
std::optional<PairingState> pairingStateFromText(const QString &text);

// Codes 0 to 3 equal the PairingState the change produced.
enum class AuthEvent : std::uint8_t {
    Unpaired = 0,
    Pairing = 1, // never sent
    Paired = 2,
    Revoked = 3,
    TokenRefreshed = 4,
    CredentialsCleared = 5,
};

QString authEventName(AuthEvent event);

} // namespace qiro::agent

Q_DECLARE_METATYPE(qiro::agent::PairingState)
Q_DECLARE_METATYPE(qiro::agent::AuthEvent)
