#pragma once

// The TV layouts and palettes a display's configuration names, the pickers
// that choose them, and the TV preview: a schematic miniature of the menu
// screen drawn from a layout, a palette and the display's style settings.

#include "features/displays/data/display_models.h"
#include "shared/widgets/app_icons.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <map>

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

class TvThemePreview : public QWidget {
public:
    TvThemePreview(TvLayout layout, TvPalette palette, DisplaySettings settings, QWidget *parent = nullptr);
    void setInputs(TvLayout layout, TvPalette palette, DisplaySettings settings);
    // The screen inside the TV frame, in widget coordinates.
    QRectF screenRect() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {520, 246}; }
    // Draws the screen alone (for the benchmark and the tests).
    static void paintScreen(QPainter &p, const QRectF &screen, TvLayout layout, TvPalette palette,
                            const DisplaySettings &settings);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    TvLayout layout_;
    TvPalette palette_;
    DisplaySettings settings_;
};

} // namespace qiro::app::displays
