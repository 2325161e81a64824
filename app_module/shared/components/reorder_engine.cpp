/*
 * Turns drag geometry into list and grid positions; the ReorderEngine functions are static and
 * work from their arguments alone. An insert index comes first, from listInsertIndex or
 * gridInsertIndex, and gapOffset or gridSlot then tells where another item sits while that index
 * holds. The two layouts count differently: a list index counts positions with the dragged item
 * still in place, a grid index is the slot it ends up in. reorderReport turns the grid form into
 * the list form.
 */
#include "shared/components/reorder_engine.h"

#include <algorithm>

namespace qiro::app {

QRectF ClampedListDragBoundaryDelegate::nearestPositionWithinBoundary(const QRectF &r) const {
    qreal top = r.top();
    if (r.top() < minTop)
        top = minTop;
    else if (r.bottom() > maxBottom)
        top = std::clamp(maxBottom - r.height(), minTop, std::max(minTop, maxBottom));
    qreal left = r.left();
    if (minLeft && r.left() < *minLeft)
        left = *minLeft;
    else if (maxRight && r.right() > *maxRight) {
        const qreal lo = minLeft.value_or(0);
        left = std::clamp(*maxRight - r.width(), lo, std::max(lo, *maxRight));
    }
    return QRectF(QPointF(left, top), r.size());
}

int ReorderEngine::listInsertIndex(const std::vector<ListItem> &items, int dragIndex, int insertIndex, qreal proxyStart,
                                   qreal gap, bool reversed) {
    const qreal proxyEnd = proxyStart + gap;
    int newIndex = insertIndex;
    for (const ListItem &it : items) {
        if (!it.mounted) continue;
        if (reversed && it.index == dragIndex) continue;
        const qreal s = it.start, e = it.start + it.extent, m = s + it.extent / 2;
        if (!reversed) {
            // The dragged item never ends the search; it can only bring the index back to its own
            // place.
            if (it.index == dragIndex) {
                if (m <= proxyEnd && proxyEnd <= e) newIndex = dragIndex;
                continue;
            }
            // For an item 2 spanning 100 to 140, a proxy start of 110 lies in the first half and
            // gives 2; a proxy end of 130 lies in the second half and gives 3.
            if (s <= proxyStart && proxyStart <= m) return it.index;
            if (m <= proxyEnd && proxyEnd <= e) return it.index + 1;
            // No edge falls in a deciding half, so the index is only pushed past items wholly
            // behind the proxy, or pulled back before those wholly ahead.
            if (e < proxyStart && newIndex < it.index + 1)
                newIndex = it.index + 1;
            else if (proxyEnd < s && newIndex > it.index)
                newIndex = it.index;
        } else {
            if (m <= proxyEnd && proxyEnd <= e) return it.index;
            if (s <= proxyStart && proxyStart <= m) return it.index + 1;
            if (s > proxyEnd && newIndex < it.index + 1)
                newIndex = it.index + 1;
            else if (proxyStart > e && newIndex > it.index)
                newIndex = it.index;
        }
    }
    return newIndex;
}

qreal ReorderEngine::gapOffset(int i, int dragIndex, int gapIndex, qreal gapExtent, bool reversed) {
    // With the drag at 3 and the gap at 1, items 1 and 2 make room; item 3 itself gets 0.
    if (gapIndex < dragIndex && gapIndex <= i && i < dragIndex) return reversed ? -gapExtent : gapExtent;
    if (dragIndex < gapIndex && dragIndex < i && i < gapIndex) return reversed ? gapExtent : -gapExtent;
    return 0;
}

int ReorderEngine::gridInsertIndex(QPointF proxyCentre, const std::vector<std::pair<int, QPointF>> &centres,
                                   QPointF scrollDelta, std::optional<int> insertIndex, int dragIndex, int itemCount) {
    int best = insertIndex.value_or(dragIndex);
    qreal bestDist = std::numeric_limits<qreal>::infinity();
    for (const auto &[index, centre] : centres) {
        const QPointF c = centre - scrollDelta;
        const QPointF d = proxyCentre - c;
        // Squared distance is enough for finding the nearest, so no root is taken.
        const qreal dist = d.x() * d.x() + d.y() * d.y();
        if (dist < bestDist) {
            bestDist = dist;
            best = index;
        }
    }
    return std::clamp(best, 0, std::max(0, itemCount - 1));
}

int ReorderEngine::gridSlot(int i, int dragIndex, int newIndex) {
    // Dragging 1 to 3 moves items 2 and 3 to slots 1 and 2.
    if (dragIndex < newIndex && dragIndex < i && i <= newIndex) return i - 1;
    if (newIndex < dragIndex && newIndex <= i && i < dragIndex) return i + 1;
    return i;
}

std::optional<std::pair<int, int>> ReorderEngine::reorderReport(int from, int to, bool grid) {
    if (from == to) return std::nullopt;
    // A grid move from 1 to 3 is reported as (1, 4), because the target counts the item still at
    // 1.
    if (grid && to > from) return std::make_pair(from, to + 1);
    return std::make_pair(from, to);
}

} // namespace qiro::app
