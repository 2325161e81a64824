/*
 * Turns LAN device descriptions and event messages into JSON and back, and gives the enums their
 * wire names. Reading is tolerant: a missing field gets a default or stays empty, and an unmatched
 * role or status name gets a fallback. A number that cannot be taken as an int, or a nested value
 * of the wrong shape, throws LanRecordError, so callers of the two fromJson functions must be
 * ready for it. The name functions are the one source of the spellings, and the reverse lookups
 * search through them, so both directions agree.
 */
#include "features/lan/models/lan_records.h"

#include <QTimeZone>

#include "common/json/lenient.h"
#include <cmath>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::lan {
namespace {

// A number of another kind, or one past an int, fails the read.
[[noreturn]] void refused(std::string_view key, std::string_view problem) {
    // Passed as the callback to lenient::truncated, so a bad port reads as "port" in quotes
    // followed by the problem.
    throw LanRecordError("\"" + std::string(key) + "\" " + std::string(problem));
}

// Tries the form with milliseconds first, then the plain one; text that fits neither gives
// nullopt, not an error. Text without an offset is taken as local time, while "12:30Z" on a
// station at UTC+2 becomes 14:30 local.
std::optional<QDateTime> lanParseIso(const QString &text) {
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid()) return std::nullopt;
    return t.toLocalTime();
}

// An absent value becomes an explicit JSON null, so the key is still written; an empty string
// stays "" and remains distinct from it.
Json lanOptionalJson(const std::optional<QString> &v) {
    if (!v) return nullptr;
    return v->toStdString();
}

// Absent and blank ids both come out empty, which lets the two comparisons below test for "not
// known" with isEmpty() alone.
QString lanNormalized(const std::optional<QString> &v) { return v ? v->trimmed().toLower() : QString(); }

} // namespace

QString lanDeviceRoleName(LanDeviceRole role) {
    switch (role) {
    case LanDeviceRole::hub: return QStringLiteral("hub");
    case LanDeviceRole::worker: return QStringLiteral("worker");
    case LanDeviceRole::printer: return QStringLiteral("printer");
    case LanDeviceRole::unknown: break;
    }
    // Reached by the unknown role and by a value outside the enum, so the function returns a name
    // in every case.
    return QStringLiteral("unknown");
}

QString lanDeviceStatusName(LanDeviceStatus status) {
    switch (status) {
    case LanDeviceStatus::connected: return QStringLiteral("connected");
    case LanDeviceStatus::disconnected: return QStringLiteral("disconnected");
    case LanDeviceStatus::connecting: return QStringLiteral("connecting");
    case LanDeviceStatus::error: break;
    }
    return QStringLiteral("error");
}

QString lanConnectionStateName(LanConnectionState state) {
    switch (state) {
    case LanConnectionState::disconnected: return QStringLiteral("disconnected");
    case LanConnectionState::connecting: return QStringLiteral("connecting");
    case LanConnectionState::connected: break;
    }
    return QStringLiteral("connected");
}

// The match is exact, including case: "Hub" gives nullopt. A new role must be added to this list
// as well as to the switch, or its name will be written but not read back.
std::optional<LanDeviceRole> lanDeviceRoleFromName(const QString &name) {
    for (LanDeviceRole r : {LanDeviceRole::hub, LanDeviceRole::worker, LanDeviceRole::printer, LanDeviceRole::unknown})
        if (lanDeviceRoleName(r) == name) return r;
    return std::nullopt;
}

std::optional<LanDeviceStatus> lanDeviceStatusFromName(const QString &name) {
    for (LanDeviceStatus s : {LanDeviceStatus::connected, LanDeviceStatus::disconnected, LanDeviceStatus::connecting,
                              LanDeviceStatus::error})
        if (lanDeviceStatusName(s) == name) return s;
    return std::nullopt;
}

// The prefixed form does not read back: "LanDeviceRole.hub" matches no name in
// lanDeviceRoleFromName.
QString toString(LanDeviceRole role) { return QStringLiteral("LanDeviceRole.") + lanDeviceRoleName(role); }
QString toString(LanDeviceStatus status) { return QStringLiteral("LanDeviceStatus.") + lanDeviceStatusName(status); }
QString toString(LanConnectionState state) {
    return QStringLiteral("LanConnectionState.") + lanConnectionStateName(state);
}

