/*
 * Turns order analytics figures into the cards of the analytics page. For the line and bar charts
 * the data first becomes a plan of plain values (heights, labels, tooltips, axis steps), and a
 * chart widget then draws that plan without knowing what it shows. Pies, KPI tiles and the
 * top-items bars get their numbers directly. Colours travel as functions of the theme and are
 * resolved while painting or styling, so a legend entry and its slice agree. Builders given an
 * empty list return a blank widget, except the average-order-value card, which returns null when
 * it has nothing above zero to show.
 */
#include "orders_analytics_cards.h"

#include "common/text/persian_digits.h"
#include "core/theme/app_radius.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/themed_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <functional>

namespace qiro::app::orders {

namespace {

// Wrapping is on from the start, so callers that need a single line turn it off or set eliding on
// the label they get back. The label has no parent; the layout it is added to takes it over.
ThemedLabel *label(const QString &t, const QFont &font, ThemedLabel::ColorRole role = roles::onSurface) {
    auto *l = new ThemedLabel(t, font, std::move(role));
    l->setWordWrap(true);
    return l;
}

// The series colour at an opacity, read from the theme it is painted in.
QColor seriesShade(const ThemeData &t, const std::vector<double> &shades, std::size_t i) {
    // Past the end of `shades` the last one repeats: {0.85} gives each bar 0.85, while an empty
    // list means fully opaque. The empty check must come first, since size() - 1 on an empty
    // vector would wrap around.
    return withOpacity(seriesGreen(t), shades.empty() ? 1.0 : shades[std::min(i, shades.size() - 1)]);
}

// A card opening with its icon, bold title and muted subtitle.
AppCard *card(AppIcon icon, const QString &title, const QString &subtitle, const char *name,
              bool shortSubtitle = false) {
    // The card is built without a parent and handed to the caller, who must place it in a layout
    // or own it. Its name is what a lookup by object name finds, so renaming one can break such a
    // lookup.
    auto *c = new AppCard(nullptr, QMargins(16, 14, 16, 14));
    c->setObjectName(QString::fromLatin1(name));
    c->contentLayout()->setSpacing(AppSpacing::m);
    auto *header = new QHBoxLayout;
    header->setSpacing(AppSpacing::m);
    auto *glyph = new QLabel;
    glyph->setFixedSize(22, 22);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(AppSpacing::xxs);
    texts->addWidget(label(title, AppTypography::font(15, 700)));
    auto *sub = label(subtitle, AppTypography::font(12), roles::onSurfaceVariant);
    // Caps the subtitle at two text lines plus 2 px of slack, so that in a narrow card a long
    // subtitle cannot push the chart down.
    if (shortSubtitle) sub->setMaximumHeight(QFontMetrics(sub->font()).lineSpacing() * 2 + 2);
    texts->addWidget(sub);
    header->addWidget(glyph, 0, Qt::AlignTop);
    header->addLayout(texts, 1);
    c->contentLayout()->addLayout(header);
    // The icon follows the theme's muted colour.
    struct IconPainter : QObject {
        QLabel *glyph;
        AppIcon icon;
        // Being a child of the glyph, the painter lives exactly as long as the label it watches,
        // which is why nobody keeps the pointer from `new` below.
        IconPainter(QLabel *g, AppIcon i) : QObject(g), glyph(g), icon(i) { g->installEventFilter(this); }
        bool eventFilter(QObject *, QEvent *e) override {
            // The pixmap is made on show and remade on a palette change, because a pixmap has its
            // colour baked in and would otherwise keep the old theme's.
            if (e->type() == QEvent::Show || e->type() == QEvent::PaletteChange)
                glyph->setPixmap(AppIcons::icon(icon, 20, AppTheme::of(glyph).colors.onSurfaceVariant).pixmap(20, 20));
            // False lets the label go on handling the event itself.
            return false;
        }
    };
    new IconPainter(glyph, icon);
    return c;
}

// Rounds up to the next whole number, not to a multiple of 5 or 10: a quarter of 10 is 2.5 and
// becomes a grid step of 3. For a positive input the step is thus at least 1, and grid labels are
// whole numbers.
double niceCeil(double v) { return std::ceil(v); }

// A line or bar chart drawn from its plan, left to right.
class AnalyticsChart : public QWidget {
public:
    // The plan is taken by value and does not change afterwards; new data needs a new widget.
    // `moneyAxis` picks the left labels: compact money when true, whole Persian numbers when
    // false.
    explicit AnalyticsChart(AnalyticsChartPlan plan, bool moneyAxis) : plan_(std::move(plan)), moneyAxis_(moneyAxis) {
        setObjectName(QStringLiteral("analyticsChart"));
        setFixedHeight(plan_.height);
        setMouseTracking(true);
        // Set explicitly so that the chart does not inherit a right-to-left direction from its
        // parent; the points run from left to right in list order.
        setLayoutDirection(Qt::LeftToRight);
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(150);
        animation_->setStartValue(0.0);
        animation_->setEndValue(1.0);
        animation_->setEasingCurve(QEasingCurve::Linear);
        // Each animation step stores the growth factor and repaints; yOf multiplies the values by
        // it, so lines, dots and bars rise from the baseline together.
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            progress_ = v.toDouble();
            update();
        });
    }

    int hovered() const { return hovered_; }

protected:
    // The growth plays on the first show. Coming back to the page shows the chart at its last
    // progress instead of replaying it.
    void showEvent(QShowEvent *) override {
        if (!animated_) {
            animated_ = true;
            progress_ = 0;
            animation_->start();
        }
    }

    // The area left for the data once the axes are taken off. The 6 px separate the left labels
    // from the grid, and the 10 px on top leave room for a dot on a high point. Drawing and hit
    // testing both use this rectangle, so they stay in step.
    QRectF plot() const { return QRectF(rect()).adjusted(plan_.leftAxisWidth + 6, 10, -8, -plan_.bottomAxisHeight); }

