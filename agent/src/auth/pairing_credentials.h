#pragma once

// The credentials of a completed pairing, as the pairing-session poll hands
// them to AuthManager::commitPairing.

#include "auth/cloud_payloads.h"

#include <QString>

#include <optional>

namespace qiro::agent {

struct PairingCredentials {
    QString device_id;
    QString location_id;
    QString access_token;
    QString refresh_token;
    QString access_token_expires_at;
    std::optional<QString> vendor_id;
    std::optional<QString> reverb_app_key;
    std::optional<QString> ws_url;

    // True when the poll's answer completes the pairing: data present,
    // "paired" true, and both tokens present.
    static bool completesPairing(const ConsumeTokenApiEnvelope &envelope);
    // Missing required texts become empty; the commit refuses them.
    static PairingCredentials fromConsumeTokenData(const ConsumeTokenApiData &data);
};

} // namespace qiro::agent
