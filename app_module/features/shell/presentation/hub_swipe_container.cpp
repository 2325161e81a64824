/*
 * Keeps four pages in slots and shows one at rest, or two side by side while moving between them.
 * Mouse input from the application-wide event filter and calls made by code both end up changing
 * progress_, which layoutSlots turns into positions for the pages fromPage_ and toPage_.
 * currentPage_ is the page to fall back to until settle accepts the target. gestureGeneration_
 * rises when a new movement takes over, so the ending of an older animation can tell that it no
 * longer counts.
 */
#include "features/shell/presentation/hub_swipe_container.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

#include "core/theme/app_theme.h"

namespace qiro::app {

namespace {

constexpr qreal kDragSlop = 10;

int clampMs(qreal ms, int low, int high) { return std::clamp(int(std::lround(ms)), low, high); }

} // namespace

// The factory already runs in here for the starting page, so it must be usable at construction.
// The index is clamped to 0 to 3, and the page fields copy given_, which works because given_ is
// declared before them.
HubSwipeContainer::HubSwipeContainer(int currentIndex, PageFactory pages, std::function<void(int)> onPageChanged,
                                     QWidget *parent)
    : QWidget(parent),
      factory_(std::move(pages)),
      onPageChanged_(std::move(onPageChanged)),
      given_(std::clamp(currentIndex, 0, kCount - 1)),
      currentPage_(given_),
      fromPage_(given_),
      toPage_(given_),
      ctrl_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("hubSwipeContainer"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    ctrl_->setEasingCurve(QEasingCurve::OutCubic);
    connect(ctrl_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setProgress(v.toReal()); });
    // The page must be marked visited first, since ensurePage refuses to build an unvisited one.
    visited_.insert(currentPage_);
    ensurePage(currentPage_);
    clock_.start();
    // Filtering on the application lets a drag begin over any child widget, whose mouse events
    // would otherwise not pass through this container.
    qApp->installEventFilter(this);
    layoutSlots();
}

HubSwipeContainer::~HubSwipeContainer() { qApp->removeEventFilter(this); }

// Null for an index out of range, a page not built yet, or one that has been deleted, as the slots
// are QPointers.
QWidget *HubSwipeContainer::page(int index) const {
    return index >= 0 && index < kCount ? slots_[size_t(index)].data() : nullptr;
}

// Scales with the distance left: at t = 0.25 it is 0.75 * 220 = 165 ms, while at t = 0.9 the 22 ms
// is raised to 70.
int HubSwipeContainer::commitDurationMs(qreal t) { return clampMs((1 - t) * 220, 70, 220); }

int HubSwipeContainer::returnDurationMs(qreal t) { return clampMs(t * 180, 60, 180); }

qreal HubSwipeContainer::directionSign() const { return layoutDirection() == Qt::RightToLeft ? 1 : -1; }

// A null from the factory is replaced by a plain widget, so the slot counts as filled and the
// factory is not asked again on every layout. The container becomes the parent and thus the owner
// of the page.
void HubSwipeContainer::ensurePage(int index) {
    if (index < 0 || index >= kCount || slots_[size_t(index)] || !visited_.contains(index)) return;
    QWidget *w = factory_ ? factory_(index) : nullptr;
    if (!w) w = new QWidget;
    w->setParent(this);
    w->setObjectName(w->objectName().isEmpty() ? QStringLiteral("hubPage%1").arg(index) : w->objectName());
    slots_[size_t(index)] = w;
}

// Moving forward in left to right, the old page leaves to the left and the new one comes in from
// the right; going back or right to left flips the sign. At width 400 and progress 0.25 going from
// 0 to 1, page 0 sits at -100 and page 1 at 300.
void HubSwipeContainer::layoutSlots() {
    const int w = std::max(1, width());
    qreal sign = directionSign();
    if (fromPage_ >= toPage_) sign = -sign;
    for (int i = 0; i < kCount; ++i) {
        const bool leaving = isTransitioning_ && i == fromPage_;
        const bool entering = isTransitioning_ && i == toPage_;
        const bool current = !isTransitioning_ && i == currentPage_;
        if (leaving || entering || current) {
            visited_.insert(i);
            ensurePage(i);
        }
        QWidget *slot = slots_[size_t(i)];
        if (!slot) continue;
        if (!(leaving || entering || current)) {
            slot->hide();
            continue;
        }
        qreal dx = 0;
        if (leaving) dx = sign * progress_ * w;
        if (entering) dx = -sign * (1 - progress_) * w;
        slot->setGeometry(int(std::lround(dx)), 0, w, height());
        slot->show();
    }
}

