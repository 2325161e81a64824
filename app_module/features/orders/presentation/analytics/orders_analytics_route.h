#pragma once

// Builds the orders analytics screen from plain functions of the app, so the
// route table needs none of the screen's types.

#include "features/orders/data/orders_analytics_models.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace qiro::common {
class Clock;
}

namespace qiro::app {
class InteractionTracker;
}

namespace qiro::app::orders {

struct AnalyticsBranch {
    QString id, name, venueId, venueName;
};

struct OrdersAnalyticsRouteDeps {
    std::optional<QString> branchId;
    std::function<QCoro::Task<OrdersAnalytics>(QString branchId, QString from, QString to)> load;
    std::function<bool(const QString &module)> canView;
    std::function<std::vector<AnalyticsBranch>()> branches;
    std::function<bool()> offline;
    std::function<void(const QString &path)> go;
    InteractionTracker &tracker;
    common::Clock &clock;
};

// The page, and a function that tells it that the branch list moved.
QWidget *createOrdersAnalyticsPage(OrdersAnalyticsRouteDeps deps, std::function<void()> *branchesChanged);

} // namespace qiro::app::orders
