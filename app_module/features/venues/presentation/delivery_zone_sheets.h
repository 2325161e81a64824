#pragma once

#include "core/state/async_state.h"
#include "features/venues/data/delivery_zone_api.h"
#include "features/venues/presentation/venue_page_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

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

// The full-screen map on which a zone's area is drawn. A tap, or the button
// under the fixed centre pin, adds a corner snapped to the neighbouring
// zones; on the first corner it closes the ring. A tap on a corner selects
// it (the next tap moves it, delete removes it); a tap on an edge's middle
// inserts a corner there. Only a ring without crossing edges is confirmed.
class DeliveryZoneMapPickerSheet : public QWidget {
    Q_OBJECT
public:
    // With a location service, a my-location button; an empty zone starts
    // at the device's position when it can, without asking.
    // With a geocoder, a place search above the map moves it to a found place.
    DeliveryZoneMapPickerSheet(const GavrelTileLayer &tiles, QList<DeliveryZonePoint> points, QWidget *parent = nullptr,
                               DeviceLocationService *location = nullptr, GavrelGeocodingService *geocoder = nullptr);
    static QCoro::Task<std::optional<QList<DeliveryZonePoint>>>
    show(QWidget *context, GavrelTileLayer tiles, std::optional<QString> zoneId, QList<DeliveryZonePoint> points,
         DeviceLocationService *location = nullptr, QList<QList<DeliveryZonePoint>> neighbours = {},
         GavrelGeocodingService *geocoder = nullptr);
    using QWidget::show;

    // Moves the map to the device's position; never adds a point.
    QCoro::Task<void> fetchUserLocation(bool silent);
    AppIconButton *myLocationButton() const { return myLocation_; }

    void addPoint(double lat, double lng);
    // What a tap at this place does; the centre button taps the map's centre.
    void tapAt(const GeoPoint &at);
    void addAtCentre();
    // Removes the selected corner, else the last one.
    void removeLast();
    void setNeighbours(QList<QList<DeliveryZonePoint>> neighbours);
    int selectedIndex() const { return selected_; }
    bool isClosed() const { return closed_; }
    void clear();
    const QList<DeliveryZonePoint> &points() const { return points_; }
    TileMapView *map() const { return map_; }
    LocationSearchBox *searchBox() const { return search_; }

signals:
    void confirmed(const QList<DeliveryZonePoint> &points);

private:
    void redraw();
    void confirm();
    TileMapView *map_;
    QList<DeliveryZonePoint> points_;
    QList<QList<DeliveryZonePoint>> neighbours_;
    int selected_ = -1;
    bool closed_ = false;
    ThemedLabel *status_ = nullptr;
    LocationSearchBox *search_ = nullptr;
    DeviceLocationService *location_ = nullptr;
    AppIconButton *myLocation_ = nullptr;
    bool locating_ = false;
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
    // The areas of the same owner's other zones, as loaded so far.
    QList<QList<DeliveryZonePoint>> neighbourZones() const;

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
    AsyncState<QList<DeliveryZone>> &siblingZones() const;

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
