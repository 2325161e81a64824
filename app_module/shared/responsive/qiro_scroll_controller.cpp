/*
 * Makes wheel steps glide and lets a left-button drag pan scroll areas. An area is served either
 * by its own QiroScrollController, filtering its viewport, or by the application-wide filter,
 * which leaves the wheel alone when of() finds a controller. Both feed
 * SmoothScrollPosition::pointerScroll(), and what the range cuts off travels through overflow to
 * bubbleWheelToEnclosing(). Presses and pans call drag(), so a running glide does not pull against
 * the hand.
 */
#include "shared/responsive/qiro_scroll_controller.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace qiro::app {

SmoothScrollPosition::SmoothScrollPosition(QScrollBar *bar, QObject *parent)
    : QObject(parent), bar_(bar), anim_(new QVariantAnimation(this)) {
    anim_->setEasingCurve(QEasingCurve(QEasingCurve::OutCubic));
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        if (!bar_) return;
        animating_ = true;
        bar_->setValue(qRound(v.toDouble()));
        animating_ = false;
    });
    if (bar_) {
        connect(bar_, &QScrollBar::sliderPressed, this, &SmoothScrollPosition::drag);
        // Arrow, page and keyboard steps arrive here. A delta of 0 moves nothing, it just ends the
        // glide and forgets its target. setValue() does not emit this signal, so the animation
        // cannot cancel itself.
        connect(bar_, &QScrollBar::actionTriggered, this, [this](int) { applyUserOffset(0); });
    }
}

void SmoothScrollPosition::drag() {
    anim_->stop();
    pending_.reset();
}

void SmoothScrollPosition::applyUserOffset(double delta) {
    anim_->stop();
    pending_.reset();
    if (bar_ && delta != 0) bar_->setValue(qRound(bar_->value() + delta));
}

double SmoothScrollPosition::stepFactor(qint64 since) const {
    if (wrapperMode_) return since >= 1 && since <= 150 ? kWheelFactor : 1.0;
    return since <= 150 ? kWheelFactor : 1.0;
}

// Steps add to the pending target, not to the bar's current place. From 0, two steps of 100 sent
// 50 ms apart aim at 100 and then at 100 + 125 = 225, even if the bar has only reached 40 by then.
void SmoothScrollPosition::pointerScroll(double delta, qint64 ts) {
    if (delta == 0 || !bar_) return;
    // The first step has no predecessor; the largest gap gives it the factor 1.0.
    const qint64 since = lastWheelMs_ ? ts - *lastWheelMs_ : std::numeric_limits<qint64>::max();
    lastWheelMs_ = ts;
    const double current = bar_->value();
    const double base = pending_ ? *pending_ : current;
    const double raw = base + delta * stepFactor(since);
    const double target = std::clamp(raw, double(bar_->minimum()), double(bar_->maximum()));
    pending_ = target;
    const double distance = std::abs(target - current);
    if (distance >= 0.5) {
        anim_->stop();
        lastAnimationMs_ = distance > 250 ? kLongDurationMs : kDurationMs;
        anim_->setDuration(lastAnimationMs_);
        anim_->setStartValue(current);
        anim_->setEndValue(target);
        // Each glide connects its own handler with its own target; without this the handlers of
        // earlier glides would pile up on the one animation.
        disconnect(anim_, &QVariantAnimation::finished, this, nullptr);
        connect(anim_, &QVariantAnimation::finished, this, [this, target] {
            if (pending_ && *pending_ == target) pending_.reset();
        });
        anim_->start();
    }
    // With a maximum of 1000, a base of 950 and an unscaled step of 100, the target is 1000 and 50
    // goes on to the enclosing area.
    const double over = raw - target;
    if (std::abs(over) > 0.5) emit overflow(over, ts);
}

namespace {
// Key of the dynamic property that ties an area to its controller: attach() writes it and of()
// reads it back.
constexpr const char *kControllerProperty = "qiroScrollController";
}

