#pragma once

#include <QList>

#include <optional>

#include "common/json/json.h"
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
        // The meta's numbers are qint64 from outside: one beyond int reads as absent.
        const std::optional<int> currentPage =
            meta->currentPage ? common::json::checkedNumber<int>(*meta->currentPage) : std::nullopt;
        const std::optional<int> total = meta->total ? common::json::checkedNumber<int>(*meta->total) : std::nullopt;
        page.currentPage = currentPage.value_or(requestedPage);
        page.hasMore = meta->lastPage && page.currentPage < *meta->lastPage;
        page.total = total.value_or(static_cast<int>(items.size()));
        if (total) page.totalOf = ListCountOf::Cloud;
    }
    page.items = std::move(items);
    return page;
}

} // namespace qiro::app
