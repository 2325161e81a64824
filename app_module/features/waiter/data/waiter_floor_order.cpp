#include "features/waiter/data/waiter_floor_order.h"

#include "common/text/persian_digits.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace qiro::app::waiter {

bool waiterTableNumberBefore(const QString &a, const QString &b) {
    const auto number = [](const QString &text) -> std::optional<qulonglong> {
        bool ok = false;
        const qulonglong n = common::toAsciiDigits(text.trimmed()).toULongLong(&ok);
        return ok ? std::optional<qulonglong>(n) : std::nullopt;
    };
    const std::optional<qulonglong> na = number(a), nb = number(b);
    if (na && nb) return *na < *nb;
    if (na || nb) return na.has_value();
    return QString::localeAwareCompare(a, b) < 0;
}

void sortByTableNumber(std::vector<WaiterTableSession> &floor) {
    std::stable_sort(floor.begin(), floor.end(), [](const WaiterTableSession &a, const WaiterTableSession &b) {
        return waiterTableNumberBefore(a.table.tableNumber, b.table.tableNumber);
    });
}

std::vector<WaiterTableSession> keepLastKnownFloor(const std::vector<WaiterTableSession> &last,
                                                   std::vector<WaiterTableSession> read) {
    QHash<QString, const WaiterTableSession *> known;
    for (const WaiterTableSession &e : last)
        known.insert(e.table.id, &e);
    for (WaiterTableSession &e : read) {
        const auto it = known.constFind(e.table.id);
        if (it == known.constEnd()) continue;
        if (e.status == WaiterTableStatus::available && (*it)->status != WaiterTableStatus::available) e = **it;
    }
    return read;
}

} // namespace qiro::app::waiter
