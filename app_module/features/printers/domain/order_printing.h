#pragma once

#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

#include "features/orders/data/orders_models.h"
#include "features/printers/domain/print_outcomes.h"
#include "features/printers/domain/print_readiness.h"
#include "features/printers/domain/print_result.h"

namespace qiro::app::printers {

// The printing entries the order screens and notifiers call. The print
// orchestrator implements them; none of them fails towards the caller.
class OrderPrinting {
public:
    virtual ~OrderPrinting() = default;

    // Prints a confirmed or approved order where this device prints; a paid
    // pending order goes through the rules that print on payment.
    virtual QCoro::Task<std::optional<PrintResult>> handleOrderPlaced(orders::Order order, bool offline) = 0;
    virtual QCoro::Task<std::optional<PrintResult>> handleOrderPaidPending(orders::Order order) = 0;
    virtual QCoro::Task<> handleOrderStatusChanged(orders::Order order, bool offline, QString newStatus) = 0;
    // A forced print with the given attempt id: no status gate, no cooldown.
    virtual QCoro::Task<PrintResult> printManual(orders::Order order, QString attemptId) = 0;
    // The order's print readiness (its branch's, then its rules').
    virtual QCoro::Task<PrintReadinessEvaluation> evaluateOrder(orders::Order order) = 0;
    // What became of each order's last print, as the order's screens tell it (may be null).
    virtual PrintOutcomeBook *printOutcomes() const { return nullptr; }
};

} // namespace qiro::app::printers
