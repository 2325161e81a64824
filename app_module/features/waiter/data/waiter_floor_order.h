#pragma once

// The floor's order and what it keeps while the hub is away.

#include "features/waiter/data/waiter_floor.h"

#include <vector>

namespace qiro::app::waiter {

// Tables in the order of their numbers: 2 before 10 before 100 (Persian
// digits read as numbers too), a number before any text, then as text.
bool waiterTableNumberBefore(const QString &a, const QString &b);
// Stable: tables of one number keep the order they came in.
void sortByTableNumber(std::vector<WaiterTableSession> &floor);

// While the hub is away a read of the floor sees less than the hub knew (its
// waiters' orders not yet in the cloud): a table the last floor had busy and
// the new read shows free keeps its last known state.
std::vector<WaiterTableSession> keepLastKnownFloor(const std::vector<WaiterTableSession> &last,
                                                   std::vector<WaiterTableSession> read);

} // namespace qiro::app::waiter
