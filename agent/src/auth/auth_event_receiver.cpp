#include "auth/auth_event_receiver.h"

namespace qiro::agent {

std::optional<AuthEvent> AuthEventReceiver::tryRecv() {
    if (m_queue.empty()) return std::nullopt;
    const AuthEvent event = m_queue.front();
    m_queue.pop_front();
    return event;
}

QCoro::Task<AuthEvent> AuthEventReceiver::recv() {
    while (m_queue.empty())
        co_await m_notifier.wait();
    co_return *tryRecv();
}

QCoro::Task<std::optional<AuthEvent>> AuthEventReceiver::recv(std::chrono::milliseconds timeout) {
    if (m_queue.empty()) {
        co_await m_notifier.wait(timeout);
    }
    co_return tryRecv();
}

void AuthEventReceiver::push(AuthEvent event) {
    if (m_queue.size() >= kCapacity) {
        m_queue.pop_front();
        ++m_lost;
    }
    m_queue.push_back(event);
    m_notifier.notify();
}

} // namespace qiro::agent
