/*
 * Turns the chart data of one executed action into a card with a title line, an optional subtitle
 * and a Qt chart. The type string picks one of three branches, line, bar or pie, each of which
 * reads its own array, builds a series and connects hovering to a tooltip or a highlighted slice.
 * Line and bar share one value-axis builder, while bar and pie share the colour lookup. Ownership
 * passes down from the card to the view, the chart and its series, and the hover handlers keep
 * copies of the entries because they outlive the call.
 */
#include "features/assistant/presentation/ai_chart_card.h"
#include "features/assistant/presentation/ai_chat_parts.h"
#include "features/assistant/presentation/ai_chat_view_deps.h"

#include "common/json/lenient.h"
#include "core/analytics/interaction_tracker.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/widgets/app_icons.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPainter>
#include <QPieLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QStackedBarSeries>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::assistant {

using namespace chat_parts;

namespace {

// The colours are given as functions of the theme, not as fixed values.
AiCardFrame *neutralCard(QWidget *parent) {
    return new AiCardFrame([](const ThemeData &t) { return t.colors.surface; },
                           [](const ThemeData &t) { return t.colors.outlineVariant; }, parent);
}

} // namespace

// A known name wins over the index; an empty or unknown one falls back to the palette by place, so
// neighbouring entries still differ.
QColor aiChartColour(const ThemeData &t, const QString &token, int index) {
    // Series colours are named by the answer; each name is one of the theme's hues.
    const auto &h = t.hues;
    if (token == u"primary") return t.colors.primary;
    if (token == u"amber") return h.amber;
    if (token == u"emerald") return h.emerald;
    if (token == u"rose") return h.rose;
    if (token == u"sky" || token == u"blue") return h.sky;
    if (token == u"purple") return t.accent.solid;
    const QColor palette[] = {t.colors.primary, h.sky, h.amber, h.emerald, h.lavender, h.rose};
    // The second modulo keeps a negative index in range: 7 gives 1, and -1 gives 5 instead of
    // reading before the array.
    return palette[((index % 6) + 6) % 6];
}

