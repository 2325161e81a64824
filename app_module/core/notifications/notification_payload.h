#pragma once

#include "common/json/json.h"
#include "core/notifications/notification_type.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

namespace qiro::app {

// One realtime event on its way through the app, whatever its road (the
// cloud socket, the LAN hub, the settings simulator).
struct NotificationPayload {
    QString id;
    NotificationType type = NotificationType::general;
    QString title;
    QString body;
    std::optional<QString> orderId;
    std::optional<QString> clientOrderId;
    std::optional<QString> branchId;
    std::optional<QString> status;
    std::optional<QString> tableNumber;
    std::optional<QString> tableId;   // LAN hub events only
    std::optional<QString> eventName; // the raw hub event name, LAN only
    std::optional<QString> deviceId;
    std::optional<QString> reason;
    std::optional<QString> vendorId;
    std::optional<QString> orderSource;
    std::optional<QString> fulfillmentType;
    std::optional<qint64> totalPrice; // toman
    std::optional<qint64> itemsCount;
    std::optional<QString> itemsSummary;
    std::optional<QString> actionUrl;
    std::optional<QString> placedByUserId;
    std::optional<QString> placedByEmployeeId;
    std::optional<QString> placedByDeviceId;
    std::optional<QString> actorUserId;
    std::optional<QString> actorEmployeeId;
    std::optional<QString> actorDeviceId;
    std::optional<QString> targetUserId;
    std::optional<QString> targetEmployeeId;
    bool isLocalInitiator = false;
    bool isSync = false;
    std::optional<QDateTime> createdAt;

    static inline const QString kDefaultTitle = QStringLiteral("اعلان جدید");

    // Reads a map with text keys, tolerant of missing and mistyped values.
    // `nowMs` names an event that carries no id of its own.
    static NotificationPayload fromMap(const common::json::Json &map, qint64 nowMs);

    QString deduplicationKey() const;
    std::optional<QString> clientOrderDeduplicationKey() const;
    QString resolveOrderTypeDescription() const;
    // "۴۵۰٬۰۰۰ تومان", or nothing without a price.
    std::optional<QString> formattedPrice() const;
    NotificationPayload copyWith(const QString &newId) const;

    // Lenient whole-number reading: numbers are cut toward zero, texts must be
    // plain decimal digits.
    static std::optional<qint64> parseInt(const common::json::Json *value);
    // Drops the "#" before an order number ("سفارش #1042" -> "سفارش 1042").
    static QString sanitizeOrderTitle(const QString &title);

private:
    QString dedupKeyWord() const;
};

} // namespace qiro::app

Q_DECLARE_METATYPE(qiro::app::NotificationPayload)
