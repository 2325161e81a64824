/*
 * Turns one usage event into JSON for sending; an absent entity field is written as null, while
 * absent metadata leaves its key out.
 */
#include "core/analytics/interaction_event.h"

namespace qiro::app {
namespace {

common::json::Json optionalText(const std::optional<QString> &text) {
    if (!text) return nullptr;
    return text->toStdString();
}

} // namespace

common::json::Json InteractionEvent::toJson() const {
    common::json::Json out = common::json::Json::object();
    out["entity_type"] = optionalText(entityType);
    out["entity_id"] = optionalText(entityId);
    out["type"] = type.toStdString();
    if (metadata) out["metadata"] = *metadata;
    // Converted first, since the appended Z claims UTC: 12:00 at +03:30 becomes 08:30:00.000Z.
    out["timestamp"] = timestamp.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString() + "Z";
    return out;
}

} // namespace qiro::app
