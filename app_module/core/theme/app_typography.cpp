/*
 * Makes the application's fonts from a pixel size and a numeric weight, with one family for text
 * and another for figures, and gives the text style of input labels.
 */
#include "core/theme/app_typography.h"

namespace qiro::app {

QString AppTypography::family() { return QStringLiteral("Vazirmatn"); }
QString AppTypography::figuresFamily() { return QStringLiteral("Vazirmatn FD"); }

// Rounds down to the nearest step: 650 becomes DemiBold, and anything below 400 becomes Light.
QFont::Weight AppTypography::qtWeight(int w) {
    if (w >= 800) return QFont::ExtraBold;
    if (w >= 700) return QFont::Bold;
    if (w >= 600) return QFont::DemiBold;
    if (w >= 500) return QFont::Medium;
    if (w >= 400) return QFont::Normal;
    return QFont::Light;
}

static QFont makeFont(const QString &family, qreal px, int weight) {
    QFont f(family);
    // Pixel sizes are whole numbers, so 12.5 is rounded to 13.
    f.setPixelSize(qRound(px));
    f.setWeight(AppTypography::qtWeight(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QFont AppTypography::font(qreal px, int weight) { return makeFont(family(), px, weight); }
QFont AppTypography::figures(qreal px, int weight) { return makeFont(figuresFamily(), px, weight); }

// The enabled colours repeat ThemeData::inputLabel as literals, so both places have to change
// together.
TextStyle AppTypography::inputLabel(const ThemeData &theme, bool enabled) {
    TextStyle s;
    s.font = font(13, 500);
    if (theme.isDark)
        s.color = enabled ? QColor(0x94A3B8) : QColor(0x546E7A);
    else
        s.color = enabled ? QColor(0x64748B) : QColor(0x94A3B8);
    return s;
}

} // namespace qiro::app
