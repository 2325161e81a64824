/*
 * Describes the looks a hall TV can have and draws them: tables of layouts and palettes, two
 * pickers that report clicks, and an animated miniature of the screen. A layout and the display
 * settings become rectangles in tvPreviewGeometry(), and tvPreviewFrame() adds colours and
 * opacities. TvThemePreview::setInputs() stores the frame now visible in from_ and starts motion_.
 * Each tick repaints, and shownFrame() blends from_ with the target for paintFrame(). The tables
 * are indexed by enum value, so their order must follow the enums.
 */
#include "features/displays/presentation/tv_theme.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/navigation/nav_icons.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace qiro::app::displays {

namespace {

// A display's look is the hall screen's own design, not the app's theme: its
// fixed colours below stay literal on purpose.
const QColor kGold(0xD4, 0xAF, 0x37);

// Replaces the opacity and does not multiply it: a colour at 0.45 passed with 0.5 comes back at
// 0.5. The colour is taken by value, so the caller's copy stays unchanged.
QColor tvAlpha(QColor c, qreal a) {
    c.setAlphaF(a);
    return c;
}

// The result is opaque whatever the inputs' alpha, unlike tvFade(). A share of 0.06 from grey
// level 8 towards white gives 8 + 247 * 0.06, about 23.
QColor tvMix(const QColor &a, const QColor &b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

void tvBar(QPainter &p, qreal x, qreal y, qreal w, qreal h, const QColor &c, qreal r) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    p.fillPath(path, c);
}

// Gives the fill of a selected card. A dark theme tints with the primary colour; a light one uses
// the primary container and falls back to primary where the theme leaves the container unset.
QColor tintFor(const ThemeData &t, qreal darkShare, qreal lightShare) {
    if (t.isDark) return tvAlpha(t.colors.primary, darkShare);
    const QColor base = t.colors.primaryContainer.isValid() ? t.colors.primaryContainer : t.colors.primary;
    return tvAlpha(base, lightShare);
}

} // namespace

// Each entry must stand at the position of its enum value, because tvLayoutInfo() uses the value
// as an index. The key is the text that tvLayoutFromString() matches, so changing one makes text
// saved with the old key fall back to the default. The table is built on the first call and lives
// until the program ends, so references into it stay valid.
const std::vector<TvLayoutInfo> &tvLayouts() {
    static const std::vector<TvLayoutInfo> all{
        {TvLayout::classicShowcase, "classic_showcase", QStringLiteral("ویترین کلاسیک"), AppIcon::grid},
        {TvLayout::spotlightColumns, "spotlight_columns", QStringLiteral("ستون‌های کانون توجه"),
         AppIcon::star},
        {TvLayout::categoryWall, "category_wall", QStringLiteral("دیوار دسته‌بندی"), AppIcon::category},
        {TvLayout::heroStack, "hero_stack", QStringLiteral("پشته شاخص"), AppIcon::image},
        {TvLayout::goldenGallery, "golden_gallery", QStringLiteral("گالری طلایی"), AppIcon::sparkle},
        {TvLayout::minimalistListOnly, "minimalist_list_only", QStringLiteral("فهرست مینیمال"), AppIcon::menu},
        {TvLayout::minimalistBorderedList, "minimalist_bordered_list", QStringLiteral("فهرست با حاشیه تفکیک"),
         AppIcon::menuBook},
    };
    return all;
}

// Follows the same order rule as tvLayouts(), here for tvPaletteInfo(). The three colours of an
// entry are background, accent and text. The last value tells whether the background is dark;
// blackWhite is the one light palette, and the preview then shades with black instead of white.
const std::vector<TvPaletteInfo> &tvPalettes() {
    // fromRgb() ignores the alpha byte, so six-digit values such as 0x080808 give opaque colours.
    const auto c = [](QRgb v) { return QColor::fromRgb(v); };
    static const std::vector<TvPaletteInfo> all{
        {TvPalette::qiroDark, "qiro_dark", QStringLiteral("تیره مدرن (پیش‌فرض)"), c(0x080808),
         c(0xF58220), c(0xFFFFFF), true},
        {TvPalette::saffron, "saffron", QStringLiteral("زعفرانی گرم"), c(0x0F0A03), c(0xF6B73C), c(0xFFF8E8), true},
        {TvPalette::jade, "jade", QStringLiteral("یشمی و جنگلی"), c(0x03110F), c(0x61E6AD), c(0xF1FFF9), true},
        {TvPalette::royal, "royal", QStringLiteral("آبی و بنفش درباری"), c(0x080815), c(0x9D8CFF), c(0xF7F4FF), true},
        {TvPalette::rose, "rose", QStringLiteral("رز سرخ و یاقوتی"), c(0x160508), c(0xFF8AA1), c(0xFFF5F6), true},
        {TvPalette::noirGold, "noir_gold", QStringLiteral("مشکی و طلایی لوکس"), c(0x080909), c(0xD5A343), c(0xF4EFE5),
         true},
        {TvPalette::caffeineGreenGold, "caffeine_green_gold", QStringLiteral("کافه سبز و برنجی"), c(0x07130E),
         c(0xD89025), c(0xFFF0D8), true},
        {TvPalette::blackWhite, "black_white", QStringLiteral("سیاه و سفید مینیمال"), c(0xF7F4ED), c(0x1F1F1F),
         c(0x1F1F1F), false},
        {TvPalette::slateIndigo, "slate_indigo", QStringLiteral("سنگ لوح و نیلی"), c(0x07080F), c(0x7C6EF7),
         c(0xF4F3FF), true},
        {TvPalette::copperSmoke, "copper_smoke", QStringLiteral("مسی و دودی"), c(0x0C0B0A), c(0xB87333), c(0xF9F0E6),
         true},
        {TvPalette::midnightTeal, "midnight_teal", QStringLiteral("فیروزه‌ای شب"), c(0x060E0D), c(0x2DD4BF),
         c(0xEDFDF9), true},
    };
    return all;
}

