/*
 * Turns a moment into the minutes a food stays off the menu and builds the request body for such a
 * window. Both counts take `now` as an argument, and both body times go through the same zone-less
 * text format.
 */
#include "features/foods/state/food_unavailability_rules.h"

#include <algorithm>

namespace qiro::app {

namespace {
int wholeMinutes(const QDateTime &from, const QDateTime &to) { return int(from.secsTo(to) / 60); }
} // namespace

int minutesUntilEndOfDay(const QDateTime &now) {
    const QDateTime end(now.date(), QTime(23, 59, 59), now.timeSpec());
    // At 23:59:30 the 29 seconds left come to 0 whole minutes, which the lower bound lifts to 1.
    return std::clamp(wholeMinutes(now, end), 1, 1440);
}

int minutesUntilTomorrowMorning(const QDateTime &now) {
    const QDateTime morning(now.date().addDays(1), QTime(9, 0, 0), now.timeSpec());
    return std::clamp(wholeMinutes(now, morning), 1, 2880);
}

QString unavailabilityTimeText(const QDateTime &local) {
    return local.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

common::json::Json unavailabilityBody(const QDateTime &startsAt, const std::optional<QDateTime> &endsAt,
                                      const std::optional<QString> &branchId, const QString &reason) {
    common::json::Json body = common::json::Json::object();
    body["status"] = "out_of_stock";
    body["starts_at"] = unavailabilityTimeText(startsAt).toStdString();
    if (endsAt) body["ends_at"] = unavailabilityTimeText(*endsAt).toStdString();
    if (branchId && !branchId->isEmpty()) body["branch_id"] = branchId->toStdString();
    // A reason of blanks alone counts as none.
    if (!reason.trimmed().isEmpty()) body["reason"] = reason.trimmed().toStdString();
    return body;
}

} // namespace qiro::app
