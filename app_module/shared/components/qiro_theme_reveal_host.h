#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/theme/page_transitions.h"
#include "shared/components/theme_snapshot.h"

namespace qiro::app {

struct CircularRevealClipper {
  static qreal calculateMaxRadius(QSizeF size, QPointF origin);
  // The circle (empty at radius <= 0, the whole box from the max radius on).
  static QPainterPath clip(QSizeF size, QPointF origin, qreal radius);
  // The box minus the circle.
  static QPainterPath invertedClip(QSizeF size, QPointF origin, qreal radius);
};

// Wraps the app's content; a theme switch is shown as the new theme growing
// in a circle from the point that asked for it, over a picture of the old one.
class QiroThemeRevealHost : public QWidget {
  Q_OBJECT
 public:
  explicit QiroThemeRevealHost(QWidget* content, QWidget* parent = nullptr);

  QWidget* content() const { return content_; }
  QiroThemeTransitionPhase phase() const { return phase_; }
  bool isTransitioning() const { return phase_ != QiroThemeTransitionPhase::idle; }
  ThemeSnapshotBudget& budget() { return budget_; }

  // Returns false when nothing could be animated (the change was applied at once).
  bool startReveal(QPoint globalOrigin, std::function<void()> onThemeChange, std::optional<bool> isTargetDark = {},
                   int durationMs = 450);
  void cancel();

  // Nearest host above a widget.
  static QiroThemeRevealHost* of(const QWidget* w);

 signals:
  void phaseChanged(QiroThemeTransitionPhase phase);
  void finished(bool completed);

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  std::optional<QImage> captureNow();
  void setPhase(QiroThemeTransitionPhase p);
  void end(bool completed);
  QWidget* content_;
  QWidget* cover_;
  ThemeSnapshotBudget budget_;
  QImage old_, target_;
  QPointF origin_;
  qreal maxRadius_ = 0;
  bool targetDark_ = false;
  QVariantAnimation* anim_;
  QiroThemeTransitionPhase phase_ = QiroThemeTransitionPhase::idle;
  int id_ = 0;
  friend class RevealCover;
};

// The sun/moon button that switches between light and dark with the reveal.
class ThemeToggleButton : public QWidget {
  Q_OBJECT
 public:
  explicit ThemeToggleButton(std::function<bool()> isDark, std::function<void(bool dark)> setDark,
                             int size = 40, QWidget* parent = nullptr);
  void toggle();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  std::function<bool()> isDark_;
  std::function<void(bool)> setDark_;
  QVariantAnimation* recoil_;
};

}  // namespace qiro::app
