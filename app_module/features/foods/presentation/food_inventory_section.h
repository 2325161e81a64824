#pragma once

// The food form's inventory screen.

#include "features/foods/presentation/foods_pages.h"
#include "features/foods/state/food_formula.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;
class QBoxLayout;

namespace qiro::app {

class FoodFormState;
class ThemedLabel;

// The food form's inventory screen: how an order of the food takes from stock
// (nothing, one automatic item, or a recipe), the recipe's lines with their
// cost against the food's price, and the AI's recipe draft.
class FoodInventorySection : public QWidget {
    Q_OBJECT
public:
    FoodInventorySection(FoodsPageDeps deps, FoodFormState *state, bool canManage, QWidget *parent = nullptr);

    QCoro::Task<void> loadIngredients();
    QCoro::Task<void> loadUnitCategories();
    // An edited food's stored recipe; a failure or none leaves the mode as it is.
    QCoro::Task<void> loadFormula();
    QCoro::Task<void> showIngredientPicker();
    QCoro::Task<void> triggerRecipeDraftAssist();
    // Adds a stored ingredient at the top; a second line of it is refused with a toast.
    void addIngredientLine(const Ingredient &ingredient);
    void removeLine(int index);
    void setMode(FoodInventoryMode mode);
    // The sheet that edits a new line's ingredient before save creates it.
    void showEditNewIngredientSheet(int index);
    // Creates the new lines' ingredients (in order; stops at the first failure) and
    // checks the quantities: false when the save must stop (a toast said why).
    QCoro::Task<bool> prepareFormulaForSave();

    const std::vector<Ingredient> &ingredients() const { return ingredients_; }
    const std::vector<UnitCategory> &unitCategories() const { return unitCategories_; }
    static constexpr int kStackedBelow = 420;
    std::optional<QString> selectedBranchId() const;

signals:
    void ingredientsLoaded();
    void formulaLoaded();
    void recipeDraftFinished();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void render();
    void refreshFigures();
    void renderStatusChip();
    bool editable() const;
    QWidget *buildAutoSettings();
    QWidget *buildFormulaView();
    QWidget *buildCostCard();
    QWidget *existingLineCard(int index);
    QWidget *newLineCard(int index);
    void lineChanged();

    FoodsPageDeps deps_;
    QPointer<FoodFormState> state_;
    bool canManage_;
    std::vector<Ingredient> ingredients_;
    std::vector<UnitCategory> unitCategories_;
    bool unitCategoriesLoading_ = true;
    std::optional<QString> unitCategoriesError_;

    QVBoxLayout *layout_;
    QWidget *chipHolder_ = nullptr;
    QBoxLayout *buttonRow_ = nullptr;
    ThemedLabel *autoSentence_ = nullptr;
    QWidget *costHolder_ = nullptr;
    // Per shown line: its share label (existing and new lines) and new lines' price text.
    std::vector<std::pair<int, ThemedLabel *>> shareLabels_;
    std::vector<std::pair<int, ThemedLabel *>> priceLabels_;
    std::vector<std::pair<int, ThemedLabel *>> baseLabels_;
};

} // namespace qiro::app
