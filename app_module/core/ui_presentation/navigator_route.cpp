#include "core/ui_presentation/navigator_route.h"

#include <QWidget>

namespace qiro::app {

namespace {
const char *const kRouteProperty = "qiroNavigatorRoute";
}

NavigatorRoute::NavigatorRoute(Kind kind, QString name, QObject *parent)
    : QObject(parent), kind_(kind), name_(std::move(name)), hasBarrier_(kind != Kind::Page) {}

NavigatorRoute::~NavigatorRoute() {
    // Awaiters of a route that goes away without a result get none.
    if (!closed_) finish(QVariant());
}

void NavigatorRoute::setWidget(QWidget *widget) {
    widget_ = widget;
    if (widget) widget->setProperty(kRouteProperty, QVariant::fromValue(static_cast<QObject *>(this)));
}

NavigatorRoute *NavigatorRoute::of(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kRouteProperty);
        if (v.isValid()) {
            if (auto *route = qobject_cast<NavigatorRoute *>(v.value<QObject *>())) return route;
        }
    }
    return nullptr;
}

QCoro::Task<QVariant> NavigatorRoute::result() {
    // The awaiter copies the result while the route still exists: waiters are
    // resumed from inside finish().
    co_return co_await Awaiter{this};
}

bool NavigatorRoute::finish(const QVariant &result) {
    if (closed_) return false;
    closed_ = true;
    result_ = result;
    emit closed(result);
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto h : waiters)
        h.resume();
    return true;
}

} // namespace qiro::app
