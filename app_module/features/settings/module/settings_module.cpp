/*
 * Creates the state objects behind the settings area and registers its five pages with the route
 * table. `install` builds the objects, and the setters may fill in the optional parts later,
 * because the page builders read the module's members only when a page is opened. Those builders
 * capture `this`, so the module must outlive their use, and the pages work on state objects that
 * the module owns.
 */
#include "features/settings/module/settings_module.h"

#include "core/networking/foundation_providers.h"
#include "features/desktop/module/desktop_services.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/settings/data/settings_data.h"
#include "features/settings/dev_tools/developer_tools.h"
#include "features/settings/presentation/active_sessions_page.h"
#include "features/settings/presentation/business_profile_page.h"
#include "features/settings/presentation/notification_settings_page.h"
#include "features/settings/presentation/profile_page.h"
#include "features/settings/presentation/settings_page.h"
#include "features/settings/state/desktop_settings.h"
#include "features/settings/state/vendor_sessions.h"

namespace qiro::app::settings {

SettingsModule::SettingsModule(AppServices &app, Deps deps) : app_(app), deps_(deps) {}

std::unique_ptr<SettingsModule> SettingsModule::install(AppServices &app, Deps deps) {
    // The constructor is private, so `std::make_unique` cannot call it.
    std::unique_ptr<SettingsModule> m(new SettingsModule(app, deps));
    m->sessionApi_ = std::make_unique<VendorSessionApi>(app.cloud().apiClient(), &app.cloud().cachedApiClient());
    // Built on the API object above, so that one must exist first. The members are declared in the
    // same order, so destruction runs in reverse and the API outlives the sessions state.
    m->sessions_ = std::make_unique<VendorSessions>(*m->sessionApi_);
    m->credentials_ = std::make_unique<CredentialsApi>(app.cloud().apiClient());
    // Without desktop services the autostart and the supervisor are both null.
    m->desktop_ = std::make_unique<DesktopSettings>(DesktopSettings::Deps{
        .autostart = deps.desktop ? &deps.desktop->autostart() : nullptr,
        .supervisor = deps.desktop ? &deps.desktop->printAgentSupervisor() : nullptr,
        .preferences = app.preferences(),
        .tracker = &app.interactionTracker(),
        .clock = app.clock(),
    });
    // The cards' state lives here, not in the page, which redraws its groups often.
    m->developerTools_ = std::make_unique<DeveloperTools>(DeveloperTools::Deps{.app = app});
    return m;
}

// Callable at any time after `install`, which always creates the developer tools.
void SettingsModule::setAppUpdate(AppUpdateNotifier *notifier, UpdateOverlayHost *overlay) {
    developerTools_->setUpdate(notifier, overlay);
}

// Defined here because the header only forward-declares the classes owned through `unique_ptr`.
SettingsModule::~SettingsModule() = default;

void SettingsModule::installRoutes(AppRouteTable &routes) {
    // The shell installs after this module: its header services are read when a page is built.
    const std::shared_ptr<ShellHooks> shell = routes.shell();
    // Holds the hooks by shared pointer, so they stay alive as long as the page builders do. The
    // result is null when there are no hooks or no header function has been set.
    const auto header = [shell]() -> const AppPageHeaderServices * {
        return shell && shell->headerServices ? shell->headerServices() : nullptr;
    };
    // The `from` query item names the page to fall back to on going back. It is fully decoded, so
    // `from=%2Forders` arrives as `/orders`; without the item the string is empty.
    routes.setShellPage(QStringLiteral("/settings"), [this, header](const RouteMatch &match) -> QWidget * {
        return new SettingsPage(
            SettingsPageDeps{.app = app_,
                             .notifications = deps_.notifications,
                             .desktop = *desktop_,
                             .resetTutorial = resetTutorial_,
                             .support = support_,
                             .developerTools = developerTools_.get(),
                             .updates = updateHooks_,
                             .header = header(),
                             .backFallback = match.query.queryItemValue(QStringLiteral("from"), QUrl::FullyDecoded)});
    });
    routes.setShellPage(QStringLiteral("/profile"), [this, header](const RouteMatch &) -> QWidget * {
        return new ProfilePage(app_, *credentials_, header());
    });
    routes.setShellPage(QStringLiteral("/settings/notifications"), [this, header](const RouteMatch &) -> QWidget * {
        return new NotificationSettingsPage(app_, deps_.notifications, header());
    });
    routes.setShellPage(QStringLiteral("/settings/sessions"), [this, header](const RouteMatch &) -> QWidget * {
        return new ActiveSessionsPage(app_, *sessions_, header());
    });
    routes.setShellPage(QStringLiteral("/settings/business-profile"), [this, header](const RouteMatch &) -> QWidget * {
        return new BusinessProfilePage(app_, deps_.venues, header());
    });
}

} // namespace qiro::app::settings
