#pragma once

// The cloud's answers that give the agent its identity and credentials.
// Read leniently as to extra members and strictly as to types: a missing
// required member, a repeated key, a value of another JSON type or text
// after the value fails the whole answer with common::json::JsonError.

#include "common/json/json.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace qiro::agent {

// Answer of POST "/v1/print-agent/register".
struct PairingSessionApiData {
    QString pairing_identifier;
    QString expires_at;
    std::optional<quint32> expires_in;
    QString status;
};

struct PairingSessionApiEnvelope {
    bool success = false;
    std::optional<QString> message;
    PairingSessionApiData data;

    static PairingSessionApiEnvelope fromJsonBytes(const QByteArray &body);
};

// Answer of GET "/v1/print-agent/token?pairing_identifier=...".
struct ConsumeTokenApiData {
    bool paired = false;
    std::optional<QString> status;
    std::optional<QString> device_id;
    std::optional<QString> vendor_id;
    std::optional<QString> location_id;
    std::optional<QString> access_token;
    std::optional<QString> refresh_token;
    std::optional<QString> access_token_expires_at;
    std::optional<QString> reverb_app_key;
    std::optional<QString> ws_url;
};

struct ConsumeTokenApiEnvelope {
    bool success = false;
    std::optional<QString> message;
    std::optional<ConsumeTokenApiData> data;

    static ConsumeTokenApiEnvelope fromJsonBytes(const QByteArray &body);
};

// Answer of POST "/v1/print-agent/auth/refresh" (no envelope).
struct RefreshTokenResponse {
    QString access_token;
    std::optional<QString> refresh_token;
    QString access_token_expires_at;
    std::optional<QString> reverb_app_key;
    std::optional<QString> ws_url;

    static RefreshTokenResponse fromJsonBytes(const QByteArray &body);
};

} // namespace qiro::agent
