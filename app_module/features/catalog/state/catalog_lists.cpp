#include "features/catalog/state/catalog_lists.h"

#include "core/networking/api_cache_service.h"
#include "core/networking/cache_invalidation_hub.h"

namespace qiro::app::catalog {

namespace {
constexpr int kFallbackPageSize = 15;

int intOr(const Json &meta, const char *key, int fallback) {
    const auto it = meta.find(key);
    if (it == meta.end() || it->is_null()) return fallback;
    if (!it->is_number_integer()) throw common::json::JsonError(std::string("\"") + key + "\" is not an integer");
    if (const auto n = common::json::checkedNumber<int>(*it)) return *n;
    throw common::json::JsonError(std::string("\"") + key + "\" is out of range");
}

template <class T>
PaginatedState<T> pageOf(const std::vector<T> &items, const Json &meta, int page, bool fullPageHasMore = true) {
    const PageInfo info = PageInfo::from(meta, page, static_cast<int>(items.size()), fullPageHasMore);
    PaginatedState<T> s;
    s.items = QList<T>(items.begin(), items.end());
    s.currentPage = info.currentPage;
    s.hasMore = info.hasMore;
    s.isLoadingMore = false;
    s.total = info.total;
    return s;
}
} // namespace

PageInfo PageInfo::from(const Json &meta, int requestedPage, int count, bool fullPageHasMore) {
    PageInfo info;
    if (meta.is_object()) {
        info.currentPage = intOr(meta, "current_page", requestedPage);
        const int last = intOr(meta, "last_page", requestedPage);
        info.hasMore = info.currentPage < last;
        info.total = intOr(meta, "total", count);
    } else {
        info.currentPage = requestedPage;
        info.hasMore = fullPageHasMore && count >= kFallbackPageSize;
        info.total = count;
    }
    return info;
}

CatalogState::CatalogState(CatalogRepository &repository, ApiCacheService *cache, CacheInvalidationRegistry *registry,
                           QObject *parent)
    : QObject(parent), repository_(repository), cache_(cache), registry_(registry) {
    menus_ = std::make_unique<MenusListNotifier>([this](int) -> QCoro::Task<PaginatedState<Menu>> {
        const auto answer = co_await repository_.getMenus();
        PaginatedState<Menu> s;
        s.items = QList<Menu>(answer.data.begin(), answer.data.end());
        s.currentPage = 1;
        s.hasMore = false;
        s.total = static_cast<int>(answer.data.size());
        co_return s;
    });
    categories_ = std::make_unique<CategoriesListNotifier>([this](int page) -> QCoro::Task<PaginatedState<Category>> {
        const std::optional<CachePolicy> policy = CachePolicy{kCategoriesCache};
        const CatalogApi::Fresh<std::vector<Category>> none;
        const auto answer = co_await repository_.getCategories(page, policy, none);
        co_return pageOf(answer.data, answer.meta, page, false);
    });
    dietaryTags_ =
        std::make_unique<DietaryTagsListNotifier>([this](int page) -> QCoro::Task<PaginatedState<DietaryTag>> {
            const auto answer = co_await repository_.getDietaryTags(page);
            co_return pageOf(answer.data, answer.meta, page);
        });
    registerProviders();
}

namespace {
const char *const kProviders[] = {"menusListProvider", "categoriesListProvider", "dietaryTagsListProvider",
                                  "foodsListProvider", "menuCategoriesProvider"};
}

void CatalogState::registerProviders() {
    if (!registry_) return;
    using Hooks = CacheInvalidationRegistry::ProviderHooks;
    registry_->registerProvider(QStringLiteral("menusListProvider"), Hooks{[this] { menus_->invalidate(); }, {}});
    registry_->registerProvider(QStringLiteral("categoriesListProvider"),
                                Hooks{[this] { categories_->invalidate(); }, {}});
    registry_->registerProvider(QStringLiteral("dietaryTagsListProvider"),
                                Hooks{[this] { dietaryTags_->invalidate(); }, {}});
    registry_->registerProvider(QStringLiteral("foodsListProvider"), Hooks{[this] {
                                                                               for (auto &l : foods_)
                                                                                   l->invalidate();
                                                                           },
                                                                           {}});
    registry_->registerProvider(QStringLiteral("menuCategoriesProvider"),
                                Hooks{[this] {
                                          for (auto &m : menuCategories_)
                                              m->invalidate();
                                      },
                                      [this](const QString &id) { invalidateMenuCategories(id); }});
}

CatalogState::~CatalogState() {
    if (registry_)
        for (const char *name : kProviders)
            registry_->unregisterProvider(QString::fromLatin1(name));
}

FoodsListNotifier &CatalogState::foods(const QString &categoryId) {
    const QString key = categoryId.isEmpty() ? QStringLiteral("all") : categoryId;
    auto &slot = foods_[key];
    if (!slot) {
        slot = std::make_shared<FoodsListNotifier>([this, key](int page) -> QCoro::Task<PaginatedState<Food>> {
            const CachePolicy policy{kPageCache};
            QPointer<FoodsListNotifier> list(foods_.value(key).get());
            CatalogApi::Fresh<std::vector<Food>> onFresh = [list, page](const ApiResponse<std::vector<Food>> &fresh) {
                if (!list || page != 1) return;
                list->setData(pageOf(fresh.data, fresh.meta, 1));
            };
            const std::optional<CachePolicy> cachePolicy = policy;
            ApiResponse<std::vector<Food>> answer;
            if (key == QLatin1String("all"))
                answer = co_await repository_.getFoods(page, cachePolicy, onFresh);
            else
                answer = co_await repository_.getCategoryFoods(key, cachePolicy, onFresh, page);
            co_return pageOf(answer.data, answer.meta, page);
        });
    }
    return *slot;
}

MenuCategoriesState &CatalogState::menuCategories(const QString &menuId) {
    auto &slot = menuCategories_[menuId];
    if (!slot) {
        slot = std::make_shared<MenuCategoriesState>([this, menuId]() -> QCoro::Task<PaginatedState<Category>> {
            const auto answer = co_await repository_.getMenuCategories(menuId);
            PaginatedState<Category> s;
            for (const auto &dto : answer.data)
                s.items.push_back(dto.toCategory());
            s.currentPage = 1;
            s.hasMore = true;
            s.total = static_cast<int>(s.items.size());
            if (answer.meta.is_object() && answer.meta.contains("total") && answer.meta["total"].is_number_integer())
                s.total = common::json::checkedNumber<int>(answer.meta["total"]).value_or(s.total);
            co_return s;
        });
    }
    return *slot;
}

void CatalogState::onSyncCompleted(const QStringList &entities) {
    bool any = false;
    auto names = [&](const char *name) {
        for (const auto &e : entities)
            if (e.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    const bool food = names("food"), menu = names("menu"), category = names("category"), tag = names("dietary_tag");
    any = food || menu || category || tag;
    if (!any) return;
    if (cache_) cache_->clearAll();
    if (menu) menus_->invalidate();
    if (category) categories_->invalidate();
    if (tag) dietaryTags_->invalidate();
    if (food)
        for (auto &l : foods_)
            l->invalidate();
    if (menu || category)
        for (auto &m : menuCategories_)
            m->invalidate();
}

void CatalogState::invalidateCatalog(const std::optional<QString> &menuId) {
    if (registry_) {
        AppCacheInvalidationRef(*registry_).invalidateCatalog(CatalogInvalidation{std::nullopt, menuId});
        return;
    }
    invalidateLists(menuId);
}

void CatalogState::invalidateLists(const std::optional<QString> &menuId) {
    menus_->invalidate();
    categories_->invalidate();
    for (auto &l : foods_)
        l->invalidate();
    if (menuId) {
        invalidateMenuCategories(*menuId);
    } else {
        for (auto &m : menuCategories_)
            m->invalidate();
    }
}

void CatalogState::invalidateMenuCategories(const QString &menuId) {
    if (auto it = menuCategories_.find(menuId); it != menuCategories_.end()) (*it)->invalidate();
}

} // namespace qiro::app::catalog
