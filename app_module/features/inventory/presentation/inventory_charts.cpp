/*
 * Paints an animated ring chart, a day-by-day bar chart and a two-part split bar, plus a fading
 * toggle button and a pie icon, all with QPainter. Each chart starts at progress 0, and its first
 * show event starts an animation that writes into the chart's progress field and asks for a
 * repaint. The geometry is computed afresh from the data and that progress, and painting and
 * pointer lookups go through the same helpers, so a hit matches what is on screen even halfway
 * through the growth. In the ring and the bars, pointer events end in one function that stores the
 * selection, repaints and emits a signal only when the selected index changes.
 */
#include "features/inventory/presentation/inventory_charts.h"

#include "common/text/persian_digits.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_motion.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/money_formatter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qiro::app::inventory {

namespace {

constexpr double kHoleRadius = 30;
// Section radii are thicknesses measured outward from the hole, not distances from the centre: a
// plain section ends at 30 + 32 = 62 and the selected one at 30 + 36 = 66.
constexpr double kSectionRadius = 32;
constexpr double kSelectedRadius = 36;
constexpr double kSectionSpace = 2;
constexpr double kBarWidth = 8;
constexpr double kBarGap = 4;
constexpr double kLabelBand = 24;

// A growth from 0 to 1 over `ms` with the given curve, started once the
// widget is first shown (at once when animations are off).
QVariantAnimation *growth(QWidget *owner, double *progress, int ms, QEasingCurve curve) {
    auto *a = new QVariantAnimation(owner);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(ms);
    a->setEasingCurve(curve);
    // The lambda keeps a raw pointer, so `progress` must be a field of `owner`. The animation is
    // the owner's child and the owner is also the connection's context, so neither outlives the
    // field.
    QObject::connect(a, &QVariantAnimation::valueChanged, owner, [owner, progress](const QVariant &v) {
        *progress = v.toDouble();
        owner->update();
    });
    return a;
}

// Called from every show event but acts on the first: a running animation or any progress above 0
// makes it return, so hiding a chart and showing it again doesn't replay the growth. The duration
// is asked for here rather than at construction and replaces the one set in `growth`. A result of
// 0 or less jumps straight to the finished chart.
void startGrowth(QWidget *owner, QVariantAnimation *a, double *progress, int ms) {
    if (a->state() != QAbstractAnimation::Stopped || *progress > 0) return;
    const int duration = appMotionDuration(owner, ms);
    if (duration <= 0) {
        *progress = 1;
        owner->update();
        return;
    }
    a->setDuration(duration);
    a->start();
}

// `share` is already a percentage, so 41.6 gives 42 in Persian digits. NaN and infinity show as 0,
// because lround has no defined result for them.
QString wholePercent(double share) {
    return common::toPersianDigits(QString::number(std::lround(std::isfinite(share) ? share : 0))) +
           QStringLiteral("٪");
}

// Clockwise degrees from the top to Qt's counter-clockwise degrees from three o'clock.
double qtAngle(double clockwiseFromTop) { return 90 - clockwiseFromTop; }

// Builds one closed slice of the ring: along the outer edge clockwise, then back along the inner
// edge. Qt counts sweeps counter-clockwise, hence the negative outer sweep. With start 0 and sweep
// 90 the outer arc runs from Qt's 90° to 0°, `arcTo` joins it to the inner arc with a straight
// line, and the inner arc returns from 0° to 90°.
QPainterPath ringSegment(QPointF c, double inner, double outer, double start, double sweep) {
    QPainterPath path;
    const QRectF o(c.x() - outer, c.y() - outer, 2 * outer, 2 * outer);
    const QRectF i(c.x() - inner, c.y() - inner, 2 * inner, 2 * inner);
    path.arcMoveTo(o, qtAngle(start));
    path.arcTo(o, qtAngle(start), -sweep);
    path.arcTo(i, qtAngle(start + sweep), sweep);
    path.closeSubpath();
    return path;
}

// Linear blend per channel, alpha included: t = 0 gives `a` and t = 1 gives `b`. Keep t within
// 0..1, since `fromRgbF` expects channels in that range.
QColor mixed(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace

QColor valuePaletteColour(int index, const ThemeData &t) {
    // C++ keeps the sign of the dividend in %, so the second step brings negative indexes into
    // 0..5: -1 becomes 5, and 6 wraps to 0.
    switch (((index % 6) + 6) % 6) {
    case 0: return t.colors.primary;
    case 1: return t.hues.sky;
    case 2: return t.status.info;
    case 3: return t.status.warning;
    case 4: return t.hues.rose;
    default: return t.colors.onSurfaceVariant;
    }
}

// ---- value pie

InventoryValuePie::InventoryValuePie(std::vector<Section> sections, QWidget *parent)
    : QWidget(parent), sections_(std::move(sections)) {
    setObjectName(QStringLiteral("inventory_analytics_value_pie"));
    // Without tracking, Qt sends move events only while a button is held, and hovering would
    // select nothing.
    setMouseTracking(true);
    // The ring's own height: a taller card must not stretch the space round it.
    setFixedHeight(int(2 * (kHoleRadius + kSelectedRadius) + 16));
    growth_ = growth(this, &progress_, 650, QEasingCurve::OutCubic);
}

void InventoryValuePie::showEvent(QShowEvent *) { startGrowth(this, growth_, &progress_, 650); }

// The early return matters because each mouse move lands here: listeners hear one signal per
// change, not one per pixel. The field is set before the signal goes out, so a slot reading
// `selectedIndex()` sees the new value. The index isn't range-checked; one outside the sections
// highlights nothing and leaves the centre empty.
void InventoryValuePie::setSelectedIndex(int index) {
    if (index == selected_) return;
    selected_ = index;
    update();
    emit selectedIndexChanged(index);
}

// Lays the sections out clockwise from the top for the current progress, with a filler arc taking
// what hasn't grown in yet. Painting and `sectionAt` both rely on this order and on the arcs
// touching without gaps.
std::vector<InventoryValuePie::Arc> InventoryValuePie::arcs() const {
    double s = 0;
    for (const Section &x : sections_)
        s += x.value;
    const double t = progress_;
    // The filler keeps the total at the full sum while growing. Values 30 and 10 at t = 0.5 give a
    // filler of 20 and a total of 40, so the sweeps are 135°, 45° and 180°. Close to the end the
    // filler is dropped, and dividing by the smaller total still closes the ring to 360°.
    const double filler = (t < 0.999 && s > 0 && s * (1 - t) > 0.001) ? s * (1 - t) : 0;
    double total = filler;
    for (const Section &x : sections_)
        total += x.value * t;
    std::vector<Arc> out;
    // No sections, or values adding up to 0, give no arcs: nothing is painted and no point hits,
    // and the divisions below never see a zero total.
    if (total <= 0) return out;
    double at = 0;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const double sweep = 360 * sections_[i].value * t / total;
        out.push_back({at, sweep, int(i)});
        at += sweep;
    }
    if (filler > 0) out.push_back({at, 360 * filler / total, -1});
    return out;
}

int InventoryValuePie::sectionAt(const QPointF &point) const {
    const QPointF d = point - centre();
    const double distance = std::hypot(d.x(), d.y());
    if (distance < kHoleRadius) return -1;
    // Swapping the usual atan2 arguments and negating y gives clockwise degrees from the top: a
    // point straight right of the centre yields 90. The left half comes out negative and is
    // shifted by 360 to match the arcs' range.
    double angle = std::atan2(d.x(), -d.y()) * 180 / std::numbers::pi;
    if (angle < 0) angle += 360;
    for (const Arc &a : arcs()) {
        if (angle < a.start || angle >= a.start + a.sweep) continue;
        if (a.item < 0) return -1;
        // The selected section reaches further out, to 66 instead of 62. A pointer 64 from the
        // centre therefore keeps a section that is already selected, but doesn't select another.
        const double radius = a.item == selected_ ? kSelectedRadius : kSectionRadius;
        return distance <= kHoleRadius + radius ? a.item : -1;
    }
    return -1;
}

QString InventoryValuePie::centreText() const {
    if (selected_ < 0 || selected_ >= int(sections_.size())) return {};
    return wholePercent(sections_[std::size_t(selected_)].share);
}

void InventoryValuePie::paintEvent(QPaintEvent *) {
    const ThemeData &theme = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = centre();
    const bool spaced = sections_.size() >= 2;
    for (const Arc &a : arcs()) {
        if (a.sweep <= 0) continue;
        const double radius = a.item >= 0 && a.item == selected_ ? kSelectedRadius : kSectionRadius;
        const double outer = kHoleRadius + radius;
        // The gap between sections is the same width along the ring.
        double start = a.start, sweep = a.sweep;
        if (spaced) {
            // Turns the gap's width into degrees at the middle of the ring's thickness. For a
            // plain section that is 2 / (30 + 16) radians, about 2.5°, with half taken from each
            // end. Capping the cut at half the sweep lets a sliver shrink to nothing instead of
            // getting a negative sweep.
            const double gap = kSectionSpace / (kHoleRadius + radius / 2) * 180 / std::numbers::pi;
            const double cut = std::min(gap / 2, sweep / 2);
            start += cut;
            sweep -= 2 * cut;
        }
        const QColor colour = a.item >= 0 ? valuePaletteColour(a.item, theme) : theme.dividerColor;
        p.fillPath(ringSegment(c, kHoleRadius, outer, start, sweep), colour);
        // Percentages appear only in the last quarter of the progress, and the filler never gets
        // one. This check also protects the `sections_` lookup below from the filler's index of
        // -1.
        if (a.item < 0 || progress_ <= 0.75) continue;
        const bool selected = a.item == selected_;
        // The label sits on the middle of the uncut arc. Sine goes to x and minus cosine to y
        // because the angle runs clockwise from the top while y grows downward.
        const double mid = (a.start + a.sweep / 2) * std::numbers::pi / 180;
        const double at = kHoleRadius + radius / 2;
        const QPointF pos(c.x() + at * std::sin(mid), c.y() - at * std::cos(mid));
        p.setFont(AppTypography::figures(selected ? 13 : 10, 700));
        p.setPen(Qt::white);
        p.drawText(QRectF(pos.x() - 24, pos.y() - 10, 48, 20), Qt::AlignCenter,
                   wholePercent(sections_[std::size_t(a.item)].share));
    }
    const QString centreLabel = centreText();
    if (!centreLabel.isEmpty()) {
        p.setFont(AppTypography::figures(14, 800));
        p.setPen(valuePaletteColour(selected_, theme));
        p.drawText(QRectF(c.x() - kHoleRadius, c.y() - 12, 2 * kHoleRadius, 24), Qt::AlignCenter, centreLabel);
    }
}

void InventoryValuePie::mouseMoveEvent(QMouseEvent *e) { setSelectedIndex(sectionAt(e->position())); }
void InventoryValuePie::mousePressEvent(QMouseEvent *e) { setSelectedIndex(sectionAt(e->position())); }
void InventoryValuePie::leaveEvent(QEvent *) { setSelectedIndex(-1); }

// ---- trend bars

InventoryTrendBars::InventoryTrendBars(std::vector<InventoryTrendPoint> kept, QWidget *parent)
    : QWidget(parent), points_(std::move(kept)) {
    setObjectName(QStringLiteral("inventory_analytics_trend_bars"));
    setMouseTracking(true);
    setFixedHeight(190);
    setLayoutDirection(Qt::LeftToRight);
    // The axis covers at least 100 before headroom, so tiny or empty data doesn't blow up into
    // full-height bars. The 1.2 factor below leaves room above the tallest bar: a maximum of 500
    // gives an axis top of 600, and that bar fills five sixths of the plot.
    double top = 100;
    for (const InventoryTrendPoint &p : points_) {
        top = std::max({top, p.consumptionValue, p.wasteValue});
        // Only the first ten characters are parsed, so a time after the date does no harm. Text
        // that isn't an ISO date is shown as it came, which keeps `labels_` in step with
        // `points_`.
        const QDate day = QDate::fromString(p.date.left(10), Qt::ISODate);
        const QString label = day.isValid() ? AppDateFormatter::formatJalaliMonthDay(day) : QString();
        labels_ << (label.isEmpty() ? p.date : label);
    }
    top_ = top * 1.2;
    growth_ = growth(this, &progress_, 750, QEasingCurve::OutCubic);
}

void InventoryTrendBars::showEvent(QShowEvent *) { startGrowth(this, growth_, &progress_, 750); }

QRectF InventoryTrendBars::plotRect() const { return QRectF(rect()).adjusted(4, 8, -4, -kLabelBand); }

// Gives a bar's rectangle at a given growth, standing on the plot's bottom edge. `group` must be a
// valid index into `points_`. Negative values become height 0, and the height never exceeds the
// plot's.
QRectF InventoryTrendBars::barRect(int group, int bar, double progress) const {
    const QRectF plot = plotRect();
    const double gw = plot.width() / double(std::max<std::size_t>(points_.size(), 1));
    const double cx = plot.left() + gw * (group + 0.5);
    const InventoryTrendPoint &pt = points_[std::size_t(group)];
    const double value = std::max(0.0, bar == 0 ? pt.consumptionValue : pt.wasteValue) * progress;
    const double h = top_ > 0 ? plot.height() * std::min(value / top_, 1.0) : 0;
    // The pair is centred on its column with 4 between the bars: the first spans cx - 10 to cx -
    // 2, the second cx + 2 to cx + 10.
    const double x = bar == 0 ? cx - kBarGap / 2 - kBarWidth : cx + kBarGap / 2;
    return QRectF(x, plot.bottom() - h, kBarWidth, h);
}

// Hits go by column, not by painted bar, so short or empty bars and the label band respond too.
// With 8 points in a 320 wide chart the plot starts at 4 and each column is 39 wide: x = 100 falls
// in group 2, whose middle is 101.5, so the answer is bar 0.
std::pair<int, int> InventoryTrendBars::barAt(const QPointF &point) const {
    const QRectF plot = plotRect();
    // The bounds check also covers a plot with no width, where no x can pass, so the division
    // below never has a zero column width.
    if (points_.empty() || point.x() < plot.left() || point.x() >= plot.right() || point.y() < 0 ||
        point.y() > height())
        return {-1, -1};
    const double gw = plot.width() / double(points_.size());
    const int group = std::clamp(int((point.x() - plot.left()) / gw), 0, int(points_.size()) - 1);
    const double cx = plot.left() + gw * (group + 0.5);
    return {group, point.x() < cx ? 0 : 1};
}

QString InventoryTrendBars::tooltipText() const {
    if (selected_ < 0 || selected_ >= int(points_.size()) || touchedBar_ < 0) return {};
    const InventoryTrendPoint &pt = points_[std::size_t(selected_)];
    return touchedBar_ == 0 ? QStringLiteral("مصرف: ") + MoneyFormatter::formatPriceWithCurrency(pt.consumptionValue)
                            : QStringLiteral("ضایعات: ") + MoneyFormatter::formatPriceWithCurrency(pt.wasteValue);
}

// Moving between the two bars of one day repaints, since the tooltip changes, but emits nothing;
// the signal follows the group alone.
void InventoryTrendBars::pointAt(const QPointF &point) {
    const auto [group, bar] = barAt(point);
    const bool moved = group != selected_;
    if (!moved && bar == touchedBar_) return;
    selected_ = group;
    touchedBar_ = group >= 0 ? bar : -1;
    update();
    if (moved) emit selectedIndexChanged(group);
}

void InventoryTrendBars::paintEvent(QPaintEvent *) {
    const ThemeData &theme = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    const QColor teal = theme.colors.primary;
    const QColor red = ThemeContextX::dangerText(theme);
    const double gw = plot.width() / double(std::max<std::size_t>(points_.size(), 1));
    for (int g = 0; g < int(points_.size()); ++g) {
        const bool faded = selected_ >= 0 && selected_ < int(points_.size()) && g != selected_;
        for (int b = 0; b < 2; ++b) {
            const QRectF r = barRect(g, b, progress_);
            if (r.height() <= 0) continue;
            QColor colour = b == 0 ? teal : red;
            if (faded) colour.setAlphaF(colour.alphaF() * 0.4);
            QPainterPath bar;
            // Bars lower than 8 get a smaller corner radius, half their height, so the rounding
            // never exceeds the bar.
            const double radius = std::min(kBarWidth / 2, r.height() / 2);
            bar.addRoundedRect(r, radius, radius);
            p.fillPath(bar, colour);
        }
        const bool selected = g == selected_;
        p.setFont(AppTypography::figures(selected ? 11 : 10, selected ? 700 : 400));
        p.setPen(selected ? teal : theme.colors.onSurfaceVariant);
        p.drawText(QRectF(plot.left() + gw * g, plot.bottom() + 4, gw, kLabelBand - 4), Qt::AlignHCenter | Qt::AlignTop,
                   labels_.value(g));
    }
    p.setPen(QPen(theme.dividerColor, 1));
    p.drawLine(QPointF(plot.left(), plot.bottom() + 0.5), QPointF(plot.right(), plot.bottom() + 0.5));

    // The tooltip comes last so that it covers bars, labels and the base line. It is placed from
    // the bar's current height, so it rises with a bar that is still growing.
    const QString tip = tooltipText();
    if (tip.isEmpty()) return;
    // On a dark background, above the touched bar and kept inside the chart.
    const QFont font = AppTypography::figures(11, 600);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const QSizeF size(fm.horizontalAdvance(tip) + 20, fm.height() + 10);
    const QRectF bar = barRect(selected_, touchedBar_, progress_);
    QRectF box(QPointF(bar.center().x() - size.width() / 2, bar.top() - size.height() - 6), size);
    // The inner max keeps the upper bound from dropping below 0 when the tip is wider than the
    // chart; `std::clamp` is undefined if its bounds cross. Such a tip starts at the left edge.
    box.moveLeft(std::clamp(box.left(), 0.0, std::max(0.0, width() - box.width())));
    box.moveTop(std::clamp(box.top(), 0.0, std::max(0.0, height() - box.height())));
    QPainterPath back;
    back.addRoundedRect(box, 8, 8);
    // An inverse tip: the other theme's surface, with that theme's in and out tones on it.
    const ThemeData &t = AppTheme::of(this);
    const ThemeData &inverse = AppTheme::forBrightness(!t.isDark);
    p.fillPath(back, t.colors.inverseSurface);
    p.setPen(touchedBar_ == 0 ? inverse.status.success : inverse.status.danger);
    QTextOption option(Qt::AlignCenter);
    // The widget itself is set left to right for its bars, so the Persian tip needs its own
    // direction.
    option.setTextDirection(Qt::RightToLeft);
    p.drawText(box, tip, option);
}

void InventoryTrendBars::mouseMoveEvent(QMouseEvent *e) { pointAt(e->position()); }
void InventoryTrendBars::mousePressEvent(QMouseEvent *e) { pointAt(e->position()); }
// A point left of the plot makes `barAt` answer {-1, -1}, which clears the selection through the
// usual path, signal included.
void InventoryTrendBars::leaveEvent(QEvent *) { pointAt(QPointF(-1, -1)); }

// ---- split bar

InventorySplitBar::InventorySplitBar(double consumptionShare, double wasteShare, QWidget *parent)
    : QWidget(parent), useShare_(consumptionShare), wasteShare_(wasteShare) {
    setObjectName(QStringLiteral("inventory_analytics_split_bar"));
    setFixedHeight(10);
    growth_ = growth(this, &progress_, 650, QEasingCurve::OutCubic);
}

void InventorySplitBar::showEvent(QShowEvent *) { startGrowth(this, growth_, &progress_, 650); }

// Shares are percentages; each is scaled by the progress, rounded, then held to 0..100. A finished
// share of 0.3 rounds to 0, and its part isn't drawn.
std::pair<int, int> InventorySplitBar::weights() const {
    const auto weight = [this](double share) {
        return int(std::clamp<long>(std::lround(share * progress_), 0L, 100L));
    };
    return {weight(useShare_), weight(wasteShare_)};
}

void InventorySplitBar::paintEvent(QPaintEvent *) {
    const auto [use, lost] = weights();
    // Both weights are 0 before the growth starts, and the width below divides by their sum.
    if (use + lost <= 0) return;
    const ThemeData &theme = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The parts share the width by their weights, from the line's start.
    const double useWidth = width() * double(use) / double(use + lost);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto part = [&](double from, double w, const QColor &colour) {
        if (w <= 0) return;
        const double x = rtl ? width() - from - w : from;
        QPainterPath path;
        path.addRoundedRect(QRectF(x, 0, w, height()), 5, 5);
        p.fillPath(path, colour);
    };
    if (use > 0) part(0, useWidth, theme.colors.primary);
    if (lost > 0) part(useWidth, width() - useWidth, ThemeContextX::dangerText(theme));
}

// ---- velocity toggle

VelocityToggleButton::VelocityToggleButton(const QString &label, Glyph glyph, InventoryRole colour, QWidget *parent)
    : QWidget(parent), label_(label), glyph_(glyph), colour_(std::move(colour)) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    fade_ = new QVariantAnimation(this);
    fade_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        look_ = v.toDouble();
        update();
    });
}

