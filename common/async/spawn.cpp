#include "common/async/spawn.h"
#include "common/async/abandoned.h"
#include "common/async/lost_task_hook.h"

#include <exception>

Q_LOGGING_CATEGORY(qiroAsyncLog, "qiro.async")

namespace qiro::common {

namespace {

std::function<void(std::exception_ptr, const QString &)> &lostErrorHook() {
    static std::function<void(std::exception_ptr, const QString &)> hook;
    return hook;
}

void logFailure(const QString &context) {
    if (auto &hook = lostErrorHook()) {
        try {
            hook(std::current_exception(), context);
        } catch (...) {
        }
    }
    try {
        throw;
    } catch (const std::exception &e) {
        qCCritical(qiroAsyncLog).noquote()
            << QStringLiteral("Task \"%1\" failed: %2").arg(context, QString::fromUtf8(e.what()));
    } catch (...) {
        qCCritical(qiroAsyncLog).noquote()
            << QStringLiteral("Task \"%1\" failed with an unknown exception").arg(context);
    }
}

// A wait abandoned because its source went away is the end of the task, not a
// failure: nothing is logged.
QCoro::Task<void> guarded(QCoro::Task<void> task, QString context) {
    try {
        co_await task;
    } catch (const WaitAbandoned &) {
    } catch (...) {
        logFailure(context);
    }
}

QCoro::Task<void> guardedCallable(std::function<QCoro::Task<void>()> factory, QString context) {
    try {
        co_await factory();
    } catch (const WaitAbandoned &) {
    } catch (...) {
        logFailure(context);
    }
}

} // namespace

void setLostTaskErrorHook(std::function<void(std::exception_ptr, const QString &)> hook) {
    lostErrorHook() = std::move(hook);
}

void spawn(QCoro::Task<void> task, QString context) {
    // The returned task is dropped: the coroutine runs on and frees itself.
    guarded(std::move(task), std::move(context));
}

void spawnCallable(std::function<QCoro::Task<void>()> factory, QString context) {
    guardedCallable(std::move(factory), std::move(context));
}

} // namespace qiro::common
