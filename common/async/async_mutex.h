#pragma once

// A coroutine mutex for the Qt event loop: lock() suspends until the lock is
// free; waiters get it in FIFO order (the lock is handed over, so a newcomer
// cannot overtake). `auto guard = co_await mutex.lock();`

#include <QCoro/QCoroTask>

#include <coroutine>
#include <cstddef>
#include <deque>
#include <optional>

namespace qiro::common {

class AsyncMutex {
public:
    class Guard {
    public:
        Guard() = default;
        Guard(Guard &&other) noexcept : m_mutex(other.m_mutex) { other.m_mutex = nullptr; }
        Guard &operator=(Guard &&other) noexcept;
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { unlock(); }

        // Releases early; the destructor then does nothing.
        void unlock();
        bool ownsLock() const { return m_mutex != nullptr; }

    private:
        friend class AsyncMutex;
        explicit Guard(AsyncMutex *mutex) : m_mutex(mutex) {}
        AsyncMutex *m_mutex = nullptr;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex &) = delete;
    AsyncMutex &operator=(const AsyncMutex &) = delete;

    QCoro::Task<Guard> lock();
    // The guard when the lock is free and nobody waits, else nullopt.
    std::optional<Guard> tryLock();

    bool isLocked() const { return m_locked; }
    std::size_t waiterCount() const { return m_waiters.size(); }

private:
    struct LockAwaiter;
    void release();

    bool m_locked = false;
    bool m_draining = false;
    std::deque<std::coroutine_handle<>> m_waiters;
    std::deque<std::coroutine_handle<>> m_ready;
};

} // namespace qiro::common
