#pragma once

#include <QCoro/QCoroTask>
#include <QMap>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "shared/components/branch_location_picker_sheet.h"
#include "shared/components/location_services.h"
#include "shared/components/tile_map_view.h"

namespace qiro::app {

class AppSelectInputField;
class AppTextController;
class AppTextField;

// What the section reads: provinces and cities, the reverse geocoder and the
// map picker (none: the full-screen picker sheet over `tiles`).
struct BranchAddressLocationServices {
    IranLocationsProvider *locations = nullptr;
    GavrelGeocodingService *geocoder = nullptr;
    BranchLocationPicker picker;
    GavrelTileLayer tiles;
    // The device's position for the picker's my-location button (none: no button).
    DeviceLocationService *deviceLocation = nullptr;
};

// The branch form's position, province, city, address and phone. A point
// picked on the map is looked up and fills province, city and address.
class BranchAddressLocationSection : public QWidget {
    Q_OBJECT
public:
    struct Params {
        // Owned by the form; the section writes address, province and city.
        AppTextController *addressController = nullptr;
        AppTextController *provinceController = nullptr;
        AppTextController *cityController = nullptr;
        AppTextController *phoneController = nullptr;
        std::optional<double> latitude;
        std::optional<double> longitude;
        std::function<void(double latitude, double longitude)> onLocationChanged;
        bool enabled = true;
        QMargins contentPadding{12, 12, 12, 12};
        QMap<QString, QString> errors;
        QString errorKeyPrefix; // "branch." in the onboarding
    };

    BranchAddressLocationSection(Params params, BranchAddressLocationServices services, QWidget *parent = nullptr);
    // The form's rebuild: new coordinates, errors or enabled flag.
    void setParams(Params params);
    const Params &params() const { return p_; }

    std::optional<GeoPoint> shownPoint() const { return shown_; }
    bool isLookingUp() const { return lookingUp_; }
    // errors[prefix + key] when present, else errors[key].
    std::optional<QString> errorFor(const QString &key) const;

    // What a tap on the location field does.
    QCoro::Task<void> pick();

    AppLocationPickerField *locationField() const { return location_; }
    QWidget *progressRow() const { return progress_; }
    AppSelectInputField *provinceSelect() const { return province_; }
    AppSelectInputField *citySelect() const { return city_; }
    AppTextField *addressField() const { return address_; }
    AppTextField *phoneField() const { return phone_; }

signals:
    // A reverse lookup ended (answer applied, nothing found, or failed).
    void lookupFinished();

private:
    QCoro::Task<void> performReverseGeocode(GeoPoint point);
    void applyParams(bool first);
    void refreshSelects();
    void setLookingUp(bool on);
    void connectControllers();

    Params p_;
    BranchAddressLocationServices services_;
    std::optional<GeoPoint> shown_;
    bool lookingUp_ = false;
    QList<QMetaObject::Connection> controllerConns_;

    AppLocationPickerField *location_;
    QWidget *progressGap_;
    QWidget *progress_;
    AppSelectInputField *province_;
    AppSelectInputField *city_;
    AppTextField *address_;
    AppTextField *phone_;
};

} // namespace qiro::app
