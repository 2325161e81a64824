/*
 * Shows a floating pill with minus and plus buttons next to an anchor rectangle, above the page's
 * content. The show function converts the anchor to window coordinates, finds the visible area and
 * creates the view, which then keeps its own count and reports each change through callbacks. One
 * animation drives both opening and closing. A press or wheel turn elsewhere in the window starts
 * the closing run, and the end of that run calls the dismiss callback, which deletes the view.
 */
#include "shared/components/inputs/steppers/app_floating_stepper_overlay.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <memory>

#include "core/platform/haptics/haptic_feedback.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/header/qiro_header_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

namespace {
// The inset of 6 is also what remains above and below a 40 px button in the 52 px height, so the
// buttons have equal margins on three sides.
constexpr qreal kW = 190, kH = 52, kBtn = 40, kInset = 6;
} // namespace

// Both rectangles must be in window coordinates. Below the anchor is preferred when there is more
// room there: with 200 above and 300 below, the pill goes under. With 300 above and 200 below it
// goes over, and so it does with 100 above and 50 below, since 50 cannot hold the pill's 52 plus
// the gap of 8.
FloatingStepperPlacement placeFloatingStepper(const QRectF &a, const QRectF &v, qreal windowWidth) {
    const qreal above = a.top() - v.top();
    const qreal below = v.bottom() - a.bottom();
    bool up;
    if (above >= 68)
        up = below < 60 || above >= below;
    else
        up = below < 60 && above >= below;
    qreal top = up ? a.top() - kH - 8 : a.bottom() + 8;
    const qreal minTop = v.top() + 4;
    // In an area lower than 60 the upper limit would fall under the lower one, which std::clamp
    // does not allow; the pill then sits 4 below the area's top.
    const qreal maxTop = std::max(v.bottom() - kH - 4, minTop);
    top = std::clamp(top, minTop, maxTop);
    qreal left = a.left() + (a.width() - kW) / 2;
    // Keeps 16 free at the sides: in a window 360 wide, an anchor at 300 with width 40 gives 225
    // when centred, which is pulled back to 154. A window too narrow for both margins keeps the
    // left one.
    left = std::clamp(left, 16.0, std::max(16.0, windowWidth - kW - 16));
    return {QRectF(left, top, kW, kH), up};
}

// The result is in window coordinates and spans the full window width; just top and bottom are
// narrowed. Without a context it is an empty rectangle. With an inset of 80 and a viewport from 56
// to 656 in a window 640 high, the area runs from 80 to 640.
QRectF resolveVisibleViewportBounds(const QWidget *context, std::optional<qreal> headerContentTopInset) {
    const QWidget *window = context ? context->window() : nullptr;
    if (!window) return {};
    qreal top = 0, bottom = window->height();
    // Content under a page header starts below it; an explicit inset wins over the scope's.
    if (!headerContentTopInset) {
        if (const QiroHeaderScope *scope = QiroHeaderScope::maybeOf(context))
            headerContentTopInset = scope->contentTopInset();
    }
    if (headerContentTopInset) top = std::max(top, *headerContentTopInset);
    for (const QWidget *w = context; w && w != window; w = w->parentWidget()) {
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(w)) {
            const QWidget *vp = area->viewport();
            if (vp && vp->isVisible()) {
                const QPoint origin = vp->mapTo(window, QPoint(0, 0));
                top = std::max(top, qreal(origin.y()));
                bottom = std::min(bottom, qreal(origin.y() + vp->height()));
            }
            // The nearest enclosing scroll area decides; outer ones are not looked at.
            break;
        }
    }
    return {0, top, qreal(window->width()), bottom - top};
}

