#pragma once

// A hub event as the app's notice, with its Persian title and body, or none
// for the hub's housekeeping events. A worker passes its own device id, so
// its own orders count as placed here.

#include "core/notifications/notification_payload.h"
#include "features/lan/models/lan_records.h"

#include <optional>

namespace qiro::app::lan {

struct LanEventNotices {
    static std::optional<NotificationPayload> fromLanEvent(const LanEventPayload &event,
                                                           const std::optional<QString> &myDeviceId = std::nullopt);
    // "CONFIRMED " -> "تایید شده"; an unknown status as it is; none -> "نامشخص".
    static QString resolveOrderStatusLabel(const std::optional<QString> &status);
    // "cash" -> "نقدی"; an unknown method as it is; none -> "پرداخت".
    static QString resolvePaymentMethodLabel(const std::optional<QString> &method);
};

} // namespace qiro::app::lan
