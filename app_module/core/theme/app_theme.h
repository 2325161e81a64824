#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include "core/theme/color_role.h"

class QWidget;

namespace qiro::app {

// Colour scheme roles; the app overrides a few after generation, the rest are
// derived once here.
struct ColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, onSurfaceVariant;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer;
    QColor surfaceContainerHigh, surfaceContainerHighest;
    QColor outline, outlineVariant;
    QColor inverseSurface, onInverseSurface;
    QColor shadow, scrim;
};

struct TextStyle {
    QFont font;
    QColor color;
    qreal lineHeight = 0; // multiple of the font size; 0 = the font's own
};

// Material-like text theme sizes, all in "Vazirmatn".
struct TextTheme {
    TextStyle displaySmall, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;
};

// Status colours: a solid one for dots, icons, bars and borders, the text
// that stands on its soft fill, and the fill. Both themes have their own.
struct ThemeStatusColors {
    QColor success, onSuccessSoft, successSoft;
    QColor warning, onWarningSoft, warningSoft;
    QColor danger, onDangerSoft, dangerSoft;
    QColor info, onInfoSoft, infoSoft;
    // A live, ready or available thing (a reachable printer, a free table):
    // the deep teal on light, the success green on dark.
    QColor active;
};

// Hues that tell kinds apart rather than states (a printer's role, a
// template, a chart's series); each a shade that reads on the theme's cards.
struct ThemeHueColors {
    QColor amber, orange, violet, purple, indigo, sky, teal, green, emerald, rose, slate;
    QColor lavender; // a softer violet, for a chart series beside the others
};

// The dashboard's grade scale, from thriving to critical: fixed by the
// figures' design, the same in both themes.
struct ThemeGradeColors {
    QColor thriving, good, neutral, warning, critical;
};

// The colours a drawn picture (the feedback banner's bubbles and light bulb)
// is made of, beside the brand's own.
struct ThemeArtColors {
    QColor bubble, bubbleLine, ink, bulbGlow, bulbLight, bulbBase;
    // The assistant's cards: the podium's medal discs (the same in both themes),
    // the stock tiles' soft fills and the soft fill of a reply that failed.
    QColor medalGold, medalSilver, medalBronze, stockOutSoft, stockShortSoft, replyErrorSoft;
    // The dashboard's feedback banner: its fill and outline.
    QColor bannerFill, bannerBorder;
    // The assistant's follow-up pills, the same in both themes: fill, text and outline.
    QColor followUpFill, followUpInk, followUpBorder;
};

// The assistant's violet: icons and figures, text on its soft fill, chip
// fill, card fill, and the quiet and the strong border.
struct ThemeAccentColors {
    QColor solid, ink, soft, surface, border, strongBorder;
};

struct SwitchColors {
    QColor thumb;
    QColor track;
};

struct ThemeData {
    bool isDark = false;
    ColorScheme colors;
    ThemeStatusColors status;
    ThemeAccentColors accent;
    ThemeHueColors hues;
    ThemeGradeColors grades;
    ThemeArtColors art;
    TextTheme text;
    QColor scaffoldBackground;
    QColor appBarBackground;
    QColor dividerColor;
    // The brand's pale tint under a chosen chip, radio, step or cart line, and
    // the border drawn round it.
    QColor primarySoft, primarySoftBorder;
    // A chosen selectable chip's fill: the pale tint, a shade deeper in the dark.
    QColor chipSelectedFill;
    // A range slider's thumb and the ring round it, the same in both themes.
    QColor sliderThumb, sliderThumbRing;
    // Words and icons over a photo or cover, and the shade laid under them;
    // the same in both themes, since the picture is.
    QColor onMedia, mediaScrim;
    // The dark card round a camera or a photo being worked on, the same in
    // both themes for the same reason.
    QColor mediaSurface;
    // Inputs
    QColor inputFill, inputLabel, inputHint, inputIcon;
    // Dialogs
    QColor dialogBackground, dialogShadow, dialogTitle, dialogContent, barrier;
    TextStyle dialogTitleStyle, dialogContentStyle;
    int dialogElevation = 8;
    int bottomSheetElevation = 16;
    // Segmented buttons
    QColor segmentedUnselectedText;

    // Switch colours by state.
    SwitchColors switchColors(bool on, bool enabled) const;
    // Scrollbar thumb colour by state.
    QColor scrollbarThumb(bool dragged, bool hovered) const;

    QPalette palette;   // carries the brightness to every child widget
    QString styleSheet; // for the stock widgets (scroll bars, inputs, checkboxes)
};

// The two themes, built once per process and then shared.
class AppTheme {
public:
    AppTheme() = delete;

    static void prewarm();
    static const ThemeData &light();
    static const ThemeData &dark();
    static int buildCount(); // how many themes were generated (for tests)

    // The theme a widget sits in: read from its palette, which the root sets.
    static const ThemeData &of(const QWidget *widget);
    static const ThemeData &forBrightness(bool dark) { return dark ? AppTheme::dark() : light(); }

    // Sets palette and font on a root widget and styles its stock widgets.
    static void apply(QWidget *root, const ThemeData &theme);
    // Gives a stock widget (input, scroll bar) the theme's style sheet.
    static void styleStockWidget(QWidget *w, const ThemeData &theme);
    // Styles stock widgets of themed windows as they appear (once per process).
    static void installStockWidgetStyling();
};

// Semantic colours shared by chips and health indicators (the older name of `ThemeData::status`).
struct ThemeContextX {
    static bool isDark(const ThemeData &t) { return t.isDark; }
    static QColor dangerText(const ThemeData &t);
    static QColor softDangerBackground(const ThemeData &t);
    static QColor warningText(const ThemeData &t);
    static QColor softWarningBackground(const ThemeData &t);
    static QColor successText(const ThemeData &t);
    static QColor softSuccessBackground(const ThemeData &t);
};

// Returns `c` with the given opacity (0..1).
QColor withOpacity(const QColor &c, qreal opacity);

} // namespace qiro::app
