/*
 * Draws and edits a delivery area as a list of corners over a tile map, inside a bottom sheet. The
 * middle of the map is the cursor: moving the map looks for a snap target, and the pin button
 * records that target, or else the centre, as a corner. Taps on corners and edge handles select or
 * insert corners instead. Edits change points_ and then call select(), which ends in redraw(), so
 * the map, labels and buttons follow the new state. Slow work runs in coroutines that check a
 * QPointer before touching the sheet again after a wait. show() wraps the editor and returns the
 * confirmed corners.
 */
#include "features/venues/presentation/delivery_zone_points.h"
#include "features/venues/presentation/delivery_zone_sheets.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/text/persian_digits.h"
#include "core/platform/location/device_location_service.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/app_text_field.h"
#include "shared/components/location_search_box.h"
#include "shared/components/location_services.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/tile_map_view.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/section_cards.h"
#include "shared/widgets/themed_label.h"

#include "common/async/spawn.h"
#include "features/venues/state/delivery_zone_mutations.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qiro::app {

using common::json::Json;

namespace {

// The fixed pin at the map's centre: the place the centre button records.
class ZoneCentrePin : public QWidget {
public:
    explicit ZoneCentrePin(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("deliveryZoneCentrePin"));
        // Without this the pin would swallow taps and drags made on the middle of the map.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.colors.error, 2.5));
        // Four arms stop 4 px short of the middle (14, 14), so the dot of radius 3 marks the exact
        // point without the lines covering it.
        p.drawLine(QPointF(14, 2), QPointF(14, 10));
        p.drawLine(QPointF(14, 18), QPointF(14, 26));
        p.drawLine(QPointF(2, 14), QPointF(10, 14));
        p.drawLine(QPointF(18, 14), QPointF(26, 14));
        p.setBrush(t.colors.error);
        p.drawEllipse(QPointF(14, 14), 3, 3);
    }
};

namespace {

// Starting centre when there are no corners yet; a silent location request made just after
// construction may move the map away from it.
constexpr double kZoneDefaultLat = 35.6892;
constexpr double kZoneDefaultLng = 51.389;
// Below this zoom no neighbours are fetched, those already held are dropped and snapping is off.
constexpr double kNearbyMinZoom = 8;
constexpr int kVertexReach = 16; // px around a corner marker that select it
constexpr int kHandleReach = 13; // px around an edge's middle handle

zone_snap::LatLng latLngOf(const GeoPoint &g) { return {g.latitude, g.longitude}; }
GeoPoint geoOf(const zone_snap::LatLng &p) { return {p.lat, p.lng}; }

// Ten colours that tell the neighbours apart, picked by list position.
QColor neighbourColor(const ThemeData &t, qsizetype index) {
    static const QRgb light[10] = {0x1E88E5, 0xE53935, 0x43A047, 0xFB8C00, 0x8E24AA,
                                   0x00897B, 0xD81B60, 0x6D4C41, 0x3949AB, 0x9E9D24};
    static const QRgb dark[10] = {0x64B5F6, 0xEF9A9A, 0x81C784, 0xFFB74D, 0xCE93D8,
                                  0x4DB6AC, 0xF48FB1, 0xBCAAA4, 0x9FA8DA, 0xDCE775};
    // The index wraps, so the eleventh zone (index 10) shares the colour of the first. redraw()
    // and paintOverlay() both pass the position in nearby_, which keeps a zone's name label in the
    // colour of its area.
    return QColor(t.isDark ? dark[index % 10] : light[index % 10]);
}

// Paints the corners, handles, neighbour names and snap marker over the tiles.
class ZoneEditorOverlay : public QWidget {
public:
    ZoneEditorOverlay(std::function<void(QPainter &)> paint, QWidget *parent)
        : QWidget(parent), paint_(std::move(paint)) {
        // The overlay covers the whole map, so it must let the mouse through for panning and
        // tapping to work.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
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
        // The role is resolved at paint time, so a repaint after a theme change picks up the new
        // colour.
        p.setBrush(fill_(AppTheme::of(this)));
        p.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }

private:
    ThemedLabel::ColorRole fill_;
    qreal radius_;
};

} // namespace

} // namespace

