#include "auth/cloud_payloads.h"

#include "domain/json_values.h"

namespace qiro::agent {

namespace json = common::json;
using json::Json;
using json::JsonError;

namespace {

Json parseObject(const QByteArray &body, const char *record) {
    Json doc = json::parseStrict(body);
    requireStruct(doc, record);
    return doc;
}

} // namespace

PairingSessionApiEnvelope PairingSessionApiEnvelope::fromJsonBytes(const QByteArray &body) {
    const Json doc = parseObject(body, "PairingSessionApiEnvelope");
    PairingSessionApiEnvelope envelope;
    envelope.success = requiredFieldAs<bool>(doc, "success");
    envelope.message = optionalTextField(doc, "message");
    const Json &data = requiredField(doc, "data");
    requireStructField(data, "data", "PairingSessionApiData");
    envelope.data.pairing_identifier = requiredFieldAs<QString>(data, "pairing_identifier");
    envelope.data.expires_at = requiredFieldAs<QString>(data, "expires_at");
    envelope.data.expires_in = optionalFieldAs<quint32>(data, "expires_in");
    envelope.data.status = requiredFieldAs<QString>(data, "status");
    return envelope;
}

ConsumeTokenApiEnvelope ConsumeTokenApiEnvelope::fromJsonBytes(const QByteArray &body) {
    const Json doc = parseObject(body, "ConsumeTokenApiEnvelope");
    ConsumeTokenApiEnvelope envelope;
    envelope.success = requiredFieldAs<bool>(doc, "success");
    envelope.message = optionalTextField(doc, "message");
    const Json *data = json::findMember(doc, "data");
    if (data && !data->is_null()) {
        requireStructField(*data, "data", "ConsumeTokenApiData");
        ConsumeTokenApiData d;
        d.paired = requiredFieldAs<bool>(*data, "paired");
        d.status = optionalTextField(*data, "status");
        d.device_id = optionalTextField(*data, "device_id");
        d.vendor_id = optionalTextField(*data, "vendor_id");
        d.location_id = optionalTextField(*data, "location_id");
        d.access_token = optionalTextField(*data, "access_token");
        d.refresh_token = optionalTextField(*data, "refresh_token");
        d.access_token_expires_at = optionalTextField(*data, "access_token_expires_at");
        d.reverb_app_key = optionalTextField(*data, "reverb_app_key");
        d.ws_url = optionalTextField(*data, "ws_url");
        envelope.data = std::move(d);
    }
    return envelope;
}

RefreshTokenResponse RefreshTokenResponse::fromJsonBytes(const QByteArray &body) {
    const Json doc = parseObject(body, "RefreshTokenResponse");
    RefreshTokenResponse response;
    response.access_token = requiredFieldAs<QString>(doc, "access_token");
    response.refresh_token = optionalTextField(doc, "refresh_token");
    response.access_token_expires_at = requiredFieldAs<QString>(doc, "access_token_expires_at");
    response.reverb_app_key = optionalTextField(doc, "reverb_app_key");
    response.ws_url = optionalTextField(doc, "ws_url");
    return response;
}

} // namespace qiro::agent
