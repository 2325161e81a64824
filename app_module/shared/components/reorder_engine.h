#pragma once

#include <QPointF>
#include <QRectF>

#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace qiro::app {

// The limits a dragged copy may not leave (global coordinates).
struct ClampedListDragBoundaryDelegate {
    qreal minTop = 0;
    qreal maxBottom = 0;
    std::optional<qreal> minLeft;
    std::optional<qreal> maxRight;
    QRectF nearestPositionWithinBoundary(const QRectF &rect) const;
};

// The placement maths of drag-to-reorder, kept free of widgets so the tables
// of cases can be checked directly.
class ReorderEngine {
public:
    // One registered item along the scroll axis (its target geometry).
    struct ListItem {
        int index = 0;
        qreal start = 0;
        qreal extent = 0;
        bool mounted = true;
    };

    // The insert index for a list after the proxy moved to `proxyStart`; items
    // in registration order. Counts positions before the dragged item is taken out.
    static int listInsertIndex(const std::vector<ListItem> &items, int dragIndex, int insertIndex, qreal proxyStart,
                               qreal gap, bool reversed);

    // Offset of item `i` while the gap sits at `gapIndex` (list layout).
    static qreal gapOffset(int i, int dragIndex, int gapIndex, qreal gapExtent, bool reversed);

    // Grid: the nearest recorded centre (first recorded wins a tie), clamped.
    static int gridInsertIndex(QPointF proxyCentre, const std::vector<std::pair<int, QPointF>> &centres,
                               QPointF scrollDelta, std::optional<int> insertIndex, int dragIndex, int itemCount);
    // Grid: the slot item `i` moves to while the dragged item sits at `newIndex`.
    static int gridSlot(int i, int dragIndex, int newIndex);

    // What the owner is told on drop: none when nothing moved.
    static std::optional<std::pair<int, int>> reorderReport(int from, int to, bool grid);

    // Where the proxy glides to on drop (list layout, along the axis). `offsetAt`
    // and `extentAt` read the registered items' target geometry.
    template <class OffsetAt, class ExtentAt>
    static qreal listDropPosition(int insert, int drag, bool reversed, int registeredCount, qreal itemExtent,
                                  OffsetAt offsetAt, ExtentAt extentAt) {
        if (insert - drag == 1) return offsetAt(insert - 1);
        if (insert == drag) return offsetAt(insert);
        if (reversed) {
            if (insert < registeredCount) return offsetAt(insert) + extentAt(insert);
            return offsetAt(registeredCount - 1) - itemExtent;
        }
        if (insert == 0) return offsetAt(0) - itemExtent;
        return offsetAt(insert - 1) + extentAt(insert - 1);
    }
};

} // namespace qiro::app
