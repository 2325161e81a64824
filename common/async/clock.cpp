#include "common/async/clock.h"

#include "common/async/abandoned.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <cstdint>
#include <map>
#include <utility>

namespace qiro::common {

using std::chrono::milliseconds;

QMetaObject::Connection Timer::onTimeout(std::function<void()> callback) {
    return connect(this, &Timer::timeout, this, std::move(callback));
}

QCoro::Task<void> Clock::sleepUntil(std::chrono::steady_clock::time_point deadline) {
    const auto now = steadyNow();
    if (deadline <= now) co_return;
    co_await sleep(std::chrono::ceil<milliseconds>(deadline - now));
}

// ---- SystemClock ----

namespace {

class SystemTimer final : public Timer {
public:
    SystemTimer() {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &Timer::timeout);
    }
    void start(milliseconds interval, bool singleShot) override {
        m_timer.setSingleShot(singleShot);
        m_timer.start(std::max(interval, milliseconds(0)));
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    milliseconds interval() const override { return m_timer.intervalAsDuration(); }
    bool isSingleShot() const override { return m_timer.isSingleShot(); }

private:
    QTimer m_timer;
};

} // namespace

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }

std::chrono::steady_clock::time_point SystemClock::steadyNow() const { return std::chrono::steady_clock::now(); }

namespace {

// A sleep whose timer belongs to the application: when the application object
// goes away first (a program or test ending while something sleeps), the
// sleeper is resumed with WaitAbandoned and its frames are freed.
struct SystemSleep {
    QObject *owner;
    milliseconds duration;
    QTimer *timer = nullptr;
    QMetaObject::Connection onDestroyed;
    bool abandoned = false;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        timer = new QTimer(owner);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [handle] { handle.resume(); });
        bool *flag = &abandoned;
        onDestroyed = QObject::connect(timer, &QObject::destroyed, [handle, flag] {
            *flag = true;
            handle.resume();
        });
        timer->start(std::max(duration, milliseconds(0)));
    }
    void await_resume() {
        if (abandoned) throw WaitAbandoned{};
        // Resumed inside the timer's own signal: delete it later.
        QObject::disconnect(onDestroyed);
        timer->deleteLater();
    }
};

} // namespace

QCoro::Task<void> SystemClock::sleep(milliseconds duration) {
    QObject *app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread()) {
        SystemSleep awaiter{app, duration};
        co_await awaiter;
        co_return;
    }
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(std::max(duration, milliseconds(0)));
    co_await timer;
}

std::unique_ptr<Timer> SystemClock::createTimer() { return std::make_unique<SystemTimer>(); }

Clock &systemClock() {
    static SystemClock clock;
    return clock;
}

// ---- FakeClock ----

class FakeTimer;

struct FakeClock::Impl {
    using Key = std::pair<milliseconds, std::uint64_t>; // deadline, order of scheduling
    struct Entry {
        std::coroutine_handle<> sleeper;
        FakeTimer *timer = nullptr;
        bool *abandoned = nullptr; // the sleeper's flag, set when the clock goes away
    };

    QDateTime wallBase;
    bool closed = false; // the clock was destroyed: sleeps end with WaitAbandoned
    milliseconds elapsed{0};
    std::uint64_t nextSeq = 0;
    std::map<Key, Entry> queue;

    Key schedule(milliseconds deadline, Entry entry) {
        Key key{deadline, nextSeq++};
        queue.emplace(key, entry);
        return key;
    }

    bool fireNext(milliseconds limit);
};

namespace {
const std::chrono::steady_clock::time_point kFakeSteadyBase{std::chrono::hours(1000)};
}

class FakeTimer final : public Timer {
public:
    explicit FakeTimer(std::weak_ptr<FakeClock::Impl> clock) : m_clock(std::move(clock)) {}
    ~FakeTimer() override { stop(); }

    void start(milliseconds interval, bool singleShot) override {
        stop();
        auto clock = m_clock.lock();
        if (!clock) return;
        m_interval = std::max(interval, milliseconds(0));
        m_singleShot = singleShot;
        m_key = clock->schedule(clock->elapsed + m_interval, {{}, this, nullptr});
        m_active = true;
    }
    void stop() override {
        if (!m_active) return;
        m_active = false;
        if (auto clock = m_clock.lock()) clock->queue.erase(m_key);
    }
    bool isActive() const override { return m_active; }
    milliseconds interval() const override { return m_interval; }
    bool isSingleShot() const override { return m_singleShot; }