QiroScrollController::QiroScrollController(QAbstractScrollArea *area, double initialScrollOffset)
    : QObject(area), initial_(initialScrollOffset) {
    attach(area);
}

QiroScrollController::QiroScrollController(double initialScrollOffset, QObject *parent)
    : QObject(parent), initial_(initialScrollOffset) {}

QiroScrollController::~QiroScrollController() {
    // The property may already name another controller that has taken the area over; that entry
    // has to stay.
    if (areaObject_ && areaObject_->property(kControllerProperty).value<QObject *>() == this)
        areaObject_->setProperty(kControllerProperty, QVariant());
}

QiroScrollController *QiroScrollController::of(const QAbstractScrollArea *area) {
    return area ? qobject_cast<QiroScrollController *>(area->property(kControllerProperty).value<QObject *>())
                : nullptr;
}

// Lets go of the old area before binding the new one, and a null area just unbinds. The order
// matters: the filter and the property are removed while area_ still points to the old area.
void QiroScrollController::attach(QAbstractScrollArea *area) {
    if (area == area_) return;
    if (area_) {
        area_->viewport()->removeEventFilter(this);
        if (of(area_) == this) area_->setProperty(kControllerProperty, QVariant());
    }
    for (const auto &c : std::as_const(areaConnections_))
        disconnect(c);
    areaConnections_.clear();
    // Deleting the position also drops its overflow connection, so that one is not kept in
    // areaConnections_.
    delete position_;
    position_ = nullptr;
    area_ = area;
    areaObject_ = area;
    if (!area) return;
    area->setProperty(kControllerProperty, QVariant::fromValue<QObject *>(this));
    position_ = new SmoothScrollPosition(area->verticalScrollBar(), this);
    area->viewport()->installEventFilter(this);
    if (initial_ > 0) {
        auto *bar = area->verticalScrollBar();
        auto apply = [this, bar] {
            // Setting the value too early would clamp it. For an offset of 500, a maximum of 300
            // waits for the next rangeChanged and a maximum of 800 applies it.
            if (bar->maximum() >= initial_) {
                bar->setValue(qRound(initial_));
                initial_ = -1; // applied once
            }
        };
        areaConnections_ << connect(bar, &QScrollBar::rangeChanged, this, [this, apply] {
            if (initial_ > 0) apply();
        });
        apply();
    }
    connect(position_, &SmoothScrollPosition::overflow, this,
            [this](double d, qint64 ts) { bubbleWheelToEnclosing(area_, d, ts); });
}

bool QiroScrollController::eventFilter(QObject *watched, QEvent *event) {
    // Only a wheel step or a press is ours: the events the viewport gets while
    // its area is being destroyed must not touch the half-gone area.
    if (event->type() != QEvent::Wheel && event->type() != QEvent::MouseButtonPress) return false;
    if (!area_ || !position_) return false;
    if (event->type() == QEvent::Wheel && watched == area_->viewport()) {
        auto *we = static_cast<QWheelEvent *>(event);
        // A wheel turned with Shift held is left to the view's own handling.
        if (we->modifiers() & Qt::ShiftModifier) return false;
        // Wheel deltas are positive when turned up while the bar grows downwards, hence the minus
        // signs: an angle delta of -120 becomes +100. A pixel delta, when the device sends one, is
        // used unscaled.
        const QPoint px = we->pixelDelta();
        // One notch (120) scrolls 100 logical pixels, like most desktop toolkits.
        const double delta = !px.isNull() ? -px.y() : -we->angleDelta().y() / 120.0 * 100.0;
        position_->pointerScroll(delta, static_cast<qint64>(we->timestamp()));
        // Consumed, or the view would scroll by its own step on top of the glide.
        return true;
    }
    // The press stops the glide but still reaches the view.
    if (event->type() == QEvent::MouseButtonPress && watched == area_->viewport()) position_->drag();
    return false;
}