// location and geocoder may be null, and the controls that need them are then not created.
// location is kept as a plain pointer and used by later coroutines, so the service must outlive
// the sheet. The order below matters: signal handlers and redraw() reach into widgets created
// along the way.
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
        search_ = new LocationSearchBox(
            *geocoder, [this] { return map_->center(); }, this);
        search_->setObjectName(QStringLiteral("deliveryZoneSearch"));
        search_->field()->setHint(QStringLiteral("جستجوی شهر، استان، منطقه..."));
        // A picked place is fetched for at once instead of waiting for the movement timer, because
        // the jump usually lands in an area whose zones are not loaded.
        connect(search_, &LocationSearchBox::picked, this, [this](const LocationSearchResult &r) {
            dismissSearch();
            map_->setCenter(GeoPoint{r.lat, r.lng});
            map_->setZoom(15.5);
            common::spawn(fetchNearbyZones(), QStringLiteral("zone map: nearby"));
        });
        v->addWidget(search_);
    }
    map_->setInteractive(true);
    map_->setZoomLimits(4, 18);
    map_->setCenter(points_.isEmpty() ? GeoPoint{kZoneDefaultLat, kZoneDefaultLng}
                                      : GeoPoint{points_.first().lat, points_.first().lng});
    map_->setZoom(13.5);
    // Connected after the starting centre and zoom are set, because onPositionChanged() uses the
    // overlay, centre pin and chip, which are created further down.
    connect(map_, &TileMapView::tapped, this, [this](const GeoPoint &at) { tapMap(at); });
    connect(map_, &TileMapView::centerChanged, this, [this] { onPositionChanged(); });
    connect(map_, &TileMapView::zoomChanged, this, [this] { onPositionChanged(); });
    v->addWidget(map_, 1);

    // The overlay is a child of the map but in no layout; eventFilter() keeps it at the map's
    // size. It is created before the other map children so that the banners and buttons stack
    // above it.
    overlay_ = new ZoneEditorOverlay([this](QPainter &p) { paintOverlay(p); }, map_);
    overlay_->setObjectName(QStringLiteral("deliveryZoneOverlay"));
    map_->installEventFilter(this);
    // The controls on the map share the single cell (0, 0) and are kept apart by alignment alone,
    // so they can float over the map without dividing it into rows.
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
                // Drops the flag without asking the device, so the banner stays away until a later
                // checkGpsStatus() finds location off again.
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
    // Buttons are parented to the map explicitly, since the side layout joins the grid only after
    // they have been added.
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
    // AlignAbsolute keeps the column at the physical left; without it a right-to-left layout would
    // mirror it to the other side.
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

    // The chip belongs to no layout, because it follows a point on the map; placeSnapChip() sizes
    // and moves it.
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
    connect(confirm, &AppButton::clicked, this, [this] { emit confirmed(points_); });
    v->addWidget(confirm);

    QPointer<DeliveryZoneMapPickerSheet> self(this);
    const bool locate = points_.isEmpty() && location_;
    // Waits for the event loop so that the caller can finish setting up first: show() calls
    // setNearbySource() after this constructor returns, and a fetch started here directly would
    // find no source.
    QTimer::singleShot(0, this, [self, locate] {
        if (!self) return;
        // The coroutine lambda takes its values as parameters, which are copied into the
        // coroutine's frame. Captures would live in the temporary lambda and be gone after the
        // first suspension.
        common::spawn(
            [](QPointer<DeliveryZoneMapPickerSheet> sheet, bool locateFirst) -> QCoro::Task<void> {
                // Locating comes first because it may move the map, and the zones are then fetched
                // for the place where it ends up. The sheet can be destroyed during a wait, hence
                // the new check before each later step.
                if (locateFirst) co_await sheet->fetchUserLocation(true);
                if (sheet) co_await sheet->checkGpsStatus();
                if (sheet) co_await sheet->fetchNearbyZones();
            }(self, locate),
            QStringLiteral("zone map: start"));
    });
    // Must stay last: it writes to the count, undo, clear and pin widgets and to the overlay,
    // which all have to exist.
    redraw();
}

DeliveryZoneMapPickerSheet::~DeliveryZoneMapPickerSheet() = default;

