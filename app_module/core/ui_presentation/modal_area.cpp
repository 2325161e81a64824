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

QMargins toastMargins(ToastPlacement placement, bool rightToLeft, int windowWidth, bool sidebarShown, int clearance) {
    if (placement == ToastPlacement::topCentre) return {0, 12, 0, 0};
    const int side = windowWidth >= 900 ? 24 : 16;
    const int sidebarSide = side + (sidebarShown ? 280 : 0);
    return rightToLeft ? QMargins(side, 0, sidebarSide, clearance) : QMargins(sidebarSide, 0, side, clearance);
}

} // namespace qiro::app