// The nearest ancestor area with something to scroll takes the whole rest and the walk ends there.
// If it has a controller, whatever exceeds its range too travels further out through its own
// overflow signal; a bare bar clamps the value.
void bubbleWheelToEnclosing(QAbstractScrollArea *area, double d, qint64 ts) {
    if (!area) return;
    for (QWidget *p = area->parentWidget(); p; p = p->parentWidget()) {
        auto *outer = qobject_cast<QAbstractScrollArea *>(p);
        if (!outer || outer->verticalScrollBar()->maximum() <= 0) continue;
        if (auto *c = QiroScrollController::of(outer))
            c->position()->pointerScroll(d, ts);
        else
            outer->verticalScrollBar()->setValue(qRound(outer->verticalScrollBar()->value() + d));
        return;
    }
}

QiroAppScrollBehavior *QiroAppScrollBehavior::install() {
    // The filter is a child of the application and dies with it; the QPointer then reads null, so
    // a later application gets a new one. Without an application the result is null.
    static QPointer<QiroAppScrollBehavior> installed;
    if (!installed && qApp) {
        installed = new QiroAppScrollBehavior(qApp);
        qApp->installEventFilter(installed);
    }
    return installed;
}

// False leaves the step to the toolkit. In a range of 0 to 500, a value of 499.6 refuses a step
// down, since it lies within half a pixel of the end, but accepts a step up.
bool QiroAppScrollBehavior::canHandle(double delta, double value, double minimum, double maximum, bool trackpad,
                                      bool smoothPosition) {
    if (smoothPosition || trackpad) return false;
    if (!(maximum > minimum) || delta == 0) return false;
    if (delta > 0 && value >= maximum - 0.5) return false;
    if (delta < 0 && value <= minimum + 0.5) return false;
    return true;
}

SmoothScrollPosition *QiroAppScrollBehavior::wrapperPosition(QAbstractScrollArea *area) {
    // The object name is the key by which the event filter finds this position again. Only direct
    // children are searched, so the position of an area nested inside this one is not mistaken for
    // it.
    auto *pos =
        area->findChild<SmoothScrollPosition *>(QStringLiteral("qiro_smooth_mouse_scroll"), Qt::FindDirectChildrenOnly);
    if (!pos) {
        pos = new SmoothScrollPosition(area->verticalScrollBar(), area);
        pos->setObjectName(QStringLiteral("qiro_smooth_mouse_scroll"));
        pos->setWrapperMode(true);
        connect(pos, &SmoothScrollPosition::overflow, area,
                [area](double d, qint64 ts) { bubbleWheelToEnclosing(area, d, ts); });
    }
    return pos;
}

namespace {

QAbstractScrollArea *areaOfViewport(QWidget *w) {
    auto *area = w ? qobject_cast<QAbstractScrollArea *>(w->parentWidget()) : nullptr;
    // Scroll bars and corner widgets can sit inside an area as well; only its viewport counts.
    return area && area->viewport() == w ? area : nullptr;
}

// Views whose press-and-move selects (text, rows) rather than scrolls.
bool keepsItsOwnDrag(const QAbstractScrollArea *area) {
    return qobject_cast<const QTextEdit *>(area) || qobject_cast<const QPlainTextEdit *>(area) ||
           qobject_cast<const QAbstractItemView *>(area);
}

// A pressed widget that reads a release away from itself as "not tapped",
// so a drag that turns into a scroll can take its press back that way.
bool dropsAPressReleasedOutside(const QWidget *w) {
    return qobject_cast<const QAbstractButton *>(w) || w->inherits("qiro::app::AppCard");
}

QScrollBar *barOf(QAbstractScrollArea *area, Qt::Orientation axis) {
    return axis == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
}

// A widget on the way from the pointer to the view that holds the drag for
// itself right now (a reorder that has lifted an item).
bool heldOnTheWay(QWidget *from, QAbstractScrollArea *area) {
    // The area itself is checked before the walk stops, so the property works on it as well as on
    // the widgets inside.
    for (QWidget *w = from; w; w = w->parentWidget()) {
        if (w->property(kKeepsMouseDragProperty).toBool()) return true;
        if (w == area) break;
    }
    return false;
}

bool scrollsAlong(QAbstractScrollArea *area, Qt::Orientation axis) {
    if (!area || keepsItsOwnDrag(area)) return false;
    const QScrollBar *bar = barOf(area, axis);
    return bar->maximum() > bar->minimum();
}

} // namespace

