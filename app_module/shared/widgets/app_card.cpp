#include "shared/widgets/app_card.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

AppCard::AppCard(QWidget *parent, QMargins padding, QMargins margin)
    : QWidget(parent), layout_(new QVBoxLayout(this)), margin_(margin) {
    layout_->setContentsMargins(padding + margin);
    layout_->setSpacing(0);
    longPress_.setSingleShot(true);
    longPress_.setInterval(500);
    connect(&longPress_, &QTimer::timeout, this, [this] {
        if (pressed_ && longPressable_) {
            longFired_ = true;
            emit longPressed();
        }
    });
}

void AppCard::setChild(QWidget *child) { layout_->addWidget(child); }

void AppCard::setTappable(bool t) {
    tappable_ = t;
    updateCursor();
}

void AppCard::setLongPressable(bool e) {
    longPressable_ = e;
    updateCursor();
}

void AppCard::updateCursor() {
    if (isPressable())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

CornerRadii AppCard::effectiveRadius() const { return radius_.value_or(AppRadius::lgBorder); }

QColor AppCard::effectiveBorderColor() const {
    if (border_) return *border_;
    const ThemeData &t = AppTheme::of(this);
    if (t.dividerColor.isValid()) return t.dividerColor;
    return t.isDark ? t.colors.outlineVariant : QColor(0xE2E8F0);
}

QColor AppCard::effectiveBackground() const { return background_.value_or(AppTheme::of(this).colors.surface); }

QRect AppCard::cardRect() const { return rect().marginsRemoved(margin_); }

void AppCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = effectiveRadius().path(r);
    if (elevation_ > 0) paintSoftShadow(p, path, withOpacity(Qt::black, 0.08), elevation_ * 2, {0, elevation_ / 2});
    p.fillPath(path, effectiveBackground());
    p.setPen(QPen(effectiveBorderColor(), 1));
    p.drawPath(path);
}

void AppCard::mousePressEvent(QMouseEvent *e) {
    // Only the card itself is pressable, not its outer margin.
    if (!isPressable() || e->button() != Qt::LeftButton || !cardRect().contains(e->position().toPoint()))
        return QWidget::mousePressEvent(e);
    pressed_ = true;
    longFired_ = false;
    if (longPressable_) longPress_.start();
}

void AppCard::mouseReleaseEvent(QMouseEvent *e) {
    if (!pressed_) return QWidget::mouseReleaseEvent(e);
    pressed_ = false;
    longPress_.stop();
    if (!longFired_ && tappable_ && cardRect().contains(e->position().toPoint())) emit tapped();
}

} // namespace qiro::app
