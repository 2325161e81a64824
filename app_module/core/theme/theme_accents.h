#pragma once

// Accents a few screens need beside the theme's hue table, one for each theme.

#include "core/theme/app_theme.h"

#include <QColor>

namespace qiro::app {

// The bright teal that reads on dark cards; the deep teal on light ones.
inline QColor tealAccent(const ThemeData &theme) { return theme.isDark ? QColor(0x64FFDA) : theme.hues.teal; }

} // namespace qiro::app
