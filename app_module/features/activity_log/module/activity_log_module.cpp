#include "features/activity_log/module/activity_log_module.h"

#include "core/networking/foundation_providers.h"
#include "core/ui_presentation/router.h"
#include "features/activity_log/data/activity_log_models.h"
#include "features/activity_log/presentation/activity_logs_page.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"

#include <QUrlQuery>

namespace qiro::app::activity {

ActivityLogModule::ActivityLogModule(AppServices &app) : app_(app) {}

std::unique_ptr<ActivityLogModule> ActivityLogModule::install(AppServices &app) {
    std::unique_ptr<ActivityLogModule> m(new ActivityLogModule(app));
    m->logs_ = std::make_unique<ActivityLogs>(app.cloud().apiClient(), app.clock(), app.cloud().cacheInvalidation());
    return m;
}

ActivityLogModule::~ActivityLogModule() = default;

void ActivityLogModule::installRoutes(AppRouteTable &routes) {
    const std::shared_ptr<ShellHooks> shell = routes.shell();
    routes.setShellPage(QStringLiteral("/activity-logs"), [this, shell](const RouteMatch &match) -> QWidget * {
        std::optional<QString> employee;
        if (match.query.hasQueryItem(QStringLiteral("employeeId")))
            employee = match.query.queryItemValue(QStringLiteral("employeeId"), QUrl::FullyDecoded);
        ActivityLogsPageDeps deps{*logs_, app_, employee};
        deps.headerServices = shell && shell->headerServices ? shell->headerServices() : nullptr;
        deps.location = match.location;
        return new ActivityLogsPage(deps);
    });
}

} // namespace qiro::app::activity
