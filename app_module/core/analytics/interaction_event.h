#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "common/json/json.h"

namespace qiro::app {

// One usage event: what it concerns, its kind and when it happened.
struct InteractionEvent {
    std::optional<QString> entityType;
    std::optional<QString> entityId;
    QString type; // "action", "click" or "view"
    std::optional<common::json::Json> metadata;
    QDateTime timestamp;

    // {"entity_type", "entity_id", "type", "metadata" (only when present),
    //  "timestamp" (UTC, ISO-8601 with "Z")} in this order.
    common::json::Json toJson() const;
};

} // namespace qiro::app
