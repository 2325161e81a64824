/*
 * Shares one repeating timer among all listeners. The first listen() creates it, and each tick
 * stores the local time and emits changed(), which the kept connections pass on to the callbacks.
 * Both unlisten() and the destruction of a context end in stopIfIdle().
 */
#include "core/state/realtime_clock.h"

namespace qiro::app {

RealtimeClock::RealtimeClock(common::Clock &clock, QObject *parent)
    : StateBase(parent), clock_(clock), now_(clock.now().toLocalTime()) {}

RealtimeClock::~RealtimeClock() {
    for (const auto &l : std::as_const(listeners_)) {
        disconnect(l.onChange);
        disconnect(l.onDestroyed);
    }
}

void RealtimeClock::listen(QObject *context, std::function<void(const QDateTime &)> onTick) {
    // One entry per context: listening again replaces the old callback. For a sole listener this
    // also stops the timer, so a new one starts below.
    unlisten(context);
    if (!timer_) {
        now_ = clock_.now().toLocalTime();
        timer_ = clock_.createTimer();
        connect(timer_.get(), &common::Timer::timeout, this, &RealtimeClock::tick);
        timer_->start(kTick);
    }
    Listener l;
    l.onChange = connect(this, &StateBase::changed, context, [this, onTick] { onTick(now_); });
    l.onDestroyed = connect(context, &QObject::destroyed, this, [this, context] {
        listeners_.remove(context);
        stopIfIdle();
    });
    listeners_.insert(context, l);
    // With the timer already running, this is the last tick's value, not a fresh reading.
    onTick(now_);
}

void RealtimeClock::unlisten(QObject *context) {
    const auto it = listeners_.find(context);
    if (it == listeners_.end()) return;
    disconnect(it->onChange);
    disconnect(it->onDestroyed);
    listeners_.erase(it);
    stopIfIdle();
}

void RealtimeClock::tick() {
    now_ = clock_.now().toLocalTime();
    emit changed();
}

void RealtimeClock::stopIfIdle() {
    if (listeners_.isEmpty() && timer_) {
        timer_->stop();
        timer_.reset();
    }
}

} // namespace qiro::app
