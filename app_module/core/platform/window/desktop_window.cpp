/*
 * Drives the main top-level QWidget through a small window interface, with a fake beside it that
 * changes plain fields and records calls for tests. Commands go straight to the widget; news comes
 * back through an event filter on it, which turns moves, resizes and state changes into
 * placementChanged() and can turn a close into closeRequested(). The widget is held by a QPointer
 * and not owned, so once it is deleted the commands do nothing and the getters that read it return
 * empty values. applyOptions() can hide the window by changing its flags, so show() has to come
 * after it.
 */
#include "core/platform/window/desktop_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace qiro::app {

QtDesktopWindow::QtDesktopWindow(QWidget *window, QObject *parent) : DesktopWindow(parent), window_(window) {
    if (window_) window_->installEventFilter(this);
}

Qt::WindowStates QtDesktopWindow::states() const { return window_ ? window_->windowState() : Qt::WindowNoState; }

void QtDesktopWindow::setStates(Qt::WindowStates states) {
    if (window_) window_->setWindowState(states);
}

void QtDesktopWindow::applyOptions(const DesktopWindowOptions &options) {
    if (!window_) return;
    // Changing a window flag hides a QWidget until the next show(), so the flag is touched only
    // when it really differs.
    if (options.hiddenTitleBar != window_->windowFlags().testFlag(Qt::FramelessWindowHint))
        window_->setWindowFlag(Qt::FramelessWindowHint, options.hiddenTitleBar);
    window_->resize(options.size);
    if (options.centre) {
        QScreen *screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            // The position is worked out from the requested size. On a 1920x1040 work area at the
            // origin, 1280x800 puts the top-left corner at (320, 120).
            QRect frame(QPoint(0, 0), options.size);
            frame.moveCenter(screen->availableGeometry().center());
            window_->move(frame.topLeft());
        }
    }
    window_->setMinimumSize(options.minimumSize);
    // A tool window has no taskbar button.
    if (options.skipTaskbar != window_->windowFlags().testFlag(Qt::Tool))
        window_->setWindowFlag(Qt::Tool, options.skipTaskbar);
}

QRect QtDesktopWindow::geometry() const { return window_ ? window_->geometry() : QRect(); }

QRect QtDesktopWindow::normalGeometry() const {
    if (!window_) return {};
    // For a maximised window this is the rectangle it returns to, not the enlarged one; an invalid
    // answer falls back to the current geometry.
    const QRect normal = window_->normalGeometry();
    return normal.isValid() ? normal : window_->geometry();
}

void QtDesktopWindow::setGeometry(const QRect &frame) {
    if (window_) window_->setGeometry(frame);
}

QList<QRect> QtDesktopWindow::workAreas() const {
    QList<QRect> areas;
    for (QScreen *screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    return areas;
}

QString QtDesktopWindow::title() const { return window_ ? window_->windowTitle() : QString(); }

void QtDesktopWindow::setTitle(const QString &title) {
    if (window_) window_->setWindowTitle(title);
}

bool QtDesktopWindow::isVisible() const { return window_ && window_->isVisible(); }

void QtDesktopWindow::show() {
    if (window_) window_->show();
}

void QtDesktopWindow::hide() {
    if (window_) window_->hide();
}

void QtDesktopWindow::focus() {
    if (!window_) return;
    window_->raise();
    window_->activateWindow();
    if (QWindow *handle = window_->windowHandle()) handle->requestActivate();
}

void QtDesktopWindow::destroy() {
    if (!window_) return;
    // This has to go off before close(), or eventFilter() would swallow the close and only emit
    // closeRequested().
    preventClose_ = false;
    window_->close();
}

bool QtDesktopWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                               event->type() == QEvent::WindowStateChange))
        emit placementChanged();
    if (watched == window_ && event->type() == QEvent::Close && preventClose_) {
        // Ignoring the event makes QWidget::close() leave the window open, and returning true
        // keeps it from the widget's own closeEvent().
        event->ignore();
        emit closeRequested();
        return true;
    }
    return DesktopWindow::eventFilter(watched, event);
}

void FakeDesktopWindow::setStates(Qt::WindowStates s) {
    calls << QStringLiteral("setStates");
    windowStates = s;
}

void FakeDesktopWindow::applyOptions(const DesktopWindowOptions &options) {
    calls << QStringLiteral("applyOptions");
    frameless = options.hiddenTitleBar;
    frame.setSize(options.size);
    if (options.centre) frame.moveCenter(workArea.center());
    minimumSize = options.minimumSize;
}

void FakeDesktopWindow::setGeometry(const QRect &f) {
    calls << QStringLiteral("setGeometry");
    frame = f;
    // Emitted at once, within the call; the fake's setStates() and applyOptions() change their
    // fields without this signal.
    emit placementChanged();
}

void FakeDesktopWindow::setTitle(const QString &title) {
    calls << QStringLiteral("setTitle");
    windowTitle = title;
}

void FakeDesktopWindow::show() {
    calls << QStringLiteral("show");
    visible = true;
}

void FakeDesktopWindow::hide() {
    calls << QStringLiteral("hide");
    visible = false;
    focused = false;
}

void FakeDesktopWindow::focus() {
    calls << QStringLiteral("focus");
    focused = true;
}

void FakeDesktopWindow::setPreventClose(bool on) {
    calls << QStringLiteral("setPreventClose");
    prevent = on;
}

void FakeDesktopWindow::destroy() {
    calls << QStringLiteral("destroy");
    destroyed = true;
    visible = false;
}

// Follows the prevent-close rule without a real event: when prevented, the window stays visible
// and only the request goes out. It adds nothing to calls, since it stands for the user and not
// the app.
bool FakeDesktopWindow::userClose() {
    if (prevent) {
        emit closeRequested();
        return false;
    }
    visible = false;
    return true;
}

} // namespace qiro::app
