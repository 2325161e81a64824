/*
 * A wrapping row layout whose measuring and placing share one routine, arrange. Qt asks
 * heightForWidth for the height, which runs arrange without moving anything, and setGeometry later
 * runs it again to place the items. Sharing the loop keeps the reported height in step with the
 * real rows.
 */
#include "shared/utils/flow_layout.h"

#include <QGuiApplication>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace qiro::app {

FlowLayout::FlowLayout(QWidget *parent, int hSpacing, int vSpacing)
    : QLayout(parent), h_(std::max(0, hSpacing)), v_(vSpacing < 0 ? h_ : vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // QLayout leaves its items to the subclass, so they are deleted here.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item) {
    items_.append(item);
    invalidate();
}

// An index out of range gives nullptr, which Qt relies on to end its item loops.
QLayoutItem *FlowLayout::itemAt(int index) const { return items_.value(index); }

QLayoutItem *FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem *item = items_.takeAt(index);
    invalidate();
    return item;
}

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::sizeHint() const {
    int w = 0, h = 0, shown = 0;
    for (QLayoutItem *item : items_) {
        if (item->isEmpty()) continue;
        const QSize s = item->sizeHint();
        // The gap is added only before the second and later visible items: widths 40 and 30 with a
        // gap of 8 give 78.
        w += s.width() + (shown++ ? h_ : 0);
        h = std::max(h, s.height());
    }
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

QSize FlowLayout::minimumSize() const {
    QSize s(0, 0);
    for (QLayoutItem *item : items_)
        if (!item->isEmpty()) s = s.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return s.grownBy(m);
}

void FlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &outer, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect rect = outer.marginsRemoved(m);
    const QWidget *host = parentWidget();
    const Qt::LayoutDirection direction = host ? host->layoutDirection() : QGuiApplication::layoutDirection();
    const int width = std::max(1, rect.width());
    int x = 0, y = 0, rowHeight = 0;
    for (QLayoutItem *item : items_) {
        if (item->isEmpty()) continue;
        const QSize s = item->sizeHint();
        const int w = std::min(s.width(), width);
        // With width 100 and gap 8, items of 60 and 50 wrap, since 68 + 50 is over 100. The test
        // on x keeps the first item of a row in place.
        if (x > 0 && x + w > width) {
            x = 0;
            y += rowHeight + v_;
            rowHeight = 0;
        }
        if (apply) {
            const QRect r(rect.x() + x, rect.y() + y, w, s.height());
            // Positions are computed left to right, then mirrored inside rect for a right-to-left
            // host.
            item->setGeometry(QStyle::visualRect(direction, rect, r));
        }
        x += w + h_;
        rowHeight = std::max(rowHeight, s.height());
    }
    return y + rowHeight + m.top() + m.bottom();
}

} // namespace qiro::app
