#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

#include "core/theme/page_transitions.h"
#include "shared/components/qiro_theme_transition_scope.h"
#include "shared/components/theme_snapshot.h"

namespace qiro::common {
class Clock;
}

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
  ~QiroThemeRevealHost() override;

  // How long the host waits for its preparation participants at most.
  static constexpr std::chrono::milliseconds kPreparationCap{1000};

  QWidget* content() const { return content_; }
  QiroThemeTransitionPhase phase() const { return phase_; }
  // Raised at each reveal start, each cancellation and the host's end.
  int generation() const { return id_; }
  QiroThemeTransitionScope* transitionScope() const { return scope_; }
  // Time source of the preparation cap (the system clock when none is set).
  void setClock(common::Clock* clock) { clock_ = clock; }
  bool isTransitioning() const { return phase_ != QiroThemeTransitionPhase::idle; }
  ThemeSnapshotBudget& budget() { return budget_; }

  // Returns false when nothing could be animated (the change was applied at once).
  // With preparation participants registered, the target look is captured and
  // revealed once they are ready, after this returns.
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
  void syncPolicy();
  QCoro::Task<void> finishReveal(int id, int durationMs);
  void end(bool completed);
  QiroThemeTransitionScope* scope_;
  common::Clock* clock_ = nullptr;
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
  std::optional<ThemeBrightness> targetBrightness_;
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
