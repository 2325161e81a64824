#include "core/ui_presentation/modal_observer.h"

namespace qiro::app {

UiModalObserver::UiModalObserver(QObject *parent) : StateBase(parent) {}

UiModalObserver::~UiModalObserver() {
    // Waiters must not hang on an observer that is gone.
    open_.clear();
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto h : waiters)
        h.resume();
}

bool UiModalObserver::isModalRoute(const NavigatorRoute *route) {
    if (!route) return false;
    if (route->isPopup()) return true;
    return route->hasBarrier() && !route->isFirst();
}

void UiModalObserver::didPush(NavigatorRoute *route) {
    if (!isModalRoute(route)) return;
    open_.insert(route);
    emit changed();
}

void UiModalObserver::didPop(NavigatorRoute *route) { closed(route); }

void UiModalObserver::didRemove(NavigatorRoute *route) { closed(route); }

void UiModalObserver::didReplace(NavigatorRoute *newRoute, NavigatorRoute *oldRoute) {
    if (oldRoute) closed(oldRoute);
    if (newRoute) didPush(newRoute);
}

void UiModalObserver::closed(NavigatorRoute *route) {
    if (!open_.remove(route)) return;
    emit changed();
    if (open_.isEmpty() && !waiters_.empty()) {
        auto waiters = std::move(waiters_);
        waiters_.clear();
        for (auto h : waiters)
            h.resume();
    }
}

QCoro::Task<void> UiModalObserver::waitForNoModal() {
    if (!hasActiveModalRoute()) co_return;
    co_await Awaiter{this};
}

} // namespace qiro::app
