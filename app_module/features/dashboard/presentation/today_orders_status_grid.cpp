/*
 * Paints the card of today's orders by status and turns clicks on it into calls of onStatus_. Two
 * static tables hold the four pipeline stages and the two side chips; countOf() finds the figure
 * for a status key and statusRect() works out its place. Painting, hover and click share those two
 * functions, so what is drawn and what reacts stay in step. The rectangles are worked out afresh
 * from the widget's size and layout direction rather than stored.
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

namespace qiro::app::dashboard {

namespace {

// A stage's colour from the theme; none means the plain one.
using StageTone = QColor (*)(const ThemeData &);
// The status string is the key that countOf() and statusRect() compare and that onStatus_
// receives, and it is read as Latin-1. The label is UTF-8 and has to go through fromUtf8() when
// drawn.
struct StageDef {
    const char *status;
    const char *label;
    StageTone tone;
    AppIcon icon;
};
// Row order is drawing order from the reading start. A further row also needs a branch in
// countOf(), or it shows 0 and takes no clicks, and new divisors and loop bounds wherever 4 is
// written out.
const StageDef kStages[] = {
    {"pending", "در انتظار", [](const ThemeData &t) { return t.status.onWarningSoft; }, AppIcon::timer},
    {"preparing", "آماده‌سازی", [](const ThemeData &t) { return t.status.warning; }, AppIcon::ramenDining},
    {"ready", "آماده تحویل", [](const ThemeData &t) { return t.status.success; }, AppIcon::shoppingBag},
    {"delivered", "تحویل شده", nullptr, AppIcon::check},
};
const StageDef kChips[] = {
    {"confirmed", "تایید شده", nullptr, AppIcon::checkCircleOutline},
    {"cancelled", "لغو شده", [](const ThemeData &t) { return t.status.onDangerSoft; }, AppIcon::cancelCircle},
};

// A null tone falls back by kind: primary for a pipeline stage, the quieter onSurfaceVariant for a
// chip. The tone functions run at paint time, so the colours follow the theme passed in.
QColor stageColour(const StageDef &d, const ThemeData &t, bool chip) {
    if (d.tone) return d.tone(t);
    return chip ? t.colors.onSurfaceVariant : t.colors.primary;
}

} // namespace

TodayOrdersStatusGrid::TodayOrdersStatusGrid(DashboardOrdersSummary orders,
                                             std::function<void(const QString &)> onStatus, QWidget *parent)
    : QWidget(parent), orders_(std::move(orders)), onStatus_(std::move(onStatus)) {
    setObjectName(QStringLiteral("todayOrdersStatusGrid"));
    // Without tracking, Qt sends move events only while a button is held, and the cursor would not
    // change on hover.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TodayOrdersStatusGrid::setOrders(DashboardOrdersSummary orders) {
    // Equal figures cost no repaint. Changed ones need update() alone, since statusRect() and
    // viewAllRect() take nothing from the counts.
    if (orders == orders_) return;
    orders_ = std::move(orders);
    update();
}

// A key with no branch here yields 0, which the mouse handlers treat as nothing to open and
// paintEvent() draws faded.
qint64 TodayOrdersStatusGrid::countOf(const QString &status) const {
    if (status == QLatin1String("pending")) return orders_.pending();
    if (status == QLatin1String("preparing")) return orders_.preparing();
    if (status == QLatin1String("ready")) return orders_.ready();
    if (status == QLatin1String("delivered")) return orders_.delivered();
    if (status == QLatin1String("confirmed")) return orders_.confirmed();
    if (status == QLatin1String("cancelled")) return orders_.cancelled();
    return 0;
}

QRect TodayOrdersStatusGrid::statusRect(const QString &status) const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect in = rect().adjusted(14, 14, -14, -14);
    const int arrow = 14;
    // Integer division: a 428 px widget leaves 400 inside the margins, so w is (400 - 42) / 4 =
    // 89. The four boxes and three gaps then take 398, with 2 px left over at the end.
    const int w = (in.width() - 3 * arrow) / 4;
    for (int i = 0; i < 4; ++i)
        if (status == QLatin1String(kStages[i].status))
            return fromStart(in, i * (w + arrow), w, in.top() + 40, 84, rtl);
    // The chips start 134 px down, 10 below the boxes that end at 124, and end at 174; with both
    // margins the card needs 202 px of height.
    const int cw = (in.width() - 8) / 2;
    for (int i = 0; i < 2; ++i)
        if (status == QLatin1String(kChips[i].status)) return fromStart(in, i * (cw + 8), cw, in.top() + 134, 40, rtl);
    // An unknown key gets a null rectangle, which contains no point.
    return {};
}

QRect TodayOrdersStatusGrid::viewAllRect() const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect in = rect().adjusted(14, 14, -14, -14);
    return fromStart(in, in.width() - 96, 96, in.top(), 28, rtl);
}

void TodayOrdersStatusGrid::mouseMoveEvent(QMouseEvent *e) {
    bool active = viewAllRect().contains(e->position().toPoint());
    for (const auto *list : {&kStages[0], &kChips[0]}) {
        // The list holds pointers to the first elements, so the array lengths are lost and the
        // address tells which bound applies.
        const int n = list == &kStages[0] ? 4 : 2;
        for (int i = 0; i < n; ++i)
            if (countOf(QLatin1String(list[i].status)) > 0 &&
                statusRect(QLatin1String(list[i].status)).contains(e->position().toPoint()))
                active = true;
    }
    setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TodayOrdersStatusGrid::mouseReleaseEvent(QMouseEvent *e) {
    const QPoint at = e->position().toPoint();
    if (!onStatus_) return;
    // The link reports a default QString, so the callback must accept a call that names no status.
    if (viewAllRect().contains(at)) return onStatus_(QString());
    // Boxes with a count of 0 ignore the click, matching the arrow cursor shown over them.
    for (const StageDef &d : kStages)
        if (countOf(QLatin1String(d.status)) > 0 && statusRect(QLatin1String(d.status)).contains(at))
            return onStatus_(QLatin1String(d.status));
    for (const StageDef &d : kChips)
        if (countOf(QLatin1String(d.status)) > 0 && statusRect(QLatin1String(d.status)).contains(at))
            return onStatus_(QLatin1String(d.status));
}

void TodayOrdersStatusGrid::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const ThemeData &t = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    paintDashboardCard(p, rect(), t);
    const QRect in = rect().adjusted(14, 14, -14, -14);
    // Header: icon, title, the day's total, the view-all link.
    AppIcons::paint(p, AppIcon::receiptLong, fromStart(in, 0, 20, in.top() + 4, 20, rtl), t.colors.primary, rtl);
    const QFont title = fontOf(t, 15, 700);
    const QString titleText = QStringLiteral("سفارش‌های امروز");
    const int titleW = QFontMetrics(title).horizontalAdvance(titleText) + 4;
    drawText(p, fromStart(in, 26, titleW, in.top(), 28, rtl), titleText, title, t.colors.onSurface, startOf(rtl));
    const QString total = common::toPersianDigits(orders_.totalOrdersToday) + QStringLiteral(" سفارش");
    const QFont pillFont = fontOf(t, 12, 700);
    const int pillW = QFontMetrics(pillFont).horizontalAdvance(total) + 16;
    // The day's total, when it fits before the link.
    if (26 + titleW + 8 + pillW <= in.width() - viewAllRect().width() - 8) {
        // With 400 px inside and a title of 120, the pill starts at 26 + 120 + 8 = 154 and must
        // end by 400 - 96 - 8 = 296, so it may be up to 142 wide.
        const QRect totalPill = fromStart(in, 26 + titleW + 8, pillW, in.top() + 3, 22, rtl);
        pill(p, totalPill, withOpacity(t.colors.primary, 0.12));
        drawText(p, totalPill, total, pillFont, t.colors.primary, Qt::AlignHCenter);
    }
    const QRect all = viewAllRect();
    drawText(p, all.adjusted(rtl ? 16 : 0, 0, rtl ? 0 : -16, 0), QStringLiteral("مشاهده همه"), fontOf(t, 12, 700),
             t.colors.primary, endOf(rtl));
    AppIcons::paint(p, AppIcon::chevronEnd, fromStart(all, 80, 16, all.center().y() - 8, 16, rtl), t.colors.primary,
                    rtl);
    // Pipeline.
    for (int i = 0; i < 4; ++i) {
        const StageDef &d = kStages[i];
        const QRect r = statusRect(QLatin1String(d.status));
        const qint64 count = countOf(QLatin1String(d.status));
        const QColor accent = stageColour(d, t, false);
        const bool on = count > 0;
        p.setPen(QPen(on ? withOpacity(accent, t.isDark ? 0.45 : 0.35)
                         : withOpacity(t.colors.outlineVariant, t.isDark ? 0.35 : 0.3),
                      1));
        p.setBrush(on ? withOpacity(accent, t.isDark ? 0.16 : 0.08) : t.colors.surfaceContainerLowest);
        // The half-pixel inset centres the 1 px pen on pixel centres, which keeps the outline
        // inside r.
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const QColor ink = on ? accent : withOpacity(t.colors.onSurfaceVariant, 0.4);
        AppIcons::paint(p, d.icon, QRect(r.center().x() - 9, r.top() + 8, 18, 18), ink, rtl);
        drawText(p, QRect(r.left() + 2, r.top() + 30, r.width() - 4, 20), QString::fromUtf8(d.label),
                 fontOf(t, r.width() < 96 ? 10 : 12, on ? 700 : 500),
                 on ? t.colors.onSurface : withOpacity(t.colors.onSurfaceVariant, 0.6), Qt::AlignHCenter);
        drawText(p, QRect(r.left(), r.top() + 52, r.width(), 24), common::toPersianDigits(count), fontOf(t, 16, 800),
                 on ? accent : withOpacity(t.colors.onSurfaceVariant, 0.35), Qt::AlignHCenter);
        // The chevron sits in the 14 px gap after the box, 10 wide with 2 clear on either side.
        // The gap is already picked for the direction, so fromStart() gets false; r.right() is the
        // last pixel inside the box, hence the + 1.
        if (i < 3)
            AppIcons::paint(p, AppIcon::chevronEnd,
                            fromStart(QRect(rtl ? r.left() - 14 : r.right() + 1, r.top(), 14, r.height()), 2, 10,
                                      r.center().y() - 5, 10, false),
                            withOpacity(t.colors.outlineVariant, 0.5), rtl);
    }
    // Side statuses.
    for (const StageDef &d : kChips) {
        const QRect r = statusRect(QLatin1String(d.status));
        const qint64 count = countOf(QLatin1String(d.status));
        const QColor accent = stageColour(d, t, true);
        p.setPen(QPen(withOpacity(t.colors.outlineVariant, 0.4), 1));
        p.setBrush(t.colors.surfaceContainerLowest);
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        const QColor ink = count > 0 ? accent : withOpacity(t.colors.onSurfaceVariant, 0.4);
        AppIcons::paint(p, d.icon, fromStart(r, 10, 18, r.center().y() - 9, 18, rtl), ink, rtl);
        // In a 196 px chip the label runs from 34 to 150 and the count from 150 to 186, leaving 10
        // px at the end. The two widths have to change together.
        drawText(p, fromStart(r, 34, r.width() - 80, r.top(), r.height(), rtl), QString::fromUtf8(d.label),
                 fontOf(t, 12, 600), t.colors.onSurface, startOf(rtl));
        drawText(p, fromStart(r, r.width() - 46, 36, r.top(), r.height(), rtl), common::toPersianDigits(count),
                 fontOf(t, 14, 800), count > 0 ? accent : t.colors.onSurfaceVariant, endOf(rtl));
    }
}

} // namespace qiro::app::dashboard