// Missing data is tolerated: no chart becomes an empty object and no type becomes "line". A type
// outside the three handled ones matches no branch, which leaves the title above an empty plot.
QWidget *buildChartCard(const AiExecutedAction &action, const AiChatViewDeps &deps, QWidget *parent) {
    const Json chart = action.chart().value_or(Json::object());
    const QString type = action.chartType().value_or(QStringLiteral("line"));
    auto *card = neutralCard(parent);
    card->setShadow(true);
    card->setObjectName(QStringLiteral("ai_chart_card_") + type);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(AppSpacing::all(AppSpacing::sm));
    col->setSpacing(AppSpacing::xxs);
    // Brightness is read once, and the colours handed to the chart below are plain values taken
    // from that theme.
    const bool dark = chatIsDark(parent);
    const QString title =
        lenient::present(chart, "title") ? lenient::textFormOr(chart, "title") : QStringLiteral("نمودار تحلیلی");
    auto *titleLabel = chatLabel(title, 12, 700, card);
    titleLabel->setWordWrap(false);
    const AppIcon kindIcon = type == u"pie"   ? AppIcon::insights
                             : type == u"bar" ? AppIcon::analytics
                                              : AppIcon::trendingUp;
    col->addWidget(iconLine(kindIcon, 16, th(dark).accent.solid, titleLabel, card));
    const QString subtitle = lenient::textFormOr(chart, "subtitle");
    if (!subtitle.isEmpty()) {
        auto *sub = chatLabel(subtitle, 11, 400, card, th(dark).colors.onSurfaceVariant);
        sub->setObjectName(QStringLiteral("ai_chart_subtitle"));
        col->addWidget(sub);
    }
    // The entries that are objects, in order; their place picks the palette colour.
    const auto entriesOf = [&chart](const char *key) {
        QList<Json> out;
        if (chart.contains(key) && chart[key].is_array())
            for (const Json &e : chart[key])
                if (e.is_object()) out << e;
        return out;
    };
    // Captures nothing, so the line's hover handler can keep a copy of it after this function
    // returns.
    const auto valueOf = [](const Json &e) { return lenient::numberOr(e, "value", 0, lenient::NumericText::accepted); };
    const auto tokenOf = [](const Json &e) { return lenient::textFormOr(e, "color_token"); };
    auto *qchart = new QChart;
    // Only the pie needs a legend; the line and the bars name their entries on the bottom axis.
    qchart->legend()->setVisible(type == u"pie");
    qchart->legend()->setAlignment(Qt::AlignRight);
    qchart->setBackgroundVisible(false);
    qchart->setMargins(QMargins(0, 0, 0, 0));
    // Series changes (a touched slice standing out, the bars and line coming in) run 150 ms, linear.
    qchart->setAnimationOptions(QChart::SeriesAnimations);
    qchart->setAnimationDuration(AiChartAnimation::kDurationMs);
    qchart->setAnimationEasingCurve(QEasingCurve::Linear);
    // Axis figures in Persian digits, as the rest of the card.
    qchart->setLocale(QLocale(QLocale::Persian, QLocale::Iran));
    qchart->setLocalizeNumbers(true);
    const QColor axisText = th(dark).colors.onSurfaceVariant;
    const QFont small = AppTypography::font(10);
    // The value axis from 0 to `top`, a grid line every ceil(M / 4) units.
    const auto valueAxis = [&](double most, double headroom) {
        auto *y = new QValueAxis;
        y->setLabelsFont(small);
        y->setLabelsColor(axisText);
        y->setLabelFormat(QStringLiteral("%.0f"));
        // When no value is above zero, the range 0 to 1 with step 1 avoids an empty axis and a
        // zero interval.
        const double step = most > 0 ? std::ceil(most / 4) : 1;
        y->setRange(0, most > 0 ? most * headroom : 1);
        // Dynamic ticks count from the anchor at 0 by a whole step, so the labels lose nothing by
        // being printed without decimals.
        y->setTickType(QValueAxis::TicksDynamic);
        y->setTickAnchor(0);
        y->setTickInterval(step);
        return y;
    };
    if (type == u"line") {
        const QList<Json> points = entriesOf("points");
        auto *upper = new QLineSeries;
        double most = 0;
        QStringList labels;
        for (int i = 0; i < points.size(); ++i) {
            // The x value is the entry's index, not a date or a quantity; the axis labels and the
            // hover lookup both depend on this.
            upper->append(i, valueOf(points[i]));
            most = std::max(most, valueOf(points[i]));
            labels << lenient::textFormOr(points[i], "label");
        }
        // The line in the app's green over a fill fading to nothing below it.
        auto *area = new QAreaSeries(upper);
        upper->setParent(area); // the area series does not own its line
        const QColor green = th(dark).colors.primary;
        area->setPen(QPen(green, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QLinearGradient fade(QPointF(0, 0), QPointF(0, 1));
        // In this mode the gradient runs over the filled shape's own box, 0 at the top and 1 at
        // the bottom, whatever the chart's size in pixels.
        fade.setCoordinateMode(QGradient::ObjectBoundingMode);
        fade.setColorAt(0, withOpacity(green, 0.25));
        fade.setColorAt(1, withOpacity(green, 0));
        area->setBrush(fade);
        // Dots mark the single points only up to ten of them; a longer line is drawn bare.
        area->setPointsVisible(points.size() <= 10);
        qchart->addSeries(area);
        // A label every ceil(count / 5) points, each whole.
        auto *x = new QCategoryAxis;
        // A single point would otherwise give a range from 0 to 0, so the axis is at least one
        // unit long.
        x->setRange(0, std::max<qsizetype>(1, points.size() - 1));
        x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        x->setStartValue(-1); // each label stands on its point, the first at 0
        x->setLabelsFont(small);
        x->setLabelsColor(axisText);
        x->setGridLineVisible(false);
        // 30 points give a step of 34 / 5 = 6 and labels at 0, 6, 12, 18 and 24. The cap of 30
        // means that more than 150 points get more than five labels.
        const int every = std::clamp(int((points.size() + 4) / 5), 1, 30);
        for (int i = 0; i < points.size(); i += every) {
            // The axis keys its labels by text: a repeated or empty one is made unique unseen.
            QString label = labels[i].isEmpty() ? QString(QChar(0x200B)) : labels[i];
            // One more zero-width space is added until the text is new to the axis: a third "Mon"
            // ends up with two of them and still looks the same.
            while (x->categoriesLabels().contains(label))
                label += QChar(0x200B);
            x->append(label, i);
        }
        auto *y = valueAxis(most, 1.2);
        // The chart takes ownership of the axes here. Series and axes must both be in the chart
        // before attachAxis can link them.
        qchart->addAxis(x, Qt::AlignBottom);
        qchart->addAxis(y, Qt::AlignLeft);
        area->attachAxis(x);
        area->attachAxis(y);
        // The day's label and value show while the pointer rests on a point.
        QObject::connect(
            area, &QAreaSeries::hovered, card, [card, points, labels, valueOf](const QPointF &at, bool state) {
                // Rounds to the nearest index, so hovering at x = 2.4 shows point 2. Leaving the
                // line, or an index outside the list, clears the tooltip.
                const int i = int(std::lround(at.x()));
                if (!state || i < 0 || i >= points.size()) return card->setToolTip(QString());
                const QString shown = lenient::textFormOr(points[i], "formatted_value");
                // The point's own value: the pointer's height on the line is not it.
                card->setToolTip(
                    labels[i] + u'\n' +
                    (shown.isEmpty() ? QString::number(qint64(valueOf(points[i]))) + QStringLiteral(" تومان") : shown));
            });
    } else if (type == u"bar") {
        // One set per bar, stacked on nothing, so that each bar takes its own colour.
        const QList<Json> bars = entriesOf("bars");
        auto *series = new QStackedBarSeries;
        QStringList labels;
        double most = 0;
        for (int i = 0; i < bars.size(); ++i) {
            auto *set = new QBarSet(QString());
            // Three bars make the sets [a, 0, 0], [0, b, 0] and [0, 0, c]. Stacking them leaves
            // one visible piece per category, at full width, where grouped sets would stand side
            // by side.
            for (int j = 0; j < bars.size(); ++j)
                *set << (i == j ? valueOf(bars[i]) : 0.0);
            set->setColor(aiChartColour(th(dark), tokenOf(bars[i]), i));
            set->setBorderColor(Qt::transparent);
            series->append(set);
            most = std::max(most, valueOf(bars[i]));
            QString label = lenient::textFormOr(bars[i], "label");
            // Up to nine characters stay whole; ten or more become eight and an ellipsis. The
            // tooltip reads the entry again and so shows the full label.
            if (label.size() > 9) label = label.left(8) + QStringLiteral("…");
            labels << label;
        }
        series->setBarWidth(bars.size() > 4 ? 0.4 : 0.55);
        // The touched bar's label and figure; a bare whole number without one.
        QObject::connect(series, &QStackedBarSeries::hovered, card, [card, bars](bool state, int index, QBarSet *) {
            // The index is the category's, which equals the bar's place in the list because each
            // set holds one value per bar.
            if (!state || index < 0 || index >= bars.size()) return card->setToolTip(QString());
            const QString shown = lenient::textFormOr(bars[index], "formatted_value");
            card->setToolTip(lenient::textFormOr(bars[index], "label") + u'\n' +
                             (shown.isEmpty() ? QString::number(qint64(lenient::numberOr(
                                                    bars[index], "value", 0, lenient::NumericText::accepted)))
                                              : shown));
        });
        qchart->addSeries(series);
        auto *x = new QBarCategoryAxis;
        x->append(labels);
        x->setLabelsFont(small);
        x->setLabelsColor(axisText);
        x->setGridLineVisible(false);
        auto *y = valueAxis(most, 1.18);
        qchart->addAxis(x, Qt::AlignBottom);
        qchart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(x);
        series->attachAxis(y);
    } else if (type == u"pie") {
        // A ring with the legend beside it: label, then the share and the figure.
        const QList<Json> slices = entriesOf("slices");
        auto *series = new QPieSeries;
        series->setHoleSize(0.42);
        series->setPieSize(0.9);
        for (int i = 0; i < slices.size(); ++i) {
            const Json &e = slices[i];
            QString legend = lenient::textFormOr(e, "label");
            const QString shown = lenient::textFormOr(e, "formatted_value");
            // The share in the legend is the entry's own text, while the slice's angle comes from
            // its value against the sum of the values. With label "A", percentage "25" and figure
            // "500" the line reads "A  25% (500)".
            if (lenient::present(e, "percentage"))
                legend += QStringLiteral("  ") + lenient::textFormOr(e, "percentage") + QStringLiteral("% (") + shown +
                          QStringLiteral(")");
            else if (!shown.isEmpty())
                legend += QStringLiteral("  ") + shown;
            auto *slice = series->append(legend, valueOf(e));
            slice->setBrush(aiChartColour(th(dark), tokenOf(e), i));
            // A border in the card's surface colour looks like a gap between neighbouring slices.
            slice->setBorderColor(th(dark).colors.surface);
            slice->setBorderWidth(2);
            slice->setLabelVisible(false);
        }
        // The slice under the pointer stands out (28 to 34 of the radius) and its legend line turns bold.
        QObject::connect(series, &QPieSeries::hovered, card, [qchart, small](QPieSlice *slice, bool state) {
            // The distance is a fraction of the pie's radius, so 6 / 28 moves the slice out by
            // about 21 percent of it.
            slice->setExplodeDistanceFactor(6.0 / 28.0);
            slice->setExploded(state);
            // Qt keeps the legend entries apart from the slices, so the one to embolden is found
            // by comparing each marker's slice with the hovered one.
            const auto markers = qchart->legend()->markers(slice->series());
            for (QLegendMarker *marker : markers)
                if (auto *pie = qobject_cast<QPieLegendMarker *>(marker); pie && pie->slice() == slice) {
                    QFont f = small;
                    f.setWeight(state ? QFont::Bold : QFont::Medium);
                    pie->setFont(f);
                }
        });
        qchart->addSeries(series);
        qchart->legend()->setFont(small);
        qchart->legend()->setLabelColor(axisText);
    }
    // The view takes ownership of the chart, which had no parent until now, and the card owns the
    // view.
    auto *view = new QChartView(qchart, card);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedHeight(185);
    // Seen once, after the card's first frame; touched on each press on the chart.
    if (QPointer<InteractionTracker> tracker = deps.tracker) {
        const QString entity = action.tool + u'_' + type;
        QTimer::singleShot(0, card, [tracker, entity] {
            if (tracker) tracker->trackView(entity, QStringLiteral("ai_chart"));
        });
        // The filter goes on the viewport because that is the widget of a graphics view that
        // receives the mouse events; the view owns the filter.
        view->viewport()->installEventFilter(new AiTapFilter(
            [tracker, entity] {
                if (tracker) tracker->trackClick(entity, QStringLiteral("ai_chart"));
            },
            view));
    }
    view->setStyleSheet(QStringLiteral("background: transparent;"));
    // Stops the chart from inheriting a right-to-left layout from the widgets around it.
    view->setLayoutDirection(Qt::LeftToRight);
    col->addWidget(view);
    return card;
}

} // namespace qiro::app::assistant
