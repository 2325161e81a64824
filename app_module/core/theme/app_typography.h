#pragma once

#include <QFont>
#include <QString>

#include "core/theme/app_theme.h"

namespace qiro::app {

// Fonts of the app: "Vazirmatn" for text and "Vazirmatn FD" (Persian digits)
// for amounts and quantities.
class AppTypography {
public:
    AppTypography() = delete;

    static QString family();        // "Vazirmatn"
    static QString figuresFamily(); // the loaded family of Vazirmatn FD

    // A font in pixel size and CSS-like weight (400, 500, 600, 700).
    static QFont font(qreal pixelSize, int weight = 400);
    static QFont figures(qreal pixelSize, int weight = 400);
    static QFont::Weight qtWeight(int cssWeight);

    // Input label: 13 px medium, coloured by brightness and enabled flag.
    static TextStyle inputLabel(const ThemeData &theme, bool enabled);
};

} // namespace qiro::app
