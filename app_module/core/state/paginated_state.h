#pragma once

#include <QList>

#include <optional>
#include <utility>

namespace qiro::app {

// What a list's total counts.
enum class ListCountOf {
    Loaded, // the items loaded so far (more pages may follow)
    Cloud,  // the cloud's "total": every matching item, loaded or not
};

// One paged list: the items loaded so far and where paging stands. Immutable:
// every change makes a copy. `total` is what the page loader reported and
// stays as it was through every edit.
template <class T>
struct PaginatedState {
    QList<T> items;
    int currentPage = 1;
    bool hasMore = true;
    bool isLoadingMore = false;
    int total = 0;
    ListCountOf totalOf = ListCountOf::Loaded;
    // Page 1 came from this device's copy, not from the cloud.
    bool isOffline = false;

    PaginatedState copyWith(std::optional<QList<T>> newItems = std::nullopt,
                            std::optional<int> newCurrentPage = std::nullopt,
                            std::optional<bool> newHasMore = std::nullopt,
                            std::optional<bool> newIsLoadingMore = std::nullopt) const {
        PaginatedState next = *this;
        if (newItems) next.items = std::move(*newItems);
        if (newCurrentPage) next.currentPage = *newCurrentPage;
        if (newHasMore) next.hasMore = *newHasMore;
        if (newIsLoadingMore) next.isLoadingMore = *newIsLoadingMore;
        return next;
    }
};

} // namespace qiro::app
