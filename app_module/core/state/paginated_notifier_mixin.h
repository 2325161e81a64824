#pragma once

#include <QPointer>
#include <QSet>

#include <exception>
#include <functional>
#include <optional>

#include "core/state/async_state.h"
#include "core/state/entity_id.h"
#include "core/state/paginated_state.h"

namespace qiro::app {

// A paged list notifier: features derive from it, load the first page in
// build(), expose loadMore() through loadMoreItems(), and edit the list at
// once before the cloud answers. Edits on a list that has no value yet are
// dropped.
template <class T>
class PaginatedNotifierMixin : public AsyncState<PaginatedState<T>> {
public:
    using State = PaginatedState<T>;
    using FetchPage = std::function<QCoro::Task<State>(int page)>;
    using ShouldApply = std::function<bool()>;
    using Predicate = std::function<bool(const T &)>;

    using AsyncState<State>::AsyncState;

    // Fetches the page after currentPage and appends its items that the list
    // does not hold yet. Single flight through isLoadingMore. A failure restores
    // the list and is rethrown, unless shouldApply (when given) answers false:
    // then the page or the failure is dropped silently.
    QCoro::Task<void> loadMoreItems(FetchPage fetchPage, ShouldApply shouldApply = {}) {
        if (!this->hasValue()) co_return;
        const State current = *this->valueOrNull();
        if (!current.hasMore || current.isLoadingMore) co_return;
        this->setData(current.copyWith(std::nullopt, std::nullopt, std::nullopt, true));
        const int next = current.currentPage + 1;
        QPointer<AsyncStateBase> self(this);
        std::optional<State> page;
        std::exception_ptr failure;
        try {
            page.emplace(co_await fetchPage(next));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) co_return;
        if (shouldApply && !shouldApply()) co_return;
        if (failure) {
            this->setData(current.copyWith(std::nullopt, std::nullopt, std::nullopt, false));
            std::rethrow_exception(failure);
        }
        this->setData(
            current.copyWith(current.items + newItems(current.items, page->items), next, page->hasMore, false));
    }

    void addOptimistic(const T &item) {
        editItems([&](const QList<T> &items) {
            QList<T> out;
            out.reserve(items.size() + 1);
            out.append(item);
            out.append(items);
            return out;
        });
    }

    void updateOptimistic(const Predicate &matches, const std::function<T(const T &)> &update) {
        editItems([&](const QList<T> &items) {
            QList<T> out;
            out.reserve(items.size());
            for (const T &item : items)
                out.append(matches(item) ? update(item) : item);
            return out;
        });
    }

    void removeOptimistic(const Predicate &matches) {
        editItems([&](const QList<T> &items) {
            QList<T> out;
            for (const T &item : items) {
                if (!matches(item)) out.append(item);
            }
            return out;
        });
    }

    void replaceListOptimistic(const QList<T> &items) {
        editItems([&](const QList<T> &) { return items; });
    }

    // Publishes a state saved before an optimistic change, whatever the state
    // is now. Nothing happens without a saved state.
    void revertState(const std::optional<State> &saved) {
        if (saved) this->setData(*saved);
    }

    // The value to save before a change; none when the list never loaded.
    std::optional<State> saveState() const {
        if (const State *v = this->valueOrNull()) return *v;
        return std::nullopt;
    }

protected:
    template <class F>
    void editItems(F &&edit) {
        const State *current = this->valueOrNull();
        if (!current) return;
        this->setData(current->copyWith(edit(current->items)));
    }

    // Page items that are not in the list yet, in page order. Items with an id
    // are compared by id through one hash set; items without one by ==.
    static QList<T> newItems(const QList<T> &present, const QList<T> &page) {
        QSet<QString> ids;
        ids.reserve(present.size());
        for (const T &item : present) {
            if (auto id = entityIdOf(item)) ids.insert(*id);
        }
        QList<T> kept;
        for (const T &item : page) {
            if (auto id = entityIdOf(item)) {
                if (!ids.contains(*id)) kept.append(item);
            } else if constexpr (std::equality_comparable<T>) {
                if (!present.contains(item)) kept.append(item);
            } else {
                kept.append(item);
            }
        }
        return kept;
    }
};

} // namespace qiro::app
