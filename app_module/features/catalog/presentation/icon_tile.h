#pragma once

// The drawing of one icon of an icon pack, and the grid the icon screens lay
// their tiles out in.

#include "features/catalog/domain/catalog_models.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace qiro::app::catalog {

// One icon: its picture (vector or raster, from its address), its name, its
// format badge, a selection mark and, for a custom icon, a delete control.
// Keeps no state of its own besides the loaded picture.
class AppIconTile : public QWidget {
    Q_OBJECT
public:
    struct Params {
        IconItem icon;
        bool isSelected = false;
        bool inPicker = false; // never draws the delete badge (delete stays on long press)
        bool isCustom = false; // the icon is the vendor's own: long press and the badge delete
        bool showName = false;
        bool showTypeBadge = false;
        std::function<void()> onTap;
        std::function<void()> onDelete;
    };
    enum class ImageState { loading, loaded, failed };

    explicit AppIconTile(Params params, QWidget *parent = nullptr);
    // The loading placeholder: a rounded block filling the cell.
    static QWidget *skeleton(QWidget *parent = nullptr);

    const IconItem &icon() const { return p_.icon; }
    bool isSelected() const { return p_.isSelected; }
    void setSelected(bool selected);
    bool showsDeleteBadge() const;
    ImageState imageState() const { return state_; }
    // The badges' boxes.
    QRect deleteBadgeRect() const;
    QRectF checkBadgeRect() const;
    QRectF typeBadgeRect() const;
    // A long press as the hand does it.
    void longPress();

    static constexpr int kLongPressMs = 500;

signals:
    void imageSettled();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    void loadImage();
    Params p_;
    QImage image_;
    ImageState state_ = ImageState::loading;
    QTimer press_;
    bool longPressed_ = false;
    bool hovered_ = false;
    int spin_ = 0;
    QTimer spinner_;
};

// One of the app's icons at a fixed size, in the secondary text colour.
class IconGlyph : public QWidget {
public:
    IconGlyph(int glyph, int size, QWidget *parent = nullptr);
    int glyph() const { return glyph_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int glyph_;
};

// Lays tiles out in rows: cells at most `maxCell` wide, `gap` apart, with a
// width to height ratio of `ratio`; it does not scroll by itself.
class IconTileGrid : public QWidget {
    Q_OBJECT
public:
    IconTileGrid(int maxCell, int gap = 8, qreal ratio = 0.82, QWidget *parent = nullptr);
    void addTile(QWidget *tile);
    int count() const { return int(tiles_.size()); }
    QWidget *tileAt(int i) const { return tiles_.value(i); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {maxCell_, 0}; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    int columnsFor(int width) const;
    void place();
    QList<QWidget *> tiles_;
    int maxCell_, gap_;
    qreal ratio_;
};

} // namespace qiro::app::catalog
