#pragma once

// Fire-and-forget coroutines: the task runs on; an exception it throws is
// logged with the context instead of being lost.

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <type_traits>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(qiroAsyncLog)

namespace qiro::common {

// Takes a running task ("spawn(doWork(), \"sync\")").
void spawn(QCoro::Task<void> task, QString context);

// Takes a callable returning QCoro::Task<void>; the callable (and so the
// captures of a lambda coroutine) lives until the task ends.
void spawnCallable(std::function<QCoro::Task<void>()> factory, QString context);

template <class F>
requires std::is_invocable_r_v<QCoro::Task<void>, F>
void spawn(F &&factory, QString context) {
    spawnCallable(std::function<QCoro::Task<void>()>(std::forward<F>(factory)), std::move(context));
}

} // namespace qiro::common
