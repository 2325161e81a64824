#pragma once

// One value handed from a worker thread to whoever waits for it: a coroutine
// on an event thread (resumed there by one queued call) or a blocking
// caller. A QFuture awaited the same way builds a QFutureWatcher for every
// wait (a QObject, a look-up of the machine's CPUs and three or four queued
// events), which on the intake's road was once for every job.
//
// The sender that goes without sending abandons the wait: the coroutine
// resumes with WaitAbandoned, a blocking caller gets std::runtime_error.
// The waiting thread's event loop must outlive the wait.

#include "common/async/abandoned.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QPointer>

#include <condition_variable>
#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace qiro::common {

template <class T>
class Handoff {
    struct State {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<T> value;
        bool abandoned = false;
        std::coroutine_handle<> waiter;
        QPointer<QObject> wakeOn; // the waiting thread's event dispatcher
    };

public:
    class Sender {
    public:
        Sender() = default;
        Sender(Sender &&other) noexcept : d(std::exchange(other.d, nullptr)) {}
        Sender &operator=(Sender &&other) noexcept {
            if (this != &other) {
                abandon();
                d = std::exchange(other.d, nullptr);
            }
            return *this;
        }
        Sender(const Sender &) = delete;
        Sender &operator=(const Sender &) = delete;
        ~Sender() { abandon(); }

        // Once; a second call does nothing.
        void send(T value) { finish(std::move(value)); }

    private:
        friend class Handoff;
        explicit Sender(std::shared_ptr<State> state) : d(std::move(state)) {}

        void abandon() {
            if (d) finish(std::nullopt);
        }

        void finish(std::optional<T> value) {
            const std::shared_ptr<State> state = std::exchange(d, nullptr);
            if (!state) return;
            std::coroutine_handle<> waiter;
            QPointer<QObject> wakeOn;
            {
                std::lock_guard lock(state->mutex);
                if (value)
                    state->value = std::move(value);
                else
                    state->abandoned = true;
                waiter = std::exchange(state->waiter, nullptr);
                wakeOn = state->wakeOn;
            }
            state->arrived.notify_all();
            if (waiter && wakeOn)
                QMetaObject::invokeMethod(
                    wakeOn.data(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }

        std::shared_ptr<State> d;
    };

    // The sender for the producer, this side for whoever waits.
    static std::pair<Sender, Handoff> make() {
        auto state = std::make_shared<State>();
        return {Sender(state), Handoff(state)};
    }

    bool isReady() const {
        std::lock_guard lock(d->mutex);
        return d->value || d->abandoned;
    }

    // Blocks until sent and reads a copy. A coroutine's wait takes the value
    // itself (moved out), so one side reads it: a waiter or `result()`.
    T result() const {
        std::unique_lock lock(d->mutex);
        d->arrived.wait(lock, [&] { return d->value || d->abandoned; });
        if (!d->value) throw std::runtime_error("the value waited for was never sent");
        return *d->value;
    }

    bool await_ready() const { return isReady(); }

    bool await_suspend(std::coroutine_handle<> waiter) {
        QObject *dispatcher = QAbstractEventDispatcher::instance();
        std::unique_lock lock(d->mutex);
        if (d->value || d->abandoned) return false;
        if (!dispatcher) {
            // No event loop to resume on: wait here.
            d->arrived.wait(lock, [&] { return d->value || d->abandoned; });
            return false;
        }
        d->waiter = waiter;
        d->wakeOn = dispatcher;
        return true;
    }

    T await_resume() {
        std::lock_guard lock(d->mutex);
        if (!d->value) throw WaitAbandoned{};
        return std::move(*d->value);
    }

private:
    explicit Handoff(std::shared_ptr<State> state) : d(std::move(state)) {}

    std::shared_ptr<State> d;
};

} // namespace qiro::common
