#pragma once

#include <QCoro/QCoroTask>
#include <QEasingCurve>
#include <QImage>
#include <QMarginsF>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/theme/page_transitions.h"
#include "shared/components/qiro_theme_transition_scope.h"
#include "shared/components/theme_snapshot.h"

class QPainter;

namespace qiro::common {
class Clock;
class Timer;
} // namespace qiro::common

namespace qiro::app {

class InteractionTracker;

// The standard easing, cubic Bezier (0.4, 0.0), (0.2, 1.0).
QEasingCurve standardEasing();
// A cubic Bezier easing curve from (0, 0) to (1, 1).
QEasingCurve cubicEasing(qreal x1, qreal y1, qreal x2, qreal y2);
// 2^(-10x) * sin((x - period / 4) * 2pi / period) + 1.
qreal elasticOut(qreal x, qreal period = 0.4);

// The answer to a reveal request.
enum class ThemeRevealOutcome { completed, skipped, unavailable, busy, cancelled };
// "ThemeRevealOutcome.completed"; not toString, which QTest would pick up by lookup.
QString themeRevealOutcomeName(ThemeRevealOutcome outcome);

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// Draws the caller's view above the snapshots, in host coordinates. `context`
// is the host (its theme is the one being switched to); `animation` is 0 while
// the old look covers the app and follows the reveal's curve after that.
using ThemeRevealOverlayBuilder = std::function<void(QPainter &painter, const QWidget *context, qreal animation)>;

// A 0..1 animation driven by a Clock's timer, so it runs in virtual time in
// tests. value() is the raw progress through the curve.
class ClockAnimation : public QObject {
    Q_OBJECT
public:
    explicit ClockAnimation(std::chrono::milliseconds duration, QObject *parent = nullptr);
    ~ClockAnimation() override;

    void setClock(common::Clock *clock) { clock_ = clock; }
    void setDuration(std::chrono::milliseconds d) { duration_ = d; }
    std::chrono::milliseconds duration() const { return duration_; }
    void setCurve(const QEasingCurve &curve) { curve_ = curve; }
    qreal progress() const { return progress_; }
    qreal value() const { return curve_.valueForProgress(progress_); }
    bool isRunning() const { return timer_ != nullptr; }

    // Runs from 0 to 1; true when it reached the end, false when stopped first.
    QCoro::Task<bool> forward();
    // Stops where it is; a waiting forward() answers false.
    void stop();
    // Stops and goes back to 0.
    void reset();

signals:
    void ticked();

private:
    struct Run;
    void tick();
    void finish(bool completed);
    common::Clock *clock_ = nullptr;
    std::chrono::milliseconds duration_;
    QEasingCurve curve_{QEasingCurve::Linear};
    qreal progress_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::unique_ptr<common::Timer> timer_;
    std::shared_ptr<Run> run_;
};

struct CircularRevealClipper {
    static qreal calculateMaxRadius(QSizeF size, QPointF origin);
    // The circle (empty at radius <= 0, the whole box from the max radius on).
    static QPainterPath clip(QSizeF size, QPointF origin, qreal radius);
    // The box minus the circle.
    static QPainterPath invertedClip(QSizeF size, QPointF origin, qreal radius);
};

// The ring on the circle's edge: none at radius <= 0 or progress >= 1; stroke
// 2, white towards a dark theme, black towards a light one, at opacity
// (1 - progress) * 0.35 (nothing at 0.01 or less).
struct RippleWavePainter {
    // The ring's opacity, or none when nothing is drawn.
    static std::optional<qreal> opacity(qreal radius, qreal progress);
    static void paint(QPainter &p, QPointF origin, qreal radius, qreal progress, bool targetIsDark);
};

// What the host compares to notice a window change during a run.
struct ThemeRevealMetrics {
    qreal devicePixelRatio = 1;
    QMarginsF viewInsets;  // logical
    QMarginsF viewPadding; // logical
    QSize physicalSize;
    friend bool operator==(const ThemeRevealMetrics &, const ThemeRevealMetrics &) = default;
    QString toString() const;
};

// Wraps the app's content; a theme switch is shown as the new theme growing
// in a circle from the point that asked for it, over a picture of the old one.
class QiroThemeRevealHost : public QWidget {
    Q_OBJECT
public:
    explicit QiroThemeRevealHost(QWidget *content, QWidget *parent = nullptr);
    ~QiroThemeRevealHost() override;

