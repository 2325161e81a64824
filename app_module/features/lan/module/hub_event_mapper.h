#pragma once

// A hub event as a notice of the app's realtime merge: the order and table
// events only, the hub's housekeeping (print rules, printers, id updates)
// gives none.

#include "core/notifications/notification_payload.h"
#include "features/lan/models/lan_records.h"

#include <optional>

namespace qiro::app::lan {

std::optional<NotificationPayload> notificationFromHubEvent(const LanEventPayload &event);

} // namespace qiro::app::lan
