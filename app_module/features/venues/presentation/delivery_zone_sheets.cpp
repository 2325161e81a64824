/*
 * Builds the two sheets through which a delivery zone is edited: a form for its name, fees and
 * state, and a full-screen map on which its corners are placed. The form opens the map with a copy
 * of its corners and takes the new ones over when the user confirms. On the map, moving the view
 * picks a snap target, the pin button turns that target or the map's centre into a corner, and
 * select() ends a change of corners by redrawing. Saving, location and dialogs run in coroutines
 * that can outlast their sheet, so they test a QPointer or the alive flag after waiting, before
 * they touch members.
 */
#include "features/venues/presentation/delivery_zone_sheets.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/platform/location/device_location_service.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/venues/state/delivery_zone_mutations.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/components/location_search_box.h"
#include "shared/components/location_services.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/tile_map_view.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app {

using common::json::Json;

namespace {

// Plain number pairs compare with ==, which is how isFormDirty() tells a redrawn polygon from the
// one the form was opened with.
QList<QPair<double, double>> pairs(const QList<DeliveryZonePoint> &points) {
    QList<QPair<double, double>> out;
    for (const auto &p : points)
        out << QPair<double, double>{p.lat, p.lng};
    return out;
}

QList<GeoPoint> geo(const QList<DeliveryZonePoint> &points) {
    QList<GeoPoint> out;
    for (const auto &p : points)
        out << GeoPoint{p.lat, p.lng};
    return out;
}

// The zone's area on the form's small preview map.
void drawZone(TileMapView *map, const QList<DeliveryZonePoint> &points, const ThemeData &t) {
    QList<TileMapView::Polygon> polygons;
    // Two corners enclose nothing, so the area starts at three. The empty list still goes to the
    // map and clears an area drawn earlier.
    if (points.size() >= 3) {
        QColor fill = t.colors.primary;
        fill.setAlphaF(0.25);
        polygons << TileMapView::Polygon{geo(points), fill, t.colors.primary, 2.5};
    }
    map->setPolygons(polygons);
    // Each corner a numbered dot, in the order the zone's corners were drawn.
    QList<TileMapView::Marker> markers;
    for (qsizetype i = 0; i < points.size(); ++i)
        markers << TileMapView::Marker{GeoPoint{points[i].lat, points[i].lng}, t.colors.primary,
                                       common::toPersianDigits(int(i + 1))};
    map->setMarkers(markers);
}

// The fixed pin at the map's centre: the place the centre button records.
class ZoneCentrePin : public QWidget {
public:
    explicit ZoneCentrePin(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("deliveryZoneCentrePin"));
        // The pin sits over the middle of the map; without this it would swallow drags and taps
        // that start there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.colors.error, 2.5));
        // The four arms stop at 10 and start again at 18, which leaves a gap round the dot. The
        // dot has radius 3 about (14, 14), so it covers 11 to 17, and the exact spot stays
        // readable between the arms.
        p.drawLine(QPointF(14, 2), QPointF(14, 10));
        p.drawLine(QPointF(14, 18), QPointF(14, 26));
        p.drawLine(QPointF(2, 14), QPointF(10, 14));
        p.drawLine(QPointF(18, 14), QPointF(26, 14));
        p.setBrush(t.colors.error);
        p.drawEllipse(QPointF(14, 14), 3, 3);
    }
};

// Empties a layout and its nested rows; the widgets go out of sight at once.

// The preview's corner badge: a tick and the number of corners drawn.
class PointCountBadge : public QWidget {
public:
    PointCountBadge(qsizetype count, QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("zonePointCountBadge"));
        // The badge lies above the tap layer in the preview, so a tap on it has to fall through to
        // that layer and open the map.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(AppSpacing::insets(AppSpacing::sm, AppSpacing::xxs));
        h->setSpacing(AppSpacing::xs);
        const auto onPrimary = [](const ThemeData &t) { return t.colors.onPrimary; };
        auto *tick = new AppIconView(AppIcon::checkCircleOutline, 14, onPrimary, this);
        tick->setObjectName(QStringLiteral("zonePointCountIcon"));
        h->addWidget(tick);
        auto *text = new ThemedLabel(common::toPersianDigits(int(count)) + QStringLiteral(" نقطه ثبت شده"),
                                     AppTypography::font(11, 700), onPrimary, this);
        text->setObjectName(QStringLiteral("zonePointCount"));
        h->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::of(this).colors.primary);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// Catches a tap over the preview map, which itself takes no gestures.
class TapLayer : public QWidget {
public:
    TapLayer(std::function<void()> onTap, QWidget *parent, int frameRadius = 0)
        : QWidget(parent), onTap_(std::move(onTap)), radius_(frameRadius) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *) override {
        if (onTap_) onTap_();
    }
    // The preview's rounded frame: the map's corners under it take the page's colour.
    void paintEvent(QPaintEvent *) override {
        // A radius of zero makes a plain, invisible tap area: nothing is painted and only the
        // click handling is left.
        if (radius_ <= 0) return;
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath inside;
        // The inset is half of the 1.5 pixel pen, so the outline drawn along this path stays
        // wholly inside the widget instead of being cut at its edge.
        inside.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius_, radius_);
        // Subtracting the rounded shape from the full rectangle leaves just the four corner
        // slivers. Filling those with the page's colour makes the square map beneath look rounded
        // without clipping it.
        p.fillPath(outside.subtracted(inside), t.colors.surface);
        p.setPen(QPen(withOpacity(t.colors.primary, 0.4), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(inside);
    }

private:
    std::function<void()> onTap_;
    int radius_;
};

// The empty map area: a rounded panel that opens the full-screen map editor.
class ZoneDrawPanel : public QAbstractButton {
public:
    ZoneDrawPanel(std::function<void()> onTap, QWidget *parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        // Together with sizeHint(), this lets the panel grow in width while its height stays at
        // what the icon and the two texts ask for.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(AppSpacing::lg, AppSpacing::md, AppSpacing::lg, AppSpacing::md);
        row->setSpacing(AppSpacing::md);
        row->addWidget(new AppIconView(
            AppIcon::map, 28, [](const ThemeData &t) { return t.colors.primary; }, this));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(AppSpacing::xxs);
        auto *title = new ThemedLabel(
            QStringLiteral("رسم محدوده روی نقشه تمام‌صفحه"), AppTypography::font(14, 700),
            [](const ThemeData &t) { return t.colors.onSurface; }, this);
        auto *hint = new ThemedLabel(
            QStringLiteral("برای رسم چندضلعی محدوده ارسال روی نقشه ضربه بزنید"), AppTypography::font(12),
            [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, this);
        hint->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(hint);
        row->addLayout(texts, 1);
        row->addWidget(new AppIconView(
            AppIcon::chevronEnd, 20, [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, this));
        // The icons and labels cover much of the button, and a press on one of them must count as
        // a press on the panel. This has to run after all children are added, since findChildren()
        // sees those that exist now.
        for (auto *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
            if (onTap) onTap();
        });
    }
    QSize sizeHint() const override { return {320, layout()->sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A one pixel pen is centred on its path, so moving the box in by half a pixel keeps the
        // whole line visible and on the pixel grid.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withOpacity(t.colors.primary, underMouse() ? 0.6 : 0.35), 1));
        p.setBrush(withOpacity(t.colors.primary, isDown() ? 0.12 : 0.06));
        p.drawRoundedRect(box, 12, 12);
    }
};

} // namespace

// ---- map editor ----

namespace {

// Where the editor opens when the zone has no corners yet. centroid() returns the same two numbers
// for an empty list.
constexpr double kZoneDefaultLat = 35.6892;
constexpr double kZoneDefaultLng = 51.389;
// Below this zoom the neighbours are neither fetched nor shown, and snapping is switched off.
constexpr double kNearbyMinZoom = 8;
// Wider than the drawn dot, whose radius is 11, or 15 when selected, so a slightly missed tap
// still hits.
constexpr int kVertexReach = 16; // px around a corner marker that select it
constexpr int kHandleReach = 13; // px around an edge's middle handle

zone_snap::LatLng latLngOf(const GeoPoint &g) { return {g.latitude, g.longitude}; }
GeoPoint geoOf(const zone_snap::LatLng &p) { return {p.lat, p.lng}; }

// Ten colours that tell the neighbours apart, picked by list position.
QColor neighbourColor(const ThemeData &t, qsizetype index) {
    // The index wraps after ten, so neighbour 10 has the colour of neighbour 0 and neighbour 13
    // that of neighbour 3. The values carry no alpha because QColor built from a QRgb is opaque;
    // redraw() adds the transparency for the fill.
    static const QRgb light[10] = {0x1E88E5, 0xE53935, 0x43A047, 0xFB8C00, 0x8E24AA,
                                   0x00897B, 0xD81B60, 0x6D4C41, 0x3949AB, 0x9E9D24};
    static const QRgb dark[10] = {0x64B5F6, 0xEF9A9A, 0x81C784, 0xFFB74D, 0xCE93D8,
                                  0x4DB6AC, 0xF48FB1, 0xBCAAA4, 0x9FA8DA, 0xDCE775};
    return QColor(t.isDark ? dark[index % 10] : light[index % 10]);
}

// Paints the corners, handles, neighbour names and snap marker over the tiles.
class ZoneEditorOverlay : public QWidget {
public:
    ZoneEditorOverlay(std::function<void(QPainter &)> paint, QWidget *parent)
        : QWidget(parent), paint_(std::move(paint)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Called without a test for an empty function, so whoever builds the overlay must pass a
        // real one. The function runs on each repaint and reads the sheet's state at that moment.
        paint_(p);
    }

private:
    std::function<void(QPainter &)> paint_;
};

// A rounded box in a colour of the current theme (the banner, the snap chip).
class ZoneFillBox : public QWidget {
public:
    ZoneFillBox(ThemedLabel::ColorRole fill, qreal radius, QWidget *parent)
        : QWidget(parent), fill_(std::move(fill)), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The colour is looked up at each paint, not stored, so the box follows a change of theme
        // with the next repaint.
        p.setBrush(fill_(AppTheme::of(this)));
        p.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }

private:
    ThemedLabel::ColorRole fill_;
    qreal radius_;
};

} // namespace

