#pragma once
// Runs blocking printer I/O (sockets, libcups, files) on a pool of its own,
// so a stalled printer never blocks the event thread and never starves the
// global pool. Exceptions travel back to the awaiting coroutine.

#include "common/async/notifier.h"
#include "db/agent_error.h"
#include "db/thread_niceness.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace qiro::agent {

QThreadPool &printerIoPool();

namespace detail {
template <class T>
struct BlockingOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};
} // namespace detail

// Waits for a pool future, but never longer than `deadline` (zero: no
// limit). Past the deadline the caller gets an error and the blocking call
// is left to end on its own, so a printer lock is never held for ever.
template <class T>
QCoro::Task<T> awaitWithin(QFuture<T> future, std::chrono::milliseconds deadline) {
    if (deadline.count() > 0 && !future.isFinished()) {
        QFutureWatcher<T> watcher;
        common::Notifier done;
        QObject::connect(&watcher, &QFutureWatcher<T>::finished, [&done]() { done.notify(); });
        watcher.setFuture(future);
        if (!future.isFinished()) {
            const bool finished = co_await done.wait(deadline);
            if (!finished && !future.isFinished())
                throw AgentError::internal(
                    QStringLiteral("Printer operation timed out after %1ms").arg(deadline.count()));
        }
    }
    co_return co_await future;
}

template <class F>
auto runBlocking(F f, std::chrono::milliseconds deadline = std::chrono::milliseconds(0))
    -> QCoro::Task<std::invoke_result_t<F>> {
    using T = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<T>) {
        auto future = QtConcurrent::run(&printerIoPool(), [f = std::move(f)]() mutable {
            yieldToTheIntakeOnce();
            detail::BlockingOutcome<bool> out;
            try {
                f();
                out.value = true;
            } catch (...) {
                out.error = std::current_exception();
            }
            return out;
        });
        detail::BlockingOutcome<bool> out = co_await awaitWithin(future, deadline);
        if (out.error) std::rethrow_exception(out.error);
        co_return;
    } else {
        auto future = QtConcurrent::run(&printerIoPool(), [f = std::move(f)]() mutable {
            yieldToTheIntakeOnce();
            detail::BlockingOutcome<T> out;
            try {
                out.value.emplace(f());
            } catch (...) {
                out.error = std::current_exception();
            }
            return out;
        });
        detail::BlockingOutcome<T> out = co_await awaitWithin(future, deadline);
        if (out.error) std::rethrow_exception(out.error);
        co_return std::move(*out.value);
    }
}

} // namespace qiro::agent
