#pragma once

#include "features/inventory/data/inventory_models.h"
#include "features/inventory/presentation/inventory_page_deps.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <QCoro/QCoroTask>

class QLabel;
class QLineEdit;

namespace qiro::app {
class AppButton;
class AppCard;
class AppTextField;
} // namespace qiro::app

namespace qiro::app::inventory {

// An ingredient chosen by the cloud's search over every ingredient, with a
// quick-create that first makes sure no ingredient of that name exists.
class StockIngredientPicker : public QWidget {
    Q_OBJECT
public:
    StockIngredientPicker(InventoryPageDeps deps, QString objectPrefix, QWidget *parent = nullptr);

    void setSelected(const Ingredient &ingredient);
    const std::optional<Ingredient> &selected() const { return selected_; }
    QCoro::Task<void> search(QString text);
    QCoro::Task<void> quickCreate(QString name);
    std::function<void(const Ingredient &)> onSelected;

private:
    InventoryPageDeps deps_;
    QString prefix_;
    QLineEdit *search_ = nullptr;
    QWidget *results_ = nullptr;
    std::optional<Ingredient> selected_;
    int generation_ = 0;
};

class StockDocumentSheet : public QiroBottomSheet {
    Q_OBJECT
public:
    StockDocumentSheet(InventoryPageDeps deps, QString branchId, QWidget *parent = nullptr);
    ~StockDocumentSheet() override;

    void setType(const QString &type);
    QString idempotencyKey() const { return idempotencyKey_; }
    // False only while nothing was typed, chosen or added.
    bool isFormDirty() const;
    int lineCount() const { return int(lines_.size()); }
    void addLine();
    void removeLine(int key);
    QCoro::Task<void> save();

private:
    struct Line {
        int key = 0;
        AppCard *card = nullptr;
        StockIngredientPicker *picker = nullptr;
        QWidget *scales = nullptr;
        AppTextField *quantity = nullptr;
        AppTextField *multiplier = nullptr;
        AppTextField *cost = nullptr;
        std::optional<Ingredient> ingredient;
        std::optional<UnitScale> scale;
    };
    void rebuildTypeRows();
    void rebuildScales(int key);
    int lineIndex(int key) const;
    void updateDirty();

    InventoryPageDeps deps_;
    QString branchId_;
    QWidget *body_ = nullptr;
    QWidget *footer_ = nullptr;
    QString idempotencyKey_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QString type_ = QStringLiteral("inbound");
    std::optional<QString> destination_;
    QWidget *typeRow_ = nullptr;
    QWidget *destinationRow_ = nullptr;
    AppTextField *destinationTitle_ = nullptr;
    QLabel *destinationError_ = nullptr;
    QLabel *itemsError_ = nullptr;
    AppTextField *notes_ = nullptr;
    QWidget *linesHost_ = nullptr;
    std::vector<Line> lines_;
    int nextLineKey_ = 0;
    AppButton *save_ = nullptr;
    bool saving_ = false;
};

class AdjustmentSheet : public QiroBottomSheet {
    Q_OBJECT
public:
    AdjustmentSheet(InventoryPageDeps deps, QString branchId, std::optional<BranchInventory> row,
                    QWidget *parent = nullptr);
    ~AdjustmentSheet() override;
    bool isFormDirty() const;
    QCoro::Task<void> save();

private:
    void showUnit();
    void updateDirty();
    InventoryPageDeps deps_;
    QString branchId_;
    QWidget *body_ = nullptr;
    QWidget *footer_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::optional<Ingredient> ingredient_;
    QString initialIngredientId_;
    QString shownPrice_;
    QString shownQuantity_;
    QLabel *unitLabel_ = nullptr;
    AppTextField *price_ = nullptr;
    AppTextField *quantity_ = nullptr;
    AppTextField *notes_ = nullptr;
    AppButton *save_ = nullptr;
    bool saving_ = false;
};

} // namespace qiro::app::inventory
