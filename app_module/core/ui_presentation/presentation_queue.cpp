/*
 * Runs queued presentations one after another and hands each outcome to whoever awaits it. enqueue
 * puts an entry into queue_ by priority and starts processNext, which lets a single runLoop work
 * at a time through the processing_ flag. The loop moves the front entry into current_, shows it
 * and settles its completer, so a task's id stays findable while it waits and while it shows. Each
 * coroutine that touches members after a suspension first checks a QPointer to the queue, because
 * the queue may be destroyed in the meantime.
 */
#include "core/ui_presentation/presentation_queue.h"

#include "core/errors/network_exception_mapper.h"

#include <QDebug>
#include <QWidget>

#include "core/analytics/interaction_tracker.h"
#include "core/state/wait_until.h"

namespace qiro::app {

using common::json::Json;

namespace {
const QString kEntityType = QStringLiteral("ui_presentation");

// A missing text becomes JSON null, so the key stays in the metadata instead of vanishing.
Json optionalText(const std::optional<QString> &text) {
    if (!text) return nullptr;
    return text->toStdString();
}

} // namespace

UiPresentationQueue::UiPresentationQueue(UiModalObserver &observer, ContextSource rootContext, PathReader currentPath,
                                         InteractionTracker *tracker, common::Clock &clock, QObject *parent)
    : QObject(parent),
      observer_(observer),
      rootContext_(std::move(rootContext)),
      currentPath_(std::move(currentPath)),
      tracker_(tracker),
      clock_(clock) {}

// Looks at the showing entry first, then at the waiting ones. The pointer reaches into current_ or
// queue_, so it is good only until either changes; callers copy the completer before they suspend.
const PresentationCompleter *UiPresentationQueue::findCompleter(const QString &id) const {
    if (current_ && current_->id == id) return &current_->completer;
    for (const Entry &e : queue_) {
        if (e.id == id) return &e.completer;
    }
    return nullptr;
}

std::optional<QString> UiPresentationQueue::currentTaskId() const {
    if (!current_) return std::nullopt;
    return current_->id;
}

// Metadata that is empty or not an object is sent as no metadata at all, as for "finished".
// tracker_ is a QPointer, so once the tracker is destroyed this does nothing.
void UiPresentationQueue::track(const QString &action, const QString &taskId, Json metadata) {
    if (!tracker_) return;
    tracker_->trackAction(action, taskId, kEntityType,
                          metadata.is_object() && !metadata.empty() ? std::optional<Json>(std::move(metadata))
                                                                    : std::nullopt);
}

UiPresentationQueue::~UiPresentationQueue() {
    // abandon() resumes awaiters on the spot, and they run arbitrary code. Collecting the
    // completers first keeps that code from running in the middle of a walk over queue_.
    std::vector<PresentationCompleter> pending;
    if (current_) pending.push_back(current_->completer);
    for (const Entry &entry : queue_)
        pending.push_back(entry.completer);
    for (PresentationCompleter &completer : pending)
        completer.abandon();
}

QCoro::Task<QVariant> UiPresentationQueue::enqueue(UiPresentationTask task, QWidget *context) {
    // A task with the same id that is showing or waiting answers for this one.
    if (const PresentationCompleter *same = findCompleter(task.id)) {
        // The copy shares the outcome and lives in the coroutine frame, so it outlasts the entry
        // that the pointer leads to. The new task's own show callback is dropped and never runs.
        const PresentationCompleter shared = *same;
        const QVariant value = co_await shared.future();
        co_return value;
    }

    size_t position = 0;
    // Passing entries of equal weight keeps tasks of one priority in order of arrival. With
    // waiting weights 30, 10, 10, a high task (20) stops at position 1 and a normal one (10) goes
    // to the end at 3. The showing task is in current_, not here, so it is never interrupted.
    while (position < queue_.size() && priorityWeight(queue_[position].priority) >= priorityWeight(task.priority)) {
        ++position;
    }
    Entry entry;
    entry.id = task.id;
    entry.priority = task.priority;
    entry.targetRoute = task.targetRoute;
    entry.description = task.description;
    // Only the callback is moved out; the other fields are copied because the metadata below still
    // reads the task.
    entry.show = std::move(task.show);
    entry.completer = task.completer;
    // Must be taken before the entry is moved into the queue, and before processNext, which may
    // already remove that entry while it runs.
    const PresentationCompleter completer = entry.completer;
    queue_.insert(queue_.begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));

    Json metadata = Json::object();
    metadata["priority"] = priorityName(task.priority).toStdString();
    metadata["queue_position"] = position;
    if (task.targetRoute) metadata["target_route"] = task.targetRoute->toStdString();
    track(QStringLiteral("enqueued"), task.id, std::move(metadata));

    // Deliberately not awaited: a QCoro task starts at once and runs on by itself after its first
    // suspension. If a loop is already active the call returns immediately, and that loop reaches
    // the new entry.
    processNext(QPointer<QWidget>(context));
    co_return co_await completer.future();
}

QCoro::Task<QVariant> UiPresentationQueue::enqueueBottomSheet(std::function<QWidget *()> builder, QString description,
                                                              QString id, UiPresentationPriority priority,
                                                              QWidget *context, std::optional<QString> targetRoute) {
    return enqueue(UiPresentationTask::bottomSheet(std::move(builder), std::move(description), std::move(id), priority,
                                                   std::move(targetRoute)),
                   context);
}

QCoro::Task<QVariant> UiPresentationQueue::enqueueDialog(std::function<QWidget *()> builder, QWidget *context) {
    return enqueue(UiPresentationTask::dialog(std::move(builder)), context);
}