// The match is exact and case-sensitive. A missing or unknown key gives the classic showcase, so
// callers always get a layout they can draw.
TvLayout tvLayoutFromString(const std::optional<QString> &text) {
    if (text)
        for (const TvLayoutInfo &l : tvLayouts())
            if (*text == QLatin1String(l.key)) return l.value;
    return TvLayout::classicShowcase;
}

// Works like tvLayoutFromString(), with qiroDark for a missing or unknown key.
TvPalette tvPaletteFromString(const std::optional<QString> &text) {
    if (text)
        for (const TvPaletteInfo &p : tvPalettes())
            if (*text == QLatin1String(p.key)) return p.value;
    return TvPalette::qiroDark;
}

bool tvLayoutIconMirrored(TvLayout layout, const QWidget *where) {
    // Only the classic showcase's icon has a reading direction.
    return layout == TvLayout::classicShowcase && where && where->layoutDirection() == Qt::RightToLeft;
}

// The index is not range-checked, so the value must be one that has an entry in the table; the
// FromString functions return only such values.
const TvLayoutInfo &tvLayoutInfo(TvLayout layout) { return tvLayouts()[static_cast<size_t>(layout)]; }
const TvPaletteInfo &tvPaletteInfo(TvPalette palette) { return tvPalettes()[static_cast<size_t>(palette)]; }

// ---- layout picker ----

TvLayoutPicker::TvLayoutPicker(TvLayout selected, std::function<void(TvLayout)> onChanged, bool enabled,
                               QWidget *parent)
    : QWidget(parent), selected_(selected), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("tv_layout_picker"));
    setEnabled(enabled);
    // The same height as the cards in cardRect(), so the two must change together.
    setFixedHeight(92);
    setMinimumWidth(sizeHint().width());
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Painting and hit testing both use this rectangle, which keeps the clickable area equal to the
// drawn one. The step of 144 is a card of 136 plus a gap of 8. In a row 1000 wide, read right to
// left, card 0 starts at 1000 - 144 + 8 = 864 and ends at the right edge, and card 6 starts at 0.
QRect TvLayoutPicker::cardRect(TvLayout layout) const {
    const int i = static_cast<int>(layout);
    // Cards follow the reading direction: the first stands at the start edge.
    const int x = layoutDirection() == Qt::RightToLeft ? width() - (i + 1) * 144 + 8 : i * 144;
    return {x, 0, 136, 92};
}

void TvLayoutPicker::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (const TvLayoutInfo &l : tvLayouts()) {
        // The half-pixel inset centres a one-pixel outline on the pixels, so it is drawn sharp and
        // stays inside the card.
        const QRectF r = QRectF(cardRect(l.value)).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool sel = l.value == selected_;
        QPainterPath path;
        path.addRoundedRect(r, 12, 12);
        if (sel) p.fillPath(path, tintFor(t, 0.15, 0.40));
        p.setPen(QPen(sel ? t.colors.primary : tvAlpha(t.colors.outlineVariant, 0.4), sel ? 1.5 : 1));
        p.drawPath(path);
        AppIcons::paint(p, l.icon, QRectF(r.center().x() - 12, r.top() + 16, 24, 24),
                        sel ? t.colors.primary : t.colors.onSurfaceVariant, tvLayoutIconMirrored(l.value, this));
        p.setFont(AppTypography::font(11, sel ? 700 : 500));
        p.setPen(sel ? t.colors.primary : t.colors.onSurface);
        // At most two lines; a longer label ends with an ellipsis.
        const QRectF labelBox = r.adjusted(8, 44, -8, -6);
        QString label = l.label;
        const QFontMetricsF fm(p.font());
        // The spare pixel absorbs rounding, so a label of exactly two lines is not cut. A longer
        // one is shortened to twice the box width less two average characters, as wrapping at
        // words leaves some of the first line empty.
        if (fm.boundingRect(labelBox, Qt::TextWordWrap, label).height() > 2 * fm.lineSpacing() + 1)
            label = fm.elidedText(label, Qt::ElideRight, labelBox.width() * 2 - fm.averageCharWidth() * 2);
        p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, label);
    }
}

// Reports the card under the released button and leaves selected_ alone, so the highlight does not
// move by this call. A release in the gap between cards does nothing, and a click on the selected
// card is reported too.
void TvLayoutPicker::mouseReleaseEvent(QMouseEvent *e) {
    if (!isEnabled() || e->button() != Qt::LeftButton) return;
    for (const TvLayoutInfo &l : tvLayouts())
        if (cardRect(l.value).contains(e->position().toPoint())) {
            if (onChanged_) onChanged_(l.value);
            return;
        }
}

