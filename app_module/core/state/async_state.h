#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>

#include <coroutine>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/state/async_value.h"
#include "core/state/state_base.h"

namespace qiro::app {

// A state loaded asynchronously (a notifier of the app). Subclasses override
// build(), or pass a loader. Loads are ordered by a generation: a reload or
// invalidate() voids the result of a load still running.
//
//   ensureLoaded()  start the first load if it never ran (a view "watches" it)
//   refresh()       load again now; earlier data stays visible meanwhile
//   invalidate()    reload now if it was ever loaded, else at the next watch
//   forgetLoaded()  (account reset) drop the value; the next watch loads again
//   future()        the loaded value: awaits the running load; throws its error
//   setData()       publish a data state (optimistic edits, mixins)
template <class T>
class AsyncState : public AsyncStateBase {
public:
    using Loader = std::function<QCoro::Task<T>()>;

    explicit AsyncState(Loader loader = {}, QObject *parent = nullptr)
        : AsyncStateBase(parent), loader_(std::move(loader)) {}

    ~AsyncState() override {
        // Readers still waiting in future() wake up and see the state is gone.
        *alive_ = false;
        resumeWaiters();
    }

    const AsyncValue<T> &state() const { return state_; }
    bool hasValue() const { return state_.hasValue(); }
    const T *valueOrNull() const { return state_.valueOrNull(); }
    bool isLoading() const { return running_; }
    bool wasStarted() const { return started_; }

    void ensureLoaded() {
        if (!started_ || forgotten_) refresh();
    }

    QCoro::Task<void> refresh() {
        const quint64 generation = ++generation_;
        started_ = true;
        forgotten_ = false;
        running_ = true;
        if (!state_.isLoading()) publish(state_.toLoading());
        QPointer<AsyncStateBase> self(this);
        const std::shared_ptr<bool> alive = alive_;
        std::exception_ptr failure;
        std::optional<T> result;
        try {
            result.emplace(co_await build());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !*alive || generation != generation_) co_return;
        running_ = false;
        publish(failure ? state_.toError(failure) : AsyncValue<T>::data(std::move(*result)));
        emit loadSettled();
        if (*alive) resumeWaiters();
    }

    void invalidate() {
        if (started_ && !forgotten_) {
            refresh();
        }
    }

    QCoro::Task<T> future() {
        const std::shared_ptr<bool> alive = alive_;
        ensureLoaded();
        while (*alive && running_)
            co_await SettledAwaiter{this};
        if (!*alive) throw std::runtime_error("state disposed while loading");
        if (state_.hasError()) std::rethrow_exception(state_.error());
        if (!state_.hasValue()) throw std::runtime_error("state forgotten while loading");
        co_return state_.value();
    }

    void setData(T value) { publish(AsyncValue<T>::data(std::move(value))); }
    void setError(std::exception_ptr error) { publish(state_.toError(std::move(error))); }
    void setState(AsyncValue<T> value) { publish(std::move(value)); }

protected:
    void forgetLoaded() override {
        if (!started_ || forgotten_) return;
        forgotten_ = true;
        ++generation_; // an answer still coming is the previous account's
        running_ = false;
        publish(AsyncValue<T>::loading());
        resumeWaiters();
    }
    void reloadIfForgotten() override {
        if (forgotten_ && isWatched()) refresh();
    }

    virtual QCoro::Task<T> build() {
        if (!loader_) throw std::logic_error("AsyncState has no loader");
        co_return co_await loader_();
    }

private:
    void publish(AsyncValue<T> next) {
        state_ = std::move(next);
        emit changed();
    }

    struct SettledAwaiter {
        AsyncState *state;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters_.push_back(h); }
        void await_resume() const noexcept {}
    };

    void resumeWaiters() {
        auto waiters = std::move(waiters_);
        waiters_.clear();
        for (auto h : waiters)
            h.resume();
    }

    Loader loader_;
    AsyncValue<T> state_;
    quint64 generation_ = 0;
    bool started_ = false;
    bool forgotten_ = false;
    bool running_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<std::coroutine_handle<>> waiters_;
};

} // namespace qiro::app
