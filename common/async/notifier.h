#pragma once

// Wake-up signal between coroutines. notify() wakes the longest waiting
// coroutine; with nobody waiting it is remembered once (one permit), so the
// next wait() returns at once.
// Waiters resume synchronously inside notify()/notifyAll(): code that calls
// them must not depend on objects a woken waiter may destroy.

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <cstddef>
#include <deque>
#include <memory>

namespace qiro::common {

class Clock;

class Notifier {
public:
    // Timeouts run on `clock` (the system clock when none is given).
    explicit Notifier(Clock *clock = nullptr);
    ~Notifier();
    Notifier(const Notifier &) = delete;
    Notifier &operator=(const Notifier &) = delete;

    // Wakes one waiter, or stores the permit when none waits.
    void notify();
    // Wakes every current waiter; stores no permit.
    void notifyAll();

    // Completes on a notify (or a stored permit).
    QCoro::Task<void> wait();
    // True when notified, false when the timeout passed first.
    QCoro::Task<bool> wait(std::chrono::milliseconds timeout);

    std::size_t waiterCount() const;
    bool hasPermit() const;

    struct Waiter;

private:
    void wake(const std::shared_ptr<Waiter> &waiter, bool notified);

    Clock *m_clock;
    bool m_permit = false;
    std::deque<std::shared_ptr<Waiter>> m_waiters;
    std::shared_ptr<bool> m_alive;
};

} // namespace qiro::common
