#include "features/lan/models/lan_records.h"

#include <QTimeZone>

#include <cmath>

namespace qiro::app::lan {
namespace {

const Json *lanMember(const Json &json, const char *key) {
    if (!json.is_object()) return nullptr;
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) return nullptr;
    return &*it;
}

// A value's text form: a string as it is, anything else as its JSON text.
QString lanTextOf(const Json &value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(common::json::dumpOrdered(value));
}

std::optional<QString> lanOptionalText(const Json &json, const char *key) {
    if (const Json *v = lanMember(json, key)) return lanTextOf(*v);
    return std::nullopt;
}

QString lanTextOr(const Json &json, const char *key, const QString &fallback) {
    return lanOptionalText(json, key).value_or(fallback);
}

// Any JSON number, cut toward zero; a value of another kind fails the read.
std::optional<int> lanWholeNumber(const Json &json, const char *key) {
    const Json *v = lanMember(json, key);
    if (!v) return std::nullopt;
    if (!v->is_number()) throw LanRecordError(std::string("\"") + key + "\" is no number");
    const auto n = common::json::checkedNumber<int>(*v, common::json::Fraction::truncate);
    if (!n) throw LanRecordError(std::string("\"") + key + "\" is out of range");
    return n;
}

bool lanTrueOnly(const Json &json, const char *key) {
    const Json *v = lanMember(json, key);
    return v && v->is_boolean() && v->get<bool>();
}

std::optional<QDateTime> lanParseIso(const QString &text) {
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid()) return std::nullopt;
    return t.toLocalTime();
}

Json lanOptionalJson(const std::optional<QString> &v) {
    if (!v) return nullptr;
    return v->toStdString();
}

QString lanNormalized(const std::optional<QString> &v) { return v ? v->trimmed().toLower() : QString(); }

} // namespace

QString lanDeviceRoleName(LanDeviceRole role) {
    switch (role) {
    case LanDeviceRole::hub: return QStringLiteral("hub");
    case LanDeviceRole::worker: return QStringLiteral("worker");
    case LanDeviceRole::printer: return QStringLiteral("printer");
    case LanDeviceRole::unknown: break;
    }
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

QString toString(LanDeviceRole role) { return QStringLiteral("LanDeviceRole.") + lanDeviceRoleName(role); }
QString toString(LanDeviceStatus status) { return QStringLiteral("LanDeviceStatus.") + lanDeviceStatusName(status); }
QString toString(LanConnectionState state) {
    return QStringLiteral("LanConnectionState.") + lanConnectionStateName(state);
}

QString lanLocalIsoText(const QDateTime &time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

LanDeviceInfo LanDeviceInfo::fromJson(const Json &json) {
    LanDeviceInfo d;
    d.deviceId = lanTextOr(json, "deviceId", QString());
    d.deviceName = lanTextOr(json, "deviceName", kUnknownDeviceName);
    d.platform = lanTextOr(json, "platform", QStringLiteral("unknown"));
    d.ipAddress = lanTextOr(json, "ipAddress", QString());
    d.port = lanWholeNumber(json, "port").value_or(kDefaultPort);
    d.role = lanDeviceRoleFromName(lanTextOr(json, "role", QString())).value_or(LanDeviceRole::worker);
    d.status = lanDeviceStatusFromName(lanTextOr(json, "status", QString())).value_or(LanDeviceStatus::disconnected);
    d.vendorId = lanOptionalText(json, "vendorId");
    d.branchId = lanOptionalText(json, "branchId");
    d.employeeId = lanOptionalText(json, "employeeId");
    d.employeeName = lanOptionalText(json, "employeeName");
    if (auto seen = lanOptionalText(json, "lastSeenAt")) d.lastSeenAt = lanParseIso(*seen);
    d.latencyMs = lanWholeNumber(json, "latencyMs");
    d.version = lanOptionalText(json, "version");
    d.isSameVendor = lanTrueOnly(json, "isSameVendor");
    d.isSameBranch = lanTrueOnly(json, "isSameBranch");
    if (const Json *records = lanMember(json, "rawTxtRecords")) {
        if (!records->is_object()) throw LanRecordError("\"rawTxtRecords\" is no object");
        for (auto it = records->begin(); it != records->end(); ++it)
            d.rawTxtRecords.insert(QString::fromStdString(it.key()), it->is_null() ? QString() : lanTextOf(it.value()));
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

bool LanDeviceInfo::calculateIsSameVendor(const std::optional<QString> &mine, const std::optional<QString> &theirs) {
    const QString a = lanNormalized(mine), b = lanNormalized(theirs);
    if (a.isEmpty() || b.isEmpty()) return false;
    return a == b;
}

bool LanDeviceInfo::calculateIsSameBranch(const std::optional<QString> &mine, const std::optional<QString> &theirs) {
    const QString a = lanNormalized(mine), b = lanNormalized(theirs);
    if (a.isEmpty() || b.isEmpty()) return true;
    return a == b;
}

LanEventPayload LanEventPayload::fromJson(const Json &json, const QDateTime &now) {
    LanEventPayload p;
    p.event = lanTextOr(json, "event", QStringLiteral("unknown"));
    p.branchId = lanTextOr(json, "branch_id", QString());
    p.timestamp = now.toLocalTime();
    if (auto text = lanOptionalText(json, "timestamp"))
        if (auto t = lanParseIso(*text)) p.timestamp = *t;
    if (const Json *data = lanMember(json, "data")) {
        if (!data->is_object()) throw LanRecordError("\"data\" is no object");
        p.data = *data;
    }
    return p;
}

Json LanEventPayload::toJson() const {
    Json j = Json::object();
    j["event"] = event.toStdString();
    j["branch_id"] = branchId.toStdString();
    j["timestamp"] = timestamp.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toStdString();
    j["data"] = data.is_object() ? data : Json::object();
    return j;
}

std::optional<double> lanEventAmount(const Json &data, std::string_view key) {
    if (!data.is_object()) return std::nullopt;
    const auto it = data.find(key);
    if (it == data.end()) return std::nullopt;
    double value = 0;
    if (it->is_number()) {
        value = it->get<double>();
    } else if (it->is_string()) {
        bool ok = false;
        value = QString::fromStdString(it->get<std::string>()).trimmed().toDouble(&ok);
        if (!ok) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace qiro::app::lan
