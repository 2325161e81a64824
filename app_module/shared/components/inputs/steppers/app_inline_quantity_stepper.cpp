/*
 * Draws and drives a control that is a lone plus button at 0 and a pill with decrement, count and
 * plus above 0. One 180 ms clock runs between 0 and 1; expandValue() and fadeValue() read it
 * through different curves, and geometry, colours and clipping follow from them. A tap only calls
 * back: the new count has to come in through setQuantity(), which turns the clock round when the
 * quantity crosses 0. Painting, hit tests, cursor and tooltips share the same rectangles, so a
 * change to one moves them all.
 */
#include "shared/components/inputs/steppers/app_inline_quantity_stepper.h"

#include <QEasingCurve>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariantAnimation>

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

namespace {
// The full pill is 4 + 32 + 42 + 32 + 4 = 114 px wide, just inside the fixed 116 px box; raising a
// value here needs a wider box too.
constexpr qreal kPad = 4, kButton = 32, kCountW = 42;

// Blends each channel, alpha included: t = 0 gives a, t = 1 gives b. Callers pass expandValue(),
// which stays within 0 .. 1.
QColor mix(const QColor &a, const QColor &b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}
} // namespace

AppInlineQuantityStepper::AppInlineQuantityStepper(int quantity, std::function<void()> onIncrement,
                                                   std::function<void()> onDecrement, QString addTooltip,
                                                   QWidget *parent)
    : QWidget(parent),
      quantity_(quantity),
      lastVisible_(quantity < 1 ? 1 : quantity),
      onIncrement_(std::move(onIncrement)),
      onDecrement_(std::move(onDecrement)),
      addTooltip_(std::move(addTooltip)),
      controller_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("app_inline_quantity_stepper"));
    // Full size even when collapsed, so the growing pill does not push its neighbours in a layout.
    setFixedSize(116, 42);
    // Without tracking, moves arrive only while a button is held, and the hand cursor would not
    // follow a hover.
    setMouseTracking(true);
    controller_->setDuration(180);
    controller_->setStartValue(0.0);
    controller_->setEndValue(1.0);
    // Starts at the matching end without a run: made with quantity 3, the pill is open at once.
    // The duration has to be set before, as the time is clamped to it.
    controller_->setCurrentTime(quantity >= 1 ? 180 : 0);
    connect(controller_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// Share of the pill that is unrolled. At clock 0.5 it is 0.875 while opening (container 104.75 px)
// and 0.125 while closing (49.25 px).
qreal AppInlineQuantityStepper::expandValue() const {
    const qreal v = controller_->currentValue().toReal();
    return QEasingCurve(forward_ ? QEasingCurve::OutCubic : QEasingCurve::InCubic).valueForProgress(v);
}

// Opacity of the decrement part. Opening, clock 0.575 gives t = 0.5 and opacity 0.75; closing, it
// stays 1 until the clock falls below 0.75, and 0.375 gives 0.25.
qreal AppInlineQuantityStepper::fadeValue() const {
    const qreal v = controller_->currentValue().toReal();
    if (forward_) {
        // Ease-out over the last 85 % of the run, from 0.15 on.
        const qreal t = std::clamp((v - 0.15) / 0.85, 0.0, 1.0);
        return QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t);
    }
    // Running back: ease-in over the first 75 % (value 0 .. 0.75).
    const qreal t = std::clamp(v / 0.75, 0.0, 1.0);
    return QEasingCurve(QEasingCurve::InQuad).valueForProgress(t);
}

// Only crossing 0 animates; 2 to 3 just repaints. The callbacks are not called from here, so the
// page can feed a quantity back without a loop.
void AppInlineQuantityStepper::setQuantity(int quantity) {
    const int before = quantity_;
    quantity_ = quantity;
    // Kept from before a drop to 0, so going from 3 to 0 still shows 3 with the minus icon while
    // the pill closes.
    if (quantity > 0) lastVisible_ = quantity;
    if (before <= 0 && quantity > 0) {
        forward_ = true;
        controller_->setDirection(QAbstractAnimation::Forward);
        // A run already under way is not restarted: the new direction carries on from the current
        // clock value.
        if (controller_->state() != QAbstractAnimation::Running) controller_->start();
    } else if (before > 0 && quantity <= 0) {
        forward_ = false;
        controller_->setDirection(QAbstractAnimation::Backward);
        if (controller_->state() != QAbstractAnimation::Running) {
            controller_->setCurrentTime(controller_->duration());
            controller_->start();
        }
    }
    update();
}

QString AppInlineQuantityStepper::decrementTooltip() const {
    return showsDelete() ? QStringLiteral("حذف از سبد") : QStringLiteral("کاهش تعداد");
}

// From 40 px collapsed to 114 px expanded, growing away from the edge that holds the plus button.
QRectF AppInlineQuantityStepper::containerRect() const {
    const qreal w = 2 * kPad + kButton + expandValue() * (kButton + kCountW);
    // Aligned to the end of the box: the left in right-to-left.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    return {rtl ? 0 : width() - w, 0, w, qreal(height())};
}

// Measured from the fixed edge of the container, so the button stays put during the run: x = 4 in
// right-to-left, 80 in left-to-right.
QRectF AppInlineQuantityStepper::plusRect() const {
    const QRectF c = containerRect();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal x = rtl ? c.left() + kPad : c.right() - kPad - kButton;
    return {x, (height() - kButton) / 2, kButton, kButton};
}

