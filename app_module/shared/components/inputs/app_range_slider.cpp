/*
 * Draws a two-thumb price range slider and turns presses, drags and keys into proposed ranges. A
 * proposal runs from moveThumb through rangeChanged to the page's callback, and nothing moves on
 * screen until the page answers with setValues. That call runs refresh, which cleans the numbers,
 * hands them to the track through setRange and rewrites the labels. The track therefore holds a
 * copy of the shown range that its own input handlers read but do not write.
 */
#include "shared/components/inputs/app_range_slider.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {
namespace {
constexpr qreal kThumbRadius = 10;
// Equals the radius of the focus halo, so the halo of a thumb at either end just touches the
// widget's edge instead of being cut off.
constexpr qreal kSide = 20; // room for a thumb at each end

// The box of the chosen ends, with the divider between its halves.
class ValueBox : public QWidget {
public:
    explicit ValueBox(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("range_value_box")); }
    // Null until the owner sets it, and then no line is drawn. It must be a direct child of the
    // box, because its geometry is used as box coordinates.
    QWidget *divider = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = t.isDark ? withOpacity(t.colors.surfaceContainerHighest, 0.5) : t.primarySoft;
        const QColor border =
            t.isDark ? withOpacity(t.colors.outlineVariant, 0.3) : withOpacity(t.colors.primary, 0.25);
        QPainterPath shape;
        // The half-pixel inset centres the 1 px border on whole pixels and keeps it inside the
        // widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(shape, fill);
        p.setPen(QPen(border, 1));
        p.drawPath(shape);
        if (divider)
            p.fillRect(divider->geometry(), t.isDark ? t.colors.outlineVariant : withOpacity(t.colors.primary, 0.3));
    }
};
} // namespace

RangeSliderTrack::RangeSliderTrack(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Twice the halo radius of 20, so the halo also fits vertically.
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("بازه قیمت"));
}

// Emits nothing, so a page that calls back into the slider from its change handler starts no loop.
// The max must be above 0, since snap divides by a step made from it.
void RangeSliderTrack::setRange(double max, RangeValues shown) {
    max_ = max;
    shown_ = shown;
    update();
}

// With width 240 the usable length is 200; for max 1000, value 250 lies at x = 70 left to right
// and at x = 170 right to left.
qreal RangeSliderTrack::xFor(double value) const {
    const qreal usable = std::max<qreal>(1, width() - 2 * kSide);
    const qreal f = max_ > 0 ? value / max_ : 0;
    // The scale runs from the reading start: right to left in Persian.
    return layoutDirection() == Qt::RightToLeft ? width() - kSide - f * usable : kSide + f * usable;
}

// Inverse of xFor. The clamp lets a drag run past either end of the track and still give 0 or the
// max.
double RangeSliderTrack::valueAt(qreal x) const {
    const qreal usable = std::max<qreal>(1, width() - 2 * kSide);
    qreal f = (x - kSide) / usable;
    if (layoutDirection() == Qt::RightToLeft) f = 1 - f;
    return std::clamp<double>(f, 0, 1) * max_;
}

// Rounds to the nearest hundredth of the scale: with max 1000 the step is 10, so 254 becomes 250
// and 256 becomes 260.
double RangeSliderTrack::snap(double value) const {
    const double step = max_ / kDivisions;
    return std::clamp(std::round(value / step) * step, 0.0, max_);
}

QPointF RangeSliderTrack::thumbCentre(int thumb) const {
    return {xFor(thumb == 0 ? shown_.start : shown_.end), height() / 2.0};
}

// Proposes a new range without storing it. The other thumb is the limit, so the two can meet but
// not cross: with 200 to 500 shown, moving the start to 700 proposes 500 to 500.
void RangeSliderTrack::moveThumb(int thumb, double value) {
    RangeValues next = shown_;
    value = snap(value);
    if (thumb == 0)
        next.start = std::min(value, shown_.end);
    else
        next.end = std::max(value, shown_.start);
    // Small drags within one step end here, so the page hears about a range just when it differs
    // from the shown one.
    if (next == shown_) return;
    emit rangeChanged(next);
}

