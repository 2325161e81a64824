#pragma once

#include <QString>

#include <optional>

namespace qiro::app {

// The kind of a realtime or LAN event, in declared order.
enum class NotificationType {
    newOrder,
    orderCancelled,
    orderStatusChanged,
    orderPaymentRecorded,
    tableSessionUpdated,
    catalogImportCompleted,
    catalogImportFailed,
    employeePermissionsUpdated,
    printRulesUpdated,
    printAgentUpdated,
    general,
};

namespace notification_type {
// The text the cloud and the hub use ("new_order").
QString wireName(NotificationType type);
// The value's own name ("newOrder").
QString name(NotificationType type);
// "NotificationType.newOrder".
QString toString(NotificationType type);
// Trimmed and lower-cased, then looked up; anything unknown is `general`.
NotificationType fromString(const std::optional<QString> &text);
} // namespace notification_type

} // namespace qiro::app