// Does nothing only when the state matches and the look has settled there. Otherwise the fade
// starts from the current look, so a reversal halfway doesn't jump. A button that isn't visible
// switches at once, so a state chosen before showing appears without a fade.
void VelocityToggleButton::setActive(bool active) {
    if (active == active_ && fade_->state() == QAbstractAnimation::Stopped && look_ == (active ? 1.0 : 0.0)) return;
    active_ = active;
    fade_->stop();
    const int ms = appMotionDuration(this, 150);
    if (ms <= 0 || !isVisible()) {
        look_ = active ? 1 : 0;
        update();
        return;
    }
    fade_->setDuration(ms);
    fade_->setStartValue(look_);
    fade_->setEndValue(active ? 1.0 : 0.0);
    fade_->start();
}

QColor VelocityToggleButton::fillColour() const {
    // The colour role is called with the current theme on each use, so a theme switch shows at the
    // next paint. Scaling its alpha by the look makes the fill fully transparent at 0.
    QColor c = colour_(AppTheme::of(this));
    c.setAlphaF(c.alphaF() * look_);
    return c;
}

QColor VelocityToggleButton::textColour() const {
    const ThemeData &t = AppTheme::of(this);
    return mixed(t.colors.onSurfaceVariant, t.colors.onPrimary, look_);
}