// Both service pointers may be null: without a geocoder there is no search box, and without a
// location service there is neither a my-location button nor a GPS banner. Code that uses search_,
// myLocation_ or gpsBanner_ therefore tests them first. The neighbours' source is not passed here
// but set afterwards with setNearbySource().
DeliveryZoneMapPickerSheet::DeliveryZoneMapPickerSheet(const GavrelTileLayer &tiles, QList<DeliveryZonePoint> points,
                                                       QWidget *parent, DeviceLocationService *location,
                                                       GavrelGeocodingService *geocoder)
    : QWidget(parent), points_(std::move(points)), location_(location) {
    setObjectName(QStringLiteral("deliveryZoneMapPicker"));
    setMinimumHeight(420);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(AppSpacing::m);
    map_ = new TileMapView(tiles.urlTemplates, this);
    map_->setMinimumHeight(300); // room to draw beside the search and the buttons
    if (geocoder) {
        // The centre is handed over as a function, so the search box can ask for the place the map
        // shows at that moment rather than the one it opened on.
        search_ = new LocationSearchBox(
            *geocoder, [this] { return map_->center(); }, this);
        search_->setObjectName(QStringLiteral("deliveryZoneSearch"));
        search_->field()->setHint(QStringLiteral("جستجوی شهر، استان، منطقه..."));
        connect(search_, &LocationSearchBox::picked, this, [this](const LocationSearchResult &r) {
            dismissSearch();
            map_->setCenter(GeoPoint{r.lat, r.lng});
            map_->setZoom(15.5);
            // A chosen result can be far away, so the neighbours are requested at once instead of
            // after the pause that follows ordinary map movement.
            common::spawn(fetchNearbyZones(), QStringLiteral("zone map: nearby"));
        });
        v->addWidget(search_);
    }
    map_->setInteractive(true);
    map_->setZoomLimits(4, 18);
    // An existing zone opens on its first corner, not on its middle.
    map_->setCenter(points_.isEmpty() ? GeoPoint{kZoneDefaultLat, kZoneDefaultLng}
                                      : GeoPoint{points_.first().lat, points_.first().lng});
    map_->setZoom(13.5);
    // The signals are connected after the first centre and zoom are set. onPositionChanged() works
    // with overlay_, centrePin_ and chip_, which are created further down, so moving the map
    // between here and there would reach it too early.
    connect(map_, &TileMapView::tapped, this, [this](const GeoPoint &at) { tapMap(at); });
    connect(map_, &TileMapView::centerChanged, this, [this] { onPositionChanged(); });
    connect(map_, &TileMapView::zoomChanged, this, [this] { onPositionChanged(); });
    v->addWidget(map_, 1);

    // Created before the map's other children, so it is stacked beneath the banners and buttons.
    // It is in no layout; eventFilter() gives it the map's size.
    overlay_ = new ZoneEditorOverlay([this](QPainter &p) { paintOverlay(p); }, map_);
    overlay_->setObjectName(QStringLiteral("deliveryZoneOverlay"));
    map_->installEventFilter(this);
    // Everything placed on the map shares the single cell 0, 0, and the alignment alone decides
    // where each item stands.
    auto *grid = new QGridLayout(map_);
    grid->setContentsMargins(AppSpacing::all(AppSpacing::md));
    centrePin_ = new ZoneCentrePin(map_);
    grid->addWidget(centrePin_, 0, 0, Qt::AlignCenter);

    // The banner of a selected corner, across the map's top.
    banner_ = new ZoneFillBox([](const ThemeData &t) { return t.colors.surfaceContainerHigh; }, 12, map_);
    banner_->setObjectName(QStringLiteral("deliveryZoneSelectionBanner"));
    auto *bannerRow = new QHBoxLayout(banner_);
    bannerRow->setContentsMargins(AppSpacing::md, AppSpacing::sm, AppSpacing::s, AppSpacing::sm);
    bannerText_ = new ThemedLabel(
        QString(), AppTypography::font(12, 600), [](const ThemeData &t) { return t.colors.onSurface; }, banner_);
    bannerText_->setWordWrap(true);
    bannerRow->addWidget(bannerText_, 1);
    auto *bannerClose = new AppIconButton(AppIcon::close, 18, 32, {}, banner_);
    bannerClose->setObjectName(QStringLiteral("deliveryZoneBannerClose"));
    bannerClose->setTooltip(QStringLiteral("بستن"));
    bannerClose->setOnPressed([this] { cancelVertexEdit(); });
    bannerRow->addWidget(bannerClose, 0, Qt::AlignTop);
    banner_->hide();
    grid->addWidget(banner_, 0, 0, Qt::AlignTop);
    // With the device's location off, the map offers to turn it on (the
    // selection banner takes the same place while a corner is selected).
    if (location_) {
        auto *gps = new AppGpsBanner(
            [this] { common::spawn(turnGpsOn(), QStringLiteral("zone map: location settings")); },
            [this] {
                // Dismissing just clears the flag. A later checkGpsStatus() that finds the GPS off
                // sets it again and brings the banner back.
                gpsOff_ = false;
                refreshGpsBanner();
            },
            QStringLiteral(
                "برای تجربه بهتر و مکان‌یابی دقیق‌تر، پیشنهاد می‌کنیم GPS دستگاه را روشن کنید."),
            QStringLiteral("روشن کردن"), map_);
        gps->setObjectName(QStringLiteral("deliveryZoneGpsBanner"));
        gps->hide();
        gpsBanner_ = gps;
        grid->addWidget(gps, 0, 0, Qt::AlignTop);
    }

    // Zoom and my-location at the map's side.
    auto *side = new QVBoxLayout;
    side->setSpacing(AppSpacing::sm);
    const auto mapButton = [this, side](AppIcon icon, const char *name, const QString &tip) {
        auto *b = new AppIconButton(icon, 22, 44, {}, map_);
        b->setObjectName(QString::fromLatin1(name));
        b->setTooltip(tip);
        b->setFill([](const ThemeData &t) { return t.colors.surface; });
        side->addWidget(b);
        return b;
    };
    if (location_) {
        myLocation_ = mapButton(AppIcon::myLocation, "deliveryZoneMyLocation", QStringLiteral("موقعیت من"));
        myLocation_->setOnPressed(
            [this] { common::spawn(fetchUserLocation(false), QStringLiteral("zone map: my location")); });
    }
    mapButton(AppIcon::add, "deliveryZoneZoomIn", QStringLiteral("بزرگ‌نمایی"))->setOnPressed([this] {
        map_->setZoom(map_->zoom() + 1);
    });
    mapButton(AppIcon::remove, "deliveryZoneZoomOut", QStringLiteral("کوچک‌نمایی"))->setOnPressed([this] {
        map_->setZoom(map_->zoom() - 1);
    });
    // AlignAbsolute keeps the buttons on the physical left; otherwise Qt would mirror the side in
    // a right-to-left layout.
    grid->addLayout(side, 0, 0, Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute);

    // The pin button, with the cancel of a corner's move beside it.
    auto *pinRow = new QHBoxLayout;
    pinRow->setSpacing(AppSpacing::sm);
    pin_ = new AppButton(QStringLiteral("ثبت نقطه در موقعیت فعلی"), AppButtonType::primary, AppIcon::addLocation, map_);
    pin_->setObjectName(QStringLiteral("deliveryZoneAddAtCentre"));
    connect(pin_, &AppButton::clicked, this, [this] { pinCurrentPoint(); });
    cancelEdit_ = new AppIconButton(AppIcon::close, 22, 44, {}, map_);
    cancelEdit_->setObjectName(QStringLiteral("deliveryZoneCancelEdit"));
    cancelEdit_->setTooltip(QStringLiteral("انصراف از ویرایش"));
    cancelEdit_->setFill([](const ThemeData &t) { return t.colors.surface; });
    cancelEdit_->setOnPressed([this] { cancelVertexEdit(); });
    cancelEdit_->hide();
    pinRow->addWidget(pin_);
    pinRow->addWidget(cancelEdit_);
    grid->addLayout(pinRow, 0, 0, Qt::AlignBottom | Qt::AlignHCenter);

    chip_ = new ZoneFillBox([](const ThemeData &t) { return t.colors.primary; }, 10, map_);
    chip_->setObjectName(QStringLiteral("deliveryZoneSnapChip"));
    auto *chipRow = new QHBoxLayout(chip_);
    chipRow->setContentsMargins(AppSpacing::insets(AppSpacing::m, AppSpacing::xxs));
    chipText_ = new ThemedLabel(
        QString(), AppTypography::font(11, 700), [](const ThemeData &t) { return t.colors.onPrimary; }, chip_);
    chipText_->setWordWrap(false);
    chipRow->addWidget(chipText_);
    chip_->hide();

    // Count, undo and clear under the map; on a phone the count stands above the buttons.
    status_ = new QBoxLayout(QBoxLayout::LeftToRight);
    status_->setSpacing(AppSpacing::sm);
    auto *row = new QHBoxLayout;
    count_ = new ThemedLabel(
        QString(), AppTypography::font(12, 700), [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, this);
    count_->setObjectName(QStringLiteral("deliveryZonePointCount"));
    count_->setWordWrap(false);
    status_->addWidget(count_);
    status_->addStretch(1);
    undo_ = new AppButton(QStringLiteral("حذف نقطه"), AppButtonType::outline, AppIcon::undo, this);
    undo_->setObjectName(QStringLiteral("deliveryZoneUndo"));
    connect(undo_, &AppButton::clicked, this, [this] { undoLastPoint(); });
    clear_ = new AppButton(QStringLiteral("پاک‌سازی"), AppButtonType::dangerText, AppIcon::close, this);
    clear_->setObjectName(QStringLiteral("deliveryZoneClear"));
    connect(clear_, &AppButton::clicked, this, [this] { clearPoints(); });
    row->addWidget(undo_);
    row->addWidget(clear_);
    row->addStretch(1);
    status_->addLayout(row);
    v->addLayout(status_);
    auto *confirm = new AppButton(QStringLiteral("تایید و ذخیره محدوده"), AppButtonType::primary, AppIcon::check, this);
    confirm->setObjectName(QStringLiteral("deliveryZoneConfirm"));
    confirm->setFullWidth(true);
    // Hands over the corners whatever their number. An empty list is a valid answer and clears the
    // form's polygon, while one or two corners are turned away later by the form's save().
    connect(confirm, &AppButton::clicked, this, [this] { emit confirmed(points_); });
    v->addWidget(confirm);

    QPointer<DeliveryZoneMapPickerSheet> self(this);
    // The device's place is looked up at the start only for a zone without corners; otherwise the
    // map would jump away from the area being edited.
    const bool locate = points_.isEmpty() && location_;
    // The zero timer puts the start off until control is back in the event loop. show() calls
    // setNearbySource() after this constructor, and without that source fetchNearbyZones() would
    // return at once with nothing.
    QTimer::singleShot(0, this, [self, locate] {
        if (!self) return;
        // The sheet and the flag are parameters, not captures, because a coroutine keeps its
        // parameters in its own frame. Captures would live in the lambda object, which is gone
        // after this statement while the coroutine may still be waiting. The pointer is tested
        // again between the steps as the sheet may close during any of them.
        common::spawn(
            [](QPointer<DeliveryZoneMapPickerSheet> sheet, bool locateFirst) -> QCoro::Task<void> {
                if (locateFirst) co_await sheet->fetchUserLocation(true);
                if (sheet) co_await sheet->checkGpsStatus();
                if (sheet) co_await sheet->fetchNearbyZones();
            }(self, locate),
            QStringLiteral("zone map: start"));
    });
    redraw();
}

DeliveryZoneMapPickerSheet::~DeliveryZoneMapPickerSheet() = default;

// Has to be called before the event loop runs again for the opening fetch to find neighbours. The
// excluded id is the zone being edited. The timer is created here, so a picker without a source
// has none, and onPositionChanged() tests for that.
void DeliveryZoneMapPickerSheet::setNearbySource(NearbyZonesFetch fetch, std::optional<QString> excludedZoneId,
                                                 common::Clock &clock) {
    fetchNearby_ = std::move(fetch);
    excludedZoneId_ = std::move(excludedZoneId);
    nearbyFetchDebounce_ = clock.createTimer();
    nearbyFetchDebounce_->onTimeout([this] { common::spawn(fetchNearbyZones(), QStringLiteral("zone map: nearby")); });
}

QCoro::Task<void> DeliveryZoneMapPickerSheet::fetchNearbyZones() {
    // Returning here leaves both the current neighbours and the recorded centre as they are.
    if (!fetchNearby_ || map_->zoom() < kNearbyMinZoom) co_return;
    QPointer<DeliveryZoneMapPickerSheet> self(this);
    // Two opposite corners of the view give the box. Sorting them with min and max means it does
    // not matter which one is the northern or the western: latitudes 35.8 and 35.6 become south
    // 35.6 and north 35.8.
    const GeoPoint a = map_->toGeo(QPointF(0, 0));
    const GeoPoint b = map_->toGeo(QPointF(map_->width(), map_->height()));
    const double south = std::min(a.latitude, b.latitude), north = std::max(a.latitude, b.latitude);
    const double west = std::min(a.longitude, b.longitude), east = std::max(a.longitude, b.longitude);
    // The copy lives in the coroutine's frame, so the function object stays valid during the wait
    // even if the sheet and its fetchNearby_ are destroyed.
    const NearbyZonesFetch fetch = fetchNearby_;
    QList<DeliveryZone> zones;
    try {
        zones = co_await fetch(south, west, north, east);
    } catch (const common::WaitAbandoned &) {
        // An abandoned wait is passed on to end the coroutine chain; it is not a failed request to
        // be ignored like the others below.
        throw;
    } catch (...) {
        co_return; // the editor works on with the neighbours it had
    }
    if (!self) co_return;
    setNearbyZones(zones);
    // Recorded on success alone, so after a failed request the distance in onPositionChanged() is
    // still measured from the last fetch that worked.
    lastNearbyFetchCenter_ = latLngOf(map_->center());
}

// Replaces the neighbours, leaving out shapes with fewer than three corners and the zone being
// edited. Were that zone kept, its stored outline would lie under the new one and the corners
// would snap to it.
void DeliveryZoneMapPickerSheet::setNearbyZones(const QList<DeliveryZone> &zones) {
    nearby_.clear();
    for (const DeliveryZone &z : zones)
        if (z.polygon.size() >= 3 && (!excludedZoneId_ || z.id != *excludedZoneId_)) nearby_ << z;
    redraw();
}

// Builds the form the snapping code works with, anew at each call. setNearbyZones() has already
// filtered the list, so each path here has at least three corners.
QList<zone_snap::Neighbour> DeliveryZoneMapPickerSheet::neighbours() const {
    QList<zone_snap::Neighbour> out;
    for (const DeliveryZone &z : nearby_) {
        zone_snap::Path path;
        for (const DeliveryZonePoint &p : z.polygon)
            path << zone_snap::LatLng{p.lat, p.lng};
        out << zone_snap::Neighbour{z.id, z.name, path};
    }
    return out;
}

zone_snap::Path DeliveryZoneMapPickerSheet::path() const {
    zone_snap::Path out;
    for (const DeliveryZonePoint &p : points_)
        out << zone_snap::LatLng{p.lat, p.lng};
    return out;
}

// Replaces the corners and nothing else. The caller must follow with select(), which redraws and
// puts selected_ right, since the old index may no longer point at the same corner.
void DeliveryZoneMapPickerSheet::setPoints(const zone_snap::Path &path) {
    points_.clear();
    for (const zone_snap::LatLng &p : path)
        points_ << DeliveryZonePoint{p.lat, p.lng};
}

// Runs for each change of centre or zoom. The overlay is drawn in screen positions, so it must be
// repainted even when neither corners nor neighbours have changed.
void DeliveryZoneMapPickerSheet::onPositionChanged() {
    overlay_->update();
    if (map_->zoom() < kNearbyMinZoom) {
        if (!nearby_.isEmpty()) {
            nearby_.clear();
            redraw();
        }
        // Forgetting the centre makes the first movement after zooming back in start a new fetch,
        // however near it is to the old place. That is needed because the neighbours were dropped
        // above.
        lastNearbyFetchCenter_.reset();
        setSnapTarget(std::nullopt);
        return;
    }
    const zone_snap::LatLng c = latLngOf(map_->center());
    // The distance is rounded to whole kilometres before the test, so the limit really lies at 4.5
    // km: 4,500 m gives 5 and fetches, 4,499 m gives 4 and does not. With no recorded centre any
    // movement qualifies.
    if (nearbyFetchDebounce_ &&
        (!lastNearbyFetchCenter_ || std::round(zone_snap::distanceMetres(c, *lastNearbyFetchCenter_) / 1000.0) >= 5)) {
        // Restarting the timer on each qualifying movement holds the request back until the map
        // has been still for half a second, so one long drag does not send a request per step.
        nearbyFetchDebounce_->stop();
        nearbyFetchDebounce_->start(std::chrono::milliseconds(500), true);
    }
    setSnapTarget(zone_snap::resolveSnapTarget(c, path(), selected_.has_value(), neighbours()));
    // setSnapTarget() returns early when the target is unchanged, yet that target's place on the
    // screen has moved with the map, so the chip is placed again here.
    placeSnapChip();
}

// The one place that changes snap_, so the chip, the centre pin and the pin button's text stay in
// step with it. An equal target returns early, which spares the widgets an update at each step of
// a drag.
void DeliveryZoneMapPickerSheet::setSnapTarget(std::optional<zone_snap::SnapTarget> target) {
    const bool same = (!target && !snap_) || (target && snap_ && target->sameAs(*snap_));
    if (same) return;
    snap_ = std::move(target);
    // While snapped, the next corner goes on the target and not on the map's centre, so the centre
    // mark would point at the wrong place.
    centrePin_->setVisible(!snap_);
    if (snap_) {
        chipText_->setText(chipTextOf(*snap_));
        chip_->adjustSize();
        chip_->show();
        chip_->raise();
    } else {
        chip_->hide();
    }
    placeSnapChip();
    refreshPinButton();
    overlay_->update();
}

// A missing label counts as an empty one and leaves the bare phrase. For a crossing the label goes
// in brackets after the phrase, for a shared corner or an edge it follows a space, and the last
// two types ignore it.
QString DeliveryZoneMapPickerSheet::chipTextOf(const zone_snap::SnapTarget &target) {
    using zone_snap::SnapTargetType;
    const QString label = target.label.value_or(QString());
    const auto after = [&label](const QString &prefix) { return label.isEmpty() ? prefix : prefix + u' ' + label; };
    switch (target.type) {
    case SnapTargetType::zoneVertex: return after(QStringLiteral("نقطه مشترک"));
    case SnapTargetType::zoneIntersection:
        return label.isEmpty() ? QStringLiteral("تقاطع مرزها")
                               : QStringLiteral("تقاطع مرزها") + QStringLiteral(" (") + label + u')';
    case SnapTargetType::zoneEdge: return after(QStringLiteral("متصل به مرز"));
    case SnapTargetType::zoneInside: return QStringLiteral("مرز مجاز");
    case SnapTargetType::polygonStart: return QStringLiteral("بستن چندضلعی");
    }
    return {};
}

QString DeliveryZoneMapPickerSheet::snapChipText() const { return snap_ ? chipTextOf(*snap_) : QString(); }

QWidget *DeliveryZoneMapPickerSheet::cancelEditButton() const { return cancelEdit_; }

QString DeliveryZoneMapPickerSheet::selectionBannerText() const {
    // isHidden() asks whether the banner itself was hidden, whereas isVisible() would also be
    // false while the sheet around it is not on screen.
    return banner_->isHidden() ? QString() : bannerText_->text();
}

void DeliveryZoneMapPickerSheet::placeSnapChip() {
    if (!snap_) return;
    // Above the snap pin, which stands on the target's point.
    const QPointF at = map_->toScreen(geoOf(snap_->point));
    chip_->adjustSize();
    // The chip is centred over the point with its lower edge 40 pixels above it. The pin drawn in
    // paintOverlay() is 38 pixels tall, which leaves a gap of two. For a point at (200, 300) and a
    // chip of 80 by 20, the chip's corner lands at (160, 240).
    chip_->move(int(at.x() - chip_->width() / 2.0), int(at.y() - 40 - chip_->height()));
}

// A selected corner takes precedence over a snap target: the button then speaks of moving that
// corner even while the move would snap. Indexes count from zero and the text from one, so index 2
// is shown as corner 3. The cancel button shows only during such a move.
void DeliveryZoneMapPickerSheet::refreshPinButton() {
    if (selected_) {
        pin_->setText(QStringLiteral("ثبت تغییر موقعیت نقطه ") + common::toPersianDigits(*selected_ + 1));
        pin_->setLeadingIcon(AppIcon::check);
        pin_->setFillOverride(
            [](const ThemeData &t) { return t.colors.tertiary.isValid() ? t.colors.tertiary : t.colors.secondary; });
    } else if (!snap_) {
        pin_->setText(QStringLiteral("ثبت نقطه در موقعیت فعلی"));
        pin_->setLeadingIcon(AppIcon::addLocation);
        pin_->setFillOverride({});
    } else {
        pin_->setText(QStringLiteral("ثبت نقطه (متصل به مرز)"));
        pin_->setLeadingIcon(AppIcon::sparkle);
        pin_->setFillOverride({});
    }
    // The three texts differ in length, so the layout has to ask for the button's width again.
    pin_->updateGeometry();
    cancelEdit_->setVisible(selected_.has_value());
}

void DeliveryZoneMapPickerSheet::dismissSearch() {
    if (search_) search_->dismiss();
}

// Sets or clears the selected corner and redraws the whole editor. Methods that change points_
// finish here, which keeps selected_ either empty or a valid index and saves them a redraw() of
// their own. The index is not checked, so the caller must pass one within points_.
void DeliveryZoneMapPickerSheet::select(std::optional<int> index) {
    selected_ = index;
    if (selected_) {
        bannerText_->setText(
            QStringLiteral("نقطه ") + common::toPersianDigits(*selected_ + 1) +
            QStringLiteral(" انتخاب شد؛ نقشه را روی موقعیت جدید حرکت داده و دکمه «ثبت تغییر موقعیت» را بزنید."));
    }
    banner_->setVisible(selected_.has_value());
    refreshGpsBanner();
    redraw();
}

// Both banners stand at the top of the same cell, so this one gives way while a corner is selected
// and returns afterwards if the GPS is still known to be off.
void DeliveryZoneMapPickerSheet::refreshGpsBanner() {
    if (gpsBanner_) gpsBanner_->setVisible(gpsOff_ && !selected_);
}

QCoro::Task<void> DeliveryZoneMapPickerSheet::checkGpsStatus() {
    if (!location_) co_return;
    QPointer<DeliveryZoneMapPickerSheet> self(this);
    DeviceLocationService *service = location_;
    const bool on = co_await service->isGpsEnabled();
    // The sheet may have been closed during the wait, so no member may be touched before this
    // test. The same pattern follows the other waits in this class.
    if (!self) co_return;
    gpsOff_ = !on;
    refreshGpsBanner();
}

QCoro::Task<void> DeliveryZoneMapPickerSheet::turnGpsOn() {
    if (!location_) co_return;
    QPointer<DeliveryZoneMapPickerSheet> self(this);
    DeviceLocationService *service = location_;
    co_await service->openLocationSettings();
    if (!self) co_return;
    // The state is read afresh after the settings call, as the user may have come back without
    // turning the location on.
    co_await checkGpsStatus();
}

// Either appends a corner or moves the selected one, to the snap target if there is one and
// otherwise to the map's centre. The change is made on a copy, run through the crossing fix
// against the neighbours, and only then stored. Both ways end with nothing selected, so the next
// press adds a new corner.
void DeliveryZoneMapPickerSheet::pinCurrentPoint() {
    dismissSearch();
    const zone_snap::LatLng point = snap_ ? snap_->point : latLngOf(map_->center());
    zone_snap::Path next = path();
    const QList<zone_snap::Neighbour> around = neighbours();
    if (!selected_) {
        next << point;
        zone_snap::fixEdgeCrossingsForLastEdge(next, around);
        setPoints(next);
        select(std::nullopt);
        return;
    }
    const int k = *selected_;
    next[k] = point;
    // A moved corner affects the edges on both its sides, so it has a fix of its own, told which
    // corner moved; the append above uses the one for the last edge.
    zone_snap::fixEdgeCrossingsForRelocatedVertex(next, k, around);
    setPoints(next);
    select(std::nullopt);
}

void DeliveryZoneMapPickerSheet::tapVertex(int index) {
    if (index < 0 || index >= points_.size()) return;
    // Tapping the selected corner a second time lets go of it.
    select(selected_ == index ? std::nullopt : std::optional<int>(index));
}

void DeliveryZoneMapPickerSheet::insertPointAtMidpoint(int edge) {
    dismissSearch();
    const qsizetype n = points_.size();
    // Two corners form one line, so only edge 0 exists there; edge 1 would be the same line back.
    // From three corners on there are as many edges as corners, the last one closing the shape.
    if (n < 2 || edge < 0 || edge >= (n == 2 ? 1 : n)) return;
    zone_snap::Path next = path();
    // The remainder wraps the closing edge round. With four corners, edge 3 runs from corner 3 to
    // corner 0, and the new corner goes in at index 4, the end of the list.
    const zone_snap::LatLng a = next[edge], b = next[(edge + 1) % n];
    next.insert(edge + 1, zone_snap::LatLng{(a.lat + b.lat) / 2, (a.lng + b.lng) / 2});
    const int at = zone_snap::fixEdgeCrossingsForRelocatedVertex(next, edge + 1, neighbours());
    setPoints(next);
    // The index comes from the crossing fix and not from edge + 1, as the fix may leave the new
    // corner at another position. It stays selected, so the user can move it straight away.
    select(at);
}

void DeliveryZoneMapPickerSheet::undoLastPoint() {
    if (points_.isEmpty()) return;
    points_.removeLast();
    // Any selection is dropped, as it could be the corner just removed.
    select(std::nullopt);
}

void DeliveryZoneMapPickerSheet::clearPoints() {
    points_.clear();
    select(std::nullopt);
}

void DeliveryZoneMapPickerSheet::cancelVertexEdit() { select(std::nullopt); }

QPointF DeliveryZoneMapPickerSheet::vertexMarkerAt(int index) const {
    const DeliveryZonePoint &p = points_.at(index);
    return map_->toScreen(GeoPoint{p.lat, p.lng});
}

// Takes the plain mean of the two ends, as insertPointAtMidpoint() does, so the handle stands
// where the new corner will appear. The caller must pass an existing edge, because at() requires a
// valid index.
QPointF DeliveryZoneMapPickerSheet::midpointHandleAt(int edge) const {
    const DeliveryZonePoint &a = points_.at(edge);
    const DeliveryZonePoint &b = points_.at((edge + 1) % points_.size());
    return map_->toScreen(GeoPoint{(a.lat + b.lat) / 2, (a.lng + b.lng) / 2});
}

void DeliveryZoneMapPickerSheet::tapMap(const GeoPoint &at) {
    // Corners and handles are drawn over the map and take their own taps.
    const QPointF tap = map_->toScreen(at);
    const auto near = [&tap](QPointF p, int reach) { return QLineF(tap, p).length() <= reach; };
    // Tested from the last corner to the first because later corners are painted on top, so where
    // two overlap the visible one wins. Corners come before handles for the same reason. With two
    // corners 20 pixels apart, a tap 8 pixels from one still picks a corner, though the handle
    // between them is nearer.
    for (qsizetype i = points_.size() - 1; i >= 0; --i)
        if (near(vertexMarkerAt(int(i)), kVertexReach)) return tapVertex(int(i));
    const qsizetype handles = points_.size() < 2 ? 0 : points_.size() == 2 ? 1 : points_.size();
    for (qsizetype i = 0; i < handles; ++i)
        if (near(midpointHandleAt(int(i)), kHandleReach)) return insertPointAtMidpoint(int(i));
    // A tap on open map places no corner; it closes the search and ends a selection. Corners are
    // added with the pin button.
    dismissSearch();
    select(std::nullopt);
}

void DeliveryZoneMapPickerSheet::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    status_->setDirection(width() < 440 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

bool DeliveryZoneMapPickerSheet::eventFilter(QObject *watched, QEvent *event) {
    // The overlay must cover the map exactly, as both share the coordinates that toScreen()
    // returns. The event is passed on afterwards, so the map still handles its own resize.
    if (watched == map_ && event->type() == QEvent::Resize) {
        overlay_->setGeometry(map_->rect());
        placeSnapChip();
    }
    return QWidget::eventFilter(watched, event);
}

void DeliveryZoneMapPickerSheet::redraw() {
    const ThemeData &t = AppTheme::of(this);
    QList<TileMapView::Polygon> polygons;
    for (qsizetype i = 0; i < nearby_.size(); ++i) {
        const QColor color = neighbourColor(t, i);
        polygons << TileMapView::Polygon{geo(nearby_[i].polygon), withOpacity(color, 0.16), color, 1.5};
    }
    if (points_.size() >= 3)
        polygons << TileMapView::Polygon{geo(points_), withOpacity(t.colors.primary, 0.25), t.colors.primary, 2.5};
    map_->setPolygons(polygons);
    // The map's own markers stay empty here, because paintOverlay() draws the corners itself, with
    // the selected state and the edit mark.
    map_->setMarkers({});
    count_->setText(common::toPersianDigits(points_.size()) + QStringLiteral(" نقطه ثبت شده"));
    // The count takes the accent colour from the third corner on, the point at which the corners
    // enclose an area and save() accepts them.
    const bool enough = points_.size() >= 3;
    count_->setColorRole(enough
                             ? ThemedLabel::ColorRole([](const ThemeData &th) { return th.colors.primary; })
                             : ThemedLabel::ColorRole([](const ThemeData &th) { return th.colors.onSurfaceVariant; }));
    undo_->setEnabled(!points_.isEmpty());
    clear_->setEnabled(!points_.isEmpty());
    refreshPinButton();
    overlay_->update();
}

void DeliveryZoneMapPickerSheet::paintOverlay(QPainter &p) {
    const ThemeData &t = AppTheme::of(this);
    // The neighbours' names at their centres.
    p.setFont(AppTypography::font(10, 700));
    for (qsizetype i = 0; i < nearby_.size(); ++i) {
        zone_snap::Path points;
        for (const DeliveryZonePoint &q : nearby_[i].polygon)
            points << zone_snap::LatLng{q.lat, q.lng};
        const QPointF c = map_->toScreen(geoOf(zone_snap::polygonCentroid(points)));
        const QString name = nearby_[i].name;
        // The label is as wide as the name plus 14 pixels and 20 tall, then shifted to sit centred
        // on the point. A name 46 pixels wide gives a box of 60, from 30 left to 30 right of the
        // centre and from 10 above to 10 below.
        const QRectF box =
            QRectF(0, 0, p.fontMetrics().horizontalAdvance(name) + 14, 20).translated(c - QPointF(0, 10));
        const QRectF placed = box.translated(-box.width() / 2, 0);
        p.setPen(Qt::NoPen);
        p.setBrush(neighbourColor(t, i));
        p.drawRoundedRect(placed, 10, 10);
        p.setPen(t.colors.surface);
        p.drawText(placed, Qt::AlignCenter, name);
    }
    // The middle handles of the edges.
    const qsizetype handles = points_.size() < 2 ? 0 : points_.size() == 2 ? 1 : points_.size();
    for (qsizetype i = 0; i < handles; ++i) {
        const QPointF c = midpointHandleAt(int(i));
        p.setPen(QPen(t.colors.primary, 1.5));
        p.setBrush(t.colors.surface);
        p.drawEllipse(c, 8, 8);
        p.drawLine(c - QPointF(4, 0), c + QPointF(4, 0));
        p.drawLine(c - QPointF(0, 4), c + QPointF(0, 4));
    }
    // The corners, numbered; the selected one larger with an edit mark.
    p.setFont(AppTypography::font(10, 800));
    for (qsizetype i = 0; i < points_.size(); ++i) {
        const QPointF c = vertexMarkerAt(int(i));
        // An empty selection compares unequal to every index, so no corner is marked when nothing
        // is selected.
        const bool chosen = selected_ == i;
        const qreal r = chosen ? 15 : 11;
        p.setPen(QPen(t.colors.surface, 2));
        p.setBrush(chosen ? t.colors.tertiary : t.colors.primary);
        p.drawEllipse(c, r, r);
        const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
        if (chosen) {
            AppIcons::paint(p, AppIcon::edit, box.adjusted(6, 6, -6, -6), t.colors.onTertiary);
        } else {
            p.setPen(t.colors.onPrimary);
            p.drawText(box, Qt::AlignCenter, common::toPersianDigits(i + 1));
        }
    }
    // The snap marker: a pin standing on the target and a ring on the exact point.
    if (snap_) {
        const QPointF at = map_->toScreen(geoOf(snap_->point));
        p.setPen(QPen(t.colors.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(at, 6, 6);
        QPainterPath pin;
        pin.moveTo(at);
        pin.cubicTo(at + QPointF(-4, -10), at + QPointF(-12, -18), at + QPointF(-12, -26));
        // The arc belongs to a circle of radius 12 centred 26 pixels above the point. It starts at
        // the left, where the curve before it ended, and the negative sweep takes it clockwise
        // over the top to the right side. The last curve then leads back to the tip.
        pin.arcTo(QRectF(at.x() - 12, at.y() - 38, 24, 24), 180, -180);
        pin.cubicTo(at + QPointF(12, -18), at + QPointF(4, -10), at);
        p.setPen(QPen(t.colors.surface, 1.5));
        p.setBrush(t.colors.primary);
        p.drawPath(pin);
        p.setBrush(t.colors.surface);
        p.setPen(Qt::NoPen);
        p.drawEllipse(at + QPointF(0, -26), 4.5, 4.5);
    }
}

// Does nothing without a location service, as there is no button then. The ring is made at the
// first use and afterwards just shown or hidden. It is centred by hand, so a button 44 pixels wide
// puts the 20 pixel ring at x = 12.
void DeliveryZoneMapPickerSheet::showLocating(bool on) {
    if (!myLocation_) return;
    myLocation_->setEnabled(!on);
    // While a fix is taken a small ring turns in the button's place.
    myLocation_->setIcon(on ? AppIcon::none : AppIcon::myLocation);
    if (!locatingRing_) {
        locatingRing_ = new AppSpinner(20, myLocation_);
        locatingRing_->setObjectName(QStringLiteral("deliveryZoneLocating"));
        locatingRing_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    locatingRing_->move((myLocation_->width() - 20) / 2, (myLocation_->height() - 20) / 2);
    locatingRing_->setVisible(on);
}

// Centres the map on the device. A silent call, as at the start, does not allow a permission
// prompt; the button's call does. The locating_ flag turns away a second call while one is
// waiting.
QCoro::Task<void> DeliveryZoneMapPickerSheet::fetchUserLocation(bool silent) {
    if (!location_ || locating_) co_return;
    QPointer<DeliveryZoneMapPickerSheet> self(this);
    locating_ = true;
    showLocating(true);
    DeviceLocationService *service = location_;
    const bool allowPrompt = !silent;
    const std::optional<DevicePosition> position = co_await service->getCurrentLocation(this, allowPrompt);
    if (!self) co_return;
    // Cleared before the result is looked at, so the button also comes back when no position was
    // found.
    locating_ = false;
    showLocating(false);
    if (!position) co_return;
    map_->setCenter(GeoPoint{position->latitude, position->longitude});
    map_->setZoom(13.5);
    co_await fetchNearbyZones();
}

// Opens the picker and waits for it to close. The result is empty if the user leaves without
// confirming, which is not the same as a confirmed list with no corners: the first leaves the form
// as it was, the second clears its polygon.
QCoro::Task<std::optional<QList<DeliveryZonePoint>>>
DeliveryZoneMapPickerSheet::show(QWidget *context, GavrelTileLayer tiles, std::optional<QString> zoneId,
                                 QList<DeliveryZonePoint> points, DeviceLocationService *location,
                                 NearbyZonesFetch nearby, common::Clock *clock, GavrelGeocodingService *geocoder) {
    // Shared between this coroutine and the confirm handler, so the chosen corners are still there
    // after the sheet and its body are gone.
    auto result = std::make_shared<std::optional<QList<DeliveryZonePoint>>>();
    auto builder = [tiles, points, result, location, nearby, clock, zoneId, geocoder]() -> QWidget * {
        QiroBottomSheet::Params params;
        params.title = QStringLiteral("رسم محدوده ارسال");
        params.isFullScreen = true;
        params.disableScroll = true;
        auto *body = new DeliveryZoneMapPickerSheet(tiles, points, nullptr, location, geocoder);
        if (nearby && clock) body->setNearbySource(nearby, zoneId, *clock);
        params.body = body;
        auto *sheet = new QiroBottomSheet(std::move(params));
        QPointer<QiroBottomSheet> guard(sheet);
        connect(body, &DeliveryZoneMapPickerSheet::confirmed, sheet,
                [guard, result](const QList<DeliveryZonePoint> &chosen) {
                    *result = chosen;
                    if (guard) guard->closeWith(QVariant(true));
                });
        return sheet;
    };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    const auto closed = co_await QiroBottomSheet::show(context, builder, options);
    if (!closed || !closed->toBool()) co_return std::nullopt;
    co_return *result;
}

// ---- form ----

DeliveryZoneFormSheet::DeliveryZoneFormSheet(VenuePageContext ctx, std::optional<QString> branchId,
                                             std::optional<DeliveryZone> zone, QWidget *parent)
    : QWidget(parent), ctx_(std::move(ctx)), branchId_(std::move(branchId)), zone_(std::move(zone)) {
    setObjectName(QStringLiteral("deliveryZoneForm"));
    name_ = new AppTextController({}, this);
    fee_ = new AppTextController({}, this);
    minOrder_ = new AppTextController({}, this);
    if (zone_) {
        name_->setText(zone_->name);
        if (zone_->deliveryFee > 0) fee_->setText(MoneyFormatter::formatPrice(zone_->deliveryFee));
        if (zone_->minOrderAmount) minOrder_->setText(MoneyFormatter::formatPrice(*zone_->minOrderAmount));
        active_ = zone_->isActive;
        polygon_ = zone_->polygon;
    }
    // Taken after the zone's values are filled in, so a freshly opened form counts as unchanged.
    // It holds the formatted texts, as those are what isFormDirty() compares.
    initial_ = {name_->text(), fee_->text(), minOrder_->text(), active_, pairs(polygon_)};
    // Connected after the fields are filled, because refreshFooter() uses saveButton_, which does
    // not exist until further down.
    for (auto *c : {name_, fee_, minOrder_})
        connect(c, &AppTextController::textChanged, this, [this] { refreshFooter(); });
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget(this);
    new QVBoxLayout(body_);
    v->addWidget(body_);
    // Created without a parent, as show() hands it to the sheet to stand below the body. The
    // button inside it is still connected with this form as context, so Qt drops the connection
    // when the form goes.
    footer_ = new QWidget;
    auto *f = new QVBoxLayout(footer_);
    f->setContentsMargins(0, 0, 0, 0);
    saveButton_ = new AppButton(zone_ ? QStringLiteral("بروزرسانی محدوده") : QStringLiteral("ثبت محدوده ارسال"),
                                AppButtonType::primary, AppIcon::none, footer_);
    saveButton_->setObjectName(QStringLiteral("deliveryZoneSave"));
    saveButton_->setFullWidth(true);
    connect(saveButton_, &AppButton::clicked, this, [this] { common::spawn(save(), QStringLiteral("save zone")); });
    f->addWidget(saveButton_);
    rebuild();
    refreshFooter();
}

// The coroutines hold their own copy of the alive_ pointer, so after a wait they can read this
// flag without touching the destroyed form.
DeliveryZoneFormSheet::~DeliveryZoneFormSheet() {
    *alive_ = false; // the footer belongs to the sheet frame
}

bool DeliveryZoneFormSheet::canManage() const { return ctx_.vendorContext.state().canManage(QStringLiteral("venues")); }

// Compares with the state at opening instead of noting that something was edited, so typing a
// change and then undoing it by hand makes the form clean again. Order counts in the polygon: the
// same corners starting at another one are a change.
bool DeliveryZoneFormSheet::isFormDirty() const {
    return name_->text() != initial_.name || fee_->text() != initial_.fee || minOrder_->text() != initial_.minOrder ||
           active_ != initial_.active || pairs(polygon_) != initial_.polygon;
}

// Has to be called after each change of a field, the polygon or saving_, since nothing else
// updates the button or the sheet's question about unsaved changes. The walk up the parents finds
// no sheet while the form is still being built, and then just the button is set.
void DeliveryZoneFormSheet::refreshFooter() {
    saveButton_->setLoading(saving_);
    saveButton_->setEnabled(canManage() && !saving_ && isFormDirty());
    // Closing a changed form asks first.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *sheet = qobject_cast<QiroBottomSheet *>(w)) {
            sheet->setHasUnsavedChanges(isFormDirty());
            break;
        }
}

// Needs the full rebuild because the map area is a different widget with and without corners, and
// the clear button comes and goes with it.
void DeliveryZoneFormSheet::setPolygon(QList<DeliveryZonePoint> points) {
    polygon_ = std::move(points);
    rebuild();
    refreshFooter();
}

void DeliveryZoneFormSheet::setActive(bool on) {
    active_ = on;
    refreshFooter();
}

// The plain mean of the corners, not the centre of the area, so many corners on one side pull it
// there. Latitudes 35.0, 35.2 and 35.4 give 35.2. The empty case is split off first, as it would
// divide by zero.
DeliveryZonePoint DeliveryZoneFormSheet::centroid(const QList<DeliveryZonePoint> &points) {
    if (points.isEmpty()) return {35.6892, 51.389};
    double lat = 0, lng = 0;
    for (const auto &p : points) {
        lat += p.lat;
        lng += p.lng;
    }
    return {lat / points.size(), lng / points.size()};
}

// Throws away the body's widgets and builds them again from the form's state. What the user typed
// is kept, because the text lives in the controllers name_, fee_ and minOrder_, which belong to
// the form and not to the fields.
void DeliveryZoneFormSheet::rebuild() {
    auto *layout = static_cast<QVBoxLayout *>(body_->layout());
    clearLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppSpacing::md);
    auto *name = new AppTextField(name_, body_);
    name->setObjectName(QStringLiteral("zoneNameField"));
    name->setLabel(QStringLiteral("نام محدوده ارسال"));
    name->setHint(QStringLiteral("مثال: محدوده ۱ (مرکزی)"));
    // Not run here: save() asks for all validators under body_ at once. The optional minimum order
    // has none, and body() leaves it out when it holds no number.
    name->setValidator([](const QString &t) -> std::optional<QString> {
        if (t.trimmed().isEmpty()) return QStringLiteral("نام الزامی است");
        return std::nullopt;
    });
    layout->addWidget(name);
    auto *fee = new AppTextField(fee_, body_);
    fee->setObjectName(QStringLiteral("zoneFeeField"));
    fee->setLabel(QStringLiteral("هزینه ارسال (تومان)"));
    fee->setHint(QStringLiteral("مثال: ۳۵۰۰۰"));
    fee->setKeyboardType(AppKeyboardType::number);
    fee->setValidator([](const QString &t) -> std::optional<QString> {
        if (t.trimmed().isEmpty()) return QStringLiteral("هزینه ارسال الزامی است");
        if (!number_text::asDoubleOrNull(t)) return QStringLiteral("یک عدد معتبر وارد کنید");
        return std::nullopt;
    });
    layout->addWidget(fee);
    auto *minOrder = new AppTextField(minOrder_, body_);
    minOrder->setLabel(QStringLiteral("حداقل مبلغ سفارش (تومان - اختیاری)"));
    minOrder->setHint(QStringLiteral("مثال: ۱۵۰۰۰۰"));
    minOrder->setKeyboardType(AppKeyboardType::number);
    layout->addWidget(minOrder);
    auto *active = new AppSwitchListTile(QStringLiteral("محدوده فعال است"), active_, body_);
    active->setObjectName(QStringLiteral("zoneActiveSwitch"));
    active->setOnChanged([this](bool on) { setActive(on); });
    layout->addWidget(active);
    layout->addSpacing(8);
    auto *header = new QHBoxLayout;
    auto *areaTitle = new ThemedLabel(
        QStringLiteral("محدوده جغرافیایی روی نقشه"), AppTypography::font(14, 700),
        [](const ThemeData &t) { return t.colors.onSurface; }, body_);
    areaTitle->setElide(true);
    header->addWidget(areaTitle, 1);
    if (!polygon_.isEmpty()) {
        auto *clearAll =
            new AppButton(QStringLiteral("پاک‌سازی"), AppButtonType::dangerText, AppIcon::close, body_);
        clearAll->setObjectName(QStringLiteral("zoneClearPolygon"));
        connect(clearAll, &AppButton::clicked, this,
                [this] { QTimer::singleShot(0, this, [this] { setPolygon({}); }); });
        header->addWidget(clearAll);
    }
    layout->addLayout(header);
    auto *hint = new ThemedLabel(
        QStringLiteral(
            "برای تعیین و رسم محدوده ارسال به صورت تمام‌صفحه روی نقشه، روی بخش زیر ضربه بزنید."),
        AppTypography::font(12), [](const ThemeData &t) { return t.colors.onSurfaceVariant; }, body_);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    const auto open = [this] { common::spawn(openMapPicker(), QStringLiteral("zone map")); };
    if (polygon_.isEmpty()) {
        auto *panel = new ZoneDrawPanel(open, body_);
        panel->setObjectName(QStringLiteral("zoneDrawButton"));
        layout->addWidget(panel);
    } else {
        auto *box = new QWidget(body_);
        box->setObjectName(QStringLiteral("zonePreview"));
        box->setFixedHeight(180);
        // Map, count badge and tap layer share the one cell.
        auto *grid = new QGridLayout(box);
        grid->setContentsMargins(0, 0, 0, 0);
        auto *map = new TileMapView(ctx_.tiles.urlTemplates, box);
        map->setObjectName(QStringLiteral("zonePreviewMap"));
        map->setInteractive(false);
        const auto c = centroid(polygon_);
        map->setCenter(GeoPoint{c.lat, c.lng});
        map->setZoom(13.5);
        drawZone(map, polygon_, AppTheme::of(this));
        grid->addWidget(map, 0, 0);
        auto *badge = new PointCountBadge(polygon_.size(), box);
        // AlignAbsolute holds the badge at the physical right in a right-to-left layout too.
        grid->addWidget(badge, 0, 0, Qt::AlignTop | Qt::AlignRight | Qt::AlignAbsolute);
        auto *tap = new TapLayer(open, box, 12);
        grid->addWidget(tap, 0, 0);
        // The tap layer must lie above the map to receive taps and to paint the rounded frame over
        // the map's corners. The badge goes above that in turn, so the frame does not cover it.
        tap->raise();
        badge->raise();
        layout->addWidget(box);
    }
    if (zone_ && canManage()) {
        layout->addSpacing(16);
        auto *danger = new AppDangerZoneSection(
            QStringLiteral("حذف محدوده ارسال"),
            QStringLiteral("با حذف این محدوده ارسال، تعرفه و محدوده مشخص شده از این شعبه حذف خواهد شد."),
            QStringLiteral("حذف محدوده ارسال"), [this] { common::spawn(deleteZone(), QStringLiteral("delete zone")); },
            saving_, !saving_, body_);
        danger->setObjectName(QStringLiteral("deliveryZoneDanger"));
        layout->addWidget(danger);
    }
}

QCoro::Task<void> DeliveryZoneFormSheet::deleteZone() {
    if (!zone_ || !canManage()) co_return;
    // Taken before the first wait, as reading the member afterwards would already touch a form
    // that may be gone.
    const auto alive = alive_;
    const QString confirm = QStringLiteral("حذف محدوده ارسال");
    const QString message =
        QStringLiteral("آیا از حذف محدوده ارسال \"%1\" اطمینان دارید؟ این عملیات غیرقابل بازگشت است.").arg(zone_->name);
    const QString title = QStringLiteral("حذف محدوده");
    const QString cancel = QStringLiteral("انصراف");
    const bool ok = co_await AppConfirmDialog::show(this, confirm, message, title, cancel, true);
    if (!*alive || !ok) co_return;
    // The undo notice belongs to the page under the sheet, which stays.
    QWidget *host = window();
    if (branchId_)
        ctx_.venues.deliveryZoneMutations().deleteDeliveryZoneWithUndo(host, *branchId_, zone_->id, zone_->name);
    else
        ctx_.venues.deliveryZoneMutations().deleteVendorDeliveryZoneWithUndo(host, zone_->id, zone_->name);
    // Sent without waiting for the deletion, so the sheet closes at once while the undo notice
    // stays on the window beneath.
    emit deleted();
}

QCoro::Task<void> DeliveryZoneFormSheet::openMapPicker() {
    const auto alive = alive_;
    std::optional<QString> zoneId;
    // This id tells the picker which neighbour to leave out. A zone that carries a deliveryZoneId
    // is looked for under that one, any other under its own id.
    if (zone_) zoneId = zone_->deliveryZoneId ? zone_->deliveryZoneId : std::optional(zone_->id);
    DeviceLocationService *location = ctx_.deviceLocation;
    DeliveryZoneApi *api = &ctx_.venues.deliveryZoneApi();
    const DeliveryZoneMapPickerSheet::NearbyZonesFetch nearby = [api](double south, double west, double north,
                                                                      double east) {
        return api->getVendorDeliveryZonesIn(south, west, north, east);
    };
    common::Clock *clock = &ctx_.clock;
    const auto chosen = co_await DeliveryZoneMapPickerSheet::show(this, ctx_.tiles, zoneId, polygon_, location, nearby,
                                                                  clock, ctx_.geocoder);
    if (!*alive || !chosen) co_return;
    setPolygon(*chosen);
}

// Turns the fields into the data for creating or updating. Numbers are read back from the
// formatted text, and a minimum order that is empty or not a number is left out rather than sent
// as zero.
Json DeliveryZoneFormSheet::body() const {
    Json b = Json::object();
    b["name"] = name_->text().trimmed().toStdString();
    // For a branch the fee is sent in any case, with 0 for text that is no number; for the whole
    // vendor it is sent only when the field has text.
    if (branchId_ || !fee_->text().isEmpty()) b["delivery_fee"] = number_text::asDoubleOrNull(fee_->text()).value_or(0);
    if (const auto min = number_text::asDoubleOrNull(minOrder_->text())) b["min_order_amount"] = *min;
    b["is_active"] = active_;
    if (polygon_.size() >= 3) {
        Json points = Json::array();
        for (const auto &p : polygon_)
            points.push_back(Json{{"lat", p.lat}, {"lng", p.lng}});
        b["polygon"] = points;
    }
    return b;
}

QCoro::Task<void> DeliveryZoneFormSheet::save() {
    if (!AppTextField::validateAll(body_)) co_return;
    // No corners at all is accepted, as a zone may be saved without an area. One or two are an
    // unfinished drawing and are refused before anything is sent.
    if (polygon_.size() == 1 || polygon_.size() == 2) {
        QiroToast::showError(QStringLiteral("خطای محدوده نقشه"), this,
                             QStringLiteral("محدوده روی نقشه باید حداقل ۳ نقطه داشته باشد."));
        co_return;
    }
    // Set before the footer is refreshed, which disables the button, so a second click cannot send
    // the zone twice while the first request is waiting.
    saving_ = true;
    refreshFooter();
    const auto alive = alive_;
    const Json data = body();
    std::exception_ptr failure;
    DeliveryZoneMutations &mutations = ctx_.venues.deliveryZoneMutations();
    try {
        if (branchId_) {
            // These copies live in the coroutine's frame and stay valid during the wait even if
            // the form and its branchId_ and zone_ are destroyed.
            const QString branch = *branchId_;
            if (zone_) {
                const QString id = zone_->id;
                co_await mutations.updateDeliveryZone(branch, id, data);
            } else {
                co_await mutations.createDeliveryZone(branch, data);
            }
        } else {
            if (zone_) {
                const QString id = zone_->id;
                co_await mutations.updateVendorDeliveryZone(id, data);
            } else {
                co_await mutations.createVendorDeliveryZone(data);
            }
        }
    } catch (...) {
        // Kept instead of handled on the spot, so that one test of the alive flag below covers
        // both success and failure before the form is touched.
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (!failure) {
        // saving_ stays set on success: show() closes the sheet on this signal, and the button
        // must not come back to life in between.
        emit saved();
        co_return;
    }
    saving_ = false;
    refreshFooter();
    QString text;
    try {
        // Thrown again just to sort it by type. An AppError comes first and shows its own message,
        // while other standard exceptions are worded by userMessage().
        std::rethrow_exception(failure);
    } catch (const AppError &e) {
        text = e.message();
    } catch (const std::exception &e) {
        text = userMessage(e);
    }
    QiroToast::showError(QStringLiteral("خطا در ذخیره‌سازی"), this, text);
}

// Opens the form in a sheet and waits for it to close. The answer is true after a save or a delete
// alike, so the caller learns that the zones have changed but not how; leaving the form gives
// false.
QCoro::Task<bool> DeliveryZoneFormSheet::show(QWidget *context, VenuePageContext ctx, std::optional<QString> branchId,
                                              std::optional<DeliveryZone> zone) {
    auto builder = [ctx, branchId, zone]() -> QWidget * {
        auto *form = new DeliveryZoneFormSheet(ctx, branchId, zone);
        QiroBottomSheet::Params params;
        params.title = zone ? QStringLiteral("ویرایش محدوده ارسال") : QStringLiteral("ثبت محدوده ارسال جدید");
        params.subtitle = QStringLiteral("تعیین مشخصات و رسم محدوده جغرافیایی روی نقشه");
        params.body = form;
        params.footer = form->footer();
        auto *sheet = new QiroBottomSheet(std::move(params));
        QPointer<QiroBottomSheet> guard(sheet);
        // The sheet is the context object, so the connection ends with it, and the guard covers a
        // sheet that is already being destroyed.
        connect(form, &DeliveryZoneFormSheet::saved, sheet, [guard] {
            if (guard) guard->closeWith(QVariant(true));
        });
        connect(form, &DeliveryZoneFormSheet::deleted, sheet, [guard] {
            if (guard) guard->closeWith(QVariant(true));
        });
        return sheet;
    };
    const auto result = co_await QiroBottomSheet::show(context, builder);
    co_return result && result->toBool();
}

} // namespace qiro::app
