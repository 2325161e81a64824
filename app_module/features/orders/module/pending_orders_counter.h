#pragma once

// Today's pending orders of the selected branch, for the navigation's dot:
// asked again when an order changes here, when an order event arrives, when
// the queue sends orders and when the branch changes. 0 while unknown or
// after a failure. With the cloud away, this desktop's running hub counts
// its own table; otherwise the orders list's read answers.

#include "shared/components/navigation/navigation_context.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace qiro::common {
class Clock;
}

namespace qiro::app {
class VendorContextController;
}

namespace qiro::app::orders {

class OrderEventBurst;
class OrdersRepository;

class PendingOrdersCounter : public PendingOrdersSource {
    Q_OBJECT
public:
    PendingOrdersCounter(OrdersRepository &repository, VendorContextController &context, std::function<QDateTime()> now,
                         QObject *parent = nullptr);
    ~PendingOrdersCounter() override;
    int count() const override { return count_; }
    // Counts again, once for all the asks of one pass of the event loop (an
    // order, its event and a rush of workers' orders come together), and
    // once more after a count in flight.
    void refresh();
    // An order event asks for a count: a rush of them counts once at the end
    // of each `window` of the clock (see OrderEventBurst), not once per order.
    void coalesceEvents(common::Clock &clock, std::chrono::milliseconds window);
    void refreshAfterEvent();
    // A count is being read, or one is asked for after this pass of the event loop.
    bool busy() const { return loading_ || queued_ || again_; }

private:
    QCoro::Task<void> load();

    OrdersRepository &repository_;
    VendorContextController &context_;
    std::function<QDateTime()> now_;
    int count_ = 0;
    bool loading_ = false;
    bool again_ = false;
    bool queued_ = false;
    std::unique_ptr<OrderEventBurst> burst_;
};

} // namespace qiro::app::orders
