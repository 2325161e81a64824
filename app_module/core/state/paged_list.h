#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "common/async/spawn.h"
#include "core/errors/api_response.h"
#include "core/errors/pagination_meta.h"
#include "core/state/entity_id.h"
#include "core/state/page_from_meta.h"
#include "core/state/paginated_notifier_mixin.h"

namespace qiro::app {

// One page as a repository answered it: the items, the answer's "meta" and
// whether it came from this device's copy.
template <class T>
struct PageAnswer {
    QList<T> items;
    Json meta = nullptr;
    bool isOffline = false;

    // From an answer holding any list of T (std::vector, QList).
    template <class List>
    static PageAnswer from(const ApiResponse<List> &answer) {
        return PageAnswer{QList<T>(answer.data.begin(), answer.data.end()), answer.meta, answer.isOffline};
    }
};

// The list state of one page: paging and total from the meta when it is an
// object (see pageFromMeta), else as `withoutMeta` says.
template <class T>
PaginatedState<T> readPage(PageAnswer<T> answer, int requestedPage, PageWithoutMeta withoutMeta) {
    std::optional<PaginationMeta> meta;
    if (answer.meta.is_object()) meta = PaginationMeta::fromJson(answer.meta);
    PaginatedState<T> page = pageFromMeta(std::move(answer.items), meta, requestedPage, withoutMeta);
    page.isOffline = answer.isOffline;
    return page;
}

// What a list's count counts, for the count a screen shows.
struct ListCount {
    int value = 0;
    ListCountOf of = ListCountOf::Loaded;
    // Loaded items only, and more pages follow: the list holds at least `value`.
    bool atLeast = false;
};

// A list the cloud sends page by page, with an optional server-side query
// (search text or filters). Page 1 loads when a view first watches it
// (ensureLoaded), on refresh()/invalidate() and for every new query; the
// earlier items stay visible meanwhile, and an answer for an older query or an
// older reload is dropped. loadMore() appends the next page while the cloud's
// "last_page" says one follows. The optimistic edits are the mixin's, plus
// forms by id. hide() keeps an item out of every page until unhide(): a
// delete waiting for its undo window (see scheduleDeleteWithUndo).
//
// The fetch is a std::function: name it before passing it (GCC 12 corrupts a
// lambda converted inside the call's expression when that call is awaited).
template <class T, class Query = QString>
class PagedList : public PaginatedNotifierMixin<T> {
    using Base = PaginatedNotifierMixin<T>;
    // Pages come from the fetch given at construction only.
    using Base::loadMoreItems;

public:
    using State = PaginatedState<T>;
    using Answer = PageAnswer<T>;
    using Fetch = std::function<QCoro::Task<Answer>(Query query, int page)>;

    explicit PagedList(Fetch fetch, PageWithoutMeta withoutMeta = PageWithoutMeta::NoMore, Query query = Query(),
                       QObject *parent = nullptr)
        : Base({}, parent), fetch_(std::move(fetch)), withoutMeta_(withoutMeta), query_(std::move(query)) {}

    const Query &query() const { return query_; }
    bool hasMore() const {
        const State *s = this->valueOrNull();
        return s && s->hasMore;
    }
    bool isLoadingMore() const {
        const State *s = this->valueOrNull();
        return s && s->isLoadingMore;
    }
    // The failure of the last load or load-more; the items stay.
    std::exception_ptr error() const { return this->state().hasError() ? this->state().error() : nullptr; }
    bool isOffline() const {
        const State *s = this->valueOrNull();
        return s && s->isOffline;
    }

    // The cloud's total when the answer named one, else the items loaded.
    ListCount count() const {
        const State *s = this->valueOrNull();
        if (!s) return {};
        if (s->totalOf == ListCountOf::Cloud) return {s->total, ListCountOf::Cloud, false};
        return {static_cast<int>(s->items.size()), ListCountOf::Loaded, s->hasMore};
    }

