#include "common/async/async_mutex.h"

namespace qiro::common {

struct AsyncMutex::LockAwaiter {
    AsyncMutex *mutex;
    bool await_ready() const noexcept {
        if (mutex->m_locked) return false;
        mutex->m_locked = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> handle) { mutex->m_waiters.push_back(handle); }
    void await_resume() const noexcept {}
};

AsyncMutex::Guard &AsyncMutex::Guard::operator=(Guard &&other) noexcept {
    if (this != &other) {
        unlock();
        m_mutex = other.m_mutex;
        other.m_mutex = nullptr;
    }
    return *this;
}

void AsyncMutex::Guard::unlock() {
    if (auto *mutex = std::exchange(m_mutex, nullptr)) mutex->release();
}

QCoro::Task<AsyncMutex::Guard> AsyncMutex::lock() {
    LockAwaiter awaiter{this};
    co_await awaiter;
    co_return Guard{this};
}

std::optional<AsyncMutex::Guard> AsyncMutex::tryLock() {
    if (m_locked) return std::nullopt;
    m_locked = true;
    return Guard{this};
}

void AsyncMutex::release() {
    if (m_waiters.empty()) {
        m_locked = false;
        return;
    }
    // Hand the lock straight to the oldest waiter (m_locked stays true).
    m_ready.push_back(m_waiters.front());
    m_waiters.pop_front();
    if (m_draining) return; // the loop below, further up the stack, resumes it
    // Resume one after the other instead of nesting, so a chain of short
    // critical sections does not grow the stack.
    m_draining = true;
    while (!m_ready.empty()) {
        auto handle = m_ready.front();
        m_ready.pop_front();
        handle.resume();
    }
    m_draining = false;
}

} // namespace qiro::common
