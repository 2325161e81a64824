#pragma once

#include "core/state/async_state.h"
#include "features/venues/data/delivery_zone_api.h"
#include "features/venues/domain/zone_snap.h"
#include "features/venues/presentation/venue_page_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QBoxLayout;

#include <functional>
#include <memory>
#include <optional>

namespace qiro::common {
class Clock;
class Timer;
} // namespace qiro::common

namespace qiro::app {

class AppButton;
class AppIconButton;
class AppTextController;
class AppTextField;
class DeviceLocationService;
class GavrelGeocodingService;
class LocationSearchBox;
class ThemedLabel;
class TileMapView;
struct GeoPoint;

// The full-screen map on which a zone's area is drawn. The map moves under a
// pin fixed at its centre and the pin button records a corner there; a tap
// on the map never adds one. While the map moves, the pin snaps to the
// vendor's other zones around it (a chip says to what), and a new edge that
// crosses a neighbour's border gets a corner at each crossing. A tapped
// corner is selected and moved to the next recorded position; an edge's
// middle handle inserts a corner there. The editor returns what was drawn.
class DeliveryZoneMapPickerSheet : public QWidget {
    Q_OBJECT
public:
    // The vendor's zones inside the map's bounds (south, west, north, east).
    using NearbyZonesFetch =
        std::function<QCoro::Task<QList<DeliveryZone>>(double south, double west, double north, double east)>;

    // With a location service, a my-location button; an empty zone starts
    // at the device's position when it can, without asking.
    // With a geocoder, a place search above the map moves it to a found place.
    DeliveryZoneMapPickerSheet(const GavrelTileLayer &tiles, QList<DeliveryZonePoint> points, QWidget *parent = nullptr,
                               DeviceLocationService *location = nullptr, GavrelGeocodingService *geocoder = nullptr);
    ~DeliveryZoneMapPickerSheet() override;
    static QCoro::Task<std::optional<QList<DeliveryZonePoint>>>
    show(QWidget *context, GavrelTileLayer tiles, std::optional<QString> zoneId, QList<DeliveryZonePoint> points,
         DeviceLocationService *location = nullptr, NearbyZonesFetch nearby = {}, common::Clock *clock = nullptr,
         GavrelGeocodingService *geocoder = nullptr);
    using QWidget::show;

    // Where the neighbours come from; the zone being edited is left out.
    void setNearbySource(NearbyZonesFetch fetch, std::optional<QString> excludedZoneId, common::Clock &clock);
    QCoro::Task<void> fetchNearbyZones();
    const QList<DeliveryZone> &nearbyZones() const { return nearby_; }

    // Moves the map to the device's position; never adds a point.
    QCoro::Task<void> fetchUserLocation(bool silent);
    AppIconButton *myLocationButton() const { return myLocation_; }
    // The "turn location on" banner, shown while the device's location is off.
    QWidget *gpsBanner() const { return gpsBanner_; }
    QCoro::Task<void> checkGpsStatus();

    // What the controls do.
    void pinCurrentPoint();
    void tapVertex(int index);
    void insertPointAtMidpoint(int edge);
    void undoLastPoint();
    void clearPoints();
    void cancelVertexEdit();
    void tapMap(const GeoPoint &at);

    std::optional<zone_snap::SnapTarget> snapTarget() const { return snap_; }
    // The snap marker's chip, none without a target.
    QString snapChipText() const;
    static QString chipTextOf(const zone_snap::SnapTarget &target);
    int selectedIndex() const { return selected_ ? *selected_ : -1; }
    const QList<DeliveryZonePoint> &points() const { return points_; }
    TileMapView *map() const { return map_; }
    LocationSearchBox *searchBox() const { return search_; }
    AppButton *pinButton() const { return pin_; }
    QWidget *cancelEditButton() const;
    QWidget *selectionBanner() const { return banner_; }
    QString selectionBannerText() const;
    ThemedLabel *pointCountLabel() const { return count_; }
    // Screen places of the vertex markers' and the midpoint handles' centres.
    QPointF vertexMarkerAt(int index) const;
    QPointF midpointHandleAt(int edge) const;

signals:
    void confirmed(const QList<DeliveryZonePoint> &points);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showLocating(bool on);
    void onPositionChanged();
    void setSnapTarget(std::optional<zone_snap::SnapTarget> target);
    void setNearbyZones(const QList<DeliveryZone> &zones);
    void dismissSearch();
    void select(std::optional<int> index);
    void setPoints(const zone_snap::Path &path);
    zone_snap::Path path() const;
    QList<zone_snap::Neighbour> neighbours() const;
    void redraw();
    void refreshPinButton();
    void placeSnapChip();
    void paintOverlay(QPainter &p);

