#pragma once

// The catalog's lists as app state: menus, categories, dietary tags, the foods
// of each category, and the categories of each menu.

#include "core/state/async_state.h"
#include "core/state/paginated_state.h"
#include "features/catalog/data/catalog_repository.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace qiro::app {
class CacheInvalidationRegistry;
}

namespace qiro::app::catalog {

// Paging from an answer's meta: {"current_page", "last_page", "total"}.
// Without a meta map the foods list takes a full page (15 or more items) to
// have a next page; the categories list takes the page as the last one.
struct PageInfo {
    int currentPage = 1;
    bool hasMore = false;
    int total = 0;
    static PageInfo from(const Json &meta, int requestedPage, int count, bool fullPageHasMore = true);
};

// A paged list with the optimistic edits the Mutations make.
template <class T>
class PagedListState : public AsyncState<PaginatedState<T>> {
public:
    using State = PaginatedState<T>;
    using PageLoader = std::function<QCoro::Task<State>(int page)>;

    explicit PagedListState(PageLoader loader, QObject *parent = nullptr)
        : AsyncState<State>({}, parent), pageLoader_(std::move(loader)) {}

    // Discards the list and loads page 1 again.
    QCoro::Task<void> forceRefresh() { co_await this->refresh(); }

    QCoro::Task<void> loadMore() {
        const State *cur = this->valueOrNull();
        if (!cur || !cur->hasMore || cur->isLoadingMore || loadingMore_) co_return;
        loadingMore_ = true;
        this->setData(cur->copyWith(std::nullopt, std::nullopt, std::nullopt, true));
        const int page = cur->currentPage + 1;
        QPointer<AsyncStateBase> self(this);
        std::exception_ptr failure;
        std::optional<State> next;
        try {
            next.emplace(co_await pageLoader_(page));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) co_return;
        loadingMore_ = false;
        const State *now = this->valueOrNull();
        if (!now) co_return;
        if (failure) {
            this->setData(now->copyWith(std::nullopt, std::nullopt, std::nullopt, false));
            std::rethrow_exception(failure);
        }
        QList<T> items = now->items;
        for (const auto &item : next->items)
            if (std::none_of(items.begin(), items.end(), [&](const T &i) { return i.id == item.id; }))
                items.push_back(item);
        this->setData(now->copyWith(items, page, next->hasMore, false));
    }

    // The list as it stands (none while it has no data), for a later revert.
    std::optional<State> saveState() const {
        if (const State *s = this->valueOrNull()) return *s;
        return std::nullopt;
    }
    void revertState(const std::optional<State> &saved) {
        if (saved) this->setData(*saved);
    }
    void addOptimistic(const T &item) {
        if (const State *s = this->valueOrNull()) {
            QList<T> items = s->items;
            items.prepend(item);
            this->setData(s->copyWith(items));
        }
    }
    void updateOptimistic(const QString &id, const std::function<T(const T &)> &change) {
        if (const State *s = this->valueOrNull()) {
            QList<T> items = s->items;
            for (auto &i : items)
                if (i.id == id) i = change(i);
            this->setData(s->copyWith(items));
        }
    }
    void removeOptimistic(const QString &id) {
        if (const State *s = this->valueOrNull()) {
            QList<T> items = s->items;
            items.removeIf([&](const T &i) { return i.id == id; });
            this->setData(s->copyWith(items));
        }
    }
    // Puts the items in the given id order (ids not named keep their place at the end).
    void applyOrder(const QStringList &order) {
        if (const State *s = this->valueOrNull()) {
            QList<T> items;
            for (const auto &id : order)
                for (const auto &i : s->items)
                    if (i.id == id) items.push_back(i);
            for (const auto &i : s->items)
                if (!order.contains(i.id)) items.push_back(i);
            this->setData(s->copyWith(items));
        }
    }

protected:
    QCoro::Task<State> build() override { co_return co_await pageLoader_(1); }

private:
    PageLoader pageLoader_;
    bool loadingMore_ = false;
};

using MenusListNotifier = PagedListState<Menu>;
using CategoriesListNotifier = PagedListState<Category>;
using FoodsListNotifier = PagedListState<Food>;
using DietaryTagsListNotifier = PagedListState<DietaryTag>;
using MenuCategoriesState = AsyncState<PaginatedState<Category>>;

// The catalog's states over one repository; the lists reload when a sync
// delivered changes of their entity.
class CatalogState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kPageCache{900};
    static constexpr std::chrono::seconds kCategoriesCache{900};

    // With a registry, the lists answer the app's cache-invalidation hub under
    // their provider names, and invalidateCatalog goes through the hub.
    CatalogState(CatalogRepository &repository, ApiCacheService *cache, CacheInvalidationRegistry *registry = nullptr,
                 QObject *parent = nullptr);
    ~CatalogState() override;

    CatalogRepository &repository() { return repository_; }
    MenusListNotifier &menus() { return *menus_; }
    CategoriesListNotifier &categories() { return *categories_; }
    DietaryTagsListNotifier &dietaryTags() { return *dietaryTags_; }
    // "all" or a category id; one list per key.
    FoodsListNotifier &foods(const QString &categoryId);
    MenuCategoriesState &menuCategories(const QString &menuId);

    // A sync delivered changes of these entities ("menu", "category", "food",
    // "dietary_tag", in any case): their lists reload past the response cache.
    void onSyncCompleted(const QStringList &entities);
    // What the catalog's writes make stale: every list, and the categories of
    // the given menu (of every menu when none).
    void invalidateCatalog(const std::optional<QString> &menuId = std::nullopt);
    void invalidateMenuCategories(const QString &menuId);

private:
    void invalidateLists(const std::optional<QString> &menuId);
    void registerProviders();

    CatalogRepository &repository_;
    ApiCacheService *cache_;
    CacheInvalidationRegistry *registry_;
    std::unique_ptr<MenusListNotifier> menus_;
    std::unique_ptr<CategoriesListNotifier> categories_;
    std::unique_ptr<DietaryTagsListNotifier> dietaryTags_;
    QHash<QString, std::shared_ptr<FoodsListNotifier>> foods_;
    QHash<QString, std::shared_ptr<MenuCategoriesState>> menuCategories_;
};

} // namespace qiro::app::catalog