FloatingStepperOverlayView::FloatingStepperOverlayView(Params params, QWidget *window)
    : QWidget(window),
      p_(std::move(params)),
      quantity_(p_.initialQuantity),
      controller_(new QVariantAnimation(this)),
      window_(window) {
    setObjectName(QStringLiteral("floating_stepper_overlay"));
    // Delivers move events with no button held, which the hover cursor depends on.
    setMouseTracking(true);
    // The place is worked out once, here. The fallback width leaves exactly the 16 margin on both
    // sides.
    placement_ = placeFloatingStepper(p_.anchorRect, p_.viewportBounds, window ? window->width() : kW + 32);
    setGeometry(placement_.rect.toRect());
    controller_->setStartValue(0.0);
    controller_->setEndValue(1.0);
    controller_->setDuration(260);
    connect(controller_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(controller_, &QVariantAnimation::finished, this, [this] {
        // The signal also fires when the opening run ends, and that must not close the view.
        if (!dismissing_) return;
        if (p_.onDismiss) p_.onDismiss();
    });
    // A filter on the application sees presses for widgets the view does not contain, which its
    // own handlers would not receive.
    qApp->installEventFilter(this);
    controller_->start();
}

// Covers a view destroyed without dismiss(), for instance together with its window. Removing the
// filter a second time has no effect.
FloatingStepperOverlayView::~FloatingStepperOverlayView() { qApp->removeEventFilter(this); }

QString FloatingStepperOverlayView::centreText() const {
    if (quantity_ == 0) return QStringLiteral("افزودن");
    return MoneyFormatter::convertEnglishToPersianNumbers(QString::number(quantity_)) + QStringLiteral(" عدد");
}

// The total for the whole count, not the unit price: 3 at 45000 gives 135000. It is empty at zero,
// where the pill shows a single line.
QString FloatingStepperOverlayView::priceText() const {
    if (quantity_ <= 0) return {};
    return MoneyFormatter::formatPriceWithCurrency(p_.unitPrice * quantity_);
}

// This button sits at the reading start and its counterpart at the other end: x runs from 6 to 46
// left to right, and from 144 to 184 right to left. Painting and hit testing share these
// rectangles.
QRectF FloatingStepperOverlayView::decrementRect() const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    return {rtl ? width() - kInset - kBtn : kInset, (height() - kBtn) / 2, kBtn, kBtn};
}

QRectF FloatingStepperOverlayView::incrementRect() const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    return {rtl ? kInset : width() - kInset - kBtn, (height() - kBtn) / 2, kBtn, kBtn};
}

// The count is raised before the callbacks run, so the second one receives the new number. No
// upper limit is applied here.
void FloatingStepperOverlayView::handleIncrement() {
    HapticFeedback::current().selectionClick();
    ++quantity_;
    update();
    if (p_.onIncrement) p_.onIncrement();
    if (p_.onQuantityChanged) p_.onQuantityChanged(quantity_);
}

void FloatingStepperOverlayView::handleDecrement() {
    HapticFeedback::current().selectionClick();
    // At zero the tap is still felt but nothing is changed or reported.
    if (quantity_ <= 0) return;
    --quantity_;
    update();
    if (p_.onDecrement) p_.onDecrement();
    if (p_.onQuantityChanged) p_.onQuantityChanged(quantity_);
}

// Further calls are ignored once closing has begun. The animation is stopped before it is
// reversed, and starting it backward then runs the value from 1 down to 0 in the shorter time.
void FloatingStepperOverlayView::dismiss() {
    if (dismissing_) return;
    dismissing_ = true;
    qApp->removeEventFilter(this);
    controller_->stop();
    controller_->setDuration(180);
    controller_->setDirection(QAbstractAnimation::Backward);
    controller_->start();
}

bool FloatingStepperOverlayView::eventFilter(QObject *watched, QEvent *event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::Wheel && type != QEvent::TouchBegin)
        return QWidget::eventFilter(watched, event);
    auto *w = qobject_cast<QWidget *>(watched);
    // Events for other windows, such as a dialog, and for objects that are not widgets leave the
    // pill open.
    if (!w || !window_ || w->window() != window_) return false;
    if (w == this || isAncestorOf(w)) return false;
    // Anywhere else: close, and let the same touch go on to the page.
    dismiss();
    return false;
}

// An ignored press would travel on to the parent widget beneath the pill.
void FloatingStepperOverlayView::mousePressEvent(QMouseEvent *e) { e->accept(); }