    // Bars sit in the middle of equal slots, while line points run from edge to edge. On a plot
    // 200 px wide, four bars are centred 25, 75, 125 and 175 px from the left; five line points
    // fall at 0, 50, 100, 150 and 200.
    double xOf(std::size_t i) const {
        const QRectF area = plot();
        const std::size_t n = plan_.values.size();
        if (plan_.kind == AnalyticsChartPlan::Kind::bars) return area.left() + area.width() * (double(i) + 0.5) / n;
        // A lone point goes to the centre; the formula below would divide by n - 1, which is zero
        // here.
        if (n <= 1) return area.center().x();
        return area.left() + area.width() * double(i) / double(n - 1);
    }

    // Maps a value to a height, scaled by the animation. With yMax 100 and progress 0.5, a value
    // of 50 stands at a quarter of the plot. The clamp keeps negative values on the baseline and
    // values above yMax at the top edge.
    double yOf(double v) const {
        const QRectF area = plot();
        const double top = plan_.yMax > 0 ? plan_.yMax : 1;
        return area.bottom() - area.height() * std::clamp(v * progress_ / top, 0.0, 1.0);
    }

    QColor lineColour(const ThemeData &t) const {
        if (plan_.lineInPrimary) return t.colors.primary;
        return seriesShade(t, plan_.shades, 0);
    }

    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area = plot();
        const std::size_t n = plan_.values.size();

        // Grid lines and the left axis's labels on them; 0 has no label.
        if (plan_.gridEvery > 0) {
            // At most 50 lines, whatever the plan asks for. With yMax 11.8 and a step of 3 the
            // floor of 3.93 gives three lines, at 3, 6 and 9.
            const int lines = int(std::min(50.0, std::floor(plan_.yMax / plan_.gridEvery)));
            p.setFont(AppTypography::figures(10));
            for (int k = 1; k <= lines; ++k) {
                const double v = plan_.gridEvery * k;
                // Worked out here rather than with yOf, so the grid stands still while the data
                // grows. Dividing by yMax is sound because the loop body runs just when yMax is at
                // least one positive step.
                const double y = area.bottom() - area.height() * v / plan_.yMax;
                p.setPen(QPen(withOpacity(t.dividerColor, 0.4), 1));
                p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
                if (plan_.leftAxisWidth > 0) {
                    p.setPen(t.colors.onSurfaceVariant);
                    const QString text =
                        moneyAxis_ ? MoneyFormatter::formatCompact(v) : common::toPersianDigits(qint64(v));
                    // A box 16 px high centred on the grid line, ending where the label column
                    // ends, so the text lines up with its line.
                    p.drawText(QRectF(0, y - 8, plan_.leftAxisWidth, 16), Qt::AlignRight | Qt::AlignVCenter, text);
                }
            }
        }
        // The zero line is drawn even for a plan without a grid, and a bit stronger than the grid.
        p.setPen(QPen(withOpacity(t.dividerColor, 0.7), 1));
        p.drawLine(QPointF(area.left(), area.bottom()), QPointF(area.right(), area.bottom()));

        if (plan_.kind == AnalyticsChartPlan::Kind::line && n > 0) {
            const QColor colour = lineColour(t);
            QPainterPath line;
            for (std::size_t i = 0; i < n; ++i)
                i == 0 ? line.moveTo(xOf(i), yOf(plan_.values[i])) : line.lineTo(xOf(i), yOf(plan_.values[i]));
            // An area needs two points. With one, the path is just a starting position and strokes
            // nothing, so the point is visible through its dot.
            if (n > 1) {
                QPainterPath fill = line;
                // Takes the line down to the baseline, back under the first point and closes it.
                // It works on a copy, because `line` itself is stroked later and must not gain
                // these edges.
                fill.lineTo(xOf(n - 1), area.bottom());
                fill.lineTo(xOf(0), area.bottom());
                fill.closeSubpath();
                // The gradient spans the whole plot, not the height of the line, so a low line
                // gets a fainter fill than a high one.
                QLinearGradient gradient(0, area.top(), 0, area.bottom());
                gradient.setColorAt(0, withOpacity(colour, 0.25));
                gradient.setColorAt(1, withOpacity(colour, 0.0));
                p.fillPath(fill, gradient);
            }
            p.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(line);
            // Dots come after the stroke, so their white rim cuts through the line.
            if (plan_.dots) {
                p.setPen(QPen(Qt::white, 1.5));
                p.setBrush(colour);
                for (std::size_t i = 0; i < n; ++i)
                    p.drawEllipse(QPointF(xOf(i), yOf(plan_.values[i])), 3.5, 3.5);
            }
        } else if (n > 0) {
            p.setPen(Qt::NoPen);
            for (std::size_t i = 0; i < n; ++i) {
                const double top = yOf(plan_.values[i]);
                // A bar without height is skipped. That covers zero values, and all bars at the
                // very start of the animation.
                if (area.bottom() - top <= 0) continue;
                p.setBrush(seriesShade(t, plan_.shades, i));
                const double w = plan_.barWidth;
                p.drawRoundedRect(QRectF(xOf(i) - w / 2, top, w, area.bottom() - top), plan_.barRadius,
                                  plan_.barRadius);
            }
        }

        // Bottom labels, every k positions, kept inside the chart.
        p.setPen(t.colors.onSurfaceVariant);
        p.setFont(AppTypography::figures(10));
        const QFontMetricsF fm(p.font());
        // The max with 1 keeps the loop moving: a step of 0 would never end it.
        for (std::size_t i = 0; i < n; i += std::size_t(std::max(1, plan_.labelEvery))) {
            const QString text = i < std::size_t(plan_.bottomLabels.size()) ? plan_.bottomLabels[int(i)] : QString();
            // A blank label marks a position left without text, as the hourly plan does for hours
            // that are not a multiple of 3.
            if (text.isEmpty()) continue;
            const double w = fm.horizontalAdvance(text);
            if (plan_.slantedLabels) {
                // Half the width the text covers once tilted by 0.4 radians. A text 40 px wide has
                // a reach of about 18.4 px.
                const double reach = w * std::cos(0.4) / 2;
                // The inner max keeps the upper bound from falling below the lower one in a very
                // narrow chart; std::clamp has no defined result for crossed bounds.
                const double x = std::clamp(xOf(i), reach + 2, std::max(reach + 2, width() - reach - 2));
                p.save();
                // Moves the origin to the centre of the label. The sine term lowers it by half the
                // tilted text's rise (about 7.8 px for 40 px of text), so the raised end stays
                // under the axis.
                p.translate(x, area.bottom() + 6 + fm.height() / 2 + w * std::sin(0.4) / 2);
                // QPainter wants degrees, so 0.4 radians becomes about 22.9. The minus sign turns
                // it counter-clockwise, and the text climbs to the right.
                p.rotate(-0.4 * 180 / M_PI);
                p.drawText(QRectF(-w / 2, -fm.height() / 2, w, fm.height()), Qt::AlignCenter, text);
                p.restore();
            } else {
                // The first and last labels are pushed inwards instead of being cut off at the
                // widget's edge.
                const double x = std::clamp(xOf(i) - w / 2, 0.0, std::max(0.0, width() - w));
                p.drawText(QRectF(x, area.bottom() + 4, w, fm.height()), Qt::AlignCenter, text);
            }
        }

