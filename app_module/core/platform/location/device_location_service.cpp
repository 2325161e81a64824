#include "core/platform/location/device_location_service.h"

#include <QPointer>
#include <QWidget>

namespace qiro::app {

DeviceLocationService::DeviceLocationService(LocationPlatform &platform, Prompts prompts)
    : platform_(platform), prompts_(std::move(prompts)) {}

QCoro::Task<bool> DeviceLocationService::isGpsEnabled() {
    bool on = false;
    try {
        on = co_await platform_.isServiceEnabled();
    } catch (const std::exception &) {
    }
    co_return on;
}

QCoro::Task<bool> DeviceLocationService::openLocationSettings() {
    bool opened = false;
    try {
        opened = co_await platform_.openLocationSettings();
    } catch (const std::exception &) {
    }
    co_return opened;
}

QCoro::Task<std::optional<DevicePosition>> DeviceLocationService::getCurrentLocation(QWidget *context,
                                                                                     bool allowGpsPrompt) {
    QPointer<QWidget> mounted(context);
    try {
        const bool enabled = co_await platform_.isServiceEnabled();
        if (!enabled) {
            if (!allowGpsPrompt || !mounted || !prompts_.enableService) co_return std::nullopt;
            const auto ask = prompts_.enableService;
            const bool wentOn = co_await ask(mounted.data());
            if (!wentOn) co_return std::nullopt;
            const bool enabledNow = co_await platform_.isServiceEnabled();
            if (!enabledNow) co_return std::nullopt;
        }
        LocationPermission permission = co_await platform_.checkPermission();
        if (permission == LocationPermission::denied) {
            if (mounted && prompts_.explainPermission) {
                const auto explain = prompts_.explainPermission;
                const bool allowed = co_await explain(mounted.data());
                if (!allowed) co_return std::nullopt;
            }
            permission = co_await platform_.requestPermission();
        }
        if (permission == LocationPermission::denied || permission == LocationPermission::deniedForever)
            co_return std::nullopt;
        std::optional<DevicePosition> position;
        try {
            position = co_await platform_.currentPosition(kPositionTimeLimit);
        } catch (const std::exception &) {
        }
        if (!position) {
            const std::optional<DevicePosition> last = co_await platform_.lastKnownPosition();
            position = last;
        }
        co_return position;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

} // namespace qiro::app