void HubSwipeContainer::setProgress(qreal t) {
    progress_ = t;
    layoutSlots();
}

void HubSwipeContainer::animateTo(qreal target, int ms, std::function<void()> done) {
    ctrl_->stop();
    // Drops the previous finished handler too; otherwise the callback of an interrupted animation
    // would run when this one ends.
    ctrl_->disconnect(this, nullptr);
    connect(ctrl_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setProgress(v.toReal()); });
    lastAnimationMs_ = ms;
    ctrl_->setStartValue(progress_);
    ctrl_->setEndValue(target);
    ctrl_->setDuration(std::max(1, ms));
    connect(ctrl_, &QVariantAnimation::finished, this, [this, target, done = std::move(done)] {
        setProgress(target);
        if (done) done();
    });
    ctrl_->start();
}

void HubSwipeContainer::settle(int page) {
    currentPage_ = fromPage_ = toPage_ = page;
    isTransitioning_ = false;
    setProgress(0);
    // Called last, so the callback sees the new state. If it leads to setCurrentIndex with this
    // page, that call finds it current and starts no movement.
    if (onPageChanged_) onPageChanged_(page);
}

void HubSwipeContainer::cancel() {
    fromPage_ = toPage_ = currentPage_;
    isTransitioning_ = false;
    setProgress(0);
}

// Catching a page while it settles drops that transition: the drag starts over from currentPage_,
// and the raised generation disarms the pending ending.
void HubSwipeContainer::onDragStart(qreal x) {
    ++gestureGeneration_;
    ctrl_->stop();
    isSettling_ = false;
    isDragging_ = true;
    dragStartX_ = x;
    fromPage_ = toPage_ = currentPage_;
    isTransitioning_ = false;
    layoutSlots();
}

void HubSwipeContainer::onDragUpdate(qreal x) {
    if (!isDragging_ || isSettling_) return;
    // After the flip a positive d means forward in both layout directions.
    qreal d = x - dragStartX_;
    if (layoutDirection() == Qt::LeftToRight) d = -d;
    const qreal w = std::max(1, width());
    // Near the starting point the target is dropped, so the same drag can go on in the other
    // direction.
    if (std::abs(d) < 2) {
        if (isTransitioning_) {
            isTransitioning_ = false;
            toPage_ = currentPage_;
        }
        setProgress(0);
        return;
    }
    const int target = d > 0 ? currentPage_ + 1 : currentPage_ - 1;
    if (target < 0 || target >= kCount) {
        setProgress(std::min(0.2, std::abs(d) * 0.15 / w));
        return;
    }
    if (!isTransitioning_ || target != toPage_) {
        visited_.insert(target);
        isTransitioning_ = true;
        fromPage_ = currentPage_;
        toPage_ = target;
    }
    setProgress(std::min(1.0, std::abs(d) / w));
}

void HubSwipeContainer::onDragEnd(qreal velocityX) {
    if (!isDragging_ || isSettling_) return;
    isDragging_ = false;
    const qreal t = progress_;
    if (!isTransitioning_ || t == 0) {
        cancel();
        return;
    }
    qreal v = velocityX;
    if (layoutDirection() == Qt::LeftToRight) v = -v;
    // A flick faster than 300 pixels per second towards the target, or a quarter of the width, is
    // enough. On a 400 wide container that is 100 pixels, however slow the release.
    const bool commit = (fromPage_ < toPage_ && v > 300) || (fromPage_ > toPage_ && v < -300) || t >= 0.25;
    const int generation = ++gestureGeneration_;
    isSettling_ = true;
    QPointer<HubSwipeContainer> self(this);
    if (commit) {
        const int target = toPage_;
        animateTo(1, commitDurationMs(t), [self, generation, target] {
            if (!self || self->gestureGeneration_ != generation) return;
            self->isSettling_ = false;
            self->settle(target);
        });
    } else {
        animateTo(0, returnDurationMs(t), [self, generation] {
            if (!self || self->gestureGeneration_ != generation) return;
            self->cancel();
            self->isSettling_ = false;
        });
    }
}

void HubSwipeContainer::onDragCancel() {
    if (!isDragging_) return;
    isDragging_ = false;
    if (isSettling_) return;
    const int generation = ++gestureGeneration_;
    isSettling_ = true;
    QPointer<HubSwipeContainer> self(this);
    animateTo(0, returnDurationMs(progress_), [self, generation] {
        if (!self || self->gestureGeneration_ != generation) return;
        self->cancel();
        self->isSettling_ = false;
    });
}

