#include "shared/widgets/app_card.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

AppCard::AppCard(QWidget* parent, QMargins padding, QMargins margin)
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

void AppCard::setChild(QWidget* child) { layout_->addWidget(child); }

void AppCard::setTappable(bool t) {
  tappable_ = t;
  setCursor(isPressable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void AppCard::setLongPressable(bool e) {
  longPressable_ = e;
  setCursor(isPressable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

CornerRadii AppCard::effectiveRadius() const { return radius_.value_or(AppRadius::lgBorder); }

QColor AppCard::effectiveBorderColor() const {
  return border_.value_or(AppTheme::of(this).dividerColor);
}

QColor AppCard::effectiveBackground() const {
  return background_.value_or(AppTheme::of(this).colors.surface);
}

QRect AppCard::cardRect() const { return rect().marginsRemoved(margin_); }

void AppCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPainterPath path = effectiveRadius().path(r);
  if (elevation_ > 0) paintSoftShadow(p, path, withOpacity(Qt::black, 0.08), elevation_ * 2, {0, elevation_ / 2});
  p.fillPath(path, effectiveBackground());
  p.setPen(QPen(effectiveBorderColor(), 1));
  p.drawPath(path);
}

void AppCard::mousePressEvent(QMouseEvent* e) {
  if (!isPressable() || e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  pressed_ = true;
  longFired_ = false;
  if (longPressable_) longPress_.start();
}

void AppCard::mouseReleaseEvent(QMouseEvent* e) {
  if (!pressed_) return QWidget::mouseReleaseEvent(e);
  pressed_ = false;
  longPress_.stop();
  if (!longFired_ && tappable_ && rect().contains(e->position().toPoint())) emit tapped();
}

}  // namespace qiro::app