// Turns on neighbour loading. Until this is called fetchNearbyZones() returns at once and, with no
// timer, moving the map schedules nothing. The excluded id keeps the zone being edited from
// showing up, and being snapped to, as its own neighbour; nullopt excludes nothing.
void DeliveryZoneMapPickerSheet::setNearbySource(NearbyZonesFetch fetch, std::optional<QString> excludedZoneId,
                                                 common::Clock &clock) {
    fetchNearby_ = std::move(fetch);
    excludedZoneId_ = std::move(excludedZoneId);
    nearbyFetchDebounce_ = clock.createTimer();
    nearbyFetchDebounce_->onTimeout([this] { common::spawn(fetchNearbyZones(), QStringLiteral("zone map: nearby")); });
}

// Asks for the zones in the visible rectangle and replaces the held neighbours with the answer.
// The zoom is tested here too, since the timer may fire after the user has zoomed out and other
// callers do not test it.
QCoro::Task<void> DeliveryZoneMapPickerSheet::fetchNearbyZones() {
    if (!fetchNearby_ || map_->zoom() < kNearbyMinZoom) co_return;
    QPointer<DeliveryZoneMapPickerSheet> self(this);
    const GeoPoint a = map_->toGeo(QPointF(0, 0));
    const GeoPoint b = map_->toGeo(QPointF(map_->width(), map_->height()));
    // The top-left pixel has the larger latitude because screen y grows downwards, so the corners
    // are sorted into south, west, north, east instead of relying on their order.
    const double south = std::min(a.latitude, b.latitude), north = std::max(a.latitude, b.latitude);
    const double west = std::min(a.longitude, b.longitude), east = std::max(a.longitude, b.longitude);
    // A copy in the coroutine's frame keeps the callback alive while it is awaited, even if the
    // sheet and its member are destroyed meanwhile.
    const NearbyZonesFetch fetch = fetchNearby_;
    QList<DeliveryZone> zones;
    try {
        zones = co_await fetch(south, west, north, east);
    } catch (const common::WaitAbandoned &) {
        // An abandoned wait is not a failed fetch; it has to pass the catch-all below and reach
        // the awaiting code.
        throw;
    } catch (...) {
        co_return; // the editor works on with the neighbours it had
    }
    if (!self) co_return;
    setNearbyZones(zones);
    // Recorded only after a successful fetch, so a failed one does not count as coverage and a
    // later move can try again.
    lastNearbyFetchCenter_ = latLngOf(map_->center());
}

// Keeps zones with at least three corners, as fewer enclose no area, and leaves out the excluded
// id. With zones of 5, 2 and 4 corners, the first and third remain. The order of the rest is kept,
// and colours depend on it.
void DeliveryZoneMapPickerSheet::setNearbyZones(const QList<DeliveryZone> &zones) {
    nearby_.clear();
    for (const DeliveryZone &z : zones)
        if (z.polygon.size() >= 3 && (!excludedZoneId_ || z.id != *excludedZoneId_)) nearby_ << z;
    redraw();
}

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

// Replaces the corners without repainting or touching the selection. Callers must follow it with
// select(), which does both; until then selected_ may not match the new list.
void DeliveryZoneMapPickerSheet::setPoints(const zone_snap::Path &path) {
    points_.clear();
    for (const zone_snap::LatLng &p : path)
        points_ << DeliveryZonePoint{p.lat, p.lng};
}

// Runs on both centre and zoom changes. The overlay is repainted first because its shapes sit at
// geographic points whose screen positions have just moved.
void DeliveryZoneMapPickerSheet::onPositionChanged() {
    overlay_->update();
    if (map_->zoom() < kNearbyMinZoom) {
        if (!nearby_.isEmpty()) {
            nearby_.clear();
            redraw();
        }
        // Forgetting the last centre makes the next move at sufficient zoom schedule a fetch at
        // whatever distance, which is needed as the neighbours are gone.
        lastNearbyFetchCenter_.reset();
        setSnapTarget(std::nullopt);
        return;
    }
    const zone_snap::LatLng c = latLngOf(map_->center());
    // The distance is rounded to whole kilometres before the test, so the real threshold is 4.5
    // km: 4,400 m rounds to 4 and waits, 4,500 m rounds to 5 and schedules a fetch. With no
    // earlier fetch the distance does not matter.
    if (nearbyFetchDebounce_ &&
        (!lastNearbyFetchCenter_ || std::round(zone_snap::distanceMetres(c, *lastNearbyFetchCenter_) / 1000.0) >= 5)) {
        // Restarting the timer on each such move delays the request until the map has been still
        // for 500 ms, instead of sending one per step of a drag.
        nearbyFetchDebounce_->stop();
        nearbyFetchDebounce_->start(std::chrono::milliseconds(500), true);
    }
    setSnapTarget(zone_snap::resolveSnapTarget(c, path(), selected_.has_value(), neighbours()));
    // Needed although setSnapTarget() places the chip as well: that method returns early when the
    // target is unchanged, yet the map has moved beneath the chip.
    placeSnapChip();
}

