#include "auth/cloud_payloads.h"

namespace qiro::agent {

namespace json = common::json;
using json::Json;
using json::JsonError;

namespace {

Json parseObject(const QByteArray &body, const char *record) {
    Json doc = json::parseStrict(body);
    if (!doc.is_object())
        throw JsonError("invalid type: " + json::typeName(doc) + ", expected struct " + record);
    return doc;
}

const Json &required(const Json &obj, const char *key) {
    const Json *member = json::findMember(obj, key);
    if (!member)
        throw JsonError(std::string("missing field `") + key + "`");
    return *member;
}

std::string label(const char *key) {
    return std::string("field `") + key + "`";
}

QString requiredText(const Json &obj, const char *key) {
    return json::as<QString>(required(obj, key), label(key));
}

bool requiredBool(const Json &obj, const char *key) {
    return json::as<bool>(required(obj, key), label(key));
}

std::optional<QString> optionalText(const Json &obj, const char *key) {
    const Json *member = json::findMember(obj, key);
    if (!member || member->is_null())
        return std::nullopt;
    return json::as<QString>(*member, label(key));
}

} // namespace

PairingSessionApiEnvelope PairingSessionApiEnvelope::fromJsonBytes(const QByteArray &body) {
    const Json doc = parseObject(body, "PairingSessionApiEnvelope");
    PairingSessionApiEnvelope envelope;
    envelope.success = requiredBool(doc, "success");
    envelope.message = optionalText(doc, "message");
    const Json &data = required(doc, "data");
    if (!data.is_object())
        throw JsonError("field `data`: invalid type: " + json::typeName(data) + ", expected struct PairingSessionApiData");
    envelope.data.pairing_identifier = requiredText(data, "pairing_identifier");
    envelope.data.expires_at = requiredText(data, "expires_at");
    if (const Json *expiresIn = json::findMember(data, "expires_in"); expiresIn && !expiresIn->is_null())
        envelope.data.expires_in = json::as<quint32>(*expiresIn, label("expires_in"));
    envelope.data.status = requiredText(data, "status");
    return envelope;
}

ConsumeTokenApiEnvelope ConsumeTokenApiEnvelope::fromJsonBytes(const QByteArray &body) {
    const Json doc = parseObject(body, "ConsumeTokenApiEnvelope");
    ConsumeTokenApiEnvelope envelope;
    envelope.success = requiredBool(doc, "success");
    envelope.message = optionalText(doc, "message");
    const Json *data = json::findMember(doc, "data");
    if (data && !data->is_null()) {
        if (!data->is_object())
            throw JsonError("field `data`: invalid type: " + json::typeName(*data)
                            + ", expected struct ConsumeTokenApiData");
        ConsumeTokenApiData d;
        d.paired = requiredBool(*data, "paired");
        d.status = optionalText(*data, "status");
        d.device_id = optionalText(*data, "device_id");
        d.vendor_id = optionalText(*data, "vendor_id");
        d.location_id = optionalText(*data, "location_id");
        d.access_token = optionalText(*data, "access_token");
        d.refresh_token = optionalText(*data, "refresh_token");
        d.access_token_expires_at = optionalText(*data, "access_token_expires_at");
        d.reverb_app_key = optionalText(*data, "reverb_app_key");
        d.ws_url = optionalText(*data, "ws_url");
        envelope.data = std::move(d);
    }
    return envelope;
}

RefreshTokenResponse RefreshTokenResponse::fromJsonBytes(const QByteArray &body) {
    const Json doc = parseObject(body, "RefreshTokenResponse");
    RefreshTokenResponse response;
    response.access_token = requiredText(doc, "access_token");
    response.refresh_token = optionalText(doc, "refresh_token");
    response.access_token_expires_at = requiredText(doc, "access_token_expires_at");
    response.reverb_app_key = optionalText(doc, "reverb_app_key");
    response.ws_url = optionalText(doc, "ws_url");
    return response;
}

} // namespace qiro::agent