void FloatingStepperOverlayView::mouseMoveEvent(QMouseEvent *e) {
    const bool hand =
        incrementRect().contains(e->position()) || (decrementEnabled() && decrementRect().contains(e->position()));
    setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void FloatingStepperOverlayView::mouseReleaseEvent(QMouseEvent *e) {
    // The pill stays visible while it shrinks, so taps during that time must not change the count.
    if (dismissing_ || e->button() != Qt::LeftButton) return;
    if (incrementRect().contains(e->position()))
        handleIncrement();
    else if (decrementEnabled() && decrementRect().contains(e->position()))
        handleDecrement();
}

void FloatingStepperOverlayView::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal v = controller_->currentValue().toReal();
    const bool forward = controller_->direction() == QAbstractAnimation::Forward;
    // The back curves leave the range 0 to 1: the opening one swells past full size before it
    // settles, and the closing one dips below 0 near its end. The scale is therefore cut at 0,
    // since a negative one would draw the pill mirrored.
    const qreal scale = QEasingCurve(forward ? QEasingCurve::OutBack : QEasingCurve::InBack).valueForProgress(v);
    const qreal fade = QEasingCurve(forward ? QEasingCurve::OutQuad : QEasingCurve::InQuad).valueForProgress(v);
    p.setOpacity(std::clamp(fade, 0.0, 1.0));
    // Grows from its edge nearest the card.
    const QPointF origin(width() / 2.0, placement_.above ? height() : 0);
    // Moving the origin to the edge and back makes the scaling keep that edge in place.
    p.translate(origin);
    p.scale(std::max(0.0, scale), std::max(0.0, scale));
    p.translate(-origin);

    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor green = t.colors.primary, red = t.status.danger;
    p.setPen(QPen(withOpacity(green, t.isDark ? 0.4 : 0.3), 1.5));
    p.setBrush(t.colors.surface);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);

    const QRectF dec = decrementRect();
    p.setPen(Qt::NoPen);
    // Three looks for one button: a faded minus without a disc at zero, a red bin at one because
    // the next tap removes the last item, and a plain minus from two up.
    if (quantity_ == 0) {
        AppIcons::paint(p, AppIcon::remove, QRectF(dec.center() - QPointF(10, 10), QSizeF(20, 20)),
                        withOpacity(t.colors.onSurfaceVariant, 0.4), rtl);
    } else if (quantity_ == 1) {
        p.setBrush(withOpacity(red, 0.12));
        p.drawEllipse(dec);
        AppIcons::paint(p, AppIcon::deleteOutline, QRectF(dec.center() - QPointF(10, 10), QSizeF(20, 20)), red, rtl);
    } else {
        p.setBrush(t.isDark ? withOpacity(Qt::white, 0.1) : withOpacity(Qt::black, 0.05));
        p.drawEllipse(dec);
        AppIcons::paint(p, AppIcon::remove, QRectF(dec.center() - QPointF(10, 10), QSizeF(20, 20)), t.colors.onSurface,
                        rtl);
    }
    const QRectF inc = incrementRect();
    p.setBrush(green);
    p.drawEllipse(inc);
    AppIcons::paint(p, AppIcon::add, QRectF(inc.center() - QPointF(11, 11), QSizeF(22, 22)), t.colors.onPrimary, rtl);

    // Taking the smaller right edge and the larger left edge finds the gap between the buttons in
    // either layout direction: 50 to 140 at the full width of 190.
    const qreal left = std::min(dec.right(), inc.right()) + 4;
    const qreal right = std::max(dec.left(), inc.left()) - 4;
    const QRectF mid(left, 0, right - left, height());
    const QFont cf = AppTypography::figures(12, 700);
    if (quantity_ > 0) {
        const QFont pf = AppTypography::figures(11, 400);
        drawElidedText(p, QRectF(mid.left(), 8, mid.width(), 18), centreText(), cf, green, Qt::AlignCenter, rtl);
        drawElidedText(p, QRectF(mid.left(), 27, mid.width(), 16), priceText(), pf,
                       t.isDark ? withOpacity(Qt::white, 0.7) : withOpacity(Qt::black, 0.54), Qt::AlignCenter, rtl);
    } else {
        drawElidedText(p, mid, centreText(), cf, green, Qt::AlignCenter, rtl);
    }
}

FloatingStepperOverlayView *
showFloatingStepperOverlay(QWidget *context, int quantity, std::function<void()> onDecrement,
                           std::function<void()> onIncrement, std::function<void(int)> onQuantityChanged,
                           const QRectF &anchorRect, double unitPrice, std::optional<qreal> headerContentTopInset) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window) return nullptr;
    HapticFeedback::current().mediumImpact();
    FloatingStepperOverlayView::Params p;
    // The anchor arrives in global coordinates. Its corner is rounded to whole pixels while its
    // size is kept.
    p.anchorRect = QRectF(window->mapFromGlobal(anchorRect.topLeft().toPoint()), anchorRect.size());
    p.viewportBounds = resolveVisibleViewportBounds(context, headerContentTopInset);
    p.unitPrice = unitPrice;
    p.initialQuantity = quantity;
    p.onIncrement = std::move(onIncrement);
    p.onDecrement = std::move(onDecrement);
    p.onQuantityChanged = std::move(onQuantityChanged);
    // The entry removes itself once closed (if it is still there).
    auto holder = std::make_shared<QPointer<FloatingStepperOverlayView>>();
    p.onDismiss = [holder] {
        // Deletion is deferred because this runs inside a signal of the view's own animation.
        if (*holder) (*holder)->deleteLater();
    };
    // The window is the parent and so owns the view. The pointer returned to the caller goes stale
    // after closing, so it should be kept in a QPointer.
    auto *view = new FloatingStepperOverlayView(std::move(p), window);
    *holder = view;
    view->show();
    view->raise();
    return view;
}

} // namespace qiro::app
