#include "shared/responsive/app_breakpoints.h"

#include <QWidget>

namespace qiro::app {

double AppBreakpoints::windowWidth(const QWidget* w) {
  if (!w) return 0;
  const QWidget* win = w->window();
  return win ? win->width() : w->width();
}

double AppBreakpoints::windowHeight(const QWidget* w) {
  if (!w) return 0;
  const QWidget* win = w->window();
  return win ? win->height() : w->height();
}

}  // namespace qiro::app