        // Last in the paint order, so the tooltip covers data and labels. The index is checked
        // against both lists, since a plan may have fewer tooltips than values.
        if (hovered_ >= 0 && std::size_t(hovered_) < n && std::size_t(hovered_) < plan_.tooltips.size())
            paintTooltip(p, std::size_t(hovered_));
    }

    void paintTooltip(QPainter &p, std::size_t i) {
        const ThemeData &t = AppTheme::of(this);
        const QString text = plan_.tooltips[i];
        p.setFont(AppTypography::figures(11, 700));
        const QFontMetricsF fm(p.font());
        // Text wraps at 104 px, which with 8 px of padding on each side gives the 120 px limit of
        // the box.
        const QRectF bound = fm.boundingRect(QRectF(0, 0, 104, 1000), Qt::AlignCenter | Qt::TextWordWrap, text);
        const double w = std::min(120.0, bound.width() + 16), h = bound.height() + 12;
        // Anchored through yOf, so a tooltip opened during the animation rises along with its
        // point.
        const double anchorY = yOf(plan_.values[i]);
        double x = std::clamp(xOf(i) - w / 2, 0.0, std::max(0.0, width() - w));
        double y = anchorY - h - 8;
        // Without room above the point the box goes 8 px below it, but no lower than the widget's
        // bottom edge lets it fit.
        if (y < 0) y = std::min(anchorY + 8, height() - h);
        const QRectF box(x, y, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(t.colors.inverseSurface);
        p.drawRoundedRect(box, 6, 6);
        p.setPen(t.colors.onInverseSurface);
        p.drawText(box.adjusted(8, 6, -8, -6), Qt::AlignCenter | Qt::TextWordWrap, text);
    }

    // Picks the point nearest in x; the height of the pointer does not matter, so a short bar is
    // as easy to hit as a tall one. With no values `best` stays -1.
    void mouseMoveEvent(QMouseEvent *e) override {
        const std::size_t n = plan_.values.size();
        int best = -1;
        double bestDistance = 1e9;
        for (std::size_t i = 0; i < n; ++i) {
            const double d = std::abs(xOf(i) - e->position().x());
            if (d < bestDistance) {
                bestDistance = d;
                best = int(i);
            }
        }
        // The farthest a pointer may be from the nearest point: one slot for bars, one step for
        // lines. Seven line points over 300 px give 50 px. It matters at the edges, such as over
        // the left axis, since between two points the nearest is at most half a step away. A
        // single point answers across the whole widget.
        const double reach =
            n > 1 ? plot().width() / double(plan_.kind == AnalyticsChartPlan::Kind::bars ? n : n - 1) : width();
        if (bestDistance > reach) best = -1;
        // Repaints when the point changes, not on each pixel the mouse moves.
        if (best != hovered_) {
            hovered_ = best;
            update();
        }
    }

    // A press without an earlier move also brings up the tooltip.
    void mousePressEvent(QMouseEvent *e) override { mouseMoveEvent(e); }

    void leaveEvent(QEvent *) override {
        hovered_ = -1;
        update();
    }

private:
    AnalyticsChartPlan plan_;
    bool moneyAxis_;
    QVariantAnimation *animation_;
    // Starts at 1, the full height; the first show sets it to 0 just before the animation runs.
    double progress_ = 1;
    bool animated_ = false;
    // Index into the plan's values, or -1 when no point is under the pointer.
    int hovered_ = -1;
};

