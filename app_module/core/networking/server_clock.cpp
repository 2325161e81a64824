#include "core/networking/server_clock.h"

#include "common/async/clock.h"

namespace qiro::app {

ServerClock::ServerClock(common::Clock &clock) : clock_(clock) {}

void ServerClock::recordServerTime(const QDateTime &serverUtc) {
    if (!serverUtc.isValid()) return;
    const qint64 diffMs = serverUtc.toMSecsSinceEpoch() - clock_.now().toMSecsSinceEpoch();
    const qint64 seconds = diffMs / 1000; // truncates toward zero
    if (seconds > 3 || seconds < -3) skew_ = std::chrono::seconds{seconds};
}

QDateTime ServerClock::serverCalibratedNow() const { return clock_.now().toUTC().addSecs(skew_.count()); }

} // namespace qiro::app
