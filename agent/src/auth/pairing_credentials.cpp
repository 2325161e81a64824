#include "auth/pairing_credentials.h"

namespace qiro::agent {

bool PairingCredentials::completesPairing(const ConsumeTokenApiEnvelope &envelope) {
    return envelope.data && envelope.data->paired && envelope.data->access_token && envelope.data->refresh_token;
}

PairingCredentials PairingCredentials::fromConsumeTokenData(const ConsumeTokenApiData &data) {
    PairingCredentials credentials;
    credentials.device_id = data.device_id.value_or(QString());
    credentials.location_id = data.location_id.value_or(QString());
    credentials.access_token = data.access_token.value_or(QString());
    credentials.refresh_token = data.refresh_token.value_or(QString());
    credentials.access_token_expires_at = data.access_token_expires_at.value_or(QString());
    credentials.vendor_id = data.vendor_id;
    credentials.reverb_app_key = data.reverb_app_key;
    credentials.ws_url = data.ws_url;
    return credentials;
}

} // namespace qiro::agent
