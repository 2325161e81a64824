#pragma once

#include "common/async/abandoned.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace qiro::app::test {

// A result a test hands over by hand: wait() suspends until resolve() or
// reject(), which resume the waiters at once. One never handed over ends its
// waiters with WaitAbandoned when it is destroyed, as a real source does.
template <class T>
class Deferred {
public:
    Deferred() = default;
    Deferred(const Deferred &) = delete;
    Deferred &operator=(const Deferred &) = delete;
    ~Deferred() {
        if (core_->done) return;
        core_->abandoned = true;
        finish();
    }

    QCoro::Task<T> wait() {
        auto core = core_;
        // A raw pointer: GCC 12 destroys a braced temporary awaiter twice, so an
        // awaiter must not own anything (the frame's `core` keeps it alive).
        if (!core->done) co_await Awaiter{core.get()};
        if (core->abandoned) throw common::WaitAbandoned{};
        if (core->error) std::rethrow_exception(core->error);
        co_return T(*core->value); // a copy: every waiter reads it
    }
    void resolve(T value) {
        core_->value = std::move(value);
        finish();
    }
    template <class E>
    void reject(E error) {
        core_->error = std::make_exception_ptr(std::move(error));
        finish();
    }
    bool isWaitedOn() const { return !core_->waiters.empty(); }

private:
    struct Core {
        bool done = false;
        bool abandoned = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct Awaiter {
        Core *core;
        bool await_ready() const noexcept { return core->done; }
        void await_suspend(std::coroutine_handle<> h) { core->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
    void finish() {
        core_->done = true;
        auto waiters = std::move(core_->waiters);
        core_->waiters.clear();
        for (auto h : waiters)
            h.resume();
    }
    std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

} // namespace qiro::app::test
