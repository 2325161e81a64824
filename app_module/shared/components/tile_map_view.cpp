/*
 * Draws a small slippy map from web tiles and builds two cards on it: a field for choosing a
 * location and a read-only preview. Positions go through Web Mercator world pixels, so projecting
 * a point, subtracting the projected centre and adding half the widget gives its place on screen.
 * Painting drives the loading: paintEvent() draws the tiles it has and asks requestTile() for
 * visible ones that are neither cached, pending nor failed, and an arriving tile schedules the
 * next paint. The two cards own a non-interactive map, lay a pin over its middle and handle the
 * mouse themselves.
 */
#include "shared/components/tile_map_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/map_tile_client.h"
#include "shared/components/network_image_loader.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/paint_utils.h"

namespace qiro::app {

// World pixels run from the top left corner at 180 degrees west, with the world kTileSize * 2^zoom
// wide. At zoom 0, latitude 0 and longitude 0 give x = 0.5 * 256 = 128 and y = (1 - ln(1) / pi) /
// 2 * 256 = 128, the middle of the one tile. A fractional zoom works as well.
QPointF WebMercator::project(const GeoPoint &p, double zoom) {
    const double scale = kTileSize * std::pow(2.0, zoom);
    // The clamp keeps y finite: towards a pole the tangent and 1 / cos grow without bound.
    // Longitude is not clamped or wrapped, so a value past 180 lands beyond the world's right
    // edge.
    const double lat = std::clamp(p.latitude, -kMaxLatitude, kMaxLatitude) * M_PI / 180.0;
    const double x = (p.longitude + 180.0) / 360.0 * scale;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / M_PI) / 2.0 * scale;
    return {x, y};
}

// Inverse of project() at the same zoom; a position taken at one zoom and unprojected at another
// gives a different place.
GeoPoint WebMercator::unproject(QPointF w, double zoom) {
    const double scale = kTileSize * std::pow(2.0, zoom);
    const double lon = w.x() / scale * 360.0 - 180.0;
    // Here n runs from pi at the top edge to -pi at the bottom. At zoom 0, y = 128 gives n = 0 and
    // latitude 0, while y = 0 gives n = pi and a latitude of about 85.05, the clamp used by
    // project().
    const double n = M_PI - 2.0 * M_PI * w.y() / scale;
    const double lat = 180.0 / M_PI * std::atan(0.5 * (std::exp(n) - std::exp(-n)));
    return {lat, lon};
}

// Floor rather than a plain cast, which would turn -0.5 into tile 0 instead of -1. At zoom 1 the
// world is 512 px wide, so latitude 0 and longitude 0 project to (256, 256), tile (1, 1).
QPoint WebMercator::tileOf(const GeoPoint &p, int zoom) {
    const QPointF w = project(p, zoom);
    return {int(std::floor(w.x() / kTileSize)), int(std::floor(w.y() / kTileSize))};
}

// A placeholder that the template lacks is skipped without an error, and one that occurs twice is
// filled in both places. "{style}" is left in place here, because it depends on the widget's theme
// and is filled by requestTile().
QString WebMercator::tileUrl(const QString &tmpl, int z, int x, int y, const QString &sub) {
    QString s = tmpl;
    s.replace(QStringLiteral("{z}"), QString::number(z));
    s.replace(QStringLiteral("{x}"), QString::number(x));
    s.replace(QStringLiteral("{y}"), QString::number(y));
    s.replace(QStringLiteral("{s}"), sub);
    return s;
}

TileMapView::TileMapView(QStringList urlTemplates, QWidget *parent, NetworkImageLoader *loader)
    : QWidget(parent), templates_(std::move(urlTemplates)), loader_(loader) {
    // paintEvent() fills the whole rectangle before drawing tiles, which is what this attribute
    // promises Qt. Without that fill, areas with no tile would show stale pixels.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::OpenHandCursor);
}

// Emits on every call, even when the centre stays the same, so a slot that sets the centre again
// in response to centerChanged() would loop.
void TileMapView::setCenter(const GeoPoint &c) {
    center_ = c;
    update();
    emit centerChanged(c);
}

// The signal compares the clamped value: asking for 25 while already at a maximum of 19 repaints
// but emits nothing. std::clamp needs minZoom_ to be no greater than maxZoom_.
void TileMapView::setZoom(double z) {
    const double was = zoom_;
    zoom_ = std::clamp(z, minZoom_, maxZoom_);
    update();
    if (zoom_ != was) emit zoomChanged(zoom_);
}

