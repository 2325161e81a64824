#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

#include "shared/components/location_search_box.h"
#include "shared/components/location_services.h"
#include "shared/components/tile_map_view.h"

namespace qiro::app {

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
    // With a geocoder, a place search sits over the map.
    BranchLocationPickerSheet(std::optional<GeoPoint> initial, const GavrelTileLayer &tiles, QWidget *parent = nullptr,
                              GavrelGeocodingService *geocoder = nullptr);

    static QCoro::Task<std::optional<GeoPoint>> show(QWidget *context, std::optional<double> latitude,
                                                     std::optional<double> longitude, GavrelTileLayer tiles,
                                                     GavrelGeocodingService *geocoder = nullptr);
    using QWidget::show;
    // The picker as a function over a tile layer.
    static BranchLocationPicker picker(GavrelTileLayer tiles, GavrelGeocodingService *geocoder = nullptr);
    // The place search, when there is a geocoder.
    LocationSearchBox *searchBox() const { return search_; }

    TileMapView *map() const { return map_; }
    GeoPoint chosenPoint() const { return map_->center(); }
    QWidget *confirmButton() const { return confirm_; }

signals:
    void confirmed(const GeoPoint &point);

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    TileMapView *map_;
    QWidget *pin_;
    QWidget *confirm_;
    LocationSearchBox *search_ = nullptr;
};

} // namespace qiro::app
