#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace qiro::app {

// The part of a window that sheets, dialogs, overlays and toasts cover: all of
// it but the app's own title bar, whose window buttons stay usable (and
// undimmed) while a modal is open, as on a window with a system frame.
QRect modalAreaOf(const QWidget *window);

// Where a toast stands: the top centre (the app's messages) or the bottom
// start corner, the bottom right in right-to-left (the undo bar).
enum class ToastPlacement { topCentre, bottomStart };

// What a toast keeps from the edges of the modal area. A top one stands 12
// below the top. A bottom-start one stands `clearance` above the bottom (the
// bottom bar, a floating button) and 24 from the sides on a window at least
// 900 wide, 16 on a narrower one; the side bar's edge (the right one in
// right-to-left) adds its 280 while the desktop side bar is shown.
QMargins toastMargins(ToastPlacement placement, bool rightToLeft, int windowWidth, bool sidebarShown, int clearance);

} // namespace qiro::app
