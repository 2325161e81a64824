#pragma once

// The canonical order map that the LAN hub, the offline queue and printing
// exchange, and its reader: a raw order map (usually a place-order request
// that no server has seen) made into a complete order.

#include "features/orders/data/orders_models.h"

namespace qiro::app::orders {

struct OrderBuildOptions {
    OptText fallbackBranchId;
    OptText fallbackBranchName;
    OptText fallbackVendorId;
    OptText fallbackVenueId;
    OptText fallbackVenueName;
    qint64 orderNumber = 0;
    OptTime placedAt;
    // Stands in for the clock in tests.
    std::optional<QDateTime> now;
};

class OrderPayloadBuilder {
public:
    // Fills in what the map lacks (ids, amounts, payment state, first history
    // entries, a print attempt for a confirmed order). Throws
    // common::json::JsonError when a list, line, modifier or amount has the
    // wrong kind of value.
    static Order build(const QString &orderId, const Json &raw, const OrderBuildOptions &options = {});
    // The 46-key canonical map; never fails.
    static Json toJson(const Order &order);
};

} // namespace qiro::app::orders
