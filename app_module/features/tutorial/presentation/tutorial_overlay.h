#pragma once

// What the user sees of a running tutorial: the window dimmed, a rounded
// spotlight on the step's control that follows it while it moves, and the
// tooltip card beside it. The host lays the overlay over its area while a
// tutorial runs and no modal route is open; with the flag off it does nothing.

#include "features/tutorial/presentation/tutorial_painters.h"
#include "features/tutorial/state/tutorial_controller.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

namespace qiro::common {
class Clock;
class Timer;
} // namespace qiro::common

namespace qiro::app {
class TutorialKeyRegistry;
class UiModalObserver;
} // namespace qiro::app

namespace qiro::app::tutorial {

class TutorialOverlay : public QWidget {
    Q_OBJECT
public:
    TutorialOverlay(TutorialController &controller, TutorialKeyRegistry &registry, common::Clock &clock,
                    QWidget *parent);
    ~TutorialOverlay() override;

    static constexpr int kCutOutMoveMs = 380;
    static constexpr int kTooltipFadeMs = 260;
    static constexpr int kScrollToTargetMs = 350;

    std::optional<QRectF> shownRect() const { return current_; }
    // The cut-out as drawn now: on its way to shownRect() while it moves.
    std::optional<QRectF> displayedRect() const { return displayed_; }
    bool isMoving() const { return move_ != nullptr; }
    int movesStarted() const { return movesStarted_; }
    bool isTransitioning() const { return transitioning_; }
    int attempts() const { return attempts_; }
    // The control's rectangle in this overlay, grown by the padding.
    std::optional<QRectF> measure(const QString &targetKey, double padding) const;
    void setGlowValue(double v);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> handleStepChange(bool initial);
    void track();
    // A new step's rectangle glides there (`animate`); a tracked one jumps.
    void showRect(const QRectF &r, bool animate);
    void placeCard(bool fadeIn = false);
    void scheduleRetry(bool initial);
    // Eases the nearest scroll area holding the control until it sits in the
    // middle of the view; none when there is nothing to scroll.
    QVariantAnimation *centreInScrollArea(QWidget *target);
    // The shown card plays its entrance backwards; none when nothing shows.
    QVariantAnimation *hideCard();
    // Waits until the animation ended (or went); false when the overlay went.
    QCoro::Task<bool> waitFor(QPointer<QVariantAnimation> animation);
    // A scroll under the overlay: the spotlight follows its control at once.
    void syncRectOnScroll();
    void watchScrollsAround(QWidget *target);

    TutorialController &controller_;
    QPointer<TutorialKeyRegistry> registry_;
    common::Clock &clock_;
    std::unique_ptr<common::Timer> tracker_;
    std::unique_ptr<common::Timer> retry_;
    std::optional<QRectF> current_;
    std::optional<QRectF> displayed_;
    QPointer<QVariantAnimation> move_;
    QPointer<QVariantAnimation> cardIn_;
    int movesStarted_ = 0;
    std::optional<QString> lastTargetKey_;
    int lastStepIndex_ = -1;
    bool transitioning_ = false;
    int attempts_ = 0;
    double glow_ = 0;
    double fade_ = 0;
    QPointer<QWidget> card_;
    bool retryInitial_ = false;
    QList<QMetaObject::Connection> scrollWatch_;
};

class TutorialOverlayHost : public QObject {
    Q_OBJECT
public:
    TutorialOverlayHost(TutorialController &controller, TutorialKeyRegistry &registry, common::Clock &clock,
                        UiModalObserver *modals, QWidget *area);
    TutorialOverlay *overlay() const { return overlay_; }
    void sync();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TutorialController &controller_;
    TutorialKeyRegistry &registry_;
    common::Clock &clock_;
    QPointer<UiModalObserver> modals_;
    QPointer<QWidget> area_;
    QPointer<TutorialOverlay> overlay_;
};

} // namespace qiro::app::tutorial