// Stores the target and switches between centre pin and chip. An unchanged target, including none
// to none, returns early, which spares the widgets an update on each step of a drag.
void DeliveryZoneMapPickerSheet::setSnapTarget(std::optional<zone_snap::SnapTarget> target) {
    const bool same = (!target && !snap_) || (target && snap_ && target->sameAs(*snap_));
    if (same) return;
    snap_ = std::move(target);
    // While snapped, the point to be recorded is the target and not the centre, so the centre pin
    // is hidden and the overlay draws a marker on the target.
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

QString DeliveryZoneMapPickerSheet::chipTextOf(const zone_snap::SnapTarget &target) {
    using zone_snap::SnapTargetType;
    const QString label = target.label.value_or(QString());
    // Adds the label after a space, and leaves out the space when the target has no label.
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
    // isHidden() tells whether the banner itself was hidden, so the text is also reported while
    // the sheet is not on screen; isVisible() would be false then.
    return banner_->isHidden() ? QString() : bannerText_->text();
}

void DeliveryZoneMapPickerSheet::placeSnapChip() {
    if (!snap_) return;
    // Above the snap pin, which stands on the target's point.
    const QPointF at = map_->toScreen(geoOf(snap_->point));
    chip_->adjustSize();
    // Centres the chip above the target in map coordinates. For a target at (200, 300) and a 100
    // by 24 chip it moves to (150, 236), so its bottom edge is at 260, just over the snap pin's
    // top at 262.
    chip_->move(int(at.x() - chip_->width() / 2.0), int(at.y() - 40 - chip_->height()));
}

// Brings the pin button in line with what pinCurrentPoint() will do. A selected corner wins over a
// snap target, because pressing then moves that corner even if the new place is snapped.
void DeliveryZoneMapPickerSheet::refreshPinButton() {
    if (selected_) {
        // Indexes start at 0 but corners are numbered from 1, so index 2 is shown as point 3.
        pin_->setText(QStringLiteral("ثبت تغییر موقعیت نقطه ") + common::toPersianDigits(*selected_ + 1));
        pin_->setLeadingIcon(AppIcon::check);
        pin_->setFillOverride(
            [](const ThemeData &t) { return t.colors.tertiary.isValid() ? t.colors.tertiary : t.colors.secondary; });
    } else if (!snap_) {
        pin_->setText(QStringLiteral("ثبت نقطه در موقعیت فعلی"));
        pin_->setLeadingIcon(AppIcon::addLocation);
        // An empty role takes back the colour set while a corner was selected.
        pin_->setFillOverride({});
    } else {
        pin_->setText(QStringLiteral("ثبت نقطه (متصل به مرز)"));
        pin_->setLeadingIcon(AppIcon::sparkle);
        pin_->setFillOverride({});
    }
    // The three texts differ in width, so the row has to be laid out again.
    pin_->updateGeometry();
    cancelEdit_->setVisible(selected_.has_value());
}

void DeliveryZoneMapPickerSheet::dismissSearch() {
    // search_ is created only with a geocoder, and the check here lets callers ignore that.
    if (search_) search_->dismiss();
}

// The one place that changes the selection. Because it ends in redraw(), edits also finish with it
// to show their new corners. The index must be valid for points_ at the time of the call.
void DeliveryZoneMapPickerSheet::select(std::optional<int> index) {
    selected_ = index;
    if (selected_) {
        bannerText_->setText(
            QStringLiteral("نقطه ") + QString::number(*selected_ + 1) +
            QStringLiteral(" انتخاب شد؛ نقشه را روی موقعیت جدید حرکت داده و دکمه «ثبت تغییر موقعیت» را بزنید."));
    }
    banner_->setVisible(selected_.has_value());
    refreshGpsBanner();
    redraw();
}

void DeliveryZoneMapPickerSheet::refreshGpsBanner() {
    // Both banners take the top of the map, so a selection hides this one; gpsOff_ is kept, and it
    // returns when the selection ends.
    if (gpsBanner_) gpsBanner_->setVisible(gpsOff_ && !selected_);
}

QCoro::Task<void> DeliveryZoneMapPickerSheet::checkGpsStatus() {
    if (!location_) co_return;
    QPointer<DeliveryZoneMapPickerSheet> self(this);
    DeviceLocationService *service = location_;
    const bool on = co_await service->isGpsEnabled();
    // The sheet may have been closed during the wait; members may be touched only after this
    // check.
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
    // Coming back from the settings does not prove that location was turned on, so the device is
    // asked again and the banner follows the answer.
    co_await checkGpsStatus();
}

// Records the snap target if there is one, otherwise the map's centre. Without a selection the
// point is appended; with one it replaces that corner. The crossing fix works on a copy of the
// path, which is stored once it is finished.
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
    // The index is valid here because the methods that change points_ end with select(), so a
    // selection from an older list does not survive.
    const int k = *selected_;
    next[k] = point;
    zone_snap::fixEdgeCrossingsForRelocatedVertex(next, k, around);
    setPoints(next);
    select(std::nullopt);
}