    TileMapView *map_;
    QWidget *overlay_ = nullptr;
    QList<DeliveryZonePoint> points_;
    QList<DeliveryZone> nearby_;
    std::optional<zone_snap::SnapTarget> snap_;
    std::optional<int> selected_;
    std::optional<zone_snap::LatLng> lastNearbyFetchCenter_;
    NearbyZonesFetch fetchNearby_;
    std::optional<QString> excludedZoneId_;
    std::unique_ptr<common::Timer> nearbyFetchDebounce_;
    QWidget *centrePin_ = nullptr;
    QWidget *chip_ = nullptr;
    ThemedLabel *chipText_ = nullptr;
    QWidget *banner_ = nullptr;
    ThemedLabel *bannerText_ = nullptr;
    AppButton *pin_ = nullptr;
    AppIconButton *cancelEdit_ = nullptr;
    QBoxLayout *status_ = nullptr;
    ThemedLabel *count_ = nullptr;
    AppButton *undo_ = nullptr;
    AppButton *clear_ = nullptr;
    LocationSearchBox *search_ = nullptr;
    DeviceLocationService *location_ = nullptr;
    AppIconButton *myLocation_ = nullptr;
    QWidget *locatingRing_ = nullptr;
    bool locating_ = false;
    QWidget *gpsBanner_ = nullptr;
    bool gpsOff_ = false;
    void refreshGpsBanner();
    QCoro::Task<void> turnGpsOn();
};

// Creates or edits one delivery zone of a branch (or of the vendor): name,
// fee, minimum order, active flag and its area drawn on the map.
class DeliveryZoneFormSheet : public QWidget {
    Q_OBJECT
public:
    DeliveryZoneFormSheet(VenuePageContext ctx, std::optional<QString> branchId, std::optional<DeliveryZone> zone,
                          QWidget *parent = nullptr);
    ~DeliveryZoneFormSheet() override;

    // True after a save.
    static QCoro::Task<bool> show(QWidget *context, VenuePageContext ctx, std::optional<QString> branchId,
                                  std::optional<DeliveryZone> zone = std::nullopt);
    using QWidget::show;

    QCoro::Task<void> save();
    // Edit mode with the manage right: asks, then deletes with undo.
    QCoro::Task<void> deleteZone();
    QCoro::Task<void> openMapPicker();
    bool isFormDirty() const;
    bool isSaving() const { return saving_; }
    void setPolygon(QList<DeliveryZonePoint> points);
    void setActive(bool on);
    const QList<DeliveryZonePoint> &polygon() const { return polygon_; }
    // The body a save sends.
    common::json::Json body() const;
    static DeliveryZonePoint centroid(const QList<DeliveryZonePoint> &points);

    AppTextController *nameText() const { return name_; }
    AppTextController *feeText() const { return fee_; }
    AppTextController *minOrderText() const { return minOrder_; }
    AppButton *saveButton() const { return saveButton_; }
    QWidget *footer() const { return footer_; }

signals:
    void saved();
    void deleted();

private:
    void rebuild();
    void refreshFooter();
    bool canManage() const;

    VenuePageContext ctx_;
    std::optional<QString> branchId_;
    std::optional<DeliveryZone> zone_;
    AppTextController *name_;
    AppTextController *fee_;
    AppTextController *minOrder_;
    QList<DeliveryZonePoint> polygon_;
    bool active_ = true;
    bool saving_ = false;
    struct Snapshot {
        QString name, fee, minOrder;
        bool active = true;
        QList<QPair<double, double>> polygon;
    } initial_;
    QWidget *body_;
    QWidget *footer_;
    AppButton *saveButton_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app