    // Loads page 1 for this query; callers skip a query equal to the current one.
    QCoro::Task<void> setQuery(Query query) {
        query_ = std::move(query);
        return this->refresh();
    }

    // Loads page 1 again (the name the catalog's writes use).
    QCoro::Task<void> forceRefresh() { return this->refresh(); }

    // Appends the next page, less items already listed. Nothing happens
    // without a listed page, when none follows, while one is coming, or while
    // page 1 reloads. A reload or new query meanwhile drops the page. A
    // failure keeps the items, is published as the list's error and rethrown.
    QCoro::Task<void> loadMore() {
        const State *current = this->valueOrNull();
        if (!current || !current->hasMore || current->isLoadingMore || this->isLoading()) co_return;
        const quint64 epoch = epoch_;
        const quint64 token = ++moreToken_;
        const Query query = query_;
        const int page = current->currentPage + 1;
        this->setData(current->copyWith(std::nullopt, std::nullopt, std::nullopt, true));
        QPointer<AsyncStateBase> self(this);
        std::optional<Answer> answer;
        std::exception_ptr failure;
        try {
            const Fetch fetch = fetch_; // lives in this frame while the list may go
            answer.emplace(co_await fetch(query, page));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) co_return;
        const State *now = this->valueOrNull();
        if (!now) co_return;
        if (epoch != epoch_) {
            // A reload that failed kept the items as they were, flag included.
            if (token == moreToken_ && now->isLoadingMore)
                keepStatus(now->copyWith(std::nullopt, std::nullopt, std::nullopt, false));
            co_return;
        }
        if (failure) {
            const State kept = now->copyWith(std::nullopt, std::nullopt, std::nullopt, false);
            this->setState(AsyncValue<State>::error(failure, kept));
            std::rethrow_exception(failure);
        }
        dropHidden(answer->items, *hidden_);
        const State next = readPage(std::move(*answer), page, withoutMeta_);
        State merged = *now;
        merged.items += Base::newItems(now->items, next.items);
        merged.currentPage = next.currentPage;
        merged.hasMore = next.hasMore;
        merged.isLoadingMore = false;
        merged.isOffline = now->isOffline || next.isOffline;
        if (next.totalOf == ListCountOf::Cloud) {
            merged.total = next.total;
            merged.totalOf = ListCountOf::Cloud;
        } else if (merged.totalOf == ListCountOf::Loaded) {
            merged.total = static_cast<int>(merged.items.size());
        }
        this->setData(std::move(merged));
    }

    // A newer copy of page 1 (a cache refreshed in the background) replaces the list.
    void showFirstPage(Answer answer) {
        dropHidden(answer.items, *hidden_);
        this->setData(readPage(std::move(answer), 1, withoutMeta_));
    }

    // Takes the item out of the list now and out of every page that arrives
    // (a reload, the next page, a newer cached page 1) until unhide().
    void hide(const QString &id) {
        Hidden &kept = (*hidden_)[id];
        kept.query = query_;
        if (const State *s = this->valueOrNull())
            for (qsizetype i = 0; i < s->items.size(); ++i)
                if (entityIdOf(s->items.at(i)) == id) {
                    kept.item = s->items.at(i);
                    kept.index = i;
                    break;
                }
        removeOptimistic(id);
    }
    // Lets the id into pages again. With `restore` the hidden item goes back
    // where it stood, unless the list holds it already; when the list shows
    // another query by now, page 1 is read again instead (the item may not
    // belong to it, or stand elsewhere in it).
    void unhide(const QString &id, bool restore) {
        const auto found = hidden_->constFind(id);
        if (found == hidden_->cend()) return;
        const Hidden kept = *found;
        hidden_->erase(found);
        if (!restore || !kept.item) return;
        if constexpr (std::equality_comparable<Query>) {
            if (!(kept.query == query_)) {
                common::spawn(this->refresh(), QStringLiteral("list restore"));
                return;
            }
        }
        this->editItems(
            [&](const QList<T> &items) { return withItemPutBack(items, id, *kept.item, kept.index).value_or(items); });
    }
    bool isHidden(const QString &id) const { return hidden_->contains(id); }

