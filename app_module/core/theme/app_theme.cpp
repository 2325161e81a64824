/*
 * Generates a light and a dark set of colours, text styles, palette and style sheet, and puts them
 * on widget trees. Each set is built on first use and then shared by reference. Applying one marks
 * the root widget with a property, and later lookups climb the parents to the nearest mark to
 * learn which theme holds there. Inputs, scroll bars and similar widgets get a style sheet of
 * their own, either during that call or from an application-wide event filter when they are
 * polished or shown later.
 */
#include "core/theme/app_theme.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <memory>

#include "core/theme/app_typography.h"

namespace qiro::app {

namespace {

// Filled once and not reset afterwards, so the references handed out by light() and dark() stay
// valid while the application runs.
std::unique_ptr<ThemeData> gLight;
std::unique_ptr<ThemeData> gDark;
int gBuildCount = 0;

// QColor ignores the alpha bits of a plain number, so six-digit values like these are fully
// opaque.
const QColor kPrimary(0x5EBB9D);
const QColor kTertiary(0x7C3AED);
const QColor kError(0xEF4444);
const QColor kWhite(Qt::white);

// `px` is in pixels, not points. A lineHeight of 1.5 on a 14 pixel font means 21 pixels; 0 leaves
// the font's own.
TextStyle style(qreal px, int weight, const QColor &color, qreal lineHeight = 0) {
    return TextStyle{AppTypography::font(px, weight), color, lineHeight};
}

// Style sheet text for a colour: #rrggbb when opaque, else rgba with three decimals. The light
// theme's resting scroll thumb, 0x0F172A at 0.25, becomes rgba(15,23,42,0.250).
QString css(const QColor &c) {
    return c.alpha() == 255 ? c.name(QColor::HexRgb)
                            : QStringLiteral("rgba(%1,%2,%3,%4)")
                                  .arg(c.red())
                                  .arg(c.green())
                                  .arg(c.blue())
                                  .arg(QString::number(c.alphaF(), 'f', 3));
}

// The selectors here and the classes in isStockWidget belong together: a widget class missing from
// that list is not given this sheet. The `error` rules match a dynamic property, and Qt does not
// re-evaluate them when the property changes, so the widget has to be polished again after setting
// it.
QString buildStyleSheet(const ThemeData &t) {
    const auto &c = t.colors;
    // A vertical bar is 10px wide with 2px margins at the sides, which leaves 10 - 2 - 2 = 6px for
    // the thumb; its 3px radius is half of that and gives round ends.
    QString s;
    // Scroll bars: always visible thumb, 6 thick, 8 radius, 2 across and 4 along.
    s += QStringLiteral("QScrollBar:vertical{background:transparent;width:10px;margin:4px 2px 4px 2px;}"
                        "QScrollBar:horizontal{background:transparent;height:10px;margin:2px 4px 2px 4px;}"
                        "QScrollBar::handle{background:%1;border-radius:3px;min-height:24px;min-width:24px;}"
                        "QScrollBar::handle:hover{background:%2;}"
                        "QScrollBar::handle:pressed{background:%3;}"
                        "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;}"
                        "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}")
             .arg(css(t.scrollbarThumb(false, false)), css(t.scrollbarThumb(false, true)),
                  css(t.scrollbarThumb(true, false)));
    // Inputs: filled with the surface colour, 12 radius, focus in the primary.
    s += QStringLiteral("QLineEdit,QTextEdit,QPlainTextEdit{background:%1;color:%2;border:1px solid %3;"
                        "border-radius:12px;padding:10px 12px;selection-background-color:%4;}"
                        "QLineEdit:focus,QTextEdit:focus,QPlainTextEdit:focus{border:2px solid %4;}"
                        "QLineEdit:disabled,QTextEdit:disabled,QPlainTextEdit:disabled{border:1px solid %5;}"
                        "QLineEdit[error=\"true\"]{border:1px solid %6;}"
                        "QLineEdit[error=\"true\"]:focus{border:2px solid %6;}")
             .arg(css(t.inputFill), css(c.onSurface), css(c.outlineVariant), css(kPrimary),
                  css(withOpacity(c.outlineVariant, 0.5)), css(kError));
    s += QStringLiteral("QCheckBox::indicator:checked{background:%1;border-radius:4px;}").arg(css(kPrimary));
    s += QStringLiteral("QToolTip{background:%1;color:%2;border:1px solid %3;}")
             .arg(css(c.surface), css(c.onSurface), css(c.outlineVariant));
    return s;
}

// Needs the colours, scaffoldBackground, inputHint and isDark of `t` to be set already.
QPalette buildPalette(const ThemeData &t) {
    const auto &c = t.colors;
    QPalette p;
    // AppTheme::of falls back on this role's lightness when no marked widget is found, so it must
    // stay dark in the dark theme and light in the light one.
    p.setColor(QPalette::Window, t.scaffoldBackground);
    p.setColor(QPalette::WindowText, c.onSurface);
    p.setColor(QPalette::Base, c.surface);
    p.setColor(QPalette::AlternateBase, c.surfaceContainerHigh);
    p.setColor(QPalette::Text, c.onSurface);
    p.setColor(QPalette::PlaceholderText, t.inputHint);
    p.setColor(QPalette::Button, c.surface);
    p.setColor(QPalette::ButtonText, c.onSurface);
    p.setColor(QPalette::BrightText, kWhite);
    p.setColor(QPalette::Highlight, c.primary);
    p.setColor(QPalette::HighlightedText, c.onPrimary);
    p.setColor(QPalette::Link, c.primary);
    p.setColor(QPalette::ToolTipBase, c.surface);
    p.setColor(QPalette::ToolTipText, c.onSurface);
    p.setColor(QPalette::Mid, c.outlineVariant);
    p.setColor(QPalette::Dark, c.outline);
    p.setColor(QPalette::Light, c.surfaceContainerHighest);
    // Shadow and Midlight carry the resting and the hovered scroll thumb here. The dragged thumb
    // needs no role of its own, since it is the primary colour already held by Highlight.
    p.setColor(QPalette::Shadow, t.scrollbarThumb(false, false));
    p.setColor(QPalette::Midlight, t.scrollbarThumb(false, true));
    // setColor without a group writes the active, inactive and disabled groups alike, so these
    // overrides must follow the general calls or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, withOpacity(c.onSurface, 0.38));
    p.setColor(QPalette::Disabled, QPalette::WindowText, withOpacity(c.onSurface, 0.38));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, withOpacity(c.onSurface, 0.38));
    return p;
}

// Fills one theme from top to bottom. Many fields copy an earlier one, such as inputFill from
// c.surface, so moving a line above its source would copy an unset colour.
std::unique_ptr<ThemeData> build(bool dark) {
    // The callers build only into an empty pointer, so the count does not go past 2.
    ++gBuildCount;
    auto t = std::make_unique<ThemeData>();
    t->isDark = dark;
    auto &c = t->colors;
    // Generated base.
    c.primary = kPrimary;
    c.secondary = kPrimary;
    c.tertiary = kTertiary;
    c.error = kError;
    // Derived from the error colour like the other containers.
    c.errorContainer = dark ? QColor(0x7F1D1D) : QColor(0xFEE2E2);
    c.onErrorContainer = dark ? QColor(0xFECACA) : QColor(0x7F1D1D);
    c.primaryContainer = dark ? QColor(0x1F4D40) : QColor(0xCDEFE4);
    c.secondaryContainer = c.primaryContainer;
    c.onSurface = dark ? QColor(0xF1F5F9) : QColor(0x0F172A);
    c.onSurfaceVariant = dark ? QColor(0x94A3B8) : QColor(0x64748B);
    c.outline = dark ? QColor(0x546E7A) : QColor(0x94A3B8);
    c.inverseSurface = dark ? QColor(0xE2E8F0) : QColor(0x1E293B);
    c.onInverseSurface = dark ? QColor(0x0F172A) : QColor(0xF1F5F9);
    c.shadow = Qt::black;
    c.scrim = Qt::black;
    // App overrides.
    c.onPrimary = c.onSecondary = c.onTertiary = c.onError = kWhite;
    c.onPrimaryContainer = c.onSecondaryContainer = kWhite;
    c.surface = c.surfaceContainerLow = c.surfaceContainer = dark ? QColor(0x27343A) : kWhite;
    c.surfaceContainerLowest = dark ? QColor(0x1B2428) : kWhite;
    c.surfaceContainerHigh = dark ? QColor(0x303F47) : QColor(0xF1F5F9);
    // A border in outlineVariant does not show on a surfaceContainerHighest fill, because both are
    // the same colour.
    c.surfaceContainerHighest = c.outlineVariant = dark ? QColor(0x384950) : QColor(0xE2E8F0);

    // In the dark theme the text on a soft fill is the solid colour itself. In the light theme
    // warning, danger and info take a darker shade for text, while success uses one colour for
    // both.
    auto &st = t->status;
    st.success = dark ? QColor(0x4ADE80) : QColor(0x168A52);
    st.onSuccessSoft = st.success;
    st.successSoft = dark ? QColor(0x133B2F) : QColor(0xDDF7E9);
    st.warning = dark ? QColor(0xFBBF24) : QColor(0xF59E0B);
    st.onWarningSoft = dark ? QColor(0xFBBF24) : QColor(0x92400E);
    st.warningSoft = dark ? QColor(0x3D2E12) : QColor(0xFFF7E6);
    st.danger = dark ? QColor(0xF87171) : QColor(0xEF4444);
    st.onDangerSoft = dark ? QColor(0xF87171) : QColor(0xB4232A);
    st.dangerSoft = dark ? QColor(0x3B181A) : QColor(0xFFECEE);
    st.info = dark ? QColor(0x60A5FA) : QColor(0x3B82F6);
    st.onInfoSoft = dark ? QColor(0x60A5FA) : QColor(0x1D4ED8);
    st.infoSoft = dark ? QColor(0x152D4D) : QColor(0xEFF6FF);
    st.active = dark ? st.success : QColor(0x2E9C8C);

    auto &h = t->hues;
    h.amber = dark ? QColor(0xFBBF24) : QColor(0xF59E0B);
    h.orange = dark ? QColor(0xFFB74D) : QColor(0xF57C00);
    h.violet = dark ? QColor(0xC084FC) : QColor(0x9333EA);
    h.purple = dark ? QColor(0xCE93D8) : QColor(0x8E24AA);
    h.indigo = dark ? QColor(0x9FA8DA) : QColor(0x3949AB);
    h.sky = dark ? QColor(0x38BDF8) : QColor(0x0284C7);
    h.teal = dark ? QColor(0x4DB6AC) : QColor(0x00796B);
    h.green = dark ? QColor(0x81C784) : QColor(0x388E3C);
    h.emerald = dark ? QColor(0x34D399) : QColor(0x10B981);
    h.rose = dark ? QColor(0xFB7185) : QColor(0xF43F5E);
    h.slate = dark ? QColor(0x94A3B8) : QColor(0x64748B);
    h.lavender = dark ? QColor(0xA78BFA) : QColor(0x8B5CF6);

    auto &g = t->grades;
    g.thriving = QColor(0x10B981);
    g.good = QColor(0x059669);
    g.neutral = QColor(0x475569);
    g.warning = QColor(0xD97706);
    g.critical = QColor(0xDC2626);

    auto &art = t->art;
    art.bubble = dark ? QColor(0x3D5059) : c.surface;
    art.bubbleLine = dark ? QColor(0x5B717C) : QColor(0xCFE9E0);
    art.ink = dark ? QColor(0xE6F4EF) : QColor(0x2F6F5C);
    art.bulbGlow = QColor(0xF5B83D);
    art.bulbLight = QColor(0xFFD166);
    art.bulbBase = dark ? QColor(0x9FB3BC) : QColor(0x8A9AA3);
    art.medalGold = QColor(0xFEF3C7);
    art.medalSilver = QColor(0xF1F5F9);
    art.medalBronze = QColor(0xFFEDD5);
    // The dark values of these three repeat st.warningSoft and st.dangerSoft as separate literals,
    // so a change there does not carry over.
    art.stockOutSoft = dark ? QColor(0x3D2E12) : QColor(0xFEF3C7);
    art.stockShortSoft = dark ? QColor(0x3B181A) : QColor(0xFEE2E2);
    art.replyErrorSoft = dark ? QColor(0x3D2E12) : QColor(0xFFFBEB);
    art.bannerFill = dark ? QColor(0x141D30) : QColor(0xF8FBFE);
    art.bannerBorder = dark ? QColor(0x26334D) : QColor(0xE2E8F0);
    art.followUpFill = QColor(0xFAF5FF);
    art.followUpInk = QColor(0x6B21A8);
    art.followUpBorder = withOpacity(QColor(0xC084FC), 0.4);

    // The dark theme makes no difference between solid and ink, nor between border and
    // strongBorder; only the light theme separates them.
    auto &ac = t->accent;
    ac.solid = dark ? QColor(0xC084FC) : kTertiary;
    ac.ink = dark ? QColor(0xC084FC) : QColor(0x6B21A8);
    ac.soft = dark ? QColor(0x2F1C52) : QColor(0xF3E8FF);
    ac.surface = dark ? QColor(0x24153E) : QColor(0xFAF5FF);
    ac.border = dark ? QColor(0x4C1D95) : QColor(0xE9D5FF);
    ac.strongBorder = dark ? QColor(0x4C1D95) : QColor(0xC084FC);

    t->appBarBackground = dark ? QColor(0x1B2428) : QColor(0xF8FAFC);
    // The same colour as the app bar, so no edge shows between the bar and the page. It also
    // becomes the palette's Window colour.
    t->scaffoldBackground = t->appBarBackground;
    t->dividerColor = c.outlineVariant;
    t->primarySoft = dark ? QColor(0x0F332C) : QColor(0xEAF7F3);
    t->primarySoftBorder = dark ? QColor(0x1E5247) : QColor(0xB4E3D5);
    t->chipSelectedFill = dark ? QColor(0x0A2B24) : QColor(0xEAF7F3);
    t->sliderThumb = QColor(0xE0E0E0);
    t->sliderThumbRing = QColor(0xBDBDBD);
    t->onMedia = kWhite;
    t->mediaScrim = Qt::black;
    t->mediaSurface = QColor(0x0F172A);

    t->inputFill = c.surface;
    t->inputLabel = dark ? QColor(0x94A3B8) : QColor(0x64748B);
    t->inputHint = QColor(0x94A3B8);
    t->inputIcon = dark ? QColor(0x64748B) : QColor(0x94A3B8);

    t->dialogBackground = c.surface;
    // The shadow is stronger in the dark theme, where black at 0.12 would hardly show.
    t->dialogShadow = withOpacity(Qt::black, dark ? 0.40 : 0.12);
    t->dialogTitle = dark ? kWhite : QColor(0x0F172A);
    t->dialogContent = dark ? QColor(0x94A3B8) : QColor(0x64748B);
    t->barrier = withOpacity(Qt::black, 0.54);
    t->dialogTitleStyle = style(18, 700, t->dialogTitle);
    t->dialogContentStyle = style(14, 400, t->dialogContent, 1.5);
    t->segmentedUnselectedText = dark ? withOpacity(kWhite, 0.7) : QColor(0x0F172A);

    // Each style stores its own copy of the colour, so changing c.onSurface after this point would
    // not reach the text styles. Of these, bodySmall alone uses the quieter `var`.
    const QColor on = c.onSurface, var = c.onSurfaceVariant;
    auto &x = t->text;
    x.displaySmall = style(36, 400, on);
    x.headlineSmall = style(24, 400, on);
    x.titleLarge = style(22, 400, on);
    x.titleMedium = style(16, 500, on);
    x.titleSmall = style(14, 500, on);
    x.bodyLarge = style(16, 400, on);
    x.bodyMedium = style(14, 400, on);
    x.bodySmall = style(12, 400, var);
    x.labelLarge = style(14, 500, on);
    x.labelMedium = style(12, 500, on);
    x.labelSmall = style(11, 500, on);

    // Both builders read the fields set above, so they come last. An unset QColor would be written
    // into the style sheet as black.
    t->palette = buildPalette(*t);
    t->styleSheet = buildStyleSheet(*t);
    return t;
}

// Both properties hold true for dark and false for light. An absent property reads as an invalid
// QVariant, so isValid has to be checked before toBool, or an unmarked widget would pass for a
// light one.
constexpr const char *kThemeProperty = "qiroThemeDark";
constexpr const char *kStyledProperty = "qiroStockStyled";

// inherits also accepts subclasses, so a QTextBrowser counts as a QTextEdit.
bool isStockWidget(const QWidget *w) {
    return w->inherits("QLineEdit") || w->inherits("QTextEdit") || w->inherits("QPlainTextEdit") ||
           w->inherits("QScrollBar") || w->inherits("QCheckBox") || w->inherits("QToolTip");
}

// Styles stock widgets when they are first polished, in the theme they sit in.
class StockWidgetStyler : public QObject {
public:
    using QObject::QObject;
    // Installed on the application, so it sees the events of other objects too; the event type and
    // isWidgetType are tested first, before the cast and the walk up the parents.
    bool eventFilter(QObject *o, QEvent *e) override {
        // At first polish, and again when shown (a widget built before it joined
        // a themed window, or moved to a window of the other theme).
        if ((e->type() == QEvent::Polish || e->type() == QEvent::Show) && o->isWidgetType()) {
            auto *w = static_cast<QWidget *>(o);
            if (isStockWidget(w) && hasThemedAncestor(w)) AppTheme::styleStockWidget(w, AppTheme::of(w));
        }
        // False lets the event go on to its receiver; true would swallow it.
        return false;
    }

private:
    // Starts at the widget itself. Without this check, AppTheme::of would fall back to the palette
    // and widgets in windows that never had a theme applied would be restyled.
    static bool hasThemedAncestor(const QWidget *w) {
        for (const QWidget *p = w; p; p = p->parentWidget())
            if (p->property(kThemeProperty).isValid()) return true;
        return false;
    }
};

} // namespace

