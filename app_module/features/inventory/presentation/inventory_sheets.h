#pragma once

// The inventory's sheets: the ingredient form, the stock document form, the
// counted-stock and price sheet, and a document's details.

#include "features/inventory/data/inventory_models.h"
#include "features/inventory/presentation/inventory_page_deps.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <QCoro/QCoroTask>

#include <map>

class QLabel;

namespace qiro::app {
class AppButton;
class AppTextField;
class AppTextController;
} // namespace qiro::app

namespace qiro::app::inventory {

// The ingredient form; true after a save or a delete.
QCoro::Task<bool> showIngredientForm(QWidget *context, InventoryPageDeps deps, std::optional<QString> ingredientId);
// A new stock document for the branch; true when one was booked.
QCoro::Task<bool> showStockDocumentSheet(QWidget *context, InventoryPageDeps deps, QString branchId);
// The counted stock and price of one row (or of an ingredient picked here); true when saved.
QCoro::Task<bool> showAdjustmentSheet(QWidget *context, InventoryPageDeps deps, QString branchId,
                                      std::optional<BranchInventory> row);
QCoro::Task<void> showTransferDetailSheet(QWidget *context, InventoryTransfer transfer);

class IngredientFormSheet : public QiroBottomSheet {
    Q_OBJECT
public:
    IngredientFormSheet(InventoryPageDeps deps, std::optional<Ingredient> ingredient, QWidget *parent = nullptr);
    ~IngredientFormSheet() override;

    bool isUploading() const { return uploading_; }
    const std::optional<QString> &stagedUploadId() const { return stagedUploadId_; }
    AppButton *saveButton() const { return save_; }
    QCoro::Task<void> pickPicture();
    QCoro::Task<void> save();
    void requestDelete();

private:
    void buildBody();
    void rebuildCategoryChips();
    void rebuildScaleChips();
    void updateSaveEnabled();
    void showFieldErrors(const std::map<QString, QString> &errors);
    std::optional<UnitCategory> selectedCategory() const;
    double pricingMultiplier() const;

    InventoryPageDeps deps_;
    std::optional<Ingredient> ingredient_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QWidget *body_ = nullptr;
    QWidget *footer_ = nullptr;
    AppTextField *name_ = nullptr;
    AppTextField *description_ = nullptr;
    QWidget *categoryRow_ = nullptr;
    QWidget *scaleRow_ = nullptr;
    QLabel *categoryError_ = nullptr;
    QLabel *pricesError_ = nullptr;
    QLabel *pictureState_ = nullptr;
    std::map<QString, AppTextField *> prices_;
    std::vector<UnitCategory> categories_;
    std::optional<QString> categoryId_;
    std::optional<QString> pricingScaleId_;
    double shownMultiplier_ = 1;
    bool isInfinite_ = false;
    std::optional<QString> stagedUploadId_;
    bool removeImage_ = false;
    bool uploading_ = false;
    bool saving_ = false;
    int pickGeneration_ = 0;
    AppButton *save_ = nullptr;
    AppButton *delete_ = nullptr;
};

} // namespace qiro::app::inventory
