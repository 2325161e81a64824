#pragma once

// The order's status history as a vertical timeline. Missing steps are filled
// in for display only: they are never stored or sent.

#include "features/orders/data/orders_models.h"

#include <QWidget>

namespace qiro::app::orders {

// Never empty. `now` stands in for the current time where a step has none.
std::vector<OrderStatusHistory> resolveTimelineHistories(const Order &order, const QDateTime &now);
OptText defaultStatusReason(const QString &status);

class OrderStatusTimeline : public QWidget {
    Q_OBJECT
public:
    OrderStatusTimeline(const Order &order, const QDateTime &now, QWidget *parent = nullptr);
    int entryCount() const { return count_; }

private:
    int count_ = 0;
};

} // namespace qiro::app::orders
