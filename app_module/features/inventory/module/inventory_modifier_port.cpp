/*
 * Lets the modifiers feature use inventory data through its own types. Formula reads, writes and
 * deletes go to the repository, ingredient and unit lists come from the inventory state, and a new
 * ingredient comes from the quick-create sheet. Results are converted before they are returned,
 * and exceptions are not caught here.
 */
#include "features/inventory/module/inventory_modifier_port.h"

#include "core/undo/pending_delete_action.h"
#include "core/undo/undo_delete_manager.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/presentation/ingredient_quick_create_sheet.h"
#include "features/inventory/state/inventory_state.h"

namespace qiro::app::inventory {

namespace {

// Converts through JSON, so the keys written by toWireJson must match those the modifiers type
// reads; a key renamed on one side alone is lost here.
modifiers::Ingredient modifierIngredientOf(const Ingredient &i) {
    return modifiers::Ingredient::fromJson(i.toWireJson());
}

// Formula does not record which item it belongs to, so the caller passes itemId. A line's own id
// and timestamps are not carried over.
modifiers::ModifierFormula modifierFormulaOf(const Formula &f, const QString &itemId) {
    modifiers::ModifierFormula out;
    out.id = f.id;
    out.vendorId = f.vendorId;
    out.modifierItemId = itemId;
    out.formulaType = f.formulaType;
    out.notes = f.notes;
    out.isActive = f.isActive;
    for (const FormulaLine &line : f.ingredients) {
        modifiers::ModifierFormulaIngredient l;
        l.ingredientId = line.ingredientId;
        l.quantity = line.quantity;
        // A line without a nested ingredient still keeps its ingredientId and quantity.
        if (line.ingredient) l.ingredient = modifierIngredientOf(*line.ingredient);
        out.ingredients.push_back(std::move(l));
    }
    out.createdAt = f.createdAt;
    out.updatedAt = f.updatedAt;
    return out;
}

} // namespace

QCoro::Task<std::optional<modifiers::ModifierFormula>> InventoryModifierPort::getModifierFormula(QString itemId) {
    // itemId is copied, not moved, because the conversion below needs it again.
    const ApiResponse<std::optional<Formula>> answer = co_await repository_.getModifierFormula(itemId);
    if (!answer.data) co_return std::nullopt;
    co_return modifierFormulaOf(*answer.data, itemId);
}

QCoro::Task<modifiers::ModifierFormula> InventoryModifierPort::upsertModifierFormula(QString itemId, Json body) {
    const ApiResponse<Formula> answer = co_await repository_.upsertModifierFormula(itemId, body);
    // Built from the answer rather than from the body sent, so the caller sees what the server
    // returned.
    co_return modifierFormulaOf(answer.data, itemId);
}

QCoro::Task<void> InventoryModifierPort::deleteModifierFormula(QString itemId) {
    // The answer is dropped; finishing without an exception is the only sign of success.
    co_await repository_.deleteModifierFormula(itemId);
}

QCoro::Task<QList<modifiers::Ingredient>> InventoryModifierPort::listIngredients() {
    const std::optional<QString> noSearch;
    // An ingredient whose delete waits for its undo time is already gone for the user.
    const QList<Ingredient> all = co_await state_.allIngredients(noSearch);
    QList<modifiers::Ingredient> out;
    for (const Ingredient &i : all)
        out << modifierIngredientOf(i);
    co_return out;
}

QCoro::Task<QList<modifiers::UnitCategory>> InventoryModifierPort::listUnitCategories() {
    // Waits for the state's categories; just id and name are passed on, so a category with three
    // scales arrives without them.
    const std::vector<UnitCategory> categories = co_await state_.unitCategories().future();
    QList<modifiers::UnitCategory> out;
    for (const UnitCategory &c : categories)
        out << modifiers::UnitCategory{c.id, c.name};
    co_return out;
}

QCoro::Task<std::optional<modifiers::Ingredient>>
InventoryModifierPort::quickCreateIngredient(QWidget *context, std::optional<QString> initialName) {
    const std::optional<Ingredient> made =
        co_await IngredientQuickCreateSheet::show(context, state_, mutations_, initialName, std::nullopt);
    // No ingredient from the sheet is a normal result, and the caller must handle the empty value.
    if (!made) co_return std::nullopt;
    co_return modifierIngredientOf(*made);
}

} // namespace qiro::app::inventory
