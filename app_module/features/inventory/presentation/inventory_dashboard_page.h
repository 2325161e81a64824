#pragma once

// The branch's stock: what is on hand (stock), the stock documents
// (transfers) and the ledger grouped by business event (transactions), with
// branch and filter chips, a search on the first two tabs and load more on
// the last two.

#include "features/inventory/data/inventory_models.h"
#include "features/inventory/presentation/inventory_page_deps.h"
#include "features/inventory/state/inventory_state.h"
#include "shared/components/scaffold/paged_list_page.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace qiro::app {
class AppSelectableChip;
class SpeedDialRegistrar;
} // namespace qiro::app

namespace qiro::app::inventory {

enum class InventoryTab { stock, transfers, transactions };

class InventoryDashboardPage : public QWidget {
    Q_OBJECT
public:
    InventoryDashboardPage(InventoryPageDeps deps, InventoryTab tab, std::optional<QString> branchId,
                           QWidget *parent = nullptr);

    InventoryTab selectedTab() const { return tab_; }
    void selectTab(InventoryTab tab);
    // The route's branch, else the first branch of the lookup; empty without one.
    QString resolvedBranchId() const;
    void selectBranch(const QString &id);
    void setStockFilter(const QString &filter);
    void setTransactionType(std::optional<QString> type);
    std::optional<QString> transactionType() const { return txType_; }
    void setSearchText(const QString &text);

    std::vector<BranchInventory> filteredStock() const;
    std::vector<InventoryTransfer> filteredTransfers() const;

    QCoro::Task<void> refresh();
    void openTransferForm();
    void openAdjustmentSheet(std::optional<BranchInventory> row);
    void openTransferDetails(const InventoryTransfer &transfer);

signals:
    void rendered();

protected:
    void changeEvent(QEvent *e) override;

private:
    void watchLists();
    void render();
    void rebuildHeader();
    QString headerKey() const;
    void updateCounts();
    void buildStockList();
    PagedListPage::Rows<BranchInventory> stockRows();
    void bindStock();
    void updateStockTexts();
    QWidget *transfersTab();
    QWidget *transactionsTab();
    QWidget *stockCard(const BranchInventory &row);

    InventoryPageDeps deps_;
    InventoryTab tab_;
    std::optional<QString> branchId_;
    QString stockFilter_ = QStringLiteral("all");
    std::optional<QString> txType_;
    QString stockSearch_;
    QString transferSearch_;
    QSet<QString> expandedTransfers_;
    QSet<QString> expandedGroups_;
    QString watchedBranch_;
    std::optional<QString> watchedType_;
    bool watchedOnce_ = false;
    QList<QMetaObject::Connection> watches_;
    QVBoxLayout *outer_ = nullptr;
    QWidget *headerHost_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QLineEdit *search_ = nullptr;
    SpeedDialRegistrar *dial_ = nullptr;
    bool renderQueued_ = false;
    QString headerKey_;
    QPointer<AppSelectableChip> stockAllChip_;
    QPointer<AppSelectableChip> txAllChip_;
    QPointer<AppSelectableChip> transfersAllChip_;
    // The stock tab: the shared list page over the branch's stock (an empty
    // list without a branch); the other tabs are drawn in otherTab_ above it.
    PagedListPage *stockList_ = nullptr;
    std::function<void()> placeEmpty_; // the empty view's height for the scroll's
    QWidget *otherTab_ = nullptr;
    bool emptyNarrowed_ = false; // the empty view's texts say that nothing matches
    bool emptyAction_ = true;    // the empty view shows its first-delivery action
    StockList noStock_{[]() -> QCoro::Task<std::vector<BranchInventory>> { co_return {}; }};
    QString stockBranch_;
    bool stockBound_ = false;
    // Cards made at once; more as the list scrolls to its end.
    static constexpr int kCardsPerStep = 24;
    int cardLimit_ = kCardsPerStep;
    bool moreCards_ = false;
};

} // namespace qiro::app::inventory
