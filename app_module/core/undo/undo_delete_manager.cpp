/*
 * Runs deletes through a cycle of staging, waiting, and then commit or undo, with at most one open
 * at a time. scheduleDelete() commits an open delete, hides the new item, stores its action in
 * pending_ and shows the toast; the toast's callbacks and a backup timer then call commit() or
 * undo() with the action's id. Both go on only if that id is still pending and open, so the first
 * to arrive closes the action and later ones do nothing. commitPendingAction() holds its own
 * reference to the action, so a new delete can be staged while an older one is still being sent.
 */
#include "core/undo/undo_delete_manager.h"

#include <QDebug>

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/ui_presentation/toast_service.h"

namespace qiro::app {
UndoDeleteManager::UndoDeleteManager(ToastService &toasts, InteractionTracker *tracker, common::Clock &clock,
                                     QObject *parent)
    : QObject(parent), toasts_(toasts), tracker_(tracker), clock_(clock) {}

// The commit started here can outlive the manager, which is why commitPendingAction() checks self
// after its wait.
UndoDeleteManager::~UndoDeleteManager() { flushAll(); }

QString UndoDeleteManager::undoToastText(const QString &entityName) {
    if (entityName.trimmed().isEmpty()) return QStringLiteral("بازگردانی حذف");
    // A name that already carries a « is not quoted a second time.
    if (entityName.contains(u'«')) return QStringLiteral("بازگردانی حذف ") + entityName;
    return QStringLiteral("بازگردانی حذف «") + entityName + QStringLiteral("»");
}

void UndoDeleteManager::track(const QString &action, const PendingDeleteAction &pending) {
    if (!tracker_) return;
    try {
        // The event name joins both parts: "stage_delete_" and a type "food" give
        // "stage_delete_food".
        tracker_->trackAction(action + pending.entityType, pending.entityId, pending.entityType);
    } catch (...) {
        // Usage tracking never changes the outcome of a delete.
    }
}

void UndoDeleteManager::dismissUndoToast() {
    // Closing from code runs none of the toast's own actions, so this does not lead back into
    // commit().
    if (undoToast_) undoToast_->dismiss();
    undoToast_.clear();
}

void UndoDeleteManager::scheduleDelete(QWidget *context, Request request) {
    if (pending_ && pending_->isOpen()) {
        // A QCoro task runs at once up to its first real wait, so the old action is marked
        // committed and pending_ is empty before the new one is staged.
        common::spawn(commitPendingAction(pending_), QStringLiteral("UndoDeleteManager.commit"));
    }
    dismissUndoToast();
    if (request.onRemove) request.onRemove();

    auto action = std::make_shared<PendingDeleteAction>();
    // Type "food", id "12" at 1700000000000 ms gives "food_12_1700000000000". The time keeps
    // callbacks of an earlier delete of the same item from matching a later one.
    action->id =
        request.entityType + u'_' + request.entityId + u'_' + QString::number(clock_.now().toMSecsSinceEpoch());
    action->entityType = request.entityType;
    action->entityId = request.entityId;
    action->entityName = request.entityName;
    action->onRestore = std::move(request.onRestore);
    action->onCommit = std::move(request.onCommit);
    action->context = context;
    pending_ = action;
    track(QStringLiteral("stage_delete_"), *action);

    const QString id = action->id;
    ToastService::UndoActions actions;
    QPointer<UndoDeleteManager> self(this);
    actions.onDismissed = [self, id] {
        if (self) common::spawn(self->commit(id), QStringLiteral("UndoDeleteManager.commit"));
    };
    // Running out and being closed by the user mean the same here: the delete goes ahead.
    actions.onTimeout = actions.onDismissed;
    actions.onUndo = [self, id] {
        if (self) self->undo(id);
    };
    undoToast_ = toasts_.showUndo(context, undoToastText(request.entityName), std::move(actions));

    action->timer = clock_.createTimer();
    connect(action->timer.get(), &common::Timer::timeout, this, [this, id] {
        if (pending_ && pending_->id == id && pending_->isOpen()) {
            common::spawn(commit(id), QStringLiteral("UndoDeleteManager.commit"));
        }
    });
    // The toast lasts 5000 ms, so this timer comes 450 ms later and is normally stopped by then.
    // It decides when no toast could be shown or its close never arrives.
    action->timer->start(kCommitBackstop, true);
}

QCoro::Task<void> UndoDeleteManager::commit(const QString &actionId) {
    if (!pending_ || pending_->id != actionId || !pending_->isOpen()) co_return;
    co_await commitPendingAction(pending_);
}

void UndoDeleteManager::undo(const QString &actionId) {
    if (!pending_ || pending_->id != actionId || !pending_->isOpen()) return;
    const std::shared_ptr<PendingDeleteAction> action = pending_;
    // Marked before the toast and the callbacks run, so a commit() arriving meanwhile finds the
    // action closed.
    action->isUndone = true;
    if (action->timer) action->timer->stop();
    dismissUndoToast();
    if (action->onRestore) action->onRestore();
    QWidget *context = action->context ? action->context.data() : fallbackContext_.data();
    toasts_.showMinimal(context, QStringLiteral("حذف لغو شد"));
    track(QStringLiteral("undo_delete_"), *action);
    pending_.reset();
}

void UndoDeleteManager::flushAll() {
    if (pending_ && pending_->isOpen()) {
        common::spawn(commitPendingAction(pending_), QStringLiteral("UndoDeleteManager.flushAll"));
    }
}

QCoro::Task<void> UndoDeleteManager::commitPendingAction(std::shared_ptr<PendingDeleteAction> action) {
    // Closed before the first wait: a late undo, timer or second commit finds nothing open.
    action->isCommitted = true;
    if (action->timer) action->timer->stop();
    dismissUndoToast();
    if (pending_ && pending_->id == action->id) pending_.reset();

    // The manager may be destroyed during the wait; its members are used afterwards only while
    // self is set.
    QPointer<UndoDeleteManager> self(this);
    std::exception_ptr failure;
    try {
        if (action->onCommit) co_await action->onCommit();
    } catch (const common::WaitAbandoned &) {
        co_return; // the app's services shut down under the request: nothing is left to restore
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (self) track(QStringLiteral("commit_delete_"), *action);
        co_return;
    }
    qWarning().noquote() << QStringLiteral("[UndoDeleteManager] delete of %1 %2 failed: %3")
                                .arg(action->entityType, action->entityId, errorText(failure));
    // Gone with the app: the lists it would restore are gone as well.
    if (!self) co_return;
    // The item goes back into its list before the error toast tells why.
    if (action->onRestore) action->onRestore();
    QWidget *context = action->context ? action->context.data() : fallbackContext_.data();
    toasts_.showError(context, QStringLiteral("خطا در حذف"),
                      QStringLiteral("خطا در حذف «") + action->entityName + QStringLiteral("»: ") +
                          userMessage(failure, UserMessageDetail::firstField));
}

} // namespace qiro::app
