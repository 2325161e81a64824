#pragma once

#include "features/inventory/presentation/inventory_page_deps.h"

#include <QString>

#include <memory>
#include <optional>

namespace qiro::app {
class AppRouteTable;
class AppServices;
class RankingsRepository;
struct ShellHooks;
class VenuesFeature;
} // namespace qiro::app

namespace qiro::app::modifiers {
class ModifierInventory;
}

namespace qiro::app::inventory {

class InventoryMutations;
class InventoryRepository;
class InventoryState;

// The inventory: its repository (which the food form's recipe section reads
// too), what its screens watch, its writes, and its pages.
class InventoryModule {
public:
    static std::unique_ptr<InventoryModule> install(AppServices &app, VenuesFeature &venues);
    ~InventoryModule();
    InventoryModule(const InventoryModule &) = delete;
    InventoryModule &operator=(const InventoryModule &) = delete;

    void installRoutes(AppRouteTable &routes);

    InventoryRepository &repository() const { return *repository_; }
    InventoryState &state() const { return *state_; }
    InventoryMutations &mutations() const { return *mutations_; }
    // What the modifier items' formulas reach inventory through (ModifiersModule::useInventory).
    modifiers::ModifierInventory &modifierInventory() const;
    // What the pages and sheets are built from (tests build sheets with it too).
    InventoryPageDeps pageDeps(const std::shared_ptr<ShellHooks> &shell, const std::optional<QString> &location) const;

private:
    InventoryModule(AppServices &app, VenuesFeature &venues);

    AppServices &app_;
    VenuesFeature &venues_;
    std::unique_ptr<InventoryRepository> repository_;
    std::unique_ptr<InventoryState> state_;
    std::unique_ptr<InventoryMutations> mutations_;
    std::unique_ptr<RankingsRepository> metrics_;
    std::unique_ptr<modifiers::ModifierInventory> modifierPort_;
};

} // namespace qiro::app::inventory