void DeliveryZoneMapPickerSheet::tapVertex(int index) {
    if (index < 0 || index >= points_.size()) return;
    // Tapping the selected corner again clears the selection.
    select(selected_ == index ? std::nullopt : std::optional<int>(index));
}

// Adds a corner halfway along an edge and selects it, so the next press of the pin button moves
// it. Edge i runs from corner i to corner i + 1, and the last edge closes back to corner 0.
void DeliveryZoneMapPickerSheet::insertPointAtMidpoint(int edge) {
    dismissSearch();
    const qsizetype n = points_.size();
    // Two corners have one edge, since edge 1 would be the same line backwards; from three on
    // there are as many edges as corners.
    if (n < 2 || edge < 0 || edge >= (n == 2 ? 1 : n)) return;
    zone_snap::Path next = path();
    const zone_snap::LatLng a = next[edge], b = next[(edge + 1) % n];
    // With 4 corners, edge 3 joins corner 3 to corner 0, and the new corner goes in at index 4,
    // the end of the list.
    next.insert(edge + 1, zone_snap::LatLng{(a.lat + b.lat) / 2, (a.lng + b.lng) / 2});
    // The fix reports the index of the new corner in the corrected path, and that index is the one
    // to select.
    const int at = zone_snap::fixEdgeCrossingsForRelocatedVertex(next, edge + 1, neighbours());
    setPoints(next);
    select(at);
}

void DeliveryZoneMapPickerSheet::undoLastPoint() {
    if (points_.isEmpty()) return;
    // Removes the last corner in list order. After an insertion on an edge this need not be the
    // newest one.
    points_.removeLast();
    select(std::nullopt);
}

void DeliveryZoneMapPickerSheet::clearPoints() {
    points_.clear();
    select(std::nullopt);
}

// A move is written only by pinCurrentPoint(), so cancelling has nothing to restore. A corner
// inserted through a handle stays in the list.
void DeliveryZoneMapPickerSheet::cancelVertexEdit() { select(std::nullopt); }

// Used for both painting and hit testing, which keeps the tappable spot on the drawn corner. The
// index must be within points_.
QPointF DeliveryZoneMapPickerSheet::vertexMarkerAt(int index) const {
    const DeliveryZonePoint &p = points_.at(index);
    return map_->toScreen(GeoPoint{p.lat, p.lng});
}

QPointF DeliveryZoneMapPickerSheet::midpointHandleAt(int edge) const {
    const DeliveryZonePoint &a = points_.at(edge);
    const DeliveryZonePoint &b = points_.at((edge + 1) % points_.size());
    // The same average as in insertPointAtMidpoint(), so the new corner starts where the handle
    // was drawn, unless the crossing fix changes the path.
    return map_->toScreen(GeoPoint{(a.lat + b.lat) / 2, (a.lng + b.lng) / 2});
}

