/*
 * Draws a two-thumb range control and turns mouse positions into snapped values. A press picks the
 * nearer thumb and moves it at once, further moves drag that same thumb, and the release ends the
 * drag. `xOf` and `valueAt` convert in opposite directions over one track and both mirror for
 * right-to-left, so painting and picking agree.
 */
#include "shared/components/sheets/filter/filter_range_slider.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

namespace {
constexpr int kSteps = 100;
constexpr qreal kThumb = 20, kSide = 12;
} // namespace

// `max_` is kept at 1 or more because `xOf` divides by it.
FilterRangeSlider::FilterRangeSlider(double max, QString unit, FilterRange value, QWidget *parent)
    : QWidget(parent), max_(std::max(1.0, max)), unit_(std::move(unit)), value_(value) {
    setObjectName(QStringLiteral("filter_range_slider"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(64);
    setCursor(Qt::PointingHandCursor);
}

// Repaints without calling `onChanged_`; only mouse input reports a change.
void FilterRangeSlider::setValue(FilterRange value) {
    value_ = value;
    update();
}

QString FilterRangeSlider::valueText() const {
    return MoneyFormatter::formatPrice(value_.start) + QStringLiteral(" - ") + MoneyFormatter::formatPrice(value_.end) +
           QLatin1Char(' ') + unit_;
}

QRectF FilterRangeSlider::trackRect() const { return {kSide, 40, width() - 2 * kSide, 4}; }

qreal FilterRangeSlider::xOf(double v) const {
    const QRectF t = trackRect();
    const qreal f = std::clamp(v / max_, 0.0, 1.0);
    // Low values start at the reading start (the right in right-to-left).
    return layoutDirection() == Qt::RightToLeft ? t.right() - f * t.width() : t.left() + f * t.width();
}

double FilterRangeSlider::valueAt(qreal x) const {
    const QRectF t = trackRect();
    qreal f = (x - t.left()) / std::max<qreal>(1, t.width());
    if (layoutDirection() == Qt::RightToLeft) f = 1 - f;
    f = std::clamp<qreal>(f, 0, 1);
    // Snaps to the nearest step. With a maximum of 1000000 and a width of 240 the track runs from
    // 12 to 228: x = 66 gives f = 0.25 and so 250000, or 750000 in right-to-left.
    return std::round(f * kSteps) * max_ / kSteps;
}

QPointF FilterRangeSlider::thumbCenter(int thumb) const {
    return {xOf(thumb == 0 ? value_.start : value_.end), trackRect().center().y()};
}

// A thumb stops at the other one, which keeps start <= end. Moves within the same step change
// nothing and report nothing.
void FilterRangeSlider::moveThumb(qreal x) {
    const double v = valueAt(x);
    FilterRange next = value_;
    if (dragging_ == 0)
        next.start = std::min(v, value_.end);
    else
        next.end = std::max(v, value_.start);
    if (next == value_) return;
    value_ = next;
    update();
    if (onChanged_) onChanged_(value_);
}

void FilterRangeSlider::mousePressEvent(QMouseEvent *e) {
    const qreal x = e->position().x();
    const qreal d0 = std::abs(x - thumbCenter(0).x()), d1 = std::abs(x - thumbCenter(1).x());
    // On equal distance, as when both thumbs sit on one spot, the pressed value decides: below the
    // start takes the start thumb, otherwise the end. So a collapsed range can be opened either
    // way.
    dragging_ = d0 < d1 ? 0 : (d1 < d0 ? 1 : (valueAt(x) < value_.start ? 0 : 1));
    moveThumb(x);
}

void FilterRangeSlider::mouseMoveEvent(QMouseEvent *e) {
    if (dragging_ >= 0) moveThumb(e->position().x());
}

void FilterRangeSlider::mouseReleaseEvent(QMouseEvent *) { dragging_ = -1; }

void FilterRangeSlider::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    drawElidedText(p, QRectF(0, 0, width(), 24), valueText(), AppTypography::figures(13, 600), t.colors.onSurface,
                   Qt::AlignCenter, rtl);
    const QRectF track = trackRect();
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(t.colors.primary, 0.2));
    p.drawRoundedRect(track, 2, 2);
    const qreal a = xOf(value_.start), b = xOf(value_.end);
    p.setBrush(t.colors.primary);
    // In right-to-left the start lies to the right of the end, hence the min and the absolute
    // width.
    p.drawRect(QRectF(std::min(a, b), track.top(), std::abs(b - a), track.height()));
    for (int i = 0; i < 2; ++i) {
        const QPointF c = thumbCenter(i);
        p.setBrush(t.colors.primary);
        p.setPen(QPen(t.colors.surface, 2));
        p.drawEllipse(c, kThumb / 2, kThumb / 2);
    }
}

} // namespace qiro::app
