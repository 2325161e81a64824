#include "shared/components/navigation/extended_fab.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/navigation/bottom_navigation_metrics.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/responsive/app_view_insets.h"

namespace qiro::app {

namespace {
constexpr int kIconSize = 24;
constexpr int kSidePadding = 16;
constexpr int kGap = 8;
constexpr qreal kRadius = 16;

QFont labelFont() { return AppTypography::font(14, 600); }
} // namespace

ExtendedFloatingButton::ExtendedFloatingButton(AppIcon icon, const QString &label, QWidget *host)
    : QAbstractButton(host), icon_(icon), host_(host), grow_(new QVariantAnimation(this)) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    grow_->setStartValue(0.0);
    grow_->setEndValue(1.0);
    grow_->setDuration(kShowMs);
    grow_->setEasingCurve(QEasingCurve::OutCubic);
    connect(grow_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    if (host) host->installEventFilter(this);
    place();
}

QSize ExtendedFloatingButton::sizeHint() const {
    const QFontMetrics fm(labelFont());
    return {kSidePadding * 2 + kIconSize + kGap + fm.horizontalAdvance(text()) + 4, kHeight + 4};
}

int ExtendedFloatingButton::bodyBottomRoom(const QWidget *host) {
    return int(QiroBottomNavigationMetrics::scrollableBottomPadding(
        AppBreakpoints::windowWidth(host), AppViewInsetsSource::of(host).viewPadding.bottom(), true));
}

bool ExtendedFloatingButton::eventFilter(QObject *watched, QEvent *event) {
    if (watched == host_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                             event->type() == QEvent::LayoutDirectionChange))
        place();
    return QAbstractButton::eventFilter(watched, event);
}

void ExtendedFloatingButton::place() {
    if (!host_) return;
    const QSize s = sizeHint();
    const bool left = host_->layoutDirection() == Qt::RightToLeft;
    // As high as the shell's own floating buttons: above the bottom bar of a narrow window.
    const double inset = AppViewInsetsSource::of(host_).viewPadding.bottom();
    const int bottom =
        int(inset) +
        (AppBreakpoints::windowWidth(host_) >= 900 ? kWideBottom : QiroBottomNavigationMetrics::kBarSpace + 12);
    setGeometry(left ? kMargin : host_->width() - kMargin - s.width(), host_->height() - bottom - s.height(), s.width(),
                s.height());
    raise();
}

void ExtendedFloatingButton::showEvent(QShowEvent *e) {
    QAbstractButton::showEvent(e);
    place();
    if (grow_->currentTime() == 0 && grow_->state() != QAbstractAnimation::Running) grow_->start();
}

void ExtendedFloatingButton::enterEvent(QEnterEvent *e) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(e);
}

void ExtendedFloatingButton::leaveEvent(QEvent *e) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void ExtendedFloatingButton::paintEvent(QPaintEvent *) {
    const ThemeData &theme = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal t = grow_->state() == QAbstractAnimation::Running ? grow_->currentValue().toReal() : 1.0;
    const QRectF full = QRectF(rect()).adjusted(0, 0, 0, -4);
    p.setOpacity(t);
    p.translate(full.center());
    p.scale(0.6 + 0.4 * t, 0.6 + 0.4 * t);
    p.translate(-full.center());

    p.setPen(Qt::NoPen);
    for (int i = 4; i > 0; --i) { // a soft elevation under the pill
        p.setBrush(withOpacity(theme.colors.shadow, 0.0471));
        p.drawRoundedRect(full.adjusted(-i / 2.0, -i / 2.0 + 2, i / 2.0, i / 2.0 + 2), kRadius, kRadius);
    }
    QColor fill = theme.colors.primary;
    if (isDown())
        fill = fill.darker(115);
    else if (hovered_)
        fill = fill.lighter(108);
    if (!isEnabled()) fill.setAlphaF(0.5);
    p.setBrush(fill);
    p.drawRoundedRect(full, kRadius, kRadius);
    if (hasFocus()) {
        p.setPen(QPen(theme.colors.onSurface, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(full.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }

    // Icon first in reading order: at the right in a right-to-left page.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QColor ink = theme.colors.onPrimary;
    const qreal iconX = rtl ? full.right() - kSidePadding - kIconSize : full.left() + kSidePadding;
    AppIcons::paint(p, icon_, QRectF(iconX, full.center().y() - kIconSize / 2.0, kIconSize, kIconSize), ink, rtl);
    const QRectF textBox = rtl ? QRectF(full.left() + kSidePadding, full.top(),
                                        full.width() - 2 * kSidePadding - kIconSize - kGap, full.height())
                               : QRectF(iconX + kIconSize + kGap, full.top(),
                                        full.width() - 2 * kSidePadding - kIconSize - kGap, full.height());
    p.setFont(labelFont());
    p.setPen(ink);
    p.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), text());
}

} // namespace qiro::app
