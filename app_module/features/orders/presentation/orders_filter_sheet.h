#pragma once

// The orders list's filter in one sheet: date scope with its custom range,
// order total, service mode, status and source. Nothing reaches the filter
// until apply or clear.

#include "features/orders/state/orders_filter.h"

#include <QMetaType>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace qiro::app {
class QiroFilterBottomSheet;
}

namespace qiro::app::orders {

struct OrderDateFilterValue {
    OrderDatePreset preset = OrderDatePreset::today;
    OptText customFrom;
    OptText customTo;
    bool operator==(const OrderDateFilterValue &) const = default;
};

class OrdersFilterSheet {
public:
    // Opens the sheet over `context`; completes when it closes.
    static QCoro::Task<void> show(QWidget *context, OrdersFilterNotifier &filter);
    // The sheet's frame for the filter as it is (tests and screenshots build it directly).
    static QWidget *build(OrdersFilterNotifier &filter, QiroFilterBottomSheet **sheetOut = nullptr);
    // What apply writes into the filter from the sheet's values.
    static void apply(OrdersFilterNotifier &filter, const QVariantMap &values);
};

} // namespace qiro::app::orders

Q_DECLARE_METATYPE(qiro::app::orders::OrderDateFilterValue)
