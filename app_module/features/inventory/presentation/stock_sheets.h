/*
 * Declares a picker coroutine and two bottom-sheet forms that record stock changes: one holds a
 * list of ingredient lines, the other a single ingredient. Each sheet is built from its
 * dependencies and a branch id, and does its slow work (loading, picking, saving) in coroutines.
 * Those can be suspended while the user closes the sheet, so each sheet carries a shared alive_
 * flag. In the multi-line form, lines are addressed by an integer key, while the list that holds
 * them is free to shift.
 */
#pragma once

#include "features/inventory/data/inventory_models.h"
#include "features/inventory/presentation/inventory_page_deps.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <QCoro/QCoroTask>

#include <map>

// Forward declarations are enough because the members below are only pointers; a source file that
// calls into these widgets has to include their full headers.
class QLabel;
class QLineEdit;

namespace qiro::app {
class AppAmountTextField;
class AppButton;
class AppCard;
class AppSelectableChip;
class AppSelectInputField;
class AppTextController;
class AppTextField;
} // namespace qiro::app

namespace qiro::app::inventory {

// The ingredient picker of the stock forms: every loaded ingredient not left
// out, searchable, with a quick-create; none when dismissed.
QCoro::Task<std::optional<Ingredient>> pickStockIngredient(QWidget *context, InventoryPageDeps deps,
                                                           QList<Ingredient> offered, std::optional<QString> current,
                                                           QString title);

// One stock document: goods received, a transfer to another branch, a
// dispatch to a section, or waste; each line in any unit of its category.
class StockDocumentSheet : public QiroBottomSheet {
    Q_OBJECT
public:
    StockDocumentSheet(InventoryPageDeps deps, QString branchId, QWidget *parent = nullptr);
    ~StockDocumentSheet() override;

    void setType(const QString &type);
    QString type() const { return type_; }
    void setSource(const QString &branchId);
    void setDestination(const std::optional<QString> &branchId);
    QString idempotencyKey() const { return idempotencyKey_; }
    // False only while nothing was typed, chosen or added.
    bool isFormDirty() const;
    int lineCount() const { return int(lines_.size()); }
    // Stays apart from the ingredient list itself, so an empty list that has loaded can be told
    // from one that has not.
    bool ingredientsLoaded() const { return loaded_; }
    // Appends a line; an ingredient already listed is refused with a toast.
    void addIngredient(const Ingredient &ingredient);
    // Takes the line's key, not its position. With keys 0, 1 and 2, removing key 1 leaves key 2 at
    // index 1, so a handler that had remembered an index would now act on the wrong line.
    void removeLine(int key);
    QCoro::Task<void> pickIngredient();
    QCoro::Task<void> save();

private:
    // One row of the document. The ingredient is held by value, so the row does not depend on
    // ingredients_ keeping its entries. The widget pointers are plain: erasing a Line deletes none
    // of its widgets, so the card has to be disposed of separately.
    struct Line {
        int key = 0;
        Ingredient ingredient;
        AppCard *card = nullptr;
        AppTextController *quantity = nullptr;
        AppTextController *multiplier = nullptr;
        AppTextController *cost = nullptr;
        AppAmountTextField *amount = nullptr;
        AppTextField *multiplierField = nullptr;
        AppTextField *costField = nullptr;
        AppSelectInputField *pricing = nullptr;
        QLabel *basePrice = nullptr;
        QLabel *calc = nullptr;
        QWidget *costLine = nullptr;
        QLabel *costLabel = nullptr;
        QLabel *totalLabel = nullptr;
        // The scale for the quantity and the one for the price are separate optionals, so a line
        // can be counted in one unit and priced in another; both start unset.
        std::optional<UnitScale> scale;
        std::optional<UnitScale> pricingScale;
    };
    QCoro::Task<void> loadIngredients();
    void applyType();
    void refreshBranches();
    void refreshItems();
    void refreshLine(int key);
    void chooseScale(int key, const QString &scaleId);
    void choosePricingScale(int key, const QString &scaleId);
    int lineIndex(int key) const;
    void updateDirty();
    void setBusy(bool busy);
    bool editable() const;

    InventoryPageDeps deps_;
    QString branchId_;
    QWidget *body_ = nullptr;
    QWidget *footer_ = nullptr;
    QString idempotencyKey_;
    // A coroutine can copy this pointer before a co_await and still read the flag afterwards, even
    // if the sheet is gone by then. Reading a plain member at that point would touch freed memory.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QString type_ = QStringLiteral("inbound");
    QString source_;
    std::optional<QString> destination_;
    QList<Ingredient> ingredients_;
    bool loaded_ = false;
    std::optional<QString> loadError_;
    // Iterates in the sort order of the type strings, which need not be the order in which the
    // chips are laid out.
    std::map<QString, AppSelectableChip *> typeChips_;
    AppSelectInputField *sourceField_ = nullptr;
    AppSelectInputField *destinationField_ = nullptr;
    AppTextField *destinationTitle_ = nullptr;
    AppTextField *notes_ = nullptr;
    QLabel *itemsTitle_ = nullptr;
    AppButton *addItem_ = nullptr;
    QWidget *loading_ = nullptr;
    QLabel *loadFailed_ = nullptr;
    QWidget *emptyCard_ = nullptr;
    QLabel *emptyHint_ = nullptr;
    AppButton *emptyPick_ = nullptr;
    QWidget *linesHost_ = nullptr;
    // Adding or erasing lines can move the elements, so a Line reference or pointer must not be
    // kept across such a change or a co_await; keep the key and look the line up again.
    std::vector<Line> lines_;
    int nextLineKey_ = 0;
    AppButton *save_ = nullptr;
    QLabel *noRight_ = nullptr;
    bool saving_ = false;
};

// Form for one ingredient in one branch, with an optional inventory row to start from. Like the
// document sheet it loads and saves in coroutines, but it holds a single optional ingredient in
// place of a keyed list.
class AdjustmentSheet : public QiroBottomSheet {
    Q_OBJECT
public:
    AdjustmentSheet(InventoryPageDeps deps, QString branchId, std::optional<BranchInventory> row,
                    QWidget *parent = nullptr);
    ~AdjustmentSheet() override;
    bool isFormDirty() const;
    QCoro::Task<void> save();

    QCoro::Task<void> pickIngredient();

private:
    QCoro::Task<void> loadIngredients();
    void showChooser();
    void showUnit();
    void updateDirty();
    InventoryPageDeps deps_;
    QList<Ingredient> ingredients_;
    bool loaded_ = false;
    bool fixed_ = false;
    QWidget *chooser_ = nullptr;
    QString branchId_;
    QWidget *body_ = nullptr;
    QWidget *footer_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<Ingredient> ingredient_;
    QString initialIngredientId_;
    QString shownPrice_;
    QString shownQuantity_;
    AppAmountTextField *quantityAmount_ = nullptr;
    AppTextField *price_ = nullptr;
    AppTextField *quantity_ = nullptr;
    AppTextField *notes_ = nullptr;
    AppButton *save_ = nullptr;
    bool saving_ = false;
};

} // namespace qiro::app::inventory