// A pie with a hole; the hovered slice stands out.
class AnalyticsPie : public QWidget {
public:
    using Palette = QColor (*)(std::size_t, const ThemeData &);
    // `sizes` and `percentages` must have the same length and order: painting reads a percentage
    // at each drawn slice's index. The first sets the angle, the second is just printed, and
    // nothing here derives one from the other.
    AnalyticsPie(std::vector<double> sizes, std::vector<double> percentages, Palette palette)
        : sizes_(std::move(sizes)), percentages_(std::move(percentages)), palette_(palette) {
        setObjectName(QStringLiteral("analyticsPie"));
        // A hovered slice reaches 28 + 36 = 64 px from the centre, which just fits the 65 px half
        // side. Thicker slices need a larger widget.
        setFixedSize(130, 130);
        setMouseTracking(true);
        setLayoutDirection(Qt::LeftToRight);
    }

protected:
    // Negative sizes count as 0, here as in painting and hit testing; the three must agree or the
    // angles would not add up to a full circle.
    double total() const {
        double sum = 0;
        for (double s : sizes_)
            sum += std::max(0.0, s);
        return sum;
    }

    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double sum = total();
        // With nothing to share out the pie stays blank, which also avoids the division by zero
        // below.
        if (sum <= 0) return;
        const QPointF c = QRectF(rect()).center();
        constexpr double hole = 28, gap = 2;
        double start = 90; // degrees, counter-clockwise from 3 o'clock: the top
        for (std::size_t i = 0; i < sizes_.size(); ++i) {
            // Sizes 30 and 10 give spans of 270 and 90 degrees.
            const double span = 360.0 * std::max(0.0, sizes_[i]) / sum;
            if (span <= 0) continue;
            // A slice is as thick as its radius, outward from the hole.
            const double radius = hole + (int(i) == touched_ ? 36 : 32);
            // Turns the 2 px gap into an angle at the middle of the ring. For a resting slice that
            // radius is (28 + 60) / 2 = 44, so the gap is about 2.6 degrees. A pie with one entry
            // gets no gap.
            const double gapDegrees = sizes_.size() > 1 ? gap / ((hole + radius) / 2) * 180 / M_PI : 0;
            // Half the gap comes off each side. The sweep is negative because Qt counts angles
            // counter-clockwise and the slices run clockwise; a slice thinner than the gap gets a
            // sweep of zero rather than one that turns back on itself.
            const double a0 = start - gapDegrees / 2, sweep = -std::max(0.0, span - gapDegrees);
            QPainterPath slice;
            // Moves to the start of the outer arc without drawing; a plain arcTo would first draw
            // a line from the path's origin.
            slice.arcMoveTo(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), a0);
            slice.arcTo(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), a0, sweep);
            // The inner arc runs backwards, from the slice's end to its start, so that the outline
            // closes into a ring segment. arcTo adds the straight edge between the two arcs.
            slice.arcTo(QRectF(c.x() - hole, c.y() - hole, 2 * hole, 2 * hole), a0 + sweep, -sweep);
            slice.closeSubpath();
            p.fillPath(slice, palette_(i, t));
            // The percentage is centred in the middle of the ring. The sine is subtracted because
            // screen y grows downwards while the angles grow upwards.
            const double mid = (a0 + sweep / 2) * M_PI / 180, r = (hole + radius) / 2;
            const QPointF at(c.x() + r * std::cos(mid), c.y() - r * std::sin(mid));
            p.setPen(Qt::white);
            p.setFont(AppTypography::figures(10, 700));
            p.drawText(QRectF(at.x() - 20, at.y() - 8, 40, 16), Qt::AlignCenter,
                       common::toPersianDigits(qRound64(percentages_[i])) + QStringLiteral("٪"));
            // Advances by the full span, not by the shortened sweep, so the gaps do not add up and
            // shift later slices.
            start -= span;
        }
    }

    // Finds the slice under a position, or -1. It uses the same full spans as painting, so a gap
    // belongs to the slices beside it and there is no dead strip between them.
    int sectionAt(QPointF pos) const {
        const double sum = total();
        const QPointF c = QRectF(rect()).center();
        const double dx = pos.x() - c.x(), dy = c.y() - pos.y();
        const double distance = std::hypot(dx, dy);
        // The outer limit is the hovered radius for all slices, so a slice that has grown stays
        // hovered when the pointer is on its extra 4 px rather than flickering.
        if (sum <= 0 || distance < 28 || distance > 28 + 36) return -1;
        // Clockwise from the top, in degrees.
        double angle = 90 - std::atan2(dy, dx) * 180 / M_PI;
        // Brings the angle into 0 to 360. Three o'clock gives 90 - 0 = 90; nine o'clock gives 90 -
        // 180 = -90, which becomes 270.
        if (angle < 0) angle += 360;
        double start = 0;
        for (std::size_t i = 0; i < sizes_.size(); ++i) {
            const double span = 360.0 * std::max(0.0, sizes_[i]) / sum;
            if (span > 0 && angle >= start && angle < start + span) return int(i);
            start += span;
        }
        // Reached when rounding leaves the sum of the spans a hair short of the full circle.
        return -1;
    }

    void mouseMoveEvent(QMouseEvent *e) override { setTouched(sectionAt(e->position())); }
    void mousePressEvent(QMouseEvent *e) override { setTouched(sectionAt(e->position())); }
    // Releasing the button drops the highlight even with the pointer still on the slice; the next
    // move brings it back.
    void mouseReleaseEvent(QMouseEvent *) override { setTouched(-1); }
    void leaveEvent(QEvent *) override { setTouched(-1); }

private:
    void setTouched(int i) {
        // Mouse moves within one slice end here and cost no repaint.
        if (i == touched_) return;
        touched_ = i;
        update();
    }

    std::vector<double> sizes_;
    std::vector<double> percentages_;
    Palette palette_;
    int touched_ = -1;
};

// The colour comes as a role, so a legend dot takes its colour from the theme like the slice it
// explains. A radius of half the 10 px side makes it a disc.
QWidget *dot(ThemedLabel::ColorRole colour) {
    auto *d = new QWidget;
    d->setFixedSize(10, 10);
    styleSheetFromTheme(d, [colour](const ThemeData &t) {
        return QStringLiteral("background:%1;border-radius:5px;").arg(colour(t).name());
    });
    return d;
}

// Each share is rounded on its own, so a legend need not add up to 100: three times 33.3 shows as
// 33, 33 and 33.
QString percentText(double percentage) { return common::toPersianDigits(qRound64(percentage)) + QStringLiteral("٪"); }

QWidget *pieRow(AnalyticsPie *pie, QVBoxLayout *legend) {
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppSpacing::ml);
    row->addWidget(pie, 0, Qt::AlignTop);
    // The stretch goes in after the caller has added its lines and holds them at the top, so the
    // legend must be complete before this call.
    legend->addStretch();
    row->addLayout(legend, 1);
    return w;
}

// A type without a translation is shown as it came, so an unfamiliar service type is still listed.
QString fulfillmentLabel(const QString &type) {
    if (type == u"dine_in") return QStringLiteral("سالن");
    if (type == u"takeaway") return QStringLiteral("بیرون‌بر");
    if (type == u"delivery") return QStringLiteral("ارسال");
    return type;
}

