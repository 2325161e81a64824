/*
 * Draws the icon screens' building blocks: a tile for one icon, a lone glyph, and a grid that
 * sizes and places the tiles it is given. A tile starts loading its picture as soon as it is
 * constructed; the result moves it from loading to loaded or failed, and the painter draws a
 * spinner, the picture or a fallback glyph to match. Mouse events end in the two callbacks of its
 * parameters, with one timer telling a tap from a long press. The grid computes columns and cell
 * size from its width with the same formulas when it reports its height and when it places tiles,
 * so the two must change together.
 */
#include "features/catalog/presentation/icon_tile.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_images.h"
#include "shared/components/network_image_loader.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/app_skeleton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolTip>

#include <cmath>

namespace qiro::app::catalog {

namespace {
constexpr qreal kRadius = 12;
} // namespace

// The callbacks in the parameters may be empty. Without onTap the tile keeps the arrow cursor and
// a tap does nothing.
AppIconTile::AppIconTile(Params params, QWidget *parent) : QWidget(parent), p_(std::move(params)) {
    setObjectName(QStringLiteral("iconTile_") + p_.icon.id);
    setCursor(p_.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(p_.icon.name);
    setAttribute(Qt::WA_Hover);
    press_.setSingleShot(true);
    press_.setInterval(kLongPressMs);
    // The flag is set before the callback runs, so the release that ends this press is swallowed
    // instead of also counting as a tap.
    connect(&press_, &QTimer::timeout, this, [this] {
        longPressed_ = true;
        longPress();
    });
    // Each tick turns the ring by 30 degrees, so a full turn takes 12 ticks of 80 ms, 960 ms in
    // all. It runs only while a picture is being loaded.
    spinner_.setInterval(80);
    connect(&spinner_, &QTimer::timeout, this, [this] {
        spin_ = (spin_ + 30) % 360;
        update();
    });
    loadImage();
}

QWidget *AppIconTile::skeleton(QWidget *parent) {
    auto *s = new AppSkeleton(-1, -1, SkeletonShape::roundedRectangle, CornerRadii::all(kRadius), 0, parent);
    s->setObjectName(QStringLiteral("iconTileSkeleton"));
    return s;
}

void AppIconTile::setSelected(bool selected) {
    if (p_.isSelected == selected) return;
    p_.isSelected = selected;
    update();
}

// The picker hides only the badge: longPress() does not look at inPicker, so a custom icon with a
// delete callback can still be deleted there by holding it.
bool AppIconTile::showsDeleteBadge() const { return p_.isCustom && p_.onDelete && !p_.inPicker; }

// The corners are physical, as drawn in either direction: the check and the
// delete mark at the top left, the format at the top right.
QRect AppIconTile::deleteBadgeRect() const { return QRect(2, 2, 20, 20); }

QRectF AppIconTile::checkBadgeRect() const { return QRectF(4, 4, 18, 18); }

// The badge is as wide as the upper-case text plus 8 and ends 4 pixels before the right edge. The
// font must be the one paintEvent() uses for the text, or the box no longer fits it.
QRectF AppIconTile::typeBadgeRect() const {
    const QFont f = AppTypography::font(8, 600);
    const QFontMetricsF m(f);
    const qreal w = m.horizontalAdvance(p_.icon.type.toUpper()) + 8;
    return QRectF(width() - 4 - w, 4, w, m.height() + 2);
}

void AppIconTile::longPress() {
    if (p_.isCustom && p_.onDelete) p_.onDelete();
}

void AppIconTile::loadImage() {
    const QString url = p_.icon.fileUrl.isEmpty() ? QString() : AppFoodImage::fullUrl(p_.icon.fileUrl);
    if (url.isEmpty()) {
        state_ = ImageState::failed;
        // This runs within the constructor, when nobody can have connected to the signal yet, so
        // it is emitted from the event loop. With the tile as context, the call is dropped if the
        // tile is destroyed first.
        QTimer::singleShot(0, this, [this] { emit imageSettled(); });
        return;
    }
    spinner_.start();
    // A vector drawing is drawn from its file; every other type as a picture.
    // Both come through the shared loader, which decodes by content.
    NetworkImageLoader::shared().load(QUrl(url), this, [this](const QImage &image) {
        spinner_.stop();
        image_ = image;
        // A null image is how a failed load shows here; either outcome stops the spinner and emits
        // the signal.
        state_ = image.isNull() ? ImageState::failed : ImageState::loaded;
        update();
        emit imageSettled();
    });
}

void AppIconTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const ThemeData &t = AppTheme::of(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill, border;
    qreal borderWidth;
    if (p_.isSelected) {
        fill = withOpacity(t.colors.primary, 0.12);
        border = t.colors.primary;
        borderWidth = 2;
    } else {
        fill = t.isDark ? withOpacity(t.colors.surfaceContainerHighest, 0.35) : t.colors.surface;
        border = t.isDark ? withOpacity(t.colors.outlineVariant, 0.3)
                          : withOpacity(t.dividerColor.isValid() ? t.dividerColor : t.colors.outlineVariant, 0.6);
        borderWidth = 1;
    }
    if (hovered_ && p_.onTap && !p_.isSelected) border = withOpacity(t.colors.primary, 0.6);
    p.setPen(QPen(border, borderWidth));
    p.setBrush(fill);
    // A pen is drawn centred on its path, so the box shrinks by half the border's width to keep
    // the thicker border of a selected tile inside the widget.
    p.drawRoundedRect(box.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2), kRadius,
                      kRadius);

    // Content, inset 4 (the picture a further 4).
    QRectF content = QRectF(rect()).adjusted(4, 4, -4, -4);
    qreal nameHeight = 0;
    QFont nameFont = AppTypography::font(10, p_.isSelected ? 700 : 500);
    // The name takes its height away from the picture, which is then centred in what is left.
    if (p_.showName) nameHeight = QFontMetricsF(nameFont).height() + 2;
    const QRectF imageBox =
        QRectF(content.left(), content.top(), content.width(), content.height() - nameHeight).adjusted(4, 4, -4, -4);
    if (state_ == ImageState::loaded) {
        // The picture is scaled to fit with its proportions kept. In an 80 by 80 tile without a
        // name the image box is 64 by 64, so a 200 by 100 picture is drawn at 64 by 32, its top at
        // 24.
        const QSizeF fitted = QSizeF(image_.size()).scaled(imageBox.size(), Qt::KeepAspectRatio);
        const QRectF target(imageBox.center().x() - fitted.width() / 2, imageBox.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        p.drawImage(target, image_);
    } else if (state_ == ImageState::failed) {
        const qreal s = 24;
        AppIcons::paint(p, AppIcon::category,
                        QRectF(imageBox.center().x() - s / 2, imageBox.center().y() - s / 2, s, s),
                        withOpacity(t.colors.onSurfaceVariant, 0.5));
    } else {
        const QRectF ring(imageBox.center().x() - 8, imageBox.center().y() - 8, 16, 16);
        p.setPen(QPen(t.colors.primary, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise; the negative start
        // makes the three-quarter ring turn clockwise as spin_ grows.
        p.drawArc(ring.adjusted(1, 1, -1, -1), -spin_ * 16, 270 * 16);
    }
    if (p_.showName) {
        p.setFont(nameFont);
        p.setPen(p_.isSelected ? t.colors.primary : t.colors.onSurface);
        const QRectF nameBox(content.left(), content.bottom() - nameHeight + 2, content.width(), nameHeight - 2);
        const QString shown = QFontMetricsF(nameFont).elidedText(p_.icon.name, Qt::ElideRight, nameBox.width());
        p.drawText(nameBox, Qt::AlignCenter, shown);
    }
    // Badges: the check when chosen, else the format; the delete mark.
    if (p_.isSelected) {
        const QRectF c = checkBadgeRect();
        p.setPen(Qt::NoPen);
        p.setBrush(t.colors.primary);
        p.drawEllipse(c);
        AppIcons::paint(p, AppIcon::check, c.adjusted(4, 4, -4, -4), Qt::white);
    } else if (p_.showTypeBadge && !p_.icon.type.isEmpty()) {
        QFont f = AppTypography::font(8, 600);
        p.setFont(f);
        const QString type = p_.icon.type.toUpper();
        const QRectF b = typeBadgeRect();
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.colors.surfaceContainerHighest, 0.8));
        p.drawRoundedRect(b, 4, 4);
        p.setPen(t.colors.onSurfaceVariant);
        p.drawText(b, Qt::AlignCenter, type);
    }
    if (showsDeleteBadge()) {
        const QRectF d = deleteBadgeRect();
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.colors.errorContainer, 0.9));
        p.drawEllipse(d);
        AppIcons::paint(p, AppIcon::close, d.adjusted(4, 4, -4, -4), t.colors.onErrorContainer);
    }
}