// The centre projects to the middle of the widget, and other points are offset from there by their
// world pixel distance. The result may lie outside the widget.
QPointF TileMapView::toScreen(const GeoPoint &p) const {
    const QPointF c = WebMercator::project(center_, zoom_);
    return WebMercator::project(p, zoom_) - c + QPointF(width() / 2.0, height() / 2.0);
}

GeoPoint TileMapView::toGeo(QPointF s) const {
    const QPointF c = WebMercator::project(center_, zoom_);
    return WebMercator::unproject(c + s - QPointF(width() / 2.0, height() / 2.0), zoom_);
}

// Starts loading one tile from the given template; the callback calls this again with the next
// index when a source yields no picture. With two templates, a null image from index 0 leads to
// index 1, and a null image from there puts the key in failed_. With no templates at all, the
// first check returns before anything is recorded.
void TileMapView::requestTile(int z, int x, int y, int templateIndex) {
    if (templateIndex >= templates_.size()) return;
    const QString key = QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y);
    // Marked before the load starts, so that repaints in the meantime do not ask again and a
    // callback that runs at once finds the key to remove. The key has no template index, so it
    // stays pending through the whole chain of fallbacks.
    pending_.insert(key);
    QString url = WebMercator::tileUrl(templates_[templateIndex], z, x, y);
    // The map service draws a dark style for a dark theme.
    url.replace(QStringLiteral("{style}"), AppTheme::of(this).isDark ? QStringLiteral("dark") : QStringLiteral("hot"));
    requested_.append(url);
    // The view can be destroyed while a load is under way, so the callback goes through a QPointer
    // and does nothing once it is null.
    QPointer<TileMapView> self(this);
    auto done = [self, key, z, x, y, templateIndex](const QImage &img) {
        if (!self) return;
        if (img.isNull()) {
            // This source has no tile: fall back to the next template. When none
            // has it, remember that, or every repaint would ask again.
            if (templateIndex + 1 < self->templates_.size()) {
                self->requestTile(z, x, y, templateIndex + 1);
            } else {
                self->pending_.remove(key);
                self->failed_.insert(key);
            }
            return;
        }
        self->pending_.remove(key);
        // Panning and zooming a big map would keep every tile ever seen: past a
        // few screens' worth, drop the tiles of other zoom levels.
        if (self->tiles_.size() >= 512) {
            // The slash belongs to the prefix: without it, zoom 1 would also match keys such as
            // "15/3/7". The zoom kept is that of the tile that has just arrived.
            const QString prefix = QString::number(z) + QLatin1Char('/');
            for (auto it = self->tiles_.begin(); it != self->tiles_.end();)
                it = it.key().startsWith(prefix) ? std::next(it) : self->tiles_.erase(it);
        }
        self->tiles_.insert(key, img);
        self->update();
        emit self->tilesChanged();
    };
    // A loader given by the caller serves plain pictures; the app's maps go
    // through the tile client (key, retry and time limit).
    if (loader_)
        loader_->load(QUrl(url), this, std::move(done));
    else
        MapTileClient::shared().load(QUrl(url), this, std::move(done));
}

