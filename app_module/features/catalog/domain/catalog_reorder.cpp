/*
 * Merges a reordered subset back into its full list by refilling only the places the subset held,
 * then numbers an order of ids by position as a JSON body.
 */
#include "features/catalog/domain/catalog_reorder.h"

#include <QSet>

namespace qiro::app::catalog {

QStringList mergeShownOrder(const QStringList &fullOrder, const QStringList &shownInNewOrder) {
    const QSet<QString> all(fullOrder.begin(), fullOrder.end());
    QStringList moved;
    QSet<QString> movedSet;
    for (const auto &id : shownInNewOrder)
        if (all.contains(id) && !movedSet.contains(id)) {
            moved << id;
            movedSet.insert(id);
        }
    QStringList out;
    out.reserve(fullOrder.size());
    // Full a, b, c, d with d, b moved: b's place takes d and d's place takes b, giving a, d, c, b.
    // This relies on each id standing once in `fullOrder`, so `next` stays within `moved`.
    int next = 0;
    for (const auto &id : fullOrder) {
        if (movedSet.contains(id))
            out << moved.at(next++);
        else
            out << id;
    }
    return out;
}

common::json::Json reorderBody(const QStringList &order, const char *idKey) {
    common::json::Json items = common::json::Json::array();
    for (int i = 0; i < order.size(); ++i) {
        common::json::Json item = common::json::Json::object();
        item[idKey] = order.at(i).toStdString();
        item["sort_order"] = i;
        items.push_back(item);
    }
    return common::json::Json::object({{"items", items}});
}

} // namespace qiro::app::catalog
