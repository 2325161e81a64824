#pragma once

// Single flight: while one run is in flight, every caller of run() awaits
// that same run and gets its result (or its exception). The first call after
// it ended starts a new run. Single thread (Qt event loop).

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace qiro::common {

template <class T>
class SharedTask {
public:
    using Factory = std::function<QCoro::Task<T>()>;

    SharedTask() : m_core(std::make_shared<Core>()) {}
    SharedTask(const SharedTask &) = delete;
    SharedTask &operator=(const SharedTask &) = delete;

    // Starts `factory()` unless a run is in flight (then `factory` is unused)
    // and completes with that run's result. T must be copyable.
    QCoro::Task<T> run(Factory factory) {
        std::shared_ptr<Run> current = m_core->current;
        if (!current) {
            current = std::make_shared<Run>();
            m_core->current = current;
            drive(m_core, current, std::move(factory));
        }
        // Named, not a temporary: GCC 12 destroys aggregate temporaries in a
        // co_await expression twice.
        Awaiter awaiter{current};
        co_await awaiter;
        if (current->error) std::rethrow_exception(current->error);
        // A copy: QCoro moves from an lvalue given to co_return, which would
        // leave the other waiters an empty value.
        if constexpr (!std::is_void_v<T>) co_return Stored(*current->value);
    }

    bool isRunning() const { return m_core->current != nullptr; }
    // Number of runs started so far.
    std::size_t runCount() const { return m_core->runs; }

private:
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

    struct Run {
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
        std::optional<Stored> value;
        std::exception_ptr error;
    };
    struct Core {
        std::shared_ptr<Run> current;
        std::size_t runs = 0;
    };
    struct Awaiter {
        std::shared_ptr<Run> run;
        bool await_ready() const noexcept { return run->done; }
        void await_suspend(std::coroutine_handle<> handle) { run->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    static QCoro::Task<void> drive(std::shared_ptr<Core> core, std::shared_ptr<Run> run, Factory factory) {
        ++core->runs;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await factory();
                run->value.emplace(true);
            } else {
                run->value.emplace(co_await factory());
            }
        } catch (...) {
            run->error = std::current_exception();
        }
        run->done = true;
        if (core->current == run) core->current.reset();
        auto waiters = std::move(run->waiters);
        run->waiters.clear();
        for (auto handle : waiters)
            handle.resume();
    }

    std::shared_ptr<Core> m_core;
};

} // namespace qiro::common
