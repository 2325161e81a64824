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

    // Keeps the difference, in whole seconds truncated toward zero, when it
    // exceeds 3 seconds either way; a smaller one leaves the stored offset.
    void recordServerTime(const QDateTime &serverUtc);
    std::chrono::seconds clockSkew() const { return skew_; }
    // The device's UTC time plus the stored offset.
    QDateTime serverCalibratedNow() const;
    void reset() { skew_ = std::chrono::seconds{0}; }

private:
    common::Clock &clock_;
    std::chrono::seconds skew_{0};
};

} // namespace qiro::app
