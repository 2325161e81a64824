#pragma once

// The TV layouts and palettes a display's configuration names, the pickers
// that choose them, and the TV preview: a schematic miniature of the menu
// screen drawn from a layout, a palette and the display's style settings.

#include "features/displays/data/display_models.h"
#include "shared/widgets/app_icons.h"

#include <QColor>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

namespace qiro::app::displays {

enum class TvLayout {
    classicShowcase,
    spotlightColumns,
    categoryWall,
    heroStack,
    goldenGallery,
    minimalistListOnly,
    minimalistBorderedList
};
enum class TvPalette {
    qiroDark,
    saffron,
    jade,
    royal,
    rose,
    noirGold,
    caffeineGreenGold,
    blackWhite,
    slateIndigo,
    copperSmoke,
    midnightTeal
};

struct TvLayoutInfo {
    TvLayout value;
    const char *key;
    QString label;
    AppIcon icon;
};
struct TvPaletteInfo {
    TvPalette value;
    const char *key;
    QString label;
    QColor background, accent, text;
    bool dark;
};

const std::vector<TvLayoutInfo> &tvLayouts();
const std::vector<TvPaletteInfo> &tvPalettes();
TvLayout tvLayoutFromString(const std::optional<QString> &text);
TvPalette tvPaletteFromString(const std::optional<QString> &text);
const TvLayoutInfo &tvLayoutInfo(TvLayout layout);
// Whether a layout's icon is drawn mirrored in that widget's direction.
bool tvLayoutIconMirrored(TvLayout layout, const QWidget *where);
const TvPaletteInfo &tvPaletteInfo(TvPalette palette);

// The row of layout cards (136 by 92), scrolling sideways.
class TvLayoutPicker : public QWidget {
public:
    TvLayoutPicker(TvLayout selected, std::function<void(TvLayout)> onChanged, bool enabled, QWidget *parent = nullptr);
    // The card of a layout, in this widget's coordinates.
    QRect cardRect(TvLayout layout) const;
    QSize sizeHint() const override { return {int(tvLayouts().size()) * 144, 92}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    TvLayout selected_;
    std::function<void(TvLayout)> onChanged_;
};

// The grid of palettes: 4 columns above 700 px, 3 above 420, else 2.
class TvPalettePicker : public QWidget {
public:
    TvPalettePicker(TvPalette selected, std::function<void(TvPalette)> onChanged, bool enabled,
                    QWidget *parent = nullptr);
    static int columnsFor(int width) { return width > 700 ? 4 : width > 420 ? 3 : 2; }
    QRect cellRect(TvPalette palette) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {600, heightForWidth(600)}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    TvPalette selected_;
    std::function<void(TvPalette)> onChanged_;
};

// Where the preview's panels stand on a screen of the given size.
struct TvPreviewGeometry {
    QRectF header, footer, showcase;
    bool showcaseVisible = false;
    std::vector<QRectF> catalog; // numbered from the left, row by row
};
TvPreviewGeometry tvPreviewGeometry(TvLayout layout, const DisplaySettings &settings, QSizeF screen);

// The colours and panel rectangles one frame of the preview draws; a change of
// inputs moves from one to the next.
struct TvPreviewFrame {
    TvPreviewGeometry geometry;
    QColor background, accent, text;
    // The header and footer take a new palette at once.
    QColor barAccent, barText;
    bool dark = true;
    qreal headerOpacity = 1, footerOpacity = 1, showcaseOpacity = 1;
};
TvPreviewFrame tvPreviewFrame(TvLayout layout, TvPalette palette, const DisplaySettings &settings, QSizeF screen);
// The frame `elapsedMs` into the change from `from` to `to`: panels glide on an
// ease-in-out cubic (header 400 ms, showcase 420, catalogue 400, footer 380),
// colours fade over 350 ms, a header or footer turned off fades as it shrinks
// (280 and 250 ms), a showcase turned on fades in over 300 ms and one turned
// off is gone at once.
TvPreviewFrame tvPreviewBetween(const TvPreviewFrame &from, const TvPreviewFrame &to, qreal elapsedMs);

class TvThemePreview : public QWidget {
public:
    TvThemePreview(TvLayout layout, TvPalette palette, DisplaySettings settings, QWidget *parent = nullptr);
    ~TvThemePreview() override;
    // A change glides from what is shown now to the new inputs.
    void setInputs(TvLayout layout, TvPalette palette, DisplaySettings settings);
    bool isAnimating() const;
    // The screen inside the TV frame, in widget coordinates.
    QRectF screenRect() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {520, 246}; }
    // Draws the screen alone (for the benchmark and the tests).
    static void paintScreen(QPainter &p, const QRectF &screen, TvLayout layout, TvPalette palette,
                            const DisplaySettings &settings);
    static void paintFrame(QPainter &p, const QRectF &screen, TvLayout layout, const DisplaySettings &settings,
                           const TvPreviewFrame &frame);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    TvPreviewFrame shownFrame(QSizeF screen) const;

    TvLayout layout_;
    TvPalette palette_;
    DisplaySettings settings_;
    // Where a change started, while it runs.
    std::optional<TvPreviewFrame> from_;
    QSizeF fromScreen_;
    QVariantAnimation *motion_ = nullptr;
};

} // namespace qiro::app::displays
