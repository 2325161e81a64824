#include "shared/widgets/app_icon_button.h"

#include <QPainter>

namespace qiro::app {

AppIconButton::AppIconButton(AppIcon icon, int iconSize, int box, std::function<QColor(const ThemeData &)> color,
                             QWidget *parent)
    : QAbstractButton(parent), icon_(icon), iconSize_(iconSize), box_(box), color_(std::move(color)) {
    setFixedSize(box, box);
    setCursor(Qt::PointingHandCursor);
}

void AppIconButton::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hover_ && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.colors.onSurface, 0.06));
        p.drawEllipse(QRectF(rect()));
    }
    QColor c = color_ ? color_(t) : t.colors.onSurfaceVariant;
    if (!isEnabled()) c = withOpacity(c, 0.38);
    const QRectF ir((width() - iconSize_) / 2.0, (height() - iconSize_) / 2.0, iconSize_, iconSize_);
    AppIcons::paint(p, icon_, ir, c, layoutDirection() == Qt::RightToLeft);
}

} // namespace qiro::app
