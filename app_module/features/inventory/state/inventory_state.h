#pragma once

#include "core/state/async_state.h"
#include "core/state/paged_list.h"
#include "core/state/state_family.h"
#include "features/inventory/data/inventory_repository.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <tuple>

namespace qiro::app {
class CacheInvalidationRegistry;
class InteractionTracker;
class UndoDeleteManager;
} // namespace qiro::app

namespace qiro::app::inventory {

using StockList = AsyncState<std::vector<BranchInventory>>;
using TransfersList = PagedList<InventoryTransfer>;
using TransactionsList = PagedList<InventoryTransaction>;
using IngredientsList = PagedList<Ingredient>;
using AnalyticsState = AsyncState<InventoryAnalytics>;
using UnitCategoriesState = AsyncState<std::vector<UnitCategory>>;

// The transactions list's key: branch, type (none: all), leave out price set-ups.
using TransactionsFilter = std::tuple<QString, std::optional<QString>, std::optional<bool>>;
// Branch, date from, date to.
using AnalyticsKey = std::tuple<QString, QString, QString>;

// What the inventory screens watch. Each list is fetched on first watch and
// kept until the inventory's invalidation; transfers, transactions and the
// ingredient list page through the cloud (load more / server search).
class InventoryState {
public:
    InventoryState(InventoryRepository &repository, CacheInvalidationRegistry &registry, UndoDeleteManager &undo);
    ~InventoryState();
    InventoryState(const InventoryState &) = delete;
    InventoryState &operator=(const InventoryState &) = delete;

    InventoryRepository &repository() { return repository_; }

    StockList &stock(const QString &branchId) { return stock_.get(branchId); }
    TransfersList &transfers(const QString &branchId) { return transfers_.get(branchId); }
    TransactionsList &transactions(const TransactionsFilter &filter) { return transactions_.get(filter); }
    AnalyticsState &analytics(const AnalyticsKey &key) { return analytics_.get(key); }
    // The ingredients list; its query is the search text (empty: all).
    IngredientsList &ingredients() { return *ingredients_; }
    UnitCategoriesState &unitCategories() { return *unitCategories_; }
    // Every page of a search for the pickers, less an ingredient whose delete
    // waits for its undo time.
    QCoro::Task<QList<Ingredient>> allIngredients(std::optional<QString> search);

    // Everything reloads where watched (after an inventory write).
    void invalidateAll();

private:
    InventoryRepository &repository_;
    CacheInvalidationRegistry &registry_;
    UndoDeleteManager &undo_;
    StateFamily<QString, StockList> stock_;
    StateFamily<QString, TransfersList> transfers_;
    StateFamily<TransactionsFilter, TransactionsList> transactions_;
    StateFamily<AnalyticsKey, AnalyticsState> analytics_;
    std::unique_ptr<IngredientsList> ingredients_;
    std::unique_ptr<UnitCategoriesState> unitCategories_;
};

// The inventory's writes as screens call them: each one refreshes the inventory's lists.
class InventoryMutations {
public:
    InventoryMutations(InventoryState &state, CacheInvalidationRegistry &registry, UndoDeleteManager &undo,
                       InteractionTracker *tracker)
        : state_(state), registry_(registry), undo_(undo), tracker_(tracker) {}

    QCoro::Task<Ingredient> createIngredient(Json body);
    QCoro::Task<Ingredient> updateIngredient(QString id, Json body);
    QCoro::Task<BranchInventory> adjustInventory(QString branchId, Json body);
    QCoro::Task<InventoryTransfer> recordTransfer(QString branchId, Json body, QString idempotencyKey);
    // Leaves the list at once; the DELETE goes only when the undo time ends.
    void deleteIngredientWithUndo(QWidget *context, const QString &id, const QString &name);
    void invalidate();
    InteractionTracker *tracker() const { return tracker_; }

private:
    InventoryState &state_;
    CacheInvalidationRegistry &registry_;
    UndoDeleteManager &undo_;
    InteractionTracker *tracker_;
};

} // namespace qiro::app::inventory
