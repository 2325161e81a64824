/*
 * Draws an outlined button with an icon and a label, plus a badge that tells how many filters are
 * applied. The active flag and the count decide the look: from them come the badge kind, the label
 * weight, the border and the colours at each paint. Clicks run the stored action, and an empty
 * action disables the button. Setters that affect the width also ask the layout to measure again.
 */
#include "shared/widgets/app_filter_button.h"

#include <QLocale>

#include <QPainter>
#include <QPainterPath>

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

namespace {
// The count in Persian digits, as every figure on a screen.
QString filterBadgeText(int count) { return QLocale(QLocale::Persian, QLocale::Iran).toString(count); }
} // namespace

namespace {
constexpr int kFilterHeight = 44, kFilterPadH = 14, kFilterGap = 6;
}

AppFilterButton::AppFilterButton(std::function<void()> onPressed, QWidget *parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("app_filter_button"));
    setText(QStringLiteral("فیلتر"));
    setToolTip(QStringLiteral("فیلترها"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kFilterHeight);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The stored action is read at click time, so a later setOnPressed() needs no new connection.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onPressed_) onPressed_();
    });
    setOnPressed(std::move(onPressed));
}

void AppFilterButton::setOnPressed(std::function<void()> onPressed) {
    onPressed_ = std::move(onPressed);
    setEnabled(bool(onPressed_));
}

void AppFilterButton::setLabel(const QString &label) {
    setText(label);
    updateGeometry();
    update();
}

void AppFilterButton::setIcon(AppIcon icon, int size) {
    icon_ = icon;
    iconSize_ = size;
    updateGeometry();
    update();
}

void AppFilterButton::setActive(bool active, int count) {
    active_ = active;
    count_ = count;
    // The active label is heavier and so may be wider, which is why the layout is told.
    updateGeometry();
    update();
}

void AppFilterButton::setBorderRadius(qreal radius) {
    radius_ = radius;
    update();
}

QFont AppFilterButton::labelFont() const { return AppTypography::font(13, active_ ? 600 : 500); }

QFont AppFilterButton::badgeFont() const {
    QFont f(QStringLiteral("Vazirmatn FD"));
    f.setPixelSize(10);
    f.setWeight(QFont::Bold);
    return f;
}

AppFilterButton::Badge AppFilterButton::badge() const {
    if (!active_) return Badge::none;
    // An active button with a count of zero or less shows the dot, since there is no number to
    // give.
    return count_ > 0 ? Badge::count : Badge::dot;
}

QRectF AppFilterButton::badgeRect() const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const Badge b = badge();
    if (b == Badge::none) return {};
    const qreal h = b == Badge::dot ? 10 : 16;
    // The 8 px leave 4 on each side of the digits, and the minimum of 16 keeps a narrow digit in a
    // circle: text 5 wide gives 16, text 14 wide gives 22.
    const qreal w = b == Badge::dot ? 10 : std::max<qreal>(16, textWidth(filterBadgeText(count_), badgeFont()) + 8);
    // Top-start: the top-right corner in right-to-left.
    const qreal x = rtl ? width() - w : 0;
    return {x, 0, w, h};
}

QSize AppFilterButton::sizeHint() const {
    const int w = kFilterPadH + iconSize_ + kFilterGap + qCeil(textWidth(text(), labelFont())) + kFilterPadH;
    return {w, kFilterHeight};
}

void AppFilterButton::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QColor fg = active_ ? t.colors.primary : t.colors.onSurface;
    const QColor divider = t.dividerColor.isValid() ? t.dividerColor : t.colors.outlineVariant;
    QColor border = active_ ? t.colors.primary : divider;
    if (!isEnabled()) {
        fg = withOpacity(t.colors.onSurface, 0.38);
        border = withOpacity(t.colors.onSurface, 0.12);
    }
    const qreal bw = active_ ? 1.5 : 1;
    // The outline is drawn 3 px in from the widget's edge, because the badge starts at that edge
    // and overlaps the corner, and painting stops at the widget's bounds. An active border of 1.5
    // gives an inset of 3.75.
    const QRectF r = QRectF(rect()).adjusted(bw / 2 + 3, bw / 2 + 3, -bw / 2 - 3, -bw / 2 - 3);
    const qreal rad = std::min(radius_, r.height() / 2);
    p.setPen(QPen(border, bw));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, rad, rad);
    const QFont f = labelFont();
    // Text that is too wide is cut to what is left beside the icon with 4 px spare at each end, so
    // icon and label stay centred as one group.
    const qreal tw = std::min<qreal>(textWidth(text(), f), r.width() - iconSize_ - kFilterGap - 8);
    const qreal total = iconSize_ + kFilterGap + tw;
    const qreal start = r.center().x() - total / 2;
    const qreal iconX = rtl ? start + total - iconSize_ : start;
    AppIcons::paint(p, icon_, QRectF(iconX, r.center().y() - iconSize_ / 2.0, iconSize_, iconSize_), fg, rtl);
    const qreal textX = rtl ? start : start + iconSize_ + kFilterGap;
    drawElidedText(p, QRectF(textX, r.top(), tw + 1, r.height()), text(), f, fg, Qt::AlignCenter, rtl);
    const Badge b = badge();
    if (b == Badge::none) return;
    const QRectF br = badgeRect();
    p.setPen(QPen(t.colors.surface, 1.5));
    p.setBrush(t.colors.primary);
    p.drawRoundedRect(br, br.height() / 2, br.height() / 2);
    if (b == Badge::count) {
        p.setFont(badgeFont());
        p.setPen(t.colors.onPrimary);
        p.drawText(br, Qt::AlignCenter, filterBadgeText(count_));
    }
}

} // namespace qiro::app
