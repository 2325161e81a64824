#include "features/staff/module/staff_module.h"

#include "common/async/spawn.h"
#include "core/networking/foundation_providers.h"
#include "features/auth/state/auth_controller.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/staff/data/staff_repository.h"
#include "features/staff/presentation/employees_page.h"
#include "shared/components/entity_metric_views.h"

#include <QPointer>

namespace qiro::app::staff {

StaffModule::StaffModule(AppServices &app) : app_(app) {}

std::unique_ptr<StaffModule> StaffModule::install(AppServices &app) {
    std::unique_ptr<StaffModule> m(new StaffModule(app));
    m->repository_ = std::make_shared<StaffRepository>(app.cloud().apiClient());
    QPointer<AuthController> auth(&app.authController());
    // The session read again: the vendor context, and with it the shell's rights, follow.
    const std::function<void()> refreshOwnAccess = [auth] {
        if (!auth) return;
        common::spawn(
            [auth]() -> QCoro::Task<void> {
                if (auth) co_await auth->refreshSession(true);
            },
            QStringLiteral("staff access refresh"));
    };
    m->lists_ = std::make_unique<StaffLists>(m->repository_, app.cloud().cacheInvalidation(), app.undoDeleteManager(),
                                             refreshOwnAccess);
    m->metrics_ = std::make_unique<RankingsRepository>(app.cloud().apiClient());
    return m;
}

StaffModule::~StaffModule() = default;

void StaffModule::installRoutes(AppRouteTable &routes) {
    const std::shared_ptr<ShellHooks> shell = routes.shell();
    routes.setShellPage(QStringLiteral("/employees"), [this, shell](const RouteMatch &m) -> QWidget * {
        EmployeesPageDeps deps{*lists_, app_, metrics_.get()};
        deps.headerServices = shell && shell->headerServices ? shell->headerServices() : nullptr;
        deps.location = m.location;
        return new EmployeesListPage(deps);
    });
}

} // namespace qiro::app::staff
