#include "features/catalog/state/catalog_lists.h"

#include "core/networking/api_cache_service.h"
#include "core/networking/cache_invalidation_hub.h"

#include <QPointer>

namespace qiro::app::catalog {

CatalogState::CatalogState(CatalogRepository &repository, ApiCacheService *cache, CacheInvalidationRegistry *registry,
                           QObject *parent)
    : QObject(parent), repository_(repository), cache_(cache), registry_(registry) {
    const MenusListNotifier::Fetch menus = [this](QString, int page) -> QCoro::Task<PageAnswer<Menu>> {
        const auto answer = co_await repository_.getMenus(page);
        co_return PageAnswer<Menu>::from(answer);
    };
    menus_ = std::make_unique<MenusListNotifier>(menus, PageWithoutMeta::NoMore);
    const CategoriesListNotifier::Fetch categories = [this](QString, int page) -> QCoro::Task<PageAnswer<Category>> {
        const std::optional<CachePolicy> policy = CachePolicy{kCategoriesCache};
        const CatalogApi::Fresh<std::vector<Category>> none;
        const auto answer = co_await repository_.getCategories(page, policy, none);
        co_return PageAnswer<Category>::from(answer);
    };
    categories_ = std::make_unique<CategoriesListNotifier>(categories, PageWithoutMeta::NoMore);
    const DietaryTagsListNotifier::Fetch tags = [this](QString, int page) -> QCoro::Task<PageAnswer<DietaryTag>> {
        const auto answer = co_await repository_.getDietaryTags(page);
        co_return PageAnswer<DietaryTag>::from(answer);
    };
    dietaryTags_ = std::make_unique<DietaryTagsListNotifier>(tags, PageWithoutMeta::MoreWhenFull15);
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
        const FoodsListNotifier::Fetch fetch = [this, key](QString, int page) -> QCoro::Task<PageAnswer<Food>> {
            const std::optional<CachePolicy> cachePolicy = CachePolicy{kPageCache};
            QPointer<FoodsListNotifier> list(foods_.value(key).get());
            CatalogApi::Fresh<std::vector<Food>> onFresh = [list, page](const ApiResponse<std::vector<Food>> &fresh) {
                if (list && page == 1) list->showFirstPage(PageAnswer<Food>::from(fresh));
            };
            ApiResponse<std::vector<Food>> answer;
            if (key == QLatin1String("all"))
                answer = co_await repository_.getFoods(page, cachePolicy, onFresh);
            else
                answer = co_await repository_.getCategoryFoods(key, cachePolicy, onFresh, page);
            co_return PageAnswer<Food>::from(answer);
        };
        slot = std::make_shared<FoodsListNotifier>(fetch, PageWithoutMeta::MoreWhenFull15);
    }
    return *slot;
}

MenuCategoriesState &CatalogState::menuCategories(const QString &menuId) {
    auto &slot = menuCategories_[menuId];
    if (!slot) {
        // The cloud sends a menu's categories in one answer, without pages.
        const MenuCategoriesState::Fetch fetch = [this, menuId](QString, int) -> QCoro::Task<PageAnswer<Category>> {
            const auto answer = co_await repository_.getMenuCategories(menuId);
            PageAnswer<Category> page;
            for (const auto &dto : answer.data)
                page.items.push_back(dto.toCategory());
            page.meta = answer.meta;
            page.isOffline = answer.isOffline;
            co_return page;
        };
        slot = std::make_shared<MenuCategoriesState>(fetch, PageWithoutMeta::NoMore);
    }
    return *slot;
}

void CatalogState::clearResponseCache() {
    if (cache_) cache_->clearAll();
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
    emit syncApplied(entities);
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