    using Base::removeOptimistic;
    using Base::updateOptimistic;
    void updateOptimistic(const QString &id, const std::function<T(const T &)> &change) {
        Base::updateOptimistic([&id](const T &item) { return entityIdOf(item) == id; }, change);
    }
    void removeOptimistic(const QString &id) {
        Base::removeOptimistic([&id](const T &item) { return entityIdOf(item) == id; });
    }
    // The items in this id order; items it does not name follow in their order.
    void applyOrder(const QStringList &order) {
        this->editItems([&order](const QList<T> &items) {
            QList<T> out;
            out.reserve(items.size());
            for (const QString &id : order)
                for (const T &item : items)
                    if (entityIdOf(item) == id) out.append(item);
            for (const T &item : items) {
                const std::optional<QString> id = entityIdOf(item);
                if (!id || !order.contains(*id)) out.append(item);
            }
            return out;
        });
    }

protected:
    QCoro::Task<State> build() override {
        ++epoch_;
        const Query query = query_;
        const int page = 1;
        // The list may be gone when the answer comes (its page closed): nothing
        // of it is read after the wait, and the fetch's closure lives here.
        const PageWithoutMeta withoutMeta = withoutMeta_;
        const Fetch fetch = fetch_;
        const std::shared_ptr<const HiddenItems> hidden = hidden_;
        Answer answer = co_await fetch(query, page);
        dropHidden(answer.items, *hidden);
        co_return readPage(std::move(answer), page, withoutMeta);
    }

private:
    struct Hidden {
        std::optional<T> item; // as listed when hidden; none when it was not listed
        qsizetype index = 0;
        Query query; // the list's query then
    };
    using HiddenItems = QHash<QString, Hidden>;

    static void dropHidden(QList<T> &items, const HiddenItems &hidden) {
        if (hidden.isEmpty()) return;
        items.removeIf([&hidden](const T &item) {
            const std::optional<QString> id = entityIdOf(item);
            return id && hidden.contains(*id);
        });
    }

    // Publishes `value` under the status the list has now (loading, data or error).
    void keepStatus(State value) {
        const AsyncValue<State> &now = this->state();
        if (now.isLoading())
            this->setState(AsyncValue<State>::data(std::move(value)).toLoading());
        else if (now.hasError())
            this->setState(AsyncValue<State>::error(now.error(), std::move(value)));
        else
            this->setData(std::move(value));
    }

    Fetch fetch_;
    PageWithoutMeta withoutMeta_;
    Query query_;
    // Counts page-1 loads, so a page asked for before one is dropped.
    quint64 epoch_ = 0;
    // Counts load-more calls; the latest one owns the loading-more flag.
    quint64 moreToken_ = 0;
    // Shared with a page-1 load under way, which may outlive the list.
    std::shared_ptr<HiddenItems> hidden_ = std::make_shared<HiddenItems>();
};

// Every page of a list joined, for a caller that needs all of it (a picker, a
// form's choices): pages 1, 2, ... while an integer "last_page" says another
// follows, at most `maxPages`.
template <class T>
QCoro::Task<QList<T>> fetchAllPages(std::function<QCoro::Task<PageAnswer<T>>(int page)> fetch, int maxPages = 200) {
    QList<T> all;
    for (int page = 1; page <= maxPages; ++page) {
        const PageAnswer<T> answer = co_await fetch(page);
        all += answer.items;
        const PaginationMeta meta = PaginationMeta::fromJson(answer.meta);
        if (!meta.lastPage || page >= *meta.lastPage) break;
    }
    co_return all;
}

} // namespace qiro::app