void TileMapView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), AppTheme::of(this).colors.surfaceContainerHighest); // under tiles still loading
    // Tiles exist for whole zooms, so the nearest one is drawn scaled. At zoom 15.4, z is 15 and
    // scaleToZ is 2^0.4, about 1.32, making a tile about 338 px wide; at 15.6, z is 16 and a tile
    // is about 194 px wide.
    const int z = int(std::round(zoom_));
    const double scaleToZ = std::pow(2.0, zoom_ - z);
    const QPointF c = WebMercator::project(center_, z);
    const double ts = WebMercator::kTileSize * scaleToZ;
    // The top left corner in world pixels of zoom z. Half the widget is in screen pixels and has
    // to be divided by the scale before it can be subtracted.
    const QPointF topLeftWorld = c - QPointF(width() / 2.0, height() / 2.0) / scaleToZ;
    const int x0 = int(std::floor(topLeftWorld.x() / WebMercator::kTileSize));
    const int y0 = int(std::floor(topLeftWorld.y() / WebMercator::kTileSize));
    // The first tile usually starts left of the widget, so one column more than the width needs is
    // visited, and the inclusive loops add another. Surplus tiles are dropped by the intersects()
    // test below before they can be requested.
    const int nx = int(std::ceil(width() / ts)) + 1, ny = int(std::ceil(height() / ts)) + 1;
    const int maxTile = 1 << z;
    for (int ty = y0; ty <= y0 + ny; ++ty) {
        // The projection ends at its top and bottom edges, so rows outside it do not exist and
        // keep the background colour.
        if (ty < 0 || ty >= maxTile) continue;
        for (int tx = x0; tx <= x0 + nx; ++tx) {
            // Columns wrap around the globe. The remainder of a negative number is negative in
            // C++, hence the added maxTile: at z = 2, column -1 gives (-1 + 4) % 4 = 3. The
            // wrapped column selects the tile, while the unwrapped tx places it.
            const int wx = ((tx % maxTile) + maxTile) % maxTile;
            const QString key = QStringLiteral("%1/%2/%3").arg(z).arg(wx).arg(ty);
            const QPointF origin = (QPointF(tx, ty) * WebMercator::kTileSize - topLeftWorld) * scaleToZ;
            const QRectF target(origin, QSizeF(ts, ts));
            if (!target.intersects(rect())) continue;
            auto it = tiles_.constFind(key);
            if (it != tiles_.constEnd())
                p.drawImage(target, *it);
            else if (!pending_.contains(key) && !failed_.contains(key))
                requestTile(z, wx, ty, 0);
        }
    }
    // Shapes use toScreen() at the real, fractional zoom, which agrees with the scaled tiles. They
    // are drawn after the tiles and before the markers, so markers stay on top.
    for (const Polygon &poly : polygons_) {
        QPolygonF shape;
        for (const GeoPoint &g : poly.points)
            shape << toScreen(g);
        p.setPen(QPen(poly.stroke, poly.strokeWidth));
        p.setBrush(poly.fill);
        p.drawPolygon(shape);
    }
    for (const Marker &m : markers_) {
        const QPointF s = toScreen(m.position);
        if (m.label.isEmpty()) {
            // The 32 px icon box ends 2 px below the point, which puts the foot of the pin near it
            // rather than the middle.
            AppIcons::paint(p, AppIcon::locationOn, QRectF(s.x() - 16, s.y() - 30, 32, 32), m.color);
            continue;
        }
        const QRectF dot(s.x() - 11, s.y() - 11, 22, 22);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(m.color);
        // Half of the 2 px ring falls outside the ellipse, so a 20 px ellipse fills the 22 px box
        // exactly.
        p.drawEllipse(dot.adjusted(1, 1, -1, -1));
        p.setPen(Qt::white);
        p.setFont(AppTypography::font(10, 700));
        p.drawText(dot, Qt::AlignCenter, m.label);
    }
}

void TileMapView::mousePressEvent(QMouseEvent *e) {
    if (!interactive_) return e->ignore();
    pressPos_ = e->position();
    // The drag is measured from the centre at the press, not from the previous move, so rounding
    // does not build up over many small moves.
    pressCenterWorld_ = WebMercator::project(center_, zoom_);
    dragging_ = false;
    setCursor(Qt::ClosedHandCursor);
}

void TileMapView::mouseMoveEvent(QMouseEvent *e) {
    if (!interactive_ || !(e->buttons() & Qt::LeftButton)) return e->ignore();
    const QPointF d = e->position() - pressPos_;
    // Small jitter still counts as a tap: a move of (2, 1) has length 3 and does not start a drag,
    // while (2, 2) has length 4 and does. Once set, the flag stays until the button is released,
    // even if the pointer returns to its start.
    if (d.manhattanLength() > 3) dragging_ = true;
    // The offset is subtracted because the map follows the pointer: dragging right brings in what
    // lies to the west.
    if (dragging_) setCenter(WebMercator::unproject(pressCenterWorld_ - d, zoom_));
}

void TileMapView::mouseReleaseEvent(QMouseEvent *e) {
    if (!interactive_) return e->ignore();
    setCursor(Qt::OpenHandCursor);
    // Read before the flag is cleared, so the end of a drag is not reported as a tap.
    if (!dragging_) emit tapped(toGeo(e->position()));
    dragging_ = false;
}