// Decides what a tap means: a corner, then an edge handle, then the bare map, which closes the
// search and clears the selection. The point is turned back into pixels so that the reach stays
// the same at each zoom.
void DeliveryZoneMapPickerSheet::tapMap(const GeoPoint &at) {
    // Corners and handles are drawn over the map and take their own taps.
    const QPointF tap = map_->toScreen(at);
    const auto near = [&tap](QPointF p, int reach) { return QLineF(tap, p).length() <= reach; };
    // Goes from last to first because later corners are painted over earlier ones, so the topmost
    // of two overlapping corners gets the tap. Corners come before handles for the same reason.
    for (qsizetype i = points_.size() - 1; i >= 0; --i)
        if (near(vertexMarkerAt(int(i)), kVertexReach)) return tapVertex(int(i));
    // Gives 0 handles for fewer than two corners, 1 for two, and n for n corners from three on,
    // including the closing edge. paintOverlay() uses the same rule, and the two must stay alike.
    const qsizetype handles = points_.size() < 2 ? 0 : points_.size() == 2 ? 1 : points_.size();
    for (qsizetype i = 0; i < handles; ++i)
        if (near(midpointHandleAt(int(i)), kHandleReach)) return insertPointAtMidpoint(int(i));
    dismissSearch();
    select(std::nullopt);
}

void DeliveryZoneMapPickerSheet::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // At 439 px the count stands above the buttons; at 440 px they share a row.
    status_->setDirection(width() < 440 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

bool DeliveryZoneMapPickerSheet::eventFilter(QObject *watched, QEvent *event) {
    if (watched == map_ && event->type() == QEvent::Resize) {
        // The map already has its new size when the resize event arrives. The event is passed on
        // below, so the map still handles it itself.
        overlay_->setGeometry(map_->rect());
        placeSnapChip();
    }
    return QWidget::eventFilter(watched, event);
}

// Brings the map's areas, the count and the buttons in line with points_, nearby_ and selected_.
// It changes none of these, so it can be called after whatever edit was made.
void DeliveryZoneMapPickerSheet::redraw() {
    const ThemeData &t = AppTheme::of(this);
    QList<TileMapView::Polygon> polygons;
    for (qsizetype i = 0; i < nearby_.size(); ++i) {
        const QColor color = neighbourColor(t, i);
        polygons << TileMapView::Polygon{geo(nearby_[i].polygon), withOpacity(color, 0.16), color, 1.5};
    }
    // One or two corners enclose nothing, so no area is drawn for them; the overlay still shows
    // the corners.
    if (points_.size() >= 3)
        polygons << TileMapView::Polygon{geo(points_), withOpacity(t.colors.primary, 0.25), t.colors.primary, 2.5};
    map_->setPolygons(polygons);
    // The corners are painted by the overlay and not as markers of the map.
    map_->setMarkers({});
    // The editor's count, corner numbers and banner are in plain digits; the pin button's follows the house rule.
    count_->setText(QString::number(points_.size()) + QStringLiteral(" نقطه ثبت شده"));
    const bool enough = points_.size() >= 3;
    count_->setColorRole(enough
                             ? ThemedLabel::ColorRole([](const ThemeData &th) { return th.colors.primary; })
                             : ThemedLabel::ColorRole([](const ThemeData &th) { return th.colors.onSurfaceVariant; }));
    undo_->setEnabled(!points_.isEmpty());
    clear_->setEnabled(!points_.isEmpty());
    refreshPinButton();
    overlay_->update();
}

// Called from the overlay's paint event. Positions are worked out anew on each paint, so shapes
// follow the map with no stored coordinates. Later parts cover earlier ones: names, handles,
// corners, then the snap marker; tapMap() relies on corners lying over handles.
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
        // The box leaves 7 px beside the text on both sides and is centred on the zone's middle in
        // two steps. A name 46 px wide at (200, 100) gets a box from x 170 to 230 and y 90 to 110.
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
        // An empty selection compares unequal to each index, so no corner is marked when none is
        // selected.
        const bool chosen = selected_ == i;
        // Both radii stay within kVertexReach, so a tap on the drawn circle counts as a tap on the
        // corner.
        const qreal r = chosen ? 15 : 11;
        p.setPen(QPen(t.colors.surface, 2));
        p.setBrush(chosen ? t.colors.tertiary : t.colors.primary);
        p.drawEllipse(c, r, r);
        const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
        if (chosen) {
            AppIcons::paint(p, AppIcon::edit, box.adjusted(6, 6, -6, -6), t.colors.onTertiary);
        } else {
            p.setPen(t.colors.onPrimary);
            p.drawText(box, Qt::AlignCenter, QString::number(i + 1));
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
        // The outline starts at the tip on the target, curves up the left side to 26 px above it,
        // passes over the top by a half circle of radius 12 and comes down the right side as a
        // mirror image. The pin is therefore 38 px high, which is why placeSnapChip() keeps 40 px
        // free.
        pin.cubicTo(at + QPointF(-4, -10), at + QPointF(-12, -18), at + QPointF(-12, -26));
        pin.arcTo(QRectF(at.x() - 12, at.y() - 38, 24, 24), 180, -180);
        pin.cubicTo(at + QPointF(12, -18), at + QPointF(4, -10), at);
        p.setPen(QPen(t.colors.surface, 1.5));
        p.setBrush(t.colors.primary);
        p.drawPath(pin);
        p.setBrush(t.colors.surface);
        p.setPen(Qt::NoPen);
        // Centred 26 px above the tip, the same centre as the half circle of the pin's head.
        p.drawEllipse(at + QPointF(0, -26), 4.5, 4.5);
    }
}

