#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>

#include "common/async/clock.h"
#include "common/json/json.h"
#include "core/state/state_base.h"
#include "core/ui_presentation/modal_observer.h"
#include "core/ui_presentation/presentation_task.h"

namespace qiro::app {

class InteractionTracker;

// What the queue needs of guided tutorials (they stay off in this build).
class TutorialHost {
public:
    virtual ~TutorialHost() = default;
    virtual bool isTutorialEnabled() const = 0;
    virtual bool isCompleted(const QString &tutorialId) const = 0;
    // Starts the tutorial for the current vendor context; false when nothing
    // was left to show.
    virtual bool startTutorial(const QString &tutorialId) = 0;
    virtual bool isActive() const = 0;
    // Emits changed() when the running tutorial starts or ends.
    virtual const StateBase &state() const = 0;
};

// Opens the sheets, dialogs and tutorials the app starts by itself one at a
// time: by priority, never while another modal route is open, 220 ms apart,
// and only on their target route when they have one.
class UiPresentationQueue : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kGap{220};
    using ContextSource = std::function<QWidget *()>;
    using PathReader = std::function<std::optional<QString>(QWidget *context)>;

    UiPresentationQueue(UiModalObserver &observer, ContextSource rootContext, PathReader currentPath,
                        InteractionTracker *tracker, common::Clock &clock, QObject *parent = nullptr);
    // Presentations still waiting or showing are abandoned: their awaiters
    // unwind (WaitAbandoned).
    ~UiPresentationQueue() override;

    // The result of the task, or of a waiting or showing task with the same id.
    QCoro::Task<QVariant> enqueue(UiPresentationTask task, QWidget *context = nullptr);
    QCoro::Task<QVariant> enqueueBottomSheet(std::function<QWidget *()> builder, QString description, QString id,
                                             UiPresentationPriority priority, QWidget *context = nullptr,
                                             std::optional<QString> targetRoute = std::nullopt);
    QCoro::Task<QVariant> enqueueDialog(std::function<QWidget *()> builder, QWidget *context = nullptr);
    // True when a tutorial was shown to its end.
    QCoro::Task<bool> enqueueTutorial(QString tutorialId, QString routePattern, TutorialHost &tutorials,
                                      QWidget *context = nullptr, std::optional<QString> targetRoute = std::nullopt);

    int queuedCount() const { return static_cast<int>(queue_.size()); }
    bool isProcessing() const { return processing_; }
    std::optional<QString> currentTaskId() const;
    // Whether a modal route is open (the floating buttons step aside for one).
    UiModalObserver &modalObserver() const { return observer_; }

private:
    struct Entry {
        QString id;
        UiPresentationPriority priority;
        std::optional<QString> targetRoute;
        std::optional<QString> description;
        UiPresentationTask::Show show;
        PresentationCompleter completer;
    };

    const PresentationCompleter *findCompleter(const QString &id) const;
    QCoro::Task<void> processNext(QPointer<QWidget> context);
    QCoro::Task<void> runLoop(QPointer<QWidget> context);
    void track(const QString &action, const QString &taskId, common::json::Json metadata);

    UiModalObserver &observer_;
    ContextSource rootContext_;
    PathReader currentPath_;
    QPointer<InteractionTracker> tracker_;
    common::Clock &clock_;
    std::deque<Entry> queue_;
    std::optional<Entry> current_;
    bool processing_ = false;
};

} // namespace qiro::app
