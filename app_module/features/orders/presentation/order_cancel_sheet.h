#pragma once

// Cancels an order and decides, line by line, whether its stock goes back to
// the inventory or is written off as waste.

#include "features/orders/presentation/orders_page_deps.h"
#include "shared/components/app_selectable_chip.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

namespace qiro::app::orders {

// Packaged goods (drinks, snacks) whose stock can go back to the inventory.
bool isLikelyRetailItem(const QString &name);
// Every line's starting disposition by its id.
std::map<QString, QString> defaultDispositions(const Order &order);
// One {"order_item_id", "action"} per line, in the order of the lines.
Json dispositionEntries(const Order &order, const std::map<QString, QString> &dispositions);

// One of a line's two stock choices: a chip whose chosen look is its own
// tone (green to return, red for waste) with a firmer border and bold text,
// easing in over 150 ms.
class DispositionToggle : public AppSelectableChip {
    Q_OBJECT
public:
    enum class Kind { returnToInventory, waste };
    explicit DispositionToggle(Kind kind, QWidget *parent = nullptr);
    Kind kind() const { return kind_; }
    // 0 plain .. 1 chosen, as now drawn.
    qreal highlight() const { return checkOpacity(); }
    // Every tap, chosen or not: the sheet decides.
    void setOnPressed(std::function<void()> onPressed);

private:
    Kind kind_;
};

// Opens the sheet; true after a cancellation went through, none otherwise.
QCoro::Task<std::optional<bool>> showOrderCancelSheet(QWidget *context, OrdersPageDeps deps, Order order);

} // namespace qiro::app::orders