    // Called by the clock after it removed this timer's entry.
    void fire(FakeClock::Impl &clock, milliseconds deadline) {
        if (m_singleShot) {
            m_active = false;
        } else {
            // A zero interval would never let time move on.
            m_key = clock.schedule(deadline + std::max(m_interval, milliseconds(1)), {{}, this, nullptr});
        }
        emit timeout(); // may stop or delete this timer
    }

private:
    std::weak_ptr<FakeClock::Impl> m_clock;
    milliseconds m_interval{0};
    bool m_singleShot = false;
    bool m_active = false;
    FakeClock::Impl::Key m_key{};
};

bool FakeClock::Impl::fireNext(milliseconds limit) {
    if (queue.empty() || queue.begin()->first.first > limit) return false;
    const auto node = queue.extract(queue.begin());
    const milliseconds deadline = node.key().first;
    elapsed = std::max(elapsed, deadline);
    if (node.mapped().timer)
        node.mapped().timer->fire(*this, deadline);
    else
        node.mapped().sleeper.resume();
    return true;
}

FakeClock::FakeClock(QDateTime start) : d(std::make_shared<Impl>()) {
    d->wallBase = start.isValid() ? start.toUTC() : QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
}

// Sleepers still queued are resumed with WaitAbandoned, so their coroutines
// unwind and free their frames; a sleep started while they unwind ends the
// same way at once. Timers simply stop firing.
FakeClock::~FakeClock() {
    auto impl = d;
    impl->closed = true;
    for (;;) {
        const auto it = std::find_if(impl->queue.begin(), impl->queue.end(),
                                     [](const auto &entry) { return entry.second.timer == nullptr; });
        if (it == impl->queue.end()) break;
        const Impl::Entry entry = it->second;
        impl->queue.erase(it);
        *entry.abandoned = true;
        entry.sleeper.resume();
    }
}

QDateTime FakeClock::now() const { return d->wallBase.addMSecs(d->elapsed.count()); }

std::chrono::steady_clock::time_point FakeClock::steadyNow() const { return kFakeSteadyBase + d->elapsed; }

namespace {
struct FakeSleep {
    std::shared_ptr<FakeClock::Impl> clock;
    milliseconds deadline;
    bool abandoned = false;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
        if (clock->closed) {
            abandoned = true;
            return false;
        }
        clock->schedule(deadline, {handle, nullptr, &abandoned});
        return true;
    }
    void await_resume() const {
        if (abandoned) throw WaitAbandoned{};
    }
};
} // namespace

QCoro::Task<void> FakeClock::sleep(milliseconds duration) {
    if (duration <= milliseconds(0)) co_return;
    auto impl = d;
    // A named awaiter: GCC 12 destroys aggregate temporaries in a co_await
    // expression twice.
    FakeSleep awaiter{impl, impl->elapsed + duration};
    co_await awaiter;
}

std::unique_ptr<Timer> FakeClock::createTimer() { return std::make_unique<FakeTimer>(d); }

void FakeClock::advance(milliseconds by) {
    auto impl = d; // survives a callback that destroys the clock
    const milliseconds target = impl->elapsed + std::max(by, milliseconds(0));
    while (impl->fireNext(target)) {
    }
    impl->elapsed = std::max(impl->elapsed, target);
}

bool FakeClock::advanceToNext() {
    auto impl = d;
    if (impl->queue.empty()) return false;
    const milliseconds target = impl->queue.begin()->first.first;
    while (impl->fireNext(target)) {
    }
    impl->elapsed = std::max(impl->elapsed, target);
    return true;
}

void FakeClock::setNow(const QDateTime &wallClock) { d->wallBase = wallClock.toUTC().addMSecs(-d->elapsed.count()); }

milliseconds FakeClock::elapsed() const { return d->elapsed; }

std::size_t FakeClock::pendingSleepers() const {
    return static_cast<std::size_t>(
        std::count_if(d->queue.begin(), d->queue.end(), [](const auto &e) { return e.second.timer == nullptr; }));
}

std::size_t FakeClock::activeTimers() const { return d->queue.size() - pendingSleepers(); }

std::optional<milliseconds> FakeClock::nextDeadlineIn() const {
    if (d->queue.empty()) return std::nullopt;
    return std::max(d->queue.begin()->first.first - d->elapsed, milliseconds(0));
}

} // namespace qiro::common