// A KPI tile: tinted box, icon, value with its unit, label.
class KpiTile : public QWidget {
public:
    // `name` becomes the object name of the tile, and with "Value" and "Unit" added, that of its
    // labels. The one colour role serves the figure, the unit and the tinted box.
    KpiTile(const QString &name, const QString &labelText, const QString &value, const QString &unit, AppIcon icon,
            ColorRole colour)
        : colour_(std::move(colour)), icon_(icon) {
        setObjectName(name);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(AppSpacing::card());
        col->setSpacing(AppSpacing::xs);
        glyph_ = new QLabel;
        glyph_->setFixedSize(18, 18);
        col->addWidget(glyph_);
        auto *line = new QHBoxLayout;
        line->setSpacing(AppSpacing::xs);
        auto *v = new ThemedLabel(value, AppTypography::figures(17, 700), colour_);
        v->setObjectName(name + QStringLiteral("Value"));
        v->setElide(true);
        // As wide as its text while there is room, cut with an ellipsis when not.
        v->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        line->addWidget(v, 0, Qt::AlignBottom);
        if (!unit.isEmpty()) {
            auto *u = new ThemedLabel(unit, AppTypography::font(12, 600), colour_);
            u->setObjectName(name + QStringLiteral("Unit"));
            line->addWidget(u, 0, Qt::AlignBottom);
        }
        // Takes up the spare width, so the unit stays right beside the figure instead of drifting
        // to the far edge.
        line->addStretch(1);
        col->addLayout(line);
        auto *l = new ThemedLabel(labelText, AppTypography::font(12, 500), roles::onSurfaceVariant);
        l->setElide(true);
        col->addWidget(l);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        // The icon is rendered on the first paint and kept. Without the flag each paint would set
        // the pixmap again, and that asks for yet another repaint of the label.
        if (!shownIcon_) {
            shownIcon_ = true;
            glyph_->setPixmap(AppIcons::icon(icon_, 18, t.colors.onSurfaceVariant).pixmap(18, 18));
        }
        const QColor c = colour_(t);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(withOpacity(c, t.isDark ? 0.16 : 0.08));
        p.setPen(QPen(withOpacity(c, t.isDark ? 0.35 : 0.18), 1));
        // The half-pixel inset puts the 1 px border on whole pixels and keeps it inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppRadius::md, AppRadius::md);
    }
    void changeEvent(QEvent *e) override {
        // Marks the icon as stale, so the next paint renders it in the new theme's colour.
        if (e->type() == QEvent::PaletteChange) shownIcon_ = false;
        QWidget::changeEvent(e);
    }

private:
    ColorRole colour_;
    AppIcon icon_;
    QLabel *glyph_;
    bool shownIcon_ = false;
};

// A top item's bar: the track and its fill from the start (right) side.
class TopItemBar : public QWidget {
public:
    // `fill` is a share of the width from 0 to 1, as topItemBarFill returns it. It is also set as
    // a property, so it can be read from outside without knowing this class.
    explicit TopItemBar(double fill) : fill_(fill) {
        setFixedHeight(4);
        setObjectName(QStringLiteral("topItemBar"));
        setProperty("fill", fill);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.colors.surfaceContainerHighest);
        p.drawRoundedRect(QRectF(rect()), 2, 2);
        const double w = width() * fill_;
        // Longer bars are also stronger in colour: a fill of 0.5 is painted at 0.85 opacity, a
        // full one at 1.
        p.setBrush(withOpacity(seriesGreen(t), std::min(1.0, 0.7 + 0.3 * fill_)));
        // Painting does not mirror by itself, so in a right-to-left layout the fill is moved to
        // the right edge by hand.
        const double x = layoutDirection() == Qt::RightToLeft ? width() - w : 0;
        p.drawRoundedRect(QRectF(x, 0, w, height()), 2, 2);
    }

private:
    double fill_;
};

QString tooltipOf(const QString &first, const QString &spans) { return first + u'\n' + spans; }

} // namespace

QColor seriesGreen(const ThemeData &t) { return t.hues.teal; }
// Takes the brightness instead of a theme, so unlike its neighbours it cannot serve as a colour
// role directly; the delivered tile wraps it in a lambda.
QColor deliveredGreen(bool dark) { return AppTheme::forBrightness(dark).status.success; }
QColor peakAmber(const ThemeData &t) { return t.status.warning; }
QColor cancelRed(const ThemeData &t) { return t.status.danger; }

// Colours go by position in the list, not by service type, and repeat after four: index 4 gets
// teal again. The pie and its legend both call this with the same index, which keeps them matched.
QColor fulfillmentColour(std::size_t i, const ThemeData &t) {
    const ThemeHueColors &h = t.hues;
    const QColor palette[] = {h.teal, h.sky, h.amber, h.indigo};
    return palette[i % 4];
}

QColor sourceColour(std::size_t i, const ThemeData &t) {
    const ThemeHueColors &h = t.hues;
    const QColor palette[] = {h.indigo, h.teal, h.sky, h.amber, h.rose, h.green};
    return palette[i % 6];
}

// A date the formatter returns empty for is shown in its raw form, so the axis does not lose the
// label.
QString analyticsAxisDate(const QString &date) {
    const QString text = AppDateFormatter::formatJalaliMonthDay(QVariant(date));
    return text.isEmpty() ? date : text;
}

QString analyticsTooltipDate(const QString &date) {
    const QString text = AppDateFormatter::formatJalaliFullNamed(QVariant(date));
    return text.isEmpty() ? date : text;
}

// The step between labels that leaves about `per` of them: 30 points at 5 give a step of 6, with
// labels at 0, 6, 12, 18 and 24. No points still give 1. The cap of 30 means that very long ranges
// show more than `per` labels.
int analyticsLabelInterval(std::size_t n, int per) {
    const double k = std::ceil(double(n) / double(per));
    return int(std::clamp(k, 1.0, 30.0));
}

// Widths are fixed by the number of bars and do not depend on the chart's width: 7 bars are 18 px
// wide each, 31 bars 7 px, which is 217 px in total before any spacing.
double ordersCountBarWidth(std::size_t n) {
    if (n <= 7) return 18;
    if (n <= 14) return 12;
    if (n <= 31) return 7;
    return 4;
}

