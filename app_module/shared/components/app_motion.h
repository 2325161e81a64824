#pragma once

class QWidget;

namespace qiro::app {

// How long a component's own animation runs now: zero while the desktop asks
// for no animations (AppAnimationSettings) or a theme switch above `w` wants
// animations to jump to their end; `ms` otherwise.
int appMotionDuration(const QWidget *w, int ms);

} // namespace qiro::app
