/*
 * Plays the cloud's part in pairing a print agent: three hashes hold sessions by code, devices by
 * id and access tokens by value, and the route handlers read and change them. registerAgent opens
 * a pending session, confirm turns it into a device through confirmAs, and pollToken then issues
 * the tokens and marks the session consumed. refresh swaps a device's tokens, and deleteDevice
 * ends them. snapshot and restore carry the three hashes through JSON. The installer binds the
 * handlers to the cloud through weak pointers, so its caller has to keep the returned store.
 */
#include "testkit/stand_in_print_agent/print_agent_pairing_routes.h"

#include "common/json/json.h"
#include "common/json/lenient.h"

#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

namespace {

using common::json::Json;

// No 0/O or 1/I: the code is read off a screen and typed.
constexpr char kCodeAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

HttpResponse reply(int status, const Json &body) {
    return HttpResponse::json(status, QByteArray::fromStdString(common::json::dumpOrdered(body)));
}

HttpResponse message(int status, const char *text) {
    Json body = Json::object();
    body["success"] = false;
    body["message"] = text;
    return reply(status, body);
}

// Converts to UTC first, so the text ends in Z and a snapshot reads back as the same instant
// whatever zone the clock used.
QString isoText(const QDateTime &t) { return t.toUTC().toString(Qt::ISODateWithMs); }

std::optional<Json> jsonBody(const HttpRequest &request) {
    try {
        Json body = common::json::parseStrict(request.body);
        if (body.is_object()) return body;
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

QString newToken(const char *prefix) {
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128);
}

std::optional<QString> bearerOf(const HttpRequest &request) {
    const QByteArray header = request.header("authorization");
    // The scheme is matched with its case, and the 7 below is the length of "Bearer ". A token of
    // blanks is trimmed to nothing and counts as missing.
    if (!header.startsWith("Bearer ")) return std::nullopt;
    const QString token = QString::fromUtf8(header.mid(7)).trimmed();
    if (token.isEmpty()) return std::nullopt;
    return token;
}

} // namespace

std::optional<PrintAgentPairingStore::Session> PrintAgentPairingStore::session(const QString &code) const {
    const auto it = m_sessions.constFind(code);
    if (it == m_sessions.constEnd()) return std::nullopt;
    return *it;
}

std::optional<PrintAgentPairingStore::Device> PrintAgentPairingStore::device(const QString &deviceId) const {
    const auto it = m_devices.constFind(deviceId);
    if (it == m_devices.constEnd()) return std::nullopt;
    return *it;
}

// Sessions and devices become arrays because each entry carries its own key. The options, and so
// the clock and the lifetimes, are left out.
Json PrintAgentPairingStore::snapshot() const {
    const auto t = [](const QString &v) { return v.toStdString(); };
    Json sessions = Json::array();
    for (const Session &s : m_sessions) {
        Json j = Json::object();
        j["code"] = t(s.code);
        j["installation_id"] = t(s.installationId);
        j["device_name"] = t(s.deviceName);
        j["local_ip"] = t(s.localIp);
        j["local_port"] = s.localPort;
        j["local_pairing_key"] = t(s.localPairingKey);
        j["expires_at"] = t(isoText(s.expiresAt));
        // Stored as the enumerator's number (Pending 0, Confirmed 1, Consumed 2), so reordering
        // Status would change the meaning of saved snapshots.
        j["status"] = int(s.status);
        j["vendor_id"] = t(s.vendorId);
        j["location_id"] = t(s.locationId);
        j["device_id"] = t(s.deviceId);
        sessions.push_back(std::move(j));
    }
    Json devices = Json::array();
    for (const Device &d : m_devices) {
        Json j = Json::object();
        j["device_id"] = t(d.deviceId);
        j["vendor_id"] = t(d.vendorId);
        j["location_id"] = t(d.locationId);
        j["installation_id"] = t(d.installationId);
        j["name"] = t(d.name);
        j["local_ip"] = t(d.localIp);
        j["local_port"] = d.localPort;
        j["local_pairing_key"] = t(d.localPairingKey);
        j["access_token"] = t(d.accessToken);
        j["refresh_token"] = t(d.refreshToken);
        j["deleted"] = d.deleted;
        devices.push_back(std::move(j));
    }
    Json tokens = Json::object();
    for (auto it = m_accessTokens.constBegin(); it != m_accessTokens.constEnd(); ++it)
        tokens[t(it.key())] = t(it.value());
    Json out = Json::object();
    out["sessions"] = std::move(sessions);
    out["devices"] = std::move(devices);
    out["access_tokens"] = std::move(tokens);
    return out;
}

// Replaces the whole content rather than merging. Input that is not an object returns before the
// clears and leaves the store as it was, while an object lacking a section leaves that hash empty.
void PrintAgentPairingStore::restore(const Json &saved) {
    if (!saved.is_object()) return;
    const auto number = [](const Json &j, const char *key) {
        const auto it = j.find(key);
        return it != j.end() && it->is_number_integer() ? it->get<int>() : 0;
    };
    m_sessions.clear();
    m_devices.clear();
    m_accessTokens.clear();
    const Json sessions = saved.value("sessions", Json::array());
    for (const Json &j : sessions) {
        Session s;
        s.code = lenient::textOr(j, "code");
        s.installationId = lenient::textOr(j, "installation_id");
        s.deviceName = lenient::textOr(j, "device_name");
        s.localIp = lenient::textOr(j, "local_ip");
        s.localPort = number(j, "local_port");
        s.localPairingKey = lenient::textOr(j, "local_pairing_key");
        s.expiresAt = QDateTime::fromString(lenient::textOr(j, "expires_at"), Qt::ISODateWithMs);
        // Clamped to the enumerators' range before the cast: 7 becomes 2 (Consumed) and -1 becomes
        // 0 (Pending).
        s.status = Status(std::clamp(number(j, "status"), 0, int(Status::Consumed)));
        s.vendorId = lenient::textOr(j, "vendor_id");
        s.locationId = lenient::textOr(j, "location_id");
        s.deviceId = lenient::textOr(j, "device_id");
        // The code is the hash key, so an entry without one could not be looked up and is left
        // out; devices are treated the same by id below.
        if (!s.code.isEmpty()) m_sessions.insert(s.code, s);
    }
    const Json devices = saved.value("devices", Json::array());
    for (const Json &j : devices) {
        Device d;
        d.deviceId = lenient::textOr(j, "device_id");
        d.vendorId = lenient::textOr(j, "vendor_id");
        d.locationId = lenient::textOr(j, "location_id");
        d.installationId = lenient::textOr(j, "installation_id");
        d.name = lenient::textOr(j, "name");
        d.localIp = lenient::textOr(j, "local_ip");
        d.localPort = number(j, "local_port");
        d.localPairingKey = lenient::textOr(j, "local_pairing_key");
        d.accessToken = lenient::textOr(j, "access_token");
        d.refreshToken = lenient::textOr(j, "refresh_token");
        d.deleted = j.value("deleted", false);
        if (!d.deviceId.isEmpty()) m_devices.insert(d.deviceId, d);
    }
    const Json tokens = saved.value("access_tokens", Json::object());
    for (const auto &[token, device] : tokens.items())
        if (device.is_string()) m_accessTokens.insert(QString::fromStdString(token), QString::fromStdString(device));
}

// Draws six characters and tries again while the code belongs to a stored session. Used and
// expired sessions stay in the hash, so their codes are not handed out again either.
QString PrintAgentPairingStore::newCode() const {
    for (;;) {
        QString code;
        // sizeof counts the closing zero byte of the literal, so 33 - 1 leaves 32 characters;
        // bounded(32) yields 0 to 31, and the zero byte is never drawn.
        for (int i = 0; i < 6; ++i)
            code += QLatin1Char(kCodeAlphabet[QRandomGenerator::global()->bounded(int(sizeof(kCodeAlphabet) - 1))]);
        if (!m_sessions.contains(code)) return code;
    }
}

// Opens a new session on each accepted call, also when the same installation registers again. Only
// installation_id is required.
HttpResponse PrintAgentPairingStore::registerAgent(const HttpRequest &request) {
    const auto body = jsonBody(request);
    if (!body) return message(400, "The request body must be a JSON object");
    Session s;
    s.installationId = lenient::textOr(*body, "installation_id");
    if (s.installationId.isEmpty()) return message(422, "installation_id is required");
    s.deviceName = lenient::textOr(*body, "device_name");
    s.localIp = lenient::textOr(*body, "local_ip");
    s.localPairingKey = lenient::textOr(*body, "local_pairing_key");
    if (const auto it = body->find("local_port"); it != body->end() && it->is_number_integer())
        s.localPort = it->get<int>();
    s.code = newCode();
    // With the default 600 seconds, a session opened at 12:00:00 counts as expired from 12:10:00
    // on, because both expiry checks use >=.
    s.expiresAt = m_options.now().addSecs(m_options.sessionSeconds);
    m_sessions.insert(s.code, s);

    Json data = Json::object();
    data["pairing_identifier"] = s.code.toStdString();
    data["expires_at"] = isoText(s.expiresAt).toStdString();
    data["expires_in"] = m_options.sessionSeconds;
    data["status"] = "pending";
    Json out = Json::object();
    out["success"] = true;
    out["message"] = "Pairing session created";
    out["data"] = std::move(data);
    return reply(201, out);
}

HttpResponse PrintAgentPairingStore::pollToken(const HttpRequest &request) {
    const QString code = request.queryValue(u"pairing_identifier");
    auto it = m_sessions.find(code);
    if (code.isEmpty() || it == m_sessions.end()) return message(404, "Pairing session not found");
    if (it->status == Status::Consumed) return message(410, "Pairing session already consumed");
    // Only a pending session can expire here. Once the vendor has confirmed in time, a late poll
    // still collects the credentials.
    if (it->status == Status::Pending && m_options.now() >= it->expiresAt)
        return message(404, "Pairing session expired");

    Json data = Json::object();
    if (it->status == Status::Pending) {
        data["paired"] = false;
        data["status"] = "pending";
    } else {
        // confirmAs stored this device before it marked the session confirmed. The reference
        // writes the tokens into the stored record, where refresh compares them later.
        Device &d = m_devices[it->deviceId];
        d.accessToken = newToken("at_");
        d.refreshToken = newToken("rt_");
        m_accessTokens.insert(d.accessToken, d.deviceId);
        // Makes the handover happen once: the next poll with this code stops at the 410 above and
        // no second pair of tokens is made.
        it->status = Status::Consumed;
        data["paired"] = true;
        data["status"] = "paired";
        data["device_id"] = d.deviceId.toStdString();
        data["vendor_id"] = d.vendorId.toStdString();
        data["location_id"] = d.locationId.toStdString();
        data["access_token"] = d.accessToken.toStdString();
        data["refresh_token"] = d.refreshToken.toStdString();
        data["access_token_expires_at"] = isoText(m_options.now().addSecs(m_options.accessTokenSeconds)).toStdString();
        data["reverb_app_key"] =
            m_options.reverbAppKey.isEmpty() ? Json(nullptr) : Json(m_options.reverbAppKey.toStdString());
        data["ws_url"] = m_options.wsUrl.isEmpty() ? Json(nullptr) : Json(m_options.wsUrl.toStdString());
    }
    Json out = Json::object();
    out["success"] = true;
    out["data"] = std::move(data);
    return reply(200, out);
}

HttpResponse PrintAgentPairingStore::confirm(const HttpRequest &request) {
    // The vendor is settled before the body is read, so a request that is not signed in gets 401
    // even when its JSON is broken.
    const std::optional<QString> vendor = m_options.vendorOf ? m_options.vendorOf(request) : std::nullopt;
    if (!vendor || vendor->isEmpty()) return message(401, "Unauthenticated.");
    const auto body = jsonBody(request);
    if (!body) return message(400, "The request body must be a JSON object");
    return confirmAs(*vendor, request.param(QStringLiteral("code")), *body);
}

// Shared by the HTTP route and confirmCode. It checks the location first, then the code, its
// status and its expiry, and changes the store only after all of them pass.
HttpResponse PrintAgentPairingStore::confirmAs(const QString &vendor, const QString &rawCode, const Json &body) {
    QString location = lenient::textOr(body, "location_id");
    if (location.isEmpty()) location = lenient::textOr(body, "branch_id");
    if (location.isEmpty()) {
        Json out = Json::object();
        out["success"] = false;
        out["message"] = "The given data was invalid.";
        out["errors"] = Json::object({{"branch_id", Json::array({"The branch id field is required."})}});
        return reply(422, out);
    }
    // Codes are shown in capitals; accept them as typed.
    const QString code = rawCode.trimmed().toUpper();
    auto it = m_sessions.find(code);
    if (it == m_sessions.end()) return message(404, "Pairing code not found");
    // Checked before the expiry, so a code confirmed earlier reports that it was used, also after
    // its time ran out. It also stops a second submission from creating another device.
    if (it->status != Status::Pending) return message(410, "Pairing code already used");
    if (m_options.now() >= it->expiresAt) return message(410, "Pairing code expired");

    Device d;
    d.deviceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    d.vendorId = vendor;
    d.locationId = location;
    d.installationId = it->installationId;
    d.name = lenient::textOr(body, "name");
    if (d.name.isEmpty()) d.name = it->deviceName;
    d.localIp = it->localIp;
    d.localPort = it->localPort;
    d.localPairingKey = it->localPairingKey;
    // The device is stored without tokens; pollToken fills them in. Its id goes into the session
    // below, which is how the poll finds it.
    m_devices.insert(d.deviceId, d);
    it->status = Status::Confirmed;
    it->vendorId = d.vendorId;
    it->locationId = d.locationId;
    it->deviceId = d.deviceId;

    Json data = Json::object();
    data["device_id"] = d.deviceId.toStdString();
    data["vendor_id"] = d.vendorId.toStdString();
    data["branch_id"] = d.locationId.toStdString();
    data["name"] = d.name.toStdString();
    data["local_ip"] = d.localIp.toStdString();
    data["local_port"] = d.localPort;
    data["status"] = "paired";
    Json out = Json::object();
    out["success"] = true;
    out["message"] = "Print agent paired";
    out["data"] = std::move(data);
    return reply(200, out);
}

// Runs the same checks as the route with a body holding just branch_id, and skips vendorOf. The
// result is 200, 404, 410, or 422 for an empty location.
int PrintAgentPairingStore::confirmCode(const QString &code, const QString &vendorId, const QString &locationId) {
    Json body = Json::object();
    body["branch_id"] = locationId.toStdString();
    return confirmAs(vendorId, code, body).status;
}

// Exchanges a valid refresh token for a new pair, so each refresh token works once. Unlike the
// other successful replies, this one has its fields at the top level and no success flag.
HttpResponse PrintAgentPairingStore::refresh(const HttpRequest &request) {
    const auto body = jsonBody(request);
    if (!body) return message(400, "The request body must be a JSON object");
    const QString deviceId = lenient::textOr(*body, "device_id");
    const QString refreshToken = lenient::textOr(*body, "refresh_token");
    auto it = m_devices.find(deviceId);
    // The empty check matters for a device that was confirmed but not yet polled: its stored token
    // is empty, and without the check a request lacking refresh_token would match it.
    if (it == m_devices.end() || it->deleted || it->refreshToken.isEmpty() || it->refreshToken != refreshToken)
        return message(401, "Invalid refresh token");
    // Has to run while accessToken still holds the old value; after the next line the old key
    // would be lost and the old token would stay accepted by deleteDevice.
    m_accessTokens.remove(it->accessToken);
    it->accessToken = newToken("at_");
    it->refreshToken = newToken("rt_");
    m_accessTokens.insert(it->accessToken, it->deviceId);
    Json out = Json::object();
    out["access_token"] = it->accessToken.toStdString();
    out["refresh_token"] = it->refreshToken.toStdString();
    out["access_token_expires_at"] = isoText(m_options.now().addSecs(m_options.accessTokenSeconds)).toStdString();
    return reply(200, out);
}

HttpResponse PrintAgentPairingStore::deleteDevice(const HttpRequest &request) {
    const auto token = bearerOf(request);
    if (!token || !m_accessTokens.contains(*token)) return message(401, "Unauthenticated.");
    const QString deviceId = m_accessTokens.take(*token);
    auto it = m_devices.find(deviceId);
    // The record stays, marked deleted and with empty tokens, so device() can still show it while
    // refresh refuses it. A token whose device is unknown still gets the 200 below.
    if (it != m_devices.end()) {
        it->deleted = true;
        it->accessToken.clear();
        it->refreshToken.clear();
    }
    Json out = Json::object();
    out["success"] = true;
    out["message"] = "Device removed";
    return reply(200, out);
}

std::shared_ptr<PrintAgentPairingStore> installPrintAgentPairingRoutes(FakeCloud &cloud,
                                                                       PrintAgentPairingOptions options) {
    // Applies only when the caller set no vendorOf. "vendor-" has 7 characters, so the token
    // vendor-12 gives vendor 12; plain vendor- gives an empty id, which confirm refuses.
    if (!options.vendorOf) {
        options.vendorOf = [](const HttpRequest &request) -> std::optional<QString> {
            const auto token = bearerOf(request);
            if (!token || !token->startsWith(QLatin1String("vendor-"))) return std::nullopt;
            return token->mid(7);
        };
    }
    auto store = std::make_shared<PrintAgentPairingStore>(std::move(options));
    std::weak_ptr<PrintAgentPairingStore> weak = store;
    // Turns a handler's member pointer into a route function. It holds the store weakly, so
    // requests that arrive after the last owner has let go get 503 instead of reaching a destroyed
    // object.
    auto route = [weak](HttpResponse (PrintAgentPairingStore::*fn)(const HttpRequest &)) {
        return [weak, fn](const HttpRequest &request) {
            auto s = weak.lock();
            return s ? ((*s).*fn)(request) : message(503, "Pairing is not available");
        };
    };
    cloud.answerWith(QStringLiteral("POST"), QStringLiteral("/v1/print-agent/register"),
                     route(&PrintAgentPairingStore::registerAgent));
    cloud.answerWith(QStringLiteral("GET"), QStringLiteral("/v1/print-agent/token"),
                     route(&PrintAgentPairingStore::pollToken));
    cloud.answerWith(QStringLiteral("POST"), QString::fromLatin1(kPrintAgentConfirmRoute),
                     route(&PrintAgentPairingStore::confirm));
    cloud.answerWith(QStringLiteral("POST"), QStringLiteral("/v1/print-agent/auth/refresh"),
                     route(&PrintAgentPairingStore::refresh));
    cloud.answerWith(QStringLiteral("DELETE"), QStringLiteral("/v1/print-agent/device"),
                     route(&PrintAgentPairingStore::deleteDevice));
    return store;
}

} // namespace qiro::testkit
