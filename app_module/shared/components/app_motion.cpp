/*
 * Decides an animation's length; the desktop setting is checked first and needs no widget, so a
 * null `w` skips only the theme check.
 */
#include "shared/components/app_motion.h"

#include "shared/components/qiro_theme_transition_scope.h"
#include "shared/responsive/app_animation_settings.h"

namespace qiro::app {

int appMotionDuration(const QWidget *w, int ms) {
    if (AppAnimationSettings::current()->animationsDisabled()) return 0;
    if (w && QiroThemeTransitionScope::shouldSnapAnimation(w)) return 0;
    return ms;
}

} // namespace qiro::app
