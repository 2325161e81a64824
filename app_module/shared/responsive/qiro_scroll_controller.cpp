#include "shared/responsive/qiro_scroll_controller.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace qiro::app {

SmoothScrollPosition::SmoothScrollPosition(QScrollBar* bar, QObject* parent)
    : QObject(parent), bar_(bar), anim_(new QVariantAnimation(this)) {
  anim_->setEasingCurve(QEasingCurve(QEasingCurve::OutCubic));
  connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    if (!bar_) return;
    animating_ = true;
    bar_->setValue(qRound(v.toDouble()));
    animating_ = false;
  });
  if (bar_) {
    connect(bar_, &QScrollBar::sliderPressed, this, &SmoothScrollPosition::drag);
    connect(bar_, &QScrollBar::actionTriggered, this, [this](int) { applyUserOffset(0); });
  }
}

void SmoothScrollPosition::drag() {
  anim_->stop();
  pending_.reset();
}

void SmoothScrollPosition::applyUserOffset(double delta) {
  anim_->stop();
  pending_.reset();
  if (bar_ && delta != 0) bar_->setValue(qRound(bar_->value() + delta));
}

void SmoothScrollPosition::pointerScroll(double delta, qint64 ts) {
  if (delta == 0 || !bar_) return;
  const qint64 since = ts - lastWheelMs_;
  lastWheelMs_ = ts;
  const double current = bar_->value();
  const double base = pending_ ? *pending_ : current;
  const double raw = base + delta * (since <= 150 ? kWheelFactor : 1.0);
  const double target = std::clamp(raw, double(bar_->minimum()), double(bar_->maximum()));
  pending_ = target;
  const double distance = std::abs(target - current);
  if (distance >= 0.5) {
    anim_->stop();
    lastAnimationMs_ = distance > 250 ? kLongDurationMs : kDurationMs;
    anim_->setDuration(lastAnimationMs_);
    anim_->setStartValue(current);
    anim_->setEndValue(target);
    disconnect(anim_, &QVariantAnimation::finished, this, nullptr);
    connect(anim_, &QVariantAnimation::finished, this, [this, target] {
      if (pending_ && *pending_ == target) pending_.reset();
    });
    anim_->start();
  }
  const double over = raw - target;
  if (std::abs(over) > 0.5) emit overflow(over, ts);
}

QiroScrollController::QiroScrollController(QAbstractScrollArea* area, double initialScrollOffset)
    : QObject(area), area_(area), initial_(initialScrollOffset) {
  position_ = new SmoothScrollPosition(area->verticalScrollBar(), this);
  area->viewport()->installEventFilter(this);
  if (initial_ > 0) {
    auto* bar = area->verticalScrollBar();
    auto apply = [this, bar] {
      if (bar->maximum() >= initial_) {
        bar->setValue(qRound(initial_));
        initial_ = -1;  // applied once
      }
    };
    connect(bar, &QScrollBar::rangeChanged, this, [this, apply] {
      if (initial_ > 0) apply();
    });
    apply();
  }
  connect(position_, &SmoothScrollPosition::overflow, this, [this](double d, qint64 ts) {
    // Hand the rest to the nearest enclosing vertical scroll area.
    for (QWidget* p = area_->parentWidget(); p; p = p->parentWidget()) {
      auto* outer = qobject_cast<QAbstractScrollArea*>(p);
      if (!outer || outer->verticalScrollBar()->maximum() <= 0) continue;
      if (auto* c = outer->findChild<QiroScrollController*>(QString(), Qt::FindDirectChildrenOnly))
        c->position()->pointerScroll(d, ts);
      else
        outer->verticalScrollBar()->setValue(qRound(outer->verticalScrollBar()->value() + d));
      return;
    }
  });
}

bool QiroScrollController::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel && watched == area_->viewport()) {
    auto* we = static_cast<QWheelEvent*>(event);
    if (we->modifiers() & Qt::ShiftModifier) return false;
    const QPoint px = we->pixelDelta();
    // One notch (120) scrolls 100 logical pixels, like most desktop toolkits.
    const double delta = !px.isNull() ? -px.y() : -we->angleDelta().y() / 120.0 * 100.0;
    position_->pointerScroll(delta, static_cast<qint64>(we->timestamp()));
    return true;
  }
  if (event->type() == QEvent::MouseButtonPress && watched == area_->viewport()) position_->drag();
  return false;
}

}  // namespace qiro::app
