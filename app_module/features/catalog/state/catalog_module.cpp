#include "features/catalog/state/catalog_module.h"

#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/cached_api_client.h"

namespace qiro::app::catalog {

CatalogModule::CatalogModule(Deps deps) {
    api_ = std::make_unique<CatalogApi>(deps.client);
    repository_ = std::make_unique<CatalogRepository>(CatalogRepository::Deps{
        *api_, deps.database, deps.syncEngine, deps.network, deps.preferences, std::move(deps.vendorId), deps.clock});
    state_ = std::make_unique<CatalogState>(*repository_, &deps.client.cache(), deps.invalidation);
    menuMutations_ = std::make_unique<MenuMutations>(*state_, deps.undo);
    categoryMutations_ = std::make_unique<CategoryMutations>(*state_, deps.undo);
    foodMutations_ = std::make_unique<FoodMutations>(*state_, deps.undo);
    dietaryTagMutations_ = std::make_unique<DietaryTagMutations>(*state_, deps.undo);
    iconPacks_ = std::make_unique<IconPacksFeature>(*repository_);
    // The app-wide catalog invalidation reloads the icon packs too.
    invalidation_ = deps.invalidation;
    if (invalidation_) {
        IconPacksFeature *icons = iconPacks_.get();
        invalidation_->registerProvider(QStringLiteral("iconPacksProvider"),
                                        CacheInvalidationRegistry::ProviderHooks{[icons] { icons->invalidate(); }, {}});
        invalidation_->registerProvider(
            QStringLiteral("iconPackIconsProvider"),
            CacheInvalidationRegistry::ProviderHooks{{}, [icons](const QString &id) { icons->invalidate(id); }});
    }
}

CatalogModule::~CatalogModule() {
    if (invalidation_) {
        invalidation_->unregisterProvider(QStringLiteral("iconPacksProvider"));
        invalidation_->unregisterProvider(QStringLiteral("iconPackIconsProvider"));
    }
}

} // namespace qiro::app::catalog
