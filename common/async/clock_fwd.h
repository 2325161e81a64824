#pragma once

// The clock and its timers by name, for headers that only hold a pointer or
// reference to them (clock.h has the classes).

namespace qiro::common {
class Clock;
class Timer;
} // namespace qiro::common
