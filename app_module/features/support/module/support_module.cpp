#include "features/support/module/support_module.h"

#include "core/networking/foundation_providers.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/support/data/support_repository.h"
#include "features/support/presentation/support_hub_page.h"
#include "features/support/state/support_state.h"

namespace qiro::app::support {

SupportModule::SupportModule(AppServices &app) : app_(app) {}

std::unique_ptr<SupportModule> SupportModule::install(AppServices &app) {
    std::unique_ptr<SupportModule> m(new SupportModule(app));
    m->state_ = std::make_unique<SupportState>(std::make_shared<SupportRepository>(app.cloud().apiClient()));
    return m;
}

SupportModule::~SupportModule() = default;

void SupportModule::installRoutes(AppRouteTable &routes) {
    routes.setShellPage(QStringLiteral("/support"), [this](const RouteMatch &) -> QWidget * {
        return new SupportHubPage(SupportPageDeps{*state_, app_});
    });
}

} // namespace qiro::app::support
