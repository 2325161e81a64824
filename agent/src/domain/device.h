#pragma once

// Records the pairing commands answer the agent's window with. Written once
// as JSON, never stored or read back.

#include "domain/json_values.h"

#include <QString>

#include <optional>

namespace qiro::agent {

struct PairingSessionInfo {
    QString pairing_identifier;
    QString expires_at;
    std::optional<quint32> expires_in; // the cloud's value, passed on unchanged
    QString status;
    QString server_url;
    QString qr_svg;

    Json toJson() const;
};

struct PollPairingResult {
    bool paired = false;
    QString status; // "pending", "paired" or "error"
    std::optional<QString> device_id;
    std::optional<QString> location_id;
    std::optional<QString> error;

    static PollPairingResult pending();
    static PollPairingResult completed(QString deviceId, QString locationId);
    static PollPairingResult failed(QString error);

    Json toJson() const;
};

} // namespace qiro::agent
