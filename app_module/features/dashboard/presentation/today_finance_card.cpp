/*
 * Paints today's finance figures by hand: a header with an optional margin pill, a bar with the
 * shares of cost and profit, and five value tiles. Nothing is cached between paints, so
 * setFinance() only swaps the data and asks for a repaint, plus a new layout when the height
 * changes. The size hint and the painting use the same fixed row heights and gaps, so a change to
 * one has to be made in the other.
 */
#include "features/dashboard/presentation/dashboard_card_paint.h"
#include "features/dashboard/presentation/dashboard_cards.h"

#include "core/theme/app_theme.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace qiro::app::dashboard {

// The width class is fixed for the life of the card; another arrangement needs a new card.
TodayFinanceCard::TodayFinanceCard(DashboardFinanceSummary finance, bool wide, QWidget *parent)
    : QWidget(parent), f_(std::move(finance)), wide_(wide) {
    setObjectName(QStringLiteral("todayFinanceCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TodayFinanceCard::setFinance(DashboardFinanceSummary finance) {
    if (finance == f_) return;
    // The old hint has to be taken before the data is replaced. It changes only when the bar's
    // space comes or goes, so ordinary new figures repaint without a new layout.
    const QSize before = sizeHint();
    f_ = std::move(finance);
    if (sizeHint() != before) updateGeometry();
    update();
}

QSize TodayFinanceCard::sizeHint() const {
    // The 20 px are the bar's 8 and the 12 above it. The cost is tested for being known, so a
    // known cost of 0 still counts.
    const int bar = f_.grossSalesToday > 0 && f_.inventoryCostToday ? 20 : 0;
    const int rows = wide_ ? 2 : 3;
    // Wide with a bar: 14 + 28 + 20 + 12 + 2 * 60 + 6 + 14 = 214. Narrow without one: 14 + 28 + 12
    // + 3 * 60 + 2 * 6 + 14 = 260.
    return {360, 14 + 28 + bar + 12 + rows * 60 + (rows - 1) * 6 + 14};
}

// Same order as the tiles in paintEvent() and formatted by the same function, so the texts match
// what is painted.
QStringList TodayFinanceCard::figureTexts() const {
    return {dashboardMoney(f_.grossSalesToday), dashboardMoney(f_.inventoryCostToday),
            dashboardMoney(f_.averageOrderValue), dashboardMoney(f_.estimatedGrossProfitToday),
            dashboardMoney(f_.netIncomeToday)};
}

QString TodayFinanceCard::marginText() const {
    // Without sales or a known percentage the text is empty, and paintEvent() then drops the pill
    // and gives its room to the title.
    if (f_.grossSalesToday <= 0 || !f_.profitMarginPercentage) return {};
    return persianWhole(*f_.profitMarginPercentage) + QStringLiteral("٪ حاشیه سود");
}

void TodayFinanceCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const ThemeData &t = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    paintDashboardCard(p, rect(), t);
    const QRect in = rect().adjusted(14, 14, -14, -14);
    const bool known = f_.estimatedGrossProfitToday.has_value();
    // A profit of exactly 0 counts as profitable; only a loss takes the danger colour, and an
    // unknown profit stays neutral.
    const bool profitable = known && *f_.estimatedGrossProfitToday >= 0;
    const QColor profit = !known ? t.colors.onSurfaceVariant : profitable ? t.status.success : t.status.onDangerSoft;
    AppIcons::paint(p, AppIcon::payments, fromStart(in, 0, 20, in.top() + 4, 20, rtl), t.colors.primary, rtl);
    const QString margin = marginText();
    // The pill is 34 px wider than its text; the other 8 px of the 42 are the gap to the title.
    const int marginW = margin.isEmpty() ? 0 : QFontMetrics(fontOf(t, 12, 700)).horizontalAdvance(margin) + 42;
    drawText(p, fromStart(in, 26, in.width() - 26 - marginW, in.top(), 28, rtl), QStringLiteral("خلاصه مالی امروز"),
             fontOf(t, 15, 700), t.colors.onSurface, startOf(rtl));
    if (!margin.isEmpty()) {
        const QFont pf = fontOf(t, 12, 700);
        const int w = QFontMetrics(pf).horizontalAdvance(margin) + 34;
        const QRect pr = fromStart(in, in.width() - w, w, in.top() + 2, 24, rtl);
        pill(p, pr, withOpacity(profit, t.isDark ? 0.2 : 0.12));
        AppIcons::paint(p, profitable ? AppIcon::trendingUp : AppIcon::trendingDown,
                        fromStart(pr, 8, 16, pr.top() + 4, 16, rtl), profit, rtl);
        drawText(p, fromStart(pr, 26, w - 30, pr.top(), pr.height(), rtl), margin, pf, profit, startOf(rtl));
    }
    int top = in.top() + 28;
    // Sales above 0 make the division valid, and both parts have to be known.
    if (f_.grossSalesToday > 0 && f_.inventoryCostToday && f_.estimatedGrossProfitToday) {
        const double base = f_.grossSalesToday;
        // With sales of 1000, a cost of 300 gives 0.3, a cost of 1200 is held at 1.0, and a loss
        // gives a profit share of 0.
        const double costShare = std::clamp(*f_.inventoryCostToday / base, 0.0, 1.0);
        const double profitShare = std::clamp(*f_.estimatedGrossProfitToday / base, 0.0, 1.0);
        QList<QPair<int, QColor>> segments;
        // A share of 1% or less gets no segment, which also leaves out the zero share of a loss.
        if (costShare > 0.01) segments << qMakePair(weightOf(costShare), t.status.warning);
        if (profitShare > 0.01) segments << qMakePair(weightOf(profitShare), profit);
        top += 12;
        paintBar(p, QRect(in.left(), top, in.width(), 8), segments, rtl, withOpacity(t.colors.outlineVariant, 0.3));
        top += 8;
    }
    // The figures stay at the bottom when the card is stretched.
    const int rows = wide_ ? 2 : 3;
    // bottom() is the last pixel inside, hence the + 1. At the hinted height of 194 (wide, no bar)
    // both sides give 54; a taller card moves the tiles down, and in a shorter one they stay below
    // the header instead of running into it.
    top = std::max(top + 12, in.bottom() + 1 - (rows * 60 + (rows - 1) * 6));
    struct Tile {
        QString label;
        std::optional<double> value;
        QColor ink, dot;
        bool emphasis;
    };
    const QColor cost = t.status.onWarningSoft;
    // The layout below refers to these entries by index, so reordering them moves the tiles.
    const Tile tiles[] = {
        {QStringLiteral("فروش کل امروز"), f_.grossSalesToday, t.colors.primary, t.colors.primary, false},
        {QStringLiteral("هزینه مواد مصرفی"), f_.inventoryCostToday, cost, t.status.warning, false},
        {QStringLiteral("میانگین هر سفارش"), f_.averageOrderValue, t.colors.onSurface, t.colors.outline, false},
        {QStringLiteral("سود ناخالص تقریبی"), f_.estimatedGrossProfitToday, profit, profit, false},
        {QStringLiteral("سود خالص"), f_.netIncomeToday, profit, profit, true},
    };
    // Wide: three, then two; narrow: two, two, then the average alone.
    const QList<QList<int>> layout =
        wide_ ? QList<QList<int>>{{0, 1, 2}, {3, 4}} : QList<QList<int>>{{0, 1}, {3, 4}, {2}};
    for (const QList<int> &row : layout) {
        const int n = int(row.size());
        // Shares the row after taking out the 8 px gaps: 300 px give 94 each for three tiles, 146
        // for two and 300 for one.
        const int w = (in.width() - (n - 1) * 8) / n;
        for (int c = 0; c < n; ++c) {
            const Tile &tile = tiles[row[c]];
            const QRect r = fromStart(in, c * (w + 8), w, top, 60, rtl);
            p.setPen(QPen(withOpacity(t.colors.outlineVariant, 0.45), 1));
            p.setBrush(t.colors.surfaceContainerLowest);
            p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            p.setPen(Qt::NoPen);
            p.setBrush(tile.dot);
            p.drawEllipse(fromStart(r, 10, 6, r.top() + 15, 6, rtl));
            drawText(p, fromStart(r, 22, r.width() - 30, r.top() + 6, 22, rtl), tile.label, fontOf(t, 12, 400),
                     t.colors.onSurfaceVariant, startOf(rtl));
            // The value and its unit shrink together to fit the tile; they never wrap or lose digits.
            const QString value = dashboardMoney(tile.value);
            // An unknown value gets no unit, and its text is painted in the muted colour.
            const QString unit = tile.value ? QStringLiteral("تومان") : QString();
            const int room = r.width() - 20;
            qreal scale = 1.0;
            QFont vf, uf;
            int vw = 0, uw = 0;
            // Steps down by 5% until both texts fit, and gives up at about half size so the loop
            // ends. At 0.8 an emphasised 16 px value becomes 13 px and its 11 px unit 9 px.
            for (;; scale -= 0.05) {
                vf = fontOf(t, int(std::lround((tile.emphasis ? 16 : 14) * scale)), tile.emphasis ? 800 : 700);
                uf = fontOf(t, int(std::lround(11 * scale)), 400);
                vw = QFontMetrics(vf).horizontalAdvance(value);
                uw = unit.isEmpty() ? 0 : QFontMetrics(uf).horizontalAdvance(unit) + 3;
                if (vw + uw <= room || scale <= 0.5) break;
            }
            drawText(p, fromStart(r, 10, std::min(vw + 2, room), r.top() + 30, 24, rtl), value, vf,
                     tile.value ? tile.ink : t.colors.onSurfaceVariant, startOf(rtl));
            if (!unit.isEmpty())
                drawText(
                    p, fromStart(r, 10 + std::min(vw + 2, room) + 3, std::max(0, room - vw - 2), r.top() + 31, 24, rtl),
                    unit, uf, withOpacity(t.colors.onSurfaceVariant, 0.7), startOf(rtl));
        }
        // The tile's 60 px and the 6 px row gap, as counted in sizeHint().
        top += 66;
    }
}

} // namespace qiro::app::dashboard
