#include "features/delivery/module/delivery_module.h"

#include "core/networking/foundation_providers.h"
#include "features/delivery/presentation/delivery_management_page.h"
#include "features/delivery/state/delivery_state.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/venues/module/venues_module.h"
#include "features/venues/presentation/venue_page_context.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/scaffold/required_context_guard.h"

#include <QUrlQuery>

namespace qiro::app::delivery {

DeliveryModule::DeliveryModule(AppServices &app, VenuesModule &venues) : app_(app), venues_(venues) {}

std::unique_ptr<DeliveryModule> DeliveryModule::install(AppServices &app, VenuesModule &venues) {
    std::unique_ptr<DeliveryModule> m(new DeliveryModule(app, venues));
    m->state_ =
        std::make_unique<DeliveryState>(app.cloud().cachedApiClient(), app.undoDeleteManager(), venues.feature());
    return m;
}

DeliveryModule::~DeliveryModule() = default;

void DeliveryModule::installRoutes(AppRouteTable &routes) {
    const std::shared_ptr<ShellHooks> shell = routes.shell();
    routes.setShellPage(QStringLiteral("/delivery-management"), [this, shell](const RouteMatch &m) -> QWidget * {
        const auto opt = [&m](const char *key) -> std::optional<QString> {
            const QString v = m.query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
            return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
        };
        DeliveryPageDeps deps{*state_, app_, venues_.zonePageContext()};
        deps.headerServices = shell && shell->headerServices ? shell->headerServices() : nullptr;
        deps.location = m.location;
        // Shown once a venue is chosen.
        return guardedPage({.child = new DeliveryManagementPage(deps, opt("tab"), opt("branchId")),
                            .name = QStringLiteral("deliveryRouteGuard")},
                           shell && shell->requiredContext ? shell->requiredContext() : nullptr,
                           &app_.interactionTracker());
    });
}

} // namespace qiro::app::delivery
