#pragma once

#include "features/orders/data/orders_models.h"
#include "features/printers/domain/print_result.h"

namespace qiro::app::printers {

// An order printed while it had only its local id: the cloud makes a print's jobs
// from an order it holds, so when nothing printed it here and the cloud was asked
// under that id (or could not be asked), it is owed a print under the cloud's id.
// Never when an agent printed it, held it back as printed, or may have printed it.
inline bool owesPrintUnderCloudId(const orders::Order &order, const PrintResult &result) {
    const bool localId = order.clientOrderId && *order.clientOrderId == order.id;
    const bool nothingHere =
        result.acceptedDestinations.empty() && result.suppressedDestinations.empty() && !result.isUncertain;
    return localId && nothingHere && (!result.success || result.deliveryMode == PrintDeliveryMode::cloudFallback);
}

// The owed print, a new attempt: the cloud answers an attempt it saw once with what
// it did then (no job).
inline orders::Order asPrintUnderCloudId(orders::Order renamed) {
    renamed.printAttemptId.reset();
    return renamed;
}

} // namespace qiro::app::printers
