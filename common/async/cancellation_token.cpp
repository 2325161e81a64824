#include "common/async/cancellation_token.h"

#include "common/async/clock.h"

#include <coroutine>
#include <utility>
#include <vector>

namespace qiro::common {

struct CancellationToken::State {
    bool cancelled = false;
    CallbackId nextId = 1;
    std::vector<std::pair<CallbackId, std::function<void()>>> callbacks;
    std::vector<std::coroutine_handle<>> waiters;

    static void cancel(const std::shared_ptr<State> &self) {
        if (self->cancelled) return;
        self->cancelled = true;
        auto callbacks = std::move(self->callbacks);
        self->callbacks.clear();
        auto waiters = std::move(self->waiters);
        self->waiters.clear();
        for (auto &entry : callbacks)
            entry.second();
        for (auto handle : waiters)
            handle.resume();
    }
};

CancellationToken::CancellationToken() : m_state(std::make_shared<State>()) {}

void CancellationToken::cancel() { State::cancel(m_state); }

bool CancellationToken::isCancelled() const { return m_state->cancelled; }

void CancellationToken::throwIfCancelled() const {
    if (m_state->cancelled) throw OperationCancelled();
}

CancellationToken::CallbackId CancellationToken::onCancel(std::function<void()> callback) {
    if (m_state->cancelled) {
        callback();
        return 0;
    }
    const CallbackId id = m_state->nextId++;
    m_state->callbacks.emplace_back(id, std::move(callback));
    return id;
}

void CancellationToken::removeCallback(CallbackId id) {
    std::erase_if(m_state->callbacks, [id](const auto &entry) { return entry.first == id; });
}

namespace {
struct CancelAwaiter {
    std::shared_ptr<CancellationToken::State> state;
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept {}
};
bool CancelAwaiter::await_ready() const noexcept { return state->cancelled; }
void CancelAwaiter::await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
} // namespace

QCoro::Task<void> CancellationToken::cancelled() const {
    auto state = m_state;
    CancelAwaiter awaiter{state};
    co_await awaiter;
}

CancellationToken CancellationToken::child() const {
    CancellationToken child;
    std::weak_ptr<State> weak = child.m_state;
    const_cast<CancellationToken *>(this)->onCancel([weak] {
        if (auto state = weak.lock()) State::cancel(state);
    });
    return child;
}

namespace {
struct Race {
    std::coroutine_handle<> handle;
    bool done = false;
    bool cancelled = false;

    void finish(bool byCancel) {
        if (done) return;
        done = true;
        cancelled = byCancel;
        if (handle) handle.resume();
    }
};
struct RaceAwaiter {
    std::shared_ptr<Race> race;
    bool await_ready() const noexcept { return race->done; }
    void await_suspend(std::coroutine_handle<> handle) { race->handle = handle; }
    void await_resume() const noexcept {}
};
} // namespace

QCoro::Task<bool> sleepUnlessCancelled(Clock &clock, std::chrono::milliseconds duration, CancellationToken token) {
    if (token.isCancelled()) co_return false;
    if (duration <= std::chrono::milliseconds(0)) {
        co_await clock.sleep(duration);
        co_return !token.isCancelled();
    }
    auto race = std::make_shared<Race>();
    std::unique_ptr<Timer> timer = clock.createTimer();
    QObject::connect(timer.get(), &Timer::timeout, [race] { race->finish(false); });
    const auto id = token.onCancel([race] { race->finish(true); });
    timer->start(duration, true);
    RaceAwaiter awaiter{race};
    co_await awaiter;
    token.removeCallback(id);
    timer->stop();
    co_return !race->cancelled;
}

} // namespace qiro::common