void RangeSliderTrack::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal cy = height() / 2.0;
    const qreal a = xFor(0), b = xFor(max_);
    const QColor inactive = t.isDark ? t.colors.surfaceContainerHighest : t.colors.outlineVariant;
    p.setPen(Qt::NoPen);
    p.setBrush(inactive);
    // In a right-to-left layout the position of 0 is the larger x, hence the minimum as left edge
    // and the absolute width.
    p.drawRoundedRect(QRectF(std::min(a, b), cy - 3, std::abs(b - a), 6), 3, 3);
    const qreal s = xFor(shown_.start), e = xFor(shown_.end);
    p.setBrush(t.colors.primary);
    p.drawRoundedRect(QRectF(std::min(s, e), cy - 3, std::abs(e - s), 6), 3, 3);
    for (int thumb : {0, 1}) {
        const QPointF c = thumbCentre(thumb);
        if (hasFocus() && thumb == active_) {
            p.setBrush(withOpacity(t.colors.primary, 0.14));
            p.drawEllipse(c, 20, 20);
        }
        QPainterPath circle;
        circle.addEllipse(c, kThumbRadius, kThumbRadius);
        paintSoftShadow(p, circle, withOpacity(t.colors.shadow, 0.275), 3, QPointF(0, 1));
        p.setPen(Qt::NoPen);
        p.setBrush(t.sliderThumb);
        p.drawEllipse(c, kThumbRadius, kThumbRadius);
        p.setPen(QPen(t.sliderThumbRing, 3));
        p.setBrush(Qt::NoBrush);
        // A 3 px pen on radius 8.5 covers 7 to 10, so the ring ends flush with the thumb's outer
        // edge.
        p.drawEllipse(c, 8.5, 8.5);
    }
}

void RangeSliderTrack::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return;
    const qreal x = e->position().x();
    const qreal ds = std::abs(x - thumbCentre(0).x()), de = std::abs(x - thumbCentre(1).x());
    // Equal distances (thumbs together): the side of the press decides.
    if (qFuzzyCompare(ds + 1, de + 1))
        active_ = valueAt(x) >= shown_.end ? 1 : 0;
    else
        active_ = ds < de ? 0 : 1;
    dragging_ = true;
    moveThumb(active_, valueAt(x));
    // The active thumb may have changed even when no range was proposed, and the halo must follow
    // it.
    update();
}

void RangeSliderTrack::mouseMoveEvent(QMouseEvent *e) {
    if (dragging_) moveThumb(active_, valueAt(e->position().x()));
}

void RangeSliderTrack::mouseReleaseEvent(QMouseEvent *) { dragging_ = false; }

