#include "common/async/notifier.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"

#include <algorithm>

namespace qiro::common {

struct Notifier::Waiter {
    std::coroutine_handle<> handle;
    bool done = false;
    bool notified = false;
    bool abandoned = false; // the notifier went away while this waited
};

namespace {
struct WaiterAwaiter {
    std::deque<std::shared_ptr<Notifier::Waiter>> &queue;
    std::shared_ptr<Notifier::Waiter> waiter;
    bool await_ready() const noexcept { return waiter->done; }
    void await_suspend(std::coroutine_handle<> handle) {
        waiter->handle = handle;
        queue.push_back(waiter);
    }
    void await_resume() const {
        if (waiter->abandoned) throw WaitAbandoned{};
    }
};
} // namespace

Notifier::Notifier(Clock *clock) : m_clock(clock), m_alive(std::make_shared<bool>(true)) {}

// Waiters still suspended can never be notified: they resume with
// WaitAbandoned, so only their unwinding runs (no code of theirs that expects
// a notification) and their frames are freed.
Notifier::~Notifier() {
    auto waiters = std::move(m_waiters);
    m_waiters.clear();
    for (auto &waiter : waiters) {
        if (waiter->done) continue;
        waiter->done = true;
        waiter->abandoned = true;
        waiter->handle.resume();
    }
}

void Notifier::wake(const std::shared_ptr<Waiter> &waiter, bool notified) {
    waiter->done = true;
    waiter->notified = notified;
    waiter->handle.resume();
}

void Notifier::notify() {
    if (m_waiters.empty()) {
        m_permit = true;
        return;
    }
    auto waiter = m_waiters.front();
    m_waiters.pop_front();
    wake(waiter, true);
}

void Notifier::notifyAll() {
    auto waiters = std::move(m_waiters);
    m_waiters.clear();
    for (auto &waiter : waiters)
        wake(waiter, true);
}

QCoro::Task<void> Notifier::wait() {
    if (m_permit) {
        m_permit = false;
        co_return;
    }
    WaiterAwaiter awaiter{m_waiters, std::make_shared<Waiter>()};
    co_await awaiter;
}

QCoro::Task<bool> Notifier::wait(std::chrono::milliseconds timeout) {
    if (m_permit) {
        m_permit = false;
        co_return true;
    }
    if (timeout <= std::chrono::milliseconds(0)) co_return false;
    auto waiter = std::make_shared<Waiter>();
    Clock &clock = m_clock ? *m_clock : systemClock();
    std::unique_ptr<Timer> timer = clock.createTimer();
    std::weak_ptr<bool> alive = m_alive;
    QObject::connect(timer.get(), &Timer::timeout, [this, waiter, alive] {
        if (waiter->done) return;
        if (!alive.expired()) std::erase(m_waiters, waiter);
        waiter->done = true;
        waiter->notified = false;
        waiter->handle.resume();
    });
    timer->start(timeout, true);
    WaiterAwaiter awaiter{m_waiters, waiter};
    co_await awaiter;
    timer->stop();
    // On a timeout this runs inside the timer's own signal: delete it later,
    // not under its feet.
    timer.release()->deleteLater();
    co_return waiter->notified;
}

std::size_t Notifier::waiterCount() const { return m_waiters.size(); }

bool Notifier::hasPermit() const { return m_permit; }

} // namespace qiro::common
