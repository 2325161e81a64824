#pragma once

// Injectable time: wall clock, steady clock, sleeps and timers. Production
// code takes a Clock&; tests pass a FakeClock and drive virtual time with
// advance(), without real sleeps.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace qiro::common {

// A repeating or single-shot timer created by a Clock. Emits timeout().
class Timer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Timer() override = default;

    virtual void start(std::chrono::milliseconds interval, bool singleShot = false) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual std::chrono::milliseconds interval() const = 0;
    virtual bool isSingleShot() const = 0;

    // Convenience for code that prefers a callback to a connection.
    QMetaObject::Connection onTimeout(std::function<void()> callback);

signals:
    void timeout();
};

class Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock time, UTC.
    virtual QDateTime now() const = 0;
    // Monotonic time for intervals and deadlines.
    virtual std::chrono::steady_clock::time_point steadyNow() const = 0;
    // Resumes after `duration` (<= 0: as soon as possible).
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration) = 0;
    virtual std::unique_ptr<Timer> createTimer() = 0;

    // Sleeps until the steady deadline (returns at once if it has passed).
    QCoro::Task<void> sleepUntil(std::chrono::steady_clock::time_point deadline);
};

// Real time on the Qt event loop (QTimer).
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    std::chrono::steady_clock::time_point steadyNow() const override;
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override;
    std::unique_ptr<Timer> createTimer() override;
};

// Process-wide real clock for code that is given no clock.
Clock &systemClock();

// Virtual time. Nothing moves until advance(): it fires the sleepers and
// timers whose deadline falls within the window, in deadline order (ties in
// the order they were scheduled), synchronously. A resumed coroutine that
// sleeps again, or a timer that repeats, fires again within the same call
// when its new deadline is still inside the window. Work that waits on the
// Qt event loop in between (sockets, queued signals) needs the loop to run
// before the next advance().
class FakeClock final : public Clock {
public:
    // Starts at 2024-01-01T00:00:00Z unless told otherwise.
    explicit FakeClock(QDateTime start = {});
    ~FakeClock() override;
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    QDateTime now() const override;
    std::chrono::steady_clock::time_point steadyNow() const override;
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override;
    std::unique_ptr<Timer> createTimer() override;

    void advance(std::chrono::milliseconds by);
    // Advances exactly to the next deadline (if any) and fires it; returns
    // false when nothing is scheduled.
    bool advanceToNext();
    // Moves the wall clock only (a clock jump); fires nothing.
    void setNow(const QDateTime &wallClock);

    // Total virtual time advanced so far.
    std::chrono::milliseconds elapsed() const;
    std::size_t pendingSleepers() const;
    std::size_t activeTimers() const;
    // Time from now until the earliest deadline.
    std::optional<std::chrono::milliseconds> nextDeadlineIn() const;

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};

} // namespace qiro::common
