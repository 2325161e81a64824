#include "shared/components/pickers/operating_hour_slot.h"

#include <array>

#include "common/json/json.h"
#include "common/json/lenient.h"
#include "shared/utils/money_formatter.h"

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

OperatingHourSlot OperatingHourSlot::fromJson(const common::json::Json &json) {
    OperatingHourSlot s;
    if (!json.is_object()) return s;
    if (const auto it = json.find("id"); it != json.end()) {
        if (it->is_string())
            s.id = QString::fromStdString(it->get<std::string>());
        else if (it->is_number_integer())
            s.id = QString::fromStdString(it->dump()); // u64 ids too
    }
    if (const auto it = json.find("day_of_week"); it != json.end()) {
        if (const auto day = common::json::checkedNumber<int>(*it, common::json::Fraction::truncate))
            s.dayOfWeek = *day;
    }
    s.startsAt = lenient::textOr(json, "starts_at");
    s.endsAt = lenient::textOr(json, "ends_at");
    s.title = lenient::text(json, "title");
    s.description = lenient::text(json, "description");
    if (const auto it = json.find("is_active"); it != json.end() && it->is_boolean()) s.isActive = it->get<bool>();
    if (const auto it = json.find("is_overnight"); it != json.end() && it->is_boolean())
        s.isOvernight = it->get<bool>();
    else
        // By the clock, not as text: "9:00" to "17:00" is a day shift.
        s.isOvernight = operating_hours::isOvernightShift(s.startsAt, s.endsAt);
    return s;
}

common::json::Json OperatingHourSlot::toJson() const {
    common::json::Json j = common::json::Json::object();
    if (id) j["id"] = id->toStdString();
    j["day_of_week"] = dayOfWeek;
    j["starts_at"] = startsAt.toStdString();
    j["ends_at"] = endsAt.toStdString();
    if (title) j["title"] = title->toStdString();
    if (description) j["description"] = description->toStdString();
    j["is_active"] = isActive;
    j["is_overnight"] = isOvernight;
    return j;
}

OperatingHourSlot OperatingHourSlot::copyWith(std::optional<int> day, std::optional<QString> starts,
                                              std::optional<QString> ends) const {
    OperatingHourSlot s = *this;
    if (day) s.dayOfWeek = *day;
    if (starts) s.startsAt = *starts;
    if (ends) s.endsAt = *ends;
    return s;
}

namespace operating_hours {

const QStringList &dayNames() {
    static const QStringList names = {QStringLiteral("یکشنبه"),
                                      QStringLiteral("دوشنبه"),
                                      QStringLiteral("سه‌شنبه"),
                                      QStringLiteral("چهارشنبه"),
                                      QStringLiteral("پنج‌شنبه"),
                                      QStringLiteral("جمعه"),
                                      QStringLiteral("شنبه")};
    return names;
}

const std::array<int, 7> &weekOrder() {
    static const std::array<int, 7> order = {6, 0, 1, 2, 3, 4, 5};
    return order;
}

QString dayName(int day) { return dayNames().value(day); }

int timeToMinutes(const QString &text) {
    const QStringList parts = text.split(u':');
    if (parts.size() < 2) return 0;
    return parts.at(0).toInt() * 60 + parts.at(1).toInt();
}

bool isOvernightShift(const QString &startsAt, const QString &endsAt) {
    return timeToMinutes(endsAt) < timeToMinutes(startsAt);
}

bool shiftsOverlap(const OperatingHourSlot &a, const OperatingHourSlot &b) {
    const int aStart = timeToMinutes(a.startsAt), bStart = timeToMinutes(b.startsAt);
    const int aEnd = isOvernightShift(a.startsAt, a.endsAt) ? 1440 : timeToMinutes(a.endsAt);
    const int bEnd = isOvernightShift(b.startsAt, b.endsAt) ? 1440 : timeToMinutes(b.endsAt);
    return aStart < bEnd && bStart < aEnd;
}

QMap<int, QString> detectConflicts(const QList<OperatingHourSlot> &slotList) {
    QMap<int, QString> out;
    const auto activeOf = [&slotList](int day) {
        QList<const OperatingHourSlot *> list;
        for (const OperatingHourSlot &s : slotList)
            if (s.dayOfWeek == day && s.isActive) list << &s;
        return list;
    };
    for (int d = 0; d < 7; ++d) {
        const auto a = activeOf(d);
        for (qsizetype i = 0; i < a.size(); ++i) {
            for (qsizetype j = i + 1; j < a.size(); ++j) {
                if (!shiftsOverlap(*a[i], *a[j])) continue;
                out[d] = MoneyFormatter::convertEnglishToPersianNumbers(
                    QStringLiteral("تداخل شیفت در روز %1 (بین بازه %2 و %3)")
                        .arg(dayName(d), a[i]->startsAt, a[j]->startsAt));
                break;
            }
        }
        const int p = (d + 6) % 7;
        for (const OperatingHourSlot *o : activeOf(p)) {
            if (!isOvernightShift(o->startsAt, o->endsAt)) continue;
            const int spillEnd = timeToMinutes(o->endsAt);
            for (const OperatingHourSlot *t : a) {
                if (timeToMinutes(t->startsAt) < spillEnd) {
                    out[d] = QStringLiteral("شیفت بامداد امروز با بازه شب گذشته (%1) تداخل دارد.").arg(dayName(p));
                    break;
                }
            }
        }
    }
    return out;
}

} // namespace operating_hours
} // namespace qiro::app
