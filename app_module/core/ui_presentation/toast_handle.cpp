/*
 * Ends a toast once, whichever of timeout, user or code comes first, and takes the view and the
 * handle down with it.
 */
#include "core/ui_presentation/toast_handle.h"

#include <QWidget>

namespace qiro::app {

ToastHandle::ToastHandle(QWidget *view, common::Clock &clock, std::chrono::milliseconds duration, QObject *parent)
    : QObject(parent), view_(view), timer_(clock.createTimer()), duration_(duration) {
    connect(timer_.get(), &common::Timer::timeout, this, [this] { close(CloseReason::Timeout); });
    // A duration of zero or less starts no timer, so the toast stays until something closes it.
    if (duration.count() > 0) timer_->start(duration, true);
}

ToastHandle::~ToastHandle() {
    if (view_) view_->deleteLater();
}

void ToastHandle::close(CloseReason reason) {
    // The first close wins: a later call finds open_ false and emits nothing.
    if (!open_) return;
    open_ = false;
    timer_->stop();
    if (view_) {
        view_->hide();
        view_->deleteLater();
    }
    emit closed(reason);
    deleteLater();
}

} // namespace qiro::app
