#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

#include "common/async/clock.h"
#include "core/undo/pending_delete_action.h"

namespace qiro::app {

class InteractionTracker;
class ToastHandle;
class ToastService;

// Deletes with undo, one at a time for the whole app. The item leaves the
// view at once and an undo toast shows for 5 s; the delete reaches the cloud
// when the toast runs out or is closed (a 5450 ms timer backs that up), or at
// once when another delete starts or the app flushes. Undo puts the item
// back; a failed delete puts it back and shows why.
class UndoDeleteManager : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCommitBackstop{5450};

    struct Request {
        QString entityId;
        QString entityName;
        QString entityType;
        std::function<QCoro::Task<void>()> onCommit;
        std::function<void()> onRemove;
        std::function<void()> onRestore;
    };

    UndoDeleteManager(ToastService &toasts, InteractionTracker *tracker, common::Clock &clock,
                      QObject *parent = nullptr);
    // Commits an open delete: it is never lost with the manager.
    ~UndoDeleteManager() override;

    void scheduleDelete(QWidget *context, Request request);
    void undo(const QString &actionId);
    QCoro::Task<void> commit(const QString &actionId);
    // Starts the commit of the open delete, if any, without waiting.
    void flushAll();

    const PendingDeleteAction *pendingAction() const { return pending_.get(); }
    // Where error toasts go when the deleting page has closed.
    void setFallbackContext(QWidget *context) { fallbackContext_ = context; }

    static QString undoToastText(const QString &entityName);

private:
    QCoro::Task<void> commitPendingAction(std::shared_ptr<PendingDeleteAction> action);
    void dismissUndoToast();
    void track(const QString &action, const PendingDeleteAction &pending);

    ToastService &toasts_;
    QPointer<InteractionTracker> tracker_;
    common::Clock &clock_;
    std::shared_ptr<PendingDeleteAction> pending_;
    QPointer<ToastHandle> undoToast_;
    QPointer<QWidget> fallbackContext_;
};

} // namespace qiro::app
