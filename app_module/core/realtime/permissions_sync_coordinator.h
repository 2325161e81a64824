#pragma once

#include "common/async/clock_fwd.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qiro::app {

class StateBase;

// Keeps the session's roles and permissions fresh: a silent refresh every
// 60 s in the foreground and on each return to it, at most once in 25 s.
class PermissionsSyncCoordinator : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kInterval{60};
    static constexpr std::chrono::seconds kThrottle{25};

    struct Deps {
        common::Clock &clock;
        StateBase &session; // changes on sign-in, sign-out and refreshes
        std::function<bool()> hasAccessToken;
        // The silent session refresh; answers whether the session changed.
        std::function<QCoro::Task<bool>()> refresh;
        // Follow the application's foreground state (off in tests that drive it).
        bool watchApplicationState = true;
    };

    explicit PermissionsSyncCoordinator(Deps deps, QObject *parent = nullptr);
    ~PermissionsSyncCoordinator() override;

    void didChangeAppLifecycleState(bool resumed);
    void dispose();

    bool isWatching() const;
    bool isRefreshing() const { return inFlight_; }

private:
    void handleSession();
    void triggerThrottledSync();
    QCoro::Task<void> runRefresh();

    Deps deps_;
    std::unique_ptr<common::Timer> timer_;
    std::optional<std::chrono::steady_clock::time_point> lastStart_;
    bool inFlight_ = false;
    bool resumed_ = true;
    bool disposed_ = false;
    QMetaObject::Connection sessionConnection_;
    QMetaObject::Connection lifecycleConnection_;
};

} // namespace qiro::app