void AppIconTile::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return;
    longPressed_ = false;
    press_.start();
}

void AppIconTile::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return;
    const bool wasLong = longPressed_ || !press_.isActive();
    press_.stop();
    if (longPressed_) {
        longPressed_ = false;
        return;
    }
    Q_UNUSED(wasLong);
    if (!rect().contains(e->position().toPoint())) return;
    // The badge lies inside the tile, so it has to be tested before the tap. showsDeleteBadge()
    // also guarantees that onDelete is not empty.
    if (showsDeleteBadge() && deleteBadgeRect().contains(e->position().toPoint())) {
        p_.onDelete();
        return;
    }
    if (p_.onTap) p_.onTap();
}

void AppIconTile::enterEvent(QEnterEvent *e) {
    hovered_ = true;
    update();
    QWidget::enterEvent(e);
}

void AppIconTile::leaveEvent(QEvent *e) {
    hovered_ = false;
    // Once the pointer has left, the hold must not go on to trigger a deletion.
    press_.stop();
    update();
    QWidget::leaveEvent(e);
}

// The glyph is an AppIcon value passed as an int and cast back when painting, so only values of
// that enumeration are valid.
IconGlyph::IconGlyph(int glyph, int size, QWidget *parent) : QWidget(parent), glyph_(glyph) {
    setFixedSize(size, size);
}

