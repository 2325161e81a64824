#pragma once

// Cancels an order and decides, line by line, whether its stock goes back to
// the inventory or is written off as waste.

#include "features/orders/presentation/orders_page_deps.h"

#include <QCoro/QCoroTask>

namespace qiro::app::orders {

// Packaged goods (drinks, snacks) whose stock can go back to the inventory.
bool isLikelyRetailItem(const QString &name);
// Every line's starting disposition by its id.
std::map<QString, QString> defaultDispositions(const Order &order);
// One {"order_item_id", "action"} per line, in the order of the lines.
Json dispositionEntries(const Order &order, const std::map<QString, QString> &dispositions);

// Opens the sheet; true after a cancellation went through, none otherwise.
QCoro::Task<std::optional<bool>> showOrderCancelSheet(QWidget *context, OrdersPageDeps deps, Order order);

} // namespace qiro::app::orders
