#include "auth/auth_types.h"

namespace qiro::agent {

QString pairingStateText(PairingState state) {
    switch (state) {
    case PairingState::Unpaired: return QStringLiteral("unpaired");
    case PairingState::Pairing: return QStringLiteral("pairing");
    case PairingState::Paired: return QStringLiteral("paired");
    case PairingState::Revoked: return QStringLiteral("revoked");
    }
    return QStringLiteral("unpaired");
}

std::optional<PairingState> pairingStateFromText(const QString &text) {
    for (auto state : {PairingState::Unpaired, PairingState::Pairing, PairingState::Paired, PairingState::Revoked}) {
        if (pairingStateText(state) == text) return state;
    }
    return std::nullopt;
}

QString authEventName(AuthEvent event) {
    switch (event) {
    case AuthEvent::Unpaired: return QStringLiteral("Unpaired");
    case AuthEvent::Pairing: return QStringLiteral("Pairing");
    case AuthEvent::Paired: return QStringLiteral("Paired");
    case AuthEvent::Revoked: return QStringLiteral("Revoked");
    case AuthEvent::TokenRefreshed: return QStringLiteral("TokenRefreshed");
    case AuthEvent::CredentialsCleared: return QStringLiteral("CredentialsCleared");
    }
    return {};
}

} // namespace qiro::agent
