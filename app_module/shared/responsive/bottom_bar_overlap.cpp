/*
 * Measures how far a page reaches into the bottom 92 pixels of its window, at most half its
 * height; top-level pages and wide windows give 0.
 */
#include "shared/responsive/bottom_bar_overlap.h"

#include <QWidget>

#include <algorithm>

namespace qiro::app {

int bottomBarOverlap(const QWidget *page) {
    const QWidget *window = page ? page->window() : nullptr;
    if (!window || window == page || window->width() >= 900) return 0;
    const int barTop = window->height() - 92;
    const int pageBottom = page->mapTo(window, QPoint(0, page->height())).y();
    return std::clamp(pageBottom - barTop, 0, page->height() / 2);
}

} // namespace qiro::app