void IconGlyph::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    AppIcons::paint(p, static_cast<AppIcon>(glyph_), QRectF(rect()), AppTheme::of(this).colors.onSurfaceVariant);
}

// ---------------------------------------------------------------- grid

IconTileGrid::IconTileGrid(int maxCell, int gap, qreal ratio, QWidget *parent)
    : QWidget(parent), maxCell_(maxCell), gap_(gap), ratio_(ratio) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The grid becomes the tile's parent, and so its owner. The tile is shown explicitly because a
// child added to an already visible parent stays hidden, and placed at once because the grid may
// get no resize event.
void IconTileGrid::addTile(QWidget *tile) {
    tile->setParent(this);
    tiles_ << tile;
    tile->show();
    updateGeometry();
    place();
}

int IconTileGrid::columnsFor(int width) const {
    if (width <= 0) return 1;
    // Rounding up keeps a cell from exceeding maxCell_. With a width of 400, cells of at most 90
    // and a gap of 8, 408 / 98 gives 4.16, so 5 columns of (400 - 32) / 5 = 73.6.
    return std::max(1, int(std::ceil(double(width + gap_) / double(maxCell_ + gap_))));
}

int IconTileGrid::heightForWidth(int width) const {
    if (tiles_.isEmpty()) return 0;
    const int cols = columnsFor(width);
    const double cell = double(width - (cols - 1) * gap_) / cols;
    const int rows = int((tiles_.size() + cols - 1) / cols);
    // Twelve tiles in those 5 columns make 3 rows. At a ratio of 0.82 a cell is 89.76 high, so the
    // height is 3 * 89.76 + 2 * 8, rounded up to 286.
    return int(std::ceil(rows * (cell / ratio_) + (rows - 1) * gap_));
}

QSize IconTileGrid::sizeHint() const {
    // The hint is never narrower than four full cells with their gaps, which gives a grid without
    // a width yet a sensible height.
    const int w = std::max(width(), maxCell_ * 4 + gap_ * 3);
    return {w, heightForWidth(w)};
}

void IconTileGrid::resizeEvent(QResizeEvent *) { place(); }

void IconTileGrid::place() {
    const int w = width();
    if (w <= 0) return;
    const int cols = columnsFor(w);
    const double cell = double(w - (cols - 1) * gap_) / cols;
    const double h = cell / ratio_;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < tiles_.size(); ++i) {
        const int col = i % cols, row = i / cols;
        double x = col * (cell + gap_);
        // Mirrors the column for right-to-left layouts: in the 400 wide grid, column 0 starts at
        // 400 - 0 - 73.6 = 326.4 instead of 0.
        if (rtl) x = w - x - cell;
        tiles_[i]->setGeometry(
            QRect(int(std::round(x)), int(std::round(row * (h + gap_))), int(std::floor(cell)), int(std::floor(h))));
    }
}

} // namespace qiro::app::catalog