    // How long the host waits for its preparation participants at most.
    static constexpr std::chrono::milliseconds kPreparationCap{1000};

    QWidget *content() const { return content_; }
    QiroThemeTransitionPhase phase() const { return phase_; }
    // The transition id: raised at each reveal start, each cancellation and the host's end.
    int generation() const { return id_; }
    QiroThemeTransitionScope *transitionScope() const { return scope_; }
    // Time source of the animation, the preparation cap and the stopwatch
    // (the system clock when none is set).
    void setClock(common::Clock *clock);
    // Where the diagnostics lines go (the qiro.theme.reveal debug category by default).
    void setLogSink(std::function<void(const QString &)> sink) { logSink_ = std::move(sink); }
    bool isTransitioning() const { return transitioning_; }
    ThemeSnapshotBudget &budget() { return budget_; }
    bool hasOldSnapshot() const { return !old_.isNull(); }
    bool hasTargetSnapshot() const { return !target_.isNull(); }
    // The widget that blocks input and shows the pictures while it is visible.
    QWidget *cover() const { return cover_; }
    qreal revealValue() const;

    // Switches the theme through `onThemeChange`, shown as a reveal from
    // `origin` (global coordinates) when it can be.
    QCoro::Task<ThemeRevealOutcome>
    startReveal(QPoint origin, std::function<void()> onThemeChange, std::optional<bool> isTargetDark = {},
                std::chrono::milliseconds duration = std::chrono::milliseconds(450),
                QEasingCurve curve = standardEasing(), QList<ThemePreparationParticipant *> additionalParticipants = {},
                ThemeRevealOverlayBuilder activeOverlayBuilder = {}, bool forceAnimation = false);
    // A rectangle in global coordinates in the host's own; empty while the
    // host is not shown.
    QRectF globalToLocalRect(const QRectF &rect) const;

    void cancelTransition(const QString &reason);
    // Cancels a running reveal (nothing when none runs).
    void cancel();
    // Window metrics or app state changed (also fed by the window and the application).
    void didChangeMetrics();
    void didChangeAppLifecycleState(AppLifecycleState state);
    ThemeRevealMetrics readMetrics() const;

    // The nearest host above a widget (the reveal controller), or nullptr.
    static QiroThemeRevealHost *of(const QWidget *w);
    static QiroThemeRevealHost *maybeOf(const QWidget *w) { return of(w); }

