#include "core/networking/server_clock.h"

#include "common/async/clock.h"

namespace qiro::app {

ServerClock::ServerClock(common::Clock &clock) : clock_(clock) {}

void ServerClock::recordServerTime(const QDateTime &serverUtc) {
    if (!serverUtc.isValid()) return;
    // QDateTime spans ±292 million years: a date near either end cannot be
    // subtracted in qint64 milliseconds, and is no server's clock anyway.
    qint64 diffMs = 0;
    if (__builtin_sub_overflow(serverUtc.toMSecsSinceEpoch(), clock_.now().toMSecsSinceEpoch(), &diffMs)) return;
    const qint64 seconds = diffMs / 1000; // truncates toward zero
    if (seconds > 3 || seconds < -3) skew_ = std::chrono::milliseconds{diffMs};
}

QDateTime ServerClock::serverCalibratedNow() const { return clock_.now().toUTC().addMSecs(skew_.count()); }

} // namespace qiro::app
