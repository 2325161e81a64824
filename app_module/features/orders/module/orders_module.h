#pragma once

#include "features/orders/data/orders_models.h"
#include "features/orders/data/place_order_request.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace qiro::app {

class AppRouteTable;
struct ShellHooks;
class AppServices;
class SyncEngine;
namespace printers {
class OrderPrinting;
}

namespace orders {

class OrdersApi;
class OrdersFilterNotifier;
class OrdersListNotifier;
class OrdersRepository;
class PlaceOrderNotifier;
class PendingOrdersCounter;
struct PlaceOrderPageDeps;
struct OrdersPageDeps;

// What the cashier is told when an order paid at `taken` before the cloud
// priced it comes back from the sync with another total.
QString syncedTotalNotice(const Order &order, double taken);

// The orders: the repository over the cloud client and the local database,
// the list (refreshed by order events), the place-order action and the
// list's filter; the list, analytics and place-order pages, and the
// place-order sheet the shell's buttons open.
class OrdersModule {
public:
    // Placing goes to the cloud, else into the offline queue, which sends it
    // once when the cloud answers; synced orders take their server id and number.
    // `menuTree` reads a branch's menu for the place-order screen (the
    // catalog's source, which falls back to this PC's copy offline).
    using MenuTreeSource = std::function<QCoro::Task<std::vector<Json>>(QString branchId)>;
    static std::unique_ptr<OrdersModule> install(AppServices &app, MenuTreeSource menuTree = {});
    ~OrdersModule();
    OrdersModule(const OrdersModule &) = delete;
    OrdersModule &operator=(const OrdersModule &) = delete;

    // What printing lends the order screens: the entries that print an order
    // (null while this device has no printing set up) and the print route
    // set-up for an order's branch.
    using PrintRouteSetup = std::function<void(QWidget *context, QString branchId, Order order)>;
    void attachPrinting(std::function<printers::OrderPrinting *()> printing, PrintRouteSetup setupPrintRoutes);
    // The zones the place-order sheet offers a delivery (the delivery feature's).
    void installRoutes(AppRouteTable &routes);
    // The place-order screen as a sheet over `context`; a placed order reloads the list.
    void openPlaceOrderSheet(QWidget *context);
    // The modifier picker of the place-order screen over `context`, for one
    // food of a menu tree; a confirmed choice reaches `onPicked`.
    using PickedModifiers = std::function<void(std::vector<PlaceOrderItemModifierRequest>, OptText note)>;
    void openModifierPicker(QWidget *context, const Json &food, PickedModifiers onPicked);
    // An order status as the order screens name it ("pending": "در انتظار تایید").
    static QString statusText(const QString &status);

    // Released ahead of the rest: the sync engine's rename hook, then the filter.
    void releaseSyncHookAndFilter();

    OrdersRepository &repository() const { return *repository_; }
    OrdersListNotifier &list() const { return *list_; }
    PlaceOrderNotifier &placeOrder() const { return *placeOrder_; }
    // Today's pending orders of the selected branch (the navigation's dot).
    PendingOrdersCounter &pendingOrders() const { return *pending_; }
    // The list's filter; lasts while the app runs.
    OrdersFilterNotifier &filter() const { return *filter_; }

private:
    explicit OrdersModule(AppServices &app);
    PlaceOrderPageDeps placeOrderDeps() const;
    OrdersPageDeps pageDeps(const std::shared_ptr<ShellHooks> &shell);

    AppServices &app_;
    MenuTreeSource menuTree_;
    SyncEngine *sync_ = nullptr;
    std::function<printers::OrderPrinting *()> printing_;
    PrintRouteSetup setupPrintRoutes_;
    std::unique_ptr<OrdersApi> api_;
    std::unique_ptr<OrdersRepository> repository_;
    std::unique_ptr<OrdersListNotifier> list_;
    std::unique_ptr<PlaceOrderNotifier> placeOrder_;
    std::unique_ptr<PendingOrdersCounter> pending_;
    std::unique_ptr<OrdersFilterNotifier> filter_;
};

} // namespace orders
} // namespace qiro::app
