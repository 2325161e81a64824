#pragma once

#include "core/platform/location/location_platform.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace qiro::app {

// The device's position for the map pickers. Every refusal, a switched-off
// service and every platform failure give none; the only things shown are
// the two questions in `Prompts`.
class DeviceLocationService {
public:
    static constexpr std::chrono::milliseconds kPositionTimeLimit{8000};

    struct Prompts {
        // Asks the user to switch the location service on; true when they went on.
        std::function<QCoro::Task<bool>(QWidget *context)> enableService;
        // Explains why the position is needed; true when the user allows it.
        std::function<QCoro::Task<bool>(QWidget *context)> explainPermission;
    };

    DeviceLocationService(LocationPlatform &platform, Prompts prompts);

    QCoro::Task<std::optional<DevicePosition>> getCurrentLocation(QWidget *context, bool allowGpsPrompt);
    QCoro::Task<bool> isGpsEnabled();
    QCoro::Task<bool> openLocationSettings();

    LocationPlatform &platform() { return platform_; }

private:
    LocationPlatform &platform_;
    Prompts prompts_;
};

} // namespace qiro::app