AnalyticsChartPlan dailyRevenueChartPlan(const std::vector<DailyRevenuePoint> &points) {
    AnalyticsChartPlan s;
    s.kind = AnalyticsChartPlan::Kind::line;
    s.height = 200;
    double max = 0;
    for (const auto &p : points)
        max = std::max(max, p.revenue);
    for (const auto &p : points) {
        s.values.push_back(p.revenue);
        s.bottomLabels << analyticsAxisDate(p.date);
        s.tooltips.push_back(tooltipOf(analyticsTooltipDate(p.date),
                                       MoneyFormatter::formatPrice(p.revenue) + QStringLiteral(" تومان\n") +
                                           common::toPersianDigits(p.ordersCount) +
                                           QStringLiteral(" سفارش ثبت‌شده")));
    }
    // The 18 % of headroom keeps the highest point off the top edge. With no revenue the scale is
    // 1, so the line lies flat on the baseline and nothing divides by zero.
    s.yMax = max > 0 ? 1.18 * max : 1;
    // About four grid lines: a maximum of 1,000,000 gives a step of 250,000, and the fourth line
    // meets the highest point.
    s.gridEvery = max > 0 ? niceCeil(max / 4) : 1;
    s.leftAxisWidth = 38;
    s.bottomAxisHeight = 36;
    s.labelEvery = analyticsLabelInterval(points.size(), 5);
    // Longer series drop the dots, which would otherwise crowd the line.
    s.dots = points.size() <= 15;
    return s;
}

AnalyticsChartPlan ordersCountChartPlan(const std::vector<DailyRevenuePoint> &points) {
    AnalyticsChartPlan s;
    s.kind = AnalyticsChartPlan::Kind::bars;
    s.height = 180;
    qint64 max = 0;
    for (const auto &p : points)
        max = std::max(max, p.ordersCount);
    for (const auto &p : points) {
        s.values.push_back(double(p.ordersCount));
        s.bottomLabels << analyticsAxisDate(p.date);
        s.tooltips.push_back(
            tooltipOf(analyticsTooltipDate(p.date), common::toPersianDigits(p.ordersCount) + QStringLiteral(" سفارش")));
    }
    // A maximum of 12 gives a top of 15 and a step of 3, so lines at 3, 6, 9, 12 and 15. Without
    // orders the axis still reads 1 to 5 rather than being blank.
    s.yMax = max > 0 ? 1.25 * double(max) : 5;
    s.gridEvery = max > 0 ? niceCeil(double(max) / 4) : 1;
    s.leftAxisWidth = 28;
    s.bottomAxisHeight = 36;
    s.labelEvery = analyticsLabelInterval(points.size(), 5);
    s.barWidth = ordersCountBarWidth(points.size());
    s.barRadius = 4;
    // A single shade is enough, as seriesShade repeats the last one for the remaining bars.
    s.shades = {0.85};
    return s;
}

AnalyticsChartPlan aovChartPlan(const std::vector<AovTrendPoint> &points) {
    AnalyticsChartPlan s;
    s.kind = AnalyticsChartPlan::Kind::line;
    s.height = 170;
    double max = 0;
    for (const auto &p : points)
        max = std::max(max, p.aov);
    for (const auto &p : points) {
        s.values.push_back(p.aov);
        s.bottomLabels << analyticsAxisDate(p.date);
        s.tooltips.push_back(
            tooltipOf(analyticsTooltipDate(p.date),
                      QStringLiteral("AOV: ") + MoneyFormatter::formatPrice(p.aov) + QStringLiteral(" تومان")));
    }
    s.yMax = max > 0 ? 1.2 * max : 1;
    // The chart is lower than the revenue one, so it aims at three lines: a maximum of 90 gives a
    // step of 30 under a top of 108.
    s.gridEvery = max > 0 ? niceCeil(max / 3) : 1;
    s.leftAxisWidth = 38;
    s.bottomAxisHeight = 36;
    s.labelEvery = analyticsLabelInterval(points.size(), 4);
    s.dots = points.size() <= 15;
    // Paints the line in the primary colour, which sets it apart from the revenue line in the
    // series green.
    s.lineInPrimary = true;
    return s;
}

AnalyticsChartPlan hourlyChartPlan(const std::vector<HourlyDistributionPoint> &points) {
    AnalyticsChartPlan s;
    s.kind = AnalyticsChartPlan::Kind::bars;
    s.height = 130;
    qint64 max = 0;
    for (const auto &p : points)
        max = std::max(max, p.ordersCount);
    for (const auto &p : points) {
        s.values.push_back(double(p.ordersCount));
        // Only hours divisible by 3 get a text. The others add an empty string, because labels are
        // looked up by position and the list must stay as long as the values.
        s.bottomLabels << (p.hour % 3 == 0 ? common::toPersianDigits(p.hour) + QStringLiteral(":۰۰") : QString());
        // Busier hours are darker: series green from 30 % to opaque.
        const double t = max >= 1 ? double(p.ordersCount) / double(max) : 0.0;
        // With a busiest hour of 10 orders, an hour with 5 gets 0.3 + 0.7 × 0.5 = 0.65. The floor
        // of 0.3 keeps quiet hours visible.
        s.shades.push_back(0.3 + 0.7 * std::clamp(t, 0.0, 1.0));
    }
    // The tooltip of a bar shows the point at the list position of its hour.
    for (const auto &p : points) {
        const auto at = std::size_t(std::max<qint64>(0, p.hour));
        const HourlyDistributionPoint &shown = at < points.size() ? points[at] : p;
        s.tooltips.push_back(
            tooltipOf(QStringLiteral("ساعت ") + common::toPersianDigits(p.hour) + QStringLiteral(":۰۰"),
                      common::toPersianDigits(shown.ordersCount) + QStringLiteral(" سفارش")));
    }
    s.yMax = max > 0 ? 1.25 * double(max) : 5;
    // A step of 0 turns the grid off, and with it the left labels, so no width is set aside for
    // them.
    s.gridEvery = 0;
    s.leftAxisWidth = 0;
    s.bottomAxisHeight = 30;
    s.slantedLabels = false;
    s.barWidth = 9;
    s.barRadius = 3;
    return s;
}

// 300 against a reference of 1000 fills 0.3 of the track. The floor of 0.02 leaves a visible
// sliver for tiny amounts and for a reference of zero; anything above the reference stops at a
// full bar.
double topItemBarFill(double revenue, double reference) {
    const double ratio = reference > 0 ? revenue / reference : 0;
    return std::clamp(ratio, 0.02, 1.0);
}

