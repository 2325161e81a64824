#include "features/orders/module/pending_orders_counter.h"

#include "common/async/spawn.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/orders/data/order_event_burst.h"
#include "features/orders/data/orders_repository.h"

#include <QPointer>
#include <QTimer>

namespace qiro::app::orders {

PendingOrdersCounter::PendingOrdersCounter(OrdersRepository &repository, VendorContextController &context,
                                           std::function<QDateTime()> now, QObject *parent)
    : PendingOrdersSource(parent), repository_(repository), context_(context), now_(std::move(now)) {}

PendingOrdersCounter::~PendingOrdersCounter() = default;

void PendingOrdersCounter::coalesceEvents(common::Clock &clock, std::chrono::milliseconds window) {
    burst_ = std::make_unique<OrderEventBurst>(clock, window, [this] { refresh(); });
}

void PendingOrdersCounter::refreshAfterEvent() {
    if (burst_)
        burst_->ask();
    else
        refresh();
}

void PendingOrdersCounter::refresh() {
    if (queued_) return;
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
        queued_ = false;
        if (loading_) {
            again_ = true;
            return;
        }
        common::spawn(load(), QStringLiteral("pending orders count"));
    });
}

namespace {
// An order that exists only on this side (the cloud's total cannot count it).
bool onlyHere(const Order &o) {
    return !o.orderNumber || *o.orderNumber == 0 || o.id.startsWith(QLatin1String("temp_")) ||
           o.id.startsWith(QLatin1String("offline_"));
}
// The count of a list answer: its pending orders of `day`, or the cloud's
// total when it gives one (see the class comment).
int countAnswer(const ApiResponse<std::vector<Order>> &answer, const QString &day) {
    int kept = 0;
    int keptHere = 0;
    for (const Order &o : answer.data)
        if (o.status == u"pending" && o.effectiveBusinessDate() == day) {
            ++kept;
            if (onlyHere(o)) ++keptHere;
        }
    int counted = kept;
    if (!answer.isOffline && answer.meta.is_object() && answer.meta.contains("total")) {
        const Json &total = answer.meta["total"];
        if (!total.is_number_integer()) {
            counted = 0; // an unreadable total counts as a failure
        } else if (const qint64 t = total.get<qint64>(); t != 0) {
            counted = int(std::max<qint64>(t, kept));
        } else {
            counted = keptHere;
        }
    }
    return counted;
}

} // namespace

QCoro::Task<void> PendingOrdersCounter::load() {
    QPointer<PendingOrdersCounter> self(this);
    loading_ = true;
    int counted = 0;
    const VendorContextState state = context_.state();
    if (state.vendor) {
        const QString day = calculateBusinessDate(now_ ? now_() : QDateTime::currentDateTime());
        OrdersQuery query;
        query.branchId = state.selectedBranchId ? state.selectedBranchId : state.sessionBranchId;
        query.venueId = state.selectedVenueId;
        query.status = QStringLiteral("pending");
        query.dateFrom = day;
        query.dateTo = day;
        query.page = 1;
        // With the cloud away, this desktop's hub counts its own table in
        // memory: this runs on every order event, and reading every stored
        // pending order held the workers' next requests up.
        const std::optional<int> onHub =
            repository_.cloudCountsAway() ? repository_.countHubOrders(query) : std::nullopt;
        if (onHub) {
            counted = *onHub;
        } else {
            try {
                const ApiResponse<std::vector<Order>> answer = co_await repository_.getOrdersToCount(query);
                if (!self) co_return;
                // The cloud did not answer after all: the hub's table, as above.
                const std::optional<int> hubCount = answer.isOffline ? repository_.countHubOrders(query) : std::nullopt;
                counted = hubCount ? *hubCount : countAnswer(answer, day);
            } catch (const std::exception &) {
                if (!self) co_return;
                counted = 0;
            }
        }
    }
    loading_ = false;
    if (counted != count_) {
        count_ = counted;
        emit changed();
    }
    if (again_) {
        again_ = false;
        refresh();
    }
}

} // namespace qiro::app::orders
