#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace qiro::app {

// What the app's own title bar asks of its window: the state, the four
// state changes, close, and a system move that follows the pressed mouse.
// Emits maximized()/unmaximized() also for changes the system makes
// (snapping, a double-click on a system caption).
class WindowManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isMaximized() const = 0;
    virtual bool isMinimized() const = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual void minimize() = 0;
    virtual void restore() = 0;
    virtual void close() = 0;
    // Called on a press in the drag area: the system moves the window with the mouse.
    virtual void startDragging() = 0;
    // A press this close to a window edge resizes the window instead.
    static constexpr int kResizeMargin = 5;
    static Qt::Edges edgesAt(const QPoint &pos, const QSize &size);
    // The resize cursor for a press at those edges; the arrow for none.
    static Qt::CursorShape cursorForEdges(Qt::Edges edges);

signals:
    void maximized();
    void unmaximized();
};

// The desktop implementation on a top-level QWidget: window states through
// QWidget, moving through QWindow::startSystemMove (the compositor moves the
// window, so it works on X11 and Wayland alike).
class QtWindowManager : public WindowManager {
    Q_OBJECT
public:
    explicit QtWindowManager(QWidget *window, QObject *parent = nullptr);
    ~QtWindowManager() override;
    bool isMaximized() const override;
    bool isMinimized() const override;
    void maximize() override;
    void unmaximize() override;
    void minimize() override;
    void restore() override;
    void close() override;
    void startDragging() override;
    QWidget *window() const { return window_; }
    // A frameless window has no system border: presses at its edges resize
    // it, and the mouse over them shows the matching resize cursor.
    void enableEdgeResize();
    // The resize cursor shown now, or Qt::ArrowCursor when none is.
    Qt::CursorShape edgeCursor() const { return edgeCursor_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showEdgeCursor(Qt::CursorShape shape);

    QPointer<QWidget> window_;
    bool wasMaximized_ = false;
    Qt::CursorShape edgeCursor_ = Qt::ArrowCursor; // arrow: no override pushed
};

// Records every call and keeps a state of its own, for tests.
class FakeWindowManager : public WindowManager {
    Q_OBJECT
public:
    using WindowManager::WindowManager;
    bool maximizedState = false;
    bool minimizedState = false;
    bool closed = false;
    QStringList calls;

    bool isMaximized() const override { return maximizedState; }
    bool isMinimized() const override { return minimizedState; }
    void maximize() override;
    void unmaximize() override;
    void minimize() override;
    void restore() override;
    void close() override;
    void startDragging() override { calls << QStringLiteral("startDragging"); }
    // A change made by the system, not through us.
    void systemSetMaximized(bool on);
};

} // namespace qiro::app
