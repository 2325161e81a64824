#pragma once

// Folds the re-reads asked by a rush of order events into a few. A busy room
// sends an order every fraction of a second, and each one made the station
// read the day's lists again and build its screens again. The first ask after
// a quiet spell runs on the next turn of the event loop, as before; asks that
// come within `window` of the last run make one more run when the window
// ends, whatever their number. Time is the app's clock, so a test drives it.

#include "common/async/clock_fwd.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qiro::app::orders {

class OrderEventBurst : public QObject {
public:
    // How long a rush of order events waits for its one re-read at most.
    static constexpr std::chrono::milliseconds kWindow{2000};

    OrderEventBurst(common::Clock &clock, std::chrono::milliseconds window, std::function<void()> run,
                    QObject *parent = nullptr);
    ~OrderEventBurst() override;

    void ask();
    // A run is asked and has not started yet.
    bool waiting() const;

private:
    void fire();

    common::Clock &clock_;
    std::chrono::milliseconds window_;
    std::function<void()> run_;
    std::unique_ptr<common::Timer> timer_;
    std::optional<std::chrono::steady_clock::time_point> lastRun_;
    bool queued_ = false;
};

} // namespace qiro::app::orders
