#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <concepts>

#include <functional>
#include <utility>

#include "common/async/spawn.h"
#include "core/undo/undo_delete_manager.h"

namespace qiro::app {

// A list that can hold an item out while its delete waits: PagedList, HidingList.
template <class List>
concept HoldsItemsOut = std::derived_from<List, QObject> && requires(List &list, const QString &id) {
    list.hide(id);
    list.unhide(id, true);
    { list.refresh() } -> std::same_as<QCoro::Task<void>>;
};

// One delete the user may undo, over the list that shows the item.
struct DeleteWithUndo {
    QString entityId;
    QString entityName;
    QString entityType;
    // The delete itself, when the undo window ends.
    std::function<QCoro::Task<void>()> commit;
    // After a commit that went through; by default the list loads page 1 again.
    std::function<QCoro::Task<void>()> afterCommit;
    // Further views to change with the list (a detail page, a selection).
    std::function<void()> onRemoved;
    std::function<void()> onRestored;
};

// Schedules the delete through the app's undo manager: the item leaves the
// list at once and stays out of every page that arrives (a reload answered
// inside the undo window does not bring it back). Undo or a failed commit puts
// it back where it stood. Without a manager the delete runs at once.
template <HoldsItemsOut List>
void scheduleDeleteWithUndo(UndoDeleteManager *undo, QWidget *context, List &list, DeleteWithUndo request) {
    const QPointer<List> held(&list);
    const QString id = request.entityId;
    UndoDeleteManager::Request r;
    r.entityId = request.entityId;
    r.entityName = request.entityName;
    r.entityType = request.entityType;
    r.onRemove = [held, id, removed = request.onRemoved] {
        if (held) held->hide(id);
        if (removed) removed();
    };
    r.onRestore = [held, id, restored = request.onRestored] {
        if (held) held->unhide(id, true);
        if (restored) restored();
    };
    r.onCommit = [held, id, commit = std::move(request.commit),
                  after = std::move(request.afterCommit)]() -> QCoro::Task<void> {
        // The frame keeps its own copies: the request may go before the wait ends.
        const QPointer<List> list = held;
        const QString itemId = id;
        const std::function<QCoro::Task<void>()> run = commit;
        const std::function<QCoro::Task<void>()> then = after;
        if (run) co_await run();
        if (then) {
            co_await then();
        } else if (list) {
            co_await list->refresh();
        }
        // Gone from the cloud now: a later page does not list it anyway.
        if (list) list->unhide(itemId, false);
    };
    if (undo) {
        undo->scheduleDelete(context, std::move(r));
        return;
    }
    r.onRemove();
    const std::function<QCoro::Task<void>()> commitNow = r.onCommit;
    const std::function<void()> restoreNow = r.onRestore;
    const auto run = [commitNow, restoreNow]() -> QCoro::Task<void> {
        try {
            co_await commitNow();
        } catch (...) {
            restoreNow();
            throw;
        }
    };
    common::spawn(run, QStringLiteral("delete"));
}

} // namespace qiro::app