// Scales the alpha the colour already has instead of replacing it: 0.5 on a colour at 0.4 gives
// 0.2. Opacity outside 0 to 1 is clamped.
QColor withOpacity(const QColor &c, qreal opacity) {
    QColor r = c;
    r.setAlphaF(std::clamp(opacity, 0.0, 1.0) * c.alphaF());
    return r;
}

// A disabled switch keeps the colours of its on or off state and only fades them, the track more
// than the thumb.
SwitchColors ThemeData::switchColors(bool on, bool enabled) const {
    const QColor restThumb = isDark ? QColor(0xCBD5E1) : QColor(0x94A3B8);
    const QColor restTrack = isDark ? QColor(0x384950) : QColor(0xE2E8F0);
    if (!enabled)
        return on ? SwitchColors{withOpacity(kWhite, 0.6), withOpacity(kPrimary, 0.35)}
                  : SwitchColors{withOpacity(restThumb, 0.5), withOpacity(restTrack, 0.35)};
    return on ? SwitchColors{kWhite, kPrimary} : SwitchColors{restThumb, restTrack};
}

// Dragging wins over hovering and gives the opaque primary. Otherwise the thumb is white or
// near-black at 0.25, or at 0.5 under the pointer, so the background shows through.
QColor ThemeData::scrollbarThumb(bool dragged, bool hovered) const {
    if (dragged) return kPrimary;
    const QColor base = isDark ? kWhite : QColor(0x0F172A);
    return withOpacity(base, hovered ? 0.5 : 0.25);
}