QSize VelocityToggleButton::sizeHint() const {
    const QFontMetrics fm(AppTypography::font(12, 600));
    // Icon 16, gap 6 and a 12 margin on both sides. `paintEvent` subtracts the same 46 from the
    // width to place the label, so change them together.
    return {fm.horizontalAdvance(label_) + 16 + 6 + 24, 32};
}

void VelocityToggleButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath back;
    back.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(back, fillColour());
    const QColor ink = textColour();
    // Icon at the line's start, then the label.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double iconX = rtl ? width() - 12 - 16 : 12;
    const QRectF icon(iconX, (height() - 16) / 2.0, 16, 16);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (glyph_ == Glyph::rising) {
        const auto at = [&icon](double x, double y) { return QPointF(icon.left() + x, icon.top() + y); };
        const QPointF line[] = {at(1.5, 12), at(6, 7.5), at(9, 10.5), at(14.5, 4.5)};
        p.drawPolyline(line, 4);
        const QPointF head[] = {at(10.5, 4.5), at(14.5, 4.5), at(14.5, 8.5)};
        p.drawPolyline(head, 3);
    } else {
        const auto at = [&icon](double x, double y) { return QPointF(icon.left() + x, icon.top() + y); };
        p.drawLine(at(3.5, 1.5), at(12.5, 1.5));
        p.drawLine(at(3.5, 14.5), at(12.5, 14.5));
        // The outline passes through (8, 8) twice, which makes two triangles meeting at the
        // centre.
        const QPointF glass[] = {at(4.5, 1.5), at(11.5, 1.5), at(8, 8), at(11.5, 14.5), at(4.5, 14.5), at(8, 8)};
        p.drawPolygon(glass, 6);
    }
    p.setFont(AppTypography::font(12, 600));
    p.setPen(ink);
    const QRectF text = rtl ? QRectF(12, 0, width() - 12 - 16 - 12 - 6, height())
                            : QRectF(12 + 16 + 6, 0, width() - 12 - 16 - 12 - 6, height());
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(layoutDirection());
    p.drawText(text, label_, option);
}

