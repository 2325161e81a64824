#pragma once

#include "common/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qiro::app {

// Minutes from `now` to today 23:59:59 (whole minutes, 1..1440).
int minutesUntilEndOfDay(const QDateTime &now);
// Minutes from `now` to tomorrow 09:00:00 (whole minutes, 1..2880).
int minutesUntilTomorrowMorning(const QDateTime &now);

// Local time without a zone: "2026-12-17T14:05:00.000".
QString unavailabilityTimeText(const QDateTime &local);

// The body of a new out-of-stock window; absent keys are left out.
common::json::Json unavailabilityBody(const QDateTime &startsAt, const std::optional<QDateTime> &endsAt,
                                      const std::optional<QString> &branchId, const QString &reason);

} // namespace qiro::app