QWidget *revenueKpiSummaryCard(const OrderAnalyticsSummary &s) {
    auto *c = card(AppIcon::payments, QStringLiteral("عملکرد فروش و درآمد"),
                   QStringLiteral("شاخص‌های کلیدی و حجم فروش دوره"), "revenueKpiCard");
    auto *gross = new QHBoxLayout;
    gross->setSpacing(AppSpacing::s);
    auto *figure = label(MoneyFormatter::formatPrice(s.grossRevenue), AppTypography::figures(26, 700), seriesGreen);
    figure->setObjectName(QStringLiteral("grossRevenue"));
    // The headline amount must stay on one line; label() would let it wrap.
    figure->setWordWrap(false);
    gross->addWidget(figure, 0, Qt::AlignBaseline);
    gross->addWidget(
        label(QStringLiteral("تومان (درآمد ناخالص)"), AppTypography::font(13, 500), roles::onSurfaceVariant), 1,
        Qt::AlignBaseline);
    c->contentLayout()->addLayout(gross);
    auto *divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setObjectName(QStringLiteral("kpiDivider"));
    // Asks Qt to paint the style sheet's background on this bare widget. The half-transparent grey
    // below it shows on both light and dark cards.
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background: rgba(127,127,127,0.25);"));
    c->contentLayout()->addWidget(divider);
    auto *grid = new QGridLayout;
    grid->setSpacing(AppSpacing::m);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->addWidget(new KpiTile(QStringLiteral("kpiOrders"), QStringLiteral("تعداد سفارشات"),
                                common::toPersianDigits(s.totalOrders), {}, AppIcon::receiptLong, roles::primary),
                    0, 0);
    grid->addWidget(new KpiTile(QStringLiteral("kpiAverage"), QStringLiteral("میانگین سفارش"),
                                MoneyFormatter::formatPrice(s.averageOrderValue), QStringLiteral("ت"),
                                AppIcon::trendingUp, seriesGreen),
                    0, 1);
    grid->addWidget(new KpiTile(QStringLiteral("kpiDelivered"), QStringLiteral("سفارش تحویلی"),
                                MoneyFormatter::formatPrice(s.deliveredRevenue), QStringLiteral("ت"),
                                AppIcon::checkCircleOutline,
                                [](const ThemeData &t) { return deliveredGreen(t.isDark); }),
                    1, 0);
    // A percentage, not a fraction: 12.34 is shown as 12.3 with red figures. Exactly 10 still
    // counts as amber, since the comparison below is strict.
    const double rate = s.cancellationRate;
    grid->addWidget(
        new KpiTile(QStringLiteral("kpiCancel"), QStringLiteral("نرخ لغو"),
                    MoneyFormatter::convertEnglishToPersianNumbers(QString::number(rate, 'f', 1)) + QStringLiteral("٪"),
                    {}, AppIcon::cancelCircle,
                    rate > 10 ? ThemedLabel::ColorRole(cancelRed) : ThemedLabel::ColorRole(peakAmber)),
        1, 1);
    c->contentLayout()->addLayout(grid);
    return c;
}

// `weekly` changes the title and nothing else; the points are drawn as given, so the caller must
// already have grouped them by week.
QWidget *dailyRevenueLineChart(const std::vector<DailyRevenuePoint> &points, bool weekly) {
    if (points.empty()) return new QWidget;
    auto *c =
        card(AppIcon::trendingUp, weekly ? QStringLiteral("روند درآمد هفتگی") : QStringLiteral("روند درآمد روزانه"),
             QStringLiteral("مجموع درآمد ناخالص در بازه انتخابی"), "dailyRevenueChart");
    c->contentLayout()->addWidget(new AnalyticsChart(dailyRevenueChartPlan(points), true));
    return c;
}

// Reads the same points as the revenue chart but plots their order counts, hence the plain number
// axis.
QWidget *ordersCountBarChart(const std::vector<DailyRevenuePoint> &points, bool weekly) {
    if (points.empty()) return new QWidget;
    auto *c = card(
        AppIcon::analytics, weekly ? QStringLiteral("تعداد سفارشات هفتگی") : QStringLiteral("تعداد سفارشات روزانه"),
        QStringLiteral("حجم و تعداد فاکتورهای ثبت‌شده در دوره"), "ordersCountChart");
    c->contentLayout()->addWidget(new AnalyticsChart(ordersCountChartPlan(points), false));
    return c;
}

QWidget *fulfillmentPieChart(const std::vector<FulfillmentBreakdownItem> &items) {
    if (items.empty()) return new QWidget;
    auto *c = card(AppIcon::fastfood, QStringLiteral("نوع سرویس‌دهی"),
                   QStringLiteral("سهم روش‌های تحویل و سرویس سفارش‌ها"),
                   "fulfillmentChart", true);
    std::vector<double> sizes, percentages;
    auto *legend = new QVBoxLayout;
    legend->setSpacing(AppSpacing::sm);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto &item = items[i];
        // Captures the index by value: the role is called long after the loop has moved on, and
        // has to give this entry's colour.
        const auto colour = [i](const ThemeData &t) { return fulfillmentColour(i, t); };
        sizes.push_back(item.revenue); // slices by money, not by count
        percentages.push_back(item.percentage);
        auto *line = new QHBoxLayout;
        line->setSpacing(AppSpacing::s);
        line->addWidget(dot(colour));
        auto *name = label(fulfillmentLabel(item.type), AppTypography::font(13, 700));
        name->setElide(true);
        line->addWidget(name, 1);
        line->addWidget(label(percentText(item.percentage), AppTypography::figures(13, 700), colour));
        legend->addLayout(line);
        auto *detail = label(common::toPersianDigits(item.count) + QStringLiteral(" سفارش، ") +
                                 MoneyFormatter::formatCompact(item.revenue) + QStringLiteral(" ت"),
                             AppTypography::figures(11.5), roles::onSurfaceVariant);
        detail->setElide(true);
        legend->addWidget(detail);
    }
    // Built after the loop because the pie copies both lists; entries added later would not reach
    // it.
    c->contentLayout()->addWidget(pieRow(new AnalyticsPie(sizes, percentages, fulfillmentColour), legend));
    return c;
}

