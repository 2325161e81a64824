#pragma once

// The settings area: the settings page "/settings", the profile "/profile"
// with its credentials sheet, notifications "/settings/notifications",
// sessions "/settings/sessions" and the business profile
// "/settings/business-profile".

#include "features/settings/presentation/settings_update_rows.h"

#include <QList>

#include <functional>
#include <memory>

namespace qiro::app {
class AppRouteTable;
class AppServices;
class AppUpdateNotifier;
class DesktopServices;
class NotificationPreferencesNotifier;
class UpdateOverlayHost;
struct Venue;
template <class T>
class AsyncState;
} // namespace qiro::app

namespace qiro::app::support {
class SupportState;
}

namespace qiro::app::settings {

class CredentialsApi;
class DesktopSettings;
class DeveloperTools;
class VendorSessionApi;
class VendorSessions;

class SettingsModule {
public:
    struct Deps {
        NotificationPreferencesNotifier &notifications;
        DesktopServices *desktop = nullptr;         // none: the desktop group shows off and not alive
        AsyncState<QList<Venue>> *venues = nullptr; // the business profile's venues section
    };
    static std::unique_ptr<SettingsModule> install(AppServices &app, Deps deps);
    ~SettingsModule();
    SettingsModule(const SettingsModule &) = delete;
    SettingsModule &operator=(const SettingsModule &) = delete;

    void installRoutes(AppRouteTable &routes);
    // The settings' "reset the tutorial" row; none hides it.
    void setTutorialReset(std::function<QCoro::Task<void>()> reset) { resetTutorial_ = std::move(reset); }
    // The support desk whose summary gives the support row its unread badge.
    void setSupport(support::SupportState *state) { support_ = state; }
    // The developer cards' update side: the controller and the overlay its
    // sheet opens in. The cards show only in a development run.
    void setAppUpdate(AppUpdateNotifier *notifier, UpdateOverlayHost *overlay);
    DeveloperTools &developerTools() const { return *developerTools_; }
    // The update rows of the settings page, once the app's update exists.
    void setUpdateHooks(SettingsUpdateHooks hooks) { updateHooks_ = std::move(hooks); }

    VendorSessions &sessions() const { return *sessions_; }
    DesktopSettings &desktop() const { return *desktop_; }
    CredentialsApi &credentials() const { return *credentials_; }

private:
    SettingsModule(AppServices &app, Deps deps);

    AppServices &app_;
    Deps deps_;
    std::unique_ptr<VendorSessionApi> sessionApi_;
    std::unique_ptr<VendorSessions> sessions_;
    std::unique_ptr<CredentialsApi> credentials_;
    std::unique_ptr<DesktopSettings> desktop_;
    std::function<QCoro::Task<void>()> resetTutorial_;
    support::SupportState *support_ = nullptr;
    std::unique_ptr<DeveloperTools> developerTools_;
    SettingsUpdateHooks updateHooks_;
};

} // namespace qiro::app::settings
