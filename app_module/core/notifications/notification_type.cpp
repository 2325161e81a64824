#include "core/notifications/notification_type.h"

#include <QHash>

namespace qiro::app::notification_type {

QString wireName(NotificationType type) {
    switch (type) {
    case NotificationType::newOrder: return QStringLiteral("new_order");
    case NotificationType::orderCancelled: return QStringLiteral("order_cancelled");
    case NotificationType::orderStatusChanged: return QStringLiteral("order_status_changed");
    case NotificationType::orderPaymentRecorded: return QStringLiteral("order_payment_recorded");
    case NotificationType::tableSessionUpdated: return QStringLiteral("table_session_updated");
    case NotificationType::catalogImportCompleted: return QStringLiteral("catalog_import_completed");
    case NotificationType::catalogImportFailed: return QStringLiteral("catalog_import_failed");
    case NotificationType::employeePermissionsUpdated: return QStringLiteral("employee_permissions_updated");
    case NotificationType::printRulesUpdated: return QStringLiteral("print_rules_updated");
    case NotificationType::printAgentUpdated: return QStringLiteral("print_agent_updated");
    case NotificationType::general: break;
    }
    return QStringLiteral("general");
}

QString name(NotificationType type) {
    switch (type) {
    case NotificationType::newOrder: return QStringLiteral("newOrder");
    case NotificationType::orderCancelled: return QStringLiteral("orderCancelled");
    case NotificationType::orderStatusChanged: return QStringLiteral("orderStatusChanged");
    case NotificationType::orderPaymentRecorded: return QStringLiteral("orderPaymentRecorded");
    case NotificationType::tableSessionUpdated: return QStringLiteral("tableSessionUpdated");
    case NotificationType::catalogImportCompleted: return QStringLiteral("catalogImportCompleted");
    case NotificationType::catalogImportFailed: return QStringLiteral("catalogImportFailed");
    case NotificationType::employeePermissionsUpdated: return QStringLiteral("employeePermissionsUpdated");
    case NotificationType::printRulesUpdated: return QStringLiteral("printRulesUpdated");
    case NotificationType::printAgentUpdated: return QStringLiteral("printAgentUpdated");
    case NotificationType::general: break;
    }
    return QStringLiteral("general");
}

QString toString(NotificationType type) { return QStringLiteral("NotificationType.") + name(type); }

NotificationType fromString(const std::optional<QString> &text) {
    static const QHash<QString, NotificationType> table = [] {
        QHash<QString, NotificationType> t;
        const auto add = [&t](NotificationType type, std::initializer_list<const char *> texts) {
            for (const char *s : texts)
                t.insert(QString::fromLatin1(s), type);
        };
        add(NotificationType::newOrder, {"new_order", "neworder", "order_created"});
        add(NotificationType::orderCancelled, {"order_cancelled", "ordercancelled", "cancellation_request"});
        add(NotificationType::orderStatusChanged,
            {"order_status_changed", "orderstatuschanged", "status_changed", "order_updated"});
        add(NotificationType::orderPaymentRecorded,
            {"order_payment_recorded", "payment_recorded", "order_paid", "payment_success"});
        add(NotificationType::tableSessionUpdated,
            {"table_session_updated", "table_session_started", "table_released", "table_time_extended",
             "table_session_closed", "table_tables_joined", "table_tables_unjoined", "table_waiter_assigned"});
        add(NotificationType::catalogImportCompleted, {"catalog_import_completed", "ai_session_completed"});
        add(NotificationType::catalogImportFailed, {"catalog_import_failed", "ai_session_failed"});
        add(NotificationType::employeePermissionsUpdated,
            {"employee_permissions_updated", "employeepermissionsupdated", "permissions_updated", "roles_updated"});
        add(NotificationType::printRulesUpdated, {"print_rules_updated", "printrulesupdated"});
        add(NotificationType::printAgentUpdated, {"print_agent_updated", "printagentupdated"});
        return t;
    }();
    if (!text) return NotificationType::general;
    return table.value(text->trimmed().toLower(), NotificationType::general);
}

} // namespace qiro::app::notification_type
