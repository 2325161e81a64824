#pragma once

#include <QList>

#include <optional>

#include "core/errors/pagination_meta.h"
#include "core/state/paginated_state.h"

namespace qiro::app {

// How a list's page loader reads a page without pagination meta.
enum class PageWithoutMeta {
    NoMore,         // categories, menus, dietary tags, orders
    MoreWhenFull15, // foods, branches: 15 or more items means another page
};

// One page's state from a list answer: the page number from "current_page"
// (else the one asked for), more pages while it is below "last_page", the
// total from "total" (else the items on the page).
template <class T>
PaginatedState<T> pageFromMeta(QList<T> items, const std::optional<PaginationMeta> &meta, int requestedPage,
                               PageWithoutMeta withoutMeta = PageWithoutMeta::NoMore) {
    PaginatedState<T> page;
    page.isLoadingMore = false;
    if (!meta) {
        page.currentPage = requestedPage;
        page.hasMore = withoutMeta == PageWithoutMeta::MoreWhenFull15 && items.size() >= 15;
        page.total = static_cast<int>(items.size());
    } else {
        page.currentPage = static_cast<int>(meta->currentPage.value_or(requestedPage));
        page.hasMore = meta->lastPage && page.currentPage < *meta->lastPage;
        page.total = static_cast<int>(meta->total.value_or(items.size()));
        if (meta->total) page.totalOf = ListCountOf::Cloud;
    }
    page.items = std::move(items);
    return page;
}

} // namespace qiro::app
