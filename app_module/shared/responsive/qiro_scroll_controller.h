#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

#include <QScrollBar>
class QVariantAnimation;
class QMouseEvent;

namespace qiro::app {

// Mouse-wheel smoothing of one scroll bar: wheel steps add up into a pending
// target that the position glides to; quick steps (<= 150 ms apart) go 1.25x
// further; what the range cuts off is handed to the enclosing scroll area.
class SmoothScrollPosition : public QObject {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 220;
    static constexpr int kLongDurationMs = 264;
    static constexpr double kWheelFactor = 1.25;

    explicit SmoothScrollPosition(QScrollBar *bar, QObject *parent = nullptr);

    // The app-wide wrapper's rule: 1.25 only 1..150 ms after the previous
    // event (0 ms or a clock that went back: 1.0). A position uses <= 150.
    void setWrapperMode(bool on) { wrapperMode_ = on; }
    double stepFactor(qint64 elapsedMs) const;

    // One wheel event of `delta` logical pixels at `timestampMs` (event time).
    void pointerScroll(double delta, qint64 timestampMs);
    // A drag or any direct manipulation: the next wheel step starts from the
    // actual offset.
    void drag();
    void applyUserOffset(double delta);

    std::optional<double> pendingTarget() const { return pending_; }
    int lastAnimationMs() const { return lastAnimationMs_; }
    QScrollBar *bar() const { return bar_; }

signals:
    // The part of a wheel step beyond this position's range.
    void overflow(double delta, qint64 timestampMs);

private:
    QPointer<QScrollBar> bar_;
    QVariantAnimation *anim_;
    std::optional<double> pending_;
    std::optional<qint64> lastWheelMs_; // none: the first step uses 1.0
    bool wrapperMode_ = false;
    int lastAnimationMs_ = 0;
    bool animating_ = false;
};

// Installs wheel smoothing on a scroll area; `initialScrollOffset` is applied
// once the range allows it.
class QiroScrollController : public QObject {
    Q_OBJECT
public:
    explicit QiroScrollController(QAbstractScrollArea *area, double initialScrollOffset = 0);
    // Not yet bound to a view: the owner hands it to one (a sheet page) that
    // attaches it; the owner keeps it, the view never deletes it.
    explicit QiroScrollController(double initialScrollOffset = 0, QObject *parent = nullptr);
    ~QiroScrollController() override;

    // Serves `area` from now on, with a new position starting at the initial
    // offset; the view it served before is let go.
    void attach(QAbstractScrollArea *area);
    QAbstractScrollArea *area() const { return area_; }
    // The controller serving `area`, if any.
    static QiroScrollController *of(const QAbstractScrollArea *area);

    SmoothScrollPosition *position() const { return position_; }
    double initialScrollOffset() const { return initial_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QAbstractScrollArea> area_;
    // The same area as a plain object: what the destructor may touch while the
    // area itself is being destroyed (a controller is often its child).
    QPointer<QObject> areaObject_;
    SmoothScrollPosition *position_ = nullptr;
    double initial_;
    QList<QMetaObject::Connection> areaConnections_;
};

// Hands the part of a wheel step beyond `area`'s range to the nearest
// enclosing vertical scroll area (smoothed when it has a controller).
void bubbleWheelToEnclosing(QAbstractScrollArea *area, double delta, qint64 timestampMs);

// App-wide wheel smoothing for scroll areas that have no QiroScrollController,
// in windows at least 600 wide: the same glide towards an accumulated target,
// never for trackpads, and never at (0.5 px from) the end it scrolls towards.
// It also lets a mouse drag any scroll area like a finger, unless a widget
// under the pointer keeps the drag for itself (text, sliders, maps, ...).
// A scroll area that zooms or pans in its own viewport opts out with the
// properties below set true on it (or on a widget under the pointer).
inline constexpr const char *kKeepsMouseDragProperty = "qiroKeepsMouseDrag";
inline constexpr const char *kKeepsWheelProperty = "qiroKeepsWheel";
class QiroAppScrollBehavior : public QObject {
    Q_OBJECT
public:
    // Installs it on the application once; returns the installed one.
    static QiroAppScrollBehavior *install();
    // Whether the wrapper takes a wheel step (value: pending target or offset).
    static bool canHandle(double delta, double value, double minimum, double maximum, bool trackpad,
                          bool smoothPosition);
    // The wrapper's position for `area` (created on first use).
    static SmoothScrollPosition *wrapperPosition(QAbstractScrollArea *area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    bool followMouseDrag(QWidget *watched, QMouseEvent *event);

    // The left-button press being followed: where it went down and which
    // widget kept it (the last one Qt offered it to).
    bool down_ = false;
    ulong pressTimestamp_ = 0;
    QPoint pressGlobal_;
    QPointer<QWidget> pressKeeper_;
    QPointer<QWidget> pressTarget_; // the widget under the press, which Qt sends the release to
    bool panning_ = false;
    QPointer<QAbstractScrollArea> panArea_;
    Qt::Orientation panAxis_ = Qt::Vertical;
    QPoint panOrigin_;
    int panStart_ = 0;
    bool cancelling_ = false;
};

} // namespace qiro::app
