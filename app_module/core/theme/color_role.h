#pragma once

#include <QColor>

#include <functional>

namespace qiro::app {

struct ThemeData;

// A colour picked from the theme a widget sits in, read again on a switch.
using ColorRole = std::function<QColor(const ThemeData &)>;

} // namespace qiro::app