    // Pictures, also used by the reveal itself.
    std::optional<QImage> captureBoundaryImage(double pixelRatio);

signals:
    void phaseChanged(QiroThemeTransitionPhase phase);
    void finished(qiro::app::ThemeRevealOutcome outcome);

protected:
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void changeEvent(QEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    friend class RevealCover;
    struct Completer;
    QCoro::Task<ThemeRevealOutcome> runReveal(QPoint origin, std::function<void()> onThemeChange,
                                              std::optional<bool> isTargetDark, std::chrono::milliseconds duration,
                                              QEasingCurve curve, QList<ThemePreparationParticipant *> additional,
                                              ThemeRevealOverlayBuilder builder, bool force);
    QCoro::Task<void> runAndComplete(std::shared_ptr<Completer> completer, QPoint origin,
                                     std::function<void()> onThemeChange, std::optional<bool> isTargetDark,
                                     std::chrono::milliseconds duration, QEasingCurve curve,
                                     QList<ThemePreparationParticipant *> additional, ThemeRevealOverlayBuilder builder,
                                     bool force);
    void setPhase(QiroThemeTransitionPhase p);
    void syncPolicy();
    void syncCover();
    void log(const QString &line) const;
    void watchWindow();
    bool boundaryUsable() const;
    common::Clock &clock() const;

    QiroThemeTransitionScope *scope_;
    common::Clock *clock_ = nullptr;
    QPointer<QWidget> content_;
    QWidget *cover_;
    QPointer<QWidget> watched_;
    ThemeSnapshotBudget budget_;
    QImage old_, target_;
    std::optional<QPointF> origin_;
    qreal maxRadius_ = 0;
    bool targetDark_ = false;
    bool transitioning_ = false;
    bool disposed_ = false;
    ClockAnimation *anim_;
    QiroThemeTransitionPhase phase_ = QiroThemeTransitionPhase::idle;
    int id_ = 0;
    std::optional<ThemeBrightness> targetBrightness_;
    std::optional<ThemeRevealMetrics> startMetrics_;
    ThemeRevealOverlayBuilder overlay_;
    std::shared_ptr<Completer> pending_;
    std::function<void(const QString &)> logSink_;
    // Frame timings of the reveal phase, for the end-of-run line.
    struct Timings {
        int runId = -1;
        int frames = 0;
        qint64 worstBuildUs = 0;
        qint64 worstRasterUs = 0;
    } timings_;
};

// The icon swap of the theme toggle: the icon of the theme being left leaves
// on a quarter circle while the other one arrives.
class ThemeToggleMotion {
public:
    struct Pose {
        qreal opacity = 1;
        qreal scale = 1;
        qreal rotation = 0; // radians
        QPointF offset;
    };
    static Pose outgoing(qreal progress);
    static Pose incoming(qreal progress);
    static qreal groupScale(qreal progress);
    // `isDark`: the theme being left is dark; `color`: the moon's colour.
    static void paint(QPainter &p, const QRectF &box, qreal progress, bool isDark, const QColor &color,
                      qreal iconSize = 24);
};

// The sun/moon button that switches between light and dark with the reveal.
// `isDark` reads the current choice; `setDark` stores the new one (the app's
// theme mode).
class ThemeToggleButton : public QWidget {
    Q_OBJECT
public:
    explicit ThemeToggleButton(std::function<bool()> isDark, std::function<void(bool dark)> setDark, int size = 48,
                               QWidget *parent = nullptr);

    void setInteractionTracker(InteractionTracker *tracker) { tracker_ = tracker; }
    void setClock(common::Clock *clock);
    void setLogSink(std::function<void(const QString &)> sink) { logSink_ = std::move(sink); }

    // What a tap does; the task ends when the tap is fully handled.
    QCoro::Task<void> handleTap(bool isDark);
    void toggle();

    bool isBusy() const { return busy_; }
    bool isIconHidden() const { return iconHidden_; }
    bool isFallbackPlaying() const { return fallbackPlaying_; }
    qreal currentScale() const;
    ClockAnimation *recoilAnimation() const { return recoil_; }
    ClockAnimation *fallbackAnimation() const { return fallback_; }
    // 1.0 -> 0.86 (ease-out cubic, first 40 %) -> 1.0 (elastic out, last 60 %).
    static qreal recoilScale(qreal t);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void changeEvent(QEvent *) override;

private:
    void syncToolTip();
    std::function<bool()> isDark_;
    std::function<void(bool)> setDark_;
    InteractionTracker *tracker_ = nullptr;
    std::function<void(const QString &)> logSink_;
    ClockAnimation *recoil_;
    ClockAnimation *fallback_;
    bool busy_ = false;
    bool iconHidden_ = false;
    bool fallbackPlaying_ = false;
    bool fallbackWasDark_ = false;
};

} // namespace qiro::app

Q_DECLARE_METATYPE(qiro::app::ThemeRevealOutcome)