// Naming the current page is still accepted during a transition, where it ends the movement on
// that page.
void HubSwipeContainer::jumpToTab(int index) {
    if ((index == currentPage_ && !isTransitioning_) || index < 0 || index >= kCount) return;
    ++gestureGeneration_;
    ctrl_->stop();
    visited_.insert(index);
    currentPage_ = fromPage_ = toPage_ = index;
    isTransitioning_ = false;
    isSettling_ = false;
    setProgress(0);
}

void HubSwipeContainer::animateToTab(int index) {
    if (index < 0 || index >= kCount) return;
    if (isTransitioning_ && index == toPage_) return;
    if (!isTransitioning_ && index == currentPage_) return;
    const int generation = ++gestureGeneration_;
    const bool wasTransitioning = isTransitioning_;
    const qreal t = progress_;
    const int from = fromPage_, to = toPage_;
    ctrl_->stop();
    isSettling_ = true;
    visited_.insert(index);
    QPointer<HubSwipeContainer> self(this);
    const auto finish = [self, generation, index] {
        if (!self || self->gestureGeneration_ != generation) return;
        self->isSettling_ = false;
        self->settle(index);
    };
    // Turning back to the page being left reuses the present offset, so nothing jumps: at t = 0.5
    // it takes 110 ms.
    if (wasTransitioning && index == from) {
        layoutSlots();
        animateTo(0, clampMs(t * 220, 60, 220), finish);
        return;
    }
    // For a third page the movement restarts from whichever page covers more of the view. Going
    // from 0 to 1 at t = 0.6 and asked for 3, it starts at 1 and slides straight to 3 without
    // showing 2.
    int start = currentPage_;
    if (wasTransitioning) start = t >= 0.5 ? to : from;
    currentPage_ = start;
    fromPage_ = start;
    toPage_ = index;
    isTransitioning_ = true;
    setProgress(0);
    animateTo(1, 240, finish);
}

// Repeating the last given index does nothing, even if a swipe has since moved to another page.
void HubSwipeContainer::setCurrentIndex(int index) {
    if (index == given_ || index == currentPage_) {
        given_ = index;
        return;
    }
    given_ = index;
    visited_.insert(index);
    if (tickers_ && isVisible()) {
        animateToTab(index);
    } else {
        jumpToTab(index);
    }
}

void HubSwipeContainer::resizeEvent(QResizeEvent *) { layoutSlots(); }

void HubSwipeContainer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), AppTheme::of(this).scaffoldBackground);
}

bool HubSwipeContainer::eventFilter(QObject *watched, QEvent *event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || !isVisible() || !isEnabled() || (w != this && !isAncestorOf(w))) return false;
    auto *me = static_cast<QMouseEvent *>(event);
    // The event may belong to a child, so the position is mapped through global coordinates to
    // stay comparable while pages slide.
    const QPointF pos = mapFromGlobal(me->globalPosition());
    const qint64 now = clock_.elapsed();
    if (type == QEvent::MouseButtonPress) {
        if (me->button() != Qt::LeftButton) return false;
        pressed_ = true;
        pressPos_ = pos;
        lastX_ = pos.x();
        lastT_ = now;
        velocity_ = 0;
        // The press is passed on, because it may still turn out to be an ordinary click.
        return false;
    }
    if (!pressed_) return false;
    if (type == QEvent::MouseMove) {
        if (!isDragging_) {
            const QPointF delta = pos - pressPos_;
            // A move of (12, 5) starts a drag; (12, 20) is left to the page, for instance for
            // vertical scrolling.
            if (std::abs(delta.x()) < kDragSlop || std::abs(delta.x()) < std::abs(delta.y())) return false;
            // Measured from the press, so the first update includes the distance already covered.
            onDragStart(pressPos_.x());
        }
        // Skipped when two moves share a millisecond, which would divide by zero; 12 pixels in 16
        // ms give 750 per second.
        if (now > lastT_) velocity_ = (pos.x() - lastX_) * 1000.0 / qreal(now - lastT_);
        lastX_ = pos.x();
        lastT_ = now;
        onDragUpdate(pos.x());
        return true;
    }
    pressed_ = false;
    if (!isDragging_) return false;
    // Holding still for over 100 ms before release cancels the flick, leaving only the distance to
    // decide.
    if (now - lastT_ > 100) velocity_ = 0;
    onDragEnd(velocity_);
    // Consumed, so the widget under the pointer doesn't take the end of a drag as a click.
    return true;
}

} // namespace qiro::app
