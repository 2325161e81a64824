#pragma once

// Reordering a list of which a filter or search shows only part.

#include "common/json/json.h"

#include <QString>
#include <QStringList>

namespace qiro::app::catalog {

// The whole list's new order after the shown items were moved: the shown
// items fill the places that shown items held, in their new order; hidden
// items keep their places. Ids in `shownInNewOrder` that are not in
// `fullOrder` are ignored; shown ids missing from the move keep their places.
QStringList mergeShownOrder(const QStringList &fullOrder, const QStringList &shownInNewOrder);

// {"items": [{<idKey>: id, "sort_order": zero-based position}, ...]}
common::json::Json reorderBody(const QStringList &order, const char *idKey);

} // namespace qiro::app::catalog
