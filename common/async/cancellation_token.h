#pragma once

// Cooperative cancellation. Copies share one state: any copy may cancel, all
// copies see it. Single thread (Qt event loop).

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace qiro::common {

class Clock;

class OperationCancelled : public std::runtime_error {
public:
    OperationCancelled() : std::runtime_error("operation cancelled") {}
};

class CancellationToken {
public:
    using CallbackId = std::uint64_t;

    CancellationToken();

    // Idempotent. Runs the callbacks (in registration order) and resumes the
    // coroutines awaiting cancelled().
    void cancel();
    bool isCancelled() const;
    // Throws OperationCancelled when cancelled.
    void throwIfCancelled() const;

    // Runs `callback` on cancel(); at once if already cancelled (then 0 is
    // returned). The id removes it again.
    CallbackId onCancel(std::function<void()> callback);
    void removeCallback(CallbackId id);

    // Completes when the token is cancelled.
    QCoro::Task<void> cancelled() const;

    // A token that is cancelled with this one (but can also be cancelled on
    // its own).
    CancellationToken child() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// Sleeps on `clock`; returns true after the full duration, false as soon as
// the token is cancelled.
QCoro::Task<bool> sleepUnlessCancelled(Clock &clock, std::chrono::milliseconds duration, CancellationToken token);

} // namespace qiro::common
