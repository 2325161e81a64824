#pragma once

// The records every piece of the branch LAN shares: a device seen on the
// network (a hub, a worker, a print agent) and the envelope of a hub event.
// Both are plain JSON on the wire; the key order of toJson() is fixed.

#include "common/json/json.h"

#include <QDateTime>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <optional>
#include <stdexcept>

namespace qiro::app::lan {

using common::json::Json;

enum class LanDeviceRole { hub, worker, printer, unknown };
enum class LanDeviceStatus { connected, disconnected, connecting, error };
enum class LanConnectionState { disconnected, connecting, connected };

// The bare value name ("hub"), as JSON and datagrams write it.
QString lanDeviceRoleName(LanDeviceRole role);
QString lanDeviceStatusName(LanDeviceStatus status);
QString lanConnectionStateName(LanConnectionState state);
// The value whose name equals `name` exactly, case included.
std::optional<LanDeviceRole> lanDeviceRoleFromName(const QString &name);
std::optional<LanDeviceStatus> lanDeviceStatusFromName(const QString &name);
// "LanDeviceRole.hub"
QString toString(LanDeviceRole role);
QString toString(LanDeviceStatus status);
QString toString(LanConnectionState state);

// A record that cannot be read: a field of a kind the record cannot take.
class LanRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What LanDeviceInfo::copyWith may change; an empty member keeps the value.
struct LanDeviceChanges {
    std::optional<QString> deviceId;
    std::optional<QString> deviceName;
    std::optional<QString> ipAddress;
    std::optional<int> port;
    std::optional<LanDeviceStatus> status;
    std::optional<QDateTime> lastSeenAt;
    std::optional<int> latencyMs;
    std::optional<bool> isSameVendor;
    std::optional<bool> isSameBranch;
};

struct LanDeviceInfo {
    static inline const QString kUnknownDeviceName = QStringLiteral("دستگاه ناشناس");
    static constexpr int kDefaultPort = 9600;

    QString deviceId;
    QString deviceName = kUnknownDeviceName;
    QString platform = QStringLiteral("unknown");
    QString ipAddress;
    int port = kDefaultPort;
    LanDeviceRole role = LanDeviceRole::worker;
    LanDeviceStatus status = LanDeviceStatus::disconnected;
    std::optional<QString> vendorId;
    std::optional<QString> branchId;
    std::optional<QString> employeeId;
    std::optional<QString> employeeName;
    std::optional<QDateTime> lastSeenAt; // local time
    std::optional<int> latencyMs;
    std::optional<QString> version;
    bool isSameVendor = false;
    bool isSameBranch = false;
    QMap<QString, QString> rawTxtRecords;

    // Throws LanRecordError for a port or latency that is no number, or
    // records that are no object.
    static LanDeviceInfo fromJson(const Json &json);
    Json toJson() const;
    LanDeviceInfo copyWith(const LanDeviceChanges &changes) const;
    bool isConnectable() const { return isSameVendor && isSameBranch; }
    QString toString() const;

    // This station's id first, the other device's second.
    static bool calculateIsSameVendor(const std::optional<QString> &mine, const std::optional<QString> &theirs);
    // A side without a branch matches every branch.
    static bool calculateIsSameBranch(const std::optional<QString> &mine, const std::optional<QString> &theirs);

    friend bool operator==(const LanDeviceInfo &, const LanDeviceInfo &) = default;
};

// The hub's event names.
namespace hub_event {
inline const QString newOrder = QStringLiteral("new_order");
inline const QString orderStatusChanged = QStringLiteral("order_status_changed");
inline const QString orderCancelled = QStringLiteral("order_cancelled");
inline const QString orderPaymentRecorded = QStringLiteral("order_payment_recorded");
inline const QString orderIdUpdated = QStringLiteral("order_id_updated");
inline const QString printRulesUpdated = QStringLiteral("print_rules_updated");
inline const QString printersUpdated = QStringLiteral("printers_updated");
inline const QString tableSessionStarted = QStringLiteral("table_session_started");
inline const QString tableSessionUpdated = QStringLiteral("table_session_updated");
inline const QString tableReleased = QStringLiteral("table_released");
inline const QString tableTimeExtended = QStringLiteral("table_time_extended");
inline const QString tableSessionClosed = QStringLiteral("table_session_closed");
inline const QString tableTablesJoined = QStringLiteral("table_tables_joined");
inline const QString tableTablesUnjoined = QStringLiteral("table_tables_unjoined");
inline const QString tableWaiterAssigned = QStringLiteral("table_waiter_assigned");
} // namespace hub_event

// The envelope of every hub event. Its JSON keys are snake_case.
struct LanEventPayload {
    QString event = QStringLiteral("unknown");
    QString branchId;
    QDateTime timestamp; // shown in local time
    Json data = Json::object();

    // `now` is the time of a payload whose timestamp is absent or unreadable.
    // Throws LanRecordError when "data" is present and no object.
    static LanEventPayload fromJson(const Json &json, const QDateTime &now = QDateTime::currentDateTime());
    // {"event", "branch_id", "timestamp" (UTC, "Z"), "data"}
    Json toJson() const;
};

// ISO-8601 of a local time without a zone: "2024-05-01T08:30:00.000".
QString lanLocalIsoText(const QDateTime &time);

} // namespace qiro::app::lan

Q_DECLARE_METATYPE(qiro::app::lan::LanEventPayload)