void TileMapView::wheelEvent(QWheelEvent *e) {
    if (!interactive_) return e->ignore();
    // A notch leads to a whole zoom level: from 15.4 upwards, 16.4 rounds to 16. The view's centre
    // stays fixed, not the point under the pointer, and setZoom() applies the limits.
    setZoom(std::round(zoom_ + (e->angleDelta().y() > 0 ? 1 : -1)));
}

// ---- Picker field and preview card ---------------------------------------------

namespace {
class Pin : public QWidget {
public:
    Pin(int size, QWidget *parent) : QWidget(parent), size_(size) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The icon starts at y = 10, which leaves 28 px below it for the glow. The owners add the
        // same 18 + 10 when they place the pin, so a change here must be matched in both.
        setFixedSize(size + 20, size + 20 + 18);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = AppTheme::of(this).colors.primary;
        const QRectF icon((width() - size_) / 2.0, 10, size_, size_);
        QPainterPath glow;
        glow.addEllipse(icon.center(), size_ * 0.32, size_ * 0.32);
        paintSoftShadow(p, glow, withOpacity(primary, 0.3), 10);
        AppIcons::paint(p, AppIcon::locationOn, icon, primary);
    }

private:
    int size_;
};

// A rounded label with an icon at its right. Its size is fixed from the text in the constructor,
// and the filled variant is slightly larger and uses the primary colour.
class Pill : public QWidget {
public:
    Pill(AppIcon icon, QString text, bool filled, QWidget *parent)
        : QWidget(parent), icon_(icon), text_(std::move(text)), filled_(filled) {
        const QFont f = AppTypography::font(filled ? 12 : 11, 700);
        // Text, 14 px icon, 4 px gap, side padding and 6 px extra. For a filled pill with 60 px of
        // text this gives 104; the shape is then 100 wide and paintEvent() leaves 64 px for the
        // text, so it is not elided.
        setFixedSize(int(textWidth(text_, f)) + 14 + 4 + (filled ? 20 : 16) + 6, filled ? 30 : 26);
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The shape is inset, most of all at the bottom, to leave room inside the widget for the
        // shadow that falls 2 px down.
        const QRectF r = QRectF(rect()).adjusted(2, 1, -2, -4);
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        paintSoftShadow(p, path, withOpacity(Qt::black, filled_ ? 0.2 : 0.1), filled_ ? 6 : 4, {0, 2});
        p.fillPath(path, filled_ ? t.colors.primary : withOpacity(t.colors.surface, 0.9));
        const QColor fg = filled_ ? t.colors.onPrimary : t.colors.onSurface;
        const qreal pad = filled_ ? 10 : 8;
        // Right to left: icon at the right.
        AppIcons::paint(p, icon_, QRectF(r.right() - pad - 14, r.center().y() - 7, 14, 14),
                        filled_ ? Qt::white : t.colors.primary);
        // The right edge of this rectangle is r.right() - pad - 18, which leaves 4 px between the
        // text and the 14 px icon.
        drawElidedText(p, QRectF(r.left() + pad - 2, r.top(), r.width() - 2 * pad - 18 + 2, r.height()), text_,
                       AppTypography::font(filled_ ? 12 : 11, 700), fg, Qt::AlignRight | Qt::AlignVCenter, true);
    }

private:
    AppIcon icon_;
    QString text_;
    bool filled_;
};

// Reports a tap through a callback, since a class without Q_OBJECT cannot declare its own signal.
// The release is accepted here and does not travel on to the field, so clearing does not also emit
// the field's tapped().
class ClearButton : public QWidget {
public:
    explicit ClearButton(QWidget *parent) : QWidget(parent) {
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("location_clear_button"));
    }
    std::function<void()> onTap;
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath c;
        c.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        paintSoftShadow(p, c, withOpacity(Qt::black, 0.12), 3, {0, 1});
        p.fillPath(c, withOpacity(t.colors.surface, 0.9));
        AppIcons::paint(p, AppIcon::close, QRectF(7, 7, 16, 16), t.colors.error);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Releasing outside the button cancels the tap.
        if (rect().contains(e->position().toPoint()) && onTap) onTap();
    }
};
} // namespace

