#pragma once

#include <QDateTime>

#include <chrono>

namespace qiro::common {
class Clock;
}

namespace qiro::app {

// The difference between the cloud's clock (from the "date" header of its
// answers) and this device's, so that token expiry is judged on the
// server's time.
class ServerClock {
public:
    explicit ServerClock(common::Clock &clock);

    // Keeps the whole difference when its whole seconds (truncated toward
    // zero) exceed 3 either way; a smaller one leaves the stored offset.
    void recordServerTime(const QDateTime &serverUtc);
    std::chrono::milliseconds clockSkew() const { return skew_; }
    // The device's UTC time plus the stored offset.
    QDateTime serverCalibratedNow() const;
    void reset() { skew_ = std::chrono::milliseconds{0}; }

private:
    common::Clock &clock_;
    std::chrono::milliseconds skew_{0};
};

} // namespace qiro::app
