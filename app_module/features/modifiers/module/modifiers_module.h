#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "common/json/json.h"

namespace qiro::app {

class AppRouteTable;
class AppServices;

namespace modifiers {
class ModifierInventory;
class ModifiersRepository;
class ModifierState;
} // namespace modifiers

// The modifier library: its repository over the plain cloud client (no
// cache, no offline copy), the shared state, the port to inventory a modifier
// item's formula goes through, and the pages.
class ModifiersModule {
public:
    static std::unique_ptr<ModifiersModule> install(AppServices &app);
    ~ModifiersModule();
    ModifiersModule(const ModifiersModule &) = delete;
    ModifiersModule &operator=(const ModifiersModule &) = delete;

    void installRoutes(AppRouteTable &routes);
    // The library's groups as the cloud's records, every page of them: what a food may offer.
    std::function<QCoro::Task<std::vector<common::json::Json>>()> groupChoices() const;

    modifiers::ModifiersRepository &repository() const { return *repository_; }
    modifiers::ModifierState &state() const { return *state_; }
    // The inventory the formulas use: the cloud's routes until the inventory
    // feature gives its own (it stays owned by the caller and must outlive this module).
    modifiers::ModifierInventory &inventory() const;
    void useInventory(modifiers::ModifierInventory *inventory) { inventoryOverride_ = inventory; }

private:
    explicit ModifiersModule(AppServices &app);

    AppServices &app_;
    std::unique_ptr<modifiers::ModifiersRepository> repository_;
    std::unique_ptr<modifiers::ModifierState> state_;
    std::unique_ptr<modifiers::ModifierInventory> cloudInventory_;
    modifiers::ModifierInventory *inventoryOverride_ = nullptr;
};

} // namespace qiro::app
