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

// A view that is not one list (tables inside their sections, the codes of one
// sheet, a conversation), told how to hold an item out and let it in again.
class HoldOutView : public QObject {
public:
    struct Hooks {
        std::function<void(const QString &)> hide;
        std::function<void(const QString &, bool restore)> unhide;
        // After a commit that went through; none leaves the view as it is.
        std::function<QCoro::Task<void>()> refresh;
    };
    HoldOutView(Hooks hooks, QObject *owner) : QObject(owner), hooks_(std::move(hooks)) {}
    // A view for one delete: it goes once the item is let in again (undo, a
    // failed or a finished commit).
    static HoldOutView *forOneDelete(Hooks hooks, QObject *owner) {
        auto *view = new HoldOutView({}, owner);
        const std::function<void(const QString &, bool)> unhide = hooks.unhide;
        hooks.unhide = [view, unhide](const QString &id, bool restore) {
            if (unhide) unhide(id, restore);
            view->deleteLater();
        };
        view->hooks_ = std::move(hooks);
        return view;
    }

    void hide(const QString &id) {
        if (hooks_.hide) hooks_.hide(id);
    }
    void unhide(const QString &id, bool restore) {
        if (hooks_.unhide) hooks_.unhide(id, restore);
    }
    QCoro::Task<void> refresh() {
        const std::function<QCoro::Task<void>()> run = hooks_.refresh;
        if (run) co_await run();
    }

private:
    Hooks hooks_;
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

// A delete that no open view lists (the page that showed the item closes as
// the delete starts; the list it goes back to leaves the pending item out).
inline void scheduleDeleteWithUndo(UndoDeleteManager *undo, QWidget *context, DeleteWithUndo request) {
    HoldOutView nothingListed({}, nullptr);
    scheduleDeleteWithUndo(undo, context, nothingListed, std::move(request));
}

} // namespace qiro::app
