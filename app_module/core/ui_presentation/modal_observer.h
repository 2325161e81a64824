#pragma once

#include <QCoro/QCoroTask>
#include <QSet>

#include <coroutine>
#include <vector>

#include "core/state/state_base.h"
#include "core/ui_presentation/navigator_route.h"

namespace qiro::app {

// Watches the root navigator (router pages and the modal host) and tells
// whether a modal route is open; waiters resume when the last one closes.
class UiModalObserver : public StateBase, public NavigatorObserver {
    Q_OBJECT
public:
    explicit UiModalObserver(QObject *parent = nullptr);
    ~UiModalObserver() override;

    void didPush(NavigatorRoute *route) override;
    void didPop(NavigatorRoute *route) override;
    void didRemove(NavigatorRoute *route) override;
    void didReplace(NavigatorRoute *newRoute, NavigatorRoute *oldRoute) override;

    bool hasActiveModalRoute() const { return !open_.isEmpty(); }
    int openModalCount() const { return static_cast<int>(open_.size()); }
    // Completes at once when no modal route is open, else when the last closes.
    QCoro::Task<void> waitForNoModal();

    static bool isModalRoute(const NavigatorRoute *route);

private:
    void closed(NavigatorRoute *route);

    struct Awaiter {
        UiModalObserver *observer;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { observer->waiters_.push_back(h); }
        void await_resume() const noexcept {}
    };

    QSet<const NavigatorRoute *> open_;
    std::vector<std::coroutine_handle<>> waiters_;
};

} // namespace qiro::app