// ---- palette picker ----

TvPalettePicker::TvPalettePicker(TvPalette selected, std::function<void(TvPalette)> onChanged, bool enabled,
                                 QWidget *parent)
    : QWidget(parent), selected_(selected), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("tv_palette_picker"));
    setEnabled(enabled);
    // The height follows from the number of columns, so the layout has to ask heightForWidth(); it
    // does so only when the size policy carries this flag.
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Must use the same arithmetic as cellRect(), or the last row would be cut or leave a gap. With 3
// columns and a width of 308, a cell is (308 - 8) / 3 = 100 wide and 31.25 high. Eleven palettes
// need 4 rows, so the height is 4 * 31.25 + 3 * 4 = 137.
int TvPalettePicker::heightForWidth(int width) const {
    const int cols = columnsFor(width);
    const qreal cellW = (width - (cols - 1) * 4.0) / cols;
    const qreal cellH = cellW / 3.2;
    const int rows = (int(tvPalettes().size()) + cols - 1) / cols;
    return int(std::ceil(rows * cellH + (rows - 1) * 4.0));
}

// Fills the grid row by row from the start edge, for painting and hit testing alike. With 3
// columns in a width of 308, palette 4 is in row 1, column 1. Its exact place is x 104, y 35.25,
// and toAlignedRect() widens that outwards to whole pixels: y 35 and height 32. Read right to
// left, column 0 starts at 208 and column 2 at 0.
QRect TvPalettePicker::cellRect(TvPalette palette) const {
    const int cols = columnsFor(width());
    const qreal cellW = (width() - (cols - 1) * 4.0) / cols;
    const qreal cellH = cellW / 3.2;
    const int i = static_cast<int>(palette);
    const int row = i / cols, col = i % cols;
    const qreal x = layoutDirection() == Qt::RightToLeft ? width() - (col + 1) * cellW - col * 4.0 : col * (cellW + 4);
    return QRectF(x, row * (cellH + 4), cellW, cellH).toAlignedRect();
}

void TvPalettePicker::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (const TvPaletteInfo &info : tvPalettes()) {
        const QRectF r = QRectF(cellRect(info.value)).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool sel = info.value == selected_;
        QPainterPath path;
        path.addRoundedRect(r, 10, 10);
        if (sel) p.fillPath(path, tintFor(t, 0.15, 0.35));
        p.setPen(QPen(sel ? t.colors.primary : tvAlpha(t.colors.outlineVariant, 0.35), sel ? 1.5 : 1));
        p.drawPath(path);
        const qreal cy = r.center().y();
        // The swatch is 22 wide and stands 6 from the start edge: a disc in the palette's
        // background with a 10-wide accent dot at its centre.
        const qreal sx = rtl ? r.right() - 6 - 22 : r.left() + 6;
        // The faint dark rim keeps the disc visible where the palette's background is close to the
        // card's colour.
        p.setPen(QPen(QColor(0, 0, 0, 51), 1));
        p.setBrush(info.background);
        p.drawEllipse(QRectF(sx, cy - 11, 22, 22));
        p.setPen(Qt::NoPen);
        p.setBrush(info.accent);
        p.drawEllipse(QRectF(sx + 6, cy - 5, 10, 10));
        p.setBrush(Qt::NoBrush);
        p.setFont(AppTypography::font(11, sel ? 700 : 400));
        p.setPen(sel ? t.colors.primary : t.colors.onSurface);
        // The 38 taken from the width is 6 before the swatch, 22 for the swatch, 4 between swatch
        // and label, and 6 at the far edge.
        const QRectF text = rtl ? QRectF(r.left() + 6, r.top(), r.width() - 38, r.height())
                                : QRectF(sx + 26, r.top(), r.width() - 38, r.height());
        // The side is worked out from the direction already: absolute, or the painter mirrors it again.
        p.drawText(text, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                   p.fontMetrics().elidedText(info.label, Qt::ElideRight, int(text.width())));
    }
}

// Like the layout picker, it only reports the choice. Releases in the 4-pixel gaps can miss the
// cells, and then nothing is called.
void TvPalettePicker::mouseReleaseEvent(QMouseEvent *e) {
    if (!isEnabled() || e->button() != Qt::LeftButton) return;
    for (const TvPaletteInfo &info : tvPalettes())
        if (cellRect(info.value).contains(e->position().toPoint())) {
            if (onChanged_) onChanged_(info.value);
            return;
        }
}

// ---- preview ----