// The text carries no offset, so lanParseIso reads it as local time wherever it is parsed; the
// same instant comes back only under the same time zone.
QString lanLocalIsoText(const QDateTime &time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

LanDeviceInfo LanDeviceInfo::fromJson(const Json &json) {
    LanDeviceInfo d;
    d.deviceId = lenient::textFormOr(json, "deviceId", QString());
    d.deviceName = lenient::textFormOr(json, "deviceName", kUnknownDeviceName);
    d.platform = lenient::textFormOr(json, "platform", QStringLiteral("unknown"));
    d.ipAddress = lenient::textFormOr(json, "ipAddress", QString());
    d.port = lenient::truncated<int>(json, "port", refused).value_or(kDefaultPort);
    // A missing or unmatched role becomes worker, but the literal text "unknown" is a valid name
    // and stays unknown.
    d.role = lanDeviceRoleFromName(lenient::textFormOr(json, "role", QString())).value_or(LanDeviceRole::worker);
    d.status =
        lanDeviceStatusFromName(lenient::textFormOr(json, "status", QString())).value_or(LanDeviceStatus::disconnected);
    d.vendorId = lenient::textForm(json, "vendorId");
    d.branchId = lenient::textForm(json, "branchId");
    d.employeeId = lenient::textForm(json, "employeeId");
    d.employeeName = lenient::textForm(json, "employeeName");
    // Unparsable text leaves lastSeenAt empty and the rest of the record is still read.
    if (auto seen = lenient::textForm(json, "lastSeenAt")) d.lastSeenAt = lanParseIso(*seen);
    d.latencyMs = lenient::truncated<int>(json, "latencyMs", refused);
    d.version = lenient::textForm(json, "version");
    // Both flags are taken from the message; they are not worked out here from vendorId and
    // branchId.
    d.isSameVendor = lenient::isTrue(json, "isSameVendor");
    d.isSameBranch = lenient::isTrue(json, "isSameBranch");
    if (const Json *records = lenient::member(json, "rawTxtRecords")) {
        if (!records->is_object()) throw LanRecordError("\"rawTxtRecords\" is no object");
        // A value with no text form keeps its key with an empty string, so the presence of a
        // record is not lost.
        for (auto it = records->begin(); it != records->end(); ++it)
            d.rawTxtRecords.insert(QString::fromStdString(it.key()),
                                   lenient::textFormValue(it.value()).value_or(QString()));
    }
    return d;
}

Json LanDeviceInfo::toJson() const {
    Json j = Json::object();
    j["deviceId"] = deviceId.toStdString();
    j["deviceName"] = deviceName.toStdString();
    j["platform"] = platform.toStdString();
    j["ipAddress"] = ipAddress.toStdString();
    j["port"] = port;
    j["role"] = lanDeviceRoleName(role).toStdString();
    j["status"] = lanDeviceStatusName(status).toStdString();
    j["vendorId"] = lanOptionalJson(vendorId);
    j["branchId"] = lanOptionalJson(branchId);
    j["employeeId"] = lanOptionalJson(employeeId);
    j["employeeName"] = lanOptionalJson(employeeName);
    j["lastSeenAt"] = lastSeenAt ? Json(lanLocalIsoText(*lastSeenAt).toStdString()) : Json(nullptr);
    j["latencyMs"] = latencyMs ? Json(*latencyMs) : Json(nullptr);
    j["version"] = lanOptionalJson(version);
    j["isSameVendor"] = isSameVendor;
    j["isSameBranch"] = isSameBranch;
    Json records = Json::object();
    for (auto it = rawTxtRecords.begin(); it != rawTxtRecords.end(); ++it)
        records[it.key().toStdString()] = it.value().toStdString();
    j["rawTxtRecords"] = records;
    return j;
}

// An empty change means "keep", so lastSeenAt and latencyMs can be replaced but not cleared this
// way. Fields without a line here, such as role, vendorId and branchId, carry over unchanged.
LanDeviceInfo LanDeviceInfo::copyWith(const LanDeviceChanges &c) const {
    LanDeviceInfo d = *this;
    if (c.deviceId) d.deviceId = *c.deviceId;
    if (c.deviceName) d.deviceName = *c.deviceName;
    if (c.ipAddress) d.ipAddress = *c.ipAddress;
    if (c.port) d.port = *c.port;
    if (c.status) d.status = *c.status;
    if (c.lastSeenAt) d.lastSeenAt = c.lastSeenAt;
    if (c.latencyMs) d.latencyMs = c.latencyMs;
    if (c.isSameVendor) d.isSameVendor = *c.isSameVendor;
    if (c.isSameBranch) d.isSameBranch = *c.isSameBranch;
    return d;
}

QString LanDeviceInfo::toString() const {
    return QStringLiteral("LanDeviceInfo(") + deviceName + QStringLiteral(", role: ") + lanDeviceRoleName(role) +
           QStringLiteral(", ip: ") + ipAddress + u':' + QString::number(port) + QStringLiteral(", connectable: ") +
           (isConnectable() ? QStringLiteral("true") : QStringLiteral("false")) + u')';
}

// " V1 " and "v1" match, since both are trimmed and lowercased. If either side is missing or blank
// the answer is false: a vendor match needs two known ids.
bool LanDeviceInfo::calculateIsSameVendor(const std::optional<QString> &mine, const std::optional<QString> &theirs) {
    const QString a = lanNormalized(mine), b = lanNormalized(theirs);
    if (a.isEmpty() || b.isEmpty()) return false;
    return a == b;
}

bool LanDeviceInfo::calculateIsSameBranch(const std::optional<QString> &mine, const std::optional<QString> &theirs) {
    const QString a = lanNormalized(mine), b = lanNormalized(theirs);
    // Unlike the vendor check, a missing or blank branch on either side counts as a match; only
    // two known, differing branches give false.
    if (a.isEmpty() || b.isEmpty()) return true;
    return a == b;
}

LanEventPayload LanEventPayload::fromJson(const Json &json, const QDateTime &now) {
    LanEventPayload p;
    p.event = lenient::textFormOr(json, "event", QStringLiteral("unknown"));
    p.branchId = lenient::textFormOr(json, "branch_id", QString());
    // The caller's time is set first and replaced only by a timestamp that parses, so the payload
    // has a time even when the message's own is missing or garbled.
    p.timestamp = now.toLocalTime();
    if (auto text = lenient::textForm(json, "timestamp"))
        if (auto t = lanParseIso(*text)) p.timestamp = *t;
    if (const Json *data = lenient::member(json, "data")) {
        if (!data->is_object()) throw LanRecordError("\"data\" is no object");
        p.data = *data;
    }
    return p;
}

Json LanEventPayload::toJson() const {
    Json j = Json::object();
    j["event"] = event.toStdString();
    j["branch_id"] = branchId.toStdString();
    // The final Z is plain text in the format, so the toUTC() call is what makes it true; without
    // it, local time would be labelled as UTC.
    j["timestamp"] = timestamp.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toStdString();
    // Data that is not an object is written as {}, because fromJson refuses other shapes such as
    // an array.
    j["data"] = data.is_object() ? data : Json::object();
    return j;
}

} // namespace qiro::app::lan