AppLocationPickerField::AppLocationPickerField(QStringList tileTemplates, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("app_location_picker_field"));
    map_ = new TileMapView(std::move(tileTemplates), this);
    map_->setInteractive(false);
    map_->setZoom(15);
    // The map, pin and pills let the mouse through, so that a tap on them reaches the field's own
    // mouseReleaseEvent().
    map_->setAttribute(Qt::WA_TransparentForMouseEvents);
    pin_ = new Pin(38, this);
    auto *badge = new Pill(AppIcon::check, QStringLiteral("موقعیت ثبت شده"), false, this);
    // relayout() finds both pills by these names and uses the result unchecked, so a renamed pill
    // must be renamed there too.
    badge->setObjectName(QStringLiteral("location_saved_badge"));
    auto *change = new Pill(AppIcon::editLocation, QStringLiteral("تغییر موقعیت"), true, this);
    change->setObjectName(QStringLiteral("location_change_pill"));
    change->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *clear = new ClearButton(this);
    clear->onTap = [this] { emit cleared(); };
    clear_ = clear;
    // Comes last because it runs relayout(), which needs the map, pin, pills and clear button to
    // exist.
    setPoint(std::nullopt);
}

void AppLocationPickerField::setPoint(std::optional<GeoPoint> p) {
    point_ = p;
    if (p) map_->setCenter(*p);
    relayout();
    update();
}

void AppLocationPickerField::setLabel(const QString &label) {
    label_ = label;
    update();
}

void AppLocationPickerField::setTitle(const QString &title) {
    title_ = title;
    update();
}

void AppLocationPickerField::setHint(const QString &hint) {
    hint_ = hint;
    update();
}

void AppLocationPickerField::setMapHeight(int height) {
    mapHeight_ = std::max(1, height);
    relayout();
    update();
}

void AppLocationPickerField::setEnabledField(bool e) {
    enabled_ = e;
    relayout();
}

// The box is a 72 px invitation without a point, or the map below a 22 px strip for the label.
// Layout, painting and hit testing share this rectangle.
QRect AppLocationPickerField::boxRect() const { return QRect(0, point_ ? 22 : 0, width(), point_ ? mapHeight_ : 72); }