void DeliveryZoneMapPickerSheet::showLocating(bool on) {
    // The button exists only when there is a location service.
    if (!myLocation_) return;
    myLocation_->setEnabled(!on);
    // While a fix is taken a small ring turns in the button's place.
    myLocation_->setIcon(on ? AppIcon::none : AppIcon::myLocation);
    // The ring is made on first use and then kept, being shown or hidden by later calls.
    if (!locatingRing_) {
        locatingRing_ = new AppSpinner(20, myLocation_);
        locatingRing_->setObjectName(QStringLiteral("deliveryZoneLocating"));
        locatingRing_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Centres the 20 px ring in the button; in a button 44 px wide it starts at 12.
    locatingRing_->move((myLocation_->width() - 20) / 2, (myLocation_->height() - 20) / 2);
    locatingRing_->setVisible(on);
}

// Moves the map to the device's position and loads the zones there. silent is used for the
// automatic request at start and keeps the service from prompting; the button passes false. A
// request made while another is running is ignored.
QCoro::Task<void> DeliveryZoneMapPickerSheet::fetchUserLocation(bool silent) {
    if (!location_ || locating_) co_return;
    QPointer<DeliveryZoneMapPickerSheet> self(this);
    locating_ = true;
    showLocating(true);
    DeviceLocationService *service = location_;
    const bool allowPrompt = !silent;
    const std::optional<DevicePosition> position = co_await service->getCurrentLocation(this, allowPrompt);
    if (!self) co_return;
    // Reset before the position is tested, so the button works again even when no position came
    // back.
    locating_ = false;
    showLocating(false);
    if (!position) co_return;
    map_->setCenter(GeoPoint{position->latitude, position->longitude});
    map_->setZoom(13.5);
    co_await fetchNearbyZones();
}

// Opens the editor in a full-screen sheet and waits for it to close. nullopt means it was closed
// without confirming; a confirmed drawing with no corners returns an empty list, so callers can
// tell the two apart.
QCoro::Task<std::optional<QList<DeliveryZonePoint>>>
DeliveryZoneMapPickerSheet::show(QWidget *context, GavrelTileLayer tiles, std::optional<QString> zoneId,
                                 QList<DeliveryZonePoint> points, DeviceLocationService *location,
                                 NearbyZonesFetch nearby, common::Clock *clock, GavrelGeocodingService *geocoder) {
    // Shared between the confirm handler, which fills it, and this coroutine, which reads it after
    // the sheet has closed and its widgets may be gone.
    auto result = std::make_shared<std::optional<QList<DeliveryZonePoint>>>();
    auto builder = [tiles, points, result, location, nearby, clock, zoneId, geocoder]() -> QWidget * {
        QiroBottomSheet::Params params;
        params.title = QStringLiteral("رسم محدوده ارسال");
        params.isFullScreen = true;
        params.disableScroll = true;
        auto *body = new DeliveryZoneMapPickerSheet(tiles, points, nullptr, location, geocoder);
        // Neighbours need both the fetch and a clock for the timer; with either one missing the
        // editor works without them.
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
    // Only closeWith(true) from the confirm handler counts; an empty or false result is treated as
    // a cancel.
    if (!closed || !closed->toBool()) co_return std::nullopt;
    co_return *result;
}

} // namespace qiro::app
