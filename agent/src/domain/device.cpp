#include "domain/device.h"

namespace qiro::agent {

Json PairingSessionInfo::toJson() const {
    Json out = Json::object();
    out["pairing_identifier"] = pairing_identifier.toStdString();
    out["expires_at"] = expires_at.toStdString();
    out["expires_in"] = jsonOptional(expires_in);
    out["status"] = status.toStdString();
    out["server_url"] = server_url.toStdString();
    out["qr_svg"] = qr_svg.toStdString();
    return out;
}

PollPairingResult PollPairingResult::pending() {
    PollPairingResult r;
    r.status = QStringLiteral("pending");
    return r;
}

PollPairingResult PollPairingResult::completed(QString deviceId, QString locationId) {
    PollPairingResult r;
    r.paired = true;
    r.status = QStringLiteral("paired");
    r.device_id = std::move(deviceId);
    r.location_id = std::move(locationId);
    return r;
}

PollPairingResult PollPairingResult::failed(QString error) {
    PollPairingResult r;
    r.status = QStringLiteral("error");
    r.error = std::move(error);
    return r;
}

Json PollPairingResult::toJson() const {
    Json out = Json::object();
    out["paired"] = paired;
    out["status"] = status.toStdString();
    out["device_id"] = jsonText(device_id);
    out["location_id"] = jsonText(location_id);
    out["error"] = jsonText(error);
    return out;
}

} // namespace qiro::agent
