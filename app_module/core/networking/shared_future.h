#pragma once

#include "common/async/spawn.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiro::app {

// The result of one running task that many callers may await; each gets the
// same value or the same exception. Copies share one state; two futures are
// the same when they share it.
template <class T>
class SharedFuture {
public:
    SharedFuture() = default;

    static SharedFuture start(QCoro::Task<T> task) {
        SharedFuture future;
        future.state_ = std::make_shared<State>();
        common::spawn(drive(future.state_, std::move(task)), QStringLiteral("SharedFuture"));
        return future;
    }

    QCoro::Task<T> get() const {
        std::shared_ptr<State> state = state_;
        Awaiter awaiter{state}; // named: GCC 12 may destroy a temporary awaiter twice
        co_await awaiter;
        if (state->error) std::rethrow_exception(state->error);
        // A copy: the promise would move from an lvalue, and other callers share it.
        co_return T(*state->value);
    }

    // Runs after completion (at once when already complete), before the waiters resume.
    void whenComplete(std::function<void()> callback) const {
        if (state_->done)
            callback();
        else
            state_->callbacks.push_back(std::move(callback));
    }

    bool isValid() const { return state_ != nullptr; }
    bool isDone() const { return state_ && state_->done; }
    friend bool operator==(const SharedFuture &a, const SharedFuture &b) { return a.state_ == b.state_; }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        std::vector<std::function<void()>> callbacks;
    };
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };

    static QCoro::Task<void> drive(std::shared_ptr<State> state, QCoro::Task<T> task) {
        try {
            T result = co_await task;
            state->value.emplace(std::move(result));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        auto callbacks = std::move(state->callbacks);
        for (auto &callback : callbacks) {
            try {
                callback();
            } catch (...) {
            }
        }
        auto waiters = std::move(state->waiters);
        for (auto handle : waiters)
            handle.resume();
    }

    std::shared_ptr<State> state_;
};

} // namespace qiro::app
