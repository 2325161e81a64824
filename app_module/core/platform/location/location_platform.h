#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace qiro::app {

// A position in decimal degrees.
struct DevicePosition {
    double latitude = 0;
    double longitude = 0;
};

enum class LocationPermission { denied, deniedForever, whileInUse, always };

// What the app needs of the platform's location facilities.
class LocationPlatform {
public:
    virtual ~LocationPlatform() = default;
    // Whether a location source is switched on and can give positions.
    virtual QCoro::Task<bool> isServiceEnabled() = 0;
    virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // None when no position came within the time limit.
    virtual QCoro::Task<std::optional<DevicePosition>> currentPosition(std::chrono::milliseconds timeLimit) = 0;
    virtual QCoro::Task<std::optional<DevicePosition>> lastKnownPosition() = 0;
    // True when a settings page was opened.
    virtual QCoro::Task<bool> openLocationSettings() = 0;
};

// Linux: a Qt Positioning source named by a setting ("QIRO_LOCATION_SOURCE",
// for example "nmea" with "QIRO_LOCATION_NMEA_SOURCE" a log file or serial
// device). No source is picked by itself: the system's default may ask a
// network service for the position, and nothing here may leave the machine.
// Without a configured source the service reports itself off. A desktop has
// no per-app location permission, so it is always granted.
class QtLocationPlatform : public LocationPlatform {
public:
    // sourceName empty: read the settings.
    explicit QtLocationPlatform(QString sourceName = {}, QString nmeaSource = {});
    ~QtLocationPlatform() override;

    QCoro::Task<bool> isServiceEnabled() override;
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<std::optional<DevicePosition>> currentPosition(std::chrono::milliseconds timeLimit) override;
    QCoro::Task<std::optional<DevicePosition>> lastKnownPosition() override;
    QCoro::Task<bool> openLocationSettings() override;

private:
    struct Source;
    std::unique_ptr<Source> source_;
};

// For tests: every answer is a field.
class FakeLocationPlatform : public LocationPlatform {
public:
    bool serviceEnabled = true;
    // Turned on when the settings page is "opened".
    bool settingsTurnServiceOn = false;
    LocationPermission permission = LocationPermission::whileInUse;
    LocationPermission afterRequest = LocationPermission::whileInUse;
    std::optional<DevicePosition> position;
    std::optional<DevicePosition> lastKnown;
    int permissionRequests = 0;
    int positionRequests = 0;
    int settingsOpened = 0;

    QCoro::Task<bool> isServiceEnabled() override;
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<std::optional<DevicePosition>> currentPosition(std::chrono::milliseconds timeLimit) override;
    QCoro::Task<std::optional<DevicePosition>> lastKnownPosition() override;
    QCoro::Task<bool> openLocationSettings() override;
};

} // namespace qiro::app
