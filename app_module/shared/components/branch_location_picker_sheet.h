#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

#include "shared/components/location_search_box.h"
#include "shared/components/location_services.h"
#include "shared/components/tile_map_view.h"

namespace qiro::app {

class AppGpsBanner;
class AppIconButton;
class DeviceLocationService;

// Opens the map picker at a start point (none: the default centre) and
// completes with the chosen point, or none when closed without a choice.
// Forms take it as a function so tests can answer without a sheet.
using BranchLocationPicker =
    std::function<QCoro::Task<std::optional<GeoPoint>>(QWidget *context, std::optional<GeoPoint> initial)>;

// The full-screen map in which a branch position is picked: the user drags
// the map under a fixed centre pin and confirms.
class BranchLocationPickerSheet : public QWidget {
    Q_OBJECT
public:
    // With a geocoder, a place search sits over the map; with a location
    // service, a my-location button and the "turn location on" banner.
    BranchLocationPickerSheet(std::optional<GeoPoint> initial, const GavrelTileLayer &tiles, QWidget *parent = nullptr,
                              GavrelGeocodingService *geocoder = nullptr, DeviceLocationService *location = nullptr);

    static QCoro::Task<std::optional<GeoPoint>> show(QWidget *context, std::optional<double> latitude,
                                                     std::optional<double> longitude, GavrelTileLayer tiles,
                                                     GavrelGeocodingService *geocoder = nullptr,
                                                     DeviceLocationService *location = nullptr);
    using QWidget::show;
    // The picker as a function over a tile layer.
    static BranchLocationPicker picker(GavrelTileLayer tiles, GavrelGeocodingService *geocoder = nullptr,
                                       DeviceLocationService *location = nullptr);

    // Moves the map to the device's position; silent asks no questions.
    QCoro::Task<void> fetchUserLocation(bool silent);
    QCoro::Task<void> checkGpsStatus();
    bool isLocating() const { return locating_; }
    bool isGpsDisabled() const { return gpsDisabled_; }
    AppIconButton *myLocationButton() const { return myLocation_; }
    AppIconButton *zoomInButton() const { return zoomIn_; }
    AppIconButton *zoomOutButton() const { return zoomOut_; }
    AppGpsBanner *gpsBanner() const { return banner_; }
    // The place search, when there is a geocoder.
    LocationSearchBox *searchBox() const { return search_; }

    TileMapView *map() const { return map_; }
    GeoPoint chosenPoint() const { return map_->center(); }
    QWidget *confirmButton() const { return confirm_; }

signals:
    void confirmed(const GeoPoint &point);
    // A location request finished (with or without a position).
    void locatingFinished();

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    TileMapView *map_;
    QWidget *pin_;
    QWidget *confirm_;
    LocationSearchBox *search_ = nullptr;
    DeviceLocationService *location_ = nullptr;
    AppIconButton *myLocation_ = nullptr;
    QWidget *locatingRing_ = nullptr; // the turning ring while a fix is taken
    AppIconButton *zoomIn_ = nullptr;
    AppIconButton *zoomOut_ = nullptr;
    AppGpsBanner *banner_ = nullptr;
    bool locating_ = false;
    bool gpsDisabled_ = false;
    void refreshLocationControls();
    QCoro::Task<void> turnGpsOn();
};

} // namespace qiro::app
