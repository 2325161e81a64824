#pragma once

// The inventory's sheets: the ingredient form, the stock document form, the
// counted-stock and price sheet, and a document's details.

#include "features/inventory/data/inventory_models.h"
#include "features/inventory/presentation/inventory_page_deps.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <map>

class QLabel;

namespace qiro::app {
class AppButton;
class AppTextField;
class VenueSelectorField;
class AppTextController;
} // namespace qiro::app

namespace qiro::app::inventory {

// The ingredient form; true after a save or a delete.
// The ingredient form on its details (0) or usage figures (1) screen; true after a save or a delete.
QCoro::Task<bool> showIngredientForm(QWidget *context, InventoryPageDeps deps, std::optional<QString> ingredientId,
                                     int screen = 0);
// A new stock document for the branch; true when one was booked.
QCoro::Task<bool> showStockDocumentSheet(QWidget *context, InventoryPageDeps deps, QString branchId);
// The counted stock and price of one row (or of an ingredient picked here); true when saved.
QCoro::Task<bool> showAdjustmentSheet(QWidget *context, InventoryPageDeps deps, QString branchId,
                                      std::optional<BranchInventory> row);
QCoro::Task<void> showTransferDetailSheet(QWidget *context, InventoryTransfer transfer);

class IngredientPictureBox;

class IngredientFormSheet : public QiroBottomSheet {
    Q_OBJECT
public:
    IngredientFormSheet(InventoryPageDeps deps, std::optional<Ingredient> ingredient, int initialScreen = 0,
                        QWidget *parent = nullptr);
    ~IngredientFormSheet() override;

    bool isUploading() const { return uploading_; }
    const std::optional<QString> &stagedUploadId() const { return stagedUploadId_; }
    AppButton *saveButton() const { return save_; }
    // Something differs from what the form opened with (a unit change alone does not count).
    bool isFormDirty() const;
    int activeScreen() const { return activeScreen_; }
    void showScreen(int index);
    QCoro::Task<void> pickPicture();
    void removePicture();
    QCoro::Task<void> save();
    void requestDelete();

private:
    void buildBody();
    void buildStats();
    void rebuildCategoryChips();
    // The price unit shown at each price field's start; a tap on it chooses another.
    void rebuildScaleChips();
    QCoro::Task<void> choosePricingScale();
    int pricingScaleChoices() const;
    void rebuildVenueChips();
    void updateSaveEnabled();
    void showFieldErrors(const std::map<QString, QString> &errors);
    std::optional<UnitCategory> selectedCategory() const;
    double pricingMultiplier() const;

    InventoryPageDeps deps_;
    std::optional<Ingredient> ingredient_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QWidget *body_ = nullptr;
    QWidget *footer_ = nullptr;
    QWidget *stats_ = nullptr;
    QList<QWidget *> tabBars_;
    int activeScreen_ = 0;
    IngredientPictureBox *picture_ = nullptr;
    AppTextField *name_ = nullptr;
    AppTextField *description_ = nullptr;
    QWidget *categoryRow_ = nullptr;
    QWidget *categoryInfo_ = nullptr;
    QWidget *venueSection_ = nullptr;
    VenueSelectorField *venueField_ = nullptr;
    QLabel *categoryError_ = nullptr;
    QLabel *venueError_ = nullptr;
    QLabel *pricesError_ = nullptr;
    QWidget *danger_ = nullptr;
    std::map<QString, AppTextField *> prices_;
    QStringList priceOrder_; // the branches in the lookup's order
    std::map<QString, QLabel *> priceUnits_;
    std::map<QString, QString> initialPrices_;
    std::vector<UnitCategory> categories_;
    std::optional<QString> categoryId_;
    std::optional<QString> pricingScaleId_;
    std::optional<QString> venueId_;
    double shownMultiplier_ = 1;
    bool isInfinite_ = false;
    QString initialName_, initialDescription_;
    std::optional<QString> initialCategoryId_, initialVenueId_;
    bool initialInfinite_ = false;
    bool picked_ = false;
    std::optional<QString> stagedUploadId_;
    bool removeImage_ = false;
    bool uploading_ = false;
    bool saving_ = false;
    bool editable_ = true; // what the inputs show now
    int pickGeneration_ = 0;
    AppButton *save_ = nullptr;
};

} // namespace qiro::app::inventory
