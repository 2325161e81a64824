#include "features/tutorial/state/tutorial_controller.h"

#include "common/async/spawn.h"
#include "features/auth/domain/vendor_context_state.h"

#include <algorithm>

namespace qiro::app::tutorial {

QList<TutorialStep> filterSteps(const QList<TutorialStep> &steps, const VendorContextState &context) {
    QList<TutorialStep> kept;
    for (const TutorialStep &s : steps) {
        const QString permission = s.requiredPermission.value_or(QString());
        bool keep = permission.isEmpty() || context.hasPermission(permission);
        if (!keep && (permission.endsWith(QLatin1String(".view")) || permission.endsWith(QLatin1String(".manage")))) {
            const QString module = permission.section(u'.', 0, 0);
            keep = permission.endsWith(QLatin1String(".manage")) ? context.canManage(module) : context.canView(module);
        }
        if (keep) kept << s;
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const TutorialStep &a, const TutorialStep &b) { return a.order < b.order; });
    return kept;
}

TutorialController::TutorialController(Deps deps, QObject *parent) : StateBase(parent), deps_(std::move(deps)) {}

void TutorialController::set(TutorialState next) {
    state_ = std::move(next);
    emit changed();
}

bool TutorialController::isCompleted(const QString &tutorialId) const {
    return deps_.repository().isCompleted(tutorialId);
}

bool TutorialController::startTutorial(const QString &tutorialId) {
    const QList<TutorialConfig> configs = deps_.configs ? deps_.configs() : QList<TutorialConfig>{};
    for (const TutorialConfig &c : configs)
        if (c.id == tutorialId) return start(c);
    return false;
}

bool TutorialController::start(const TutorialConfig &config) {
    if (!isTutorialEnabled() || state_.isActive) return false;
    TutorialRepository &repo = deps_.repository();
    const QList<TutorialStep> permitted = filterSteps(config.steps, deps_.context());
    QList<TutorialStep> left;
    for (const TutorialStep &s : permitted)
        if (!repo.isCompleted(s.stepId)) left << s;
    if (!left.isEmpty()) {
        set(TutorialState{true, config.id, 0, left, config});
        return true;
    }
    if (permitted.size() == config.steps.size() && !repo.isCompleted(config.id))
        common::spawn(repo.markCompleted(config.id), QStringLiteral("tutorial completed"));
    return false;
}

QCoro::Task<void> TutorialController::initialize(std::optional<QString> userId) {
    if (!isTutorialEnabled()) co_return;
    co_await deps_.repository().initialize(userId);
}

QCoro::Task<void> TutorialController::nextStep() {
    if (!state_.isActive || state_.steps.isEmpty()) co_return;
    if (const std::optional<TutorialStep> step = state_.currentStep()) {
        const QString id = step->stepId;
        co_await deps_.repository().markCompleted(id);
    }
    if (state_.isLastStep()) {
        co_await completeCurrentTutorial();
        co_return;
    }
    TutorialState next = state_;
    next.currentStepIndex += 1;
    set(next);
}

void TutorialController::previousStep() {
    if (!state_.isActive || state_.steps.isEmpty() || state_.currentStepIndex <= 0) return;
    TutorialState next = state_;
    next.currentStepIndex -= 1;
    set(next);
}

QCoro::Task<void> TutorialController::skip() {
    const QList<TutorialStep> steps = state_.steps;
    for (const TutorialStep &s : steps) {
        const QString id = s.stepId;
        co_await deps_.repository().markCompleted(id);
    }
    co_await completeCurrentTutorial();
}

QCoro::Task<void> TutorialController::completeCurrentTutorial() {
    const std::optional<QString> id = state_.tutorialId;
    const std::optional<TutorialConfig> config = state_.config;
    const std::optional<TutorialStep> step = state_.currentStep();
    TutorialRepository &repo = deps_.repository();
    if (step) {
        const QString stepId = step->stepId;
        co_await repo.markCompleted(stepId);
    }
    set(TutorialState{});
    if (config) {
        const bool allDone = std::all_of(config->steps.begin(), config->steps.end(),
                                         [&repo](const TutorialStep &s) { return repo.isCompleted(s.stepId); });
        if (!allDone) co_return;
    }
    if (id) {
        const QString tutorialId = *id;
        co_await repo.markCompleted(tutorialId);
    }
}

QCoro::Task<void> TutorialController::omitStep(QString stepId) {
    if (!state_.isActive || state_.steps.isEmpty()) co_return;
    const auto it = std::find_if(state_.steps.begin(), state_.steps.end(),
                                 [&stepId](const TutorialStep &s) { return s.stepId == stepId; });
    if (it == state_.steps.end()) co_return;
    const int removed = static_cast<int>(it - state_.steps.begin());
    QList<TutorialStep> remaining = state_.steps;
    remaining.removeAt(removed);
    if (remaining.isEmpty()) {
        co_await completeCurrentTutorial();
        co_return;
    }
    const int last = static_cast<int>(remaining.size()) - 1;
    int index = state_.currentStepIndex;
    index = removed < index ? std::clamp(index - 1, 0, last) : std::min(index, last);
    TutorialState next = state_;
    next.steps = remaining;
    next.currentStepIndex = index;
    set(next);
}

void TutorialController::dismissWithoutSaving() { set(TutorialState{}); }

QCoro::Task<bool> TutorialController::evaluatePageView(QString path, UiPresentationQueue &queue, QWidget *context) {
    if (!isTutorialEnabled() || state_.isActive) co_return false;
    const QList<TutorialConfig> configs = deps_.configs ? deps_.configs() : QList<TutorialConfig>{};
    for (const TutorialConfig &c : configs) {
        if (c.routePattern != path || c.trigger.type != TriggerType::pageView || isCompleted(c.id)) continue;
        const QString id = c.id;
        const QString pattern = c.routePattern;
        const std::optional<QString> target = path;
        const bool shown = co_await queue.enqueueTutorial(id, pattern, *this, context, target);
        co_return shown;
    }
    co_return false;
}

} // namespace qiro::app::tutorial