TvPreviewGeometry tvPreviewGeometry(TvLayout layout, const DisplaySettings &settings, QSizeF screen) {
    // Rectangles are measured from the screen's own top left corner; paintFrame() moves them into
    // place. All sizes are shares of the screen, so one layout fits any preview size. A flag that
    // is missing from the settings counts as on.
    const qreal W = screen.width(), H = screen.height();
    const bool header = settings.flag("show_vendor_info_box").value_or(true);
    const bool footer = settings.flag("show_page_indicator").value_or(true);
    const bool showcaseOn = settings.flag("show_food_showcase").value_or(true);
    const bool left = settings.text("food_showcase_side") == QStringLiteral("left");
    // The content is 94 percent of the width with a margin of 3 percent on each side. For a width
    // of 1000 this gives m = 30, G = 940 and a gap s of 12, the figures used in the examples
    // below.
    const qreal m = 0.03 * W, G = 0.94 * W, s = 0.012 * W;
    TvPreviewGeometry g;
    // A hidden bar keeps a rectangle of zero height at the screen's edge instead of none.
    // tvPreviewBetween() can then grow it from the edge or shrink it back, and tvPreviewFrame()
    // reads the height as visible or not.
    g.header = header ? QRectF(m, 0.03 * H, G, 0.14 * H) : QRectF(m, 0, G, 0);
    g.footer = footer ? QRectF(m, 0.9 * H, G, 0.09 * H) : QRectF(m, H, G, 0);
    // Without a header or footer the content moves into the freed space up to a margin of 4
    // percent. At height 200 with both bars it runs from 34 to 178, so P is 144.
    const qreal T = header ? 0.17 * H : 0.04 * H;
    const qreal bottom = footer ? 0.89 * H : 0.96 * H;
    const qreal P = std::clamp(bottom - T, 20.0, H);
    const qreal S = layout == TvLayout::goldenGallery ? 0.26 * W : 0.28 * W;
    // Only the text "left" puts the panel on the left; a missing or different value leaves it on
    // the right. restStart is where the columns begin, after the panel and a gap when it is on the
    // left.
    const auto side = [&] { return left ? QRectF(m, T, S, P) : QRectF(m + G - S, T, S, P); };
    const qreal restStart = left ? m + S + s : m;
    // Appends to the catalog, so the order of the calls fixes the order of the cards.
    // tvPreviewBetween() pairs old and new cards by that index.
    const auto columns = [&](int n, qreal start, qreal w, qreal top, qreal h) {
        for (int i = 0; i < n; ++i)
            g.catalog.push_back(QRectF(start + i * (w + s), top, w, h));
    };
    switch (layout) {
    case TvLayout::classicShowcase:
        if (showcaseOn) {
            g.showcase = side();
            g.showcaseVisible = true;
            // Three columns take three gaps, because one also stands beside the panel. At width
            // 1000 the panel is 280 and a column (940 - 280 - 36) / 3 = 208, so with the panel on
            // the right the last column ends at 678 and the panel starts at 690.
            columns(3, restStart, (G - S - 3 * s) / 3, T, P);
        } else {
            g.showcase = QRectF(0, 0, 0, 0);
            columns(5, m, (G - 4 * s) / 5, T, P);
        }
        break;
    case TvLayout::spotlightColumns: {
        // The centre stays reserved when the showcase is off: the panel is then not drawn, but the
        // columns keep their places. At width 1000 the panel spans 360 to 640, and each side holds
        // two columns of 153.
        g.showcase = QRectF(m + (G - S) / 2, T, S, P);
        g.showcaseVisible = showcaseOn;
        const qreal w = ((G - S) / 2 - 2 * s) / 2;
        columns(2, m, w, T, P);
        columns(2, m + (G + S) / 2 + s, w, T, P);
        break;
    }
    case TvLayout::categoryWall: {
        // Here the cards do take over the panel's space when it is off. At width 1000 the two
        // columns are 318 wide beside the panel and 464 without it.
        const qreal R = showcaseOn ? G - S - s : G;
        const qreal start = showcaseOn ? restStart : m;
        if (showcaseOn) {
            g.showcase = side();
            g.showcaseVisible = true;
        }
        const qreal cw = (R - s) / 2, rh = (P - s) / 2;
        columns(2, start, cw, T, rh);
        columns(2, start, cw, T + rh + s, rh);
        break;
    }
    case TvLayout::heroStack:
        // This layout shows its panel even when the showcase flag is off. The panel takes the
        // upper 40 percent of the content, and four cards share the rest below a gap.
        g.showcase = QRectF(m, T, G, 0.4 * P);
        g.showcaseVisible = true;
        columns(4, m, (G - 3 * s) / 4, T + 0.4 * P + s, P - 0.4 * P - s);
        break;
    case TvLayout::goldenGallery:
        // As in the spotlight layout, switching the showcase off hides the panel but keeps its
        // space. At width 1000 it is 260 wide and leaves four columns of 158.
        g.showcase = side();
        g.showcaseVisible = showcaseOn;
        columns(4, restStart, (G - S - 4 * s) / 4, T, P);
        break;
    case TvLayout::minimalistListOnly:
    case TvLayout::minimalistBorderedList: columns(3, m, (G - 2 * s) / 3, T, P); break;
    }
    return g;
}

namespace {

// Lets properties with different durations share one clock. The clamp holds a property at its end
// value once its own time is over: at 350 ms the colours have arrived while the rectangles still
// move. Halfway through, the curve gives 0.5; after a quarter it gives only 0.0625.
qreal tvEase(qreal elapsed, qreal duration) {
    static const QEasingCurve curve(QEasingCurve::InOutCubic);
    return curve.valueForProgress(std::clamp(elapsed / duration, 0.0, 1.0));
}

QRectF tvLerp(const QRectF &a, const QRectF &b, qreal t) {
    return QRectF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
                  a.height() + (b.height() - a.height()) * t);
}

