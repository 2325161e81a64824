/*
 * Draws a row of icon circles joined by lines and derives the look of both from one number,
 * current_. Two animations drive the repaints: dashes_ loops without end and moves the dashes of
 * the ongoing line, while change_ runs once per step change and fades in the new circle's fill.
 * paintEvent reads their values at each repaint, lines first and circles after, and mirrors
 * positions for right-to-left layouts.
 */
#include "shared/components/navigation/animated_horizontal_stepper.h"

#include "core/theme/app_theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace qiro::app {

AnimatedHorizontalStepper::AnimatedHorizontalStepper(QList<AppIcon> icons, int currentStep, QMargins padding,
                                                     QWidget *parent)
    : QWidget(parent), icons_(std::move(icons)), current_(currentStep), padding_(padding) {
    setObjectName(QStringLiteral("onboardingStepper"));
    dashes_ = new QVariantAnimation(this);
    dashes_->setStartValue(0.0);
    dashes_->setEndValue(1.0);
    dashes_->setDuration(1000);
    // -1 loops until stopped, so the widget repaints for as long as this runs.
    dashes_->setLoopCount(-1);
    connect(dashes_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    dashes_->start();
    change_ = new QVariantAnimation(this);
    change_->setStartValue(0.0);
    change_->setEndValue(1.0);
    change_->setDuration(300);
    connect(change_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void AnimatedHorizontalStepper::setCurrentStep(int step) {
    if (step == current_) return;
    current_ = step;
    // start() does nothing on a running animation, so the stop lets a quick second change fade in
    // from zero again.
    change_->stop();
    change_->start();
    update();
}

StepperState AnimatedHorizontalStepper::stepState(int index) const {
    if (index < current_) return StepperState::passed;
    if (index == current_) return StepperState::ongoing;
    return StepperState::inactive;
}

StepperState AnimatedHorizontalStepper::connectorState(int index) const {
    const int lead = current_ - 1;
    if (index < lead) return StepperState::passed;
    if (index == lead) return StepperState::ongoing;
    return StepperState::inactive;
}

qreal AnimatedHorizontalStepper::dashOffset() const {
    const qreal t = dashes_->currentValue().toReal();
    // Towards the later step: left to right -14 to 0, right to left 0 to -14.
    return layoutDirection() == Qt::RightToLeft ? -kDashPeriod * t : -kDashPeriod * (1 - t);
}

QSize AnimatedHorizontalStepper::sizeHint() const {
    const int n = static_cast<int>(icons_.size());
    // Four icons with the default padding ask for 32 + 4 * 56 + 3 * 48 = 400 wide and 24 + 56 + 4
    // = 84 high. The minimum below narrows the gaps to 16, giving 304.
    return {padding_.left() + padding_.right() + n * kCircle + (n - 1) * 48,
            padding_.top() + padding_.bottom() + kCircle + 4};
}

QSize AnimatedHorizontalStepper::minimumSizeHint() const {
    const int n = static_cast<int>(icons_.size());
    return {padding_.left() + padding_.right() + n * kCircle + (n - 1) * 16, sizeHint().height()};
}

void AnimatedHorizontalStepper::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    const QColor primary = t.colors.primary;
    const QColor neutral = t.colors.outlineVariant;
    const QColor neutralIcon = t.colors.onSurfaceVariant;
    const QColor neutralFill = t.colors.surfaceContainerHigh;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int n = static_cast<int>(icons_.size());
    if (n == 0) return;
    const QRectF area = QRectF(rect()).marginsRemoved(padding_);
    const qreal cy = area.center().y();
    // The circles keep their size and the gaps take up the rest: at 400 wide, (368 - 224) / 3 =
    // 48. A single step has no gap, which also avoids dividing by zero.
    const qreal gap = n > 1 ? (area.width() - n * kCircle) / (n - 1) : 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Centre of step i, the first step at the line's start.
    const auto centreX = [&](int i) {
        const qreal fromStart = area.left() + kCircle / 2.0 + i * (kCircle + gap);
        return rtl ? area.right() - (fromStart - area.left()) : fromStart;
    };
    // The value counts only while change_ runs; a stepper whose step has not changed yet gets its
    // full fill.
    const qreal fade = change_->state() == QAbstractAnimation::Running ? change_->currentValue().toReal() : 1.0;

    for (int i = 0; i + 1 < n; ++i) {
        const StepperState s = connectorState(i);
        // Lines stop 6 pixels short of each circle, so a gap of 48 leaves a line of 36.
        const qreal a = centreX(i) + (rtl ? -1 : 1) * (kCircle / 2.0 + 6);
        const qreal b = centreX(i + 1) - (rtl ? -1 : 1) * (kCircle / 2.0 + 6);
        const QColor c = s == StepperState::inactive ? neutral : primary;
        if (s == StepperState::passed) {
            p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(a, cy), QPointF(b, cy));
            continue;
        }
        p.save();
        const qreal left = std::min(a, b), right = std::max(a, b);
        // The first dash may start up to one period before the line. The clip cuts it: at a shift
        // of -5 it spans -5 to 3 and just 3 pixels show. Shifts of -14 and 0 look alike, so the
        // loop has no visible jump.
        p.setClipRect(QRectF(left, cy - 2, right - left, 4));
        p.setPen(QPen(c, 2, Qt::SolidLine, Qt::FlatCap));
        const qreal shift = s == StepperState::ongoing ? dashOffset() : 0;
        // Dashes laid out from the earlier step towards the later one.
        for (qreal d = shift; d < right - left; d += kDashPeriod) {
            const qreal from = rtl ? right - d : left + d;
            const qreal to = rtl ? from - kDash : from + kDash;
            p.drawLine(QPointF(from, cy), QPointF(to, cy));
        }
        p.restore();
    }

    for (int i = 0; i < n; ++i) {
        const StepperState s = stepState(i);
        const QRectF circle(centreX(i) - kCircle / 2.0, cy - kCircle / 2.0, kCircle, kCircle);
        QColor fill = neutralFill, border = neutral, icon = neutralIcon;
        if (s == StepperState::passed) {
            fill = primary;
            border = primary;
            icon = Qt::white;
        } else if (s == StepperState::ongoing) {
            fill = withOpacity(primary, t.isDark ? 0.20 : 0.10);
            border = primary;
            icon = primary;
        }
        // Only the fill fades; border and icon change at once. Halfway, a fill opacity of 0.10 is
        // drawn as 0.05.
        if (i == current_ && fade < 1.0) fill.setAlphaF(fill.alphaF() * fade);
        p.setPen(QPen(border, s == StepperState::ongoing ? 2.4 : 1.8));
        p.setBrush(fill);
        // The inset is half of the thicker 2.4 pen, so the ring stays inside the circle's 56
        // pixels.
        p.drawEllipse(circle.adjusted(1.2, 1.2, -1.2, -1.2));
        AppIcons::paint(p, icons_[i], QRectF(circle.center() - QPointF(13, 13), QSizeF(26, 26)), icon, rtl);
    }
}

} // namespace qiro::app