QCoro::Task<bool> UiPresentationQueue::enqueueTutorial(QString tutorialId, QString routePattern,
                                                       TutorialHost &tutorials, QWidget *context,
                                                       std::optional<QString> targetRoute) {
    // A disabled or finished tutorial answers false without entering the queue.
    if (!tutorials.isTutorialEnabled()) co_return false;
    if (tutorials.isCompleted(tutorialId)) co_return false;
    UiPresentationTask task;
    task.id = QStringLiteral("tutorial_") + tutorialId;
    task.description = QStringLiteral("Tutorial: ") + tutorialId;
    task.priority = UiPresentationPriority::low;
    // An explicit target route wins over the pattern. Either one is compared as plain text with
    // the current path when the turn comes.
    task.targetRoute = targetRoute ? *targetRoute : routePattern;
    // Only a pointer is kept, so the tutorial host must outlive the queued task.
    TutorialHost *host = &tutorials;
    task.show = [host, tutorialId](QWidget *) -> QCoro::Task<QVariant> {
        // The captures belong to the lambda object, not to the coroutine. Copies in the frame stay
        // valid across the wait below, even if the lambda is destroyed.
        TutorialHost *tutorialHost = host;
        const QString id = tutorialId;
        // Asked again because the tutorial may have been completed while this task waited its
        // turn.
        if (tutorialHost->isCompleted(id)) co_return QVariant(false);
        if (!tutorialHost->startTutorial(id)) co_return QVariant(false);
        // The queue stays blocked until the tutorial ends.
        const std::function<bool()> tutorialEnded = [tutorialHost] { return !tutorialHost->isActive(); };
        co_await waitUntil(tutorialHost->state(), tutorialEnded);
        co_return QVariant(true);
    };
    const QVariant shown = co_await enqueue(std::move(task), context);
    // A skipped task yields an invalid QVariant, which counts as not shown.
    co_return shown.isValid() && shown.toBool();
}

// The flag is set before the first suspension, so two enqueue calls in a row cannot start two
// loops. The error of a show callback goes to its awaiters inside runLoop; what is caught here
// comes from the steps around it.
QCoro::Task<void> UiPresentationQueue::processNext(QPointer<QWidget> context) {
    if (processing_ || queue_.empty()) co_return;
    processing_ = true;
    QPointer<UiPresentationQueue> self(this);
    std::exception_ptr failure;
    try {
        co_await runLoop(context);
    } catch (...) {
        failure = std::current_exception();
    }
    // When the queue is gone, its members must not be touched, not even to clear the flag.
    if (!self) co_return;
    processing_ = false;
    current_.reset();
    if (failure) {
        // Reported like any uncaught error; the tasks left run after the next enqueue.
        qCritical().noquote() << QStringLiteral("[UiPresentationQueue] presentation loop failed: ") +
                                     errorText(failure);
    }
}

QCoro::Task<void> UiPresentationQueue::runLoop(QPointer<QWidget> context) {
    QPointer<UiPresentationQueue> self(this);
    while (!queue_.empty()) {
        co_await observer_.waitForNoModal();
        if (!self) co_return;
        if (queue_.empty()) break;
        // The front entry is picked only after the wait, so an urgent task that arrives while a
        // modal is open still goes first.
        current_ = std::move(queue_.front());
        queue_.pop_front();

        // The context comes from the enqueue call that started this loop. If that widget was null
        // or has been deleted, the root context takes over; with neither, the task ends with a
        // null result.
        QWidget *target = context ? context.data() : (rootContext_ ? rootContext_() : nullptr);
        if (!target) {
            current_->completer.complete(QVariant());
            current_.reset();
            continue;
        }
        if (current_->targetRoute) {
            std::optional<QString> path;
            try {
                if (currentPath_) path = currentPath_(target);
            } catch (...) {
                path.reset(); // an unreadable path counts as none: the task is shown
            }
            // A task for "/orders" is dropped with a null result while "/catalog" is showing.
            // Skipped tasks go straight to the next one, without the gap.
            if (path && *path != *current_->targetRoute) {
                Json metadata = Json::object();
                metadata["expected"] = current_->targetRoute->toStdString();
                metadata["actual"] = path->toStdString();
                track(QStringLiteral("skipped_route_mismatch"), current_->id, std::move(metadata));
                current_->completer.complete(QVariant());
                current_.reset();
                continue;
            }
        }

        const QString id = current_->id;
        Json started = Json::object();
        started["priority"] = priorityName(current_->priority).toStdString();
        started["description"] = optionalText(current_->description);
        track(QStringLiteral("started"), id, std::move(started));

        // Copies for the frame: current_ dies with the queue, while the show coroutine may still
        // be running and using what its callback captured.
        PresentationCompleter completer = current_->completer;
        const UiPresentationTask::Show show = current_->show;
        std::exception_ptr showFailure;
        QVariant result;
        try {
            result = co_await show(target);
        } catch (...) {
            showFailure = std::current_exception();
        }
        // The destructor has already abandoned the completer in this case, so there is nothing
        // left to settle.
        if (!self) co_return;
        if (showFailure) {
            completer.completeError(showFailure);
        } else {
            completer.complete(result);
        }
        track(QStringLiteral("finished"), id, Json::object());
        // Cleared before the gap, so the same id enqueued during the gap counts as a new task and
        // does not join the finished one.
        current_.reset();
        // processing_ stays true during the pause. A task that arrives in these 220 ms is
        // therefore left to this loop and cannot cut the gap short.
        co_await clock_.sleep(kGap);
        if (!self) co_return;
        co_await observer_.waitForNoModal();
        if (!self) co_return;
    }
}

} // namespace qiro::app
