#pragma once

#include <QMap>
#include <QString>

#include <array>
#include <optional>

#include "common/json/json.h"

namespace qiro::app {

// One opening-hours range of a branch. Days run 0 (Sunday) to 6 (Saturday);
// times are "HH:MM", 24-hour.
struct OperatingHourSlot {
    std::optional<QString> id; // absent until saved
    int dayOfWeek = 0;
    QString startsAt;
    QString endsAt;
    std::optional<QString> title;
    std::optional<QString> description;
    bool isActive = true;
    bool isOvernight = false;

    // Tolerant: "is_active" defaults to true, "is_overnight" to whether the
    // start sorts after the end.
    static OperatingHourSlot fromJson(const common::json::Json &json);
    common::json::Json toJson() const;
    // Replaces the given fields; everything else, the overnight flag
    // included, is copied.
    OperatingHourSlot copyWith(std::optional<int> dayOfWeek, std::optional<QString> startsAt = std::nullopt,
                               std::optional<QString> endsAt = std::nullopt) const;
    friend bool operator==(const OperatingHourSlot &, const OperatingHourSlot &) = default;
};

// The timetable rules of the opening-hours editor.
namespace operating_hours {

// "یکشنبه" (0) to "شنبه" (6).
const QStringList &dayNames();
// The days as the Persian week runs, from Saturday to Friday.
const std::array<int, 7> &weekOrder();
QString dayName(int day);
// "H:M" to minutes; a text without ":" is 0, an unreadable part counts 0.
int timeToMinutes(const QString &text);
// Ends before it starts: runs past midnight. Equal times are not overnight.
bool isOvernightShift(const QString &startsAt, const QString &endsAt);
// An overnight range counts to 24:00 on its own day; ranges that only touch
// do not overlap.
bool shiftsOverlap(const OperatingHourSlot &a, const OperatingHourSlot &b);
// Day to the one message of its conflict (active slotList only), including a
// previous evening's range that runs into the morning.
QMap<int, QString> detectConflicts(const QList<OperatingHourSlot> &slotList);

} // namespace operating_hours
} // namespace qiro::app
