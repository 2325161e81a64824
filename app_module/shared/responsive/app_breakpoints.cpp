/*
 * Measures the window around a widget and reports that window's resizes through event filters. The
 * owner's Show event is what makes the watch look up the current window, so no resize is reported
 * before the first show.
 */
#include "shared/responsive/app_breakpoints.h"

#include <QEvent>
#include <QWidget>

namespace qiro::app {

double AppBreakpoints::windowWidth(const QWidget *w) {
    if (!w) return 0;
    const QWidget *win = w->window();
    return win ? win->width() : w->width();
}

double AppBreakpoints::windowHeight(const QWidget *w) {
    if (!w) return 0;
    const QWidget *win = w->window();
    return win ? win->height() : w->height();
}

WindowResizeWatch::WindowResizeWatch(QWidget *owner, std::function<void()> onResize)
    : QObject(owner), owner_(owner), onResize_(std::move(onResize)) {
    owner_->installEventFilter(this);
}

void WindowResizeWatch::follow() {
    QWidget *win = owner_->window();
    if (win == window_) return;
    if (window_) window_->removeEventFilter(this);
    window_ = win;
    // An owner that is its own window already has the filter from the constructor.
    if (win && win != owner_) win->installEventFilter(this);
}

bool WindowResizeWatch::eventFilter(QObject *o, QEvent *e) {
    if (o == owner_ && e->type() == QEvent::Show)
        follow();
    else if (o == window_ && e->type() == QEvent::Resize)
        onResize_();
    // Events are only observed, so they still reach their widget.
    return false;
}

} // namespace qiro::app