// Blends the alpha as well, which tvMix() drops.
QColor tvFade(const QColor &a, const QColor &b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// A soft shadow of a rounded shape: rings of falling opacity around it.
void tvShadow(QPainter &p, const QRectF &r, qreal radius, const QColor &c, qreal blur, qreal spread, QPointF offset) {
    // The rings are filled shapes laid over each other from the largest to the smallest, so
    // opacity adds up towards the middle. A blur of 6 gives 3 rings that grow by 3, 2 and 1. With
    // a colour at 0.15 the outermost ring has about 0.027 and the innermost 0.08. The shape itself
    // must be painted afterwards to cover the centre.
    const int steps = std::max(3, int(blur / 2));
    for (int i = steps; i >= 1; --i) {
        const qreal grow = spread + blur * i / steps / 2;
        QPainterPath ring;
        ring.addRoundedRect(r.translated(offset).adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
        p.fillPath(ring, tvAlpha(c, c.alphaF() / steps * 1.6 * (1.0 - qreal(i - 1) / steps)));
    }
}

// Must not be shorter than the longest duration in tvPreviewBetween(), now 420 for the showcase.
// The end of the animation drops the starting frame, so a slower property would jump to its final
// value.
constexpr qreal kTvMotionMs = 420;

} // namespace

// Gives the settled picture for one set of inputs, the target that each transition ends at. Bars
// without height get opacity 0, so a bar that is switched on fades in while it grows.
TvPreviewFrame tvPreviewFrame(TvLayout layout, TvPalette palette, const DisplaySettings &settings, QSizeF screen) {
    const TvPaletteInfo &pal = tvPaletteInfo(palette);
    TvPreviewFrame f;
    f.geometry = tvPreviewGeometry(layout, settings, screen);
    f.background = pal.background;
    f.accent = f.barAccent = pal.accent;
    f.text = f.barText = pal.text;
    f.dark = pal.dark;
    f.headerOpacity = f.geometry.header.height() > 0 ? 1 : 0;
    f.footerOpacity = f.geometry.footer.height() > 0 ? 1 : 0;
    f.showcaseOpacity = f.geometry.showcaseVisible ? 1 : 0;
    return f;
}

TvPreviewFrame tvPreviewBetween(const TvPreviewFrame &from, const TvPreviewFrame &to, qreal elapsedMs) {
    // Starting from the target means that whatever is not blended below switches at once: the dark
    // flag, the two bar colours and the panel's visibility.
    TvPreviewFrame f = to;
    const TvPreviewGeometry &a = from.geometry;
    const TvPreviewGeometry &b = to.geometry;
    f.geometry.header = tvLerp(a.header, b.header, tvEase(elapsedMs, 400));
    f.geometry.footer = tvLerp(a.footer, b.footer, tvEase(elapsedMs, 380));
    // A panel that appears keeps its place; one that moves glides there.
    if (a.showcase.width() > 0 && a.showcaseVisible)
        f.geometry.showcase = tvLerp(a.showcase, b.showcase, tvEase(elapsedMs, 420));
    // Only cards with a partner in the old frame glide. Going from 3 to 5 columns, the first three
    // move and the other two stand at their final places from the start; going from 5 to 3, the
    // last two vanish at once.
    for (size_t i = 0; i < b.catalog.size() && i < a.catalog.size(); ++i)
        f.geometry.catalog[i] = tvLerp(a.catalog[i], b.catalog[i], tvEase(elapsedMs, 400));
    const qreal colour = tvEase(elapsedMs, 350);
    f.background = tvFade(from.background, to.background, colour);
    f.accent = tvFade(from.accent, to.accent, colour);
    f.text = tvFade(from.text, to.text, colour);
    f.headerOpacity = from.headerOpacity + (to.headerOpacity - from.headerOpacity) * tvEase(elapsedMs, 280);
    f.footerOpacity = from.footerOpacity + (to.footerOpacity - from.footerOpacity) * tvEase(elapsedMs, 250);
    // A panel that goes away disappears at once, and one that stays keeps full opacity. A new one
    // fades in evenly over 300 ms, so it is at 0.5 after 150 ms.
    f.showcaseOpacity = !to.geometry.showcaseVisible    ? 0
                        : from.geometry.showcaseVisible ? 1
                                                        : std::clamp(elapsedMs / 300, 0.0, 1.0);
    return f;
}

TvThemePreview::TvThemePreview(TvLayout layout, TvPalette palette, DisplaySettings settings, QWidget *parent)
    : QWidget(parent), layout_(layout), palette_(palette), settings_(std::move(settings)) {
    setObjectName(QStringLiteral("tv_theme_preview"));
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // For a width of 360 this comes to 209: a TV 344 wide and 193 high plus 16 for the margins.
    setMinimumHeight(heightForWidth(360));
    motion_ = new QVariantAnimation(this);
    // The value runs from 0 to 420 in 420 ms with the default linear curve, so it is the elapsed
    // time in milliseconds. The easing is applied later, per property, in tvEase().
    motion_->setStartValue(0.0);
    motion_->setEndValue(kTvMotionMs);
    motion_->setDuration(int(kTvMotionMs));
    connect(motion_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // Dropping from_ ends the transition: shownFrame() then returns the target itself. The last
    // update() paints that final state.
    connect(motion_, &QVariantAnimation::finished, this, [this] {
        from_.reset();
        update();
    });
}

TvThemePreview::~TvThemePreview() = default;

bool TvThemePreview::isAnimating() const { return from_.has_value(); }

// The target is computed anew for the size being painted, so a resize needs no stored geometry to
// be refreshed.
TvPreviewFrame TvThemePreview::shownFrame(QSizeF screen) const {
    const TvPreviewFrame to = tvPreviewFrame(layout_, palette_, settings_, screen);
    if (!from_) return to;
    // A change begun at another size starts from the new size's rectangles.
    const TvPreviewFrame from =
        fromScreen_ == screen
            ? *from_
            : TvPreviewFrame{to.geometry,          from_->background,     from_->accent, from_->text,
                             from_->barAccent,     from_->barText,        from_->dark,   from_->headerOpacity,
                             from_->footerOpacity, from_->showcaseOpacity};
    return tvPreviewBetween(from, to, motion_->currentValue().toDouble());
}

void TvThemePreview::setInputs(TvLayout layout, TvPalette palette, DisplaySettings settings) {
    // Equal inputs return early, so repeated calls with the same settings neither restart the
    // motion nor interrupt one in progress.
    if (layout == layout_ && palette == palette_ && settings == settings_) return;
    const QSizeF screen = screenRect().size();
    // A change during a change starts from what is on the screen now.
    from_ = shownFrame(screen);
    fromScreen_ = screen;
    layout_ = layout;
    palette_ = palette;
    settings_ = std::move(settings);
    // Stopping in mid-run does not emit finished, so the new from_ is not cleared by the handler
    // set in the constructor.
    motion_->stop();
    // A hidden preview goes straight to the new state. from_ has to be cleared here, since no
    // finished signal will come to do it and isAnimating() would stay true.
    if (isVisible())
        motion_->start();
    else
        from_.reset();
    update();
}

// Fits a 16:9 TV into the width less 16, at most 230 high, centres it and returns the picture area
// inside the body. At a width of 360 the TV is 344 by 193.5. Taking off 3.5 on each side and 9
// more for the bottom strip leaves 337 by 177.5.
QRectF TvThemePreview::screenRect() const {
    const qreal h = std::min<qreal>(230, std::min<qreal>(width() - 16, 408.9) * 9 / 16);
    const qreal w = h * 16 / 9;
    const QRectF tv((width() - w) / 2, (height() - h) / 2, w, h);
    return tv.adjusted(3.5, 3.5, -3.5, -3.5 - 9);
}

// Repeats the TV's size from screenRect() and adds 8 above and below, so the two must stay in
// step. From a width of about 425 on, the height stays at 246.
int TvThemePreview::heightForWidth(int width) const {
    const qreal w = std::min<qreal>(width - 16, 408.9);
    return int(std::min<qreal>(w * 9 / 16, 230)) + 16;
}

void TvThemePreview::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF screen = screenRect();
    const TvPreviewFrame frame = shownFrame(screen.size());
    // Undoes the inset of screenRect() to get the TV's body back, so both must use the same 3.5
    // and 9.
    const QRectF tv = screen.adjusted(-3.5, -3.5, 3.5, 3.5 + 9);
    // Both shadows, the accent glow and the dark one, come before the body because it has to cover
    // their filled middle.
    tvShadow(p, tv, 12, tvAlpha(frame.accent, 0.22), 18, 1, QPointF(0, 4));
    tvShadow(p, tv, 12, QColor(0, 0, 0, 115), 10, 0, QPointF(0, 3));
    QPainterPath body;
    body.addRoundedRect(tv, 12, 12);
    p.fillPath(body, QColor(0x11, 0x14, 0x18));
    p.setPen(QPen(QColor(0x26, 0x2A, 0x32), 3.5));
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    // The bottom strip with its rounded lower corners, its bar and the power light.
    const QRectF strip(screen.left(), screen.bottom(), screen.width(), 9);
    // The rounded shape starts 8 above the strip, and the part above the strip is then cut away.
    // What is left has a straight top edge against the screen and round lower corners.
    QPainterPath stripPath;
    stripPath.addRoundedRect(strip.adjusted(0, -8, 0, 0), 8, 8);
    QPainterPath stripTop;
    stripTop.addRect(strip.adjusted(0, -8, 0, -9));
    p.fillPath(stripPath.subtracted(stripTop), QColor(0x16, 0x19, 0x1F));
    const qreal barW = 18, gap = 8, light = 3.5;
    // Centres bar, gap and lamp as one group: 18 + 8 + 3.5 = 29.5, so it starts 14.75 left of the
    // middle.
    const qreal rowLeft = strip.center().x() - (barW + gap + light) / 2;
    tvBar(p, rowLeft, strip.center().y() - 0.9, barW, 1.8, QColor(255, 255, 255, 46), 1);
    const QPointF lamp(rowLeft + barW + gap + light / 2, strip.center().y());
    // The lamp's glow is three discs from large and faint to small and stronger, with opacities of
    // about 0.09, 0.13 and 0.27 that add up towards the centre.
    for (int i = 3; i >= 1; --i) {
        p.setBrush(tvAlpha(frame.accent, 0.8 / (i * 3)));
        p.drawEllipse(lamp, light / 2 + i * 1.3, light / 2 + i * 1.3);
    }
    p.setBrush(tvAlpha(frame.accent, 0.9));
    p.drawEllipse(lamp, light / 2, light / 2);
    p.setBrush(Qt::NoBrush);
    // The clip keeps the picture within the screen's rounded corners, and save and restore confine
    // it to this drawing.
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(screen, 8, 8);
    p.setClipPath(clip);
    paintFrame(p, screen, layout_, settings_, frame);
    p.restore();
}

// Draws the settled picture for the given inputs into any rectangle, without the TV body and
// without a transition.
void TvThemePreview::paintScreen(QPainter &p, const QRectF &screen, TvLayout layout, TvPalette palette,
                                 const DisplaySettings &settings) {
    paintFrame(p, screen, layout, settings, tvPreviewFrame(layout, palette, settings, screen.size()));
}

// Positions, colours and opacities come from the frame, which may be in mid-transition, while the
// layout and settings are the new ones. Styling such as gold borders therefore changes at once as
// the rectangles glide. Bars, icons and gaps have fixed pixel sizes; only the boxes scale with the
// screen.
void TvThemePreview::paintFrame(QPainter &p, const QRectF &screen, TvLayout layout, const DisplaySettings &settings,
                                const TvPreviewFrame &frame) {
    const bool golden = layout == TvLayout::goldenGallery;
    const bool hero = layout == TvLayout::heroStack;
    const bool spotlight = layout == TvLayout::spotlightColumns;
    // The bordered list has strong card borders whatever the setting says; the other layouts
    // follow the flag, which is off when missing.
    const bool sharp =
        layout == TvLayout::minimalistBorderedList || settings.flag("show_sharp_category_border").value_or(false);
    const bool icons = settings.flag("show_category_icons").value_or(true);
    const bool dark = frame.dark;
    // Used for marks that lie on accent or gold fills: black for dark palettes and white for the
    // light one.
    const QColor ink = dark ? Qt::black : Qt::white;
    p.fillRect(screen, frame.background);
    const TvPreviewGeometry &g = frame.geometry;
    const QPointF o = screen.topLeft();
    p.setPen(Qt::NoPen);
    // A bar that is shrinking away is skipped once it is no more than half a pixel high.
    if (g.header.height() > 0.5 && frame.headerOpacity > 0) {
        p.save();
        p.setOpacity(frame.headerOpacity);
        const QRectF r = g.header.translated(o);
        tvBar(p, r.x(), r.y(), r.width(), r.height(), dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 10), 4);
        if (golden) {
            p.setPen(QPen(tvAlpha(kGold, 0.5), 0.8));
            p.drawRoundedRect(r, 4, 4);
            p.setPen(Qt::NoPen);
        }
        // The logo and text bars keep their size while the header grows or shrinks, so they must
        // be cut at its edge. IntersectClip keeps the rounded screen clip set by paintEvent(),
        // which a plain clip would replace.
        p.setClipRect(r, Qt::IntersectClip);
        const qreal cy = r.center().y();
        const QPointF logo(r.left() + 6 + 6, cy);
        p.setBrush(golden ? kGold : frame.barAccent);
        p.drawEllipse(logo, 6, 6);
        p.setBrush(Qt::NoBrush);
        paintNavGlyph(p, NavGlyph::restaurantMenu, QRectF(logo.x() - 3.5, cy - 3.5, 7, 7), ink);
        tvBar(p, r.left() + 23, cy - 3.5, 55, 3.5, tvAlpha(frame.barText, 0.85), 2);
        tvBar(p, r.left() + 23, cy + 1.5, 32, 2.2, tvAlpha(frame.barText, 0.45), 1.5);
        tvBar(p, r.right() - 6 - 18, cy - 1.5, 18, 3, tvAlpha(frame.barText, 0.7), 1.5);
        AppIcons::paint(p, AppIcon::clock, QRectF(r.right() - 6 - 18 - 3 - 7, cy - 3.5, 7, 7),
                        tvAlpha(frame.barText, 0.6), false);
        p.restore();
    }
    if (g.showcaseVisible && g.showcase.width() > 0 && frame.showcaseOpacity > 0) {
        p.save();
        p.setOpacity(frame.showcaseOpacity);
        const QRectF r = g.showcase.translated(o);
        QPainterPath path;
        path.addRoundedRect(r, 6, 6);
        tvShadow(p, r, 6, tvAlpha(frame.accent, spotlight ? 0.35 : 0.15), spotlight ? 10 : 6, spotlight ? 1 : 0,
                 QPointF(0, 2));
        // An opaque base hides the shadow's filled middle; the gradient over it is partly
        // transparent. Its lower end is 75 percent black or white, which gives the caption bars at
        // the bottom a contrasting ground.
        p.fillPath(path, tvMix(frame.background, dark ? Qt::white : Qt::black, dark ? 0.12 : 0.05));
        QLinearGradient grad(r.topLeft(), r.bottomLeft());
        grad.setColorAt(0, tvAlpha(frame.accent, spotlight ? 0.35 : 0.2));
        grad.setColorAt(0.5, tvAlpha(frame.accent, 0.05));
        grad.setColorAt(1, dark ? QColor(0, 0, 0, 191) : QColor(255, 255, 255, 191));
        p.fillPath(path, grad);
        p.setPen(QPen(golden ? kGold : tvAlpha(frame.accent, spotlight ? 0.8 : 0.45), golden || spotlight ? 1.5 : 1));
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        QPainterPath inner;
        inner.addRoundedRect(r, 5, 5);
        p.setClipPath(inner, Qt::IntersectClip);
        const qreal icon = hero ? 36 : spotlight ? 30 : 26;
        AppIcons::paint(p, AppIcon::fastfood, QRectF(r.center().x() - icon / 2, r.center().y() - icon / 2, icon, icon),
                        tvAlpha(frame.accent, 0.75), false);
        // The badge: a star and a bar in a pill, at the top right.
        const QRectF badge(r.right() - 4 - (4 + 6 + 2 + 12 + 4), r.top() + 4, 4 + 6 + 2 + 12 + 4, 1.5 + 6 + 1.5);
        tvBar(p, badge.x(), badge.y(), badge.width(), badge.height(), golden ? kGold : frame.accent, 3);
        AppIcons::paint(p, AppIcon::star, QRectF(badge.left() + 4, badge.top() + 1.5, 6, 6), ink, false);
        tvBar(p, badge.left() + 4 + 6 + 2, badge.center().y() - 1.1, 12, 2.2, ink, 1);
        tvBar(p, r.left() + 5, r.bottom() - 4 - 7.5, hero ? 60 : 38, 3.5, frame.text, 2);
        tvBar(p, r.left() + 5, r.bottom() - 4 - 2, hero ? 40 : 24, 2, tvAlpha(frame.text, 0.6), 1);
        tvBar(p, r.right() - 5 - 22, r.bottom() - 4 - 7, 22, 7, golden ? kGold : tvAlpha(frame.accent, 0.85), 3);
        tvBar(p, r.right() - 5 - 18, r.bottom() - 4 - 5, 14, 3, tvAlpha(ink, 0.87), 1.5);
        p.restore();
    }
    // Gold wins over the sharp accent border, and the faint neutral line is left for the rest.
    const QColor border = golden  ? tvAlpha(kGold, 0.6)
                          : sharp ? tvAlpha(frame.accent, 0.45)
                                  : (dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 20));
    const QColor fill = tvMix(frame.background, dark ? Qt::white : Qt::black, dark ? 0.06 : 0.03);
    for (const QRectF &c : g.catalog) {
        const QRectF r = c.translated(o);
        QPainterPath path;
        path.addRoundedRect(r, 5, 5);
        p.fillPath(path, fill);
        p.setPen(QPen(border, golden || sharp ? 1 : 0.8));
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        const QRectF in = r.adjusted(4, 4, -4, -4);
        // A box this low has no room for a title and rows, so only its fill and border are drawn.
        if (in.height() < 24) continue;
        qreal x = in.left();
        if (icons) {
            paintNavGlyph(p, NavGlyph::localDining, QRectF(x, in.top(), 7, 7), frame.accent);
            x += 10;
        }
        // The title is at most 34 wide and shrinks to the space left beside the icon, so it does
        // not run out of a narrow card.
        tvBar(p, x, in.top() + 1.75, std::min<qreal>(34, in.right() - x), 3.5, frame.accent, 2);
        const qreal divider = in.top() + 7 + 3.5;
        p.fillRect(QRectF(in.left(), divider, in.width(), 1), border);
        const qreal rowsTop = divider + 1 + 3.5;
        // The three rows share the space below the divider equally, each centred in its third, so
        // they spread out in taller cards.
        const qreal span = (in.bottom() - rowsTop) / 3;
        const qreal weights[3] = {8, 7, 9}, factors[3] = {0.55, 0.4, 0.65};
        for (int i = 0; i < 3; ++i) {
            const qreal cy = rowsTop + span * (i + 0.5);
            p.setBrush(tvAlpha(frame.text, 0.4));
            p.drawEllipse(QPointF(in.left() + 1.5, cy), 1.5, 1.5);
            p.setBrush(Qt::NoBrush);
            // The 10 taken off is 3 for the dot, 3 after it and 4 between name and price. The
            // price takes a share of the rest by its row's weight, up to a cap. In a box 60 wide
            // the first row has 50 free, so the price is min(50 / 9, 15.7), about 5.6, and the
            // name gets 44.4. At 200 wide the cap of 15.7 applies.
            const qreal free = in.width() - 3 - 3 - 4;
            const qreal price = std::min(free / (weights[i] + 1), 14 * factors[i] + 8);
            const qreal name = free - price;
            tvBar(p, in.left() + 6, cy - 1.1, name, 2.2, tvAlpha(frame.text, 0.75), 1);
            tvBar(p, in.right() - price, cy - 1.25, price, 2.5, tvAlpha(frame.accent, 0.65), 1.5);
        }
    }
    // Fades and clips like the header. The page marks are centred as a group: a pill 10 wide with
    // a dot on each side, 4 away from it.
    if (g.footer.height() > 0.5 && frame.footerOpacity > 0) {
        p.save();
        p.setOpacity(frame.footerOpacity);
        const QRectF r = g.footer.translated(o);
        p.setClipRect(r, Qt::IntersectClip);
        const qreal cy = r.center().y(), cx = r.center().x();
        p.setBrush(tvAlpha(frame.barText, 0.35));
        p.drawEllipse(QPointF(cx - 5 - 4 - 1.75, cy), 1.75, 1.75);
        p.drawEllipse(QPointF(cx + 5 + 4 + 1.75, cy), 1.75, 1.75);
        p.setBrush(Qt::NoBrush);
        tvBar(p, cx - 5, cy - 1.75, 10, 3.5, frame.barAccent, 2);
        p.restore();
    }
}

} // namespace qiro::app::displays
