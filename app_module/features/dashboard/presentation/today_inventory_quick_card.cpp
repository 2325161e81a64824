/*
 * Paints the stock card by hand: a header with a manage link, a bar with the shares of the three
 * stock classes, a tile for each class and a footer with the stock value. One table of classes
 * feeds both the bar and the tiles, so their colours and order agree. While the stock is not
 * known, the header is followed by a short notice and nothing else. The link is no widget of its
 * own: painting and the mouse handler share one rectangle for it.
 */
#include "features/dashboard/presentation/dashboard_card_paint.h"
#include "features/dashboard/presentation/dashboard_cards.h"

#include "common/text/persian_digits.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/app_icons.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace qiro::app::dashboard {

// The callback may be empty; a click on the link then does nothing.
TodayInventoryQuickCard::TodayInventoryQuickCard(DashboardInventorySummary inventory, std::function<void()> onManage,
                                                 QWidget *parent)
    : QWidget(parent), inv_(std::move(inventory)), onManage_(std::move(onManage)) {
    setObjectName(QStringLiteral("todayInventoryQuickCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TodayInventoryQuickCard::setInventory(DashboardInventorySummary inventory) {
    // Equal figures end here, so a refresh that brings nothing new costs no repaint.
    if (inventory == inv_) return;
    inv_ = std::move(inventory);
    update();
}

QStringList TodayInventoryQuickCard::figureTexts() const {
    // Unknown stock yields a single text instead of four, so the counts behind it are never given
    // out as figures.
    if (!inv_.known) return {QStringLiteral("نامعلوم")};
    return {common::toPersianDigits(inv_.inStockItemsCount), common::toPersianDigits(inv_.outOfStockItemsCount),
            common::toPersianDigits(inv_.deficitItemsCount), dashboardMoney(inv_.totalInventoryValue)};
}

// The last 100 px of the 28 px header row, at its end side in either direction. Computed from the
// current size on each call, so it follows a resize.
QRect TodayInventoryQuickCard::manageRect() const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect in = rect().adjusted(14, 14, -14, -14);
    return fromStart(in, in.width() - 100, 100, in.top(), 28, rtl);
}

void TodayInventoryQuickCard::mouseReleaseEvent(QMouseEvent *e) {
    // Acts only inside the link; a release elsewhere on the card has no effect.
    if (manageRect().contains(e->position().toPoint()) && onManage_) onManage_();
}

void TodayInventoryQuickCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const ThemeData &t = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    paintDashboardCard(p, rect(), t);
    const QRect in = rect().adjusted(14, 14, -14, -14);
    AppIcons::paint(p, AppIcon::inventory, fromStart(in, 0, 20, in.top() + 4, 20, rtl), t.colors.primary, rtl);
    // The title starts at 26 and is 130 px narrower than the row, so it ends 4 px before the 100
    // px link.
    drawText(p, fromStart(in, 26, in.width() - 130, in.top(), 28, rtl), QStringLiteral("موجودی انبار"),
             fontOf(t, 15, 700), t.colors.onSurface, startOf(rtl));
    const QRect link = manageRect();
    // Keeps 16 px free at the link's end for the chevron, which is painted at offset 84 of the
    // 100.
    drawText(p, link.adjusted(rtl ? 16 : 0, 0, rtl ? 0 : -16, 0), QStringLiteral("مدیریت انبار"), fontOf(t, 12, 700),
             t.colors.primary, endOf(rtl));
    AppIcons::paint(p, AppIcon::chevronEnd, fromStart(link, 84, 16, link.center().y() - 8, 16, rtl), t.colors.primary,
                    rtl);
    if (!inv_.known) {
        // Built without the cloud: no stock figure is known here.
        drawText(p, QRect(in.left(), in.top() + 44, in.width(), 24), QStringLiteral("نامعلوم"), fontOf(t, 16, 800),
                 t.colors.onSurfaceVariant, startOf(rtl));
        drawText(p, QRect(in.left(), in.top() + 72, in.width(), 22),
                 QStringLiteral("آمار انبار بدون اتصال در دسترس نیست"), fontOf(t, 12, 400), t.colors.onSurfaceVariant,
                 startOf(rtl));
        // Leaving here keeps the unknown counts from being painted as if they were real.
        return;
    }
    struct Cls {
        QString label;
        qint64 count;
        QColor colour;
        bool highlight;
    };
    // Only the deficit class can be highlighted, and only with a count above 0; its tile then
    // takes the class colour for border, fill and text.
    const Cls classes[] = {
        {QStringLiteral("موجود"), inv_.inStockItemsCount, t.status.success, false},
        {QStringLiteral("ناموجود"), inv_.outOfStockItemsCount, t.status.onWarningSoft, false},
        {QStringLiteral("کسری منفی"), inv_.deficitItemsCount, t.status.onDangerSoft, inv_.deficitItemsCount > 0},
    };
    const qint64 total = inv_.inStockItemsCount + inv_.outOfStockItemsCount + inv_.deficitItemsCount;
    int top = in.top() + 28;
    // With no items at all there is nothing to divide by, so the bar is left out and the tiles
    // move up by its 20 px.
    if (total >= 1) {
        QList<QPair<int, QColor>> segments;
        for (const Cls &c : classes) {
            // Counts of 18, 1 and 1 give shares of 0.9, 0.05 and 0.05.
            const double share = std::clamp(double(c.count) / double(total), 0.0, 1.0);
            // Drops empty classes and slivers: 1 item of 1000 is exactly 0.001 and gets no
            // segment, while its tile still shows the count.
            if (share > 0.001) segments << qMakePair(weightOf(share), c.colour);
        }
        top += 12;
        paintBar(p, QRect(in.left(), top, in.width(), 8), segments, rtl, withOpacity(t.colors.outlineVariant, 0.3));
        top += 8;
    }
    top += 12;
    // Two gaps of 8 px come off first: a width of 316 gives three tiles of 100.
    const int w = (in.width() - 16) / 3;
    for (int i = 0; i < 3; ++i) {
        const Cls &c = classes[i];
        const QRect r = fromStart(in, i * (w + 8), w, top, 56, rtl);
        p.setPen(QPen(c.highlight ? withOpacity(c.colour, t.isDark ? 0.45 : 0.4)
                                  : withOpacity(t.colors.outlineVariant, t.isDark ? 0.45 : 0.35),
                      1));
        p.setBrush(c.highlight ? withOpacity(c.colour, t.isDark ? 0.2 : 0.08) : t.colors.surfaceContainerLowest);
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        const QFont lf = fontOf(t, 12, c.highlight ? 700 : 600);
        const int lw = QFontMetrics(lf).horizontalAdvance(c.label);
        // The dot (6 px), a gap of 5 and the label are centred as one group, hence the 11 px added
        // to the text's width.
        const QRect lr(r.center().x() - (lw + 11) / 2, r.top() + 6, lw + 11, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(c.colour);
        p.drawEllipse(fromStart(lr, 0, 6, lr.center().y() - 3, 6, rtl));
        drawText(p, fromStart(lr, 11, lw + 2, lr.top(), lr.height(), rtl), c.label, lf,
                 c.highlight ? c.colour : t.colors.onSurfaceVariant, startOf(rtl));
        drawText(p, QRect(r.left(), r.top() + 28, r.width(), 24), common::toPersianDigits(c.count), fontOf(t, 16, 800),
                 c.highlight ? c.colour : t.colors.onSurface, Qt::AlignHCenter);
    }
    // Footer at the bottom: the stock value, and today's consumption when there was any.
    const QRect foot(in.left(), std::max(top + 64, in.bottom() - 35), in.width(), 36);
    // The footer starts 8 px below the 56 px tiles or, in a taller card, sits on the bottom
    // padding: 35 px above the last inner row makes its 36 px end exactly there.
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(t.colors.outlineVariant, 0.18));
    p.drawRoundedRect(foot, 10, 10);
    // Without consumption today the stock value has the whole footer to itself.
    const int half = inv_.todayConsumptionValue > 0 ? foot.width() / 2 : foot.width();
    // Icon, caption and figure in bold, then the smaller dimmed unit; the whole half shrinks to fit.
    const auto figure = [&](const QRect &r, AppIcon icon, const QString &caption, double amount) {
        const QString money = caption + dashboardMoney(amount);
        const QString unit = QStringLiteral("تومان");
        // The icon takes 16 px and its gap 6; the rest is for the figure and the unit.
        const int room = std::max(0, r.width() - 22);
        qreal scale = 1.0;
        QFont mf, uf;
        int mw = 0, uw = 0;
        // Shrinks both fonts by 5% a step until they fit, and stops at about 60% even if they do
        // not. At 0.75 the 12 px figure becomes 9 px and the 11 px unit 8 px.
        for (;; scale -= 0.05) {
            mf = fontOf(t, int(std::lround(12 * scale)), 700);
            uf = fontOf(t, int(std::lround(11 * scale)), 400);
            mw = QFontMetrics(mf).horizontalAdvance(money);
            uw = QFontMetrics(uf).horizontalAdvance(unit) + 3;
            if (mw + uw <= room || scale <= 0.6) break;
        }
        AppIcons::paint(p, icon, fromStart(r, 0, 16, r.center().y() - 8, 16, rtl), t.colors.onSurfaceVariant, rtl);
        drawText(p, fromStart(r, 22, std::min(mw + 2, room), r.top(), r.height(), rtl), money, mf, t.colors.onSurface,
                 startOf(rtl));
        // The unit starts 3 px after the figure's box and gets what is left of the room, never a
        // negative width.
        drawText(p, fromStart(r, 22 + std::min(mw + 2, room) + 3, std::max(0, room - mw - 5), r.top(), r.height(), rtl),
                 unit, uf, withOpacity(t.colors.onSurfaceVariant, 0.7), startOf(rtl));
    };
    // Starts 10 px in and is 14 px narrower than its half, so it ends 4 px before the consumption
    // figure begins.
    figure(fromStart(foot, 10, half - 14, foot.top(), foot.height(), rtl), AppIcon::payments,
           QStringLiteral("ارزش موجودی: "), inv_.totalInventoryValue);
    if (inv_.todayConsumptionValue > 0)
        figure(fromStart(foot, half, half - 10, foot.top(), foot.height(), rtl), AppIcon::dinnerDining,
               QStringLiteral("مصرف: "), inv_.todayConsumptionValue);
}

} // namespace qiro::app::dashboard
