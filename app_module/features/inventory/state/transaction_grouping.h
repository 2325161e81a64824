#pragma once

#include "features/inventory/data/inventory_models.h"

#include <vector>

namespace qiro::app::inventory {

// One business event of the ledger: an order's consumption, its cancellation,
// one side of a stock document, or a single line.
struct InventoryTransactionGroup {
    QString groupKey;
    QString type;
    OptText referenceType;
    OptText notes;
    OptText createdAt;
    std::vector<InventoryTransaction> transactions;

    static std::vector<InventoryTransactionGroup> fromTransactionsList(const std::vector<InventoryTransaction> &list);
    static std::vector<InventoryTransactionGroup> fromTransactions(const InventoryTransaction *items,
                                                                   std::size_t count);
    QString displayTitle() const;
    int itemsCount() const { return static_cast<int>(transactions.size()); }
    bool isMultiItem() const { return transactions.size() > 1; }
    bool isOrderCancellation() const;
    bool hasMixedCancellationDispositions() const;
    double totalEnteredCost() const;
    double totalExitedCost() const;
};

} // namespace qiro::app::inventory
