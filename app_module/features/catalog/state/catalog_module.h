#pragma once

// What the app holds of the catalog: its cloud client, its repository, its
// lists and its Mutations, built once by the composition root.

#include "features/catalog/state/catalog_mutations.h"
#include "features/catalog/state/icon_packs_state.h"

#include <memory>

namespace qiro::app::catalog {

class CatalogModule {
public:
    struct Deps {
        CachedApiClient &client;
        AppDatabase &database;
        SyncEngine *syncEngine = nullptr;
        NetworkService *network = nullptr;
        PreferencesStorage *preferences = nullptr;
        CatalogRepository::VendorIdSource vendorId;
        common::Clock *clock = nullptr;
        UndoDeleteManager *undo = nullptr;
        CacheInvalidationRegistry *invalidation = nullptr;
    };

    explicit CatalogModule(Deps deps);
    ~CatalogModule();

    CatalogApi &api() { return *api_; }
    CatalogRepository &repository() { return *repository_; }
    CatalogState &state() { return *state_; }
    MenuMutations &menuMutations() { return *menuMutations_; }
    CategoryMutations &categoryMutations() { return *categoryMutations_; }
    FoodMutations &foodMutations() { return *foodMutations_; }
    DietaryTagMutations &dietaryTagMutations() { return *dietaryTagMutations_; }
    IconPacksFeature &iconPacks() { return *iconPacks_; }

private:
    std::unique_ptr<CatalogApi> api_;
    std::unique_ptr<CatalogRepository> repository_;
    std::unique_ptr<CatalogState> state_;
    std::unique_ptr<MenuMutations> menuMutations_;
    std::unique_ptr<CategoryMutations> categoryMutations_;
    std::unique_ptr<FoodMutations> foodMutations_;
    std::unique_ptr<DietaryTagMutations> dietaryTagMutations_;
    std::unique_ptr<IconPacksFeature> iconPacks_;
    CacheInvalidationRegistry *invalidation_ = nullptr;
};

} // namespace qiro::app::catalog
