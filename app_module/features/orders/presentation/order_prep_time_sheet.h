#pragma once

// The prep time sheet that accepting an order opens: the minutes chosen, or
// none when the sheet went away without a choice.

#include "features/orders/data/orders_models.h"

#include <QCoro/QCoroTask>
#include <optional>

class QWidget;

namespace qiro::app::orders {

QCoro::Task<std::optional<int>> showPrepTimeSheet(QWidget *context, Order order);

} // namespace qiro::app::orders
