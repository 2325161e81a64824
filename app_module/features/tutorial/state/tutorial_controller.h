#pragma once

// Runs one tutorial at a time: a page view queues the first matching
// tutorial not yet completed; its run keeps the steps the user's role may see
// and has not completed, and moves from step to step. All of it sits behind
// one flag, which is off in this build.

#include "core/state/state_base.h"
#include "core/ui_presentation/presentation_queue.h"
#include "features/tutorial/data/tutorial_config.h"
#include "features/tutorial/data/tutorial_progress.h"

#include <functional>
#include <optional>

namespace qiro::app {
struct VendorContextState;
}

namespace qiro::app::tutorial {

struct TutorialState {
    bool isActive = false;
    std::optional<QString> tutorialId;
    int currentStepIndex = 0;
    QList<TutorialStep> steps;
    std::optional<TutorialConfig> config;

    std::optional<TutorialStep> currentStep() const {
        if (!isActive || steps.isEmpty() || currentStepIndex < 0 || currentStepIndex >= steps.size())
            return std::nullopt;
        return steps[currentStepIndex];
    }
    int totalSteps() const { return static_cast<int>(steps.size()); }
    bool isLastStep() const { return !steps.isEmpty() && steps.size() == currentStepIndex + 1; }
};

// Keeps the steps the role may see, in their order.
QList<TutorialStep> filterSteps(const QList<TutorialStep> &steps, const VendorContextState &context);

class TutorialController : public StateBase, public TutorialHost {
    Q_OBJECT
public:
    struct Deps {
        std::function<bool()> enabled;
        std::function<TutorialRepository &()> repository;
        std::function<const VendorContextState &()> context;
        std::function<QList<TutorialConfig>()> configs;
    };
    explicit TutorialController(Deps deps, QObject *parent = nullptr);

    const TutorialState &current() const { return state_; }

    // TutorialHost
    bool isTutorialEnabled() const override { return deps_.enabled && deps_.enabled(); }
    bool isCompleted(const QString &tutorialId) const override;
    bool startTutorial(const QString &tutorialId) override;
    bool isActive() const override { return state_.isActive; }
    const StateBase &state() const override { return *this; }

    bool start(const TutorialConfig &config);
    QCoro::Task<void> initialize(std::optional<QString> userId);
    QCoro::Task<void> nextStep();
    void previousStep();
    QCoro::Task<void> skip();
    QCoro::Task<void> completeCurrentTutorial();
    QCoro::Task<void> omitStep(QString stepId);
    void dismissWithoutSaving();

    // A page reported its first frame at `path`: queues the first matching
    // tutorial not completed; true when one ran.
    QCoro::Task<bool> evaluatePageView(QString path, UiPresentationQueue &queue, QWidget *context);

private:
    void set(TutorialState next);

    Deps deps_;
    TutorialState state_;
};

} // namespace qiro::app::tutorial
