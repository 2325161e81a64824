/*
 * Shows a banner with the number of pending orders and a button that runs the review callback. The
 * constructor settles whether there is anything to show: below 1 the widget has zero size and no
 * button, and the other methods return early on that state. Otherwise resizeEvent() places the
 * button along the bottom and paintEvent() draws the rest above it.
 */
#include "features/dashboard/presentation/dashboard_card_paint.h"
#include "features/dashboard/presentation/dashboard_cards.h"

#include "common/text/persian_digits.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icons.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <chrono>

namespace qiro::app::dashboard {

TodayPendingOrdersBanner::TodayPendingOrdersBanner(qint64 pending, bool wide, std::function<void()> onReview,
                                                   QWidget *parent)
    : QWidget(parent), pending_(pending), wide_(wide) {
    setObjectName(QStringLiteral("todayPendingOrdersBanner"));
    // In this state button_ is never created and onReview is dropped, so code that uses the button
    // has to test it first.
    if (pending_ < 1) {
        setFixedSize(0, 0);
        return;
    }
    setFixedHeight(wide ? 128 : 138);
    // The banner is the button's parent, so Qt deletes the button with it.
    button_ = new AppButton(QStringLiteral("مشاهده و بررسی سفارش‌ها"), AppButtonType::primary,
                            AppIcon::none, this);
    button_->setObjectName(QStringLiteral("pendingOrdersReview"));
    button_->setTrailingIcon(AppIcon::chevronEnd);
    button_->setOnPressed(std::move(onReview));
}

void TodayPendingOrdersBanner::setPending(qint64 pending) {
    // Only a change from one positive count to another is taken. Going to or from the empty state
    // would need the size and button set up again, which the constructor alone does.
    if (pending == pending_ || pending < 1 || pending_ < 1) return;
    pending_ = pending;
    update();
}

void TodayPendingOrdersBanner::resizeEvent(QResizeEvent *) {
    if (!button_) return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect in = rect().adjusted(14, 14, -14, -14);
    const int w = wide_ ? std::min(280, in.width()) : in.width();
    // Since bottom() is the last pixel inside, a top of bottom - 43 with a height of 44 ends
    // exactly on the margin. At height 128 the button spans 70 to 113, just below the text row
    // that ends at 65.
    button_->setGeometry(fromStart(in, 0, w, in.bottom() - 43, 44, rtl));
}

void TodayPendingOrdersBanner::paintEvent(QPaintEvent *) {
    if (pending_ < 1) return;
    QPainter p(this);
    const ThemeData &t = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor amber = t.status.onWarningSoft;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(amber, 0.4), 1));
    p.setBrush(withOpacity(amber, t.isDark ? 0.12 : 0.06));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    const QRect in = rect().adjusted(14, 14, -14, -14);
    AppIcons::paint(p, AppIcon::bellRinging, fromStart(in, 0, 22, in.top() + 2, 22, rtl), amber, rtl);
    const QFont title = fontOf(t, 15, 700);
    const QString titleText = QStringLiteral("سفارش‌های در انتظار تایید");
    // The cap leaves room for the count: with 300 px inside, the title gets at most 190, the pill
    // starts at 228 and 72 px remain for it.
    const int titleW = std::min(QFontMetrics(title).horizontalAdvance(titleText) + 4, in.width() - 110);
    drawText(p, fromStart(in, 30, titleW, in.top(), 26, rtl), titleText, title, t.colors.onSurface, startOf(rtl));
    const QString count = common::toPersianDigits(pending_) + QStringLiteral(" جدید");
    const QFont pf = fontOf(t, 12, 700);
    const QRect pr =
        fromStart(in, 30 + titleW + 8, QFontMetrics(pf).horizontalAdvance(count) + 16, in.top() + 2, 22, rtl);
    pill(p, pr, amber);
    drawText(p, pr, count, pf, t.isDark ? t.colors.onInverseSurface : t.colors.onPrimary, Qt::AlignHCenter);
    drawText(
        p, QRect(in.left(), in.top() + 30, in.width(), 22),
        QStringLiteral(
            "جهت جلوگیری از تاخیر و آغاز آماده‌سازی، سفارش‌ها را بررسی کنید."),
        fontOf(t, 12, 400), t.colors.onSurfaceVariant, startOf(rtl));
}

} // namespace qiro::app::dashboard
