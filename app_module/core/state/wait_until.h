#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>

#include <coroutine>
#include <functional>

#include "core/state/state_base.h"

namespace qiro::app {

// Suspends until `condition` holds, checking after every changed() of
// `state`. Completes with true when it holds (at once when it already does),
// false when the state is destroyed first.
inline QCoro::Task<bool> waitUntil(const StateBase &state, std::function<bool()> condition) {
    struct Waiter {
        QPointer<const StateBase> state;
        std::function<bool()> condition;
        std::coroutine_handle<> handle;
        QMetaObject::Connection onChange;
        QMetaObject::Connection onDestroyed;
        bool met = false;

        void finish(bool result) {
            met = result;
            QObject::disconnect(onChange);
            QObject::disconnect(onDestroyed);
            if (handle) {
                auto h = handle;
                handle = {};
                h.resume();
            }
        }
    };
    // GCC 12 double-destroys owning braced awaiters; this one only points.
    struct Awaiter {
        Waiter *waiter;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { waiter->handle = h; }
        void await_resume() const noexcept {}
    };

    if (condition()) co_return true;
    Waiter waiter;
    waiter.state = &state;
    waiter.condition = std::move(condition);
    Waiter *w = &waiter;
    waiter.onChange = QObject::connect(&state, &StateBase::changed, [w] {
        if (w->condition()) w->finish(true);
    });
    waiter.onDestroyed = QObject::connect(&state, &QObject::destroyed, [w] { w->finish(false); });
    co_await Awaiter{w};
    co_return waiter.met;
}

} // namespace qiro::app
