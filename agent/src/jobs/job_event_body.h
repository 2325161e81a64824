#pragma once
// The JSON body of a job event: keys in ascending byte order at every level.

#include "common/json/json.h"
#include "db/job_state.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qiro::agent {

// "details", "device_id", "event_id", "occurred_at", "state"; `details` is
// re-ordered by key. With no device id, "device_id" is the empty text.
common::json::Json makeJobEventBody(JobState state, const common::json::Json &details,
                                    const std::optional<QString> &deviceId, const QDateTime &occurredAt);

common::json::Json errorDetails(const QString &code, const QString &message);

// An object with its members (at every depth) in ascending byte order.
common::json::Json sortedKeys(const common::json::Json &value);

} // namespace qiro::agent
