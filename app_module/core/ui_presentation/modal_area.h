#pragma once

#include <QRect>

class QWidget;

namespace qiro::app {

// The part of a window that sheets, dialogs, overlays and toasts cover: all of
// it but the app's own title bar, whose window buttons stay usable (and
// undimmed) while a modal is open, as on a window with a system frame.
QRect modalAreaOf(const QWidget *window);

} // namespace qiro::app
