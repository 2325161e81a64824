#pragma once

// One subscriber's view of the AuthManager's credential notices: the events
// sent after it subscribed, at most the last 32 (older ones are dropped and
// counted).

#include "auth/auth_types.h"
#include "common/async/notifier.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace qiro::agent {

class AuthEventReceiver {
public:
    static constexpr std::size_t kCapacity = 32;

    explicit AuthEventReceiver(common::Clock *clock = nullptr) : m_notifier(clock) {}

    std::optional<AuthEvent> tryRecv();
    QCoro::Task<AuthEvent> recv();
    // nullopt when nothing arrived within the timeout.
    QCoro::Task<std::optional<AuthEvent>> recv(std::chrono::milliseconds timeout);

    std::size_t pending() const { return m_queue.size(); }
    // Events dropped because this receiver fell more than kCapacity behind.
    quint64 lost() const { return m_lost; }

    void push(AuthEvent event);

private:
    std::deque<AuthEvent> m_queue;
    common::Notifier m_notifier;
    quint64 m_lost = 0;
};

} // namespace qiro::agent
