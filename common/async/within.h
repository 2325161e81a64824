#pragma once

// Waits for a task at most a given time: its value, or nothing when the time
// ran out first. The task itself runs on to its end and what it gives then is
// dropped. A failure of the task within the time reaches the caller.

#include "common/async/clock.h"
#include "common/async/notifier.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace qiro::common {

namespace detail {
template <class T>
struct WithinState {
    explicit WithinState(Clock &clock) : settled(&clock) {}
    Notifier settled;
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <class T>
QCoro::Task<void> withinRunner(QCoro::Task<T> task, std::shared_ptr<WithinState<T>> state) {
    try {
        state->value.emplace(co_await task);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->settled.notify();
}
} // namespace detail

template <class T>
QCoro::Task<std::optional<T>> within(QCoro::Task<T> task, std::chrono::milliseconds limit, Clock &clock) {
    auto state = std::make_shared<detail::WithinState<T>>(clock);
    detail::withinRunner<T>(std::move(task), state);
    if (!state->done) co_await state->settled.wait(limit);
    if (!state->done) co_return std::nullopt;
    if (state->error) std::rethrow_exception(state->error);
    std::optional<T> value = std::move(state->value);
    co_return value;
}

} // namespace qiro::common
