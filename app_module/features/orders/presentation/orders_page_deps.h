#pragma once

// What the order pages and sheets are given by the composition root.

#include "features/orders/data/orders_models.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

namespace qiro::app {
class InteractionTracker;
class SpeedDialOptionsNotifier;
class VendorContextController;
struct AppPageHeaderServices;
namespace printers {
class OrderPrinting;
}
} // namespace qiro::app

namespace qiro::app::orders {

class OrdersListNotifier;
class OrdersFilterNotifier;

struct OrdersPageDeps {
    OrdersListNotifier &list;
    OrdersFilterNotifier &filter;
    VendorContextController &context;
    InteractionTracker *tracker = nullptr;
    // The printing entries; null while this device has no printing set up.
    std::function<printers::OrderPrinting *()> printing;
    // Opens the print route set-up for the order's branch; none until the
    // printing side provides its sheet.
    std::function<void(QWidget *context, QString branchId, Order order)> setupPrintRoutes;
    // Opens the place-order page; completes with true when an order was placed.
    std::function<void(QWidget *context)> placeOrder;
    // Opens a refused order for correction (the place-order page's edit form).
    std::function<void(QWidget *context, Order order)> editRefusedOrder;
    std::function<QDateTime()> now;
    const AppPageHeaderServices *headerServices = nullptr;
    // The shell's speed dial, where the list offers placing an order.
    SpeedDialOptionsNotifier *speedDial = nullptr;
    std::optional<QString> location;

    QDateTime currentTime() const { return now ? now() : QDateTime::currentDateTime(); }
    printers::OrderPrinting *orderPrinting() const { return printing ? printing() : nullptr; }
    bool canManage() const;
    bool canView() const;
};

} // namespace qiro::app::orders