// Places the children for the current point and enabled state. It also runs from resizeEvent();
// the fixed height is the same the second time, so this settles instead of resizing again. With
// the default map height the field is 22 + 150 = 172 px high.
void AppLocationPickerField::relayout() {
    setFixedHeight(point_ ? 22 + mapHeight_ : 72);
    setCursor(enabled_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const QRect box = boxRect();
    const bool has = point_.has_value();
    map_->setVisible(has);
    pin_->setVisible(has);
    auto *badge = findChild<QWidget *>(QStringLiteral("location_saved_badge"));
    auto *change = findChild<QWidget *>(QStringLiteral("location_change_pill"));
    badge->setVisible(has);
    change->setVisible(has && enabled_);
    clear_->setVisible(has && enabled_);
    if (!has) return;
    // The 2 px inset keeps the map clear of the 1.5 px outline that the field paints beneath its
    // children.
    const QRect inner = box.adjusted(2, 2, -2, -2);
    map_->setGeometry(inner);
    // Round the map's corners by masking it to the box shape.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, inner.width(), inner.height()), 14, 14);
    map_->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    // Undoes the 28 px below the icon so that the icon's bottom edge meets the box centre, where
    // the map draws its centre point. For the 38 px pin, 76 px high, the widget starts 48 px above
    // the centre and the icon spans the last 38 of them.
    pin_->move(box.center().x() - pin_->width() / 2, box.center().y() - pin_->height() + 18 + 10);
    badge->move(box.right() - 8 - badge->width(), box.top() + 8);
    change->move(box.left() + 8, box.bottom() - 8 - change->height());
    clear_->move(box.left() + 8, box.top() + 8);
    clear_->raise();
}

void AppLocationPickerField::resizeEvent(QResizeEvent *) { relayout(); }

void AppLocationPickerField::mouseReleaseEvent(QMouseEvent *e) {
    // Taps on the label strip above the box are not reported.
    if (enabled_ && boxRect().contains(e->position().toPoint())) emit tapped();
}

void AppLocationPickerField::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (!point_) {
        QPainterPath box;
        box.addRoundedRect(QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(box, withOpacity(t.colors.surfaceContainerHighest, 0.4));
        p.setPen(QPen(t.colors.outlineVariant, 1));
        p.drawPath(box);
        const QRectF r = QRectF(boxRect()).adjusted(12, 12, -12, -12);
        AppIcons::paint(p, AppIcon::addLocation, QRectF(rtl ? r.right() - 24 : r.left(), r.center().y() - 12, 24, 24),
                        t.colors.primary, rtl);
        AppIcons::paint(p, AppIcon::chevronEnd, QRectF(rtl ? r.left() : r.right() - 18, r.center().y() - 9, 18, 18),
                        t.colors.onSurfaceVariant, rtl);
        // The text leaves 32 px on the icon's side (24 plus an 8 px gap) and 24 px on the
        // chevron's (18 plus 6); the two swap in a right-to-left layout.
        const QRectF text = r.adjusted(rtl ? 24 : 32, 0, rtl ? -32 : -24, 0);
        drawElidedText(p, QRectF(text.left(), text.top(), text.width(), 24), title_, AppTypography::font(14, 700),
                       t.colors.onSurface, Qt::AlignLeading | Qt::AlignVCenter, rtl);
        drawElidedText(p, QRectF(text.left(), text.top() + 26, text.width(), 20), hint_, AppTypography::font(12),
                       t.colors.onSurfaceVariant, Qt::AlignLeading | Qt::AlignVCenter, rtl);
        return;
    }
    const TextStyle labelStyle = AppTypography::inputLabel(t, enabled_);
    drawElidedText(p, QRectF(0, 0, width(), 18), label_, labelStyle.font, labelStyle.color,
                   Qt::AlignLeading | Qt::AlignVCenter, rtl);
    QPainterPath box;
    // Half the pen width, so the whole stroke stays inside the box.
    box.addRoundedRect(QRectF(boxRect()).adjusted(0.75, 0.75, -0.75, -0.75), 16, 16);
    p.setPen(QPen(withOpacity(t.colors.primary, 0.4), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(box);
}

AppLocationPreviewCard::AppLocationPreviewCard(GeoPoint point, QStringList tileTemplates, QString label, int height,
                                               QWidget *parent, double zoom)
    : QWidget(parent), label_(std::move(label)), mapHeight_(height) {
    map_ = new TileMapView(std::move(tileTemplates), this);
    map_->setInteractive(false);
    map_->setAttribute(Qt::WA_TransparentForMouseEvents);
    map_->setCenter(point);
    map_->setZoom(zoom);
    pin_ = new Pin(36, this);
    setFixedHeight(36 + height);
    setCursor(Qt::PointingHandCursor);
}

void AppLocationPreviewCard::resizeEvent(QResizeEvent *) {
    // The map sits under the 36 px header and leaves 1 px at the sides and bottom for the card's
    // outline.
    map_->setGeometry(1, 36, width() - 2, mapHeight_ - 1);
    QPainterPath clip;
    // The rounded shape starts 20 px above the map, so its upper corners fall outside and only the
    // lower two corners are cut. The radius is the card's 16 less the 1 px inset.
    clip.addRoundedRect(QRectF(0, -20, map_->width(), map_->height() + 20), 15, 15);
    map_->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    pin_->move(map_->geometry().center().x() - pin_->width() / 2,
               map_->geometry().center().y() - pin_->height() + 18 + 10);
}

void AppLocationPreviewCard::mouseReleaseEvent(QMouseEvent *e) {
    if (e->position().y() >= 36) emit tapped();
}

void AppLocationPreviewCard::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(box, withOpacity(t.colors.surfaceContainerHighest, 0.35));
    p.setPen(QPen(t.colors.outlineVariant, 1));
    p.drawPath(box);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF head(12, 0, width() - 24, 36);
    AppIcons::paint(p, AppIcon::map, QRectF(rtl ? head.right() - 16 : head.left(), head.center().y() - 8, 16, 16),
                    t.colors.primary, rtl);
    const QFont action = AppTypography::font(11, 600);
    // The action text is measured first and keeps its full width; the label gets the rest and is
    // elided. On a 300 px card with aw = 80, the label has 276 - 20 - 88 = 168 px.
    const qreal aw = textWidth(QStringLiteral("مشاهده روی نقشه"), action) + 2;
    drawElidedText(p, QRectF(rtl ? head.left() : head.right() - aw, 0, aw, 36), QStringLiteral("مشاهده روی نقشه"),
                   action, t.colors.primary, Qt::AlignCenter, rtl);
    drawElidedText(p, head.adjusted(rtl ? aw + 8 : 20, 0, rtl ? -20 : -(aw + 8), 0), label_,
                   AppTypography::font(14, 700), t.colors.onSurface, Qt::AlignLeading | Qt::AlignVCenter, rtl);
}

} // namespace qiro::app
