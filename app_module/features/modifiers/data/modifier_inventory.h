#pragma once

#include "features/modifiers/data/modifier_models.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace qiro::app {
class ApiClient;
}

namespace qiro::app::modifiers {

// What a modifier item's stock formula needs of inventory: its formula
// routes, the ingredient and unit category lists, and the quick creation of
// an ingredient. Inventory is its own feature; the modifiers reach it only
// through this port, so the inventory module can give its repository and
// quick-create sheet here once it is installed (see ModifiersModule::install).
class ModifierInventory {
public:
    virtual ~ModifierInventory() = default;

    // The stored formula, or none when the answer holds none.
    virtual QCoro::Task<std::optional<ModifierFormula>> getModifierFormula(QString itemId) = 0;
    virtual QCoro::Task<ModifierFormula> upsertModifierFormula(QString itemId, Json body) = 0;
    virtual QCoro::Task<void> deleteModifierFormula(QString itemId) = 0;
    // The first hundred ingredients (no search), for the formula's picker.
    virtual QCoro::Task<QList<Ingredient>> listIngredients() = 0;
    virtual QCoro::Task<QList<UnitCategory>> listUnitCategories() = 0;
    // Opens a sheet that creates an ingredient; none when it is closed.
    virtual QCoro::Task<std::optional<Ingredient>> quickCreateIngredient(QWidget *context,
                                                                         std::optional<QString> initialName) = 0;
};

// The port over the cloud's inventory routes, with a small sheet of its own
// for the quick creation (a name and a unit category).
class CloudModifierInventory : public ModifierInventory {
public:
    explicit CloudModifierInventory(ApiClient &client) : client_(client) {}

    QCoro::Task<std::optional<ModifierFormula>> getModifierFormula(QString itemId) override;
    QCoro::Task<ModifierFormula> upsertModifierFormula(QString itemId, Json body) override;
    QCoro::Task<void> deleteModifierFormula(QString itemId) override;
    QCoro::Task<QList<Ingredient>> listIngredients() override;
    QCoro::Task<QList<UnitCategory>> listUnitCategories() override;
    QCoro::Task<std::optional<Ingredient>> quickCreateIngredient(QWidget *context,
                                                                 std::optional<QString> initialName) override;

private:
    ApiClient &client_;
};

} // namespace qiro::app::modifiers
