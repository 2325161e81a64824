/*
 * Each ask() either queues fire() for the next event loop turn or sets the timer for what is left
 * of the window; while one is pending, further asks change nothing.
 */
#include "features/orders/data/order_event_burst.h"

#include "common/async/clock.h"

#include <QTimer>

namespace qiro::app::orders {

OrderEventBurst::OrderEventBurst(common::Clock &clock, std::chrono::milliseconds window, std::function<void()> run,
                                 QObject *parent)
    : QObject(parent), clock_(clock), window_(window), run_(std::move(run)), timer_(clock.createTimer()) {
    timer_->onTimeout([this] { fire(); });
}

OrderEventBurst::~OrderEventBurst() = default;

bool OrderEventBurst::waiting() const { return queued_ || timer_->isActive(); }

void OrderEventBurst::ask() {
    if (waiting()) return;
    const auto now = clock_.steadyNow();
    if (!lastRun_ || now - *lastRun_ >= window_) {
        // Quiet until now: at once, with whatever else this turn asks.
        queued_ = true;
        QTimer::singleShot(0, this, [this] {
            queued_ = false;
            fire();
        });
        return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*lastRun_ + window_ - now);
    // Less than a millisecond left is cut to 0 by the cast, so the wait is raised to 1.
    timer_->start(std::max(left, std::chrono::milliseconds(1)), true);
}

void OrderEventBurst::fire() {
    // Noted before run_, so the window counts from the start of a run.
    lastRun_ = clock_.steadyNow();
    if (run_) run_();
}

} // namespace qiro::app::orders