// Follows one left-button press through three stages: down_ after the press, panning_ once the
// pointer has moved far enough over a view that can scroll, and both cleared on release. It sees
// an event before the widget does; true swallows it, false lets it through.
bool QiroAppScrollBehavior::followMouseDrag(QWidget *w, QMouseEvent *e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        if (e->button() != Qt::LeftButton) {
            down_ = panning_ = false;
        } else if (down_ && !panning_ && e->timestamp() == pressTimestamp_) {
            pressKeeper_ = w; // handed on to a parent: the press is its until one keeps it
        } else {
            down_ = true;
            panning_ = false;
            pressTimestamp_ = e->timestamp();
            pressGlobal_ = e->globalPosition().toPoint();
            pressKeeper_ = w;
            pressTarget_ = w;
        }
        return false;
    case QEvent::MouseMove: {
        if (!down_ || !(e->buttons() & Qt::LeftButton)) return false;
        const QPoint at = e->globalPosition().toPoint();
        if (panning_) {
            // The offset is computed from where the pan began, not added up move by move: a start
            // value of 300 and a pointer 40 lower give 260. If the area has been destroyed
            // meanwhile, the moves are still swallowed.
            if (panArea_) {
                const QPoint moved = at - panOrigin_;
                int d = panAxis_ == Qt::Vertical ? moved.y() : moved.x();
                // In a right-to-left layout the horizontal bar grows towards the left, so the sign
                // flips.
                if (panAxis_ == Qt::Horizontal && panArea_->isRightToLeft()) d = -d;
                barOf(panArea_, panAxis_)->setValue(panStart_ - d);
            }
            return true;
        }
        const QPoint moved = at - pressGlobal_;
        if (moved.manhattanLength() < QApplication::startDragDistance()) return false;
        // The larger movement picks the axis for the whole pan; a tie goes to vertical.
        const Qt::Orientation axis = std::abs(moved.x()) > std::abs(moved.y()) ? Qt::Horizontal : Qt::Vertical;
        QWidget *keeper = pressKeeper_;
        QAbstractScrollArea *area = nullptr;
        if (QAbstractScrollArea *a = areaOfViewport(w)) {
            // Everything under the pointer let the move pass: the view may take it.
            if (!scrollsAlong(a, axis)) return false; // an enclosing view may
            area = a;
        } else if (w == keeper && dropsAPressReleasedOutside(w)) {
            // A button or card follows the move itself; the drag is still a scroll.
            for (QWidget *p = w->parentWidget(); p && !area; p = p->parentWidget())
                if (QAbstractScrollArea *a = areaOfViewport(p); scrollsAlong(a, axis)) area = a;
        }
        if (!area || heldOnTheWay(w, area)) return false;
        const bool keptBelow = keeper && keeper != area->viewport() && area->viewport()->isAncestorOf(keeper);
        // A keeper inside the view that is neither a button nor a card, such as a slider, has
        // accepted the press for its own use. Clearing down_ ends the following until the next
        // press.
        if (keptBelow && !dropsAPressReleasedOutside(keeper)) {
            down_ = false; // that widget keeps the press and what follows
            return false;
        }
        panning_ = true;
        panArea_ = area;
        panAxis_ = axis;
        // Starts at the present point, not at the press, so the content does not jump by the start
        // distance.
        panOrigin_ = at;
        panStart_ = barOf(area, axis)->value();
        if (auto *c = QiroScrollController::of(area)) c->position()->drag();
        if (auto *pos = area->findChild<SmoothScrollPosition *>(QStringLiteral("qiro_smooth_mouse_scroll"),
                                                                Qt::FindDirectChildrenOnly))
            pos->drag();
        // The pan swallows the real release, so the pressed widget gets one now,
        // far outside it, and lets go without a tap: a button or card around or
        // inside the view stops being pressed (and its long press), a held reorder
        // item is not lifted later. Like Qt's own, it passes up the parents.
        if (QWidget *pressed = pressTarget_ ? pressTarget_.data() : keeper) {
            const QPointF away(-100000, -100000);
            QMouseEvent release(QEvent::MouseButtonRelease, away, away, Qt::LeftButton, Qt::NoButton, e->modifiers());
            // sendEvent() runs through this same application filter; without the flag the made-up
            // release would be taken for the real one and end the pan that has just begun.
            cancelling_ = true;
            QCoreApplication::sendEvent(pressed, &release);
            cancelling_ = false;
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (e->button() != Qt::LeftButton || !down_) return false;
        const bool panned = panning_;
        down_ = panning_ = false;
        panArea_ = nullptr;
        return panned; // a drag that scrolled taps nothing
    }
    default: return false;
    }
}