void RangeSliderTrack::keyPressEvent(QKeyEvent *e) {
    const double step = max_ / kDivisions;
    const double current = active_ == 0 ? shown_.start : shown_.end;
    // Arrows follow the reading direction of the track.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Up, Down and the page keys ignore the layout direction; a page is a tenth of the scale.
    // Targets outside the scale are cut by snap, and Home on the end thumb stops at the start
    // thumb.
    switch (e->key()) {
    case Qt::Key_Left: moveThumb(active_, current + (rtl ? step : -step)); break;
    case Qt::Key_Right: moveThumb(active_, current + (rtl ? -step : step)); break;
    case Qt::Key_Up: moveThumb(active_, current + step); break;
    case Qt::Key_Down: moveThumb(active_, current - step); break;
    case Qt::Key_PageUp: moveThumb(active_, current + 10 * step); break;
    case Qt::Key_PageDown: moveThumb(active_, current - 10 * step); break;
    case Qt::Key_Home: moveThumb(active_, 0); break;
    case Qt::Key_End: moveThumb(active_, max_); break;
    // The base class ignores the key, which lets it travel on to the parent widget.
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

bool RangeSliderTrack::focusNextPrevChild(bool next) {
    // Tab goes from the start thumb to the end thumb before leaving.
    if (next && active_ == 0) {
        active_ = 1;
        update();
        // Returning true tells Qt that the focus move is done, so the widget keeps the focus.
        return true;
    }
    if (!next && active_ == 1) {
        active_ = 0;
        update();
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

AppRangeSlider::AppRangeSlider(RangeValues values, double max, std::function<void(RangeValues)> onChanged, QString unit,
                               QWidget *parent)
    : QWidget(parent),
      values_(values),
      max_(max),
      onChanged_(std::move(onChanged)),
      unit_(std::move(unit)),
      track_(new RangeSliderTrack(this)) {
    setObjectName(QStringLiteral("app_range_slider"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(AppSpacing::xs);

    auto *box = new ValueBox(this);
    auto *bl = new QHBoxLayout(box);
    bl->setContentsMargins(AppSpacing::insets(AppSpacing::md, AppSpacing::sm));
    bl->setSpacing(0);
    // Builds one caption, number and currency group, and stores the number label in the member
    // passed by reference so that refresh can fill it later.
    const auto half = [this, box](const QString &caption, ThemedLabel *&value) {
        auto *w = new QWidget(box);
        auto *hl = new QHBoxLayout(w);
        hl->setContentsMargins(AppSpacing::insets(AppSpacing::xs, 0));
        hl->setSpacing(0);
        hl->addStretch(1);
        const ThemeData &t = AppTheme::of(this);
        hl->addWidget(new ThemedLabel(caption, t.text.bodySmall.font, roles::onSurfaceVariant, w));
        QFont vf = AppTypography::figures(
            t.text.bodyMedium.font.pixelSize() > 0 ? t.text.bodyMedium.font.pixelSize() : 14, 700);
        value = new ThemedLabel(QString(), vf, roles::primary, w);
        hl->addWidget(value, 0);
        hl->addSpacing(4);
        hl->addWidget(new ThemedLabel(QStringLiteral("تومان"), t.text.labelSmall.font, roles::onSurfaceVariant, w));
        hl->addStretch(1);
        return w;
    };
    bl->addWidget(half(QStringLiteral("از: "), start_), 1);
    auto *divider = new QWidget(box);
    divider->setFixedSize(1, 18);
    divider->setObjectName(QStringLiteral("range_divider"));
    box->divider = divider;
    bl->addWidget(divider, 0, Qt::AlignVCenter);
    bl->addWidget(half(QStringLiteral("تا: "), end_), 1);
    l->addWidget(box);

    l->addWidget(track_);
    auto *ends = new QHBoxLayout;
    ends->setContentsMargins(AppSpacing::insets(AppSpacing::xs, 0));
    const ThemeData &t = AppTheme::of(this);
    min_ = new ThemedLabel(
        QString(),
        AppTypography::figures(t.text.labelSmall.font.pixelSize() > 0 ? t.text.labelSmall.font.pixelSize() : 11),
        roles::onSurfaceVariant, this);
    maxLabel_ = new ThemedLabel(QString(), min_->font(), roles::onSurfaceVariant, this);
    ends->addWidget(min_);
    ends->addStretch(1);
    ends->addWidget(maxLabel_);
    l->addLayout(ends);

    connect(track_, &RangeSliderTrack::rangeChanged, this, [this](RangeValues v) {
        if (onChanged_) onChanged_(v);
    });
    // Must come last: it writes to all four labels and to the track.
    refresh();
}

void AppRangeSlider::setValues(RangeValues values) {
    values_ = values;
    refresh();
}

QString AppRangeSlider::startText() const { return start_->text(); }
QString AppRangeSlider::endText() const { return end_->text(); }
QString AppRangeSlider::minLabel() const { return min_->text(); }
QString AppRangeSlider::maxLabel() const { return maxLabel_->text(); }

// The track gets cleaned numbers while the labels show the values as the page gave them. With max
// 1000 and values 800 to 300, the thumbs both stand at 800 and the labels still read 800 and 300.
void AppRangeSlider::refresh() {
    const double end = std::isfinite(max_) && max_ > 0 ? max_ : 1;
    // Non-finite input is replaced first because std::clamp would let NaN through. The lower bound
    // s for the end keeps the pair in order.
    const double s = std::clamp(std::isfinite(values_.start) ? values_.start : 0.0, 0.0, end);
    const double e = std::clamp(std::isfinite(values_.end) ? values_.end : 0.0, s, end);
    track_->setRange(end, {s, e});
    start_->setText(MoneyFormatter::formatPrice(values_.start));
    end_->setText(MoneyFormatter::formatPrice(values_.end));
    min_->setText(MoneyFormatter::formatPrice(0) + u' ' + unit_);
    maxLabel_->setText(MoneyFormatter::formatPrice(max_) + u' ' + unit_);
}

} // namespace qiro::app
