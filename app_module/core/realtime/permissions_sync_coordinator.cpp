/*
 * Two triggers, a repeating timer and the application's return to the foreground, meet in one gate
 * that decides whether a session refresh may start. A session change only starts or stops the
 * timer, depending on whether there is an access token. The gate admits one refresh at a time and
 * spaces their starts; the refresh coroutine opens it again at its end, also after a failure.
 */
#include "core/realtime/permissions_sync_coordinator.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/state/state_base.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPointer>

namespace qiro::app {

PermissionsSyncCoordinator::PermissionsSyncCoordinator(Deps deps, QObject *parent)
    : QObject(parent), deps_(std::move(deps)), timer_(deps_.clock.createTimer()) {
    timer_->onTimeout([this] {
        if (resumed_) triggerThrottledSync();
    });
    if (deps_.watchApplicationState)
        if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            lifecycleConnection_ =
                connect(gui, &QGuiApplication::applicationStateChanged, this,
                        [this](Qt::ApplicationState s) { didChangeAppLifecycleState(s == Qt::ApplicationActive); });
    handleSession();
    sessionConnection_ = connect(&deps_.session, &StateBase::changed, this, &PermissionsSyncCoordinator::handleSession);
}

PermissionsSyncCoordinator::~PermissionsSyncCoordinator() { dispose(); }

void PermissionsSyncCoordinator::dispose() {
    if (disposed_) return;
    disposed_ = true;
    disconnect(lifecycleConnection_);
    disconnect(sessionConnection_);
    timer_->stop();
}

bool PermissionsSyncCoordinator::isWatching() const { return timer_->isActive(); }

void PermissionsSyncCoordinator::handleSession() {
    if (disposed_) return;
    if (deps_.hasAccessToken && deps_.hasAccessToken())
        timer_->start(kInterval); // restarts: the first tick is a full period after the change
    else
        timer_->stop();
}

void PermissionsSyncCoordinator::didChangeAppLifecycleState(bool resumed) {
    resumed_ = resumed;
    if (resumed) triggerThrottledSync();
}

void PermissionsSyncCoordinator::triggerThrottledSync() {
    if (disposed_ || !deps_.hasAccessToken || !deps_.hasAccessToken() || inFlight_) return;
    const auto now = deps_.clock.steadyNow();
    // The spacing counts from the last start, not the last end: after a start at 0 s, a return to
    // the foreground at 20 s is dropped and one at 30 s passes.
    if (lastStart_ && now - *lastStart_ < kThrottle) return;
    // Set before the task is created: a QCoro task runs at once up to its first suspension, so a
    // refresh that ends without waiting has already cleared the flag by then. Setting it
    // afterwards would block later syncs.
    inFlight_ = true;
    lastStart_ = now;
    common::spawn(runRefresh(), QStringLiteral("[PermissionsSyncCoordinator] refresh"));
}

QCoro::Task<void> PermissionsSyncCoordinator::runRefresh() {
    QPointer<PermissionsSyncCoordinator> self(this);
    try {
        // The copy keeps the callable alive across the wait, even if this object and its deps_ are
        // destroyed meanwhile.
        const auto refresh = deps_.refresh;
        if (refresh) co_await refresh();
    } catch (const std::exception &e) {
        qDebug().noquote() << "[PermissionsSyncCoordinator] Sync check error: " << e.what();
    }
    if (self) self->inFlight_ = false;
}

} // namespace qiro::app