// Independent of the clock: x = 78 in right-to-left, 6 in left-to-right. It is therefore valid
// before the pill has reached it, and callers test isExpanded() first for input.
QRectF AppInlineQuantityStepper::decrementRect() const {
    // At full width: the button at the far start of the decrement part.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal full = 2 * kPad + 2 * kButton + kCountW;
    const qreal x = rtl ? full - kPad - kButton : width() - full + kPad;
    return {x, (height() - kButton) / 2, kButton, kButton};
}

void AppInlineQuantityStepper::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal e = expandValue();
    const QRectF c = containerRect().adjusted(0.5, 0.5, -0.5, -0.5);
    // Container: transparent when collapsed, the tinted pill when expanded.
    const QColor green = t.colors.primary, red = t.status.danger;
    const QColor fill = mix(Qt::transparent, t.isDark ? t.primarySoft : t.colors.surface, e);
    const QColor border = withOpacity(green, (t.isDark ? 0.5 : 0.35) * e);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(c, c.height() / 2, c.height() / 2);

    // Plus: green with a white icon when expanded; muted when collapsed.
    const QRectF plus = plusRect();
    const QColor highest =
        t.colors.surfaceContainerHighest.isValid() ? t.colors.surfaceContainerHighest : t.colors.surface;
    const QColor divider = t.dividerColor.isValid() ? t.dividerColor : t.colors.outlineVariant;
    p.setPen(QPen(withOpacity(divider, 1 - e), 1));
    p.setBrush(mix(withOpacity(highest, 0.5), green, e));
    p.drawEllipse(plus.adjusted(0.5, 0.5, -0.5, -0.5));
    const QColor plusIcon = mix(t.colors.onSurfaceVariant, Qt::white, e);
    AppIcons::paint(p, AppIcon::add, QRectF(plus.center() - QPointF(9, 9), QSizeF(18, 18)), plusIcon, rtl);

    if (e <= 0.001) return;
    // The decrement part unrolls from the plus button towards the start.
    p.save();
    p.setOpacity(fadeValue());
    // The contents stand at their final place and the clip uncovers them. In right-to-left at e =
    // 0.5 it spans x = 36 to 76.5, so the count shows but the button at 78 does not yet.
    QRectF clip = c;
    if (rtl)
        clip.setLeft(plus.right());
    else
        clip.setRight(plus.left());
    p.setClipRect(clip);
    const QRectF dec = decrementRect();
    const bool del = showsDelete();
    p.setPen(Qt::NoPen);
    p.setBrush(del ? withOpacity(red, 0.12) : withOpacity(highest, t.isDark ? 0.45 : 0.7));
    p.drawEllipse(dec);
    AppIcons::paint(p, del ? AppIcon::deleteOutline : AppIcon::remove,
                    QRectF(dec.center() - QPointF(8, 8), QSizeF(16, 16)), del ? red : t.colors.onSurface, rtl);
    // Fills the gap between the two buttons exactly, 36 to 78 or 38 to 80 by direction.
    const QRectF count(rtl ? plus.right() : dec.right(), dec.top(), kCountW, kButton);
    QFont f = AppTypography::figures(14, 700);
    const QString text = countText();
    // Shrunk to fit the 42 px box.
    while (f.pixelSize() > 8 && textWidth(text, f) > kCountW - 4)
        f.setPixelSize(f.pixelSize() - 1);
    p.setFont(f);
    p.setPen(green);
    p.drawText(count, Qt::AlignCenter, text);
    p.restore();
}

QString AppInlineQuantityStepper::countText() const {
    return MoneyFormatter::convertEnglishToPersianNumbers(QString::number(shownCount()));
}

// Accepting keeps the press from the parent; an ignored one passes on to it, so the area beside
// the plus button still belongs to the card.
void AppInlineQuantityStepper::mousePressEvent(QMouseEvent *e) {
    const QPointF pos = e->position();
    if (plusRect().contains(pos) || (isExpanded() && containerRect().contains(pos)))
        e->accept();
    else
        e->ignore(); // collapsed: only the plus button takes taps
}

// The release position picks the callback. quantity_ is not changed here, so without an answer
// through setQuantity() the count stays as it was.
void AppInlineQuantityStepper::mouseReleaseEvent(QMouseEvent *e) {
    const QPointF pos = e->position();
    if (e->button() != Qt::LeftButton) return;
    if (plusRect().contains(pos)) {
        if (onIncrement_) onIncrement_();
        return e->accept();
    }
    if (isExpanded() && decrementRect().contains(pos)) {
        if (onDecrement_) onDecrement_();
        return e->accept();
    }
    // A tap between the buttons of the expanded control stops here.
    if (isExpanded() && containerRect().contains(pos)) return e->accept();
    e->ignore();
}

void AppInlineQuantityStepper::mouseMoveEvent(QMouseEvent *e) {
    const QPointF pos = e->position();
    const bool hand = plusRect().contains(pos) || (isExpanded() && decrementRect().contains(pos));
    setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool AppInlineQuantityStepper::event(QEvent *e) {
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        if (plusRect().contains(help->pos()))
            QToolTip::showText(help->globalPos(), addTooltip_, this, plusRect().toRect());
        else if (isExpanded() && decrementRect().contains(help->pos()))
            QToolTip::showText(help->globalPos(), decrementTooltip(), this, decrementRect().toRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

} // namespace qiro::app
