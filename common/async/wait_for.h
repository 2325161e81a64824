#pragma once

// Blocking wait for a coroutine, for tests and main(): runs a nested Qt event
// loop until the task ends, returns its value or rethrows its exception.
// Unlike QCoro::waitFor it does not hang when the task throws, needs no
// default-constructible T, and gives up after a timeout (std::runtime_error).

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace qiro::common {

inline constexpr std::chrono::milliseconds kDefaultWaitTimeout{120000};

namespace detail {
template <class T>
struct WaitState {
    QEventLoop loop;
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
};

template <class T>
QCoro::Task<void> waitRunner(QCoro::Task<T> task, std::shared_ptr<WaitState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            state->value.emplace(true);
        } else {
            state->value.emplace(co_await task);
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->loop.quit();
}
} // namespace detail

template <class T>
T waitFor(QCoro::Task<T> &&task, std::chrono::milliseconds timeout) {
    auto state = std::make_shared<detail::WaitState<T>>();
    detail::waitRunner<T>(std::move(task), state);
    if (!state->done) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &state->loop, &QEventLoop::quit);
        timer.start(timeout);
        state->loop.exec();
    }
    if (!state->done)
        throw std::runtime_error("waitFor: task did not finish within " + std::to_string(timeout.count()) + " ms");
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state->value);
}

// The constraint makes these win over QCoro::waitFor found by ADL.
template <class T>
requires true T waitFor(QCoro::Task<T> &&task) { return waitFor<T>(std::move(task), kDefaultWaitTimeout); }

template <class T>
requires true T waitFor(QCoro::Task<T> &task) { return waitFor<T>(std::move(task), kDefaultWaitTimeout); }

} // namespace qiro::common