bool QiroAppScrollBehavior::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) &&
        watched->isWidgetType() && !cancelling_ &&
        followMouseDrag(static_cast<QWidget *>(watched), static_cast<QMouseEvent *>(event)))
        return true;
    if (type != QEvent::Wheel && type != QEvent::MouseButtonPress) return false;
    auto *vp = qobject_cast<QWidget *>(watched);
    auto *area = vp ? qobject_cast<QAbstractScrollArea *>(vp->parentWidget()) : nullptr;
    if (!area || area->viewport() != vp) return false;
    // Application filters run before those on the viewport, so letting go here is what hands the
    // event to the area's own controller.
    if (QiroScrollController::of(area)) return false;
    if (type == QEvent::Wheel &&
        (area->property(kKeepsWheelProperty).toBool() || vp->property(kKeepsWheelProperty).toBool()))
        return false;
    if (type == QEvent::MouseButtonPress) {
        if (auto *pos = area->findChild<SmoothScrollPosition *>(QStringLiteral("qiro_smooth_mouse_scroll"),
                                                                Qt::FindDirectChildrenOnly))
            pos->drag();
        return false;
    }
    // Narrow windows keep the toolkit's own wheel handling.
    if (vp->window()->width() < 600) return false;
    auto *we = static_cast<QWheelEvent *>(event);
    if (we->modifiers() & Qt::ShiftModifier) return false;
    // A pixel delta alone does not make a trackpad; the event must also carry a scroll phase.
    const bool trackpad = !we->pixelDelta().isNull() && we->phase() != Qt::NoScrollPhase;
    const double delta = -we->angleDelta().y() / 120.0 * 100.0;
    QScrollBar *bar = area->verticalScrollBar();
    // Looked up without creating one, so an area whose step is refused does not get a position.
    auto *existing =
        area->findChild<SmoothScrollPosition *>(QStringLiteral("qiro_smooth_mouse_scroll"), Qt::FindDirectChildrenOnly);
    // Judged by where the glide will end rather than where the bar is now, the same base
    // pointerScroll() adds to.
    const double value = existing && existing->pendingTarget() ? *existing->pendingTarget() : bar->value();
    if (!canHandle(delta, value, bar->minimum(), bar->maximum(), trackpad, false)) return false;
    wrapperPosition(area)->pointerScroll(delta, static_cast<qint64>(we->timestamp()));
    return true;
}

} // namespace qiro::app