void VelocityToggleButton::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) {
        // The callback runs from a local copy because it may replace `onTap_` or destroy the
        // button, which would otherwise destroy the function while it runs. Nothing touches the
        // button after the call. Releasing outside the button cancels the tap.
        const std::function<void()> tap = onTap_;
        tap();
    }
}

// ---- pie glyph

PieGlyph::PieGlyph(int size, InventoryRole colour, QWidget *parent) : QWidget(parent), colour_(std::move(colour)) {
    setFixedSize(size, size);
}

void PieGlyph::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes below use a 24 by 24 grid, and scaling the painter also scales the pen: at size
    // 16 the 1.8 stroke is 1.2 wide.
    const double s = width() / 24.0;
    p.scale(s, s);
    p.setPen(QPen(colour_(AppTheme::of(this)), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // A circle with one slice pulled out at the top right.
    QPainterPath ring;
    ring.arcMoveTo(QRectF(3, 4, 17, 17), 90);
    // Runs counter-clockwise from the top to three o'clock, leaving the top right quarter open,
    // then goes in to the circle's centre at (11.5, 12.5).
    ring.arcTo(QRectF(3, 4, 17, 17), 90, 270);
    ring.lineTo(11.5, 12.5);
    ring.closeSubpath();
    p.drawPath(ring);
    QPainterPath slice;
    // The slice has its own centre, 2 right of and 2 above the ring's, which makes the visible
    // gap. Its arc turns clockwise through the quarter the ring left open.
    slice.moveTo(13.5, 10.5);
    slice.lineTo(13.5, 2.5);
    slice.arcTo(QRectF(5.5, 2.5, 16, 16), 90, -90);
    slice.closeSubpath();
    p.drawPath(slice);
}

} // namespace qiro::app::inventory
