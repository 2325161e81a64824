#include "core/ui_presentation/modal_area.h"

#include <QWidget>

namespace qiro::app {

QRect modalAreaOf(const QWidget *window) {
    if (!window) return {};
    const QRect all = window->rect();
    const auto *bar = window->findChild<QWidget *>(QStringLiteral("qiroTitleBarSlot"));
    if (!bar || !bar->isVisibleTo(window) || bar->height() <= 0) return all;
    // Only a bar along the window's top edge is kept clear.
    if (bar->mapTo(window, QPoint(0, 0)).y() != 0) return all;
    return all.adjusted(0, std::min(bar->height(), all.height()), 0, 0);
}

} // namespace qiro::app
