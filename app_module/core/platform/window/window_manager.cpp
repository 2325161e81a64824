/*
 * Carries out what a self-drawn title bar asks of its window, and makes the edges of a frameless
 * window resize it. Commands go to the QWidget or its QWindow, while eventFilter() watches the
 * events coming back: it reports maximise changes whoever made them, shows resize cursors and
 * starts system resizes. Edge handling over the whole window needs enableEdgeResize(), which puts
 * the filter on the application. The fake keeps plain state and sends the same signals.
 */
#include "core/platform/window/window_manager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace qiro::app {

QtWindowManager::QtWindowManager(QWidget *window, QObject *parent) : WindowManager(parent), window_(window) {
    if (window_) {
        // The starting state is remembered so that the first state change is compared with the
        // truth and not with false.
        wasMaximized_ = window_->isMaximized();
        window_->installEventFilter(this);
    }
}

// Override cursors belong to the whole application, so one still pushed here would outlive the
// manager.
QtWindowManager::~QtWindowManager() { showEdgeCursor(Qt::ArrowCursor); }

bool QtWindowManager::isMaximized() const { return window_ && window_->isMaximized(); }
bool QtWindowManager::isMinimized() const { return window_ && window_->isMinimized(); }

void QtWindowManager::maximize() {
    if (window_) window_->showMaximized();
}

void QtWindowManager::unmaximize() {
    if (window_) window_->showNormal();
}

void QtWindowManager::minimize() {
    if (window_) window_->showMinimized();
}

// Only the minimised bit is cleared, so a window minimised while maximised comes back maximised;
// showNormal() would lose that.
void QtWindowManager::restore() {
    if (!window_) return;
    // Back to the state before minimizing.
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->activateWindow();
}

void QtWindowManager::close() {
    if (window_) window_->close();
}

void QtWindowManager::startDragging() {
    if (!window_) return;
    // There is no window handle until the native window has been created; a drag before that does
    // nothing.
    if (QWindow *handle = window_->windowHandle()) handle->startSystemMove();
}

// Coordinates run from 0 to size - 1. In an 800x600 window the left zone is x 0 to 4 and the right
// zone x 795 to 799, so (2, 598) gives left and bottom together.
Qt::Edges WindowManager::edgesAt(const QPoint &pos, const QSize &size) {
    Qt::Edges edges;
    if (pos.x() < kResizeMargin) edges |= Qt::LeftEdge;
    if (pos.x() >= size.width() - kResizeMargin) edges |= Qt::RightEdge;
    if (pos.y() < kResizeMargin) edges |= Qt::TopEdge;
    if (pos.y() >= size.height() - kResizeMargin) edges |= Qt::BottomEdge;
    return edges;
}

Qt::CursorShape WindowManager::cursorForEdges(Qt::Edges edges) {
    const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
    const bool top = edges & Qt::TopEdge, bottom = edges & Qt::BottomEdge;
    // Corners are tested first, because a corner also carries a single left or right edge and
    // would otherwise get the horizontal cursor.
    if ((top && left) || (bottom && right)) return Qt::SizeFDiagCursor;
    if ((top && right) || (bottom && left)) return Qt::SizeBDiagCursor;
    if (left || right) return Qt::SizeHorCursor;
    if (top || bottom) return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

void QtWindowManager::showEdgeCursor(Qt::CursorShape shape) {
    if (shape == edgeCursor_) return;
    // An override cursor wins over the cursors of the widgets under the
    // mouse; it is pushed once while over an edge and taken off after.
    if (edgeCursor_ == Qt::ArrowCursor)
        QGuiApplication::setOverrideCursor(QCursor(shape));
    else if (shape == Qt::ArrowCursor)
        QGuiApplication::restoreOverrideCursor();
    else
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    edgeCursor_ = shape;
}

// On the application the filter sees events for the child widgets and the native window too, not
// just those sent to window_ itself.
void QtWindowManager::enableEdgeResize() {
    if (auto *app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool QtWindowManager::eventFilter(QObject *watched, QEvent *event) {
    // The window's own surface sees every move of the mouse over it, also
    // where no widget tracks the mouse.
    if (window_ && watched == window_->windowHandle()) {
        if (event->type() == QEvent::MouseMove) {
            auto *me = static_cast<QMouseEvent *>(event);
            // With a button held the cursor stays as it is, so dragging something inside the
            // window across an edge does not change it.
            if (me->buttons() == Qt::NoButton) {
                const Qt::Edges edges =
                    window_->isMaximized() || window_->isFullScreen()
                        ? Qt::Edges()
                        : edgesAt(window_->mapFromGlobal(me->globalPosition().toPoint()), window_->size());
                showEdgeCursor(cursorForEdges(edges));
            }
        } else if (event->type() == QEvent::Leave) {
            showEdgeCursor(Qt::ArrowCursor);
        }
    }
    if (event->type() == QEvent::MouseButtonPress && window_ && !window_->isMaximized()) {
        auto *w = qobject_cast<QWidget *>(watched);
        auto *me = static_cast<QMouseEvent *>(event);
        // The press may be for any widget in the application; the window() test leaves out dialogs
        // and popups, which are windows of their own.
        if (w && w->window() == window_ && me->button() == Qt::LeftButton) {
            const Qt::Edges edges = edgesAt(window_->mapFromGlobal(me->globalPosition().toPoint()), window_->size());
            // The press is swallowed only when the system really starts resizing; otherwise it
            // goes on to the widget as a normal click.
            if (edges && window_->windowHandle() && window_->windowHandle()->startSystemResize(edges)) return true;
        }
    }
    if (watched == window_ && event->type() == QEvent::WindowStateChange) {
        const bool now = window_->isMaximized();
        // State changes also come for minimising and full screen, and with the application filter
        // on, each one passes here twice. Comparing with the last known value gives one signal per
        // real change.
        if (now != wasMaximized_) {
            wasMaximized_ = now;
            if (now)
                emit maximized();
            else
                emit unmaximized();
        }
    }
    return WindowManager::eventFilter(watched, event);
}

void FakeWindowManager::maximize() {
    calls << QStringLiteral("maximize");
    systemSetMaximized(true);
}

void FakeWindowManager::unmaximize() {
    calls << QStringLiteral("unmaximize");
    systemSetMaximized(false);
}

void FakeWindowManager::minimize() {
    calls << QStringLiteral("minimize");
    minimizedState = true;
}

void FakeWindowManager::restore() {
    calls << QStringLiteral("restore");
    minimizedState = false;
}

void FakeWindowManager::close() {
    calls << QStringLiteral("close");
    closed = true;
}

// Shared by maximize() and unmaximize(), so a repeated call is recorded there but emits nothing.
// Called directly, it leaves no entry in calls.
void FakeWindowManager::systemSetMaximized(bool on) {
    if (on == maximizedState) return;
    maximizedState = on;
    if (on)
        emit maximized();
    else
        emit unmaximized();
}

} // namespace qiro::app