QWidget *orderSourcePieChart(const std::vector<SourceBreakdownItem> &items) {
    if (items.empty()) return new QWidget;
    auto *c =
        card(AppIcon::storefront, QStringLiteral("کانال‌های سفارش‌گیری"),
             QStringLiteral("تفکیک سفارش‌ها بر اساس منبع ثبت (QR، صندوق و ...)"),
             "sourceChart", true);
    std::vector<double> sizes, percentages;
    auto *legend = new QVBoxLayout;
    legend->setSpacing(AppSpacing::sm);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto &item = items[i];
        const auto colour = [i](const ThemeData &t) { return sourceColour(i, t); };
        sizes.push_back(double(item.count)); // slices by count, not by money
        percentages.push_back(item.percentage);
        auto *line = new QHBoxLayout;
        line->setSpacing(AppSpacing::s);
        line->addWidget(dot(colour));
        auto *name = label(item.label(), AppTypography::font(13, 700));
        name->setElide(true);
        line->addWidget(name, 1);
        line->addWidget(label(percentText(item.percentage), AppTypography::figures(13, 700), colour));
        // The count follows the percentage, since the slices here are sized by count.
        line->addWidget(label(QStringLiteral("(") + common::toPersianDigits(item.count) + u')',
                              AppTypography::figures(12), roles::onSurfaceVariant));
        legend->addLayout(line);
    }
    c->contentLayout()->addWidget(pieRow(new AnalyticsPie(sizes, percentages, sourceColour), legend));
    return c;
}

QWidget *topSellingItemsCard(const std::vector<TopSellingItem> &items) {
    if (items.empty()) return new QWidget;
    auto *c = card(AppIcon::trophy, QStringLiteral("پرفروش‌ترین آیتم‌ها"),
                   QStringLiteral("۱۰ آیتم برتر بر اساس میزان درآمد و تعداد فروش"), "topItemsCard");
    // The bars are measured against the first item, so the list should arrive sorted by revenue,
    // highest first; it is not sorted here. An item with more revenue than the first would just
    // show a full bar.
    const double reference = items.front().revenue;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto &item = items[i];
        const int rank = int(i) + 1;
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::sm);
        auto *rankLabel =
            label(common::toPersianDigits(rank), AppTypography::figures(13, 700),
                  rank <= 3 ? ThemedLabel::ColorRole(peakAmber) : ThemedLabel::ColorRole(roles::onSurfaceVariant));
        // One width for all ranks keeps the names aligned when the rank grows to two digits.
        rankLabel->setFixedWidth(24);
        rankLabel->setObjectName(QStringLiteral("topItemRank"));
        row->addWidget(rankLabel, 0, Qt::AlignTop);
        auto *col = new QVBoxLayout;
        col->setSpacing(AppSpacing::xs);
        auto *line = new QHBoxLayout;
        auto *name = label(item.foodName, AppTypography::font(13, 700));
        name->setElide(true);
        line->addWidget(name, 1);
        line->addWidget(label(MoneyFormatter::formatCompact(item.revenue) + QStringLiteral(" ت"),
                              AppTypography::figures(13, 700), seriesGreen));
        col->addLayout(line);
        col->addWidget(new TopItemBar(topItemBarFill(item.revenue, reference)));
        col->addWidget(label(common::toPersianDigits(item.quantitySold) + QStringLiteral(" عدد"),
                             AppTypography::figures(11.5), roles::onSurfaceVariant));
        row->addLayout(col, 1);
        c->contentLayout()->addLayout(row);
    }
    return c;
}

// Lists the hours with at least 75 % of the busiest hour's orders, in the order of the points.
// With a maximum of 20, hours with 15 orders or more qualify, so there can be several peaks.
std::vector<qint64> peakHours(const std::vector<HourlyDistributionPoint> &points) {
    qint64 max = 0;
    for (const auto &p : points)
        max = std::max(max, p.ordersCount);
    std::vector<qint64> out;
    // Without this return a day without orders would make each hour a peak, as 0 >= 0 holds.
    if (max <= 0) return out;
    for (const auto &p : points)
        if (double(p.ordersCount) >= 0.75 * double(max)) out.push_back(p.hour);
    return out;
}

QWidget *hourlyHeatmapCard(const std::vector<HourlyDistributionPoint> &points) {
    if (points.empty()) return new QWidget;
    auto *c =
        card(AppIcon::clock, QStringLiteral("توزیع ساعتی سفارشات"),
             QStringLiteral("شناسایی و تحلیل ساعات اوج سفارش‌گیری"), "hourlyCard");
    c->contentLayout()->addWidget(new AnalyticsChart(hourlyChartPlan(points), false));
    const auto peaks = peakHours(points);
    // The caption is left out when there are no peaks; the chart above it is still shown with its
    // empty bars.
    if (!peaks.empty()) {
        QStringList hours;
        for (qint64 h : peaks)
            hours << common::toPersianDigits(h) + QStringLiteral(":۰۰");
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::s);
        row->addWidget(new AppIconView(AppIcon::flame, 16, peakAmber));
        auto *caption = label(QStringLiteral("اوج کاری: "), AppTypography::font(13), roles::onSurfaceVariant);
        caption->setWordWrap(false);
        row->addWidget(caption);
        auto *list = label(hours.join(QStringLiteral("، ")), AppTypography::figures(13, 700), peakAmber);
        list->setObjectName(QStringLiteral("peakHours"));
        list->setElide(true);
        row->addWidget(list, 1);
        c->contentLayout()->addLayout(row);
    }
    return c;
}

// Unlike the other cards this one returns null, both for an empty list and when no average is
// above zero. The caller must check before adding it to a layout.
QWidget *aovTrendCard(const std::vector<AovTrendPoint> &points) {
    const bool any = std::any_of(points.begin(), points.end(), [](const AovTrendPoint &p) { return p.aov > 0; });
    if (!any) return nullptr;
    auto *c = card(AppIcon::trendingUp, QStringLiteral("میانگین ارزش سفارش"),
                   QStringLiteral("روند مبلغ سبد خرید به ازای هر سفارش (AOV)"), "aovCard");
    c->contentLayout()->addWidget(new AnalyticsChart(aovChartPlan(points), true));
    return c;
}

} // namespace qiro::app::orders