// Builds whichever theme is still missing, so that a later lookup or theme switch does not pay for
// it. Calling it again does nothing.
void AppTheme::prewarm() {
    if (!gLight) gLight = build(false);
    if (!gDark) gDark = build(true);
}

const ThemeData &AppTheme::light() {
    if (!gLight) gLight = build(false);
    return *gLight;
}

const ThemeData &AppTheme::dark() {
    if (!gDark) gDark = build(true);
    return *gDark;
}

int AppTheme::buildCount() { return gBuildCount; }

const ThemeData &AppTheme::of(const QWidget *widget) {
    // The nearest widget that had a theme applied decides; style sheets may
    // rewrite palettes, so the palette alone is not trusted.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kThemeProperty);
        if (v.isValid()) return forBrightness(v.toBool());
    }
    // A null widget skips the loop and uses the application's palette. Lightness runs from 0 to
    // 255: the dark background 0x1B2428 gives about 33 and the light 0xF8FAFC about 250, on either
    // side of 128.
    const QPalette pal = widget ? widget->palette() : QApplication::palette();
    return forBrightness(pal.color(QPalette::Window).lightness() < 128);
}

void AppTheme::installStockWidgetStyling() {
    static StockWidgetStyler *styler = nullptr;
    // Returning before `styler` is set when no application exists yet lets a later call still
    // install the filter.
    if (styler || !QCoreApplication::instance()) return;
    // The application is the parent and so owns the filter object.
    styler = new StockWidgetStyler(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(styler);
}

void AppTheme::styleStockWidget(QWidget *w, const ThemeData &theme) {
    if (!w || !isStockWidget(w)) return;
    const QVariant mark = w->property(kStyledProperty);
    // Setting a style sheet makes Qt polish the widget again, so one already in this brightness is
    // left alone. Only isDark is compared, not the rest of the theme.
    if (mark.isValid() && mark.toBool() == theme.isDark) return;
    // Marked before the sheet is set, so a Polish or Show event raised meanwhile finds the mark
    // and does not style the widget a second time.
    w->setProperty(kStyledProperty, theme.isDark);
    // Replaces any style sheet the widget had of its own.
    w->setStyleSheet(theme.styleSheet);
}

void AppTheme::apply(QWidget *root, const ThemeData &theme) {
    if (!root) return;
    // Set before any styling, because AppTheme::of and the event filter recognise a themed tree by
    // this property.
    root->setProperty(kThemeProperty, theme.isDark);
    root->setPalette(theme.palette);
    QFont f = AppTypography::font(14);
    root->setFont(f);
    // Stock widgets (inputs, scroll bars) carry a style sheet of their own
    // with this theme's colours; the root has none, so a switch re-polishes
    // only those widgets and not the whole tree.
    installStockWidgetStyling();
    root->setStyleSheet(QString());
    styleStockWidget(root, theme);
    // Covers descendants at every depth that exist now; those added later are left to the event
    // filter.
    const auto widgets = root->findChildren<QWidget *>();
    for (QWidget *w : widgets)
        styleStockWidget(w, theme);
    // The palette change reaches every child; custom-painted ones repaint.
    root->update();
}

// These return the text shade made for the soft fill, not the solid status colour: in the light
// theme dangerText is 0xB4232A, while status.danger is 0xEF4444.
QColor ThemeContextX::dangerText(const ThemeData &t) { return t.status.onDangerSoft; }
QColor ThemeContextX::softDangerBackground(const ThemeData &t) { return t.status.dangerSoft; }
QColor ThemeContextX::warningText(const ThemeData &t) { return t.status.onWarningSoft; }
QColor ThemeContextX::softWarningBackground(const ThemeData &t) { return t.status.warningSoft; }
QColor ThemeContextX::successText(const ThemeData &t) { return t.status.onSuccessSoft; }
QColor ThemeContextX::softSuccessBackground(const ThemeData &t) { return t.status.successSoft; }

} // namespace qiro::app
